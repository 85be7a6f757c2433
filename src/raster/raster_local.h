// Private to the raster core: the resets RasterInit runs on the state the
// triangle and font files keep to themselves.
#pragma once

namespace qb {

// Render target to its start value (no buffer, depth-tested shaded spans),
// the edge state and horizontal gradients to zero, and the fastest span
// kernels this processor runs.
void ResetTriangleState();
// Zeroes all glyph records and points Raster.GlyphTable at them.
void ResetGlyphTable();

}  // namespace qb
