// The portable span kernels, one pixel at a time (the row walk and the
// reference row of span_kernels.h), and the choice of kernel set.
#include "raster/span_kernels.h"

namespace qb {

namespace {

constexpr const char* kPathNames[kSpanPathCount] = {"scalar", "sse2", "avx2", "simd128"};

bool ProcessorHas(SpanPath path) {
#if defined(__x86_64__) || defined(__i386__)
  if (path == SpanPath::Avx2) {
    __builtin_cpu_init();  // harmless when done; needed if asked before the constructors ran
    return __builtin_cpu_supports("avx2");
  }
#endif
  (void)path;
  return true;  // the rest are fixed by the build
}

SpanPath InstalledPath = SpanPath::Scalar;

}  // namespace

const SpanKernelSet ScalarSpanKernels = {
    WalkRows<ScalarPath, PixelRule::Texture>, WalkRows<ScalarPath, PixelRule::Shaded>,
    WalkRows<ScalarPath, PixelRule::ShadedDepth>, WalkRows<ScalarPath, PixelRule::ShadedAdd>};

SpanKernelSet ActiveSpanKernels = ScalarSpanKernels;

const SpanKernelSet& SpanKernelsOf(SpanPath path) {
  switch (path) {
    case SpanPath::Sse2: return Sse2SpanKernels;
    case SpanPath::Avx2: return Avx2SpanKernels;
    case SpanPath::Simd128: return Simd128SpanKernels;
    case SpanPath::Scalar: break;
  }
  return ScalarSpanKernels;
}

const char* SpanPathName(SpanPath path) {
  const int index = int(path);
  return index >= 0 && index < kSpanPathCount ? kPathNames[index] : "?";
}

bool SpanPathAvailable(SpanPath path) {
  const SpanKernelSet& set = SpanKernelsOf(path);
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
    ActiveSpanKernels = SpanKernelsOf(path);
  }
  return InstalledPath;
}

SpanPath CurrentSpanPath() { return InstalledPath; }

}  // namespace qb
