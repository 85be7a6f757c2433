// Private to the raster core: the pixel loops behind the four span routines.
//
// DrawTriangle's span routines clip a row and find its first pixel's lanes;
// a kernel then draws the row. Every kernel set draws exactly the pixels of
// the scalar set, which is the portable path and the reference the others
// are tested against. The set in use is chosen once, by RasterInit, from what
// the processor offers; tests and benchmarks may switch it.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace qb {

// One clipped row. Lanes are 8.8 values, each wrapping in 16 bits and packed
// as the triangle edges carry them: the T group as u | v << 16, the S group
// in Pixel byte order as blue | green << 16 | red << 32 | depth << 48. Pixel
// i has each lane plus i times its step, and the lane's byte is its high byte.
struct SpanRow {
  Pixel* Dst;            // the row's first pixel to draw
  const Pixel* Texture;  // 256x256, texel index v * 256 + u
  int32_t Count;         // pixels to draw, >= 1
  uint32_t T, TStep;     // T lanes at the first pixel, and per pixel
  uint64_t S, SStep;     // S lanes at the first pixel, and per pixel
};

// One 16-bit lane of a packed group.
constexpr uint32_t LaneOf(uint64_t group, int lane) { return uint32_t(group >> (16 * lane)) & 0xFFFF; }
enum TLane { kTLaneU, kTLaneV };
enum SLane { kSLaneBlue, kSLaneGreen, kSLaneRed, kSLaneDepth };

// Every lane of a packed group moved on by n steps, each wrapping in 16 bits.
constexpr uint64_t AdvanceLanes(uint64_t group, uint64_t steps, uint32_t n, int laneCount) {
  uint64_t out = 0;
  for (int k = 0; k < laneCount; ++k) {
    out |= uint64_t((LaneOf(group, k) + n * LaneOf(steps, k)) & 0xFFFF) << (16 * k);
  }
  return out;
}

using SpanKernel = void (*)(const SpanRow& row);

struct SpanKernelSet {
  SpanKernel Texture;      // texel copied whole
  SpanKernel Shaded;       // shaded texel, byte 3 kept
  SpanKernel ShadedDepth;  // shaded texel and depth where depth <= byte 3
  SpanKernel ShadedAdd;    // shaded texel added where depth <= byte 3
};

enum class SpanPath : uint8_t { Scalar, Sse2, Avx2, Simd128 };
constexpr int kSpanPathCount = 4;
const char* SpanPathName(SpanPath path);

// Whether this build and this processor can run the path.
bool SpanPathAvailable(SpanPath path);
// The fastest available path; what RasterInit installs.
SpanPath BestSpanPath();
// Installs an available path (an unavailable one is ignored) and returns the
// path in use afterwards.
SpanPath UseSpanPath(SpanPath path);
SpanPath CurrentSpanPath();
// The kernels in use, read by the span routines for every row.
extern SpanKernelSet ActiveSpanKernels;

// The kernel sets; each is all null where the build lacks its instructions.
extern const SpanKernelSet ScalarSpanKernels;
extern const SpanKernelSet Sse2SpanKernels;
extern const SpanKernelSet Avx2SpanKernels;
extern const SpanKernelSet Simd128SpanKernels;

// MulTable's entry without the table: a * b div 255, truncating, for bytes a
// and b. The product x is at most 65025, and for such x
// (x + 1 + (x >> 8)) >> 8 == x div 255 (a test checks all 65536 pairs), which
// vector units compute in 16-bit lanes without a divide or a lookup.
constexpr uint32_t MulDiv255(uint32_t a, uint32_t b) {
  const uint32_t x = a * b;
  return (x + 1 + (x >> 8)) >> 8;
}

// The same quotient as the high half of a 16-bit multiply, x * 0x8081 >> 23,
// which suits units with an unsigned high multiply (one instruction fewer).
constexpr uint32_t kDiv255Multiplier = 0x8081;
constexpr int kDiv255HighShift = 7;  // after the 16-bit high half: 23 - 16
constexpr uint32_t MulDiv255High(uint32_t a, uint32_t b) {
  return (a * b * kDiv255Multiplier) >> (16 + kDiv255HighShift);
}

}  // namespace qb
