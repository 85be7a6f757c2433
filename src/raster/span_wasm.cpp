// Span kernels for WebAssembly's 128-bit SIMD (builds with -msimd128): the
// SSE2 kernels' layout and arithmetic (span_x86.cpp), four pixels a step.
// The unit has no unsigned high multiply, so the divide by 255 takes
// MulDiv255's add-and-shift form.
#include "raster/span_kernels.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace qb {

#if defined(__wasm_simd128__)

namespace {

constexpr int kLaneShift = 8;
constexpr int kDepthShift = 24;
constexpr uint32_t kDepthByte = 0xFF000000u;

enum class PixelRule { Texture, Shaded, ShadedDepth, ShadedAdd };

template <PixelRule Rule>
void FinishScalar(const SpanRow& row, int32_t done) {
  SpanRow rest = row;
  rest.Dst += done;
  rest.Count -= done;
  rest.T = uint32_t(AdvanceLanes(row.T, row.TStep, uint32_t(done), 2));
  rest.S = AdvanceLanes(row.S, row.SStep, uint32_t(done), 4);
  if constexpr (Rule == PixelRule::Texture) ScalarSpanKernels.Texture(rest);
  if constexpr (Rule == PixelRule::Shaded) ScalarSpanKernels.Shaded(rest);
  if constexpr (Rule == PixelRule::ShadedDepth) ScalarSpanKernels.ShadedDepth(rest);
  if constexpr (Rule == PixelRule::ShadedAdd) ScalarSpanKernels.ShadedAdd(rest);
}

// (x + 1 + (x >> 8)) >> 8 in each 16-bit lane; x <= 65025 keeps the sum in 16 bits.
inline v128_t Div255(v128_t x) {
  const v128_t sum = wasm_i16x8_add(wasm_i16x8_add(x, wasm_u16x8_shr(x, kLaneShift)), wasm_i16x8_splat(1));
  return wasm_u16x8_shr(sum, kLaneShift);
}

inline v128_t Shade(v128_t texels, v128_t s01, v128_t s23) {
  texels = wasm_v128_or(texels, wasm_i32x4_splat(int32_t(kDepthByte)));
  const v128_t lo = wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(texels), wasm_u16x8_shr(s01, kLaneShift));
  const v128_t hi = wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(texels), wasm_u16x8_shr(s23, kLaneShift));
  return wasm_u8x16_narrow_i16x8(Div255(lo), Div255(hi));
}

template <PixelRule Rule>
inline v128_t Combine(v128_t colour, v128_t old) {
  const v128_t colourBytes = wasm_i32x4_splat(int32_t(~kDepthByte));
  if constexpr (Rule == PixelRule::Shaded) {
    return wasm_v128_bitselect(colour, old, colourBytes);
  } else {
    const v128_t fail = wasm_i32x4_gt(wasm_u32x4_shr(colour, kDepthShift), wasm_u32x4_shr(old, kDepthShift));
    v128_t drawn = colour;
    if constexpr (Rule == PixelRule::ShadedAdd) drawn = wasm_u8x16_add_sat(wasm_v128_and(colour, colourBytes), old);
    return wasm_v128_bitselect(old, drawn, fail);
  }
}

template <PixelRule Rule>
void Simd128Span(const SpanRow& row) {
  constexpr int kStep = 4;
  const int32_t whole = row.Count & ~(kStep - 1);
  if (whole > 0) {
    const v128_t tGrad = wasm_i32x4_splat(int32_t(row.TStep));
    v128_t t = wasm_i16x8_add(wasm_i32x4_splat(int32_t(row.T)),
                              wasm_i16x8_mul(tGrad, wasm_i16x8_make(0, 0, 1, 1, 2, 2, 3, 3)));
    const v128_t tStep = wasm_i16x8_shl(tGrad, 2);
    const v128_t sGrad = wasm_i64x2_splat(int64_t(row.SStep));
    const v128_t sBase = wasm_i64x2_splat(int64_t(row.S));
    v128_t s01 = wasm_i16x8_add(sBase, wasm_i16x8_mul(sGrad, wasm_i16x8_make(0, 0, 0, 0, 1, 1, 1, 1)));
    v128_t s23 = wasm_i16x8_add(sBase, wasm_i16x8_mul(sGrad, wasm_i16x8_make(2, 2, 2, 2, 3, 3, 3, 3)));
    const v128_t sStep = wasm_i16x8_shl(sGrad, 2);
    const Pixel* tex = row.Texture;
    Pixel* dst = row.Dst;
    for (int32_t i = 0; i < whole; i += kStep) {
      const v128_t index = wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(t, kLaneShift), wasm_i16x8_splat(0));
      const v128_t texels = wasm_i32x4_make(
          int32_t(tex[wasm_u16x8_extract_lane(index, 0)]), int32_t(tex[wasm_u16x8_extract_lane(index, 1)]),
          int32_t(tex[wasm_u16x8_extract_lane(index, 2)]), int32_t(tex[wasm_u16x8_extract_lane(index, 3)]));
      Pixel* out = dst + i;
      if constexpr (Rule == PixelRule::Texture) {
        wasm_v128_store(out, texels);
      } else {
        wasm_v128_store(out, Combine<Rule>(Shade(texels, s01, s23), wasm_v128_load(out)));
        s01 = wasm_i16x8_add(s01, sStep);
        s23 = wasm_i16x8_add(s23, sStep);
      }
      t = wasm_i16x8_add(t, tStep);
    }
  }
  if (whole < row.Count) FinishScalar<Rule>(row, whole);
}

}  // namespace

const SpanKernelSet Simd128SpanKernels = {Simd128Span<PixelRule::Texture>, Simd128Span<PixelRule::Shaded>,
                                          Simd128Span<PixelRule::ShadedDepth>,
                                          Simd128Span<PixelRule::ShadedAdd>};

#else

const SpanKernelSet Simd128SpanKernels = {};

#endif  // __wasm_simd128__

}  // namespace qb
