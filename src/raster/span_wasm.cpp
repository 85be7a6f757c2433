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

// Lane values are 8.8, so shifting a 16-bit lane right by 8 leaves its attribute byte; pixel depth
// sits in the top byte of a Pixel.
constexpr int kLaneShift = 8;
constexpr int kDepthShift = 24;
constexpr uint32_t kDepthByte = 0xFF000000u;

// Load packs T into the low 64 bits and S into the high 64, so the T group is 32-bit lane 0 and
// the S group is 64-bit lane 1.
inline uint32_t TOf(v128_t lanes) { return wasm_u32x4_extract_lane(lanes, 0); }
inline uint64_t SOf(v128_t lanes) { return wasm_u64x2_extract_lane(lanes, 1); }

// A 16-bit multiply keeps the low 16 bits of gradient times skip, so each lane wraps just as
// AdvanceLanes does; truncating skip to int16 leaves that product unchanged modulo 2^16.
inline v128_t SkipPixels(v128_t lanes, v128_t gradients, uint32_t skip) {
  return wasm_i16x8_add(lanes, wasm_i16x8_mul(gradients, wasm_i16x8_splat(int16_t(skip))));
}

// Draws fewer than four pixels, or the ShadedAdd tail, with the reference row, unpacking the
// vector lanes back into their packed groups.
template <PixelRule Rule>
inline void FinishRow(const Pixel* tex, Pixel* dst, int32_t count, v128_t lanes, uint32_t gradientT,
                      uint64_t gradientS) {
  ScalarRow<Rule>(dst, count, tex, TOf(lanes), SOf(lanes), gradientT, gradientS);
}

// (x + 1 + (x >> 8)) >> 8 in each 16-bit lane; x <= 65025 keeps the sum in 16 bits.
inline v128_t Div255(v128_t x) {
  const v128_t sum = wasm_i16x8_add(wasm_i16x8_add(x, wasm_u16x8_shr(x, kLaneShift)), wasm_i16x8_splat(1));
  return wasm_u16x8_shr(sum, kLaneShift);
}

// Byte 3 of every texel is forced to 255 so that its product with the depth lane is 255 * d, which
// Div255 returns as exactly d; the shaded colour thus carries the pixel's depth in byte 3 for
// Combine.
inline v128_t Shade(v128_t texels, v128_t s01, v128_t s23) {
  texels = wasm_v128_or(texels, wasm_i32x4_splat(int32_t(kDepthByte)));
  const v128_t lo = wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(texels), wasm_u16x8_shr(s01, kLaneShift));
  const v128_t hi = wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(texels), wasm_u16x8_shr(s23, kLaneShift));
  return wasm_u8x16_narrow_i16x8(Div255(lo), Div255(hi));
}

template <PixelRule Rule>
inline v128_t Combine(v128_t colour, v128_t old) {
  // Selects bytes 0 to 2 of each pixel; for Shaded the colour is taken there and the old byte 3 is
  // kept.
  const v128_t colourBytes = wasm_i32x4_splat(int32_t(~kDepthByte));
  if constexpr (Rule == PixelRule::Shaded) {
    return wasm_v128_bitselect(colour, old, colourBytes);
  } else {
    // Depths are 0 to 255, so the signed 32-bit compare is exact; a pixel whose new depth exceeds
    // the old one keeps the old pixel.
    const v128_t fail = wasm_i32x4_gt(wasm_u32x4_shr(colour, kDepthShift), wasm_u32x4_shr(old, kDepthShift));
    v128_t drawn = colour;
    // Byte 3 of the colour is cleared before the saturating add, so the old depth byte passes
    // through unchanged.
    if constexpr (Rule == PixelRule::ShadedAdd) drawn = wasm_u8x16_add_sat(wasm_v128_and(colour, colourBytes), old);
    return wasm_v128_bitselect(old, drawn, fail);
  }
}

template <PixelRule Rule>
inline void DrawFour(const Pixel* tex, Pixel* dst, v128_t t, v128_t s01, v128_t s23) {
  // The four pixels' u and v bytes narrow to u0 v0 u1 v1 u2 v2 u3 v3, so 16-bit lane k reads as v
  // * 256 + u, the texel index.
  const v128_t index = wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(t, kLaneShift), wasm_i16x8_splat(0));
  const v128_t texels = wasm_i32x4_make(
      int32_t(tex[wasm_u16x8_extract_lane(index, 0)]), int32_t(tex[wasm_u16x8_extract_lane(index, 1)]),
      int32_t(tex[wasm_u16x8_extract_lane(index, 2)]), int32_t(tex[wasm_u16x8_extract_lane(index, 3)]));
  if constexpr (Rule == PixelRule::Texture) {
    wasm_v128_store(dst, texels);
  } else {
    wasm_v128_store(dst, Combine<Rule>(Shade(texels, s01, s23), wasm_v128_load(dst)));
  }
}

struct Simd128Path {
  using Lanes = v128_t;
  struct Prepared {
    const Pixel* Texture;
    uint32_t GradientT;
    uint64_t GradientS;
    v128_t Gradients, TGradient, SGradient, TRamp, SRamp01, SRamp23, TStep, SStep;
  };
  static Prepared Prepare(const HalfSpans& h) {
    Prepared p;
    p.Texture = h.Texture;
    p.GradientT = h.GradientT;
    p.GradientS = h.GradientS;
    p.Gradients = Load(h.GradientT, h.GradientS);
    p.TGradient = wasm_i32x4_splat(int32_t(h.GradientT));
    p.SGradient = wasm_i64x2_splat(int64_t(h.GradientS));
    // Pixel k of a group starts k gradients beyond the first pixel: T lanes pair u and v per
    // pixel, SRamp01 covers pixels 0 and 1, SRamp23 pixels 2 and 3.
    p.TRamp = wasm_i16x8_mul(p.TGradient, wasm_i16x8_make(0, 0, 1, 1, 2, 2, 3, 3));
    p.SRamp01 = wasm_i16x8_mul(p.SGradient, wasm_i16x8_make(0, 0, 0, 0, 1, 1, 1, 1));
    p.SRamp23 = wasm_i16x8_mul(p.SGradient, wasm_i16x8_make(2, 2, 2, 2, 3, 3, 3, 3));
    // Shifting left by 2 gives four gradients per lane, the move from one group of four pixels to
    // the next, wrapping in 16 bits.
    p.TStep = wasm_i16x8_shl(p.TGradient, 2);
    p.SStep = wasm_i16x8_shl(p.SGradient, 2);
    return p;
  }
  static Lanes Load(uint32_t t, uint64_t s) { return wasm_i64x2_make(int64_t(t), int64_t(s)); }
  // The unused T lanes 2 and 3 stay zero because their steps are zero.
  static Lanes Step(Lanes lanes, Lanes steps) { return wasm_i16x8_add(lanes, steps); }

  template <PixelRule Rule>
  static void DrawRow(const Prepared& p, Pixel* dst, int32_t count, Lanes lanes, uint32_t skip) {
    constexpr int kStep = 4;
    if (skip != 0) lanes = SkipPixels(lanes, p.Gradients, skip);
    if (count < kStep) return FinishRow<Rule>(p.Texture, dst, count, lanes, p.GradientT, p.GradientS);
    const v128_t tFirst = wasm_i16x8_add(wasm_i32x4_shuffle(lanes, lanes, 0, 0, 0, 0), p.TRamp);
    const v128_t sBoth = wasm_i64x2_shuffle(lanes, lanes, 1, 1);
    const v128_t s01First = wasm_i16x8_add(sBoth, p.SRamp01);
    const v128_t s23First = wasm_i16x8_add(sBoth, p.SRamp23);
    v128_t t = tFirst, s01 = s01First, s23 = s23First;
    int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
      DrawFour<Rule>(p.Texture, dst + i, t, s01, s23);
      t = wasm_i16x8_add(t, p.TStep);
      s01 = wasm_i16x8_add(s01, p.SStep);
      s23 = wasm_i16x8_add(s23, p.SStep);
    }
    // A second pass would add the shaded colour twice under ShadedAdd, so the leftover pixels go
    // through the scalar row instead.
    if (i == count) return;
    if constexpr (Rule == PixelRule::ShadedAdd) {
      return FinishRow<Rule>(p.Texture, dst + i, count - i, SkipPixels(lanes, p.Gradients, uint32_t(i)), p.GradientT,
                             p.GradientS);
    } else {
      // The last four pixels again, overlapping the last step (see span_x86.cpp).
      const v128_t last = wasm_i16x8_splat(int16_t(count - kStep));
      // For count 6 the loop draws pixels 0 to 3 and this draws pixels 2 to 5, using lanes two
      // gradients on; redrawing pixels 2 and 3 gives the same result for Texture, Shaded and
      // ShadedDepth.
      const v128_t sMove = wasm_i16x8_mul(p.SGradient, last);
      DrawFour<Rule>(p.Texture, dst + count - kStep, wasm_i16x8_add(tFirst, wasm_i16x8_mul(p.TGradient, last)),
                     wasm_i16x8_add(s01First, sMove), wasm_i16x8_add(s23First, sMove));
    }
  }
};

template <PixelRule Rule>
void Simd128Half(const HalfSpans& h) {
  WalkRows<Simd128Path, Rule>(h);
}

}  // namespace

const SpanKernelSet Simd128SpanKernels = {Simd128Half<PixelRule::Texture>, Simd128Half<PixelRule::Shaded>,
                                          Simd128Half<PixelRule::ShadedDepth>, Simd128Half<PixelRule::ShadedAdd>};

#else

// All kernels are null here, as the header describes for a build without these instructions.
const SpanKernelSet Simd128SpanKernels = {};

#endif  // __wasm_simd128__

}  // namespace qb
