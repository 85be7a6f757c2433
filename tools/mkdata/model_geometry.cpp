// Vectors, deterministic trigonometry, noise and the mesh assembly of the
// pack's models.
#include "model_geometry.h"

#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace qb::mkdata {

namespace {

// pi/2 split in two so that x - k*pi/2 loses no bits for the angles used here.
constexpr double kHalfPiHigh = 1.57079632679489655800e+00;
// Reduce subtracts k times the high part first and then k times this low part, so the product that
// carries the rounding error is tiny.
constexpr double kHalfPiLow = 6.12323399573676603587e-17;

// Taylor series on |r| <= pi/4; the last term kept is below 1e-18.
double SinSeries(double r) {
  // Each term comes from the one before by multiplying by -r²/((2n)(2n+1)); nine steps after r
  // reach the r^19 term.
  const double r2 = r * r;
  double term = r;
  double sum = r;
  for (int n = 1; n <= 9; ++n) {
    term = -term * r2 / double((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

// The same recurrence for cosine, with -r²/((2n-1)(2n)), ending at the r^18 term.
double CosSeries(double r) {
  const double r2 = r * r;
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n <= 9; ++n) {
    term = -term * r2 / double((2 * n - 1) * (2 * n));
    sum += term;
  }
  return sum;
}

// Quadrant and remainder of x = k*pi/2 + r.
void Reduce(double x, int* quadrant, double* r) {
  // k is the nearest multiple of pi/2, so |r| stays near pi/4 or below; for x = 2.0, k = 1 and r ≈
  // 0.429.
  const double k = std::nearbyint(x / kHalfPiHigh);
  *r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
  // C++ `%` keeps the sign of a negative q, so `+ 4) % 4` maps it into 0..3: for x = -2.0, k = -1
  // and the quadrant is 3.
  const long long q = static_cast<long long>(k);
  *quadrant = static_cast<int>(((q % 4) + 4) % 4);
}

// atan on |x| <= 1: two argument halvings bring x below tan(pi/16), where
// the series converges fast.
double AtanSmall(double x) {
  // Uses atan(x) = 2·atan(x/(1+sqrt(1+x²))) twice, hence the final factor 4; x = 1 goes to
  // tan(pi/8) ≈ 0.414, then tan(pi/16) ≈ 0.199.
  for (int i = 0; i < 2; ++i) x = x / (1.0 + std::sqrt(1.0 + x * x));
  const double x2 = x * x;
  double term = x;
  double sum = x;
  for (int n = 1; n <= 12; ++n) {
    term = -term * x2;
    sum += term / double(2 * n + 1);
  }
  return 4.0 * sum;
}

uint32_t HashLattice(int64_t x, int64_t y, int64_t z, uint32_t seed) {
  // Folds the seed and each coordinate in turn with a multiply and an xor-shift, so neighbouring
  // lattice points get unrelated hashes; the top 32 bits are returned.
  uint64_t h = seed * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(x) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 31)) * 0x94D049BB133111EBull;
  h ^= static_cast<uint64_t>(y) * 0xD6E8FEB86659FD93ull;
  h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
  h ^= static_cast<uint64_t>(z) * 0x94D049BB133111EBull;
  h = (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
  return static_cast<uint32_t>(h >> 32);
}

double LatticeValue(int64_t x, int64_t y, int64_t z, uint32_t seed) {
  // Maps the 32-bit hash 0..2^32-1 onto [-1, 1).
  return HashLattice(x, y, z, seed) / 2147483648.0 - 1.0;
}

// 6t⁵ - 15t⁴ + 10t³: 0 at t = 0 and 1 at t = 1, with zero first and second derivatives at both
// ends, so the noise has no creases at cell borders.
double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// Welding keys: positions on a 1/65536 grid, normals and texels finer.
constexpr double kPositionGrid = 65536.0;
constexpr double kNormalGrid = 1048576.0;
constexpr double kUvGrid = 4096.0;

// Values closer than half a grid step round to the same key, so corners that differ only by
// floating-point noise weld together.
int64_t Quantize(double v, double grid) { return static_cast<int64_t>(std::llround(v * grid)); }

using PositionKey = std::tuple<int64_t, int64_t, int64_t>;

PositionKey KeyOf(Vec3 p) {
  return {Quantize(p.x, kPositionGrid), Quantize(p.y, kPositionGrid), Quantize(p.z, kPositionGrid)};
}

}  // namespace

double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

Vec3 Normalized(Vec3 a) {
  const double l = Length(a);
  // A zero vector comes back as zero, so a degenerate triangle gets a zero normal rather than
  // NaNs.
  return l > 0 ? a * (1.0 / l) : a;
}

double DetSin(double x) {
  int q;
  double r;
  Reduce(x, &q, &r);
  // sin(k·pi/2 + r) cycles through sin r, cos r, -sin r and -cos r as the quadrant goes from 0 to
  // 3.
  switch (q) {
    case 0: return SinSeries(r);
    case 1: return CosSeries(r);
    case 2: return -SinSeries(r);
    default: return -CosSeries(r);
  }
}

double DetCos(double x) {
  int q;
  double r;
  Reduce(x, &q, &r);
  switch (q) {
    case 0: return CosSeries(r);
    case 1: return -SinSeries(r);
    case 2: return -CosSeries(r);
    default: return SinSeries(r);
  }
}

double DetAtan2(double y, double x) {
  // The result lies in (-pi, pi]: (1, -1) gives -AtanSmall(1) = -pi/4, and (-1, 0) gives pi.
  if (x == 0 && y == 0) return 0;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  double a = ay <= ax ? AtanSmall(ay / ax) : kPi / 2 - AtanSmall(ax / ay);
  if (x < 0) a = kPi - a;
  return y < 0 ? -a : a;
}

// A right-handed turn about x: (0, 1, 0) turned by pi/2 becomes (0, 0, 1). TurnY and TurnZ follow
// the same rule about their own axes.
Vec3 TurnX(Vec3 p, double a) {
  const double c = DetCos(a), s = DetSin(a);
  return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}

Vec3 TurnY(Vec3 p, double a) {
  const double c = DetCos(a), s = DetSin(a);
  return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
}

Vec3 TurnZ(Vec3 p, double a) {
  const double c = DetCos(a), s = DetSin(a);
  return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

uint64_t ModelRng::Next() {
  // A SplitMix64 step: a Weyl increment of the state followed by two xor-shift-multiply rounds, so
  // each seed gives one fixed sequence.
  State += 0x9E3779B97F4A7C15ull;
  uint64_t z = State;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits scaled by 2^-53 give a double in [0, 1) with no rounding up to 1.
double ModelRng::Uniform() { return (Next() >> 11) * (1.0 / 9007199254740992.0); }

double ModelRng::Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

// Truncation gives 0..n-1 for n > 0.
int ModelRng::Below(int n) { return static_cast<int>(Uniform() * n); }

double ValueNoise(Vec3 p, uint32_t seed) {
  // floor rather than truncation keeps the cell and the fraction right for negative coordinates.
  const double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  const int64_t ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy),
                iz = static_cast<int64_t>(fz);
  const double tx = Fade(p.x - fx), ty = Fade(p.y - fy), tz = Fade(p.z - fz);
  double corner[2][2][2];
  for (int dz = 0; dz < 2; ++dz)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) corner[dz][dy][dx] = LatticeValue(ix + dx, iy + dy, iz + dz, seed);
  auto mix = [](double a, double b, double t) { return a + (b - a) * t; };
  double plane[2];
  for (int dz = 0; dz < 2; ++dz) {
    // A trilinear blend: along x on four edges, then y, then z, each weighted by the faded
    // fraction.
    const double lo = mix(corner[dz][0][0], corner[dz][0][1], tx);
    const double hi = mix(corner[dz][1][0], corner[dz][1][1], tx);
    plane[dz] = mix(lo, hi, ty);
  }
  return mix(plane[0], plane[1], tz);
}

double FractalNoise(Vec3 p, int octaves, uint32_t seed) {
  double sum = 0, amplitude = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave draws on its own seed (offset 101 per octave), at twice the frequency and half
    // the amplitude. Dividing by the summed amplitudes (0.9375 for four octaves) keeps the result
    // in the range of a single octave.
    sum += amplitude * ValueNoise(p, seed + static_cast<uint32_t>(o) * 101u);
    norm += amplitude;
    p = p * 2.0;
    amplitude *= 0.5;
  }
  return sum / norm;
}

std::array<Vec3, 12> IcosahedronCorners() {
  // These corners have length sqrt(1 + t²), not 1; MakeIcosphere normalises them.
  const double t = (1.0 + 2.2360679774997896964) / 2.0;  // the golden ratio
  return {{{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}}};
}

const std::array<std::array<int, 3>, 20> kIcosahedronFaces = {
    {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
     {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
     {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}}};

// ---------------------------------------------------------------------------
// Meshes
// ---------------------------------------------------------------------------

Vec3 TriangleUnitNormal(Vec3 a, Vec3 b, Vec3 c) { return Normalized(Cross(b - a, c - a)); }

int ModelMesh::AddVertex(Vec3 position, Vec3 normal, TexCoord uv) {
  Vertices.push_back({position, normal, uv});
  return static_cast<int>(Vertices.size()) - 1;
}

void ModelMesh::AddFace(int a, int b, int c, int texture) {
  // The face normal is taken from the vertex positions when the face is added, so all three
  // vertices must already exist.
  const Vec3 n = TriangleUnitNormal(Vertices[a].Position, Vertices[b].Position, Vertices[c].Position);
  Faces.push_back({a, b, c, n, texture});
}

void ModelMesh::AddQuad(int a, int b, int c, int d, int texture) {
  AddFace(a, b, c, texture);
  // The quad is split along its a–c diagonal, keeping the a, b, c, d winding in both triangles.
  AddFace(a, c, d, texture);
}

void ModelMesh::Append(const ModelMesh& other) {
  // The appended faces are shifted by the vertex count before the append, so they still point at
  // their own vertices.
  const int base = static_cast<int>(Vertices.size());
  Vertices.insert(Vertices.end(), other.Vertices.begin(), other.Vertices.end());
  for (ModelFace f : other.Faces) {
    f.A += base;
    f.B += base;
    f.C += base;
    Faces.push_back(f);
  }
}

void ComputeSharedNormals(ModelMesh& mesh) {
  std::vector<Vec3> sum(mesh.Vertices.size(), Vec3{0, 0, 0});
  for (const ModelFace& f : mesh.Faces) {
    // The cross product's length is twice the triangle's area, so larger faces pull the shared
    // normal harder.
    const Vec3 area = Cross(mesh.Vertices[f.B].Position - mesh.Vertices[f.A].Position,
                            mesh.Vertices[f.C].Position - mesh.Vertices[f.A].Position);
    for (int v : {f.A, f.B, f.C}) sum[v] = sum[v] + area;
  }
  // A vertex that no face uses gets a zero normal.
  for (size_t i = 0; i < sum.size(); ++i) mesh.Vertices[i].Normal = Normalized(sum[i]);
}

void TriangleSoup::Add(SoupCorner a, SoupCorner b, SoupCorner c, int texture) {
  Triangles.push_back({{a, b, c}, texture});
}

void TriangleSoup::AddQuad(SoupCorner a, SoupCorner b, SoupCorner c, SoupCorner d, int texture) {
  Add(a, b, c, texture);
  Add(a, c, d, texture);
}

void AddOutward(TriangleSoup& soup, SoupCorner a, SoupCorner b, SoupCorner c, Vec3 inside,
                int texture) {
  const Vec3 n = Cross(b.Position - a.Position, c.Position - a.Position);
  const Vec3 centre = (a.Position + b.Position + c.Position) * (1.0 / 3.0);
  // Swapping b and c reverses the winding when the normal faces the inside point; a triangle
  // edge-on to it (dot product 0) is kept as given.
  if (Dot(n, centre - inside) < 0) std::swap(b, c);
  soup.Add(a, b, c, texture);
}

void AddOutwardQuad(TriangleSoup& soup, SoupCorner a, SoupCorner b, SoupCorner c, SoupCorner d,
                    Vec3 inside, int texture) {
  AddOutward(soup, a, b, c, inside, texture);
  AddOutward(soup, a, c, d, inside, texture);
}

ModelMesh WeldSoup(const TriangleSoup& soup, double creaseDegrees) {
  const size_t count = soup.Triangles.size();
  std::vector<Vec3> faceNormal(count);
  std::vector<Vec3> faceArea(count);  // normal scaled by twice the area
  std::map<PositionKey, std::vector<int>> facesAt;
  for (size_t f = 0; f < count; ++f) {
    const SoupCorner* c = soup.Triangles[f].Corners;
    faceArea[f] = Cross(c[1].Position - c[0].Position, c[2].Position - c[0].Position);
    faceNormal[f] = Normalized(faceArea[f]);
    for (int k = 0; k < 3; ++k) {
      std::vector<int>& list = facesAt[KeyOf(c[k].Position)];
      // Faces are pushed in order, so checking only the last entry stops a face with two corners
      // on one key from being listed twice.
      if (list.empty() || list.back() != static_cast<int>(f)) list.push_back(static_cast<int>(f));
    }
  }
  // A hair below the cosine so that faces exactly at the crease angle join.
  const double minCos = DetCos(creaseDegrees * kDegrees) - 1e-9;

  ModelMesh mesh;
  using VertexKey = std::tuple<PositionKey, int64_t, int64_t, int64_t, int64_t, int64_t>;
  std::map<VertexKey, int> index;
  for (size_t f = 0; f < count; ++f) {
    const SoupTriangle& t = soup.Triangles[f];
    std::array<int, 3> corner{};
    for (int k = 0; k < 3; ++k) {
      const PositionKey key = KeyOf(t.Corners[k].Position);
      Vec3 sum{0, 0, 0};
      // The corner's normal is the area-weighted sum over the faces at its position that lie
      // within the crease angle of this face, including the face itself.
      for (int g : facesAt[key])
        if (Dot(faceNormal[g], faceNormal[f]) >= minCos) sum = sum + faceArea[g];
      const Vec3 n = Normalized(sum);
      const TexCoord uv = t.Corners[k].Uv;
      // A vertex is shared only when position, quantised normal and texture coordinates all match,
      // so texture seams and creases split vertices.
      const VertexKey vk{key,
                         Quantize(n.x, kNormalGrid),
                         Quantize(n.y, kNormalGrid),
                         Quantize(n.z, kNormalGrid),
                         Quantize(uv.u, kUvGrid),
                         Quantize(uv.v, kUvGrid)};
      auto it = index.find(vk);
      if (it == index.end()) {
        it = index.emplace(vk, mesh.AddVertex(t.Corners[k].Position, n, uv)).first;
      }
      corner[k] = it->second;
    }
    // The stored face normal is this triangle's geometric one, not the welded vertex normal.
    mesh.Faces.push_back({corner[0], corner[1], corner[2], faceNormal[f], t.Texture});
  }
  return mesh;
}

}  // namespace qb::mkdata
