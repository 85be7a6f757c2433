// The whole-frame passes for x86 vector units: SSE2 (every x86-64
// processor), four pixels a step in the forms the compiler does not find
// from the pixel rules, and the AVX2 ScreenTexture refill (chosen at run
// time). Each gives the bits of its scalar form in frame_passes.cpp.
#include "raster/frame_passes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define QB_PASSES_AVX2 1
#endif

namespace qb {

#if defined(__SSE2__)

namespace {

static_assert(kWorkPixels % 4 == 0);

// Four pixels a step in 16-bit lanes: each byte times its factor byte,
// shifted down; products stay below 65536, so no lane saturates.
void FadeSse2(Pixel* buffer, Pixel factor) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i f = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(factor)), zero);
  for (int i = 0; i < kWorkPixels; i += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(buffer + i);
    const __m128i p = _mm_loadu_si128(at);
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), f), kFactorShift);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), f), kFactorShift);
    _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
  }
}

// The 16-bit lane form of the floor: the wrapping difference times f,
// shifted right logically, added to the first byte with a wrap.
void CrossfadeSse2(const Pixel* first, const Pixel* second, Pixel* dest, uint8_t f) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(int16_t(f));
  const __m128i depthByte = _mm_set1_epi32(int32_t(MakePixel(0, 0, 0, 0xFF)));
  auto lane = [&](__m128i a, __m128i b) {
    return _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), factor), kFactorShift);
  };
  for (int i = 0; i < kWorkPixels; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i));
    const __m128i moved = _mm_packus_epi16(lane(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                           lane(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)));
    const __m128i mixed = _mm_add_epi8(a, moved);
    const __m128i out = _mm_or_si128(_mm_andnot_si128(depthByte, mixed), _mm_and_si128(depthByte, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), out);
  }
}

// FoldAddingPixel of four pixels: the second eye's red moved down to byte 0,
// where a saturating byte add puts it into the first eye's blue and adds 0
// to every other byte.
inline __m128i FoldAddingPixels(__m128i first, __m128i second) {
  return _mm_adds_epu8(first, _mm_and_si128(_mm_srli_epi32(second, 16), _mm_set1_epi32(0xFF)));
}

// The adding fold as four saturating byte adds a step, which the compiler
// does not find from the pixel rule; the other rules vectorise as written.
void FoldEyesSse2(StereoMerge merge, Pixel* work, Pixel* aside) {
  if (merge != StereoMerge::Adding) return FoldEyesScalar(merge, work, aside);
  const __m128i clear = _mm_set1_epi32(int32_t(kBlackFar));
  for (int i = 0; i < kWorkPixels; i += 4) {
    __m128i* first = reinterpret_cast<__m128i*>(aside + i);
    __m128i* second = reinterpret_cast<__m128i*>(work + i);
    _mm_storeu_si128(second, FoldAddingPixels(_mm_loadu_si128(first), _mm_loadu_si128(second)));
    _mm_storeu_si128(first, clear);
  }
}

// Four pixels a step in bytes: of the folded rock only red and blue are
// pasted, each where it is not 0.
void FoldAndPasteRocksSse2(Pixel* leftEye, const Pixel* rightEye, Pixel* picture) {
  const __m128i redBlue = _mm_set1_epi32(int32_t(MakePixel(0xFF, 0, 0xFF, 0)));
  const __m128i clear = _mm_set1_epi32(int32_t(kBlackFar));
  for (int i = 0; i < kWorkPixels; i += 4) {
    __m128i* left = reinterpret_cast<__m128i*>(leftEye + i);
    __m128i* out = reinterpret_cast<__m128i*>(picture + i);
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rightEye + i));
    const __m128i rock = _mm_and_si128(FoldAddingPixels(_mm_loadu_si128(left), right), redBlue);
    const __m128i layerBytes = _mm_cmpeq_epi8(rock, _mm_setzero_si128());
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(layerBytes, _mm_loadu_si128(out)), rock));
    _mm_storeu_si128(left, clear);
  }
}

#if defined(QB_PASSES_AVX2)

// Eight texels a step: two loads of eight neighbouring pixels and a pick
// from the sixteen.
struct Avx2Refill {
  __attribute__((target("avx2"))) static void Row(Pixel* out, const Pixel* row) {
    static_assert(kTextureSide % kRefillBlock == 0 && kWorkWidth >= 2 * kRefillBlock);
    const __m256i upperHalf = _mm256_set1_epi32(kRefillBlock - 1);
    for (int b = 0; b < kRefillBlocks; ++b) {
      const Pixel* from = row + kRefill.BlockStart[b];
      const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + kRefillBlock));
      const __m256i pick = _mm256_load_si256(reinterpret_cast<const __m256i*>(kRefill.BlockPick[b]));
      // The permute reads the low three bits of each pick.
      const __m256i texels = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(first, pick),
                                                _mm256_permutevar8x32_epi32(second, pick),
                                                _mm256_cmpgt_epi32(pick, upperHalf));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b * kRefillBlock), texels);
    }
  }
};

// The row walk inlined here, inside the one function compiled for AVX2.
__attribute__((target("avx2"), flatten)) void RefillScreenTextureAvx2(Pixel* texture, const Pixel* frame) {
  RefillRows<Avx2Refill>(texture, frame);
}

#endif  // QB_PASSES_AVX2

}  // namespace

const FramePassSet Sse2FramePasses = {FadeSse2, CrossfadeSse2, FoldEyesSse2, FoldAndPasteRocksSse2,
                                      RefillScreenTextureScalar};
#if defined(QB_PASSES_AVX2)
// The SSE2 forms but for the refill: with AVX2 copies of the whole-frame
// loops the show measured slower in most scenes.
const FramePassSet Avx2FramePasses = {FadeSse2, CrossfadeSse2, FoldEyesSse2, FoldAndPasteRocksSse2,
                                      RefillScreenTextureAvx2};
#else
const FramePassSet Avx2FramePasses = {};
#endif

#else

const FramePassSet Sse2FramePasses = {};
const FramePassSet Avx2FramePasses = {};

#endif  // __SSE2__

}  // namespace qb
