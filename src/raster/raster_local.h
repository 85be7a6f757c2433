// Private to the raster core: the resets RasterInit runs on the state the
// triangle and font files keep to themselves.
#pragma once

#include <cstdint>

namespace qb {

// n / d truncated toward zero, as integer division gives it, through one
// double division, which pipelines where an integer divide does not. Exact
// for |n| <= 2^52 and d != 0 with |d| < 2^53: both convert exactly, an
// integer quotient is exact, and otherwise the next integer away from zero
// lies at least 1/|d| beyond the true quotient, farther than its rounding
// error. The edge set-up's numerators stay within 2^31, its divisors 2^33.
inline int64_t TruncatingDivide(int64_t n, int64_t d) { return int64_t(double(n) / double(d)); }

// Render target to its start value (no buffer, the ShadedDepth rule), the
// edge state and horizontal gradients to zero.
void ResetTriangleState();
// Whether DrawTriangle first walks the columns of a triangle of a few rows,
// to pass over one that draws no pixel without setting up its lanes (on from
// RasterInit). Off, every triangle is set up and drawn in full; tests hold
// the two to the same pixels.
void ScanTrianglesForPixels(bool on);
// Zeroes all glyph records and points Raster.GlyphTable at them.
void ResetGlyphTable();

}  // namespace qb
