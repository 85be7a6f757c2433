// The four credit pictures (320x200 grey). The credits scene puts each byte
// into the green channel of the whole frame over the red/blue cube cluster,
// so the portraits are drawn bright on black: black lets the cubes through.
//
// The members are invented: a handle each, and a stylised portrait in a
// medallion, shaded in halftone dots, with the tools of their roles.
#include <algorithm>
#include <cmath>
#include <functional>

#include "pictures.h"

namespace qb::mkdata {

namespace {

enum Role : unsigned { kCode = 1, kMusic = 2, kGfx = 4 };

enum PortraitLook { kHeadphones, kCapAndVisor, kHoodAndGlasses, kBeretAndBrush };

struct Member {
  const char* Handle;
  unsigned Roles;
  PortraitLook Look;
};

// In the order of the files vartul7, kolbet, zint, pyra; the scene writes
// the matching role line under each ("music, gfx", "code", "code, gfx", "gfx").
constexpr Member kMembers[kCreditMembers] = {
    {"nimbrel", kMusic | kGfx, kHeadphones},
    {"tumbrik", kCode, kCapAndVisor},
    {"kvell", kCode | kGfx, kHoodAndGlasses},
    {"ardoise", kGfx, kBeretAndBrush},
};

// Layout of a picture: the medallion on the left, the name on the right.
constexpr Vec2 kMedallion{96.0f, 100.0f};
constexpr float kMedallionRadius = 86.0f;
constexpr Vec2 kHead{96.0f, 86.0f};
constexpr Vec2 kHeadRadii{25.0f, 31.0f};
constexpr float kNameCentreX = 252.0f;
constexpr float kNameBaseline = 92.0f;
constexpr int kNameSize = 30;
constexpr float kEmblemY = 152.0f;
constexpr float kEmblemPitch = 40.0f;

constexpr float kHalftonePitch = 4.0f;  // pixels between dot centres
constexpr float kHalftoneDot = 0.86f;
constexpr Vec2 kLight{52.0f, 36.0f};    // where the portrait's light comes from
constexpr float kOutline = 1.0f;
constexpr float kAccessory = 0.95f;

// A part of the portrait: its shape and how much darker than the skin it is.
struct Part {
  std::function<float(Vec2)> Sd;
  float ToneOffset;
};

std::vector<Part> PortraitParts(PortraitLook look) {
  std::vector<Part> back;   // behind the head (hair, hood)
  std::vector<Part> front;  // the head, neck and shoulders
  front.push_back({[](Vec2 p) { return SdEllipse(p, Vec2{96.0f, 192.0f}, Vec2{76.0f, 54.0f}); }, -0.1f});
  front.push_back({[](Vec2 p) { return SdBox(p, Vec2{96.0f, 124.0f}, Vec2{10.0f, 15.0f}, 3.0f); }, -0.15f});
  front.push_back({[](Vec2 p) { return SdEllipse(p, kHead, kHeadRadii); }, 0.0f});
  switch (look) {
    case kHeadphones:
      // A quiff of hair on top.
      front.push_back({[](Vec2 p) { return SdEllipse(p, Vec2{99.0f, 60.0f}, Vec2{27.0f, 13.0f}); }, -0.3f});
      break;
    case kCapAndVisor:
      front.push_back({[](Vec2 p) {
                         const float dome = SdEllipse(p, Vec2{96.0f, 68.0f}, Vec2{28.0f, 20.0f});
                         return std::max(dome, p.Y - 68.0f);
                       },
                       -0.35f});
      front.push_back({[](Vec2 p) { return SdBox(p, Vec2{120.0f, 67.0f}, Vec2{18.0f, 2.5f}, 2.0f); }, -0.35f});
      break;
    case kHoodAndGlasses:
      back.push_back({[](Vec2 p) { return SdEllipse(p, Vec2{96.0f, 90.0f}, Vec2{39.0f, 47.0f}); }, -0.3f});
      break;
    case kBeretAndBrush:
      back.push_back({[](Vec2 p) { return SdEllipse(p, Vec2{96.0f, 90.0f}, Vec2{32.0f, 37.0f}); }, -0.35f});
      front.push_back({[](Vec2 p) { return SdEllipse(p, Vec2{90.0f, 57.0f}, Vec2{33.0f, 11.0f}); }, -0.25f});
      front.push_back({[](Vec2 p) { return SdCircle(p, Vec2{90.0f, 45.0f}, 3.0f); }, -0.25f});
      break;
  }
  back.insert(back.end(), front.begin(), front.end());
  return back;
}

float Tone(Vec2 p) {
  const float d = Length(Vec2{p.X - kLight.X, p.Y - kLight.Y});
  return 0.95f - 0.6f * Clamp01((d - 30.0f) / 150.0f);
}

void DrawAccessories(Canvas& c, PortraitLook look) {
  auto solid = [&](auto sd, float x0, float y0, float x1, float y1) {
    // A dark gap first, so the accessory stands apart from the dots.
    PaintShape(c, x0 - 2, y0 - 2, x1 + 2, y1 + 2, false, [&](Vec2 p) { return sd(p) - 1.5f; }, 0.0f, 1.0f);
    PaintShape(c, x0, y0, x1, y1, false, sd, kAccessory, 1.0f);
  };
  switch (look) {
    case kHeadphones: {
      solid([](Vec2 p) {
              const float ring = std::fabs(SdCircle(p, kHead, 34.0f)) - 2.5f;
              return std::max(ring, p.Y - kHead.Y);
            },
            kHead.X - 37, kHead.Y - 37, kHead.X + 37, kHead.Y);
      for (const float side : {-1.0f, 1.0f}) {
        const Vec2 cup{kHead.X + side * 30.0f, kHead.Y + 3.0f};
        solid([&](Vec2 p) { return SdBox(p, cup, Vec2{7.0f, 12.0f}, 4.0f); }, cup.X - 7, cup.Y - 12, cup.X + 7, cup.Y + 12);
      }
      break;
    }
    case kCapAndVisor: {
      const Vec2 visor{kHead.X, kHead.Y - 1.0f};
      solid([&](Vec2 p) { return SdBox(p, visor, Vec2{27.0f, 6.0f}, 4.0f); }, visor.X - 27, visor.Y - 6, visor.X + 27, visor.Y + 6);
      StrokeLine(c, Vec2{visor.X - 20, visor.Y - 2}, Vec2{visor.X + 6, visor.Y - 2}, 0.8f, 0.3f, 1.0f, false);
      break;
    }
    case kHoodAndGlasses: {
      for (const float side : {-1.0f, 1.0f}) {
        const Vec2 lens{kHead.X + side * 10.0f, kHead.Y - 2.0f};
        PaintShape(
            c, lens.X - 10, lens.Y - 10, lens.X + 10, lens.Y + 10, false,
            [&](Vec2 p) { return std::fabs(SdCircle(p, lens, 7.5f)) - 2.6f; }, 0.0f, 1.0f);
        StrokeCircle(c, lens, 7.5f, 1.3f, kAccessory, 1.0f, false);
      }
      StrokeLine(c, Vec2{kHead.X - 2.5f, kHead.Y - 3.0f}, Vec2{kHead.X + 2.5f, kHead.Y - 3.0f}, 1.1f, kAccessory, 1.0f, false);
      for (const float side : {-1.0f, 1.0f}) {
        StrokeLine(c, Vec2{kHead.X + side * 7.0f, 120.0f}, Vec2{kHead.X + side * 9.0f, 146.0f}, 1.0f, kAccessory, 1.0f, false);
        FillCircle(c, Vec2{kHead.X + side * 9.0f, 147.0f}, 2.0f, kAccessory, 1.0f, false);
      }
      break;
    }
    case kBeretAndBrush: {
      const Vec2 a{134.0f, 176.0f}, b{168.0f, 112.0f};
      solid([&](Vec2 p) { return SdSegment(p, a, b) - 2.6f; }, a.X - 3, b.Y - 3, b.X + 3, a.Y + 3);
      const std::vector<Vec2> tip = {Vec2{165.0f, 110.0f}, Vec2{172.0f, 114.0f}, Vec2{178.0f, 96.0f}};
      FillPolygon(c, tip, kAccessory, 1.0f, false);
      break;
    }
  }
}

void DrawEmblem(Canvas& c, const Font& mono, unsigned role, Vec2 at) {
  switch (role) {
    case kCode:
      DrawText(c, mono, "</>", 20, at.X, at.Y + 7.0f, Align::Center, kAccessory, 1.0f);
      break;
    case kMusic: {
      PaintShape(
          c, at.X - 12, at.Y, at.X + 2, at.Y + 12, false,
          [&](Vec2 p) { return SdEllipse(p, Vec2{at.X - 5.0f, at.Y + 7.0f}, Vec2{5.5f, 4.0f}); },
          kAccessory, 1.0f);
      StrokeLine(c, Vec2{at.X + 0.2f, at.Y + 7.0f}, Vec2{at.X + 0.2f, at.Y - 12.0f}, 1.0f, kAccessory, 1.0f, false);
      StrokeLine(c, Vec2{at.X + 0.2f, at.Y - 12.0f}, Vec2{at.X + 8.0f, at.Y - 4.0f}, 1.3f, kAccessory, 1.0f, false);
      break;
    }
    case kGfx: {
      const Vec2 apex{at.X, at.Y - 12.0f}, left{at.X - 13.0f, at.Y + 8.0f}, right{at.X + 13.0f, at.Y + 8.0f},
          front{at.X + 4.0f, at.Y + 8.0f};
      FillPolygon(c, {apex, left, front}, 0.45f, 1.0f, false);
      FillPolygon(c, {apex, front, right}, kAccessory, 1.0f, false);
      break;
    }
  }
}

}  // namespace

GreyImage BuildCreditPicture(const PictureFonts& fonts, int member) {
  const Member& m = kMembers[member];
  Canvas c = MakeCanvas(kWorkWidth, kWorkHeight, 0.0f);
  const std::vector<Part> parts = PortraitParts(m.Look);
  const float inside = kMedallionRadius - 4.0f;
  // Halftone: each pixel belongs to the part drawn last that covers it.
  for (int y = 0; y < kWorkHeight; ++y) {
    for (int x = 0; x < kWorkWidth; ++x) {
      const Vec2 p{float(x) + 0.5f, float(y) + 0.5f};
      if (SdCircle(p, kMedallion, inside) > 0.0f) continue;
      int owner = -1;
      for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].Sd(p) < 0.0f) owner = int(i);
      }
      if (owner < 0) continue;
      const float tone = Clamp01(Tone(p) + parts[size_t(owner)].ToneOffset);
      const Vec2 dot{(std::floor(p.X / kHalftonePitch) + 0.5f) * kHalftonePitch,
                     (std::floor(p.Y / kHalftonePitch) + 0.5f) * kHalftonePitch};
      const float radius = 0.5f * kHalftonePitch * 1.15f * std::sqrt(tone);
      c.At(x, y) = kHalftoneDot * Coverage(SdCircle(p, dot, radius));
    }
  }
  // Outlines of every part, clipped to the medallion.
  for (const Part& part : parts) {
    PaintShape(
        c, kMedallion.X - inside, kMedallion.Y - inside, kMedallion.X + inside, kMedallion.Y + inside, false,
        [&](Vec2 p) { return std::max(std::fabs(part.Sd(p)) - 0.7f, SdCircle(p, kMedallion, inside)); },
        kOutline, 1.0f);
  }
  DrawAccessories(c, m.Look);
  // The medallion: a strong ring, a thin outer ring and ticks between.
  StrokeCircle(c, kMedallion, kMedallionRadius, 1.6f, 0.9f, 1.0f, false);
  StrokeCircle(c, kMedallion, kMedallionRadius + 6.0f, 0.6f, 0.5f, 1.0f, false);
  constexpr int kTicks = 36;
  for (int k = 0; k < kTicks; ++k) {
    const double t = double(k) / kTicks;
    const Vec2 dir{float(CosTurns(t)), float(SinTurns(t))};
    StrokeLine(c, Vec2{kMedallion.X + dir.X * (kMedallionRadius + 2.5f), kMedallion.Y + dir.Y * (kMedallionRadius + 2.5f)},
               Vec2{kMedallion.X + dir.X * (kMedallionRadius + 5.0f), kMedallion.Y + dir.Y * (kMedallionRadius + 5.0f)},
               0.5f, 0.5f, 1.0f, false);
  }
  // The name, the group and the role emblems.
  DrawText(c, fonts.CondensedBold, m.Handle, kNameSize, kNameCentreX, kNameBaseline, Align::Center, 1.0f, 1.0f);
  StrokeLine(c, Vec2{kNameCentreX - 52.0f, kNameBaseline + 12.0f}, Vec2{kNameCentreX + 52.0f, kNameBaseline + 12.0f},
             0.6f, 0.6f, 1.0f, false);
  DrawText(c, fonts.CondensedBold, "zentrik volkaroo", 13, kNameCentreX, kNameBaseline + 30.0f, Align::Center,
           0.65f, 1.0f);
  std::vector<unsigned> roles;
  for (const unsigned r : {unsigned(kCode), unsigned(kMusic), unsigned(kGfx)}) {
    if (m.Roles & r) roles.push_back(r);
  }
  const float first = kNameCentreX - kEmblemPitch * float(roles.size() - 1) * 0.5f;
  for (size_t i = 0; i < roles.size(); ++i) {
    DrawEmblem(c, fonts.MonoBold, roles[i], Vec2{first + kEmblemPitch * float(i), kEmblemY});
  }
  return ToGreyImage(c);
}

}  // namespace qb::mkdata
