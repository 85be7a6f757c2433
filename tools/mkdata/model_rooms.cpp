// The two interiors: belso2.ase, a planet held in a geodesic cage that the
// camera circles, and belso3.ase, five ring decks that the camera wanders
// around.
//
// Both scenes light them once, at load time, with six grey lights along the
// axes and a white point light at the origin; the point light brightens a
// face whose normal points away from it.
#include <algorithm>
#include <map>
#include <utility>

#include "model_builders.h"

namespace qb::mkdata {

namespace {

// ---------------------------------------------------------------------------
// Belso2
// ---------------------------------------------------------------------------

// The camera circles 69 units from the origin looking at it, with a view of
// about 57 units to either side and 36 above and below there. The planet and
// its cage fill most of the height.
constexpr double kPlanetRadius = 16.0;
constexpr int kPlanetSides = 16;  // around the poles
constexpr int kPlanetBands = 7;   // pole to pole: 2*16 cap triangles + 16*5*2 = 192 faces
static_assert(2 * kPlanetSides + 2 * kPlanetSides * (kPlanetBands - 2) == kBelsoPartFaces);
constexpr double kCageRadius = 33.0;
constexpr double kBeamWidth = 2.0;
constexpr double kNodeRadius = 2.8;
constexpr double kBelso2Crease = 40.0;

// The planet glows from the light inside it: outward normals. The cage is
// lit on the side facing the planet: its normals point into the beams.
constexpr double kPlanetNormalSign = 1.0;
constexpr double kCageNormalSign = -1.0;

// An untextured soup corner.
SoupCorner At(Vec3 p) { return {p, {0, 0}}; }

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
    AddOutwardQuad(soup, At(a), At(b), At(c), At(d), mid);
  }
}

void OrientNormals(ModelMesh& m, size_t firstVertex, size_t firstFace, double sign) {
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
      AddOutward(soup, At(p(f[0])), At(p(f[1])), At(p(f[2])), centre);
    }
  return WeldSoup(soup, kBelso2Crease);
}

// ---------------------------------------------------------------------------
// Belso3
// ---------------------------------------------------------------------------

// Five ring-shaped decks stacked along z, the inner works of a station. The
// camera moves on a sphere of radius 69 about their middle and looks across
// them; the stack stays within 53 units of its middle, so it never comes
// nearer the camera than 16 units. (A face crossing the camera's plane far
// to the side would reach screen coordinates beyond the rasteriser's 16-bit
// range, which rules out a hall around the camera.)
//
// The decks share their x-y layout, face for face, so the scene's copy of
// the first deck's planar texture coordinates onto the others lays each
// deck's own texture the same way: every deck's flat sides show a ring cut
// from the whole texture.
constexpr double kDeckOuter = 36.0, kDeckInner = 21.0, kDeckThickness = 6.0;
constexpr double kDeckSpacing = 18.0;
constexpr int kDeckSegments = 24;  // 8 triangles per segment: top, bottom, outer and inner rim
static_assert(8 * kDeckSegments == kBelsoPartFaces);

// Lit from the point light in the middle deck: the flat sides and the inner
// rims turned toward it take the light, so their normals point into the
// decks, away from the light; the outer rims, which the camera sees most,
// get outward normals and catch the same light.
ModelMesh BuildDeck(double centreZ) {
  ModelMesh m;
  auto ring = [&](double radius, double z, Vec3 normalOf(double, double)) {
    std::vector<int> r;
    for (int s = 0; s < kDeckSegments; ++s) {
      const double a = 2 * kPi * s / kDeckSegments;
      const double c = DetCos(a), sn = DetSin(a);
      r.push_back(m.AddVertex({radius * c, radius * sn, z}, normalOf(c, sn)));
    }
    return r;
  };
  const double top = centreZ + kDeckThickness / 2, bottom = centreZ - kDeckThickness / 2;
  // Down through the top, up through the bottom, outward through both rims.
  auto down = [](double, double) { return Vec3{0, 0, -1}; };
  auto up = [](double, double) { return Vec3{0, 0, 1}; };
  auto out = [](double c, double s) { return Vec3{c, s, 0}; };
  const std::vector<int> topOuter = ring(kDeckOuter, top, down), topInner = ring(kDeckInner, top, down);
  const std::vector<int> botOuter = ring(kDeckOuter, bottom, up), botInner = ring(kDeckInner, bottom, up);
  const std::vector<int> rimTop = ring(kDeckOuter, top, out), rimBottom = ring(kDeckOuter, bottom, out);
  const std::vector<int> holeTop = ring(kDeckInner, top, out), holeBottom = ring(kDeckInner, bottom, out);
  for (int s = 0; s < kDeckSegments; ++s) {
    const int t = (s + 1) % kDeckSegments;
    m.AddQuad(topInner[s], topOuter[s], topOuter[t], topInner[t]);
    m.AddQuad(botInner[s], botInner[t], botOuter[t], botOuter[s]);
    m.AddQuad(rimBottom[s], rimBottom[t], rimTop[t], rimTop[s]);
    m.AddQuad(holeBottom[s], holeTop[s], holeTop[t], holeBottom[t]);
  }
  // Face normals agree with the vertex normals: flipped but for the outer rim.
  for (size_t f = 0; f < m.Faces.size(); ++f)
    if (f % 8 < 4 || f % 8 >= 6) m.Faces[f].Normal = -m.Faces[f].Normal;
  return m;
}

}  // namespace

ModelMesh BuildBelso2() {
  ModelMesh m = BuildPlanet();
  OrientNormals(m, 0, 0, kPlanetNormalSign);
  const size_t planetVertices = m.Vertices.size(), planetFaces = m.Faces.size();
  m.Append(BuildCage());
  OrientNormals(m, planetVertices, planetFaces, kCageNormalSign);
  return m;
}

ModelMesh BuildBelso3() {
  ModelMesh m;
  for (int k = 0; k < kBelso3Parts; ++k) m.Append(BuildDeck((k - (kBelso3Parts - 1) / 2.0) * kDeckSpacing));
  return m;
}

}  // namespace qb::mkdata
