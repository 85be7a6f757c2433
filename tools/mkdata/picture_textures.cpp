// The 256x256 grey textures: the two planet maps, the logo metal, the tunnel
// wall and the ground and stone materials of the terrain and interior scenes.
//
// Every texture except the planet maps wraps on the models that show it, so
// each one is built from periodic noise and shapes painted with wrap-around:
// its left edge continues its right edge and its top continues its bottom.
// The show puts each grey byte into the red channel of a texel, lit by the
// scene; midtones carry the detail, so most textures keep to about 0.2..0.9.
#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace qb::mkdata {

namespace {

constexpr int kSide = kTextureSide;

// Lattice coordinate of a texel's centre for a pattern of `cells` cells
// across the texture.
float Cells(int texel, int cells) { return (float(texel) + 0.5f) * float(cells) / float(kSide); }

template <class F>
Canvas Generate(F value) {
  Canvas c = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) c.At(x, y) = value(x, y);
  }
  return c;
}

// Albedo times relief light: flat ground keeps its albedo, slopes facing the
// light (upper left) brighten and the others darken.
Canvas Lit(const Canvas& albedo, const Canvas& height, float relief) {
  const Canvas shade = Emboss(height, relief, true);
  Canvas out = albedo;
  for (size_t i = 0; i < out.V.size(); ++i) out.V[i] = albedo.V[i] * (2.0f * shade.V[i]);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Planet maps
// ---------------------------------------------------------------------------

namespace {

// An invented earth-like world, north up. The map wraps once around the
// sphere (columns 0 and 255 meet) and runs from pole to pole; the rows at
// each pole collapse into one point, so both polar zones are even in tone.
// The south pole is an open dark sea: the show reads earth.tga without
// skipping its header, whose 18 small bytes land in the southernmost row.
constexpr uint32_t kEarthSeed = 0xea27;
constexpr int kEarthContinentCells = 4;
constexpr float kEarthSeaLevel = 0.1f;
constexpr float kEarthWarp = 0.35f;
constexpr float kEarthDeepSea = 0.16f;
constexpr float kEarthShallowSea = 0.28f;
constexpr float kEarthLowland = 0.5f;
constexpr float kEarthForest = 0.4f;
constexpr float kEarthDesert = 0.68f;
constexpr float kEarthSnow = 0.94f;
constexpr float kEarthNorthCap = 68.0f;   // degrees of latitude
constexpr float kEarthSouthIce = -66.0f;  // the shelf ice begins
constexpr float kEarthSouthSea = -79.0f;  // open polar sea
constexpr float kEarthPolarSea = 0.04f;   // about the header bytes' grey (0..8)
constexpr float kEarthCloud = 0.92f;

}  // namespace

GreyImage BuildEarthMap() {
  const Canvas c = Generate([](int x, int y) {
    const float lat = 90.0f - (float(y) + 0.5f) * 180.0f / float(kSide);
    const float alat = std::fabs(lat);
    const float u = Cells(x, kEarthContinentCells);
    const float v = Cells(y, kEarthContinentCells);
    const float wx = Fbm(u, v, kEarthContinentCells, 3, 0.5f, kEarthSeed + 1);
    const float wy = Fbm(u + 5.2f, v + 1.3f, kEarthContinentCells, 3, 0.5f, kEarthSeed + 2);
    const float h = Fbm(u + kEarthWarp * wx, v + kEarthWarp * wy, kEarthContinentCells, 6, 0.5f,
                        kEarthSeed);
    const float detail = Fbm(u * 4.0f, v * 4.0f, kEarthContinentCells * 4, 3, 0.5f, kEarthSeed + 3);
    const float depth = Clamp01((kEarthSeaLevel - h) * 4.0f);
    const float sea = Lerp(kEarthShallowSea, kEarthDeepSea, SmoothStep(0.0f, 0.35f, depth));
    const float e = std::max(0.0f, h - kEarthSeaLevel);
    const float mountains =
        RidgedFbm(u * 2.0f, v * 2.0f, kEarthContinentCells * 2, 4, 0.5f, kEarthSeed + 4);
    // Climate by latitude: rain forest at the equator, deserts in the
    // subtropics, forests again in the north, each broken up by noise.
    const float climate = lat + 12.0f * detail;
    const float desert = SmoothStep(10.0f, 18.0f, std::fabs(climate)) *
                         (1.0f - SmoothStep(32.0f, 40.0f, std::fabs(climate)));
    const float forest = (1.0f - SmoothStep(6.0f, 12.0f, std::fabs(climate))) +
                         SmoothStep(44.0f, 50.0f, climate) * (1.0f - SmoothStep(60.0f, 64.0f, climate));
    float land = kEarthLowland + 0.1f * detail;
    land = Lerp(land, kEarthForest + 0.05f * detail, Clamp01(forest));
    land = Lerp(land, kEarthDesert + 0.06f * detail, desert);
    land += 0.3f * SmoothStep(0.6f, 0.85f, mountains) * SmoothStep(0.02f, 0.2f, e);
    land = Lerp(land, kEarthSnow, SmoothStep(0.8f, 0.9f, mountains) * SmoothStep(0.15f, 0.3f, e));
    // A soft coast, about one texel wide.
    float g = Lerp(sea, land, SmoothStep(kEarthSeaLevel - 0.004f, kEarthSeaLevel + 0.004f, h));
    // Clouds: streaks along the latitudes.
    const float cl = Fbm(Cells(x, 8), Cells(y, 16) * 0.5f + 0.3f * detail, 8, 5, 0.55f, kEarthSeed + 5);
    g = Lerp(g, kEarthCloud, 0.75f * SmoothStep(0.18f, 0.6f, cl));
    // The poles.
    const float capEdge = kEarthNorthCap + 5.0f * detail;
    g = Lerp(g, kEarthSnow + 0.04f * detail, SmoothStep(capEdge, capEdge + 3.0f, lat));
    if (lat < 0.0f) {
      // A ring of shelf ice around the open polar sea.
      const float edge = 3.0f * detail;
      const float shelf = SmoothStep(-kEarthSouthIce + edge, -kEarthSouthIce + edge + 2.0f, alat);
      g = Lerp(g, kEarthSnow - 0.12f + 0.05f * detail, shelf);
      g = Lerp(g, kEarthPolarSea, SmoothStep(-kEarthSouthSea + edge - 1.0f, -kEarthSouthSea + edge + 2.0f, alat));
    }
    return g;
  });
  return ToGreyImage(c);
}

namespace {

// Venus under its cloud deck: bands along the latitudes, twisted by swirls.
// It is also the show's all-purpose surface (floors, interiors, the logo),
// so it keeps a lively contrast.
constexpr uint32_t kVenusSeed = 0x5e7a;
constexpr int kVenusCellsX = 3;
constexpr int kVenusCellsY = 10;
constexpr float kVenusBase = 0.62f;
constexpr float kVenusContrast = 0.45f;
constexpr float kVenusPoleRows = 14.0f;  // rows eased to an even tone at each pole

}  // namespace

GreyImage BuildVenusMap() {
  const Canvas c = Generate([](int x, int y) {
    const float u = Cells(x, kVenusCellsX);
    const float v = Cells(y, kVenusCellsY);
    const float q1 = Fbm(u, v, kVenusCellsX, 4, 0.5f, kVenusSeed + 1);
    const float q2 = Fbm(u + 3.1f, v + 7.7f, kVenusCellsX, 4, 0.5f, kVenusSeed + 2);
    const float swirl = Fbm(u + 1.6f * q1, v + 2.2f * q2, kVenusCellsX, 6, 0.55f, kVenusSeed);
    const float band = float(SinTurns(3.0 * (double(y) + 8.0 * double(q1)) / kSide));
    float g = kVenusBase + kVenusContrast * (0.75f * swirl + 0.25f * band);
    const float pole = std::min(float(y) + 0.5f, float(kSide - y) - 0.5f);
    return Lerp(kVenusBase, g, SmoothStep(0.0f, kVenusPoleRows, pole));
  });
  return ToGreyImage(c);
}

// ---------------------------------------------------------------------------
// Logo metal
// ---------------------------------------------------------------------------

namespace {

// Polished chrome in diagonal sweeps: a bright sky gradient down to a sharp
// dark horizon, then a softer ground reflection, over a fine brushed grain.
// The models wear it through a planar projection, so it has no up or down.
constexpr uint32_t kLogoSeed = 0x1090;
constexpr double kLogoSweeps = 2.0;  // reflection cycles along the diagonal (whole, to wrap)
constexpr float kLogoWarp = 0.12f;
constexpr float kLogoSkyTop = 0.95f;
constexpr float kLogoSkyHorizon = 0.42f;
constexpr float kLogoGroundHorizon = 0.12f;
constexpr float kLogoGroundFar = 0.6f;
constexpr float kLogoHorizonAt = 0.5f;  // phase of the horizon line in each sweep
constexpr float kLogoGrain = 0.07f;

float ChromeProfile(float t) {
  if (t < kLogoHorizonAt) return Lerp(kLogoSkyTop, kLogoSkyHorizon, SmoothStep(0.0f, kLogoHorizonAt, t));
  return Lerp(kLogoGroundHorizon, kLogoGroundFar, SmoothStep(kLogoHorizonAt, 1.0f, t));
}

}  // namespace

GreyImage BuildLogoTexture() {
  const Canvas c = Generate([](int x, int y) {
    const float warp = Fbm(Cells(x, 2), Cells(y, 2), 2, 3, 0.5f, kLogoSeed);
    double phase = kLogoSweeps * double(x + y) / kSide + double(kLogoWarp * warp);
    phase -= std::floor(phase);
    // A one-texel blend across the horizon keeps the edge crisp without stairs.
    const float g = ChromeProfile(float(phase));
    const float grain = Fbm(Cells(x, 2), Cells(y, 64), 2, 3, 0.6f, kLogoSeed + 1);
    const float sparkle = Fbm(Cells(x, 32), Cells(y, 32), 32, 1, 0.5f, kLogoSeed + 2);
    return g + kLogoGrain * grain + 0.04f * sparkle;
  });
  return ToGreyImage(c);
}

// ---------------------------------------------------------------------------
// Tunnel wall
// ---------------------------------------------------------------------------

namespace {

// Machine panels. The tube runs along the file's columns (texel u = 255 - x
// is the depth along the tube), so ribs stand across the columns every
// 64 texels and the panels between them are 32 texels high around the tube.
// Some panels carry grilles, some lamps, some braces and rivets.
constexpr uint32_t kTunnelSeed = 0x7a11;
constexpr int kTunnelRibPitch = 64;
constexpr float kTunnelRibHalf = 5.0f;
constexpr int kTunnelPanelHeight = 32;
constexpr float kTunnelBevel = 2.5f;
constexpr float kTunnelPlate = 0.5f;
constexpr float kTunnelRib = 0.62f;
constexpr float kTunnelLamp = 1.0f;
constexpr float kTunnelRelief = 3.0f;

enum TunnelPanel { kPlainPanel, kGrillePanel, kLampPanel, kBracedPanel, kTunnelPanelKinds };

}  // namespace

GreyImage BuildTunnelTexture() {
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  Canvas albedo = MakeCanvas(kSide, kSide, 0.0f);
  Canvas lamps = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float fx = float(x) + 0.5f;
      const float fy = float(y) + 0.5f;
      const int panelX = x / kTunnelRibPitch;
      const int panelY = y / kTunnelPanelHeight;
      const float px = fx - float(panelX * kTunnelRibPitch);      // 0..64 inside the bay
      const float py = fy - float(panelY * kTunnelPanelHeight);   // 0..32 inside the panel
      const float grime = Fbm(Cells(x, 8), Cells(y, 8), 8, 4, 0.5f, kTunnelSeed);
      // Rib across the tube at the bay's start.
      const float ribDist = std::min(px, float(kTunnelRibPitch) - px);
      if (ribDist < kTunnelRibHalf) {
        const float t = ribDist / kTunnelRibHalf;
        height.At(x, y) = 0.9f * (1.0f - t * t);
        albedo.At(x, y) = kTunnelRib + 0.06f * grime;
        // Bolts along the rib every panel.
        const float by = std::fabs(py - float(kTunnelPanelHeight) * 0.5f);
        if (by < 2.0f && ribDist < 2.0f) height.At(x, y) += 0.4f;
        continue;
      }
      // The panel: a raised plate with bevelled edges.
      const float ex = std::min(px - kTunnelRibHalf, float(kTunnelRibPitch) - kTunnelRibHalf - px);
      const float ey = std::min(py, float(kTunnelPanelHeight) - py);
      const float edge = std::min(ex, ey);
      float h = 0.5f * SmoothStep(0.0f, kTunnelBevel, edge);
      float a = kTunnelPlate + 0.12f * grime;
      const uint32_t kind = Hash3(uint32_t(panelX), uint32_t(panelY), kTunnelSeed) % kTunnelPanelKinds;
      const float cx = px - float(kTunnelRibPitch) * 0.5f;  // from the panel's centre
      const float cy = py - float(kTunnelPanelHeight) * 0.5f;
      if (kind == kGrillePanel && std::fabs(cx) < 20.0f && std::fabs(cy) < 10.0f) {
        // Slots along the tube.
        const float slot = std::fabs(std::fmod(py + 0.0f, 4.0f) - 2.0f);
        if (slot < 1.0f) {
          h -= 0.35f;
          a *= 0.35f;
        }
      } else if (kind == kLampPanel) {
        const float d = SdBox(Vec2{cx, cy}, Vec2{0, 0}, Vec2{18.0f, 3.0f}, 2.0f);
        if (d < 0.0f) {
          lamps.At(x, y) = kTunnelLamp;
        } else if (d < 6.0f) {
          a += 0.25f * (1.0f - d / 6.0f);  // the lamp's glow on the plate
        }
      } else if (kind == kBracedPanel) {
        const float brace = std::min(SdSegment(Vec2{cx, cy}, Vec2{-22, -10}, Vec2{22, 10}),
                                     SdSegment(Vec2{cx, cy}, Vec2{-22, 10}, Vec2{22, -10}));
        if (brace < 2.0f) h += 0.3f * (1.0f - brace / 2.0f);
      }
      // Rivets in the panel corners.
      const float rx = std::fabs(cx) - 23.0f;
      const float ry = std::fabs(cy) - 11.0f;
      const float rivet = std::sqrt(rx * rx + ry * ry);
      if (rivet < 1.8f) h += 0.25f * (1.0f - rivet / 1.8f);
      height.At(x, y) = h;
      albedo.At(x, y) = a;
    }
  }
  Canvas c = Lit(albedo, Blur(height, 1, true), kTunnelRelief);
  for (size_t i = 0; i < c.V.size(); ++i) c.V[i] = std::max(c.V[i], lamps.V[i]);
  return ToGreyImage(c);
}

// ---------------------------------------------------------------------------
// Stones and ground
// ---------------------------------------------------------------------------

namespace {

// stone2: a paving of rounded, irregular cobbles set in dark mortar.
constexpr uint32_t kCobbleSeed = 0xc0bb;
constexpr int kCobbleCells = 7;
constexpr float kCobbleJitter = 0.85f;
constexpr float kCobbleMortar = 0.05f;  // half the mortar joint, in cells
constexpr float kCobbleRelief = 4.0f;

}  // namespace

GreyImage BuildStone2Texture() {
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  Canvas albedo = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float u = Cells(x, kCobbleCells);
      const float v = Cells(y, kCobbleCells);
      const float wob = 0.08f * Fbm(u * 2.0f, v * 2.0f, kCobbleCells * 2, 2, 0.5f, kCobbleSeed + 1);
      const CellSample s = CellNoise(u + wob, v - wob, kCobbleCells, kCobbleSeed, kCobbleJitter);
      const float edge = s.F2 - s.F1;
      const float grain = Fbm(u * 8.0f, v * 8.0f, kCobbleCells * 8, 3, 0.5f, kCobbleSeed + 2);
      const float tone = float(s.Id >> 8) / 16777216.0f;
      const float dome = SmoothStep(kCobbleMortar, 0.35f, edge);
      height.At(x, y) = std::sqrt(dome) * 0.8f + 0.06f * grain;
      const float stone = 0.42f + 0.22f * tone + 0.08f * grain;
      const float mortar = 0.2f + 0.05f * grain;
      albedo.At(x, y) = Lerp(mortar, stone, SmoothStep(kCobbleMortar * 0.5f, kCobbleMortar * 1.5f, edge));
    }
  }
  return ToGreyImage(Lit(albedo, height, kCobbleRelief));
}

namespace {

// fu: a lawn seen from above and a little aslant: blades in clumps over
// darker ground, the tips catching the light. The terrain shows it point
// sampled and far away, so the blades differ from their surroundings only
// gently and the larger light and dark patches carry the picture.
constexpr uint64_t kGrassSeed = 0xf0;
constexpr int kGrassClumps = 260;
constexpr int kGrassBladesPerClump = 22;
constexpr float kGrassClumpRadius = 10.0f;
constexpr int kGrassPatchCells = 4;
constexpr float kGrassGround = 0.3f;
constexpr float kGrassPatch = 0.16f;       // brightness swing of the patches
constexpr float kGrassBladeSwing = 0.16f;  // blades around the patch brightness
constexpr float kGrassBladeHalfWidth = 0.8f;

float GrassPatch(float x, float y) {
  const float u = (x + 0.5f) * float(kGrassPatchCells) / float(kSide);
  const float v = (y + 0.5f) * float(kGrassPatchCells) / float(kSide);
  return kGrassPatch * Fbm(u, v, kGrassPatchCells, 4, 0.5f, uint32_t(kGrassSeed) + 1);
}

}  // namespace

GreyImage BuildGrassTexture() {
  Canvas c = Generate([](int x, int y) {
    return kGrassGround + GrassPatch(float(x), float(y)) +
           0.05f * Fbm(Cells(x, 32), Cells(y, 32), 32, 2, 0.5f, uint32_t(kGrassSeed));
  });
  Rng rng = MakeRng(kGrassSeed);
  // Draw back to front in brightness so the lit tips end on top.
  struct Blade {
    Vec2 Root, Tip;
    float Value;
  };
  std::vector<Blade> blades;
  for (int k = 0; k < kGrassClumps; ++k) {
    const Vec2 clump{RngRange(rng, 0, kSide), RngRange(rng, 0, kSide)};
    for (int b = 0; b < kGrassBladesPerClump; ++b) {
      const Vec2 root{clump.X + RngRange(rng, -kGrassClumpRadius, kGrassClumpRadius),
                      clump.Y + RngRange(rng, -kGrassClumpRadius, kGrassClumpRadius)};
      // Mostly upright blades (towards -y), leaning up to about 40 degrees.
      const double lean = double(RngRange(rng, -0.11f, 0.11f));
      const float len = RngRange(rng, 7.0f, 16.0f);
      const Vec2 tip{root.X + len * float(SinTurns(lean)), root.Y - len * float(CosTurns(lean))};
      const float base = kGrassGround + 0.12f + GrassPatch(root.X, root.Y);
      blades.push_back(Blade{root, tip, base + RngRange(rng, -kGrassBladeSwing, kGrassBladeSwing)});
    }
  }
  std::sort(blades.begin(), blades.end(),
            [](const Blade& a, const Blade& b) { return a.Value < b.Value; });
  for (const Blade& b : blades) {
    // A blade darkens towards its root: paint it as two halves.
    const Vec2 mid{(b.Root.X + b.Tip.X) * 0.5f, (b.Root.Y + b.Tip.Y) * 0.5f};
    StrokeLine(c, b.Root, mid, kGrassBladeHalfWidth, b.Value * 0.8f, 1.0f, true);
    StrokeLine(c, mid, b.Tip, kGrassBladeHalfWidth * 0.8f, b.Value, 1.0f, true);
  }
  return ToGreyImage(c);
}

namespace {

// stone: rough grey rock with a granite speckle and a few deep cracks.
constexpr uint32_t kStoneSeed = 0x570e;
constexpr int kStoneCells = 4;
constexpr int kStoneCrackCells = 3;
constexpr float kStoneRelief = 4.0f;

float RockHeight(float u, float v, int cells, uint32_t seed) {
  return 0.6f * Fbm(u, v, cells, 6, 0.55f, seed) +
         0.4f * RidgedFbm(u * 2.0f, v * 2.0f, cells * 2, 4, 0.5f, seed + 1);
}

}  // namespace

GreyImage BuildStoneTexture() {
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  Canvas albedo = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float u = Cells(x, kStoneCells);
      const float v = Cells(y, kStoneCells);
      const float h = RockHeight(u, v, kStoneCells, kStoneSeed);
      const float wu = Cells(x, kStoneCrackCells);
      const float wv = Cells(y, kStoneCrackCells);
      const float warp = 0.25f * Fbm(wu * 3.0f, wv * 3.0f, kStoneCrackCells * 3, 3, 0.5f, kStoneSeed + 2);
      const CellSample s = CellNoise(wu + warp, wv + warp, kStoneCrackCells, kStoneSeed + 3, 1.0f);
      const float crack = 1.0f - SmoothStep(0.0f, 0.035f, s.F2 - s.F1);
      const float speck = HashUnit(uint32_t(x), uint32_t(y), kStoneSeed + 4);
      height.At(x, y) = h - 0.5f * crack;
      float a = 0.5f + 0.12f * h + 0.1f * (speck - 0.5f);
      if (speck > 0.93f) a += 0.15f;  // feldspar glints
      albedo.At(x, y) = a * (1.0f - 0.55f * crack);
    }
  }
  return ToGreyImage(Lit(albedo, height, kStoneRelief));
}

namespace {

// runa: pale weathered stone with four bands of carved runes. Each band is
// framed by two carved lines; each rune is a stave with two or three
// branches joining points of a 3x3 grid, invented here from a seeded draw.
constexpr uint32_t kRuneSeed = 0x2c4e;
constexpr uint64_t kRuneDrawSeed = 0x2c4f;
constexpr int kRuneBands = 4;
constexpr int kRunesPerBand = 5;  // 51.2 texels apart: five fill the width exactly
constexpr float kRuneBandHeight = float(kSide) / kRuneBands;
constexpr float kRuneHalfHeight = 16.0f;
constexpr float kRuneHalfWidth = 9.0f;
constexpr float kRuneFrameInset = 7.0f;  // band frame lines from the band's edges
constexpr float kRuneGroove = 1.7f;      // half width of a carved stroke
constexpr float kRuneRelief = 5.0f;

// Branches a rune may have, between points of its 3x3 grid (column 0..2 from
// the left, row 0..2 from the top); the stave is column 1 from row 0 to 2.
struct RuneStroke {
  int C0, R0, C1, R1;
};
constexpr RuneStroke kRuneBranches[] = {
    {1, 0, 2, 1}, {1, 0, 0, 1}, {1, 1, 2, 2}, {1, 1, 0, 2}, {1, 1, 2, 0}, {1, 1, 0, 0},
    {1, 2, 2, 1}, {1, 2, 0, 1}, {0, 0, 2, 2}, {2, 0, 0, 2}, {1, 0, 2, 0}, {0, 1, 2, 1},
};
constexpr int kRuneBranchChoices = int(sizeof(kRuneBranches) / sizeof(kRuneBranches[0]));

}  // namespace

GreyImage BuildRuneTexture() {
  Canvas carve = MakeCanvas(kSide, kSide, 0.0f);
  Rng rng = MakeRng(kRuneDrawSeed);
  for (int band = 0; band < kRuneBands; ++band) {
    const float top = float(band) * kRuneBandHeight;
    for (const float fy : {top + kRuneFrameInset, top + kRuneBandHeight - kRuneFrameInset}) {
      StrokeLine(carve, Vec2{0, fy}, Vec2{float(kSide), fy}, kRuneGroove * 0.8f, 1.0f, 1.0f, true);
    }
    const float cy = top + kRuneBandHeight * 0.5f;
    const float shift = (band % 2) * float(kSide) / kRunesPerBand * 0.5f;
    for (int r = 0; r < kRunesPerBand; ++r) {
      const float cx = shift + (float(r) + 0.5f) * float(kSide) / kRunesPerBand;
      auto point = [&](int col, int row) {
        return Vec2{cx + float(col - 1) * kRuneHalfWidth, cy + float(row - 1) * kRuneHalfHeight};
      };
      StrokeLine(carve, point(1, 0), point(1, 2), kRuneGroove, 1.0f, 1.0f, true);
      const int branches = 2 + RngBelow(rng, 2);
      for (int b = 0; b < branches; ++b) {
        const RuneStroke& s = kRuneBranches[RngBelow(rng, kRuneBranchChoices)];
        StrokeLine(carve, point(s.C0, s.R0), point(s.C1, s.R1), kRuneGroove, 1.0f, 1.0f, true);
      }
    }
  }
  const Canvas groove = Blur(carve, 1, true);
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  Canvas albedo = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float u = Cells(x, 4);
      const float v = Cells(y, 4);
      const float h = Fbm(u, v, 4, 5, 0.5f, kRuneSeed);
      const float lichen = SmoothStep(0.25f, 0.45f, Fbm(u * 2.0f, v * 2.0f, 8, 4, 0.6f, kRuneSeed + 1));
      const float g = groove.Get(x, y);
      height.At(x, y) = 0.25f * h - 0.7f * g;
      float a = 0.62f + 0.08f * h + 0.05f * (HashUnit(uint32_t(x), uint32_t(y), kRuneSeed + 2) - 0.5f);
      a = Lerp(a, 0.4f, 0.6f * lichen);
      albedo.At(x, y) = a * (1.0f - 0.3f * g);  // dirt settles in the grooves
    }
  }
  return ToGreyImage(Lit(albedo, height, kRuneRelief));
}

namespace {

// new1: a gravel path: rounded pebbles of many sizes and tones pressed into
// dark earth.
constexpr uint64_t kPebbleSeed = 0x9eb1;
constexpr int kPebbles = 900;
constexpr float kPebbleMinRadius = 2.5f;
constexpr float kPebbleMaxRadius = 8.0f;
constexpr float kPebbleRelief = 5.0f;

}  // namespace

GreyImage BuildNew1Texture() {
  Canvas height = Generate([](int x, int y) {
    return 0.1f * Fbm(Cells(x, 16), Cells(y, 16), 16, 3, 0.5f, uint32_t(kPebbleSeed));
  });
  Canvas albedo = Generate([](int x, int y) {
    return 0.22f + 0.06f * Fbm(Cells(x, 32), Cells(y, 32), 32, 2, 0.5f, uint32_t(kPebbleSeed + 1));
  });
  Rng rng = MakeRng(kPebbleSeed);
  for (int i = 0; i < kPebbles; ++i) {
    const Vec2 c{RngRange(rng, 0, kSide), RngRange(rng, 0, kSide)};
    // Many small pebbles, few large ones.
    const float t = RngUnit(rng);
    const float r = kPebbleMinRadius + (kPebbleMaxRadius - kPebbleMinRadius) * t * t;
    const Vec2 radii{r * RngRange(rng, 0.8f, 1.25f), r * RngRange(rng, 0.7f, 1.0f)};
    const float tone = RngRange(rng, 0.35f, 0.85f);
    const float top = r * 0.12f;
    for (int y = int(std::floor(c.Y - radii.Y)) - 1; y <= int(c.Y + radii.Y) + 1; ++y) {
      for (int x = int(std::floor(c.X - radii.X)) - 1; x <= int(c.X + radii.X) + 1; ++x) {
        const float qx = (float(x) + 0.5f - c.X) / radii.X;
        const float qy = (float(y) + 0.5f - c.Y) / radii.Y;
        const float q2 = qx * qx + qy * qy;
        if (q2 >= 1.0f) continue;
        const int wx = WrapInt(x, kSide);
        const int wy = WrapInt(y, kSide);
        const float h = 0.1f + top * std::sqrt(1.0f - q2);
        if (h > height.At(wx, wy)) {
          height.At(wx, wy) = h;
          albedo.At(wx, wy) = tone;
        }
      }
    }
  }
  return ToGreyImage(Lit(albedo, height, kPebbleRelief));
}

namespace {

// new2: mossy rock: grey rock with soft cushions of moss in its hollows.
constexpr uint32_t kMossSeed = 0x3055;
constexpr int kMossCells = 4;
constexpr float kMossRelief = 4.0f;

}  // namespace

GreyImage BuildNew2Texture() {
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  Canvas albedo = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float u = Cells(x, kMossCells);
      const float v = Cells(y, kMossCells);
      const float rock = RockHeight(u, v, kMossCells, kMossSeed);
      const float patch = Fbm(u + 0.7f, v, kMossCells, 4, 0.55f, kMossSeed + 2) - 0.4f * rock;
      const float moss = SmoothStep(-0.05f, 0.12f, patch);
      const float fuzz = HashUnit(uint32_t(x), uint32_t(y), kMossSeed + 3);
      const float tuft = Fbm(Cells(x, 64), Cells(y, 64), 64, 2, 0.5f, kMossSeed + 4);
      height.At(x, y) = Lerp(rock, 0.35f + 0.15f * tuft, moss);
      // Moss is darker than the bare rock and fuzzy with lit tips.
      const float rockTone = 0.58f + 0.12f * rock;
      const float mossTone = 0.3f + 0.1f * tuft + (fuzz > 0.7f ? 0.25f * (fuzz - 0.7f) / 0.3f : 0.0f);
      albedo.At(x, y) = Lerp(rockTone, mossTone, moss);
    }
  }
  return ToGreyImage(Lit(albedo, height, kMossRelief));
}

namespace {

// new3: wind-rippled sand: ridges with a gentle windward slope and a steep
// lee face, wandering a little, over a fine grain.
constexpr uint32_t kSandSeed = 0x5a2d;
constexpr int kSandRipples = 18;  // across the texture (whole, to wrap)
constexpr float kSandWander = 10.0f;  // texels
constexpr float kSandRelief = 0.7f;

}  // namespace

GreyImage BuildNew3Texture() {
  Canvas height = MakeCanvas(kSide, kSide, 0.0f);
  Canvas albedo = MakeCanvas(kSide, kSide, 0.0f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float wander = kSandWander * Fbm(Cells(x, 3), Cells(y, 3), 3, 3, 0.5f, kSandSeed);
      float phase = (float(y) + wander) * float(kSandRipples) / float(kSide);
      phase -= std::floor(phase);
      // Windward slope over 80% of the ripple, lee face over the rest.
      const float ridge = phase < 0.8f ? phase / 0.8f : (1.0f - phase) / 0.2f;
      const float grain = HashUnit(uint32_t(x), uint32_t(y), kSandSeed + 1);
      height.At(x, y) = ridge * ridge * (3.0f - 2.0f * ridge);
      albedo.At(x, y) = 0.64f + 0.06f * Fbm(Cells(x, 16), Cells(y, 16), 16, 2, 0.5f, kSandSeed + 2) +
                        0.08f * (grain - 0.5f);
    }
  }
  return ToGreyImage(Lit(albedo, height, kSandRelief));
}

}  // namespace qb::mkdata
