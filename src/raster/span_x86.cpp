// Span kernels for x86 vector units: SSE2 (every x86-64 processor), four
// pixels a step, and AVX2 (chosen at run time), eight pixels a step with the
// texels gathered in one instruction.
//
// Lane layout. The T lanes of a pixel sit in one 32-bit element as two
// 16-bit lanes (u low, v high); the S lanes in one 64-bit element as four
// 16-bit lanes in Pixel byte order (blue, green, red, depth). 16-bit lane
// adds wrap exactly as the 8.8 lanes do, and a 16-bit multiply of the
// gradient by the pixel's offset gives its lane at any pixel directly.
//
// A pixel's colour: its texel's bytes widened to 16 bits, each multiplied by
// its shade byte and divided by 255 as MulDiv255High does, packed back to
// bytes. The texel's byte 3 is forced to 255 first, so that byte 3 of the
// result is the pixel's depth byte, which the depth test then reads.
#include "raster/span_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define QB_SPAN_AVX2 1
#endif

namespace qb {

#if defined(__SSE2__)

namespace {

constexpr int kLaneShift = 8;
constexpr int kDepthShift = 24;
constexpr uint32_t kDepthByte = 0xFF000000u;
constexpr int kTexelIndexScale = 4;  // bytes per texel, for the gather

enum class PixelRule { Texture, Shaded, ShadedDepth, ShadedAdd };

// The rest of a row, from pixel `done` on, through the reference loop.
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

// ---------------------------------------------------------------------------
// SSE2: pixels 0..3 of a step; S lanes of pixels 0,1 and 2,3 in two registers
// ---------------------------------------------------------------------------

// Shaded colour of four texels, byte 3 the depth byte.
inline __m128i ShadeSse2(__m128i texels, __m128i s01, __m128i s23) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i div = _mm_set1_epi16(int16_t(kDiv255Multiplier));
  texels = _mm_or_si128(texels, _mm_set1_epi32(int32_t(kDepthByte)));
  __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), _mm_srli_epi16(s01, kLaneShift));
  __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), _mm_srli_epi16(s23, kLaneShift));
  lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, div), kDiv255HighShift);
  hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, div), kDiv255HighShift);
  return _mm_packus_epi16(lo, hi);
}

// The pixels a rule leaves in the target, from the shaded colour (byte 3 the
// depth byte) and the pixels there before.
template <PixelRule Rule>
inline __m128i CombineSse2(__m128i colour, __m128i old) {
  const __m128i colourBytes = _mm_set1_epi32(int32_t(~kDepthByte));
  if constexpr (Rule == PixelRule::Shaded) {
    return _mm_or_si128(_mm_and_si128(colour, colourBytes), _mm_andnot_si128(colourBytes, old));
  } else {
    const __m128i fail = _mm_cmpgt_epi32(_mm_srli_epi32(colour, kDepthShift), _mm_srli_epi32(old, kDepthShift));
    __m128i drawn = colour;
    if constexpr (Rule == PixelRule::ShadedAdd) drawn = _mm_adds_epu8(_mm_and_si128(colour, colourBytes), old);
    return _mm_or_si128(_mm_and_si128(fail, old), _mm_andnot_si128(fail, drawn));
  }
}

template <PixelRule Rule>
void Sse2Span(const SpanRow& row) {
  constexpr int kStep = 4;
  const int32_t whole = row.Count & ~(kStep - 1);
  if (whole > 0) {
    const __m128i tGrad = _mm_set1_epi32(int32_t(row.TStep));
    __m128i t = _mm_add_epi16(_mm_set1_epi32(int32_t(row.T)),
                              _mm_mullo_epi16(tGrad, _mm_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3)));
    const __m128i tStep = _mm_slli_epi16(tGrad, 2);
    const __m128i sGrad = _mm_set1_epi64x(int64_t(row.SStep));
    const __m128i sBase = _mm_set1_epi64x(int64_t(row.S));
    __m128i s01 = _mm_add_epi16(sBase, _mm_mullo_epi16(sGrad, _mm_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1)));
    __m128i s23 = _mm_add_epi16(sBase, _mm_mullo_epi16(sGrad, _mm_setr_epi16(2, 2, 2, 2, 3, 3, 3, 3)));
    const __m128i sStep = _mm_slli_epi16(sGrad, 2);
    const Pixel* tex = row.Texture;
    Pixel* dst = row.Dst;
    for (int32_t i = 0; i < whole; i += kStep) {
      // u and v bytes side by side: the texel index v * 256 + u in 16 bits.
      const __m128i index = _mm_packus_epi16(_mm_srli_epi16(t, kLaneShift), _mm_setzero_si128());
      const __m128i t0 = _mm_cvtsi32_si128(int32_t(tex[_mm_extract_epi16(index, 0)]));
      const __m128i t1 = _mm_cvtsi32_si128(int32_t(tex[_mm_extract_epi16(index, 1)]));
      const __m128i t2 = _mm_cvtsi32_si128(int32_t(tex[_mm_extract_epi16(index, 2)]));
      const __m128i t3 = _mm_cvtsi32_si128(int32_t(tex[_mm_extract_epi16(index, 3)]));
      const __m128i texels = _mm_unpacklo_epi64(_mm_unpacklo_epi32(t0, t1), _mm_unpacklo_epi32(t2, t3));
      __m128i* out = reinterpret_cast<__m128i*>(dst + i);
      if constexpr (Rule == PixelRule::Texture) {
        _mm_storeu_si128(out, texels);
      } else {
        const __m128i colour = ShadeSse2(texels, s01, s23);
        _mm_storeu_si128(out, CombineSse2<Rule>(colour, _mm_loadu_si128(out)));
        s01 = _mm_add_epi16(s01, sStep);
        s23 = _mm_add_epi16(s23, sStep);
      }
      t = _mm_add_epi16(t, tStep);
    }
  }
  if (whole < row.Count) FinishScalar<Rule>(row, whole);
}

// ---------------------------------------------------------------------------
// AVX2: pixels 0..7 of a step. The byte-to-word unpacks work within each
// 128-bit half, so the S registers hold pixels 0,1,4,5 and 2,3,6,7; the pack
// back to bytes restores pixel order. The last, partial step is masked.
// ---------------------------------------------------------------------------

#if defined(QB_SPAN_AVX2)

#define QB_AVX2 __attribute__((target("avx2")))

QB_AVX2 inline __m256i ShadeAvx2(__m256i texels, __m256i sA, __m256i sB) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i div = _mm256_set1_epi16(int16_t(kDiv255Multiplier));
  texels = _mm256_or_si256(texels, _mm256_set1_epi32(int32_t(kDepthByte)));
  __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(texels, zero), _mm256_srli_epi16(sA, kLaneShift));
  __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(texels, zero), _mm256_srli_epi16(sB, kLaneShift));
  lo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, div), kDiv255HighShift);
  hi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, div), kDiv255HighShift);
  return _mm256_packus_epi16(lo, hi);
}

template <PixelRule Rule>
QB_AVX2 inline __m256i CombineAvx2(__m256i colour, __m256i old) {
  const __m256i colourBytes = _mm256_set1_epi32(int32_t(~kDepthByte));
  if constexpr (Rule == PixelRule::Shaded) {
    return _mm256_blendv_epi8(old, colour, colourBytes);
  } else {
    const __m256i fail =
        _mm256_cmpgt_epi32(_mm256_srli_epi32(colour, kDepthShift), _mm256_srli_epi32(old, kDepthShift));
    __m256i drawn = colour;
    if constexpr (Rule == PixelRule::ShadedAdd) drawn = _mm256_adds_epu8(_mm256_and_si256(colour, colourBytes), old);
    return _mm256_blendv_epi8(drawn, old, fail);
  }
}

template <PixelRule Rule>
QB_AVX2 void Avx2Span(const SpanRow& row) {
  constexpr int kStep = 8;
  const __m256i tGrad = _mm256_set1_epi32(int32_t(row.TStep));
  __m256i t = _mm256_add_epi16(_mm256_set1_epi32(int32_t(row.T)),
                               _mm256_mullo_epi16(tGrad, _mm256_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                                           6, 7, 7)));
  const __m256i tStep = _mm256_slli_epi16(tGrad, 3);
  const __m256i sGrad = _mm256_set1_epi64x(int64_t(row.SStep));
  const __m256i sBase = _mm256_set1_epi64x(int64_t(row.S));
  __m256i sA = _mm256_add_epi16(
      sBase, _mm256_mullo_epi16(sGrad, _mm256_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1, 4, 4, 4, 4, 5, 5, 5, 5)));
  __m256i sB = _mm256_add_epi16(
      sBase, _mm256_mullo_epi16(sGrad, _mm256_setr_epi16(2, 2, 2, 2, 3, 3, 3, 3, 6, 6, 6, 6, 7, 7, 7, 7)));
  const __m256i sStep = _mm256_slli_epi16(sGrad, 3);
  // u + 256 * v from the two bytes of each pixel's T element.
  const __m256i indexWeights = _mm256_set1_epi32(1 | 256 << 16);
  const int* tex = reinterpret_cast<const int*>(row.Texture);
  Pixel* dst = row.Dst;
  const int32_t count = row.Count;
  for (int32_t i = 0; i < count; i += kStep) {
    const __m256i index = _mm256_madd_epi16(_mm256_srli_epi16(t, kLaneShift), indexWeights);
    const __m256i texels = _mm256_i32gather_epi32(tex, index, kTexelIndexScale);
    __m256i* out = reinterpret_cast<__m256i*>(dst + i);
    const int32_t left = count - i;
    if (left >= kStep) {
      if constexpr (Rule == PixelRule::Texture) {
        _mm256_storeu_si256(out, texels);
      } else {
        const __m256i colour = ShadeAvx2(texels, sA, sB);
        _mm256_storeu_si256(out, CombineAvx2<Rule>(colour, _mm256_loadu_si256(out)));
      }
    } else {
      // Masked-off pixels are neither read nor written.
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      int* at = reinterpret_cast<int*>(dst + i);
      if constexpr (Rule == PixelRule::Texture) {
        _mm256_maskstore_epi32(at, mask, texels);
      } else {
        const __m256i colour = ShadeAvx2(texels, sA, sB);
        _mm256_maskstore_epi32(at, mask, CombineAvx2<Rule>(colour, _mm256_maskload_epi32(at, mask)));
      }
    }
    t = _mm256_add_epi16(t, tStep);
    sA = _mm256_add_epi16(sA, sStep);
    sB = _mm256_add_epi16(sB, sStep);
  }
}

#undef QB_AVX2

#endif  // QB_SPAN_AVX2

}  // namespace

const SpanKernelSet Sse2SpanKernels = {Sse2Span<PixelRule::Texture>, Sse2Span<PixelRule::Shaded>,
                                       Sse2Span<PixelRule::ShadedDepth>, Sse2Span<PixelRule::ShadedAdd>};

#else

const SpanKernelSet Sse2SpanKernels = {};

#endif  // __SSE2__

#if defined(QB_SPAN_AVX2)
const SpanKernelSet Avx2SpanKernels = {Avx2Span<PixelRule::Texture>, Avx2Span<PixelRule::Shaded>,
                                       Avx2Span<PixelRule::ShadedDepth>, Avx2Span<PixelRule::ShadedAdd>};
#else
const SpanKernelSet Avx2SpanKernels = {};
#endif

}  // namespace qb
