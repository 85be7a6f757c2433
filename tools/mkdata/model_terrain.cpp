// The terrain scene's ground (naptar.3sb) and its stone circle (stonhen.ase).
//
// The scene's world has -z up: the camera walks at z = -2.1, 2.1 units above
// z = 0, with +z as the screen's downward direction. Its camera path is a
// loop: in from 20 units away, once through the middle of the circle and out
// again by the way it came; the stones leave that path clear.
//
// Lighting: the scene's strong light shines along (1, 0, 1), downward, and a
// face is lit when its normal points along the light, so the ground's faces
// are wound with their normals along +z (into the ground) and the stones'
// normals point into the stones once the scene has negated them.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "model_builders.h"

namespace qb::mkdata {

namespace {

// ---------------------------------------------------------------------------
// Camera path
// ---------------------------------------------------------------------------

constexpr int kPathFirstTick = 15500, kPathLastTick = 19100;
constexpr int kPathStepTicks = 5;

// The scene's eye position at a tick: (-20 + (tick - 15500) / 100, 0) turned
// by RotateZ through (5500 - tick) / 10 - 30 degrees (RotateZ turns
// clockwise seen from +z).
Vec3 CameraAt(int tick) {
  const double x = -20.0 + (tick - kPathFirstTick) / 100.0;
  const double a = ((5500.0 - tick) / 10.0 - 30.0) * kDegrees;
  return {x * DetCos(a), -x * DetSin(a), 0};
}

// Distance in the ground plane from p to the nearest point of the path.
double PathDistance(Vec3 p) {
  double best = 1e30;
  for (int t = kPathFirstTick; t <= kPathLastTick; t += kPathStepTicks) {
    const Vec3 c = CameraAt(t);
    best = std::min(best, Length({p.x - c.x, p.y - c.y, 0}));
  }
  return best;
}

// ---------------------------------------------------------------------------
// Stones
// ---------------------------------------------------------------------------

// Sizes in the scene's final units (the camera's eye is about 2 above the
// ground). Heights are measured up from the ground.
constexpr double kRingRadius = 9.5;
constexpr int kRingSlots = 16;
constexpr double kEntranceDegrees = 240.0;  // where the camera path crosses the ring, both ways
constexpr double kUprightWidth = 2.0, kUprightThickness = 1.1, kUprightHeight = 4.4;
constexpr double kLintelHeight = 0.75, kLintelThickness = 1.0, kLintelOverhang = 0.9;
constexpr double kTrilithonRadius = 5.6;
constexpr std::array<double, 5> kTrilithonDegrees = {330, 15, 60, 105, 150};  // open toward the entrance
constexpr double kTrilithonWidth = 1.5, kTrilithonGap = 0.5, kTrilithonThickness = 1.1;
constexpr double kTrilithonHeight = 5.8;
constexpr double kAltarLength = 3.4, kAltarWidth = 1.0, kAltarHeight = 0.5;
// Outside the entrance the avenue: the heel stone and pairs of stones
// flanking the way in. They also balance the circle: the scene centres the
// stones on their mean, and the horseshoe, open toward the entrance, pulls
// that mean the other way; the last pair stands where it brings the mean
// back to within a few tenths of the circle's middle, which the camera path
// was planned around.
constexpr double kHeelRadius = 24.0;
constexpr double kAvenueFirst = 14.0, kAvenueStep = 3.5;  // radii of the avenue pairs
constexpr double kAvenueHalfGap = 2.6;                     // each stone's distance from the avenue's middle
constexpr int kAvenueMaxPairs = 8;
constexpr double kAvenueStoneHeight = 2.2;
constexpr double kFoundation = 1.4;  // stones reach this far below the ground
constexpr double kTopTaper = 0.88;   // a stone's top is this much narrower than its foot
constexpr double kStoneJitter = 0.08;  // corners wander by up to this much
constexpr double kPathClearance = 2.2;  // no stone corner nearer the camera path
constexpr uint64_t kStoneSeed = 0x73746F6E65u;

struct FallenStone {
  double Degrees, Radius, Turn;  // where it lies and how it is turned, degrees
};
constexpr std::array<FallenStone, 3> kFallen = {{{100, 12.0, 35}, {15, 11.8, -60}, {175, 7.6, 80}}};

// Corner k (bit 0: +along, bit 1: +across, bit 2: top) of a rough block.
using Block = std::array<Vec3, 8>;

// A block standing on the ground (z up positive here, flipped at the end),
// centred at (x, y), its length along `along` degrees.
Block MakeBlock(ModelRng& rng, Vec3 centre, double alongDegrees, double length, double width, double bottom,
                double top, double taper) {
  const double a = alongDegrees * kDegrees;
  const Vec3 u = {DetCos(a), DetSin(a), 0}, v = {-DetSin(a), DetCos(a), 0};
  Block b;
  for (int k = 0; k < 8; ++k) {
    const bool high = (k & 4) != 0;
    const double s = high ? taper : 1.0;
    const Vec3 jitter = {rng.Range(-kStoneJitter, kStoneJitter), rng.Range(-kStoneJitter, kStoneJitter),
                         high ? rng.Range(-kStoneJitter, kStoneJitter) : 0.0};
    b[k] = centre + u * ((k & 1 ? 0.5 : -0.5) * length * s) + v * ((k & 2 ? 0.5 : -0.5) * width * s) +
           Vec3{0, 0, high ? top : bottom} + jitter;
  }
  return b;
}

// Six sides as quads of corner numbers, each wound counter-clockwise seen from outside.
constexpr std::array<std::array<int, 4>, 6> kBlockSides = {
    {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};

// Eight shared corners, each with the mean normal of its three sides: the
// stones shade round like weathered rock, and the side away from the light
// keeps some of the grey lights instead of going black.
void AddBlock(ModelMesh& m, const Block& b) {
  Vec3 normal[8] = {};
  for (const auto& side : kBlockSides) {
    const Vec3 n = Normalized(Cross(b[side[1]] - b[side[0]], b[side[2]] - b[side[0]]) +
                              Cross(b[side[2]] - b[side[0]], b[side[3]] - b[side[0]]));
    for (int k : side) normal[k] = normal[k] + n;
  }
  const int base = static_cast<int>(m.Vertices.size());
  for (int k = 0; k < 8; ++k) m.AddVertex(b[k], Normalized(normal[k]));
  for (const auto& side : kBlockSides) m.AddQuad(base + side[0], base + side[1], base + side[2], base + side[3]);
}

bool ClearOfPath(const Block& b) {
  for (const Vec3& p : b)
    if (PathDistance(p) < kPathClearance) return false;
  return true;
}

Vec3 OnCircle(double radius, double degrees) {
  return {radius * DetCos(degrees * kDegrees), radius * DetSin(degrees * kDegrees), 0};
}

// Adds avenue pairs outward along the entrance until the stones' mean in x
// and y is near the origin: pairs at fixed steps while the pull is larger
// than one more pair can undo, then one pair placed to cancel the rest,
// shifted sideways for what lies across the avenue.
void BalanceWithAvenue(ModelRng& rng, ModelMesh& m) {
  constexpr int kBlockVertices = 8;
  const Vec3 along = OnCircle(1, kEntranceDegrees), across = OnCircle(1, kEntranceDegrees + 90);
  auto moment = [&m]() {
    Vec3 s = {0, 0, 0};
    for (const ModelVertex& v : m.Vertices) s = s + Vec3{v.Position.x, v.Position.y, 0};
    return s;
  };
  auto pair = [&](double radius, double shift) {
    for (double side : {-1.0, 1.0}) {
      const Vec3 at = along * radius + across * (side * kAvenueHalfGap + shift);
      AddBlock(m, MakeBlock(rng, at, kEntranceDegrees, 1.2, 0.9, -kFoundation, kAvenueStoneHeight, kTopTaper));
    }
  };
  constexpr double kPairVertices = 2.0 * kBlockVertices;
  double radius = kAvenueFirst;
  for (int p = 0; p < kAvenueMaxPairs; ++p, radius += kAvenueStep) {
    const Vec3 s = moment();
    const double needAlong = -Dot(s, along) / kPairVertices;  // radius that would cancel the pull
    if (needAlong < radius + kAvenueStep) {
      pair(std::max(needAlong, radius), -Dot(s, across) / kPairVertices);
      return;
    }
    pair(radius, 0);
  }
}

struct StoneCircle {
  ModelMesh Stones;  // final positions, -z up, outward normals
  double GroundZ;    // the ground's z under the stones in the scene
};

// The circle built with +z up and the ground at 0, then moved to where the
// scene puts it: the scene centres the stone vertices on their mean and
// lowers that mean to z = -2.7 (after flipping z), so the ground under the
// stones ends at z = mean height - 2.7.
StoneCircle MakeStoneCircle() {
  constexpr double kSceneMeanZ = -2.7;
  ModelRng rng{kStoneSeed};
  ModelMesh m;
  const double slotDegrees = 360.0 / kRingSlots;
  std::array<bool, kRingSlots> standing{};
  std::array<Vec3, kRingSlots> foot{};
  for (int i = 0; i < kRingSlots; ++i) {
    const double deg = kEntranceDegrees + slotDegrees * i;
    foot[i] = OnCircle(kRingRadius, deg);
    const Block b = MakeBlock(rng, foot[i], deg + 90, kUprightWidth, kUprightThickness, -kFoundation,
                              kUprightHeight, kTopTaper);
    standing[i] = i != 0 && ClearOfPath(b);  // slot 0 is the entrance
    if (standing[i]) AddBlock(m, b);
  }
  for (int i = 0; i < kRingSlots; ++i) {
    const int j = (i + 1) % kRingSlots;
    if (!standing[i] || !standing[j]) continue;
    const Vec3 mid = (foot[i] + foot[j]) * 0.5;
    const double deg = DetAtan2(foot[j].y - foot[i].y, foot[j].x - foot[i].x) / kDegrees;
    const double length = Length(foot[j] - foot[i]) + kLintelOverhang;
    AddBlock(m, MakeBlock(rng, mid, deg, length, kLintelThickness, kUprightHeight * kTopTaper + 0.05,
                          kUprightHeight * kTopTaper + kLintelHeight, 1.0));
  }
  for (double deg : kTrilithonDegrees) {
    const Vec3 centre = OnCircle(kTrilithonRadius, deg);
    const Vec3 along = OnCircle(1, deg + 90);
    const double offset = (kTrilithonWidth + kTrilithonGap) / 2;
    bool both = true;
    Block legs[2];
    for (int s = 0; s < 2; ++s) {
      legs[s] = MakeBlock(rng, centre + along * (s ? offset : -offset), deg + 90, kTrilithonWidth,
                          kTrilithonThickness, -kFoundation, kTrilithonHeight, kTopTaper);
      both = both && ClearOfPath(legs[s]);
    }
    if (!both) continue;
    AddBlock(m, legs[0]);
    AddBlock(m, legs[1]);
    AddBlock(m, MakeBlock(rng, centre, deg + 90, 2 * kTrilithonWidth + kTrilithonGap + 0.3, kTrilithonThickness,
                          kTrilithonHeight * kTopTaper + 0.05, kTrilithonHeight * kTopTaper + 0.85, 1.0));
  }
  AddBlock(m, MakeBlock(rng, {0, 0, 0}, kEntranceDegrees, kAltarLength, kAltarWidth, -0.3, kAltarHeight, 0.95));
  for (const FallenStone& f : kFallen) {
    const Block b = MakeBlock(rng, OnCircle(f.Radius, f.Degrees), f.Degrees + f.Turn, kUprightHeight,
                              kUprightWidth, -0.4, kUprightThickness * 0.8, 0.92);
    if (ClearOfPath(b)) AddBlock(m, b);
  }
  AddBlock(m, MakeBlock(rng, OnCircle(kHeelRadius, kEntranceDegrees), kEntranceDegrees, 2.2, 1.6, -kFoundation,
                        3.6, 0.75));
  BalanceWithAvenue(rng, m);

  // To the scene's space: z flipped (up becomes -z), centred on the mean
  // in x and y, the mean lowered to -2.7.
  Vec3 mean = {0, 0, 0};
  for (const ModelVertex& v : m.Vertices) mean = mean + v.Position;
  mean = mean * (1.0 / m.Vertices.size());
  for (ModelVertex& v : m.Vertices) {
    v.Position = {v.Position.x - mean.x, v.Position.y - mean.y, -(v.Position.z - mean.z) + kSceneMeanZ};
    v.Normal = {v.Normal.x, v.Normal.y, -v.Normal.z};
  }
  // Flipping z mirrors the blocks: turn the faces to keep them counter-clockwise from outside.
  for (ModelFace& f : m.Faces) {
    std::swap(f.B, f.C);
    f.Normal = TriangleUnitNormal(m.Vertices[f.A].Position, m.Vertices[f.B].Position, m.Vertices[f.C].Position);
  }
  return {m, mean.z + kSceneMeanZ};
}

// The scene divides the stones by 13 after reading them.
constexpr double kStoneFileScale = 13.0;

// ---------------------------------------------------------------------------
// Terrain
// ---------------------------------------------------------------------------

// 31 x 31 grid points, denser in the middle: about 2 units apart around the
// circle, 12 at the rim, 80 units out in every direction.
constexpr int kGridPoints = 31;
constexpr double kGridReach = 80.0;
constexpr double kGridLinearShare = 0.4;  // the rest of the spacing grows with the cube
constexpr double kPlainRadius = 24.0;   // flat ground around the circle and the camera's path
constexpr double kHillStart = 27.0;
constexpr double kHillRise = 34.0;       // distance over which the hills reach full height
constexpr double kHillHeight = 16.0;
constexpr double kPlainRoughness = 0.12;
constexpr uint32_t kTerrainNoiseSeed = 0x6E6170u;
constexpr double kTerrainNoiseScale = 1.0 / 18.0;
constexpr double kAvenueHalfWidth = 1.6;
constexpr double kAvenueStart = 10.8, kAvenueEnd = 34.0;
constexpr double kRuneRadius = 1.5;  // cells this close to the centre show the rune stone
constexpr int kStoneTextureRingFrom = 780;  // quads from here on are grass (see the stones' texture)

// Texture numbers of the terrain list.
enum TerrainTexture : int { kCobbles = 0, kGrass = 1, kRock = 2, kRunes = 3, kGravel = 4, kMoss = 5, kSand = 6 };

double GridCoordinate(int i) {
  const double s = -1.0 + 2.0 * i / (kGridPoints - 1);
  return kGridReach * (kGridLinearShare * s + (1 - kGridLinearShare) * s * s * s);
}

double SmoothStep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Height above the circle's ground, up positive.
double GroundHeight(double x, double y) {
  const double r = Length({x, y, 0});
  const Vec3 q = {x * kTerrainNoiseScale, y * kTerrainNoiseScale, 0.5};
  const double rough = FractalNoise(q * 4.0, 3, kTerrainNoiseSeed + 1);
  double h = r < kPlainRadius ? kPlainRoughness * rough * SmoothStep((r - 14.0) / 6.0) : 0.0;
  if (r >= kPlainRadius) h = kPlainRoughness * rough;
  const double hills = SmoothStep((r - kHillStart) / kHillRise);
  h += kHillHeight * hills * (0.55 + 0.45 * FractalNoise(q, 4, kTerrainNoiseSeed));
  return h;
}

// Quad indices whose two faces the scene turns over (A and B swapped an odd
// number of times).
std::vector<bool> TurnedQuads(int quadCount) {
  std::vector<int> swaps(quadCount * 2, 0);
  for (const FaceRange& r : kTerrainOrientationFixes)
    for (int f = r.First; f <= r.Last && f < quadCount * 2; ++f) ++swaps[f];
  std::vector<bool> turned(quadCount);
  for (int q = 0; q < quadCount; ++q) turned[q] = swaps[2 * q] % 2 == 1;
  return turned;
}

}  // namespace

ModelMesh BuildStoneCircle() { return MakeStoneCircle().Stones; }

ModelMesh StoneCircleForFile(const ModelMesh& stones) {
  // Undo the scene's x / 13, y / 13, z -> -z / 13 (the constant shifts
  // vanish in its centring); normals are written as they should end up
  // before the scene negates them, i.e. pointing out of the stones.
  ModelMesh m = stones;
  for (ModelVertex& v : m.Vertices) {
    v.Position = {v.Position.x * kStoneFileScale, v.Position.y * kStoneFileScale, -v.Position.z * kStoneFileScale};
  }
  // The z flip mirrors again: restore counter-clockwise corners for the file.
  for (ModelFace& f : m.Faces) std::swap(f.B, f.C);
  return m;
}

TerrainModel BuildTerrain() {
  const StoneCircle circle = MakeStoneCircle();
  TerrainModel t;
  for (int j = 0; j < kGridPoints; ++j)
    for (int i = 0; i < kGridPoints; ++i) {
      const double x = GridCoordinate(i), y = GridCoordinate(j);
      t.Vertices.push_back({x, y, circle.GroundZ - GroundHeight(x, y)});
    }

  // Cells nearest the middle take the quad numbers the scene leaves alone,
  // the farthest hills take the ones it turns over: a turned quad shows its
  // texture split along the diagonal, which only the far slopes can hide.
  struct Cell {
    int I, J;
    double Distance;
  };
  std::vector<Cell> cells;
  for (int j = 0; j + 1 < kGridPoints; ++j)
    for (int i = 0; i + 1 < kGridPoints; ++i) {
      const double x = (GridCoordinate(i) + GridCoordinate(i + 1)) / 2;
      const double y = (GridCoordinate(j) + GridCoordinate(j + 1)) / 2;
      cells.push_back({i, j, Length({x, y, 0})});
    }
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.Distance < b.Distance; });
  const int quadCount = static_cast<int>(cells.size());
  const std::vector<bool> turned = TurnedQuads(quadCount);
  std::vector<int> keptSlots, turnedSlots;
  for (int q = 0; q < quadCount; ++q) (turned[q] ? turnedSlots : keptSlots).push_back(q);
  std::vector<int> slotOf(quadCount);
  for (int c = 0; c < quadCount; ++c) {
    const int fromEnd = quadCount - 1 - c;
    slotOf[c] = fromEnd < static_cast<int>(turnedSlots.size()) ? turnedSlots[turnedSlots.size() - 1 - fromEnd]
                                                                : keptSlots[c];
  }

  t.Quads.resize(quadCount);
  const Vec3 avenue = OnCircle(1, kEntranceDegrees);
  for (int c = 0; c < quadCount; ++c) {
    const Cell& cell = cells[c];
    const int p0 = cell.J * kGridPoints + cell.I, p1 = p0 + 1, p2 = p0 + kGridPoints + 1, p3 = p0 + kGridPoints;
    const Vec3 mid = (t.Vertices[p0] + t.Vertices[p2]) * 0.5;
    const double r = Length({mid.x, mid.y, 0});
    const double along = mid.x * avenue.x + mid.y * avenue.y;
    const double across = Length(Vec3{mid.x, mid.y, 0} - avenue * along);
    const double height = circle.GroundZ - mid.z;
    int texture = kGrass;
    if (r < kRuneRadius * 2) texture = kRunes;
    else if (along > kAvenueStart && along < kAvenueEnd && across < kAvenueHalfWidth * (1 + along / 30)) texture = kGravel;
    else if (r > kHillStart && height > 0.7 * kHillHeight) texture = kRock;
    else if (r > kHillStart && height > 0.35 * kHillHeight) texture = kMoss;
    else if (r > kHillStart && FractalNoise({mid.x / 9, mid.y / 9, 3.5}, 2, kTerrainNoiseSeed + 2) > 0.25) texture = kSand;
    else if (r > kRingRadius + 1.2 && r < kRingRadius + 3.4) texture = kCobbles;
    const int slot = slotOf[c];
    // Corners p0 p1 p2 p3 run counter-clockwise seen from +z, giving normals
    // along +z; a quad the scene turns over is stored the other way round.
    t.Quads[slot] = turned[slot] ? TerrainQuad{p0, p3, p2, p1, texture} : TerrainQuad{p0, p1, p2, p3, texture};
  }
  // The stones carry no texture of their own: they are drawn with the
  // texture of the last terrain face the frame drew before them, at texel
  // (0, 0), which the show fills from the first byte of the grass file's
  // last row: a mid grey. The last quad numbers belong to a full ring of
  // hills, some of which is in view whichever way the camera looks; all of
  // it is grass, so the stones always take that grey.
  for (int q = kStoneTextureRingFrom; q < quadCount; ++q)
    if (!turned[q]) t.Quads[q].Texture = kGrass;
  return t;
}

}  // namespace qb::mkdata
