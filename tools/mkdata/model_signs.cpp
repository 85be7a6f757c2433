// Lettering and the star: the "3D" sign of the ThreeD scene (3d.ase), the
// spinning star of the warp scene (csillag.ase) and the closing "ZV" logo
// (zv.ase).
//
// Letters are drawn in a 2D letter plane (a to the right, b up, in units of
// the final model) and placed into the reader's space by each model's own
// mapping, which folds in the rotations its scene applies at load time.
#include <algorithm>
#include <array>
#include <cmath>

#include "model_builders.h"

namespace qb::mkdata {

namespace {

struct Point2 {
  double a, b;
};

Point2 operator+(Point2 p, Point2 q) { return {p.a + q.a, p.b + q.b}; }
Point2 operator-(Point2 p, Point2 q) { return {p.a - q.a, p.b - q.b}; }
Point2 operator*(Point2 p, double s) { return {p.a * s, p.b * s}; }

Point2 Unit2(Point2 p) {
  const double l = Length({p.a, p.b, 0});
  return l > 0 ? p * (1.0 / l) : p;
}

double SignedArea(const std::vector<Point2>& poly) {
  double s = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Point2 p = poly[i], q = poly[(i + 1) % poly.size()];
    s += p.a * q.b - q.a * p.b;
  }
  return s / 2;
}

// Adds a triangle turned so that its normal leans toward `facing`.
void AddFacing(ModelMesh& m, int a, int b, int c, Vec3 facing) {
  const Vec3 n = Cross(m.Vertices[b].Position - m.Vertices[a].Position,
                       m.Vertices[c].Position - m.Vertices[a].Position);
  if (Dot(n, facing) < 0) std::swap(b, c);
  m.AddFace(a, b, c);
}

void AddQuadFacing(ModelMesh& m, int a, int b, int c, int d, Vec3 facing) {
  AddFacing(m, a, b, c, facing);
  AddFacing(m, a, c, d, facing);
}

// Ear clipping of a simple polygon given counter-clockwise; returns index triples.
std::vector<std::array<int, 3>> Triangulate(const std::vector<Point2>& poly) {
  std::vector<int> left(poly.size());
  for (size_t i = 0; i < poly.size(); ++i) left[i] = static_cast<int>(i);
  auto cross = [](Point2 o, Point2 p, Point2 q) { return (p.a - o.a) * (q.b - o.b) - (p.b - o.b) * (q.a - o.a); };
  std::vector<std::array<int, 3>> out;
  while (left.size() > 3) {
    const size_t n = left.size();
    bool clipped = false;
    for (size_t i = 0; i < n && !clipped; ++i) {
      const int ia = left[(i + n - 1) % n], ib = left[i], ic = left[(i + 1) % n];
      const Point2 pa = poly[ia], pb = poly[ib], pc = poly[ic];
      if (cross(pa, pb, pc) <= 0) continue;  // reflex corner
      bool empty = true;
      for (int j : left) {
        if (j == ia || j == ib || j == ic) continue;
        const Point2 p = poly[j];
        if (cross(pa, pb, p) >= 0 && cross(pb, pc, p) >= 0 && cross(pc, pa, p) >= 0) {
          empty = false;
          break;
        }
      }
      if (!empty) continue;
      out.push_back({ia, ib, ic});
      left.erase(left.begin() + static_cast<long>(i));
      clipped = true;
    }
    if (!clipped) break;  // not simple; stop rather than loop
  }
  if (left.size() == 3) out.push_back({left[0], left[1], left[2]});
  return out;
}

// Polygon moved inward by `inset` along the mitre of each corner
// (counter-clockwise input, so inward is to the left of each edge).
std::vector<Point2> Inset(const std::vector<Point2>& poly, double inset) {
  const size_t n = poly.size();
  std::vector<Point2> out(n);
  for (size_t i = 0; i < n; ++i) {
    const Point2 prev = poly[(i + n - 1) % n], p = poly[i], next = poly[(i + 1) % n];
    const Point2 e1 = Unit2(p - prev), e2 = Unit2(next - p);
    const Point2 n1 = {-e1.b, e1.a}, n2 = {-e2.b, e2.a};
    const double k = 1 + n1.a * n2.a + n1.b * n2.b;
    out[i] = p + (n1 + n2) * (inset / k);
  }
  return out;
}

// The normal the show computes for a triangle: the cross product of its unit
// edges toward the third corner, as long as the sine of the angle there.
Vec3 ShowTriangleNormal(Vec3 a, Vec3 b, Vec3 c) { return Cross(Normalized(c - a), Normalized(c - b)); }

// Bends the smooth normal the show computes for vertex v toward `want`. The
// show sums the normals of the faces that use v, so triangles at v that face
// the missing part add it: each weighs the sine of its angle at its third
// corner, whatever its size. They are made far smaller than a pixel and
// reach from v into the solid (`inward`), so they never show and never
// widen the depth range the scene maps. Call it once the faces around v are
// all in place.
void SteerNormal(ModelMesh& m, int v, Vec3 want, Vec3 inward) {
  constexpr double kSteerReach = 0.03;  // units into the solid; a pixel is about 0.75 units here
  constexpr double kSteerSpread = 0.004;  // units across, at the far end
  constexpr double kMaxWeight = 0.9;  // per steering triangle, the sine of its angle at the third corner
  Vec3 sum = {0, 0, 0};
  for (const ModelFace& f : m.Faces) {
    if (f.A == v || f.B == v || f.C == v) {
      const Vec3 a = m.Vertices[f.A].Position, b = m.Vertices[f.B].Position, c = m.Vertices[f.C].Position;
      sum = sum + ShowTriangleNormal(a, b, c);
    }
  }
  const Vec3 dir = Normalized(want);
  const double along = Dot(sum, dir);
  if (along <= 0) return;
  // sum + missing points along dir.
  const Vec3 missing = dir * (Dot(sum, sum) / along) - sum;
  const double weight = Length(missing);
  if (weight < 1e-9) return;
  const Vec3 facing = missing * (1.0 / weight);
  const Vec3 u = Normalized(inward - facing * Dot(inward, facing)), w = Cross(facing, u);
  const int pieces = static_cast<int>(std::ceil(weight / kMaxWeight));
  const double sine = weight / pieces, cosine = std::sqrt(1 - sine * sine);
  // v, then b past c on the way in, so that the angle at c has the wanted
  // sine and (v, b, c) faces `facing`.
  const Vec3 p = m.Vertices[v].Position;
  const Vec3 c = p + u * kSteerReach, b = c + (u * cosine - w * sine) * kSteerSpread;
  for (int k = 0; k < pieces; ++k) {
    const int ic = m.AddVertex(c), ib = m.AddVertex(b);
    m.AddFace(v, ib, ic);
  }
}

// How a letter's front and back take the logo scene's light: their corner
// normals lean toward -a on the front and +a on the back (the side the light
// comes from when that face is turned to the viewer), and outward from the
// letter, each given as the tangent of the angle off the face's own normal.
struct CapLean {
  double Across;
  double Outward;
};

// An extruded letter with a bevelled front: front face inset by `bevel`,
// a slanted band out to the full outline, straight walls back to the rear
// face. Every flat part has its own vertices so shading stays crisp; the
// normals of the front and back corners are steered by `lean`. place maps
// (a, b, depth from the front) into the model.
template <typename Place>
ModelMesh ExtrudeLetter(std::vector<Point2> outline, double depth, double bevel, CapLean lean, Place place) {
  if (SignedArea(outline) < 0) std::reverse(outline.begin(), outline.end());
  const std::vector<Point2> inner = Inset(outline, bevel);
  const size_t n = outline.size();
  const Vec3 front = Normalized(place({0, 0}, -1) - place({0, 0}, 0));
  const Vec3 alongA = Normalized(place({1, 0}, 0) - place({0, 0}, 0));
  const Vec3 alongB = Normalized(place({0, 1}, 0) - place({0, 0}, 0));
  ModelMesh m;
  struct Steered {
    int Vertex;
    Vec3 Want, Inward;
  };
  std::vector<Steered> steered;  // cap corners, the normals they are to get and the way into the solid
  auto cap = [&](const std::vector<Point2>& poly, double e, Vec3 facing, double across) {
    const int base = static_cast<int>(m.Vertices.size());
    for (Point2 p : poly) m.AddVertex(place(p, e));
    for (auto t : Triangulate(poly)) AddFacing(m, base + t[0], base + t[1], base + t[2], facing);
    const size_t k = poly.size();
    for (size_t i = 0; i < k; ++i) {
      const Point2 in = Unit2(poly[i] - poly[(i + k - 1) % k]), next = Unit2(poly[(i + 1) % k] - poly[i]);
      // Counter-clockwise, so the right of each edge is outside.
      const Point2 out = Unit2(Point2{in.b, -in.a} + Point2{next.b, -next.a});
      const Vec3 outward = alongA * out.a + alongB * out.b;
      steered.push_back({base + static_cast<int>(i), facing + alongA * across + outward * lean.Outward,
                         Normalized(-outward - facing)});
    }
  };
  cap(inner, 0, front, -lean.Across);
  cap(outline, depth, -front, lean.Across);
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const Point2 edge = outline[j] - outline[i];
    const Vec3 out = Normalized(place(outline[i] + Point2{edge.b, -edge.a}, bevel) - place(outline[i], bevel));
    // Bevel band, then the wall.
    int a = m.AddVertex(place(inner[i], 0)), b = m.AddVertex(place(inner[j], 0));
    int c = m.AddVertex(place(outline[j], bevel)), d = m.AddVertex(place(outline[i], bevel));
    AddQuadFacing(m, a, b, c, d, out + front);
    a = m.AddVertex(place(outline[i], bevel)), b = m.AddVertex(place(outline[j], bevel));
    c = m.AddVertex(place(outline[j], depth)), d = m.AddVertex(place(outline[i], depth));
    AddQuadFacing(m, a, b, c, d, out);
  }
  for (const Steered& s : steered) SteerNormal(m, s.Vertex, s.Want, s.Inward);
  return m;
}

// ---------------------------------------------------------------------------
// 3d.ase
// ---------------------------------------------------------------------------

// The sign stands about 300 units down the view and 340 units wide, so that it
// covers about 200 of the 320 columns; it leans back so that the planar
// mapping, which runs along the depth of the finished model, spreads the
// texture over its front instead of smearing one texel row.
constexpr double kSignLean = 30.0 * kDegrees;
constexpr double kSignScale = 0.72;       // the letters are drawn on a 300-unit body
constexpr double kSignDepth = 50.0;       // front to back, units
constexpr double kSignStroke = 56.0;      // letter stroke width before scaling
constexpr double kSignCentreA = 235.0;    // middle of the two letters before scaling
constexpr double kSignCentreB = 150.0;

// Letter plane (a, b) and depth behind the front e, to the reader's space.
// The scene turns the model by 90 degrees about x at load time (reader y
// becomes world -z, reader z world y); world x grows to the left of the
// screen, so the letters run along -x.
Vec3 PlaceSign(Point2 p, double e) {
  const double a = (p.a - kSignCentreA) * kSignScale;
  const double b = (p.b - kSignCentreB) * kSignScale;
  const double cosL = DetCos(kSignLean), sinL = DetSin(kSignLean);
  const double worldY = b * cosL - e * sinL;
  const double worldZ = -b * sinL - e * cosL;
  return {-a, -worldZ, worldY};
}

// A stroke along a centre line: four vertices per centre point (front left,
// front right, back left, back right), walls and caps between.
void AddStroke(ModelMesh& m, const std::vector<Point2>& line, double width) {
  const int base = static_cast<int>(m.Vertices.size());
  const size_t n = line.size();
  for (size_t i = 0; i < n; ++i) {
    const Point2 along = Unit2(line[std::min(i + 1, n - 1)] - line[i > 0 ? i - 1 : 0]);
    const Point2 side = Point2{-along.b, along.a} * (width / 2);
    m.AddVertex(PlaceSign(line[i] + side, 0));
    m.AddVertex(PlaceSign(line[i] - side, 0));
    m.AddVertex(PlaceSign(line[i] + side, kSignDepth));
    m.AddVertex(PlaceSign(line[i] - side, kSignDepth));
  }
  const Vec3 toViewer = Normalized(PlaceSign({0, 0}, -1) - PlaceSign({0, 0}, 0));
  auto v = [base](size_t i, int k) { return base + static_cast<int>(4 * i) + k; };
  for (size_t i = 0; i + 1 < n; ++i) {
    AddQuadFacing(m, v(i, 0), v(i, 1), v(i + 1, 1), v(i + 1, 0), toViewer);
    AddQuadFacing(m, v(i, 2), v(i, 3), v(i + 1, 3), v(i + 1, 2), -toViewer);
    for (int s : {0, 1}) {
      const Vec3 out = m.Vertices[v(i, s)].Position - m.Vertices[v(i, 1 - s)].Position;
      AddQuadFacing(m, v(i, s), v(i + 1, s), v(i + 1, s + 2), v(i, s + 2), out);
    }
  }
  for (size_t i : {size_t{0}, n - 1}) {
    const Vec3 out = m.Vertices[v(i, 0)].Position - (i == 0 ? m.Vertices[v(1, 0)].Position
                                                             : m.Vertices[v(n - 2, 0)].Position);
    AddQuadFacing(m, v(i, 0), v(i, 1), v(i, 3), v(i, 2), out);
  }
}

std::vector<Point2> Arc(Point2 centre, double ra, double rb, double fromDeg, double toDeg, int points) {
  std::vector<Point2> out;
  for (int i = 0; i < points; ++i) {
    const double t = (fromDeg + (toDeg - fromDeg) * i / (points - 1)) * kDegrees;
    out.push_back({centre.a + ra * DetCos(t), centre.b + rb * DetSin(t)});
  }
  return out;
}

// "3": an upper and a lower bowl meeting at a short bar pointing left.
constexpr int kThreeUpperPoints = 11;
constexpr int kThreeLowerPoints = 12;
static_assert(4 * (kThreeUpperPoints + kThreeLowerPoints) == kThreeDSwingFirst);

ModelMesh BuildThree() {
  ModelMesh m;
  std::vector<Point2> upper = Arc({95, 224}, 72, 70, 155, -90, kThreeUpperPoints - 1);
  upper.push_back({52, 154});
  std::vector<Point2> lower = {{52, 154}};
  for (Point2 p : Arc({100, 80}, 78, 74, 90, -155, kThreeLowerPoints - 1)) lower.push_back(p);
  AddStroke(m, upper, kSignStroke);
  AddStroke(m, lower, kSignStroke);
  return m;
}

// "D": an outer and an inner contour with matching points (the stem corners,
// the bowl, the stem between), joined by quads front, back and on both walls.
constexpr int kDBowlPoints = 21;
constexpr int kDStemPoints = 6;
constexpr int kDContourPoints = 2 + kDBowlPoints + kDStemPoints;
static_assert(4 * kDContourPoints == kThreeDSwingCount);

std::vector<Point2> DContour(double left, double bottom, double top, double bowlStart, double bowlRadius) {
  const double mid = (bottom + top) / 2;
  std::vector<Point2> c = {{left, top}};
  for (Point2 p : Arc({bowlStart, mid}, bowlRadius, (top - bottom) / 2, 90, -90, kDBowlPoints)) c.push_back(p);
  c.push_back({left, bottom});
  for (int j = 1; j <= kDStemPoints; ++j) c.push_back({left, bottom + (top - bottom) * j / (kDStemPoints + 1)});
  return c;
}

ModelMesh BuildD() {
  constexpr double kLeft = 250, kBowl = 340, kRadius = 130, kHeight = 300;
  const std::vector<Point2> outer = DContour(kLeft, 0, kHeight, kBowl, kRadius);
  const std::vector<Point2> inner =
      DContour(kLeft + kSignStroke, kSignStroke, kHeight - kSignStroke, kBowl, kRadius - kSignStroke * 1.15);
  ModelMesh m;
  for (int i = 0; i < kDContourPoints; ++i) {
    m.AddVertex(PlaceSign(outer[i], 0));
    m.AddVertex(PlaceSign(inner[i], 0));
    m.AddVertex(PlaceSign(outer[i], kSignDepth));
    m.AddVertex(PlaceSign(inner[i], kSignDepth));
  }
  const Vec3 toViewer = Normalized(PlaceSign({0, 0}, -1) - PlaceSign({0, 0}, 0));
  const Vec3 bowlCentre = PlaceSign({kBowl - 20, kHeight / 2}, kSignDepth / 2);
  for (int i = 0; i < kDContourPoints; ++i) {
    const int j = (i + 1) % kDContourPoints;
    auto v = [](int p, int k) { return 4 * p + k; };
    AddQuadFacing(m, v(i, 0), v(j, 0), v(j, 1), v(i, 1), toViewer);
    AddQuadFacing(m, v(i, 2), v(j, 2), v(j, 3), v(i, 3), -toViewer);
    const Vec3 outward = m.Vertices[v(i, 0)].Position - bowlCentre;
    AddQuadFacing(m, v(i, 0), v(j, 0), v(j, 2), v(i, 2), outward);
    AddQuadFacing(m, v(i, 1), v(j, 1), v(j, 3), v(i, 3), -outward);
  }
  return m;
}

// ---------------------------------------------------------------------------
// csillag.ase
// ---------------------------------------------------------------------------

// Five points, a raised ridge to each tip and a thin rim band. The warp scene
// draws it about 300 units down the view at 1.3 pixels per unit in the
// lower left corner, so 20 units of radius give a star of about 52 pixels.
constexpr int kStarPoints = 5;
constexpr double kStarOuterRadius = 20.0;
constexpr double kStarInnerRadius = 8.2;
constexpr double kStarApex = 6.0;    // centre of each face above the rim plane
constexpr double kStarRim = 1.2;     // half the rim band's thickness

// The scene computes smooth normals from the corners and lights the star
// from (1, -1, -1), a direction that faces away from the viewer; the faces
// are wound inward so that the side turned to the viewer is the lit one.
constexpr bool kStarWoundInward = true;

}  // namespace

ThreeDSign BuildThreeDSign() { return {BuildThree(), BuildD()}; }

ModelMesh BuildStar() {
  std::vector<Vec3> rim;
  for (int i = 0; i < 2 * kStarPoints; ++i) {
    const double a = kPi / 2 + kPi * i / kStarPoints;
    const double r = i % 2 == 0 ? kStarOuterRadius : kStarInnerRadius;
    rim.push_back({r * DetCos(a), r * DetSin(a), 0});
  }
  ModelMesh m;
  const double inward = kStarWoundInward ? -1 : 1;
  auto tri = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 outward) {
    const int ia = m.AddVertex(a), ib = m.AddVertex(b), ic = m.AddVertex(c);
    AddFacing(m, ia, ib, ic, outward * inward);
  };
  const size_t n = rim.size();
  for (double side : {1.0, -1.0}) {
    const Vec3 apex = {0, 0, side * kStarApex};
    const Vec3 lift = {0, 0, side * kStarRim};
    for (size_t i = 0; i < n; ++i) {
      const Vec3 p = rim[i] + lift, q = rim[(i + 1) % n] + lift;
      tri(apex, p, q, {0, 0, side});
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const Vec3 p = rim[i], q = rim[(i + 1) % n];
    const Vec3 lift = {0, 0, kStarRim};
    const Vec3 out = Cross(q - p, {0, 0, 1});
    const int a = m.AddVertex(p + lift), b = m.AddVertex(q + lift), c = m.AddVertex(q - lift),
              d = m.AddVertex(p - lift);
    AddQuadFacing(m, a, b, c, d, out * inward);
  }
  return m;
}

// ---------------------------------------------------------------------------
// zv.ase
// ---------------------------------------------------------------------------

namespace {

// The logo scene draws it about 300 units down the view at 1.33 pixels per
// unit: 126 units wide, about 170 of the 320 columns when it faces the
// viewer. Turned away, its near end comes up to 60 units closer and grows by
// a quarter, under the scene's tilt; 70 units of height keep that end inside
// the 200 rows.
constexpr double kLogoScale = 0.7;  // the letters are drawn 100 units high
constexpr double kLogoDepth = 22.0;
constexpr double kLogoBevel = 5.0;  // in letter units
constexpr double kLogoLetterGap = 16.0;

// The scene relights the logo every frame from normals it computes from the
// corners, with one white light from world +x (the left of the screen), so
// that a flat front turned to the viewer would take almost none of it. The
// fronts and backs are steered to catch it while they face the viewer and to
// shade like rounded metal as the logo turns; the walls and bevels keep
// their true normals and catch it from the side.
constexpr double kLogoLeanDegrees = 60.0;  // toward the light, off a face turned to the viewer
constexpr double kLogoRoundDegrees = 35.0;  // outward at the corners

const std::vector<Point2> kLetterZ = {{0, 100}, {82, 100}, {82, 82}, {25, 18}, {82, 18},
                                      {82, 0},  {0, 0},    {0, 18},  {57, 82}, {0, 82}};
const std::vector<Point2> kLetterV = {{0, 100}, {21, 100}, {41, 30}, {61, 100}, {82, 100}, {52, 0}, {30, 0}};
constexpr double kLetterWidth = 82.0;

// The scene turns the logo by 90 degrees about x at load time (reader z
// becomes world y, reader -y world z, the viewer's side); world x grows to
// the left of the screen, so the letters run along -x.
Vec3 PlaceLogo(Point2 p, double e) {
  constexpr double kLetterHeight = 100.0;
  const double width = 2 * kLetterWidth + kLogoLetterGap;
  const double a = (p.a - width / 2) * kLogoScale, b = (p.b - kLetterHeight / 2) * kLogoScale;
  return {-a, e - kLogoDepth / 2, b};
}

}  // namespace

ModelMesh BuildLogo() {
  ModelMesh m;
  const double shiftV = kLetterWidth + kLogoLetterGap;
  // Depth and bevel are given along e, which PlaceLogo leaves unscaled.
  const CapLean lean = {DetSin(kLogoLeanDegrees * kDegrees) / DetCos(kLogoLeanDegrees * kDegrees),
                       DetSin(kLogoRoundDegrees * kDegrees) / DetCos(kLogoRoundDegrees * kDegrees)};
  m.Append(ExtrudeLetter(kLetterZ, kLogoDepth, kLogoBevel, lean, PlaceLogo));
  m.Append(ExtrudeLetter(kLetterV, kLogoDepth, kLogoBevel, lean,
                         [shiftV](Point2 p, double e) { return PlaceLogo({p.a + shiftV, p.b}, e); }));
  ComputeSharedNormals(m);
  return m;
}

}  // namespace qb::mkdata
