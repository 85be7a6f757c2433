// The two interiors: belso2.ase, a planet held in a geodesic cage that the
// camera circles, and belso3.ase, a hall of five textured walls that the
// camera wanders through.
//
// Both scenes light them once, at load time, with six grey lights along the
// axes and a white point light at the origin; the point light brightens a
// face whose normal points away from it.
#include <array>
#include <map>
#include <utility>

#include "model_builders.h"

namespace qb::mkdata {

namespace {

// ---------------------------------------------------------------------------
// Belso2
// ---------------------------------------------------------------------------

// The camera circles 69 units from the origin looking at it, with a view of
// about 57 units to either side there. The planet and its cage fill the
// middle half of that.
constexpr double kPlanetRadius = 19.0;
constexpr int kPlanetSides = 16;  // around the poles
constexpr int kPlanetBands = 7;   // pole to pole: 2*16 cap triangles + 16*5*2 = 192 faces
static_assert(2 * kPlanetSides + 2 * kPlanetSides * (kPlanetBands - 2) == kBelsoPartFaces);
constexpr double kCageRadius = 40.0;
constexpr double kBeamWidth = 2.2;
constexpr double kNodeRadius = 3.2;
constexpr double kBelso2Crease = 40.0;

// The planet glows from the light inside it: outward normals. The cage is
// lit on the side facing the planet: its normals point into the beams.
constexpr double kPlanetNormalSign = 1.0;
constexpr double kCageNormalSign = -1.0;

std::array<Vec3, 12> IcosahedronCorners() {
  const double t = (1.0 + 2.2360679774997896964) / 2.0;
  return {{{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}}};
}

constexpr std::array<std::array<int, 3>, 20> kIcosahedronFaces = {
    {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
     {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
     {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}}};

void AddTriangleOutward(TriangleSoup& soup, Vec3 a, Vec3 b, Vec3 c, Vec3 inside) {
  const Vec3 n = Cross(b - a, c - a);
  if (Dot(n, (a + b + c) * (1.0 / 3) - inside) < 0) std::swap(b, c);
  soup.Add({a, {0, 0}}, {b, {0, 0}}, {c, {0, 0}});
}

// A square beam from p to q.
void AddBeam(TriangleSoup& soup, Vec3 p, Vec3 q, double width) {
  const Vec3 along = Normalized(q - p);
  const Vec3 helper = (along.x < 0.9 && along.x > -0.9) ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 s = Normalized(Cross(along, helper)) * (width / 2);
  const Vec3 t = Normalized(Cross(along, s)) * (width / 2);
  const Vec3 corner[4] = {s + t, s - t, -s - t, -s + t};
  const Vec3 mid = (p + q) * 0.5;
  for (int k = 0; k < 4; ++k) {
    const Vec3 a = p + corner[k], b = p + corner[(k + 1) % 4], c = q + corner[(k + 1) % 4],
               d = q + corner[k];
    AddTriangleOutward(soup, a, b, c, mid);
    AddTriangleOutward(soup, a, c, d, mid);
  }
}

void FlipNormals(ModelMesh& m, size_t firstVertex, size_t firstFace, double sign) {
  for (size_t v = firstVertex; v < m.Vertices.size(); ++v) m.Vertices[v].Normal = m.Vertices[v].Normal * sign;
  for (size_t f = firstFace; f < m.Faces.size(); ++f) m.Faces[f].Normal = m.Faces[f].Normal * sign;
}

ModelMesh BuildPlanet() {
  ModelMesh m;
  const int north = m.AddVertex({0, 0, kPlanetRadius});
  std::vector<std::vector<int>> ring;
  for (int b = 1; b < kPlanetBands; ++b) {
    const double lat = kPi / 2 - kPi * b / kPlanetBands;
    std::vector<int> r;
    for (int s = 0; s < kPlanetSides; ++s) {
      const double lon = 2 * kPi * s / kPlanetSides;
      r.push_back(m.AddVertex(Vec3{DetCos(lat) * DetCos(lon), DetCos(lat) * DetSin(lon), DetSin(lat)} *
                              kPlanetRadius));
    }
    ring.push_back(r);
  }
  const int south = m.AddVertex({0, 0, -kPlanetRadius});
  for (int s = 0; s < kPlanetSides; ++s) {
    const int t = (s + 1) % kPlanetSides;
    m.AddFace(north, ring[0][s], ring[0][t]);
  }
  for (size_t b = 0; b + 1 < ring.size(); ++b)
    for (int s = 0; s < kPlanetSides; ++s) {
      const int t = (s + 1) % kPlanetSides;
      m.AddQuad(ring[b][s], ring[b + 1][s], ring[b + 1][t], ring[b][t]);
    }
  for (int s = 0; s < kPlanetSides; ++s) {
    const int t = (s + 1) % kPlanetSides;
    m.AddFace(south, ring.back()[t], ring.back()[s]);
  }
  // A sphere's normal is its direction from the centre.
  for (ModelVertex& v : m.Vertices) v.Normal = Normalized(v.Position);
  return m;
}

ModelMesh BuildCage() {
  const std::array<Vec3, 12> corners = IcosahedronCorners();
  std::vector<Vec3> node;
  for (Vec3 c : corners) node.push_back(Normalized(c) * kCageRadius);
  TriangleSoup soup;
  std::map<std::pair<int, int>, bool> done;
  for (const auto& f : kIcosahedronFaces)
    for (int k = 0; k < 3; ++k) {
      const int a = std::min(f[k], f[(k + 1) % 3]), b = std::max(f[k], f[(k + 1) % 3]);
      if (done[{a, b}]) continue;
      done[{a, b}] = true;
      AddBeam(soup, node[a], node[b], kBeamWidth);
    }
  // A small icosahedron at every joint.
  for (Vec3 centre : node)
    for (const auto& f : kIcosahedronFaces) {
      auto p = [&](int i) { return centre + Normalized(corners[i]) * kNodeRadius; };
      AddTriangleOutward(soup, p(f[0]), p(f[1]), p(f[2]), centre);
    }
  return WeldSoup(soup, kBelso2Crease);
}

// ---------------------------------------------------------------------------
// Belso3
// ---------------------------------------------------------------------------

// A square hall 200 units across, open on one side, around the sphere of
// radius 69 that the camera moves on. Floor first, then the four walls,
// each a grid of 12 x 8 cells split the same way, so that the floor's planar
// texture coordinates, which the scene copies face by face onto the walls,
// lay each wall's texture out whole and upright.
constexpr double kHallHalf = 100.0;
constexpr int kHallColumns = 12, kHallRows = 8;
static_assert(2 * kHallColumns * kHallRows == kBelsoPartFaces);

// The point light sits in the middle of the hall: the walls' normals point
// away from it, into the walls, so the light falls on the sides facing it.
ModelMesh BuildHallPart(Vec3 origin, Vec3 across, Vec3 up) {
  ModelMesh m;
  const Vec3 normal = Normalized(origin + across * 0.5 + up * 0.5);
  for (int r = 0; r <= kHallRows; ++r)
    for (int c = 0; c <= kHallColumns; ++c)
      m.AddVertex(origin + across * (double(c) / kHallColumns) + up * (double(r) / kHallRows), normal);
  auto v = [](int r, int c) { return r * (kHallColumns + 1) + c; };
  for (int r = 0; r < kHallRows; ++r)
    for (int c = 0; c < kHallColumns; ++c) m.AddQuad(v(r, c), v(r, c + 1), v(r + 1, c + 1), v(r + 1, c));
  for (ModelFace& f : m.Faces) f.Normal = normal;
  return m;
}

}  // namespace

ModelMesh BuildBelso2() {
  ModelMesh m = BuildPlanet();
  FlipNormals(m, 0, 0, kPlanetNormalSign);
  const size_t planetVertices = m.Vertices.size(), planetFaces = m.Faces.size();
  m.Append(BuildCage());
  FlipNormals(m, planetVertices, planetFaces, kCageNormalSign);
  return m;
}

ModelMesh BuildBelso3() {
  const double h = kHallHalf, w = 2 * kHallHalf;
  ModelMesh m;
  m.Append(BuildHallPart({-h, -h, -h}, {w, 0, 0}, {0, w, 0}));  // floor, in the x-y plane
  m.Append(BuildHallPart({-h, -h, -h}, {w, 0, 0}, {0, 0, w}));  // y = -h
  m.Append(BuildHallPart({h, -h, -h}, {0, w, 0}, {0, 0, w}));   // x = +h
  m.Append(BuildHallPart({h, h, -h}, {-w, 0, 0}, {0, 0, w}));   // y = +h
  m.Append(BuildHallPart({-h, h, -h}, {0, -w, 0}, {0, 0, w}));  // x = -h
  return m;
}

}  // namespace qb::mkdata
