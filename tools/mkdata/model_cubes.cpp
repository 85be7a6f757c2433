// Cube models: the holed cube of the Kockaluk scene (kockaluk.ase) and the
// two cube clusters of the credits and closing scenes (kocak.ase,
// kocak2.ase).
#include <algorithm>
#include <array>
#include <cmath>

#include "model_builders.h"

namespace qb::mkdata {

namespace {

// An orthonormal frame: a cube's side normals are +-X, +-Y, +-Z of it.
struct Frame {
  Vec3 X, Y, Z;
};

constexpr Frame kAxes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A uniformly random rotation, from a random unit quaternion.
Frame RandomFrame(ModelRng& rng) {
  double q[4], len2;
  do {
    for (double& c : q) c = rng.Range(-1, 1);
    len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  } while (len2 > 1 || len2 < 1e-6);
  const double n = 1 / std::sqrt(len2);
  const double w = q[0] * n, x = q[1] * n, y = q[2] * n, z = q[3] * n;
  return {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
          {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
          {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
}

// One side of a cube: its outward normal and two edge directions with
// First x Second = Normal, so the corners below run counter-clockwise seen
// from outside.
struct Side {
  Vec3 Normal, First, Second;
};

std::array<Side, 6> SidesOf(const Frame& f) {
  return {{{f.Z, f.X, f.Y},
           {-f.Z, f.Y, f.X},
           {f.X, f.Y, f.Z},
           {-f.X, f.Z, f.Y},
           {f.Y, f.Z, f.X},
           {-f.Y, f.X, f.Z}}};
}

// A cube of 12 triangles, two per side as (a, b, c) and (a, c, d) with the
// corners in the same places on every side, so texture coordinates copied
// from side to side by corner land the same way up. The first side is the
// one that faces +-z most: its planar texture coordinates, which the scenes
// spread over the other sides, then cover an area rather than a line. Each
// side has its own four vertices; `normalSign` -1 writes the normals
// pointing into the cube.
void AddCube(ModelMesh& m, Vec3 centre, double half, const Frame& frame, double normalSign) {
  std::array<Side, 6> sides = SidesOf(frame);
  std::stable_sort(sides.begin(), sides.end(), [](const Side& p, const Side& q) {
    const double a = p.Normal.z < 0 ? -p.Normal.z : p.Normal.z;
    const double b = q.Normal.z < 0 ? -q.Normal.z : q.Normal.z;
    return a > b;
  });
  for (const Side& s : sides) {
    const Vec3 mid = centre + s.Normal * half;
    const Vec3 n = s.Normal * normalSign;
    const int a = m.AddVertex(mid - s.First * half - s.Second * half, n);
    const int b = m.AddVertex(mid + s.First * half - s.Second * half, n);
    const int c = m.AddVertex(mid + s.First * half + s.Second * half, n);
    const int d = m.AddVertex(mid - s.First * half + s.Second * half, n);
    m.AddQuad(a, b, c, d);
  }
}

// Faces written by hand keep their own normals in the file; the welded face
// normal is the geometric one.
void SetFaceNormals(ModelMesh& m, double sign) {
  for (ModelFace& f : m.Faces) f.Normal = f.Normal * sign;
}

struct Placed {
  Vec3 Centre;
  double Half;
};

// Random cubes inside a shell, no two closer than their circumscribed
// spheres allow. Size grows toward the outside.
std::vector<Placed> ScatterCubes(ModelRng& rng, int count, double innerRadius, double outerRadius,
                                 double minHalf, double maxHalf) {
  constexpr double kHalfDiagonal = 1.7320508075688772;  // corner distance per unit of half side
  constexpr int kAttemptsPerCube = 2000;
  std::vector<Placed> cubes;
  for (int attempt = 0; attempt < count * kAttemptsPerCube && static_cast<int>(cubes.size()) < count;
       ++attempt) {
    const Vec3 p = {rng.Range(-outerRadius, outerRadius), rng.Range(-outerRadius, outerRadius),
                    rng.Range(-outerRadius, outerRadius)};
    const double r = Length(p);
    if (r > outerRadius || r < innerRadius) continue;
    const double t = (r - innerRadius) / (outerRadius - innerRadius);
    const double half = minHalf + (maxHalf - minHalf) * (0.35 * rng.Uniform() + 0.65 * t);
    bool clear = true;
    for (const Placed& c : cubes) {
      if (Length(c.Centre - p) < (c.Half + half) * kHalfDiagonal) {
        clear = false;
        break;
      }
    }
    if (clear) cubes.push_back({p, half});
  }
  return cubes;
}

// ---------------------------------------------------------------------------
// Holed cube
// ---------------------------------------------------------------------------

// The Kockaluk scene draws it 300 units down the view at 1.3 pixels per unit
// while it tumbles; 80 units a side keep its corners inside the frame.
constexpr double kHoledCubeSide = 80.0;
constexpr int kHoledCubeCells = 3;  // a 3x3x3 block with the centre and the six face centres taken out

bool HoledCubeCellFilled(int x, int y, int z) {
  if (x < 0 || y < 0 || z < 0 || x >= kHoledCubeCells || y >= kHoledCubeCells || z >= kHoledCubeCells) {
    return false;
  }
  const int centred = (x == 1) + (y == 1) + (z == 1);
  return centred < 2;
}

// The scene lights the cube once, at load time, from +z and -z with the
// normals of the file, and the light then tumbles with the cube: a vertex
// shows |normal.z| of its texel whatever the pose. So the normals carry a
// baked shading: a tone per axis, so that the three sides in view always
// differ; darkening down the holes with the depth below the outer surface;
// and a dark line along every fold, so that edges and hole rims read.
constexpr double kAxisTone[3] = {1.0, 0.7, 0.45};  // sides facing +-x, +-y, +-z of the cube
constexpr double kHoleDarkening = 0.55;  // taken off at one cell's depth below the outer surface
constexpr double kFoldShade = 0.2;       // at a fold, against the side's tone
constexpr double kFoldBand = 3.0;        // units from the fold to the full tone

int Coordinate(Vec3 v, int axis) { return static_cast<int>(axis == 0 ? v.x : axis == 1 ? v.y : v.z); }

// Shade of a point on a side: its axis tone, the hole darkening and, on a fold, the fold shade.
double HoledCubeShade(Vec3 p, int axis, bool onFold) {
  const double half = kHoledCubeSide / 2, cell = kHoledCubeSide / kHoledCubeCells;
  const double depth = std::min({half - std::fabs(p.x), half - std::fabs(p.y), half - std::fabs(p.z)});
  const double hole = 1 - kHoleDarkening * std::clamp(depth / cell, 0.0, 1.0);
  return kAxisTone[axis] * hole * (onFold ? kFoldShade : 1.0);
}

}  // namespace

ModelMesh BuildHoledCube() {
  const double cell = kHoledCubeSide / kHoledCubeCells;
  const double half = kHoledCubeSide / 2;
  // The cube stands on a corner, its long diagonal along z: the planar
  // texture mapping, which runs along z, then spreads the texture over all
  // six sides alike instead of smearing one texel row over four of them.
  const Vec3 toX = Normalized({1, -1, 0}), toZ = Normalized({1, 1, 1}), toY = Cross(toZ, toX);
  auto stand = [&](Vec3 p) { return Vec3{Dot(p, toX), Dot(p, toY), Dot(p, toZ)}; };
  // Grid lines across each cell side: the fold bands at both ends.
  const double grid[4] = {0, kFoldBand, cell - kFoldBand, cell};
  ModelMesh m;
  for (int z = 0; z < kHoledCubeCells; ++z)
    for (int y = 0; y < kHoledCubeCells; ++y)
      for (int x = 0; x < kHoledCubeCells; ++x) {
        if (!HoledCubeCellFilled(x, y, z)) continue;
        const Vec3 centre = {(x + 0.5) * cell - half, (y + 0.5) * cell - half, (z + 0.5) * cell - half};
        for (const Side& s : SidesOf(kAxes)) {
          const Vec3 n = s.Normal;
          if (HoledCubeCellFilled(x + Coordinate(n, 0), y + Coordinate(n, 1), z + Coordinate(n, 2))) continue;
          const int axis = n.x != 0 ? 0 : n.y != 0 ? 1 : 2;
          // The side runs on past an edge when the next cell that way shows a
          // side in the same plane; anywhere else the edge is a fold.
          auto folds = [&](Vec3 d) {
            const int ax = x + Coordinate(d, 0), ay = y + Coordinate(d, 1), az = z + Coordinate(d, 2);
            const bool coveredThere =
                HoledCubeCellFilled(ax + Coordinate(n, 0), ay + Coordinate(n, 1), az + Coordinate(n, 2));
            return !HoledCubeCellFilled(ax, ay, az) || coveredThere;
          };
          const bool fold[2][2] = {{folds(-s.First), folds(s.First)}, {folds(-s.Second), folds(s.Second)}};
          const Vec3 corner = centre + n * (cell / 2) - s.First * (cell / 2) - s.Second * (cell / 2);
          // Any unit normal whose z is the shade will do; take the one
          // nearest the side's own.
          const Vec3 own = stand(n);
          const double ownFlat = std::sqrt(own.x * own.x + own.y * own.y);
          const int base = static_cast<int>(m.Vertices.size());
          for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
              const Vec3 p = corner + s.First * grid[i] + s.Second * grid[j];
              const bool onFold = (i == 0 && fold[0][0]) || (i == 3 && fold[0][1]) || (j == 0 && fold[1][0]) ||
                                  (j == 3 && fold[1][1]);
              const double shade = HoledCubeShade(p, axis, onFold);
              const double flat = std::sqrt(1 - shade * shade) / ownFlat;
              m.AddVertex(stand(p), {own.x * flat, own.y * flat, shade});
            }
          for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
              const int a = base + 4 * j + i;
              m.AddQuad(a, a + 1, a + 5, a + 4);
            }
        }
      }
  return m;
}

namespace {

// The credits camera circles 40 units from the cluster's centre: the cubes
// fill a ball of 17 units, about the height of its view there. The closing camera circles 10 units from the
// centre and looks outward: those cubes keep clear of its orbit and spread
// far around it.
constexpr uint64_t kClusterSeed = 0x6B6F63616Bu;
constexpr double kClusterInner = 0.0, kClusterOuter = 17.0;
constexpr double kClusterMinHalf = 1.1, kClusterMaxHalf = 2.5;
constexpr uint64_t kCluster2Seed = 0x6B6F63616B32u;
constexpr double kCluster2Inner = 17.0, kCluster2Outer = 62.0;
constexpr double kCluster2MinHalf = 2.0, kCluster2MaxHalf = 5.5;
constexpr double kCluster2CoreHalf = 3.5;  // one cube around the light at the centre

// Both cluster scenes light the cubes from a point light at the centre,
// which brightens faces whose normals point away from it: the credits
// cluster, seen from outside, gets outward normals; the closing cluster,
// seen from its middle, gets inward ones, so the faces turned to the camera
// and to the light are the bright ones.
constexpr double kClusterNormalSign = 1.0;
constexpr double kCluster2NormalSign = -1.0;

}  // namespace

ModelMesh BuildCubeCluster() {
  ModelRng rng{kClusterSeed};
  ModelMesh m;
  for (const Placed& c : ScatterCubes(rng, kClusterCubes, kClusterInner, kClusterOuter, kClusterMinHalf,
                                      kClusterMaxHalf)) {
    AddCube(m, c.Centre, c.Half, RandomFrame(rng), kClusterNormalSign);
  }
  SetFaceNormals(m, kClusterNormalSign);
  return m;
}

ModelMesh BuildCubeCluster2() {
  ModelRng rng{kCluster2Seed};
  ModelMesh m;
  // The core cube holds the light: its outside faces away from it, so it
  // keeps outward normals and glows; it is the cube that shows the whole
  // texture on every side.
  AddCube(m, {0, 0, 0}, kCluster2CoreHalf, kAxes, -kCluster2NormalSign);
  for (const Placed& c : ScatterCubes(rng, kCluster2Cubes - 1, kCluster2Inner, kCluster2Outer,
                                      kCluster2MinHalf, kCluster2MaxHalf)) {
    AddCube(m, c.Centre, c.Half, RandomFrame(rng), kCluster2NormalSign);
  }
  for (size_t f = kCubeTriangles; f < m.Faces.size(); ++f) m.Faces[f].Normal = m.Faces[f].Normal * kCluster2NormalSign;
  return m;
}

}  // namespace qb::mkdata
