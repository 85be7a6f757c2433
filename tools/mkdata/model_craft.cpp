// The two PDO models: the fighter of the fly-by and the rock of the rock
// field. Both are welded from triangle soups with outward normals: the
// fly-by's light shines along +y and the rock field's along +z, which then
// light the fighter's back and the rock's side facing the viewer.
#include <array>
#include <map>
#include <utility>

#include "model_builders.h"

namespace qb::mkdata {

namespace {

// ---------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------

constexpr double kTexels = 254.0;  // largest texel a PDO coordinate of 2.0 reaches

// ---------------------------------------------------------------------------
// Fighter
// ---------------------------------------------------------------------------

// Fuselage stations from the nose back: y, half width, half height, centre z.
struct Station {
  double Y, HalfWidth, HalfHeight, CentreZ;
};
constexpr Station kFuselage[] = {
    {-8.6, 0.50, 0.42, -0.10}, {-7.0, 0.90, 0.72, -0.02}, {-5.0, 1.22, 0.95, 0.05},
    {-2.5, 1.45, 1.05, 0.10},  {1.0, 1.60, 1.05, 0.10},   {4.5, 1.62, 0.98, 0.06},
    {7.5, 1.45, 0.88, 0.02},   {9.4, 1.25, 0.78, 0.00},
};
constexpr Vec3 kNoseTip = {0, -10.2, -0.12};
constexpr int kFuselageSides = 16;
constexpr double kBellyFlattening = 0.75;  // the underside is flatter than the back
constexpr double kHullLength = 20.0;       // nose to tail, for the texture's run along the hull
constexpr double kHullFront = -10.2;
constexpr double kFighterCreaseDegrees = 35.0;

// A fuselage ring point: around from the belly (j = 0) over the back
// (j = sides/2) and back to the belly. The texture runs belly to back on both
// flanks, so the markings mirror left and right and the ring needs no seam.
SoupCorner HullPoint(const Station& s, int j) {
  const double a = -kPi / 2 + 2 * kPi * j / kFuselageSides;
  const double sinA = DetSin(a);
  const double z = s.CentreZ + s.HalfHeight * sinA * (sinA < 0 ? kBellyFlattening : 1.0);
  const double around = 2.0 * j / kFuselageSides;  // 0..2
  const double u = kTexels * (around <= 1 ? around : 2 - around);
  return {{s.HalfWidth * DetCos(a), s.Y, z}, {u, kTexels * (s.Y - kHullFront) / kHullLength}};
}

void AddFuselage(TriangleSoup& soup) {
  constexpr int kStations = sizeof kFuselage / sizeof kFuselage[0];
  for (int j = 0; j < kFuselageSides; ++j) {
    const SoupCorner a = HullPoint(kFuselage[0], j), b = HullPoint(kFuselage[0], j + 1);
    const SoupCorner tip = {kNoseTip, {(a.Uv.u + b.Uv.u) / 2, 0}};
    AddOutward(soup, tip, a, b, {0, kFuselage[0].Y, kFuselage[0].CentreZ}, kSlotHullTexture);
  }
  for (int i = 0; i + 1 < kStations; ++i) {
    const Vec3 inside = {0, (kFuselage[i].Y + kFuselage[i + 1].Y) / 2, kFuselage[i].CentreZ};
    for (int j = 0; j < kFuselageSides; ++j) {
      AddOutwardQuad(soup, HullPoint(kFuselage[i], j), HullPoint(kFuselage[i], j + 1),
                     HullPoint(kFuselage[i + 1], j + 1), HullPoint(kFuselage[i + 1], j), inside,
                     kSlotHullTexture);
    }
  }
  // The tail plate behind the last station.
  const Station& last = kFuselage[kStations - 1];
  const SoupCorner centre = {{0, last.Y, last.CentreZ}, {kTexels / 2, kTexels}};
  for (int j = 0; j < kFuselageSides; ++j) {
    AddOutward(soup, centre, HullPoint(last, j), HullPoint(last, j + 1),
               {0, last.Y - 1, last.CentreZ}, kSlotHullTexture);
  }
}

// Ellipsoid: centre, radii, rings from pole to pole, sides around y.
void AddEllipsoid(TriangleSoup& soup, Vec3 centre, Vec3 radii, int rings, int sides, double uBase,
                  double uSpan, int texture) {
  auto point = [&](int r, int s) -> SoupCorner {
    const double lat = -kPi / 2 + kPi * r / rings;
    const double lon = 2 * kPi * s / sides;
    const Vec3 p = {radii.x * DetCos(lat) * DetCos(lon), radii.y * DetSin(lat),
                    radii.z * DetCos(lat) * DetSin(lon)};
    const Vec3 q = centre + p;
    const double around = 2.0 * s / sides;
    return {q, {uBase + uSpan * (around <= 1 ? around : 2 - around),
                kTexels * (q.y - kHullFront) / kHullLength}};
  };
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < sides; ++s) {
      const SoupCorner a = point(r, s), b = point(r, s + 1), c = point(r + 1, s + 1),
                       d = point(r + 1, s);
      if (r > 0) AddOutward(soup, a, b, c, centre, texture);
      if (r + 1 < rings) AddOutward(soup, a, c, d, centre, texture);
    }
}

// A thin lifting surface with a diamond profile: a root and a tip chord,
// each with its leading edge, trailing edge and the thickest point between.
struct Chord {
  Vec3 Leading, Trailing;
  Vec3 Thickness;  // from the chord line to the upper ridge; the lower ridge mirrors it
};

constexpr double kRidgeAt = 0.4;  // the thickest point, as a fraction of the chord

// uv(point) maps a point of the surface into the texture.
template <typename UvOf>
void AddFoil(TriangleSoup& soup, const Chord& root, const Chord& tip, UvOf uvOf, int texture) {
  auto corner = [&](Vec3 p) { return SoupCorner{p, uvOf(p)}; };
  const Vec3 rootMid = Lerp(root.Leading, root.Trailing, kRidgeAt);
  const Vec3 tipMid = Lerp(tip.Leading, tip.Trailing, kRidgeAt);
  const Vec3 rootUp = rootMid + root.Thickness, rootDown = rootMid - root.Thickness;
  const Vec3 tipUp = tipMid + tip.Thickness, tipDown = tipMid - tip.Thickness;
  const Vec3 inside = (rootMid + tipMid) * 0.5;
  for (auto [r, t] : {std::pair{rootUp, tipUp}, std::pair{rootDown, tipDown}}) {
    AddOutwardQuad(soup, corner(root.Leading), corner(tip.Leading), corner(t), corner(r), inside,
                   texture);
    AddOutwardQuad(soup, corner(r), corner(t), corner(tip.Trailing), corner(root.Trailing), inside,
                   texture);
  }
  AddOutwardQuad(soup, corner(tip.Leading), corner(tipUp), corner(tip.Trailing), corner(tipDown),
                 inside, texture);
}

// Wing, fin and canard outlines for the right side (x > 0); the left side mirrors them.
constexpr Chord kWingRoot = {{1.3, -1.8, -0.25}, {1.3, 6.8, -0.25}, {0, 0, 0.22}};
constexpr Chord kWingTip = {{7.4, 4.9, -0.55}, {7.4, 7.6, -0.55}, {0, 0, 0.05}};
constexpr Chord kFinRoot = {{0.85, 5.0, 0.75}, {0.85, 9.6, 0.75}, {0.12, 0, 0}};
constexpr Chord kFinTip = {{1.9, 7.9, 3.6}, {1.9, 9.9, 3.6}, {0.04, 0, 0}};
constexpr Chord kCanardRoot = {{1.0, -6.2, 0.10}, {1.0, -3.8, 0.10}, {0, 0, 0.08}};
constexpr Chord kCanardTip = {{3.0, -4.4, 0.15}, {3.0, -3.6, 0.15}, {0, 0, 0.02}};

Chord Mirrored(const Chord& c) {
  auto m = [](Vec3 p) { return Vec3{-p.x, p.y, p.z}; };
  return {m(c.Leading), m(c.Trailing), m(c.Thickness)};
}

// Spans of the surfaces in the texture.
constexpr double kWingSpanStart = 1.3, kWingSpan = 6.1;
constexpr double kWingChordStart = -1.8, kWingChord = 9.4;
constexpr double kFinHeightStart = 0.75, kFinHeight = 2.85;
constexpr double kFinChordStart = 5.0, kFinChord = 4.9;

double Abs(double v) { return v < 0 ? -v : v; }

void AddSurfaces(TriangleSoup& soup) {
  auto wingUv = [](Vec3 p) {
    return TexCoord{kTexels * (Abs(p.x) - kWingSpanStart) / kWingSpan,
                kTexels * (p.y - kWingChordStart) / kWingChord};
  };
  auto finUv = [](Vec3 p) {
    return TexCoord{kTexels * (p.z - kFinHeightStart) / kFinHeight,
                kTexels * (p.y - kFinChordStart) / kFinChord};
  };
  for (bool left : {false, true}) {
    auto side = [left](const Chord& c) { return left ? Mirrored(c) : c; };
    AddFoil(soup, side(kWingRoot), side(kWingTip), wingUv, kSlotWingTexture);
    AddFoil(soup, side(kFinRoot), side(kFinTip), finUv, kSlotWingTexture);
    AddFoil(soup, side(kCanardRoot), side(kCanardTip), wingUv, kSlotWingTexture);
  }
}

// Two engine nozzles behind the tail plate.
constexpr double kNozzleX = 0.6, kNozzleZ = 0.0, kNozzleRadius = 0.5;
constexpr double kNozzleStart = 9.2, kNozzleEnd = 10.3;
constexpr double kNozzleFlare = 1.15;  // the open end is a little wider
constexpr int kNozzleSides = 10;

void AddNozzles(TriangleSoup& soup) {
  for (double sx : {-kNozzleX, kNozzleX}) {
    const Vec3 axisStart = {sx, kNozzleStart, kNozzleZ}, axisEnd = {sx, kNozzleEnd, kNozzleZ};
    auto ring = [&](int j, double y, double r) -> SoupCorner {
      const double a = 2 * kPi * j / kNozzleSides;
      const double around = 2.0 * j / kNozzleSides;
      return {{sx + r * DetCos(a), y, kNozzleZ + r * DetSin(a)},
              {kTexels * (around <= 1 ? around : 2 - around), kTexels * (y - kHullFront) / kHullLength}};
    };
    for (int j = 0; j < kNozzleSides; ++j) {
      const Vec3 inside = (axisStart + axisEnd) * 0.5;
      AddOutwardQuad(soup, ring(j, kNozzleStart, kNozzleRadius), ring(j + 1, kNozzleStart, kNozzleRadius),
                     ring(j + 1, kNozzleEnd, kNozzleRadius * kNozzleFlare),
                     ring(j, kNozzleEnd, kNozzleRadius * kNozzleFlare), inside, kSlotHullTexture);
      // The outlet: a shallow cone pointing back into the nozzle.
      const SoupCorner throat = {axisEnd - Vec3{0, 0.35, 0}, {kTexels / 2, 0}};
      AddOutward(soup, throat, ring(j, kNozzleEnd, kNozzleRadius * kNozzleFlare),
                 ring(j + 1, kNozzleEnd, kNozzleRadius * kNozzleFlare), axisStart, kSlotHullTexture);
    }
  }
}

constexpr Vec3 kCanopyCentre = {0, -4.3, 0.86};
constexpr Vec3 kCanopyRadii = {0.62, 2.3, 0.70};
constexpr int kCanopyRings = 6, kCanopySides = 12;
constexpr double kCanopyUBase = 200, kCanopyUSpan = 40;  // a narrow strip of the hull texture

// ---------------------------------------------------------------------------
// Rock
// ---------------------------------------------------------------------------

constexpr int kRockSubdivisions = 3;  // icosahedron split 3 times: 642 corners, 1280 faces
constexpr double kRockRadius = 9.0;  // passes 16 to 20 units beside the view axis: just clear of the eye
constexpr Vec3 kRockStretch = {1.15, 0.97, 0.86};
constexpr double kRockLumpiness = 0.24;
constexpr double kRockNoiseFrequency = 1.7;
constexpr int kRockNoiseOctaves = 4;
constexpr uint32_t kRockNoiseSeed = 7;
constexpr uint64_t kRockCraterSeed = 0x726F636Bu;
constexpr int kRockCraters = 7;
constexpr double kRockTextureHalfSpan = 15.0;  // each planar projection spans the whole rock

struct Icosphere {
  std::vector<Vec3> Points;  // unit
  std::vector<std::array<int, 3>> Faces;
};

Icosphere MakeIcosphere(int subdivisions) {
  Icosphere s;
  for (Vec3 p : IcosahedronCorners()) s.Points.push_back(Normalized(p));
  s.Faces.assign(kIcosahedronFaces.begin(), kIcosahedronFaces.end());
  for (int level = 0; level < subdivisions; ++level) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      const std::pair<int, int> key = a < b ? std::pair{a, b} : std::pair{b, a};
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      s.Points.push_back(Normalized(s.Points[a] + s.Points[b]));
      const int index = static_cast<int>(s.Points.size()) - 1;
      middle.emplace(key, index);
      return index;
    };
    std::vector<std::array<int, 3>> next;
    for (auto f : s.Faces) {
      const int ab = mid(f[0], f[1]), bc = mid(f[1], f[2]), ca = mid(f[2], f[0]);
      next.push_back({f[0], ab, ca});
      next.push_back({f[1], bc, ab});
      next.push_back({f[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    s.Faces = std::move(next);
  }
  return s;
}

struct Crater {
  Vec3 Centre;    // unit direction
  double Radius;  // chord length on the unit sphere
  double Depth;   // fraction of the radius
};

double RockSurfaceRadius(Vec3 d, const std::vector<Crater>& craters) {
  double r = 1.0 + kRockLumpiness * FractalNoise(d * kRockNoiseFrequency, kRockNoiseOctaves, kRockNoiseSeed);
  constexpr double kRimWidth = 0.5;   // beyond the bowl, in crater radii
  constexpr double kRimHeight = 0.35;  // of the bowl's depth
  for (const Crater& c : craters) {
    const double x = Length(d - c.Centre) / c.Radius;
    if (x < 1) {
      r -= c.Depth * (1 - x * x);
    } else if (x < 1 + kRimWidth) {
      const double f = 1 - (x - 1) / kRimWidth;
      r += c.Depth * kRimHeight * f * f;
    }
  }
  return r;
}

}  // namespace

ModelMesh BuildFighter() {
  TriangleSoup soup;
  AddFuselage(soup);
  AddEllipsoid(soup, kCanopyCentre, kCanopyRadii, kCanopyRings, kCanopySides, kCanopyUBase,
               kCanopyUSpan, kSlotHullTexture);
  AddSurfaces(soup);
  AddNozzles(soup);
  return WeldSoup(soup, kFighterCreaseDegrees);
}

ModelMesh BuildRock() {
  const Icosphere sphere = MakeIcosphere(kRockSubdivisions);
  ModelRng rng{kRockCraterSeed};
  std::vector<Crater> craters;
  for (int i = 0; i < kRockCraters; ++i) {
    const Vec3 dir = Normalized({rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1)});
    craters.push_back({dir, rng.Range(0.25, 0.55), rng.Range(0.08, 0.16)});
  }
  std::vector<Vec3> surface;
  for (Vec3 d : sphere.Points)
    surface.push_back(Scale(d * (kRockRadius * RockSurfaceRadius(d, craters)), kRockStretch));

  // Each face takes the planar projection along the axis its direction from
  // the centre leans to most, so no side of the tumbling rock shows a
  // smeared texture. Choosing by the round sphere's direction rather than
  // the lumpy face keeps the six patches whole, and the corners doubled
  // along their seams few: the rock stays under its vertex limit.
  auto texel = [](double c) { return kTexels * (c + kRockTextureHalfSpan) / (2 * kRockTextureHalfSpan); };
  TriangleSoup soup;
  for (auto f : sphere.Faces) {
    const Vec3 p[3] = {surface[f[0]], surface[f[1]], surface[f[2]]};
    const Vec3 n = sphere.Points[f[0]] + sphere.Points[f[1]] + sphere.Points[f[2]];
    const double ax = Abs(n.x), ay = Abs(n.y), az = Abs(n.z);
    SoupCorner c[3];
    for (int k = 0; k < 3; ++k) {
      TexCoord uv;
      if (az >= ax && az >= ay) uv = {texel(p[k].x), texel(p[k].y)};
      else if (ax >= ay) uv = {texel(p[k].y), texel(p[k].z)};
      else uv = {texel(p[k].x), texel(p[k].z)};
      c[k] = {p[k], uv};
    }
    AddOutward(soup, c[0], c[1], c[2], {0, 0, 0}, kSlotVolcanicRock);
  }
  return WeldSoup(soup, 180.0);
}

}  // namespace qb::mkdata
