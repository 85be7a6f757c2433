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
#include <utility>

#include "raster/raster.h"
#include "raster/raster_local.h"

namespace qb {

namespace {

using Fixed16 = int32_t;  // 16.16 edge position
using Lane88 = uint16_t;  // 8.8 attribute lane, wraps modulo 2^16

constexpr int kFixedShift = 16;          // 16.16: column = x >> 16
constexpr int64_t kFixedOne = 65536;     // 1.0 in 16.16
constexpr int kLaneShift = 8;            // 8.8: attribute byte = lane >> 8
constexpr int kLaneCount = 8;
constexpr uint32_t kLaneIntMask = 0xFF00;  // integer byte of a lane, in place
constexpr uint32_t kByteMask = 0xFF;
constexpr Pixel kDepthByteMask = 0xFF000000u;  // byte 3 of a Pixel in place
constexpr int kGreenShift = 8, kRedShift = 16, kDepthShift = 24;  // byte positions in a Pixel
constexpr int kShadingModes = 3;           // ShadingMode 0 (flat texture), 1, 2 (shaded)
constexpr int kSpanModeCount = 8 * kShadingModes;

// Lane order: group T (U, V, A2, A3) then group S (red, green, blue, depth).
enum LaneIndex { kLaneU, kLaneV, kLaneA2, kLaneA3, kLaneRed, kLaneGreen, kLaneBlue, kLaneDepth };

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

std::array<uint8_t, kLaneCount> VertexBytes(const ScreenVertex& v) {
  return {v.U, v.V, v.A2, v.A3, v.ShadeRed, v.ShadeGreen, v.ShadeBlue, v.Depth};
}

void SetupEdge(Edge& e, const ScreenVertex& from, const ScreenVertex& to) {
  const int64_t rows = int64_t(to.Y) - from.Y;  // >= 1 whenever an edge is set up
  const int16_t fromX = int16_t(uint16_t(from.X));
  const int16_t dx = int16_t(uint16_t(uint16_t(to.X) - uint16_t(from.X)));
  e.X = Fixed16(fromX) * Fixed16(kFixedOne);
  e.XStep = Fixed16(dx * kFixedOne / rows);
  const auto a = VertexBytes(from);
  const auto b = VertexBytes(to);
  for (int k = 0; k < kLaneCount; ++k) {
    e.Lanes[k] = Lane88(a[k] << kLaneShift);
    e.LaneSteps[k] = Lane88((int64_t(b[k] << kLaneShift) - int64_t(a[k] << kLaneShift)) / rows);
  }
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
  for (int k = 0; k < kLaneCount; ++k) {
    const int16_t dLane = int16_t(Lane88(Tri.Short.LaneSteps[k] - Tri.Long.LaneSteps[k]));
    Tri.Gradients[k] = Lane88(dLane * kFixedOne / dxStep);
  }
}

// Rows top..bottom-1 through `span`, clipped to the target's rows.
void WalkHalf(SpanRoutine span, int64_t top, int64_t bottom) {
  const int64_t first = std::max<int64_t>(top, 0);
  const int64_t end = std::min<int64_t>(bottom, Raster.Target.Height);
  if (first >= end) return;
  if (first > top) {
    AdvanceEdge(Tri.Short, uint64_t(first - top));
    AdvanceEdge(Tri.Long, uint64_t(first - top));
  }
  Raster.Target.Row = int32_t(first);  // each span call moves it on one row
  for (int64_t y = first; y < end; ++y) {
    span(Tri.Short.X, Tri.Long.X);
    StepEdge(Tri.Short);
    StepEdge(Tri.Long);
  }
}

// ---------------------------------------------------------------------------
// Span routines. One template per pixel rule; the rule is fixed per triangle
// by the function pointer, the loop body has no branches but the depth test.
// Lanes run in 32-bit accumulators: bits 8..15 of a 32-bit sum equal the
// integer byte of the 16-bit wrapping sum.
// ---------------------------------------------------------------------------

enum class PixelRule { Texture, Shaded, ShadedDepth, ShadedAdd };

inline uint32_t ShadeByte(uint32_t shadeLane, Pixel texel, int shift) {
  return MulTable[(shadeLane & kLaneIntMask) | (texel >> shift & kByteMask)];
}

template <PixelRule Rule>
void SpanImpl(int32_t xa, int32_t xb) {
  RenderTarget& t = Raster.Target;
  const int32_t y = t.Row;
  t.Row = int32_t(uint32_t(y) + 1);
  if (y < 0 || y >= t.Height) return;

  const int32_t colA = xa >> kFixedShift;
  const int32_t colB = xb >> kFixedShift;
  int32_t left, right;
  const Lane88* lanes;
  if (colA >= colB) {
    left = colB, right = colA, lanes = Tri.Long.Lanes;
  } else {
    left = colA, right = colB, lanes = Tri.Short.Lanes;
  }
  if (right < 0 || left >= t.Width) return;
  right = std::min(right, t.Width);

  const Lane88* g = Tri.Gradients;
  uint32_t u = lanes[kLaneU], v = lanes[kLaneV];
  uint32_t red = lanes[kLaneRed], green = lanes[kLaneGreen];
  uint32_t blue = lanes[kLaneBlue], depth = lanes[kLaneDepth];
  if (left < 0) {
    const uint32_t skip = uint32_t(-left);
    u += skip * g[kLaneU], v += skip * g[kLaneV];
    red += skip * g[kLaneRed], green += skip * g[kLaneGreen];
    blue += skip * g[kLaneBlue], depth += skip * g[kLaneDepth];
    left = 0;
  }
  const int32_t count = right - left;
  if (count <= 0) return;

  const uint32_t du = g[kLaneU], dv = g[kLaneV];
  const uint32_t dRed = g[kLaneRed], dGreen = g[kLaneGreen];
  const uint32_t dBlue = g[kLaneBlue], dDepth = g[kLaneDepth];
  const Pixel* tex = Raster.CurrentTexture;
  Pixel* dst = t.Buffer + size_t(y) * size_t(t.Width) + size_t(left);

  for (int32_t i = 0; i < count; ++i) {
    const Pixel texel = tex[(v & kLaneIntMask) | (u >> kLaneShift & kByteMask)];
    if constexpr (Rule == PixelRule::Texture) {
      dst[i] = texel;
    } else {
      const uint32_t d = depth >> kLaneShift & kByteMask;
      const Pixel old = dst[i];
      const bool pass = Rule == PixelRule::Shaded || d <= PixelDepth(old);
      if (pass) {
        const uint32_t sb = ShadeByte(blue, texel, 0);
        const uint32_t sg = ShadeByte(green, texel, kGreenShift);
        const uint32_t sr = ShadeByte(red, texel, kRedShift);
        const Pixel colour = sb | sg << kGreenShift | sr << kRedShift;
        if constexpr (Rule == PixelRule::Shaded) {
          dst[i] = colour | (old & kDepthByteMask);
        } else if constexpr (Rule == PixelRule::ShadedDepth) {
          dst[i] = colour | d << kDepthShift;
        } else {
          dst[i] = SatAdd(uint8_t(sb), PixelBlue(old)) |
                   Pixel(SatAdd(uint8_t(sg), PixelGreen(old))) << kGreenShift |
                   Pixel(SatAdd(uint8_t(sr), PixelRed(old))) << kRedShift | (old & kDepthByteMask);
        }
      }
      red += dRed, green += dGreen, blue += dBlue, depth += dDepth;
    }
    u += du, v += dv;
  }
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
}  // namespace

void ResetTriangleState() {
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
