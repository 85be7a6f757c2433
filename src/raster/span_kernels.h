// Private to the raster core: the loops behind the four span routines.
//
// DrawTriangle hands each half of a triangle to a half kernel, which walks
// its rows: the columns from the two edges, the clip to the target, the
// lanes of the first drawn pixel, then the pixels of the row. Every kernel
// set draws exactly the pixels of the scalar set, which is the portable path
// and the reference the others are tested against; they share the row walk
// below and differ in how a row's pixels are drawn. The set in use is the
// installed path's (pixel_paths.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "raster/pixel_paths.h"
#include "raster/raster.h"

namespace qb {

// ---------------------------------------------------------------------------
// Lanes
// ---------------------------------------------------------------------------

// Lanes are 8.8 values, each wrapping in 16 bits, packed as the triangle
// edges carry them: the T group as u | v << 16, the S group in Pixel byte
// order as blue | green << 16 | red << 32 | depth << 48. A lane's byte is its
// high byte.
enum TLane { kTLaneU, kTLaneV };
enum SLane { kSLaneBlue, kSLaneGreen, kSLaneRed, kSLaneDepth };
constexpr int kTLanes = 2, kSLanes = 4;
constexpr int kLaneBits = 16;
constexpr uint64_t kLaneMask = 0xFFFF;

constexpr uint32_t LaneOf(uint64_t group, int lane) { return uint32_t(group >> (kLaneBits * lane) & kLaneMask); }

// Every lane of a packed group moved on by n steps, each wrapping in 16 bits.
constexpr uint64_t AdvanceLanes(uint64_t group, uint64_t steps, uint32_t n, int laneCount) {
  uint64_t out = 0;
  for (int k = 0; k < laneCount; ++k) {
    out |= uint64_t((LaneOf(group, k) + n * LaneOf(steps, k)) & kLaneMask) << (kLaneBits * k);
  }
  return out;
}

// One step of every lane at once: the low 15 bits of each lane add without
// reaching the next lane, and the top bit is their carry plus both top bits.
constexpr uint64_t AddLanes(uint64_t a, uint64_t b) {
  constexpr uint64_t kTopBits = 0x8000800080008000u;
  return ((a & ~kTopBits) + (b & ~kTopBits)) ^ ((a ^ b) & kTopBits);
}

// ---------------------------------------------------------------------------
// Half kernels
// ---------------------------------------------------------------------------

// One triangle edge over a half: its 16.16 column and its lanes at the first
// row, and what one row adds to them (the column wrapping in 32 bits).
struct EdgeLanes {
  int32_t X, XStep;
  uint32_t T, TStep;
  uint64_t S, SStep;
};

// Rows FirstRow..EndRow-1 of a triangle half, all inside the target; each
// row runs between the short and the long edge, its lanes starting from the
// edge on the left and moving by the gradients per pixel.
struct HalfSpans {
  Pixel* Buffer;  // the target: rows of Width pixels
  int32_t Width;
  const Pixel* Texture;  // 256x256, texel index v * 256 + u
  int32_t FirstRow, EndRow;
  EdgeLanes Short, Long;
  uint32_t GradientT;
  uint64_t GradientS;
};

using HalfKernel = void (*)(const HalfSpans& half);

// One kernel per pixel rule.
struct SpanKernelSet {
  HalfKernel Texture;      // texel copied whole
  HalfKernel Shaded;       // shaded texel, byte 3 kept
  HalfKernel ShadedDepth;  // shaded texel and depth where depth <= byte 3
  HalfKernel ShadedAdd;    // shaded texel added where depth <= byte 3

  HalfKernel Of(PixelRule rule) const {
    switch (rule) {
      case PixelRule::Texture: return Texture;
      case PixelRule::Shaded: return Shaded;
      case PixelRule::ShadedDepth: return ShadedDepth;
      case PixelRule::ShadedAdd: break;
    }
    return ShadedAdd;
  }
};

// The kernels of the installed path.
extern SpanKernelSet ActiveSpanKernels;

// The kernel sets; each is all null where the build lacks its instructions.
extern const SpanKernelSet ScalarSpanKernels;
extern const SpanKernelSet Sse2SpanKernels;
extern const SpanKernelSet Avx2SpanKernels;
extern const SpanKernelSet Simd128SpanKernels;
// A path's kernel set, whether or not this processor can run it.
const SpanKernelSet& SpanKernelsOf(PixelPath path);

// ---------------------------------------------------------------------------
// The colour multiply without MulTable
// ---------------------------------------------------------------------------

// a * b div 255, truncating, for bytes a and b: MulTable's entry. The
// product x is at most 65025, and for such x (x + 1 + (x >> 8)) >> 8 equals
// x div 255 (a test checks all 65536 pairs), which vector units compute in
// 16-bit lanes without a divide or a lookup.
constexpr uint32_t MulDiv255(uint32_t a, uint32_t b) {
  const uint32_t x = a * b;
  return (x + 1 + (x >> 8)) >> 8;
}

// The same quotient as the high half of a 16-bit multiply, x * 0x8081 >> 23,
// for units with an unsigned high multiply (one instruction fewer).
constexpr uint32_t kDiv255Multiplier = 0x8081;
constexpr int kDiv255HighShift = 7;  // after the 16-bit high half: 23 - 16
constexpr uint32_t MulDiv255High(uint32_t a, uint32_t b) {
  return (a * b * kDiv255Multiplier) >> (16 + kDiv255HighShift);
}

// ---------------------------------------------------------------------------
// The reference row and the shared row walk
// ---------------------------------------------------------------------------

// The pixels of one row, one at a time: what every path must draw. Lanes run
// in 32-bit accumulators (bits 8..15 of a 32-bit sum equal the byte of the
// 16-bit wrapping sum); the loop has no branch but the depth test.
template <PixelRule Rule>
inline void ScalarRow(Pixel* dst, int32_t count, const Pixel* tex, uint32_t t, uint64_t s, uint32_t gradientT,
                      uint64_t gradientS) {
  constexpr int kLaneShift = 8;              // 8.8: attribute byte = lane >> 8
  constexpr uint32_t kLaneIntMask = 0xFF00;  // integer byte of a lane, in place
  constexpr uint32_t kByteMask = 0xFF;
  constexpr Pixel kDepthByteMask = 0xFF000000u;
  constexpr int kGreenShift = 8, kRedShift = 16, kDepthShift = 24;
  auto shade = [](uint32_t shadeLane, Pixel texel, int shift) {
    return uint32_t(MulTable[(shadeLane & kLaneIntMask) | (texel >> shift & kByteMask)]);
  };
  uint32_t u = LaneOf(t, kTLaneU), v = LaneOf(t, kTLaneV);
  uint32_t red = LaneOf(s, kSLaneRed), green = LaneOf(s, kSLaneGreen);
  uint32_t blue = LaneOf(s, kSLaneBlue), depth = LaneOf(s, kSLaneDepth);
  const uint32_t du = LaneOf(gradientT, kTLaneU), dv = LaneOf(gradientT, kTLaneV);
  const uint32_t dRed = LaneOf(gradientS, kSLaneRed), dGreen = LaneOf(gradientS, kSLaneGreen);
  const uint32_t dBlue = LaneOf(gradientS, kSLaneBlue), dDepth = LaneOf(gradientS, kSLaneDepth);

  for (int32_t i = 0; i < count; ++i) {
    const Pixel texel = tex[(v & kLaneIntMask) | (u >> kLaneShift & kByteMask)];
    if constexpr (Rule == PixelRule::Texture) {
      dst[i] = texel;
    } else {
      const uint32_t d = depth >> kLaneShift & kByteMask;
      const Pixel old = dst[i];
      const bool pass = Rule == PixelRule::Shaded || d <= PixelDepth(old);
      if (pass) {
        const uint32_t sb = shade(blue, texel, 0);
        const uint32_t sg = shade(green, texel, kGreenShift);
        const uint32_t sr = shade(red, texel, kRedShift);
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

// The row walk every path shares. A Path supplies its form of an edge's
// lanes (Lanes), what it prepares once per half (Prepared), and:
//   Prepared Prepare(const HalfSpans&)
//   Lanes Load(uint32_t t, uint64_t s)      an edge's lanes or steps
//   Lanes Step(Lanes lanes, Lanes steps)    one row on, lanes wrapping
//   void DrawRow<Rule>(const Prepared&, Pixel* dst, int32_t count, Lanes lanes, uint32_t skip)
//     count >= 1 pixels from dst; lanes are those of the pixel `skip`
//     pixels left of dst (the part of the row left of the target).
// Columns are the high halves of the edges' 16.16 positions; a row runs
// left-inclusive, right-exclusive from the smaller to the larger, its lanes
// starting from the edge on the left (the long edge where both agree).
template <class Path, PixelRule Rule>
inline void WalkRows(const HalfSpans& h) {
  constexpr int kFixedShift = 16;
  const typename Path::Prepared prepared = Path::Prepare(h);
  typename Path::Lanes shortLanes = Path::Load(h.Short.T, h.Short.S);
  typename Path::Lanes longLanes = Path::Load(h.Long.T, h.Long.S);
  const typename Path::Lanes shortStep = Path::Load(h.Short.TStep, h.Short.SStep);
  const typename Path::Lanes longStep = Path::Load(h.Long.TStep, h.Long.SStep);
  uint32_t shortX = uint32_t(h.Short.X), longX = uint32_t(h.Long.X);
  const int32_t width = h.Width;
  Pixel* rowStart = h.Buffer + size_t(h.FirstRow) * size_t(width);
  for (int32_t y = h.FirstRow; y < h.EndRow; ++y, rowStart += width) {
    const int32_t colA = int32_t(shortX) >> kFixedShift;
    const int32_t colB = int32_t(longX) >> kFixedShift;
    const bool longOnLeft = colA >= colB;
    int32_t left = longOnLeft ? colB : colA;
    int32_t right = std::min(longOnLeft ? colA : colB, width);
    if (right >= 0 && left < width) {
      const uint32_t skip = left < 0 ? uint32_t(-left) : 0;
      left = std::max(left, 0);
      if (right > left) {
        Path::template DrawRow<Rule>(prepared, rowStart + left, right - left, longOnLeft ? longLanes : shortLanes,
                                     skip);
      }
    }
    shortX += uint32_t(h.Short.XStep);
    longX += uint32_t(h.Long.XStep);
    shortLanes = Path::Step(shortLanes, shortStep);
    longLanes = Path::Step(longLanes, longStep);
  }
}

// The scalar path: lanes in general registers, the reference row.
struct ScalarPath {
  struct Lanes {
    uint32_t T;
    uint64_t S;
  };
  struct Prepared {
    const Pixel* Texture;
    uint32_t GradientT;
    uint64_t GradientS;
  };
  static Prepared Prepare(const HalfSpans& h) { return {h.Texture, h.GradientT, h.GradientS}; }
  static Lanes Load(uint32_t t, uint64_t s) { return {t, s}; }
  static Lanes Step(Lanes lanes, Lanes steps) { return {uint32_t(AddLanes(lanes.T, steps.T)), AddLanes(lanes.S, steps.S)}; }
  template <PixelRule Rule>
  static void DrawRow(const Prepared& p, Pixel* dst, int32_t count, Lanes lanes, uint32_t skip) {
    if (skip != 0) {
      lanes.T = uint32_t(AdvanceLanes(lanes.T, p.GradientT, skip, kTLanes));
      lanes.S = AdvanceLanes(lanes.S, p.GradientS, skip, kSLanes);
    }
    ScalarRow<Rule>(dst, count, p.Texture, lanes.T, lanes.S, p.GradientT, p.GradientS);
  }
};

}  // namespace qb
