// Geometry for the pack's models: vectors, a sine and cosine of our own, a
// seeded generator and value noise, and the two ways a model is assembled
// (an indexed mesh built corner by corner, or a triangle soup welded into
// one with crease-angle normals).
//
// Every number that reaches a file comes from IEEE additions,
// multiplications, divisions and square roots only: the sine, cosine and
// noise here avoid the C library so the pack has the same bytes on every
// machine.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qb::mkdata {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = kPi / 180.0;  // radians per degree

// Texture coordinates in texels. Not named Vec2: the pictures' float Vec2
// lives in the same namespace and library.
struct TexCoord {
  double u, v;
};

struct Vec3 {
  double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return a * s; }
inline Vec3 Scale(Vec3 a, Vec3 s) { return {a.x * s.x, a.y * s.y, a.z * s.z}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(Vec3 a);
// Zero stays zero.
Vec3 Normalized(Vec3 a);
inline Vec3 Lerp(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }

// Sine and cosine of an angle in radians, accurate to a few ulp.
double DetSin(double radians);
double DetCos(double radians);
// Angle of (x, y) in radians, -pi..pi.
double DetAtan2(double y, double x);

// Rotations about the coordinate axes by an angle in radians, right-handed
// (counter-clockwise seen from the positive axis).
Vec3 TurnX(Vec3 p, double radians);
Vec3 TurnY(Vec3 p, double radians);
Vec3 TurnZ(Vec3 p, double radians);

// splitmix64: small, seedable, the same sequence everywhere.
struct ModelRng {
  uint64_t State;
  uint64_t Next();
  double Uniform();                   // 0 <= r < 1
  double Range(double lo, double hi);  // lo <= r < hi
  int Below(int n);                    // 0..n-1
};

// Smooth value noise on the integer lattice, -1..1; fractal sum of octaves
// (each octave twice the frequency and half the amplitude), about -1..1.
double ValueNoise(Vec3 p, uint32_t seed);
double FractalNoise(Vec3 p, int octaves, uint32_t seed);

// The regular icosahedron: twelve corners (not unit length) and twenty
// faces, each wound counter-clockwise seen from outside.
std::array<Vec3, 12> IcosahedronCorners();
extern const std::array<std::array<int, 3>, 20> kIcosahedronFaces;

// ---------------------------------------------------------------------------
// Meshes
// ---------------------------------------------------------------------------

struct ModelVertex {
  Vec3 Position;
  Vec3 Normal;  // unit
  TexCoord Uv;      // texels of a 256x256 texture; only the PDO files carry it
};

struct ModelFace {
  int A, B, C;
  Vec3 Normal;  // unit, right-handed from A, B, C
  int Texture;  // PDO texture slot; unused elsewhere
};

struct ModelMesh {
  std::vector<ModelVertex> Vertices;
  std::vector<ModelFace> Faces;

  int AddVertex(Vec3 position, Vec3 normal = {0, 0, 0}, TexCoord uv = {0, 0});
  // The face normal is computed from the corners.
  void AddFace(int a, int b, int c, int texture = 0);
  // Quad a b c d as the triangles (a, b, c) and (a, c, d).
  void AddQuad(int a, int b, int c, int d, int texture = 0);
  // Appends another mesh, renumbering its corners.
  void Append(const ModelMesh& other);
};

// Unit normal of the triangle a, b, c, right-handed; zero when degenerate.
Vec3 TriangleUnitNormal(Vec3 a, Vec3 b, Vec3 c);

// Vertex normals of an indexed mesh: each vertex gets the area-weighted sum
// of the normals of the faces that use its index.
void ComputeSharedNormals(ModelMesh& mesh);

struct SoupCorner {
  Vec3 Position;
  TexCoord Uv;
};

struct SoupTriangle {
  SoupCorner Corners[3];
  int Texture;
};

// Triangles with their own corners, welded later.
struct TriangleSoup {
  std::vector<SoupTriangle> Triangles;

  void Add(SoupCorner a, SoupCorner b, SoupCorner c, int texture = 0);
  void AddQuad(SoupCorner a, SoupCorner b, SoupCorner c, SoupCorner d, int texture = 0);
};

// Adds a triangle (or the quad a b c d as two) wound so that its normal
// points away from `inside`.
void AddOutward(TriangleSoup& soup, SoupCorner a, SoupCorner b, SoupCorner c, Vec3 inside,
                int texture = 0);
void AddOutwardQuad(TriangleSoup& soup, SoupCorner a, SoupCorner b, SoupCorner c, SoupCorner d,
                    Vec3 inside, int texture = 0);

// Welds a soup into an indexed mesh. A corner's normal is the area-weighted
// mean of the normals of the faces that touch its position and bend from its
// own face by at most creaseDegrees (180: smooth everywhere; 0: flat faces).
// Corners that agree in position, normal and texture coordinates become one
// vertex, in order of first use.
ModelMesh WeldSoup(const TriangleSoup& soup, double creaseDegrees);

}  // namespace qb::mkdata
