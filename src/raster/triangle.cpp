// The triangle rasteriser and its four span routines: all 3D surfaces reach
// the render target through DrawTriangle here.
//
// Fixed-point formats and their rounding:
//   Fixed16 - 16.16 edge x; the column is the high half (floor). Vertex X is
//             taken as its low 16 bits and X differences wrap to 16 bits.
//   Lane88  - 8.8 attribute lane; the attribute byte is the high byte. Lanes
//             and their steps wrap modulo 2^16, so U and V repeat the texture.
//   Steps   - per-row steps and per-pixel gradients are quotients truncated
//             toward zero, then wrapped into their 32-bit (x) or 16-bit (lane)
//             register.
//
// Out-of-range input. The rasteriser never faults and never writes outside
// the target, whatever the vertices hold:
//   - Y is a full 32-bit value and row differences are exact (no 16-bit
//     wrap): a triangle taller than 65535 rows is the triangle its vertices
//     describe, clipped to the target. Rows above the target are skipped by
//     advancing the edges n steps at once (n * step modulo the register
//     width, which equals n single wrapping additions), rows below are never
//     visited, so a tall triangle costs only its visible rows.
//   - The x-step and lane-step divisions have a positive row count as divisor,
//     so they cannot fault; -32768 * 65536 / 1 still fits 32 bits.
//   - The gradient divides by the exact (64-bit) difference of the two x
//     steps; the quotient (which can reach 2^31 for the thinnest slivers)
//     wraps into the 16-bit lane like every other lane value. Equal x steps
//     skip the division and keep the previous gradients.
//   - X differences beyond 16 bits wrap, as the 16.16 edge format demands:
//     such an edge runs the other way round the 16-bit circle and the spans
//     are clipped like any other.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include "raster/raster.h"
#include "raster/raster_local.h"
#include "raster/span_kernels.h"

namespace qb {

namespace {

using Fixed16 = int32_t;  // 16.16 edge position
using Lane88 = uint16_t;  // 8.8 attribute lane, wraps modulo 2^16

constexpr int64_t kFixedOne = 65536;     // 1.0 in 16.16
constexpr int kLaneShift = 8;            // 8.8: attribute byte = lane >> 8
constexpr int kLaneCount = 8;
constexpr int kShadingModes = 3;           // ShadingMode 0 (flat texture), 1, 2 (shaded)
constexpr int kSpanModeCount = 8 * kShadingModes;

// Lane order: group T (U, V, A2, A3) then group S in Pixel byte order (blue,
// green, red, depth), so that U, V and the S group load as the packed groups
// the span kernels take (SpanRow).
enum LaneIndex { kLaneU, kLaneV, kLaneA2, kLaneA3, kLaneBlue, kLaneGreen, kLaneRed, kLaneDepth };

struct Edge {
  Fixed16 X;
  Fixed16 XStep;  // per row
  Lane88 Lanes[kLaneCount];
  Lane88 LaneSteps[kLaneCount];  // per row
};

// Shared by DrawTriangle and the span routines for the triangle being drawn.
// Gradients outlive the triangle: a half whose two x steps are equal keeps
// the gradients last computed, even those of an earlier triangle.
struct TriangleState {
  Edge Long;   // A -> C
  Edge Short;  // A -> B, then B -> C
  Lane88 Gradients[kLaneCount];  // per pixel
};
TriangleState Tri;


#if defined(__SSE2__)
constexpr int kFixedShift = 16;  // 16.16: times kFixedOne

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

// TruncatingDivide of four int32 numerators by one divisor, as 32-bit
// results. A quotient of 2^31 (the most negative lane difference over -1)
// converts to 0x80000000, whose low 16 bits are those of 2^31.
inline __m128i Quotients(__m128i numerators, __m128d divisor) {
  const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(numerators), divisor));
  const __m128i high = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(numerators, 0xEE)), divisor));
  return _mm_unpacklo_epi64(low, high);
}

// Eight 32-bit values wrapped into 16-bit lanes.
inline __m128i WrapTo16(__m128i low, __m128i high) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16), _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
}
#endif

void SetupEdge(Edge& e, const ScreenVertex& from, const ScreenVertex& to) {
  const int64_t rows = int64_t(to.Y) - from.Y;  // >= 1 whenever an edge is set up
  const int16_t fromX = int16_t(uint16_t(from.X));
  const int16_t dx = int16_t(uint16_t(uint16_t(to.X) - uint16_t(from.X)));
  e.X = Fixed16(fromX) * Fixed16(kFixedOne);
  e.XStep = Fixed16(TruncatingDivide(dx * kFixedOne, rows));
#if defined(__SSE2__)
  // All eight lanes at once, with the arithmetic of the loop below.
  const __m128i a = VertexLanes(from);
  const __m128i difference = _mm_sub_epi16(VertexLanes(to), a);
  const __m128d divisor = _mm_set1_pd(double(rows));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(e.Lanes), _mm_slli_epi16(a, kLaneShift));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(e.LaneSteps),
                   WrapTo16(Quotients(WidenLow(difference, kLaneShift), divisor),
                            Quotients(WidenHigh(difference, kLaneShift), divisor)));
#else
  auto bytes = [](const ScreenVertex& v) {
    return std::array<uint8_t, kLaneCount>{v.U, v.V, v.A2, v.A3, v.ShadeBlue, v.ShadeGreen, v.ShadeRed, v.Depth};
  };
  constexpr int32_t kLaneOne = 256;  // 1.0 in 8.8
  const auto a = bytes(from);
  const auto b = bytes(to);
  // TruncatingDivide spelled out: a lane difference is within +-65280, so
  // are the quotients, and they convert through int32.
  const double divisor = double(rows);
  for (int k = 0; k < kLaneCount; ++k) {
    e.Lanes[k] = Lane88(a[k] << kLaneShift);
    e.LaneSteps[k] = Lane88(int32_t(double((int32_t(b[k]) - int32_t(a[k])) * kLaneOne) / divisor));
  }
#endif
}

// n single steps at once; exact because every register wraps.
void AdvanceEdge(Edge& e, uint64_t rows) {
  e.X = Fixed16(uint32_t(e.X) + uint32_t(rows) * uint32_t(e.XStep));
  const uint32_t n16 = uint16_t(rows);
  for (int k = 0; k < kLaneCount; ++k) e.Lanes[k] = Lane88(e.Lanes[k] + n16 * e.LaneSteps[k]);
}

void StepEdge(Edge& e) {
  e.X = Fixed16(uint32_t(e.X) + uint32_t(e.XStep));
  for (int k = 0; k < kLaneCount; ++k) e.Lanes[k] = Lane88(e.Lanes[k] + e.LaneSteps[k]);
}

void ComputeGradients() {
  if (Tri.Short.XStep == Tri.Long.XStep) return;  // degenerate half: keep the last gradients
  const int64_t dxStep = int64_t(Tri.Short.XStep) - Tri.Long.XStep;
#if defined(__SSE2__)
  // All eight lanes at once, with the arithmetic of the loop below.
  const __m128i difference = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Tri.Short.LaneSteps)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(Tri.Long.LaneSteps)));
  const __m128d divisor = _mm_set1_pd(double(dxStep));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Tri.Gradients),
                   WrapTo16(Quotients(WidenLow(difference, kFixedShift), divisor),
                            Quotients(WidenHigh(difference, kFixedShift), divisor)));
#else
  for (int k = 0; k < kLaneCount; ++k) {
    const int16_t dLane = int16_t(Lane88(Tri.Short.LaneSteps[k] - Tri.Long.LaneSteps[k]));
    Tri.Gradients[k] = Lane88(TruncatingDivide(dLane * kFixedOne, dxStep));
  }
#endif
}

// ---------------------------------------------------------------------------
// Span routines. One per pixel rule; the rule is fixed per triangle by the
// function pointer. DrawTriangle hands each half's rows at once to the half
// kernel of the rule, in the set RasterInit chose (span_kernels.h); a span
// routine called on its own draws its one row the same way.
// ---------------------------------------------------------------------------

template <PixelRule Rule>
HalfKernel KernelOf(const SpanKernelSet& set) {
  if constexpr (Rule == PixelRule::Texture) return set.Texture;
  if constexpr (Rule == PixelRule::Shaded) return set.Shaded;
  if constexpr (Rule == PixelRule::ShadedDepth) return set.ShadedDepth;
  return set.ShadedAdd;
}

// A target that holds the texture is drawn one pixel at a time, so that a
// texel written earlier in a row is read back as the reference loop does.
const SpanKernelSet& KernelsFor(const RenderTarget& t, const Pixel* texture) {
  const uintptr_t tex = reinterpret_cast<uintptr_t>(texture);
  const uintptr_t dst = reinterpret_cast<uintptr_t>(t.Buffer);
  const size_t targetBytes = sizeof(Pixel) * size_t(t.Width) * size_t(t.Height);
  const bool overlap = dst < tex + sizeof(Pixel) * kTexturePixels && tex < dst + targetBytes;
  return overlap ? ScalarSpanKernels : ActiveSpanKernels;
}

// An edge's lanes as the kernels take them: U and V, and the S group, load
// whole from the lane arrays (see LaneIndex).
EdgeLanes LanesOf(const Edge& e, Fixed16 x) {
  EdgeLanes l;
  l.X = x;
  l.XStep = e.XStep;
  std::memcpy(&l.T, e.Lanes + kLaneU, sizeof l.T);
  std::memcpy(&l.TStep, e.LaneSteps + kLaneU, sizeof l.TStep);
  std::memcpy(&l.S, e.Lanes + kLaneBlue, sizeof l.S);
  std::memcpy(&l.SStep, e.LaneSteps + kLaneBlue, sizeof l.SStep);
  return l;
}

// Rows first..end-1, inside the target, between the short edge starting at
// shortX and the long edge starting at longX, with the edges' lanes.
template <PixelRule Rule>
void DrawRows(int32_t first, int32_t end, Fixed16 shortX, Fixed16 longX) {
  const RenderTarget& t = Raster.Target;
  HalfSpans h;
  h.Buffer = t.Buffer;
  h.Width = t.Width;
  h.Texture = Raster.CurrentTexture;
  h.FirstRow = first;
  h.EndRow = end;
  h.Short = LanesOf(Tri.Short, shortX);
  h.Long = LanesOf(Tri.Long, longX);
  std::memcpy(&h.GradientT, Tri.Gradients + kLaneU, sizeof h.GradientT);
  std::memcpy(&h.GradientS, Tri.Gradients + kLaneBlue, sizeof h.GradientS);
  KernelOf<Rule>(KernelsFor(t, h.Texture))(h);
}

// A span routine called on its own draws the row Target.Row names.
template <PixelRule Rule>
void SpanImpl(int32_t xa, int32_t xb) {
  RenderTarget& t = Raster.Target;
  const int32_t y = t.Row;
  t.Row = int32_t(uint32_t(y) + 1);
  if (y < 0 || y >= t.Height) return;
  DrawRows<Rule>(y, y + 1, xa, xb);
}

// Rows first..end-1 (inside the target) of one of the four routines: what
// calling it once per row would draw, leaving the edges and Target.Row as
// those calls would.
template <PixelRule Rule>
void DrawHalf(int64_t first, int64_t end) {
  DrawRows<Rule>(int32_t(first), int32_t(end), Tri.Short.X, Tri.Long.X);
  AdvanceEdge(Tri.Short, uint64_t(end - first));
  AdvanceEdge(Tri.Long, uint64_t(end - first));
  Raster.Target.Row = int32_t(end);
}

constexpr SpanRoutine SpanForIndex(int index) {
  const int shadingMode = index / 8;
  const bool depthFlag = (index & 2) != 0;
  const bool blend = (index & 1) != 0;
  // Bit 2 (the face texture flag) takes part in the index but never changes the routine.
  if (blend) return SpanTextureShadedAdd;
  if (depthFlag) return SpanTextureShadedDepth;
  return shadingMode == 0 ? SpanTexture : SpanTextureShaded;
}

constexpr auto BuildSpanTable() {
  std::array<SpanRoutine, kSpanModeCount> table{};
  for (int i = 0; i < kSpanModeCount; ++i) table[i] = SpanForIndex(i);
  return table;
}

}  // namespace

void SpanTexture(int32_t xa, int32_t xb) { SpanImpl<PixelRule::Texture>(xa, xb); }
void SpanTextureShaded(int32_t xa, int32_t xb) { SpanImpl<PixelRule::Shaded>(xa, xb); }
void SpanTextureShadedDepth(int32_t xa, int32_t xb) { SpanImpl<PixelRule::ShadedDepth>(xa, xb); }
void SpanTextureShadedAdd(int32_t xa, int32_t xb) { SpanImpl<PixelRule::ShadedAdd>(xa, xb); }

namespace {
constexpr std::array<SpanRoutine, kSpanModeCount> kSpanTable = BuildSpanTable();

// Rows top..bottom-1 through `span`, clipped to the target's rows.
void WalkHalf(SpanRoutine span, int64_t top, int64_t bottom) {
  const int64_t first = std::max<int64_t>(top, 0);
  const int64_t end = std::min<int64_t>(bottom, Raster.Target.Height);
  if (first >= end) return;
  if (first > top) {
    AdvanceEdge(Tri.Short, uint64_t(first - top));
    AdvanceEdge(Tri.Long, uint64_t(first - top));
  }
  if (span == SpanTextureShadedDepth) return DrawHalf<PixelRule::ShadedDepth>(first, end);
  if (span == SpanTextureShadedAdd) return DrawHalf<PixelRule::ShadedAdd>(first, end);
  if (span == SpanTextureShaded) return DrawHalf<PixelRule::Shaded>(first, end);
  if (span == SpanTexture) return DrawHalf<PixelRule::Texture>(first, end);
  Raster.Target.Row = int32_t(first);  // each span call moves it on one row
  for (int64_t y = first; y < end; ++y) {
    span(Tri.Short.X, Tri.Long.X);
    StepEdge(Tri.Short);
    StepEdge(Tri.Long);
  }
}

}  // namespace

void ResetTriangleState() {
  UseSpanPath(BestSpanPath());
  Tri = TriangleState{};
  Raster.Target = RenderTarget{};
  Raster.Target.Span = SpanTextureShadedDepth;
}

void SetRenderTarget(int32_t width, int32_t height, Pixel* buffer) {
  RenderTarget& t = Raster.Target;
  t.Width = std::max(width, 0);
  t.Height = std::max(height, 0);
  t.Buffer = buffer;
  t.Span = SpanTextureShadedDepth;
  t.Row = 0;
}

void SelectSpanMode(uint8_t shadingMode, uint8_t faceTexture, uint8_t depthFlag, uint8_t blend) {
  // Only modes 0..2 exist; a larger value from a model file picks the shaded
  // routines instead of reading past the table.
  const int mode = std::min<int>(shadingMode, kShadingModes - 1);
  const int index = 8 * mode + 4 * (faceTexture != 0) + 2 * (depthFlag != 0) + (blend != 0);
  Raster.Target.Span = kSpanTable[index];
}

void DrawTriangle(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r) {
  const ScreenVertex* a = &p;
  const ScreenVertex* b = &q;
  const ScreenVertex* c = &r;
  if (b->Y < a->Y) std::swap(a, b);
  if (c->Y < b->Y) std::swap(b, c);
  if (b->Y < a->Y) std::swap(a, b);
  if (a->Y == c->Y || a->Y >= Raster.Target.Height || c->Y < 0) return;
  const SpanRoutine span = Raster.Target.Span;
  if (span == nullptr || Raster.Target.Buffer == nullptr || Raster.CurrentTexture == nullptr) return;

  SetupEdge(Tri.Long, *a, *c);
  const int64_t upperRows = int64_t(b->Y) - a->Y;
  if (upperRows > 0) {
    SetupEdge(Tri.Short, *a, *b);
    ComputeGradients();
    Edge longAtB = Tri.Long;
    AdvanceEdge(longAtB, uint64_t(upperRows));
    WalkHalf(span, a->Y, b->Y);
    Tri.Long = longAtB;
  }
  if (c->Y > b->Y) {
    SetupEdge(Tri.Short, *b, *c);
    // A one-row upper half gives poor gradients; the lower half's pair is used instead.
    if (upperRows <= 1) ComputeGradients();
    WalkHalf(span, b->Y, c->Y);
  }
}

}  // namespace qb
