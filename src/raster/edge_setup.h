// Private to the raster core: a triangle edge's start and per-row steps, its
// advance by many rows at once, and the per-pixel gradients of a half, in their reference form (one lane at a
// time, one double division each) and in the form DrawTriangle runs (all
// lanes at once, with as few divisions as exactness allows). Both give the
// same bits for every input; a test holds them to it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/raster.h"
#include "raster/raster_local.h"

namespace qb {

using Fixed16 = int32_t;  // 16.16 edge position
using Lane88 = uint16_t;  // 8.8 attribute lane, wraps modulo 2^16

constexpr int64_t kFixedOne = 65536;  // 1.0 in 16.16
constexpr int kFixedShift = 16;       // 16.16: the column is x >> kFixedShift
constexpr int kLaneShift = 8;         // 8.8: attribute byte = lane >> 8
constexpr int kLaneCount = 8;

// Lane order: group T (U, V, A2, A3) then group S in Pixel byte order (blue,
// green, red, depth), so that U, V and the S group load as the packed groups
// the span kernels take (SpanRow). A2 and A3 start at their vertex bytes but
// never move: no pixel rule reads them, so their steps and gradients are 0.
enum LaneIndex { kLaneU, kLaneV, kLaneA2, kLaneA3, kLaneBlue, kLaneGreen, kLaneRed, kLaneDepth };

struct Edge {
  Fixed16 X;
  Fixed16 XStep;  // per row
  Lane88 Lanes[kLaneCount];
  Lane88 LaneSteps[kLaneCount];  // per row
};

constexpr bool MovingLane(int k) { return k != kLaneA2 && k != kLaneA3; }

// An edge's first column, X's low 16 bits in 16.16, and the 16-bit wrapped
// x difference of its ends; every form of the set-up starts from these.
inline Fixed16 EdgeStartX(const ScreenVertex& from) { return Fixed16(int16_t(uint16_t(from.X))) * Fixed16(kFixedOne); }
inline int16_t EdgeXDifference(const ScreenVertex& from, const ScreenVertex& to) {
  return int16_t(uint16_t(uint16_t(to.X) - uint16_t(from.X)));
}
// The x step per row (to.Y > from.Y), truncated toward zero.
inline Fixed16 EdgeXStep(const ScreenVertex& from, const ScreenVertex& to) {
  return Fixed16(TruncatingDivide(EdgeXDifference(from, to) * kFixedOne, int64_t(to.Y) - from.Y));
}

// ---------------------------------------------------------------------------
// Reference forms
// ---------------------------------------------------------------------------

inline std::array<uint8_t, kLaneCount> VertexLaneBytes(const ScreenVertex& v) {
  return {v.U, v.V, v.A2, v.A3, v.ShadeBlue, v.ShadeGreen, v.ShadeRed, v.Depth};
}

// The edge from -> to (to.Y > from.Y): X is the low 16 bits of from.X in
// 16.16, the X step the 16-bit wrapped difference over the rows, each lane
// step the byte difference in 8.8 over the rows, all truncated toward zero.
inline void SetupEdgeReference(Edge& e, const ScreenVertex& from, const ScreenVertex& to) {
  const int64_t rows = int64_t(to.Y) - from.Y;
  e.X = EdgeStartX(from);
  e.XStep = EdgeXStep(from, to);
  constexpr int32_t kLaneOne = 256;  // 1.0 in 8.8
  const auto a = VertexLaneBytes(from);
  const auto b = VertexLaneBytes(to);
  for (int k = 0; k < kLaneCount; ++k) {
    e.Lanes[k] = Lane88(a[k] << kLaneShift);
    e.LaneSteps[k] = MovingLane(k) ? Lane88(TruncatingDivide((int32_t(b[k]) - int32_t(a[k])) * kLaneOne, rows)) : 0;
  }
}

// n single steps at once; exact because every register wraps.
inline void AdvanceEdgeReference(Edge& e, uint64_t rows) {
  e.X = Fixed16(uint32_t(e.X) + uint32_t(rows) * uint32_t(e.XStep));
  const uint32_t n16 = uint16_t(rows);
  for (int k = 0; k < kLaneCount; ++k) e.Lanes[k] = Lane88(e.Lanes[k] + n16 * e.LaneSteps[k]);
}

// The gradients of a half from its two edges' steps; false (gradients left
// as they were) when the x steps are equal.
inline bool GradientsReference(const Edge& shortEdge, const Edge& longEdge, Lane88 (&gradients)[kLaneCount]) {
  if (shortEdge.XStep == longEdge.XStep) return false;
  const int64_t dxStep = int64_t(shortEdge.XStep) - longEdge.XStep;
  for (int k = 0; k < kLaneCount; ++k) {
    const int16_t dLane = int16_t(Lane88(shortEdge.LaneSteps[k] - longEdge.LaneSteps[k]));
    gradients[k] = MovingLane(k) ? Lane88(TruncatingDivide(dLane * kFixedOne, dxStep)) : 0;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The forms DrawTriangle runs
// ---------------------------------------------------------------------------

#if defined(__SSE2__)

// Single-precision division truncates exactly as integer division does for
// |n| < 2^24 and d >= 1. For d < 2^24 both convert exactly, an integer
// quotient is exact, and otherwise the integer beyond the quotient (away from
// zero, where truncation must not land) lies at least 1/d away, while
// rounding moves the quotient q by at most half a unit in its last place,
// under |q| * 2^-24 = |n| / d * 2^-24 < 1/d. For larger d, |q| < 1 and the
// rounded quotient stays within 1 - 2^-24, so both give 0. Lane numerators
// are at most 255 * 256, the x numerator meets the bound for fewer than 256
// columns; the division unit takes four single lanes in the time of two
// double ones.
constexpr int kSingleExactColumns = 256;  // |dx| * 65536 < 2^24

// A vertex's eight lane bytes as 16-bit values in lane order: the bytes
// follow ScreenVertex from U on, with red and blue changing places.
inline __m128i VertexLanes(const ScreenVertex& v) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v.U));
  constexpr int kRedBlueSwap = _MM_SHUFFLE(3, 0, 1, 2);
  return _mm_shufflehi_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), kRedBlueSwap);
}

// 16-bit lanes sign-extended to 32 bits and shifted left, four at a time.
inline __m128i WidenLow(__m128i lanes, int shift) {
  return _mm_slli_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lanes, lanes), 16), shift);
}
inline __m128i WidenHigh(__m128i lanes, int shift) {
  return _mm_slli_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(lanes, lanes), 16), shift);
}

// TruncatingDivide of the two low int32 numerators by one divisor.
inline __m128i TwoQuotients(__m128i numerators, __m128d divisor) {
  return _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(numerators), divisor));
}
// Of four int32 numerators. A quotient of 2^31 (the most negative lane
// difference over -1) converts to 0x80000000, whose low 16 bits are those
// of 2^31.
inline __m128i FourQuotients(__m128i numerators, __m128d divisor) {
  return _mm_unpacklo_epi64(TwoQuotients(numerators, divisor),
                            TwoQuotients(_mm_shuffle_epi32(numerators, 0xEE), divisor));
}

// Eight 32-bit values wrapped into 16-bit lanes.
inline __m128i WrapTo16(__m128i low, __m128i high) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16), _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
}

// Lanes U and V of the T group, the S group whole; A2 and A3 cleared.
inline __m128i MovingLanes(__m128i lanes) { return _mm_and_si128(lanes, _mm_setr_epi32(-1, 0, -1, -1)); }

inline void SetupEdge(Edge& e, const ScreenVertex& from, const ScreenVertex& to) {
  const int64_t rows = int64_t(to.Y) - from.Y;  // >= 1 whenever an edge is set up
  const int16_t dx = EdgeXDifference(from, to);
  e.X = EdgeStartX(from);
  const __m128i a = VertexLanes(from);
  const __m128i difference = MovingLanes(_mm_sub_epi16(VertexLanes(to), a));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(e.Lanes), _mm_slli_epi16(a, kLaneShift));
  const __m128i low = WidenLow(difference, kLaneShift);    // U, V, 0, 0
  const __m128i high = WidenHigh(difference, kLaneShift);  // blue, green, red, depth
  const __m128 divisor = _mm_set1_ps(float(rows));
  const bool xSingle = std::abs(int32_t(dx)) < kSingleExactColumns;
  // The x numerator rides in the third element, where A2's zero was.
  const __m128i xNumerator = _mm_setr_epi32(0, 0, xSingle ? int32_t(dx) * int32_t(kFixedOne) : 0, 0);
  const __m128i lowQ = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_or_si128(low, xNumerator)), divisor));
  const __m128i highQ = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(high), divisor));
  e.XStep = xSingle ? Fixed16(_mm_cvtsi128_si32(_mm_shuffle_epi32(lowQ, 0xAA)))
                    : EdgeXStep(from, to);
  const __m128i steps = MovingLanes(WrapTo16(lowQ, highQ));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(e.LaneSteps), steps);
}

// The eight lanes in one register: a 16-bit multiply and add wrap as the
// reference's 32-bit ones do in their low halves.
inline void AdvanceEdge(Edge& e, uint64_t rows) {
  e.X = Fixed16(uint32_t(e.X) + uint32_t(rows) * uint32_t(e.XStep));
  __m128i* lanes = reinterpret_cast<__m128i*>(e.Lanes);
  const __m128i steps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.LaneSteps));
  _mm_storeu_si128(lanes, _mm_add_epi16(_mm_loadu_si128(lanes), _mm_mullo_epi16(steps, _mm_set1_epi16(int16_t(rows)))));
}

inline bool Gradients(const Edge& shortEdge, const Edge& longEdge, Lane88 (&gradients)[kLaneCount]) {
  if (shortEdge.XStep == longEdge.XStep) return false;
  const int64_t dxStep = int64_t(shortEdge.XStep) - longEdge.XStep;
  const __m128i difference =
      _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(shortEdge.LaneSteps)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(longEdge.LaneSteps)));
  const __m128d divisor = _mm_set1_pd(double(dxStep));
  // The numerators reach 2^31 and the divisor 2^33: double division. A2 and
  // A3 step by 0 on both edges, so their quotients are 0.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(gradients),
                   WrapTo16(TwoQuotients(WidenLow(difference, kFixedShift), divisor),
                            FourQuotients(WidenHigh(difference, kFixedShift), divisor)));
  return true;
}

#else

inline void SetupEdge(Edge& e, const ScreenVertex& from, const ScreenVertex& to) { SetupEdgeReference(e, from, to); }
inline void AdvanceEdge(Edge& e, uint64_t rows) { AdvanceEdgeReference(e, rows); }
inline bool Gradients(const Edge& shortEdge, const Edge& longEdge, Lane88 (&gradients)[kLaneCount]) {
  return GradientsReference(shortEdge, longEdge, gradients);
}

#endif

}  // namespace qb
