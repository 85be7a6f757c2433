// Private to the raster core: the instruction sets the pixel work has forms
// for, and the choice among them.
//
// A path is one set of forms: the span kernels (span_kernels.h) and the
// whole-frame passes (frame_passes.h). The scalar path is the portable one
// and the reference every other path is held to, bit for bit, by the tests.
// RasterInit installs the best path the build has and the processor runs
// (base/cpu.h); tests and benchmarks may switch it.
#pragma once

#include <cstdint>

namespace qb {

enum class PixelPath : uint8_t { Scalar, Sse2, Avx2, Simd128 };
constexpr int kPixelPathCount = 4;
const char* PixelPathName(PixelPath path);

// Whether this build has the path's forms and this processor runs them.
bool PixelPathAvailable(PixelPath path);
// The fastest available path; what RasterInit installs.
PixelPath BestPixelPath();
// Installs an available path (an unavailable one is ignored) and returns the
// path in use afterwards.
PixelPath UsePixelPath(PixelPath path);
PixelPath CurrentPixelPath();

}  // namespace qb
