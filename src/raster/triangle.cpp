// The triangle rasteriser: all 3D surfaces reach the render target through
// DrawTriangle here. The span routine is the current pixel rule's half
// kernel of the installed path (span_kernels.h), picked once per triangle.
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

// The triangle being drawn. Gradients outlive the triangle: a half whose two x steps are equal keeps
// the gradients last computed, even those of an earlier triangle.
struct TriangleState {
  Edge Long;   // A -> C
  Edge Short;  // A -> B, then B -> C
  Lane88 Gradients[kLaneCount];  // per pixel, unless Pending says otherwise
  PendingGradients Pending;
  bool Scan = true;  // see ScanTrianglesForPixels
};
TriangleState Tri;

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
// Span routines: each half's rows go at once to the half kernel of the rule.
// ---------------------------------------------------------------------------

// A target that holds the texture is drawn one pixel at a time, so that a
// texel written earlier in a row is read back as the reference loop does.
HalfKernel KernelFor(const RenderTarget& t, const Pixel* texture) {
  const uintptr_t tex = reinterpret_cast<uintptr_t>(texture);
  const uintptr_t dst = reinterpret_cast<uintptr_t>(t.Buffer);
  const size_t targetBytes = sizeof(Pixel) * size_t(t.Width) * size_t(t.Height);
  const bool overlap = dst < tex + sizeof(Pixel) * kTexturePixels && tex < dst + targetBytes;
  return (overlap ? ScalarSpanKernels : ActiveSpanKernels).Of(t.Span);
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
void DrawRows(HalfKernel kernel, int32_t first, int32_t end, Fixed16 shortX, Fixed16 longX) {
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
  kernel(h);
}

constexpr PixelRule RuleForIndex(int index) {
  const int shadingMode = index / 8;
  const bool depthFlag = (index & 2) != 0;
  const bool blend = (index & 1) != 0;
  // Bit 2 (the face texture flag) takes part in the index but never changes the rule.
  if (blend) return PixelRule::ShadedAdd;
  if (depthFlag) return PixelRule::ShadedDepth;
  return shadingMode == 0 ? PixelRule::Texture : PixelRule::Shaded;
}

constexpr auto BuildSpanTable() {
  std::array<PixelRule, kSpanModeCount> table{};
  for (int i = 0; i < kSpanModeCount; ++i) table[i] = RuleForIndex(i);
  return table;
}
constexpr std::array<PixelRule, kSpanModeCount> kSpanTable = BuildSpanTable();

// Rows top..bottom-1 of a half, clipped to the target's rows.
void WalkHalf(HalfKernel kernel, int64_t top, int64_t bottom) {
  const int64_t first = std::max<int64_t>(top, 0);
  const int64_t end = std::min<int64_t>(bottom, Raster.Target.Height);
  if (first >= end) return;
  if (first > top) {
    AdvanceEdge(Tri.Short, uint64_t(first - top));
    AdvanceEdge(Tri.Long, uint64_t(first - top));
  }
  DrawRows(kernel, int32_t(first), int32_t(end), Tri.Short.X, Tri.Long.X);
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

// Most faces of a distant mesh cover a row or two and no pixel. For such a
// triangle (a, b, c sorted by Y, with rows inside the target) this finds
// out from the columns alone, before any lane is set up, and leaves what
// drawing it would have left: its gradients, recorded as the edges that
// would compute them, so that the divisions are done only if a later half
// draws with those gradients.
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
  return true;
}

}  // namespace

void ResetTriangleState() {
  Tri = TriangleState{};
  Raster.Target = RenderTarget{};
  Raster.Target.Span = PixelRule::ShadedDepth;
}

void ScanTrianglesForPixels(bool on) { Tri.Scan = on; }

void SetRenderTarget(int32_t width, int32_t height, Pixel* buffer) {
  RenderTarget& t = Raster.Target;
  t.Width = std::max(width, 0);
  t.Height = std::max(height, 0);
  t.Buffer = buffer;
  t.Span = PixelRule::ShadedDepth;
}

void SelectSpanMode(uint8_t shadingMode, uint8_t faceTexture, uint8_t depthFlag, uint8_t blend) {
  // Only modes 0..2 exist; a larger value from a model file picks the shaded
  // rules instead of reading past the table.
  const int mode = std::min<int>(shadingMode, kShadingModes - 1);
  const int index = 8 * mode + 4 * (faceTexture != 0) + 2 * (depthFlag != 0) + (blend != 0);
  Raster.Target.Span = kSpanTable[index];
}

bool PassOverColumnTriangle(int32_t xa, int32_t xb, int32_t xc) {
  // One column: every row has no width and every x step is 0, at any
  // height, so no gradients are left either: nothing to draw or to leave.
  return Tri.Scan && uint16_t(xa) == uint16_t(xb) && uint16_t(xb) == uint16_t(xc);
}

void DrawTriangle(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r) {
  if (PassOverColumnTriangle(p.X, q.X, r.X)) return;
  const ScreenVertex* a = &p;
  const ScreenVertex* b = &q;
  const ScreenVertex* c = &r;
  if (b->Y < a->Y) std::swap(a, b);
  if (c->Y < b->Y) std::swap(b, c);
  if (b->Y < a->Y) std::swap(a, b);
  if (a->Y == c->Y || a->Y >= Raster.Target.Height || c->Y < 0) return;
  if (Raster.Target.Buffer == nullptr || Raster.CurrentTexture == nullptr) return;
  if (Tri.Scan && DrawsNothing(*a, *b, *c)) return;
  const HalfKernel kernel = KernelFor(Raster.Target, Raster.CurrentTexture);

  SetupEdge(Tri.Long, *a, *c);
  const int64_t upperRows = int64_t(b->Y) - a->Y;
  if (upperRows > 0) {
    SetupEdge(Tri.Short, *a, *b);
    ComputeGradients();
    Edge longAtB = Tri.Long;
    AdvanceEdge(longAtB, uint64_t(upperRows));
    WalkHalf(kernel, a->Y, b->Y);
    Tri.Long = longAtB;
  }
  if (c->Y > b->Y) {
    SetupEdge(Tri.Short, *b, *c);
    // A one-row upper half gives poor gradients; the lower half's pair is used instead.
    if (upperRows <= 1) ComputeGradients();
    WalkHalf(kernel, b->Y, c->Y);
  }
}

}  // namespace qb
