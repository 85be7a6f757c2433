// Span kernels for x86 vector units: SSE2 (every x86-64 processor), four
// pixels a step, and AVX2 (chosen at run time), eight pixels a step with the
// texels gathered in one instruction.
//
// Lane layout. An edge's lanes sit in one register as the packed groups of
// span_kernels.h: T in bits 0..31, S in bits 64..127, so one 16-bit add steps
// every lane with its own wrap. Across a row the T lanes of each pixel fill a
// 32-bit element and the S lanes a 64-bit element; a pixel's lanes are the
// row's first lanes plus a 16-bit multiple of the gradients.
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

// Shuffle controls: element 0 everywhere (T), elements 2,3 in both halves (S).
constexpr int kBroadcastT = 0x00;
constexpr int kBroadcastS = 0xEE;

uint32_t TOf(__m128i lanes) { return uint32_t(_mm_cvtsi128_si32(lanes)); }
uint64_t SOf(__m128i lanes) {
  const __m128i s = _mm_unpackhi_epi64(lanes, lanes);
  return uint64_t(uint32_t(_mm_cvtsi128_si32(s))) | uint64_t(uint32_t(_mm_cvtsi128_si32(_mm_srli_epi64(s, 32)))) << 32;
}

// Lanes `skip` pixels further along the row.
inline __m128i SkipPixels(__m128i lanes, __m128i gradients, uint32_t skip) {
  return _mm_add_epi16(lanes, _mm_mullo_epi16(gradients, _mm_set1_epi16(int16_t(skip))));
}

// The part of a row the vector steps leave, through the reference row.
template <PixelRule Rule>
inline void FinishRow(const Pixel* tex, Pixel* dst, int32_t count, __m128i lanes, uint32_t gradientT,
                      uint64_t gradientS) {
  ScalarRow<Rule>(dst, count, tex, TOf(lanes), SOf(lanes), gradientT, gradientS);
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

constexpr bool DepthTested(PixelRule rule) {
  return rule == PixelRule::ShadedDepth || rule == PixelRule::ShadedAdd;
}

// Pixels whose depth byte (the high byte of the depth lane, bits 56..63 of
// each S element) is greater than the target's byte 3: all ones where the
// test fails.
inline __m128i DepthFailsSse2(__m128i s01, __m128i s23, __m128i old) {
  const __m128i depth = _mm_packs_epi32(_mm_srli_epi64(s01, 56), _mm_srli_epi64(s23, 56));
  return _mm_cmpgt_epi32(depth, _mm_srli_epi32(old, kDepthShift));
}

// The pixels a rule leaves in the target, from the shaded colour (byte 3 the
// depth byte), the pixels there before and, for depth-tested rules, the
// pixels that fail the test.
template <PixelRule Rule>
inline __m128i CombineSse2(__m128i colour, __m128i old, __m128i fail) {
  const __m128i colourBytes = _mm_set1_epi32(int32_t(~kDepthByte));
  if constexpr (Rule == PixelRule::Shaded) {
    return _mm_or_si128(_mm_and_si128(colour, colourBytes), _mm_andnot_si128(colourBytes, old));
  } else {
    __m128i drawn = colour;
    if constexpr (Rule == PixelRule::ShadedAdd) drawn = _mm_adds_epu8(_mm_and_si128(colour, colourBytes), old);
    return _mm_or_si128(_mm_and_si128(fail, old), _mm_andnot_si128(fail, drawn));
  }
}

// Four pixels from dst on, with the lanes of those pixels. Where all four
// fail the depth test nothing is sampled or written.
template <PixelRule Rule>
inline void DrawFourSse2(const Pixel* tex, Pixel* dst, __m128i t, __m128i s01, __m128i s23) {
  __m128i* out = reinterpret_cast<__m128i*>(dst);
  __m128i old = _mm_setzero_si128(), fail = _mm_setzero_si128();
  if constexpr (Rule != PixelRule::Texture) old = _mm_loadu_si128(out);
  if constexpr (DepthTested(Rule)) {
    fail = DepthFailsSse2(s01, s23, old);
    if (_mm_movemask_epi8(fail) == 0xFFFF) return;
  }
  // u and v bytes side by side: the texel index v * 256 + u in 16 bits.
  const __m128i index = _mm_packus_epi16(_mm_srli_epi16(t, kLaneShift), _mm_setzero_si128());
  const __m128i t0 = _mm_cvtsi32_si128(int32_t(tex[_mm_extract_epi16(index, 0)]));
  const __m128i t1 = _mm_cvtsi32_si128(int32_t(tex[_mm_extract_epi16(index, 1)]));
  const __m128i t2 = _mm_cvtsi32_si128(int32_t(tex[_mm_extract_epi16(index, 2)]));
  const __m128i t3 = _mm_cvtsi32_si128(int32_t(tex[_mm_extract_epi16(index, 3)]));
  const __m128i texels = _mm_unpacklo_epi64(_mm_unpacklo_epi32(t0, t1), _mm_unpacklo_epi32(t2, t3));
  if constexpr (Rule == PixelRule::Texture) {
    _mm_storeu_si128(out, texels);
  } else {
    _mm_storeu_si128(out, CombineSse2<Rule>(ShadeSse2(texels, s01, s23), old, fail));
  }
}

struct Sse2Path {
  using Lanes = __m128i;
  struct Prepared {
    const Pixel* Texture;
    uint32_t GradientT;
    uint64_t GradientS;
    __m128i Gradients;           // per pixel, in the edge layout
    __m128i TGradient, SGradient;  // every element
    __m128i TRamp, SRamp01, SRamp23;  // the gradients times the pixel's place in a step
    __m128i TStep, SStep;        // four pixels
  };
  static Prepared Prepare(const HalfSpans& h) {
    Prepared p;
    p.Texture = h.Texture;
    p.GradientT = h.GradientT;
    p.GradientS = h.GradientS;
    p.Gradients = Load(h.GradientT, h.GradientS);
    p.TGradient = _mm_set1_epi32(int32_t(h.GradientT));
    p.SGradient = _mm_set1_epi64x(int64_t(h.GradientS));
    p.TRamp = _mm_mullo_epi16(p.TGradient, _mm_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3));
    p.SRamp01 = _mm_mullo_epi16(p.SGradient, _mm_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1));
    p.SRamp23 = _mm_mullo_epi16(p.SGradient, _mm_setr_epi16(2, 2, 2, 2, 3, 3, 3, 3));
    p.TStep = _mm_slli_epi16(p.TGradient, 2);
    p.SStep = _mm_slli_epi16(p.SGradient, 2);
    return p;
  }
  static Lanes Load(uint32_t t, uint64_t s) { return _mm_set_epi64x(int64_t(s), int64_t(t)); }
  static Lanes Step(Lanes lanes, Lanes steps) { return _mm_add_epi16(lanes, steps); }

  template <PixelRule Rule>
  static void DrawRow(const Prepared& p, Pixel* dst, int32_t count, Lanes lanes, uint32_t skip) {
    constexpr int kStep = 4;
    if (skip != 0) lanes = SkipPixels(lanes, p.Gradients, skip);
    if (count < kStep) return FinishRow<Rule>(p.Texture, dst, count, lanes, p.GradientT, p.GradientS);
    const __m128i tFirst = _mm_add_epi16(_mm_shuffle_epi32(lanes, kBroadcastT), p.TRamp);
    const __m128i s01First = _mm_add_epi16(_mm_shuffle_epi32(lanes, kBroadcastS), p.SRamp01);
    const __m128i s23First = _mm_add_epi16(_mm_shuffle_epi32(lanes, kBroadcastS), p.SRamp23);
    __m128i t = tFirst, s01 = s01First, s23 = s23First;
    int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
      DrawFourSse2<Rule>(p.Texture, dst + i, t, s01, s23);
      t = _mm_add_epi16(t, p.TStep);
      s01 = _mm_add_epi16(s01, p.SStep);
      s23 = _mm_add_epi16(s23, p.SStep);
    }
    if (i == count) return;
    if constexpr (Rule == PixelRule::ShadedAdd) {
      // Adding twice would add twice: the rest goes through the reference.
      return FinishRow<Rule>(p.Texture, dst + i, count - i, SkipPixels(lanes, p.Gradients, uint32_t(i)), p.GradientT,
                             p.GradientS);
    } else {
      // The last four pixels again, overlapping the last step: drawing a pixel
      // a second time leaves it as it was under these rules.
      const __m128i last = _mm_set1_epi16(int16_t(count - kStep));
      const __m128i sMove = _mm_mullo_epi16(p.SGradient, last);
      DrawFourSse2<Rule>(p.Texture, dst + count - kStep, _mm_add_epi16(tFirst, _mm_mullo_epi16(p.TGradient, last)),
                         _mm_add_epi16(s01First, sMove), _mm_add_epi16(s23First, sMove));
    }
  }
};

template <PixelRule Rule>
void Sse2Half(const HalfSpans& h) {
  WalkRows<Sse2Path, Rule>(h);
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

// As DepthFailsSse2; the S registers hold pixels 0,1,4,5 and 2,3,6,7, which
// the pack within each half puts back in order.
QB_AVX2 inline __m256i DepthFailsAvx2(__m256i sA, __m256i sB, __m256i old) {
  const __m256i depth = _mm256_packs_epi32(_mm256_srli_epi64(sA, 56), _mm256_srli_epi64(sB, 56));
  return _mm256_cmpgt_epi32(depth, _mm256_srli_epi32(old, kDepthShift));
}

template <PixelRule Rule>
QB_AVX2 inline __m256i CombineAvx2(__m256i colour, __m256i old, __m256i fail) {
  const __m256i colourBytes = _mm256_set1_epi32(int32_t(~kDepthByte));
  if constexpr (Rule == PixelRule::Shaded) {
    return _mm256_blendv_epi8(old, colour, colourBytes);
  } else {
    __m256i drawn = colour;
    if constexpr (Rule == PixelRule::ShadedAdd) drawn = _mm256_adds_epu8(_mm256_and_si256(colour, colourBytes), old);
    return _mm256_blendv_epi8(drawn, old, fail);
  }
}

struct Avx2Path {
  using Lanes = __m128i;
  struct Prepared {
    const int* Texture;
    __m128i Gradients;
    __m256i TRamp, SRampA, SRampB;  // pixels 0..7; 0,1,4,5; 2,3,6,7
    __m256i TStep, SStep;           // eight pixels
  };
  QB_AVX2 static Prepared Prepare(const HalfSpans& h) {
    Prepared p;
    p.Texture = reinterpret_cast<const int*>(h.Texture);
    p.Gradients = Load(h.GradientT, h.GradientS);
    const __m256i tGradient = _mm256_set1_epi32(int32_t(h.GradientT));
    const __m256i sGradient = _mm256_set1_epi64x(int64_t(h.GradientS));
    p.TRamp = _mm256_mullo_epi16(tGradient, _mm256_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
    p.SRampA = _mm256_mullo_epi16(sGradient, _mm256_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1, 4, 4, 4, 4, 5, 5, 5, 5));
    p.SRampB = _mm256_mullo_epi16(sGradient, _mm256_setr_epi16(2, 2, 2, 2, 3, 3, 3, 3, 6, 6, 6, 6, 7, 7, 7, 7));
    p.TStep = _mm256_slli_epi16(tGradient, 3);
    p.SStep = _mm256_slli_epi16(sGradient, 3);
    return p;
  }
  QB_AVX2 static Lanes Load(uint32_t t, uint64_t s) { return _mm_set_epi64x(int64_t(s), int64_t(t)); }
  QB_AVX2 static Lanes Step(Lanes lanes, Lanes steps) { return _mm_add_epi16(lanes, steps); }

  template <PixelRule Rule>
  QB_AVX2 static void DrawRow(const Prepared& p, Pixel* dst, int32_t count, Lanes lanes, uint32_t skip) {
    constexpr int kStep = 8;
    if (skip != 0) lanes = SkipPixels(lanes, p.Gradients, skip);
    __m256i t = _mm256_add_epi16(_mm256_broadcastd_epi32(lanes), p.TRamp);
    const __m256i sFirst = _mm256_broadcastq_epi64(_mm_unpackhi_epi64(lanes, lanes));
    __m256i sA = _mm256_add_epi16(sFirst, p.SRampA);
    __m256i sB = _mm256_add_epi16(sFirst, p.SRampB);
    // u + 256 * v from the two bytes of each pixel's T element.
    const __m256i indexWeights = _mm256_set1_epi32(1 | 256 << 16);
    const __m256i pixelPlaces = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Every step is masked, whole or not: rows of the show's faces are of
    // every length from one pixel on, and a branch on the length of each row
    // or step mispredicts more often than a masked load and store cost.
    // Masked-off pixels are neither read nor written.
    for (int32_t i = 0; i < count; i += kStep) {
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), pixelPlaces);
      int* at = reinterpret_cast<int*>(dst + i);
      __m256i old = _mm256_setzero_si256(), fail = _mm256_setzero_si256();
      if constexpr (Rule != PixelRule::Texture) old = _mm256_maskload_epi32(at, mask);
      bool draw = true;
      if constexpr (DepthTested(Rule)) {
        // Nothing sampled or written where every pixel fails the depth test.
        fail = DepthFailsAvx2(sA, sB, old);
        draw = _mm256_movemask_epi8(_mm256_andnot_si256(fail, mask)) != 0;
      }
      if (draw) {
        const __m256i index = _mm256_madd_epi16(_mm256_srli_epi16(t, kLaneShift), indexWeights);
        __m256i out = _mm256_i32gather_epi32(p.Texture, index, kTexelIndexScale);
        if constexpr (Rule != PixelRule::Texture) out = CombineAvx2<Rule>(ShadeAvx2(out, sA, sB), old, fail);
        _mm256_maskstore_epi32(at, mask, out);
      }
      t = _mm256_add_epi16(t, p.TStep);
      sA = _mm256_add_epi16(sA, p.SStep);
      sB = _mm256_add_epi16(sB, p.SStep);
    }
  }
};

// Everything the row walk calls is inlined here, inside the one function
// compiled for AVX2.
template <PixelRule Rule>
__attribute__((target("avx2"), flatten)) void Avx2Half(const HalfSpans& h) {
  WalkRows<Avx2Path, Rule>(h);
}

#undef QB_AVX2

#endif  // QB_SPAN_AVX2

}  // namespace

const SpanKernelSet Sse2SpanKernels = {Sse2Half<PixelRule::Texture>, Sse2Half<PixelRule::Shaded>,
                                       Sse2Half<PixelRule::ShadedDepth>, Sse2Half<PixelRule::ShadedAdd>};

#else

const SpanKernelSet Sse2SpanKernels = {};

#endif  // __SSE2__

#if defined(QB_SPAN_AVX2)
const SpanKernelSet Avx2SpanKernels = {Avx2Half<PixelRule::Texture>, Avx2Half<PixelRule::Shaded>,
                                       Avx2Half<PixelRule::ShadedDepth>, Avx2Half<PixelRule::ShadedAdd>};
#else
const SpanKernelSet Avx2SpanKernels = {};
#endif

}  // namespace qb
