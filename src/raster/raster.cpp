// Raster core state: the full-size frames, the byte tables, the generator and
// the whole-frame passes. The frames are static storage owned by this file;
// `Raster` only points at them, so nothing is allocated at run time.
#include "raster/raster.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/raster_local.h"

namespace qb {

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------

uint8_t SatAddTable[65536];
uint8_t MulTable[65536];
RasterState Raster;

namespace {

constexpr int kByteValues = 256;
constexpr int kByteMax = 255;
constexpr uint32_t kRandomMultiplier = 134775813u;  // linear congruential step, mod 2^32
constexpr int kRandomProductShift = 32;   // Random(n) is the high word of seed * n
constexpr int kFactorShift = 8;           // fade and crossfade factors are fractions of 256

alignas(64) Pixel ScreenStorage[kScreenPixels];
alignas(64) Pixel WorkStorage[kWorkPixels];
alignas(64) Pixel ScratchStorage[kWorkPixels];
alignas(64) Pixel BlendStorage[kWorkPixels];

void BuildTables() {
  for (int a = 0; a < kByteValues; ++a) {
    for (int b = 0; b < kByteValues; ++b) {
      SatAddTable[a * kByteValues + b] = uint8_t(std::min(a + b, kByteMax));
      // a*b div 255, truncating; never leaves 0..255 for bytes, so no clamp is needed.
      MulTable[a * kByteValues + b] = uint8_t(a * b / kByteMax);
    }
  }
}

}  // namespace

void RasterInit() {
  BuildTables();
  std::memset(ScreenStorage, 0, sizeof ScreenStorage);
  Raster.Viewport = ViewportDesc{kWorkWidth, kWorkHeight};
  Raster.RandomSeed = 0;
  Raster.ScreenBuffer = ScreenStorage;
  Raster.WorkBuffer = WorkStorage;
  Raster.ScratchBuffer = ScratchStorage;
  Raster.BlendBuffer = BlendStorage;
  Raster.CurrentTexture = nullptr;
  Raster.TextArea = ScreenRect{};
  ResetTriangleState();
  ResetGlyphTable();
}

void CreateWorkBuffers() {
  std::memset(WorkStorage, 0, sizeof WorkStorage);
  std::memset(ScratchStorage, 0, sizeof ScratchStorage);
  std::memset(BlendStorage, 0, sizeof BlendStorage);
}

uint32_t Random(uint32_t n) {
  Raster.RandomSeed = Raster.RandomSeed * kRandomMultiplier + 1;
  return uint32_t((uint64_t(Raster.RandomSeed) * n) >> kRandomProductShift);
}

// ---------------------------------------------------------------------------
// Whole-frame passes. Each works on one Pixel at a time with four byte lanes;
// written as plain loops so the compiler can vectorise them.
// ---------------------------------------------------------------------------

void FillBuffer(Pixel* buffer, Pixel value) { std::fill_n(buffer, kWorkPixels, value); }

void ClearScreenBuffer() {
  std::fill_n(Raster.ScreenBuffer, kScreenPixels, Pixel(0));
  Raster.TextArea = ScreenRect{};
}

// out = in * f div 256 per byte; products stay below 65536, so no lane saturates.
void FadeBuffer(Pixel* buffer, Pixel factor) {
#if defined(__SSE2__)
  // Four pixels a step in 16-bit lanes, which the compiler does not find on its own.
  const __m128i zero = _mm_setzero_si128();
  const __m128i f = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(factor)), zero);
  static_assert(kWorkPixels % 4 == 0);
  for (int i = 0; i < kWorkPixels; i += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(buffer + i);
    const __m128i p = _mm_loadu_si128(at);
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), f), kFactorShift);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), f), kFactorShift);
    _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
  }
#else
  const uint32_t fb = PixelBlue(factor), fg = PixelGreen(factor);
  const uint32_t fr = PixelRed(factor), fd = PixelDepth(factor);
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = buffer[i];
    buffer[i] = MakePixel(uint8_t(PixelBlue(p) * fb >> kFactorShift),
                          uint8_t(PixelGreen(p) * fg >> kFactorShift),
                          uint8_t(PixelRed(p) * fr >> kFactorShift),
                          uint8_t(PixelDepth(p) * fd >> kFactorShift));
  }
#endif
}

// first + floor((second - first) * f / 256) per colour byte, depth from first.
// The floor on negative differences is what the 16-bit lane form (multiply,
// logical shift, wrapping byte add) produces; an arithmetic shift gives it
// directly. Each pixel is read whole before dest is written, so dest may be
// first or second.
void CrossfadeBuffers(const Pixel* first, const Pixel* second, Pixel* dest, uint8_t f) {
#if defined(__SSE2__)
  // The 16-bit lane form itself, four pixels a step: the wrapping difference
  // times f, shifted right logically, added to the first byte with a wrap.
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
#else
  const int32_t factor = f;
  auto mix = [factor](uint8_t a, uint8_t b) {
    return uint8_t(a + ((int32_t(b) - int32_t(a)) * factor >> kFactorShift));
  };
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel a = first[i];
    const Pixel b = second[i];
    dest[i] = MakePixel(mix(PixelBlue(a), PixelBlue(b)), mix(PixelGreen(a), PixelGreen(b)),
                        mix(PixelRed(a), PixelRed(b)), PixelDepth(a));
  }
#endif
}

void CopyBuffer(Pixel* dest, const Pixel* source) {
  std::memmove(dest, source, sizeof(Pixel) * kWorkPixels);
}

bool FramesOverlapPartly(const Pixel* a, const Pixel* b) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  const uintptr_t frameBytes = sizeof(Pixel) * kWorkPixels;
  return x != y && x < y + frameBytes && y < x + frameBytes;
}

void SetDepthBytes(Pixel* buffer, uint8_t depth) {
  const Pixel d = MakePixel(0, 0, 0, depth);
  const Pixel colourMask = ~MakePixel(0, 0, 0, 0xFF);
  for (int i = 0; i < kWorkPixels; ++i) buffer[i] = (buffer[i] & colourMask) | d;
}

}  // namespace qb
