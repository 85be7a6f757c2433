// The four colour textures stored as PPM files: the fighter's hull and wing
// plating, ash, and cracked volcanic rock. The show averages each pixel's
// red, green and blue into one grey byte, so the designs rely on brightness
// for their structure; the colours are for whoever opens the files.
#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace qb::mkdata {

namespace {

constexpr int kSide = kTextureSide;

float Cells(int texel, int cells) { return (float(texel) + 0.5f) * float(cells) / float(kSide); }

RgbCanvas ShadeColor(const RgbCanvas& albedo, const Canvas& height, float relief) {
  const Canvas shade = Emboss(height, relief, true);
  RgbCanvas out = albedo;
  for (size_t i = 0; i < out.V.size(); ++i) out.V[i] = Scale(albedo.V[i], 2.0f * shade.V[i]);
  return out;
}

// Plating laid out in rows of panels of varying widths, as on a real airframe;
// the panel a point belongs to and its distance to the nearest seam.
struct PanelHit {
  int Row = 0;
  int Column = 0;
  float Edge = 0.0f;  // texels to the nearest seam
  float Cx = 0.0f;    // texel position inside the panel, from its centre
  float Cy = 0.0f;
};

struct PanelLayout {
  std::vector<int> RowEdges;                 // y of each seam, first 0, last 256
  std::vector<std::vector<int>> ColumnEdges;  // per row: x of each seam, 0..256
};

PanelLayout MakeLayout(const std::vector<int>& rows, uint64_t seed, int minWidth, int maxWidth) {
  PanelLayout l;
  l.RowEdges = rows;
  Rng rng = MakeRng(seed);
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    std::vector<int> cols{0};
    while (cols.back() < kSide) {
      const int w = minWidth + RngBelow(rng, maxWidth - minWidth + 1);
      cols.push_back(std::min(kSide, cols.back() + w));
      if (kSide - cols.back() < minWidth) cols.back() = kSide;
    }
    l.ColumnEdges.push_back(cols);
  }
  return l;
}

PanelHit FindPanel(const PanelLayout& l, float x, float y) {
  PanelHit h;
  size_t r = 0;
  while (r + 2 < l.RowEdges.size() && y >= float(l.RowEdges[r + 1])) ++r;
  const std::vector<int>& cols = l.ColumnEdges[r];
  size_t c = 0;
  while (c + 2 < cols.size() && x >= float(cols[c + 1])) ++c;
  const float x0 = float(cols[c]), x1 = float(cols[c + 1]);
  const float y0 = float(l.RowEdges[r]), y1 = float(l.RowEdges[r + 1]);
  h.Row = int(r);
  h.Column = int(c);
  h.Edge = std::min(std::min(x - x0, x1 - x), std::min(y - y0, y1 - y));
  h.Cx = x - (x0 + x1) * 0.5f;
  h.Cy = y - (y0 + y1) * 0.5f;
  return h;
}

// Panel seams and rivet rows along them: returns the height.
float PlatingHeight(const PanelHit& p, float x, float y, float rivetPitch) {
  float h = SmoothStep(0.0f, 1.5f, p.Edge) * 0.6f;
  // Rivets sit 3 texels inside every seam.
  if (p.Edge > 2.0f && p.Edge < 4.0f) {
    const float along = std::fabs(p.Cx) > std::fabs(p.Cy) ? y : x;
    float k = along / rivetPitch;
    k -= std::floor(k);
    const float d = std::sqrt((p.Edge - 3.0f) * (p.Edge - 3.0f) +
                              (k - 0.5f) * (k - 0.5f) * rivetPitch * rivetPitch);
    if (d < 1.1f) h += 0.3f * (1.0f - d / 1.1f);
  }
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fighter hull and wings
// ---------------------------------------------------------------------------

namespace {

// tac01: the hull: pale blue-grey plates, each a slightly different shade
// and weathering, with a hazard-striped access hatch, vents and a stencilled
// craft code.
constexpr uint64_t kHullSeed = 0x7ac01;
constexpr Rgb kHullPaint{0.62f, 0.66f, 0.72f};
constexpr Rgb kHullDirt{0.3f, 0.28f, 0.26f};
constexpr Rgb kHazardYellow{0.95f, 0.78f, 0.1f};
constexpr Rgb kHazardBlack{0.08f, 0.08f, 0.08f};
constexpr Rgb kStencil{0.15f, 0.16f, 0.2f};
constexpr Rgb kMarkingRed{0.75f, 0.12f, 0.1f};
constexpr float kHullRivetPitch = 8.0f;
constexpr float kHullRelief = 3.0f;
const std::vector<int> kHullRows = {0, 44, 98, 150, 206, 256};

}  // namespace

ColorImage BuildHullTexture1(const PictureFonts& fonts) {
  const PanelLayout layout = MakeLayout(kHullRows, kHullSeed, 34, 90);
  RgbCanvas albedo = MakeRgbCanvas(kSide, kSide, kHullPaint);
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      const PanelHit p = FindPanel(layout, fx, fy);
      const float tone = 0.92f + 0.12f * HashUnit(uint32_t(p.Row), uint32_t(p.Column), uint32_t(kHullSeed));
      const float dirt = SmoothStep(0.1f, 0.6f, Fbm(Cells(x, 8), Cells(y, 8), 8, 5, 0.55f, uint32_t(kHullSeed) + 1));
      // Streaks run down the hull from the seams.
      const float streak = Fbm(Cells(x, 32), Cells(y, 2), 32, 3, 0.5f, uint32_t(kHullSeed) + 2);
      Rgb a = Scale(kHullPaint, tone + 0.08f * streak);
      a = Mix(a, kHullDirt, 0.35f * dirt);
      a = Mix(a, kHullDirt, 0.7f * (1.0f - SmoothStep(0.0f, 1.5f, p.Edge)));
      albedo.At(x, y) = a;
      height.At(x, y) = PlatingHeight(p, fx, fy, kHullRivetPitch);
    }
  }
  // An access hatch framed in hazard stripes.
  constexpr Vec2 kHatchCentre{186.0f, 124.0f};
  constexpr Vec2 kHatchHalf{30.0f, 18.0f};
  constexpr float kHazardBand = 5.0f;
  constexpr float kHazardPitch = 10.0f;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const Vec2 p{float(x) + 0.5f, float(y) + 0.5f};
      const float d = SdBox(p, kHatchCentre, kHatchHalf, 3.0f);
      if (d < 0.0f && d > -kHazardBand) {
        float k = (p.X + p.Y) / kHazardPitch;
        k -= std::floor(k);
        albedo.At(x, y) = k < 0.5f ? kHazardYellow : kHazardBlack;
      }
      if (std::fabs(d + kHazardBand) < 0.8f) height.At(x, y) -= 0.3f;  // the hatch's seam
      // Vents: a row of slots on the upper plates.
      const float slot = SdBox(p, Vec2{30.0f + 12.0f * std::floor((p.X - 30.0f) / 12.0f) + 6.0f, 22.0f},
                               Vec2{3.0f, 12.0f}, 2.0f);
      if (p.X > 30.0f && p.X < 102.0f && slot < 0.0f) {
        height.At(x, y) -= 0.35f;
        albedo.At(x, y) = Scale(albedo.At(x, y), 0.3f);
      }
    }
  }
  RgbCanvas c = ShadeColor(albedo, height, kHullRelief);
  // Markings are painted on top of the relief: they follow the surface.
  DrawTextRgb(c, fonts.MonoBold, "zv-07", 30, 60.0f, 232.0f, Align::Center, kStencil, 0.9f);
  DrawTextRgb(c, fonts.CondensedBold, "no step", 13, 186.0f, 92.0f, Align::Center, kStencil, 0.85f);
  PaintShapeRgb(
      c, 0, 170, kSide, 180, true, [](Vec2 p) { return std::fabs(p.Y - 175.0f) - 3.0f; },
      kMarkingRed, 0.85f);
  return ToColorImage(c, 0);
}

namespace {

// tac02: the wings: darker gunmetal in long span-wise panels, blue heat
// tint near the root, a leading-edge stripe and an invented roundel, a ring
// around a three-pointed star.
constexpr uint64_t kWingSeed = 0x7ac02;
constexpr Rgb kWingPaint{0.36f, 0.38f, 0.42f};
constexpr Rgb kHeatTint{0.32f, 0.3f, 0.55f};
constexpr Rgb kRoundelOuter{0.85f, 0.85f, 0.8f};
constexpr Rgb kRoundelInner{0.65f, 0.1f, 0.08f};
constexpr Rgb kEdgeStripe{0.85f, 0.82f, 0.75f};
constexpr float kWingRivetPitch = 7.0f;
constexpr float kWingRelief = 3.0f;
const std::vector<int> kWingRows = {0, 30, 62, 110, 160, 204, 232, 256};
constexpr Vec2 kRoundelCentre{170.0f, 135.0f};
constexpr float kRoundelRadius = 38.0f;

}  // namespace

ColorImage BuildHullTexture2(const PictureFonts& fonts) {
  const PanelLayout layout = MakeLayout(kWingRows, kWingSeed, 60, 140);
  RgbCanvas albedo = MakeRgbCanvas(kSide, kSide, kWingPaint);
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      const PanelHit p = FindPanel(layout, fx, fy);
      const float tone = 0.9f + 0.15f * HashUnit(uint32_t(p.Row), uint32_t(p.Column), uint32_t(kWingSeed));
      const float wear = Fbm(Cells(x, 16), Cells(y, 16), 16, 4, 0.5f, uint32_t(kWingSeed) + 1);
      Rgb a = Scale(kWingPaint, tone + 0.1f * wear);
      // Heat from the engines blues the metal towards the left edge.
      const float heat = 1.0f - SmoothStep(0.0f, 70.0f, fx + 10.0f * wear);
      a = Mix(a, kHeatTint, 0.6f * heat);
      a = Scale(a, 0.5f + 0.5f * SmoothStep(0.0f, 1.5f, p.Edge));
      albedo.At(x, y) = a;
      height.At(x, y) = PlatingHeight(p, fx, fy, kWingRivetPitch);
      // The leading edge: a worn light stripe along the top.
      if (fy < 12.0f && fy > 4.0f) albedo.At(x, y) = Scale(kEdgeStripe, 0.85f + 0.15f * wear);
    }
  }
  RgbCanvas c = ShadeColor(albedo, height, kWingRelief);
  // The roundel: outer ring, then a star of three points.
  PaintShapeRgb(
      c, kRoundelCentre.X - kRoundelRadius, kRoundelCentre.Y - kRoundelRadius,
      kRoundelCentre.X + kRoundelRadius, kRoundelCentre.Y + kRoundelRadius, false,
      [](Vec2 p) { return SdCircle(p, kRoundelCentre, kRoundelRadius); }, kRoundelOuter, 0.92f);
  PaintShapeRgb(
      c, kRoundelCentre.X - kRoundelRadius, kRoundelCentre.Y - kRoundelRadius,
      kRoundelCentre.X + kRoundelRadius, kRoundelCentre.Y + kRoundelRadius, false,
      [](Vec2 p) { return SdCircle(p, kRoundelCentre, kRoundelRadius - 6.0f); }, kWingPaint, 0.95f);
  std::vector<Vec2> star;
  constexpr int kStarPoints = 3;
  for (int k = 0; k < 2 * kStarPoints; ++k) {
    const double turn = double(k) / (2 * kStarPoints) - 0.25;
    const float r = (k % 2 == 0) ? kRoundelRadius - 10.0f : (kRoundelRadius - 10.0f) * 0.38f;
    star.push_back(Vec2{kRoundelCentre.X + r * float(CosTurns(turn)),
                        kRoundelCentre.Y + r * float(SinTurns(turn))});
  }
  PaintShapeRgb(
      c, kRoundelCentre.X - kRoundelRadius, kRoundelCentre.Y - kRoundelRadius,
      kRoundelCentre.X + kRoundelRadius, kRoundelCentre.Y + kRoundelRadius, false,
      [&](Vec2 p) { return SdPolygon(p, star); }, kRoundelInner, 0.95f);
  DrawTextRgb(c, fonts.MonoBold, "07", 22, 60.0f, 200.0f, Align::Center, kRoundelOuter, 0.8f);
  return ToColorImage(c, 0);
}

// ---------------------------------------------------------------------------
// Ash and volcanic rock
// ---------------------------------------------------------------------------

namespace {

// ashc: a bed of fine grey ash with darker cinders and a few embers still
// glowing.
constexpr uint64_t kAshSeed = 0xa5c;
constexpr Rgb kAshLight{0.66f, 0.64f, 0.62f};
constexpr Rgb kAshDark{0.2f, 0.19f, 0.19f};
constexpr Rgb kEmberCore{1.0f, 0.85f, 0.4f};
constexpr Rgb kEmberGlow{0.9f, 0.3f, 0.05f};
constexpr int kCinders = 260;
constexpr int kEmbers = 24;
constexpr float kAshRelief = 2.0f;

}  // namespace

ColorImage BuildAshTexture() {
  RgbCanvas albedo = MakeRgbCanvas(kSide, kSide, kAshLight);
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float drift = Fbm(Cells(x, 4), Cells(y, 4), 4, 6, 0.6f, uint32_t(kAshSeed));
      const float grain = HashUnit(uint32_t(x), uint32_t(y), uint32_t(kAshSeed) + 1);
      height.At(x, y) = drift + 0.05f * grain;
      const float t = Clamp01(0.5f + 0.9f * drift + 0.25f * (grain - 0.5f));
      albedo.At(x, y) = Mix(kAshDark, kAshLight, t);
    }
  }
  RgbCanvas c = ShadeColor(albedo, height, kAshRelief);
  Rng rng = MakeRng(kAshSeed);
  for (int i = 0; i < kCinders; ++i) {
    const Vec2 p{RngRange(rng, 0, kSide), RngRange(rng, 0, kSide)};
    const float r = RngRange(rng, 0.8f, 3.0f);
    PaintShapeRgb(
        c, p.X - r, p.Y - r, p.X + r, p.Y + r, true, [&](Vec2 q) { return SdCircle(q, p, r); },
        kAshDark, RngRange(rng, 0.5f, 0.9f));
  }
  for (int i = 0; i < kEmbers; ++i) {
    const Vec2 p{RngRange(rng, 0, kSide), RngRange(rng, 0, kSide)};
    const float r = RngRange(rng, 0.8f, 2.0f);
    const float glow = r * 4.0f;
    ForShape(kSide, kSide, p.X - glow, p.Y - glow, p.X + glow, p.Y + glow, true,
             [&](Vec2 q) { return SdCircle(q, p, glow); }, [&](int x, int y, float) {
               const float d = Length(Vec2{float(x) + 0.5f - p.X, float(y) + 0.5f - p.Y});
               const float g = 1.0f - SmoothStep(r, glow, d);
               Rgb& v = c.At(x, y);
               v = Mix(v, kEmberGlow, 0.7f * g * g);
             });
    PaintShapeRgb(
        c, p.X - r, p.Y - r, p.X + r, p.Y + r, true, [&](Vec2 q) { return SdCircle(q, p, r); },
        kEmberCore, 1.0f);
  }
  return ToColorImage(c, 0);
}

namespace {

// volcrck: grey basalt broken into plates, molten rock glowing in the
// cracks. The cubes and the holed cube wear a quarter of it (their planar
// mapping spans 62 texels), so the plates are small enough that any quarter
// shows several. The plates are mid-grey, not black: the holed cube's light
// can only darken the texture, and its shading has to show on the plates.
constexpr uint32_t kLavaSeed = 0x1a7a;
constexpr int kLavaCells = 12;
constexpr float kLavaCrack = 0.045f;  // half crack width, in cells
constexpr float kLavaGlow = 0.22f;    // how far the glow reaches into the plates, in cells
constexpr Rgb kBasalt{0.4f, 0.36f, 0.35f};
constexpr Rgb kLavaCore{1.0f, 0.9f, 0.45f};
constexpr Rgb kLavaHot{1.0f, 0.45f, 0.05f};
constexpr Rgb kLavaCool{0.55f, 0.08f, 0.02f};
constexpr float kLavaRelief = 4.0f;

}  // namespace

ColorImage BuildVolcanicRockTexture() {
  RgbCanvas albedo = MakeRgbCanvas(kSide, kSide, kBasalt);
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  Canvas heat = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float u = Cells(x, kLavaCells);
      const float v = Cells(y, kLavaCells);
      const float warp = 0.2f * Fbm(u * 0.5f, v * 0.5f, kLavaCells / 2, 3, 0.5f, kLavaSeed + 1);
      const CellSample s = CellNoise(u + warp, v - warp, kLavaCells, kLavaSeed, 1.0f);
      const float edge = s.F2 - s.F1;
      const float rough = Fbm(u * 2.0f, v * 2.0f, kLavaCells * 2, 4, 0.55f, kLavaSeed + 2);
      const float plateTone = 0.8f + 0.4f * float(s.Id >> 8) / 16777216.0f;
      height.At(x, y) = SmoothStep(kLavaCrack, kLavaCrack + 0.15f, edge) * 0.6f + 0.25f * rough;
      albedo.At(x, y) = Scale(kBasalt, plateTone * (1.0f + 0.5f * rough));
      // Hot in the crack, fading into the plate edge.
      const float h = 1.0f - SmoothStep(kLavaCrack * 0.5f, kLavaCrack + kLavaGlow, edge);
      // Some cracks run hotter than others.
      const float vigour = 0.6f + 0.4f * (0.5f + 0.5f * Fbm(u * 0.5f, v * 0.5f, kLavaCells / 2, 2, 0.5f, kLavaSeed + 3));
      heat.At(x, y) = h * vigour;
    }
  }
  RgbCanvas c = ShadeColor(albedo, height, kLavaRelief);
  for (size_t i = 0; i < c.V.size(); ++i) {
    const float h = heat.V[i];
    if (h <= 0.0f) continue;
    Rgb lava = h > 0.7f ? Mix(kLavaHot, kLavaCore, (h - 0.7f) / 0.3f) : Mix(kLavaCool, kLavaHot, h / 0.7f);
    c.V[i] = Mix(c.V[i], lava, SmoothStep(0.0f, 0.5f, h));
  }
  return ToColorImage(c, 0);
}

}  // namespace qb::mkdata
