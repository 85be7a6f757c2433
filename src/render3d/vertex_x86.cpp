// The vertex passes for x86 vector units: SSE2 (every x86-64 processor),
// two matrix rows or two vertices at a time, and AVX (chosen at run time),
// all four matrix rows or four points at a time. Each gives the bits of its
// scalar form in vertex_passes.cpp: the same products and sums in the same
// order per lane, and the conversion instruction, which rounds as
// RoundToInt32 does and gives the same INT32_MIN for NaN and overflow.
#include "render3d/render3d_local.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define QB_VERTEX_SSE2 1
#include <emmintrin.h>
#if defined(__GNUC__)
#define QB_VERTEX_AVX 1
#include <immintrin.h>
#endif
#endif

namespace qb {

#if defined(QB_VERTEX_SSE2)

namespace {

// ---------------------------------------------------------------------------
// SSE2: rows 0 and 1 of the matrix in one register, rows 2 and 3 in the other
// ---------------------------------------------------------------------------

struct ColumnPairs {
  __m128d Rows01[4], Rows23[4];
};
inline ColumnPairs ByColumns(const Matrix4& m) {
  ColumnPairs c;
  for (int col = 0; col < 4; ++col) {
    c.Rows01[col] = _mm_setr_pd(m.M[col], m.M[4 + col]);
    c.Rows23[col] = _mm_setr_pd(m.M[8 + col], m.M[12 + col]);
  }
  return c;
}
inline __m128d TwoRows(const __m128d (&column)[4], __m128d x, __m128d y, __m128d z, __m128d w) {
  const __m128d xy = _mm_add_pd(_mm_mul_pd(column[0], x), _mm_mul_pd(column[1], y));
  return _mm_add_pd(_mm_add_pd(xy, _mm_mul_pd(column[2], z)), _mm_mul_pd(column[3], w));
}

void ViewVerticesSse2(MeshObject& m, const Matrix4& view, int count) {
  const ColumnPairs c = ByColumns(view);
  const __m128d one = _mm_set1_pd(1.0);
  for (int i = 0; i < count; ++i) {
    const MeshVector& v = m.Vertices[i];
    const __m128d x = _mm_set1_pd(v.X), y = _mm_set1_pd(v.Y), z = _mm_set1_pd(v.Z);
    __m128d q01 = TwoRows(c.Rows01, x, y, z, one);
    __m128d q23 = TwoRows(c.Rows23, x, y, z, one);
    const double w = _mm_cvtsd_f64(_mm_unpackhi_pd(q23, q23));
    if (w != 1.0) {
      q01 = _mm_div_pd(q01, _mm_set1_pd(w));
      q23 = _mm_div_pd(q23, _mm_set1_pd(w));
    }
    MeshVector& out = m.ViewVertices[i];  // Flag is left as it was
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out.X), _mm_castps_si128(_mm_cvtpd_ps(q01)));
    _mm_store_ss(&out.Z, _mm_cvtpd_ps(q23));
  }
}

void ProjectVerticesSse2(MeshObject& m, const Matrix4& projection, int count) {
  const ColumnPairs c = ByColumns(projection);
  const __m128d one = _mm_set1_pd(1.0);
  for (int i = 0; i < count; ++i) {
    const MeshVector& v = m.ViewVertices[i];
    const __m128d x = _mm_set1_pd(v.X), y = _mm_set1_pd(v.Y), z = _mm_set1_pd(v.Z + kProjectionZOffset);
    const __m128d q01 = TwoRows(c.Rows01, x, y, z, one);
    const __m128d q23 = TwoRows(c.Rows23, x, y, z, one);
    const __m128i xy = _mm_cvtpd_epi32(_mm_div_pd(q01, _mm_unpackhi_pd(q23, q23)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&m.ScreenPoints[i]), xy);
  }
}

// Two vertices a division.
void DepthBytesSse2(const MeshVector* vertices, int count, double nearDepth, double depthRange, uint8_t* bytes) {
  const __m128d nearPair = _mm_set1_pd(nearDepth), rangePair = _mm_set1_pd(depthRange);
  const __m128d byteMax = _mm_set1_pd(kDepthByteMax);
  int i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m128d z = _mm_setr_pd(vertices[i].Z, vertices[i + 1].Z);
    const __m128i q = _mm_cvtpd_epi32(_mm_div_pd(_mm_mul_pd(byteMax, _mm_sub_pd(z, nearPair)), rangePair));
    bytes[i] = uint8_t(_mm_cvtsi128_si32(q));
    bytes[i + 1] = uint8_t(_mm_cvtsi128_si32(_mm_srli_si128(q, 4)));
  }
  DepthBytesScalar(vertices + i, count - i, nearDepth, depthRange, bytes + i);
}

#if defined(QB_VERTEX_AVX)

// ---------------------------------------------------------------------------
// AVX: all four matrix rows in one register; four points at a time
// ---------------------------------------------------------------------------

#define QB_AVX __attribute__((target("avx")))

QB_AVX inline __m256d FourRows(const __m256d (&column)[4], __m256d x, __m256d y, __m256d z, __m256d w) {
  const __m256d xy = _mm256_add_pd(_mm256_mul_pd(column[0], x), _mm256_mul_pd(column[1], y));
  return _mm256_add_pd(_mm256_add_pd(xy, _mm256_mul_pd(column[2], z)), _mm256_mul_pd(column[3], w));
}

QB_AVX void ByColumns(const Matrix4& m, __m256d (&column)[4]) {
  for (int col = 0; col < 4; ++col) column[col] = _mm256_setr_pd(m.M[col], m.M[4 + col], m.M[8 + col], m.M[12 + col]);
}

QB_AVX void ViewVerticesAvx(MeshObject& m, const Matrix4& view, int count) {
  __m256d c[4];
  ByColumns(view, c);
  const __m256d one = _mm256_set1_pd(1.0);
  for (int i = 0; i < count; ++i) {
    const MeshVector& v = m.Vertices[i];
    __m256d q = FourRows(c, _mm256_set1_pd(v.X), _mm256_set1_pd(v.Y), _mm256_set1_pd(v.Z), one);
    const __m128d zw = _mm256_extractf128_pd(q, 1);
    const double w = _mm_cvtsd_f64(_mm_unpackhi_pd(zw, zw));
    if (w != 1.0) q = _mm256_div_pd(q, _mm256_set1_pd(w));
    const __m128 xyzw = _mm256_cvtpd_ps(q);
    MeshVector& out = m.ViewVertices[i];  // Flag is left as it was
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.X), xyzw);
    _mm_store_ss(&out.Z, _mm_movehl_ps(xyzw, xyzw));
  }
}

QB_AVX void ProjectVerticesAvx(MeshObject& m, const Matrix4& projection, int count) {
  __m256d c[4];
  ByColumns(projection, c);
  const __m256d one = _mm256_set1_pd(1.0);
  for (int i = 0; i < count; ++i) {
    const MeshVector& v = m.ViewVertices[i];
    const __m256d q = FourRows(c, _mm256_set1_pd(v.X), _mm256_set1_pd(v.Y), _mm256_set1_pd(v.Z + kProjectionZOffset), one);
    const __m128d zw = _mm256_extractf128_pd(q, 1);
    const __m128i xy = _mm_cvtpd_epi32(_mm_div_pd(_mm256_castpd256_pd128(q), _mm_unpackhi_pd(zw, zw)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&m.ScreenPoints[i]), xy);
  }
}

// The rotations' arithmetic on four points at once: differences from the
// centre in single precision, products and sums in double in the scalar
// form's order, each coordinate rounded to single where it is rounded there.
struct Quad {
  __m128 X, Y, Z;
};
struct QuadAngle {
  __m256d Sine, Cosine;
};
struct QuadCentre {
  __m128 X, Y, Z;      // for the differences
  __m256d XD, YD, ZD;  // for the sums
};

QB_AVX inline __m256d Widen(__m128 v) { return _mm256_cvtps_pd(v); }
QB_AVX inline __m128 Round(__m256d v) { return _mm256_cvtpd_ps(v); }
QB_AVX inline __m256d Negated(__m256d v) { return _mm256_xor_pd(v, _mm256_set1_pd(-0.0)); }
QB_AVX inline __m256d Times(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
QB_AVX inline __m128 PlusCentre(__m256d sum, __m256d centre) { return Round(_mm256_add_pd(sum, centre)); }
QB_AVX inline QuadAngle Broadcast(const RotationAngle& a) {
  return {_mm256_set1_pd(a.Sine), _mm256_set1_pd(a.Cosine)};
}

QB_AVX inline Quad TurnZ(const Quad& p, const QuadCentre& c, const QuadAngle& a) {
  const __m256d dx = Widen(_mm_sub_ps(p.X, c.X)), dy = Widen(_mm_sub_ps(p.Y, c.Y));
  const __m256d dz = Widen(_mm_sub_ps(p.Z, c.Z));
  return {PlusCentre(_mm256_add_pd(Times(dx, a.Cosine), Times(dy, a.Sine)), c.XD),
          PlusCentre(_mm256_add_pd(Times(Negated(dx), a.Sine), Times(dy, a.Cosine)), c.YD), PlusCentre(dz, c.ZD)};
}
QB_AVX inline Quad TurnY(const Quad& p, const QuadCentre& c, const QuadAngle& a) {
  const __m256d dx = Widen(_mm_sub_ps(p.X, c.X)), dy = Widen(_mm_sub_ps(p.Y, c.Y));
  const __m256d dz = Widen(_mm_sub_ps(p.Z, c.Z));
  return {PlusCentre(_mm256_sub_pd(Times(dx, a.Cosine), Times(dz, a.Sine)), c.XD), PlusCentre(dy, c.YD),
          PlusCentre(_mm256_add_pd(Times(dx, a.Sine), Times(dz, a.Cosine)), c.ZD)};
}
QB_AVX inline Quad TurnX(const Quad& p, const QuadCentre& c, const QuadAngle& a) {
  const __m256d dx = Widen(_mm_sub_ps(p.X, c.X)), dy = Widen(_mm_sub_ps(p.Y, c.Y));
  const __m256d dz = Widen(_mm_sub_ps(p.Z, c.Z));
  return {PlusCentre(dx, c.XD), PlusCentre(_mm256_add_pd(Times(dy, a.Cosine), Times(dz, a.Sine)), c.YD),
          PlusCentre(_mm256_add_pd(Times(Negated(dy), a.Sine), Times(dz, a.Cosine)), c.ZD)};
}

// Four points at a time, their X, Y, Z and Flag words transposed into four
// registers and back; the Flag word passes through untouched. The points
// left over go through the scalar form.
QB_AVX void RotateZYXAvx(const MeshVector* in, MeshVector* out, int count, const MeshVector& centre,
                         const RotationAngle& z, const RotationAngle& y, const RotationAngle& x) {
  static_assert(sizeof(MeshVector) == sizeof(__m128));
  const QuadCentre c{_mm_set1_ps(centre.X),    _mm_set1_ps(centre.Y),    _mm_set1_ps(centre.Z),
                     _mm256_set1_pd(centre.X), _mm256_set1_pd(centre.Y), _mm256_set1_pd(centre.Z)};
  const QuadAngle az = Broadcast(z), ay = Broadcast(y), ax = Broadcast(x);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const float* from = reinterpret_cast<const float*>(in + i);
    __m128 r0 = _mm_loadu_ps(from), r1 = _mm_loadu_ps(from + 4), r2 = _mm_loadu_ps(from + 8);
    __m128 r3 = _mm_loadu_ps(from + 12);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const Quad turned = TurnX(TurnY(TurnZ({r0, r1, r2}, c, az), c, ay), c, ax);
    r0 = turned.X, r1 = turned.Y, r2 = turned.Z;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    float* to = reinterpret_cast<float*>(out + i);
    _mm_storeu_ps(to, r0), _mm_storeu_ps(to + 4, r1), _mm_storeu_ps(to + 8, r2), _mm_storeu_ps(to + 12, r3);
  }
  RotateZYXScalar(in + i, out + i, count - i, centre, z, y, x);
}

#undef QB_AVX

#endif  // QB_VERTEX_AVX

}  // namespace

const VertexPassSet Sse2VertexPasses = {ViewVerticesSse2, ProjectVerticesSse2, DepthBytesSse2, RotateZYXScalar};
#if defined(QB_VERTEX_AVX)
const VertexPassSet AvxVertexPasses = {ViewVerticesAvx, ProjectVerticesAvx, DepthBytesSse2, RotateZYXAvx};
#else
const VertexPassSet AvxVertexPasses = {};
#endif

#else

const VertexPassSet Sse2VertexPasses = {};
const VertexPassSet AvxVertexPasses = {};

#endif  // QB_VERTEX_SSE2

}  // namespace qb
