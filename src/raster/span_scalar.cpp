// The portable span kernels, one pixel at a time, and the choice of kernel
// set. These loops define what every other set must draw.
#include "raster/span_kernels.h"

namespace qb {

namespace {

constexpr int kLaneShift = 8;              // 8.8: attribute byte = lane >> 8
constexpr uint32_t kLaneIntMask = 0xFF00;  // integer byte of a lane, in place
constexpr uint32_t kByteMask = 0xFF;
constexpr Pixel kDepthByteMask = 0xFF000000u;  // byte 3 of a Pixel in place
constexpr int kGreenShift = 8, kRedShift = 16, kDepthShift = 24;  // byte positions in a Pixel

enum class PixelRule { Texture, Shaded, ShadedDepth, ShadedAdd };

inline uint32_t ShadeByte(uint32_t shadeLane, Pixel texel, int shift) {
  return MulTable[(shadeLane & kLaneIntMask) | (texel >> shift & kByteMask)];
}

// Lanes run in 32-bit accumulators: bits 8..15 of a 32-bit sum equal the
// integer byte of the 16-bit wrapping sum. The loop body has no branch but
// the depth test.
template <PixelRule Rule>
void ScalarSpan(const SpanRow& row) {
  uint32_t u = LaneOf(row.T, kTLaneU), v = LaneOf(row.T, kTLaneV);
  uint32_t red = LaneOf(row.S, kSLaneRed), green = LaneOf(row.S, kSLaneGreen);
  uint32_t blue = LaneOf(row.S, kSLaneBlue), depth = LaneOf(row.S, kSLaneDepth);
  const uint32_t du = LaneOf(row.TStep, kTLaneU), dv = LaneOf(row.TStep, kTLaneV);
  const uint32_t dRed = LaneOf(row.SStep, kSLaneRed), dGreen = LaneOf(row.SStep, kSLaneGreen);
  const uint32_t dBlue = LaneOf(row.SStep, kSLaneBlue), dDepth = LaneOf(row.SStep, kSLaneDepth);
  const Pixel* tex = row.Texture;
  Pixel* dst = row.Dst;
  const int32_t count = row.Count;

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

constexpr const char* kPathNames[kSpanPathCount] = {"scalar", "sse2", "avx2", "simd128"};

const SpanKernelSet& KernelsOf(SpanPath path) {
  switch (path) {
    case SpanPath::Sse2: return Sse2SpanKernels;
    case SpanPath::Avx2: return Avx2SpanKernels;
    case SpanPath::Simd128: return Simd128SpanKernels;
    case SpanPath::Scalar: break;
  }
  return ScalarSpanKernels;
}

bool ProcessorHas(SpanPath path) {
#if defined(__x86_64__) || defined(__i386__)
  if (path == SpanPath::Avx2) return __builtin_cpu_supports("avx2");
#endif
  (void)path;
  return true;  // the rest are fixed by the build
}

SpanPath InstalledPath = SpanPath::Scalar;

}  // namespace

const SpanKernelSet ScalarSpanKernels = {ScalarSpan<PixelRule::Texture>, ScalarSpan<PixelRule::Shaded>,
                                         ScalarSpan<PixelRule::ShadedDepth>,
                                         ScalarSpan<PixelRule::ShadedAdd>};

SpanKernelSet ActiveSpanKernels = ScalarSpanKernels;

const char* SpanPathName(SpanPath path) {
  const int index = int(path);
  return index >= 0 && index < kSpanPathCount ? kPathNames[index] : "?";
}

bool SpanPathAvailable(SpanPath path) {
  const SpanKernelSet& set = KernelsOf(path);
  return set.Texture != nullptr && ProcessorHas(path);
}

SpanPath BestSpanPath() {
  for (const SpanPath path : {SpanPath::Avx2, SpanPath::Simd128, SpanPath::Sse2}) {
    if (SpanPathAvailable(path)) return path;
  }
  return SpanPath::Scalar;
}

SpanPath UseSpanPath(SpanPath path) {
  if (SpanPathAvailable(path)) {
    InstalledPath = path;
    ActiveSpanKernels = KernelsOf(path);
  }
  return InstalledPath;
}

SpanPath CurrentSpanPath() { return InstalledPath; }

}  // namespace qb
