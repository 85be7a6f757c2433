// The choice of pixel path: the span kernels and the frame passes of one
// instruction set, installed together.
#include "raster/pixel_paths.h"

#include "base/cpu.h"
#include "raster/frame_passes.h"
#include "raster/span_kernels.h"

namespace qb {

namespace {

// Indexed by the PixelPath value, so the order must stay Scalar, Sse2, Avx2, Simd128.
constexpr const char* kPathNames[kPixelPathCount] = {"scalar", "sse2", "avx2", "simd128"};

// The scalar path needs no processor feature, so it falls through to true.
bool ProcessorRuns(PixelPath path) {
  const ProcessorFeatures& cpu = Processor();
  switch (path) {
    case PixelPath::Sse2: return cpu.Sse2;
    case PixelPath::Avx2: return cpu.Avx2;
    case PixelPath::Simd128: return cpu.Simd128;
    case PixelPath::Scalar: break;
  }
  return true;
}

// Starts as Scalar to match the initial active sets; only UsePixelPath changes it.
PixelPath InstalledPath = PixelPath::Scalar;

}  // namespace

// Both active sets are copies of a path's tables, and UsePixelPath replaces them together with
// InstalledPath.
SpanKernelSet ActiveSpanKernels = ScalarSpanKernels;
FramePassSet ActiveFramePasses = ScalarFramePasses;

const SpanKernelSet& SpanKernelsOf(PixelPath path) {
  switch (path) {
    case PixelPath::Sse2: return Sse2SpanKernels;
    case PixelPath::Avx2: return Avx2SpanKernels;
    case PixelPath::Simd128: return Simd128SpanKernels;
    case PixelPath::Scalar: break;
  }
  return ScalarSpanKernels;
}

const FramePassSet& FramePassesOf(PixelPath path) {
  switch (path) {
    case PixelPath::Sse2: return Sse2FramePasses;
    case PixelPath::Avx2: return Avx2FramePasses;
    case PixelPath::Simd128: return Simd128FramePasses;
    case PixelPath::Scalar: break;
  }
  return ScalarFramePasses;
}

const char* PixelPathName(PixelPath path) {
  const int index = int(path);
  return index >= 0 && index < kPixelPathCount ? kPathNames[index] : "?";
}

bool PixelPathAvailable(PixelPath path) {
  // A build without a path's instructions leaves its sets all null, so one null pointer in each
  // set marks the path as absent.
  return SpanKernelsOf(path).Texture != nullptr && FramePassesOf(path).Fade != nullptr && ProcessorRuns(path);
}

PixelPath BestPixelPath() {
  // Tried in this order of preference; the first one that is available wins, and scalar is the
  // fallback.
  for (const PixelPath path : {PixelPath::Avx2, PixelPath::Simd128, PixelPath::Sse2}) {
    if (PixelPathAvailable(path)) return path;
  }
  return PixelPath::Scalar;
}

// An unavailable path changes nothing, so a caller compares the result with its request to learn
// whether the switch happened.
PixelPath UsePixelPath(PixelPath path) {
  if (PixelPathAvailable(path)) {
    InstalledPath = path;
    ActiveSpanKernels = SpanKernelsOf(path);
    ActiveFramePasses = FramePassesOf(path);
  }
  return InstalledPath;
}

PixelPath CurrentPixelPath() { return InstalledPath; }

}  // namespace qb
