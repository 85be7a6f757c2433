// The title cards (opening and closing), the backdrop of the "3D" model
// scene, the target marker, the torn-paper stamp of the greetings scene and
// the four credit pictures.
#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace qb::mkdata {

namespace {

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

// Text with extra space between the letters, centred on cx.
void DrawTracked(RgbCanvas& c, const Font& font, std::string_view text, int size, float cx,
                 float baseline, float tracking, Rgb value, float opacity) {
  float total = 0.0f;
  for (size_t i = 0; i < text.size(); ++i) {
    total += float(TextAdvance(font, text.substr(i, 1), size));
    if (i + 1 < text.size()) total += tracking;
  }
  float x = cx - total * 0.5f;
  for (size_t i = 0; i < text.size(); ++i) {
    DrawTextRgb(c, font, text.substr(i, 1), size, x, baseline, Align::Left, value, opacity);
    x += float(TextAdvance(font, text.substr(i, 1), size)) + tracking;
  }
}

// A red/blue anaglyph title: the left eye's copy in red, the right eye's in
// blue, both shifted apart by `parallax` pixels so the title floats in front
// of the card through the glasses; where they overlap it is white.
void DrawAnaglyphTitle(RgbCanvas& c, const Font& font, std::string_view text, int size, float cx,
                       float baseline, float parallax) {
  const TextMask m = RenderText(font, text, size);
  const int pen = int(std::floor(cx - float(m.Advance) * 0.5f + 0.5f));
  const int half = int(parallax * 0.5f);
  Canvas left = MakeCanvas(c.Width, c.Height, 0.0f);
  Canvas right = MakeCanvas(c.Width, c.Height, 0.0f);
  const int base = int(std::floor(baseline + 0.5f));
  ForTextMask(m, c.Width, c.Height, pen - half, base, [&](int x, int y, float cov) { left.At(x, y) = cov; });
  ForTextMask(m, c.Width, c.Height, pen + half, base, [&](int x, int y, float cov) { right.At(x, y) = cov; });
  for (size_t i = 0; i < c.V.size(); ++i) {
    const float l = left.V[i], r = right.V[i];
    if (l <= 0.0f && r <= 0.0f) continue;
    Rgb& v = c.V[i];
    v.R = std::max(v.R, l);
    v.B = std::max(v.B, r);
    v.G = std::max(v.G, std::min(l, r));
  }
}

// A night sky over a grid floor that runs to the horizon, the floor lines
// drawn once per eye (red and blue) with the parallax of their depth.
struct SkyAndFloor {
  float Horizon;       // row of the horizon
  float Brightness;    // scales the floor lines
  int Stars;
  uint64_t Seed;
};

void DrawSkyAndFloor(RgbCanvas& c, const SkyAndFloor& s) {
  constexpr Rgb kSkyTop{0.01f, 0.01f, 0.03f};
  constexpr Rgb kSkyHorizon{0.06f, 0.04f, 0.12f};
  constexpr Rgb kFloorNear{0.02f, 0.01f, 0.04f};
  constexpr Rgb kRed{1.0f, 0.1f, 0.1f};
  constexpr Rgb kBlue{0.15f, 0.25f, 1.0f};
  constexpr int kFloorLines = 24;         // lines running to the vanishing point
  constexpr float kFloorSpread = 90.0f;   // their spacing at the bottom edge, pixels
  constexpr int kDepthRows = 14;          // cross lines
  constexpr float kCameraHeight = 60.0f;  // scales the cross lines' rows
  constexpr float kMaxParallax = 6.0f;    // pixels between the eyes at the bottom edge
  for (int y = 0; y < c.Height; ++y) {
    const float t = float(y) / s.Horizon;
    for (int x = 0; x < c.Width; ++x) {
      c.At(x, y) = y < s.Horizon ? Mix(kSkyTop, kSkyHorizon, t * t)
                                 : Mix(kSkyHorizon, kFloorNear, SmoothStep(s.Horizon, float(c.Height), float(y)));
    }
  }
  Rng rng = MakeRng(s.Seed);
  for (int i = 0; i < s.Stars; ++i) {
    const Vec2 p{RngRange(rng, 0, float(c.Width)), RngRange(rng, 0, s.Horizon - 4.0f)};
    const float b = RngRange(rng, 0.15f, 0.9f);
    const float r = b > 0.75f ? 1.1f : 0.7f;
    PaintShapeRgb(
        c, p.X - r, p.Y - r, p.X + r, p.Y + r, false, [&](Vec2 q) { return SdCircle(q, p, r); },
        Rgb{b, b, b * 1.05f}, 1.0f);
  }
  // The floor: lines to the vanishing point, one per eye, split further
  // apart the nearer they come; cross lines closer together towards the
  // horizon. Both brighten towards the viewer.
  const float cx = float(c.Width) * 0.5f;
  const float bottom = float(c.Height);
  auto fade = [&](float y) { return s.Brightness * SmoothStep(s.Horizon, bottom, y); };
  auto addLine = [&](Vec2 a, Vec2 b, Rgb colour) {
    ForShape(c.Width, c.Height, std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X),
             std::max(a.Y, b.Y), false, [&](Vec2 p) { return SdSegment(p, a, b) - 0.5f; },
             [&](int x, int y, float cov) {
               Rgb& v = c.At(x, y);
               const float k = cov * fade(float(y) + 0.5f);
               v = Rgb{Clamp01(v.R + colour.R * k), Clamp01(v.G + colour.G * k), Clamp01(v.B + colour.B * k)};
             });
  };
  for (int k = -kFloorLines / 2; k <= kFloorLines / 2; ++k) {
    const float spread = float(k) * kFloorSpread;
    addLine(Vec2{cx, s.Horizon}, Vec2{cx + spread - kMaxParallax * 0.5f, bottom}, kRed);
    addLine(Vec2{cx, s.Horizon}, Vec2{cx + spread + kMaxParallax * 0.5f, bottom}, kBlue);
  }
  for (int k = 1; k <= kDepthRows; ++k) {
    const float y = s.Horizon + kCameraHeight * float(k * k) / float(kDepthRows);
    if (y >= bottom) break;
    addLine(Vec2{0, y}, Vec2{float(c.Width), y}, Mix(kRed, kBlue, 0.5f));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and closing cards (640x480, shown as they are)
// ---------------------------------------------------------------------------

namespace {

constexpr uint64_t kOpenSeed = 0x09e7;
constexpr uint64_t kCloseSeed = 0xc105e;
constexpr float kCardHorizon = 300.0f;
constexpr int kCardStars = 320;
constexpr float kCardCentreX = float(kScreenWidth) * 0.5f;
constexpr Rgb kCardWhite{0.95f, 0.95f, 0.95f};
constexpr Rgb kCardGrey{0.62f, 0.62f, 0.66f};
constexpr Rgb kCardDim{0.4f, 0.4f, 0.45f};

}  // namespace

ColorImage BuildOpenPicture(const PictureFonts& fonts) {
  constexpr int kTitleSize = 88;
  constexpr float kTitleBaseline = 232.0f;
  constexpr float kTitleParallax = 8.0f;
  RgbCanvas c = MakeRgbCanvas(kScreenWidth, kScreenHeight, Rgb{});
  DrawSkyAndFloor(c, SkyAndFloor{kCardHorizon, 1.0f, kCardStars, kOpenSeed});
  DrawTracked(c, fonts.SansBold, "zentrik volkaroo", 20, kCardCentreX, 112.0f, 7.0f, kCardGrey, 1.0f);
  DrawTracked(c, fonts.Sans, "presents", 15, kCardCentreX, 138.0f, 4.0f, kCardDim, 1.0f);
  DrawAnaglyphTitle(c, fonts.SansBold, "quellbrand", kTitleSize, kCardCentreX, kTitleBaseline,
                    kTitleParallax);
  DrawTextRgb(c, fonts.Sans, "a real-time journey in red and blue", 18, kCardCentreX, 272.0f,
              Align::Center, kCardGrey, 1.0f);
  DrawTextRgb(c, fonts.Sans, "put on your red/blue glasses", 15, kCardCentreX, 412.0f,
              Align::Center, kCardDim, 1.0f);
  // The prompt sits in a thin frame so it reads as the thing to act on.
  constexpr Vec2 kPromptCentre{kCardCentreX, 446.0f};
  constexpr Vec2 kPromptHalf{92.0f, 16.0f};
  PaintShapeRgb(
      c, kPromptCentre.X - kPromptHalf.X - 2, kPromptCentre.Y - kPromptHalf.Y - 2,
      kPromptCentre.X + kPromptHalf.X + 2, kPromptCentre.Y + kPromptHalf.Y + 2, false,
      [&](Vec2 p) { return SdBox(p, kPromptCentre, kPromptHalf, 6.0f); }, Rgb{0.03f, 0.02f, 0.06f}, 0.9f);
  PaintShapeRgb(
      c, kPromptCentre.X - kPromptHalf.X - 2, kPromptCentre.Y - kPromptHalf.Y - 2,
      kPromptCentre.X + kPromptHalf.X + 2, kPromptCentre.Y + kPromptHalf.Y + 2, false,
      [&](Vec2 p) { return std::fabs(SdBox(p, kPromptCentre, kPromptHalf, 6.0f)) - 0.7f; }, kCardGrey, 1.0f);
  DrawTracked(c, fonts.SansBold, "press any key", 17, kCardCentreX, 452.0f, 3.0f, kCardWhite, 1.0f);
  return ToColorImage(c, 0);
}

ColorImage BuildClosePicture(const PictureFonts& fonts) {
  RgbCanvas c = MakeRgbCanvas(kScreenWidth, kScreenHeight, Rgb{});
  DrawSkyAndFloor(c, SkyAndFloor{kCardHorizon + 60.0f, 0.55f, kCardStars, kCloseSeed});
  DrawTextRgb(c, fonts.SansBold, "thank you for watching", 38, kCardCentreX, 110.0f, Align::Center,
              kCardWhite, 1.0f);
  DrawAnaglyphTitle(c, fonts.SansBold, "quellbrand", 56, kCardCentreX, 178.0f, 6.0f);
  struct CreditRow {
    const char* Role;
    const char* Names;
  };
  constexpr CreditRow kRows[] = {
      {"code", "kvell, tumbrik"},
      {"graphics", "kvell, nimbrel, ardoise"},
      {"music", "nimbrel"},
      {"pictures, models and music of this pack", "made by its own generator"},
  };
  float y = 236.0f;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const bool last = i + 1 == std::size(kRows);
    if (last) y += 16.0f;
    if (last) {
      DrawTextRgb(c, fonts.Sans, kRows[i].Role, 14, kCardCentreX, y, Align::Center, kCardDim, 1.0f);
      DrawTextRgb(c, fonts.Sans, kRows[i].Names, 14, kCardCentreX, y + 20.0f, Align::Center, kCardDim, 1.0f);
    } else {
      DrawTextRgb(c, fonts.Sans, kRows[i].Role, 17, kCardCentreX - 12.0f, y, Align::Right, kCardGrey, 1.0f);
      DrawTextRgb(c, fonts.SansBold, kRows[i].Names, 17, kCardCentreX + 12.0f, y, Align::Left, kCardWhite, 1.0f);
    }
    y += 30.0f;
  }
  DrawTracked(c, fonts.SansBold, "zentrik volkaroo", 16, kCardCentreX, 452.0f, 6.0f, kCardGrey, 1.0f);
  return ToColorImage(c, 0);
}

// ---------------------------------------------------------------------------
// Backdrop of the "3D" model scene (320x200)
// ---------------------------------------------------------------------------

namespace {

// A drafting room taking shape: a grey perspective grid of floor, ceiling
// and walls around a soft light at the centre where the model stands. It is
// grey (equal red, green and blue) so that both eyes see it alike and it
// stays at screen depth behind the stereo model.
constexpr Vec2 kRoomVanish{160.0f, 96.0f};
constexpr float kRoomBackHalfWidth = 46.0f;   // the far wall, pixels
constexpr float kRoomBackHalfHeight = 30.0f;
constexpr int kRoomDivisions = 8;             // grid lines along each wall's width
constexpr int kRoomDepthLines = 7;
constexpr float kRoomLine = 0.42f;
constexpr float kRoomBase = 0.06f;
constexpr float kRoomGlow = 0.22f;

}  // namespace

ColorImage BuildAlakulPicture() {
  Canvas g = MakeCanvas(kWorkWidth, kWorkHeight, 0.0f);
  for (int y = 0; y < kWorkHeight; ++y) {
    for (int x = 0; x < kWorkWidth; ++x) {
      const float dx = (float(x) + 0.5f - kRoomVanish.X) / float(kWorkWidth);
      const float dy = (float(y) + 0.5f - kRoomVanish.Y) / float(kWorkHeight);
      const float r2 = dx * dx + dy * dy;
      g.At(x, y) = kRoomBase + kRoomGlow / (1.0f + 14.0f * r2);
    }
  }
  // The far wall's rectangle and the edges of the room running out to the corners.
  const float W = float(kWorkWidth), H = float(kWorkHeight);
  // Scale from the far wall out to the frame edge: s = 1 at the far wall.
  const float sMax = std::max((W - kRoomVanish.X) / kRoomBackHalfWidth, (H - kRoomVanish.Y) / kRoomBackHalfHeight) * 1.2f;
  auto wallPoint = [&](float u, float v, float s) {  // u, v in -1..1 on the far wall, s = nearness
    return Vec2{kRoomVanish.X + u * kRoomBackHalfWidth * s, kRoomVanish.Y + v * kRoomBackHalfHeight * s};
  };
  auto line = [&](Vec2 a, Vec2 b, float value) { StrokeLine(g, a, b, 0.5f, value, 1.0f, false); };
  for (int k = 0; k <= kRoomDivisions; ++k) {
    const float t = -1.0f + 2.0f * float(k) / float(kRoomDivisions);
    // Lines on the floor and ceiling (running in depth), and on the walls.
    for (const float side : {-1.0f, 1.0f}) {
      line(wallPoint(t, side, 1.0f), wallPoint(t, side, sMax), kRoomLine);
      line(wallPoint(side, t, 1.0f), wallPoint(side, t, sMax), kRoomLine);
    }
    // The far wall's own grid.
    line(wallPoint(t, -1.0f, 1.0f), wallPoint(t, 1.0f, 1.0f), kRoomLine * 0.6f);
    line(wallPoint(-1.0f, t, 1.0f), wallPoint(1.0f, t, 1.0f), kRoomLine * 0.6f);
  }
  // Rings of the room at growing nearness (equal steps in depth).
  for (int k = 0; k <= kRoomDepthLines; ++k) {
    const float s = 1.0f / (1.0f - float(k) / float(kRoomDepthLines + 1) * (1.0f - 1.0f / sMax));
    const Vec2 c0 = wallPoint(-1, -1, s), c1 = wallPoint(1, -1, s), c2 = wallPoint(1, 1, s),
               c3 = wallPoint(-1, 1, s);
    const float v = kRoomLine * (k == 0 ? 1.0f : 0.85f);
    line(c0, c1, v);
    line(c1, c2, v);
    line(c2, c3, v);
    line(c3, c0, v);
  }
  RgbCanvas c = MakeRgbCanvas(kWorkWidth, kWorkHeight, Rgb{});
  for (size_t i = 0; i < g.V.size(); ++i) c.V[i] = Rgb{g.V[i], g.V[i], g.V[i]};
  return ToColorImage(c, 0);
}

// ---------------------------------------------------------------------------
// Target marker (30x30, drawn into the green channel around the centre)
// ---------------------------------------------------------------------------

namespace {

// The callout's bar leaves the marker at sprite column 23, row 15, so the
// ring's right edge is there. Lines are two pixels wide because the scene's
// glow filter averages each pixel's neighbours and would thin out one-pixel
// lines to a quarter.
constexpr Vec2 kTargetCentre{15.0f, 15.5f};
constexpr float kTargetRing = 7.5f;
constexpr float kTargetStroke = 1.0f;  // half width
constexpr float kTargetBracket = 6.0f;
constexpr float kTargetDot = 1.4f;

}  // namespace

GreyImage BuildTargetSprite() {
  Canvas c = MakeCanvas(kTargetSpriteSize, kTargetSpriteSize, 0.0f);
  StrokeCircle(c, kTargetCentre, kTargetRing, kTargetStroke, 1.0f, 1.0f, false);
  FillCircle(c, kTargetCentre, kTargetDot, 1.0f, 1.0f, false);
  // Ticks pointing at the centre from the ring (none on the right, where the bar starts).
  const float inner = 3.5f;
  StrokeLine(c, Vec2{kTargetCentre.X, kTargetCentre.Y - kTargetRing}, Vec2{kTargetCentre.X, kTargetCentre.Y - inner}, 0.8f, 0.8f, 1.0f, false);
  StrokeLine(c, Vec2{kTargetCentre.X, kTargetCentre.Y + kTargetRing}, Vec2{kTargetCentre.X, kTargetCentre.Y + inner}, 0.8f, 0.8f, 1.0f, false);
  StrokeLine(c, Vec2{kTargetCentre.X - kTargetRing, kTargetCentre.Y}, Vec2{kTargetCentre.X - inner, kTargetCentre.Y}, 0.8f, 0.8f, 1.0f, false);
  // Corner brackets.
  const float lo = 1.5f, hi = float(kTargetSpriteSize) - 1.5f;
  for (const float x : {lo, hi}) {
    for (const float y : {lo, hi}) {
      const float sx = x == lo ? 1.0f : -1.0f;
      const float sy = y == lo ? 1.0f : -1.0f;
      StrokeLine(c, Vec2{x, y}, Vec2{x + sx * kTargetBracket, y}, kTargetStroke, 0.85f, 1.0f, false);
      StrokeLine(c, Vec2{x, y}, Vec2{x, y + sy * kTargetBracket}, kTargetStroke, 0.85f, 1.0f, false);
    }
  }
  return ToGreyImage(c);
}

// ---------------------------------------------------------------------------
// The torn-paper stamp of the greetings scene (320x200)
// ---------------------------------------------------------------------------

namespace {

// "szakad": the picture tears. Strips of paper with ragged torn edges cross
// the top and the bottom of the frame, and a crack runs down from the upper
// tear. Every non-zero byte replaces the scene's red and blue, so the paper,
// its printed lines, the shadow under the tear and the crack are all
// non-zero and everything else is exactly 0.
constexpr uint64_t kStampSeed = 0x5a4a;
constexpr float kTopTear = 23.0f;      // mean row of the upper torn edge
constexpr float kBottomTear = 177.0f;  // mean row of the lower torn edge
constexpr float kTearRagged = 22.0f;   // wander of the torn edges, rows per unit of noise
constexpr float kTearJag = 7.0f;       // the fine teeth along them, rows per unit of noise
constexpr float kPaper = 0.5f;  // red and blue both: a quiet grey-magenta through the glasses
constexpr float kPaperFibre = 0.8f;    // the light rim a tear leaves
constexpr float kTearShadow = 0.05f;   // dark but non-zero: it must still cover
constexpr float kPrint = 0.1f;
constexpr float kCrack = 0.8f;

}  // namespace

GreyImage BuildStamp(const PictureFonts& fonts) {
  Canvas c = MakeCanvas(kWorkWidth, kWorkHeight, 0.0f);
  Rng rng = MakeRng(kStampSeed);
  // Torn edge rows: smooth wander plus small jags, per column.
  std::vector<float> top(kWorkWidth), bottom(kWorkWidth);
  for (int x = 0; x < kWorkWidth; ++x) {
    const float fx = float(x) / float(kWorkWidth);
    const float jag = kTearJag * Fbm(fx * 80.0f, 1.5f, 80, 2, 0.7f, uint32_t(kStampSeed) + 3) +
                      0.8f * (RngUnit(rng) - 0.5f);
    top[size_t(x)] = kTopTear + kTearRagged * Fbm(fx * 5.0f, 0.5f, 5, 5, 0.6f, uint32_t(kStampSeed)) + jag;
    bottom[size_t(x)] = kBottomTear + kTearRagged * Fbm(fx * 5.0f, 3.5f, 5, 5, 0.6f, uint32_t(kStampSeed) + 1) - jag;
  }
  for (int y = 0; y < kWorkHeight; ++y) {
    for (int x = 0; x < kWorkWidth; ++x) {
      const float fy = float(y) + 0.5f;
      const float fibre = 0.05f * Fbm(float(x) * 0.2f, float(y) * 0.2f, 64, 2, 0.5f, uint32_t(kStampSeed) + 2);
      const float dTop = top[size_t(x)] - fy;        // > 0 inside the upper strip
      const float dBottom = fy - bottom[size_t(x)];  // > 0 inside the lower strip
      const float d = std::max(dTop, dBottom);
      float v = 0.0f;
      if (d > 1.5f) {
        v = kPaper + fibre;
      } else if (d > 0.0f) {
        v = kPaperFibre;
      } else if (d > -2.5f) {
        v = kTearShadow;
      }
      c.At(x, y) = v;
    }
  }
  DrawText(c, fonts.CondensedBold, "zentrik volkaroo", 11, 8.0f, 12.0f, Align::Left, kPrint, 1.0f);
  DrawText(c, fonts.CondensedBold, "quellbrand", 11, float(kWorkWidth) - 8.0f, 12.0f, Align::Right, kPrint, 1.0f);
  DrawText(c, fonts.CondensedBold, "the fabric of this dimension is tearing", 11, float(kWorkWidth) * 0.5f,
           195.0f, Align::Center, kPrint, 1.0f);
  // The crack: a jagged path down from the upper tear, with two branches.
  auto crack = [&](Vec2 from, int steps, float dx, float stepLength, float halfWidth) {
    Vec2 p = from;
    for (int i = 0; i < steps; ++i) {
      const Vec2 q{p.X + dx * stepLength + RngRange(rng, -4.0f, 4.0f), p.Y + stepLength + RngRange(rng, -1.0f, 2.0f)};
      StrokeLine(c, p, q, halfWidth + 0.9f, kTearShadow, 1.0f, false);
      StrokeLine(c, p, q, halfWidth, kCrack, 1.0f, false);
      p = q;
    }
    return p;
  };
  const Vec2 start{74.0f, top[74] + 1.0f};
  const Vec2 mid = crack(start, 6, -0.25f, 9.0f, 0.55f);
  crack(mid, 4, -0.9f, 7.0f, 0.35f);
  crack(mid, 5, 0.5f, 7.0f, 0.4f);
  // Everything painted is non-zero; anti-aliased edges below one step would
  // round to 0 and leave holes in the shadow, so lift them.
  GreyImage out = ToGreyImage(c);
  for (size_t i = 0; i < out.Pixels.size(); ++i) {
    if (out.Pixels[i] == 0 && c.V[i] > 0.0f) out.Pixels[i] = 1;
  }
  return out;
}

}  // namespace qb::mkdata
