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
#include <utility>

#include "raster/edge_setup.h"
#include "raster/raster.h"
#include "raster/raster_local.h"
#include "raster/span_kernels.h"

namespace qb {

namespace {

constexpr int kShadingModes = 3;           // ShadingMode 0 (flat texture), 1, 2 (shaded)
constexpr int kSpanModeCount = 8 * kShadingModes;

// The two edges of a half that last had gradients, when those gradients have
// not been worked out yet (see DrawsNothing).
struct PendingGradients {
  bool Active;
  ScreenVertex ShortFrom, ShortTo, LongFrom, LongTo;
};

// Shared by DrawTriangle and the span routines for the triangle being drawn.
// Gradients outlive the triangle: a half whose two x steps are equal keeps
// the gradients last computed, even those of an earlier triangle.
struct TriangleState {
  Edge Long;   // A -> C
  Edge Short;  // A -> B, then B -> C
  Lane88 Gradients[kLaneCount];  // per pixel, unless Pending says otherwise
  PendingGradients Pending;
  bool Scan = true;  // see ScanTrianglesForPixels
};
TriangleState Tri;

void StepEdge(Edge& e) {
  e.X = Fixed16(uint32_t(e.X) + uint32_t(e.XStep));
  for (int k = 0; k < kLaneCount; ++k) e.Lanes[k] = Lane88(e.Lanes[k] + e.LaneSteps[k]);
}

void ComputeGradients() {
  if (Gradients(Tri.Short, Tri.Long, Tri.Gradients)) Tri.Pending.Active = false;
}

// The gradients a pending half leaves, before any pixel is drawn with them.
void ResolveGradients() {
  PendingGradients& p = Tri.Pending;
  if (!p.Active) return;
  p.Active = false;
  Edge shortEdge, longEdge;
  SetupEdge(shortEdge, p.ShortFrom, p.ShortTo);
  SetupEdge(longEdge, p.LongFrom, p.LongTo);
  Gradients(shortEdge, longEdge, Tri.Gradients);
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
  ResolveGradients();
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

bool StandardSpan(SpanRoutine span) {
  return span == SpanTextureShadedDepth || span == SpanTextureShadedAdd || span == SpanTextureShaded ||
         span == SpanTexture;
}

// A triangle with at most this many rows inside the target is first walked
// by its columns alone, to learn whether it draws anything at all. Most
// faces of a distant mesh have one or two; for taller ones, which mostly
// draw, the walk would be wasted.
constexpr int64_t kScanRows = 2;

// Whether a row between columns colA and colB holds a pixel inside the
// target, as the row walk of the span kernels decides it: the right column,
// clipped to the width, lies beyond the left one, clipped to 0.
bool RowHasPixel(int32_t colA, int32_t colB) {
  return std::min(std::max(colA, colB), Raster.Target.Width) > std::max(std::min(colA, colB), 0);
}

// Whether rows top..bottom-1 of a half, clipped to the target, hold a pixel
// between the two edges.
bool HalfDrawsAny(int64_t top, int64_t bottom, uint32_t shortX, Fixed16 shortStep, uint32_t longX, Fixed16 longStep) {
  const RenderTarget& t = Raster.Target;
  const int64_t first = std::max<int64_t>(top, 0);
  const int64_t end = std::min<int64_t>(bottom, t.Height);
  if (first > top) {
    shortX += uint32_t(first - top) * uint32_t(shortStep);
    longX += uint32_t(first - top) * uint32_t(longStep);
  }
  for (int64_t y = first; y < end; ++y) {
    if (RowHasPixel(int32_t(shortX) >> kFixedShift, int32_t(longX) >> kFixedShift)) return true;
    shortX += uint32_t(shortStep);
    longX += uint32_t(longStep);
  }
  return false;
}

// The row a triangle that draws nothing leaves in Target.Row, drawn in full
// or passed over: the one after its last visible row (its rows sorted, some
// inside the target). It has one unless the triangle ends at row 0.
void LeaveRowAfter(int32_t bottom) {
  if (bottom > 0) Raster.Target.Row = std::min(bottom, Raster.Target.Height);
}

// Most faces of a distant mesh cover a row or two and no pixel. For such a
// triangle (a, b, c sorted by Y, with rows inside the target) this finds
// out from the columns alone, before any lane is set up, and leaves what
// drawing it would have left: the row after its last visible row, and its
// gradients, recorded as the edges that would compute them, so that the
// divisions are done only if a later half draws with those gradients.
// False (nothing changed) when the triangle draws or has more rows than
// kScanRows inside the target.
bool DrawsNothing(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  const int32_t height = Raster.Target.Height;
  const int64_t upperRows = int64_t(b.Y) - a.Y;
  const auto visible = [height](int64_t top, int64_t bottom) {
    return std::max<int64_t>(std::min<int64_t>(bottom, height) - std::max<int64_t>(top, 0), 0);
  };
  const int64_t upperVisible = visible(a.Y, b.Y), lowerVisible = visible(b.Y, c.Y);
  PendingGradients& p = Tri.Pending;
  const auto leaveRow = [&] { LeaveRowAfter(c.Y); };

  // Corners in one column were passed over before (PassOverColumnTriangle).
  // Most of the rest are one row high, decided without a division: over one
  // row an x step is the x difference itself, so two steps differ exactly
  // when the far ends of their edges do.
  if (upperVisible + lowerVisible > kScanRows) return false;
  const uint16_t ax = uint16_t(a.X), bx = uint16_t(b.X), cx = uint16_t(c.X);
  if (int64_t(c.Y) - a.Y == 1 && upperVisible + lowerVisible == 1) {
    if (upperRows == 1) {
      // The upper half's one row, where both edges start at a: no width.
      if (bx != cx) p = PendingGradients{true, a, b, a, c};
    } else {
      // The lower half's one row, from b to a.
      if (RowHasPixel(int16_t(ax), int16_t(bx))) return false;
      if (ax != bx) p = PendingGradients{true, b, c, a, c};
    }
    leaveRow();
    return true;
  }

  const Fixed16 longStep = EdgeXStep(a, c);
  const uint32_t longX = uint32_t(EdgeStartX(a));
  Fixed16 upperStep = 0, lowerStep = 0;
  if (upperRows > 0) {
    upperStep = EdgeXStep(a, b);
    if (HalfDrawsAny(a.Y, b.Y, longX, upperStep, longX, longStep)) return false;
  }
  if (c.Y > b.Y) {
    lowerStep = EdgeXStep(b, c);
    const uint32_t longAtB = longX + uint32_t(upperRows) * uint32_t(longStep);
    if (HalfDrawsAny(b.Y, c.Y, uint32_t(EdgeStartX(b)), lowerStep, longAtB, longStep)) return false;
  }

  // Nothing drawn: the state the two halves would have left.
  if (upperRows > 0 && upperStep != longStep) p = PendingGradients{true, a, b, a, c};
  if (c.Y > b.Y && upperRows <= 1 && lowerStep != longStep) p = PendingGradients{true, b, c, a, c};
  leaveRow();
  return true;
}

}  // namespace

void ResetTriangleState() {
  UseSpanPath(BestSpanPath());
  Tri = TriangleState{};
  Raster.Target = RenderTarget{};
  Raster.Target.Span = SpanTextureShadedDepth;
}

void ScanTrianglesForPixels(bool on) { Tri.Scan = on; }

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

bool PassOverColumnTriangle(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc) {
  if (uint16_t(xa) != uint16_t(xb) || uint16_t(xb) != uint16_t(xc)) return false;
  const RenderTarget& t = Raster.Target;
  if (!Tri.Scan || !StandardSpan(t.Span) || t.Buffer == nullptr || Raster.CurrentTexture == nullptr) return false;
  // One column: every row has no width and every x step is 0, at any
  // height, so no gradients are left either.
  const int32_t top = std::min(ya, std::min(yb, yc)), bottom = std::max(ya, std::max(yb, yc));
  if (top == bottom || top >= t.Height || bottom < 0) return true;  // outside the target's rows: nothing at all
  LeaveRowAfter(bottom);
  return true;
}

void DrawTriangle(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r) {
  if (PassOverColumnTriangle(p.X, p.Y, q.X, q.Y, r.X, r.Y)) return;
  const ScreenVertex* a = &p;
  const ScreenVertex* b = &q;
  const ScreenVertex* c = &r;
  if (b->Y < a->Y) std::swap(a, b);
  if (c->Y < b->Y) std::swap(b, c);
  if (b->Y < a->Y) std::swap(a, b);
  if (a->Y == c->Y || a->Y >= Raster.Target.Height || c->Y < 0) return;
  const SpanRoutine span = Raster.Target.Span;
  if (span == nullptr || Raster.Target.Buffer == nullptr || Raster.CurrentTexture == nullptr) return;
  if (Tri.Scan && StandardSpan(span) && DrawsNothing(*a, *b, *c)) return;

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
