// The portable span kernels, one pixel at a time: the row walk and the
// reference row of span_kernels.h.
#include "raster/span_kernels.h"

namespace qb {

const SpanKernelSet ScalarSpanKernels = {
    WalkRows<ScalarPath, PixelRule::Texture>, WalkRows<ScalarPath, PixelRule::Shaded>,
    WalkRows<ScalarPath, PixelRule::ShadedDepth>, WalkRows<ScalarPath, PixelRule::ShadedAdd>};

}  // namespace qb
