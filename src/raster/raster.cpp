// Raster core state: the full-size frames, the byte tables, the generator and
// the whole-frame passes. The frames are static storage owned by this file;
// `Raster` only points at them, so nothing is allocated at run time.
#include "raster/raster.h"

#include <algorithm>
#include <cstring>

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
constexpr int kStartupBitsPerPixel = 8;    // the viewport before the frames exist
constexpr int kWorkBytesPerPixel = 4;      // set when the 320x200 frames are created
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
      SatAddTable[a * kByteValues + b] = uint8_t(std::min(a + b, 255));
      // a*b div 255 never leaves 0..255 for bytes, so no clamp is needed.
      MulTable[a * kByteValues + b] = uint8_t(a * b / 255);
    }
  }
}

}  // namespace

void RasterInit() {
  BuildTables();
  std::memset(ScreenStorage, 0, sizeof ScreenStorage);
  Raster.Viewport = ViewportDesc{kWorkWidth, kWorkHeight, kWorkPixels, kStartupBitsPerPixel, 1};
  Raster.RandomSeed = 0;
  Raster.ScreenBuffer = ScreenStorage;
  Raster.WorkBuffer = WorkStorage;
  Raster.ScratchBuffer = ScratchStorage;
  Raster.BlendBuffer = BlendStorage;
  Raster.CurrentTexture = nullptr;
  ResetTriangleState();
  ResetGlyphTable();
}

void CreateWorkBuffers() {
  std::memset(WorkStorage, 0, sizeof WorkStorage);
  std::memset(ScratchStorage, 0, sizeof ScratchStorage);
  std::memset(BlendStorage, 0, sizeof BlendStorage);
  Raster.Viewport.Width = kWorkWidth;
  Raster.Viewport.Height = kWorkHeight;
  Raster.Viewport.BytesPerPixel = kWorkBytesPerPixel;
  Raster.Viewport.Size = kWorkPixels * kWorkBytesPerPixel;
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

void ClearScreenBuffer() { std::fill_n(Raster.ScreenBuffer, kScreenPixels, Pixel(0)); }

// out = in * f div 256 per byte; products stay below 65536, so no lane saturates.
void FadeBuffer(Pixel* buffer, Pixel factor) {
  const uint32_t f0 = PixelBlue(factor), f1 = PixelGreen(factor);
  const uint32_t f2 = PixelRed(factor), f3 = PixelDepth(factor);
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = buffer[i];
    buffer[i] = ((p & 0xFF) * f0 >> kFactorShift) |
                (((p >> 8 & 0xFF) * f1 >> kFactorShift) << 8) |
                (((p >> 16 & 0xFF) * f2 >> kFactorShift) << 16) |
                (((p >> 24) * f3 >> kFactorShift) << 24);
  }
}

// first + floor((second - first) * f / 256) per colour byte, depth from first.
// The floor on negative differences is what the 16-bit lane form (multiply,
// logical shift, wrapping byte add) produces; an arithmetic shift gives it
// directly. Each pixel is read whole before dest is written, so dest may be
// first or second.
void CrossfadeBuffers(const Pixel* first, const Pixel* second, Pixel* dest, uint8_t f) {
  const int32_t factor = f;
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel a = first[i];
    const Pixel b = second[i];
    Pixel out = a & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t fa = int32_t(a >> shift & 0xFF);
      const int32_t fb = int32_t(b >> shift & 0xFF);
      out |= Pixel(fa + ((fb - fa) * factor >> kFactorShift)) << shift;
    }
    dest[i] = out;
  }
}

void CopyBuffer(Pixel* dest, const Pixel* source) {
  std::memmove(dest, source, sizeof(Pixel) * kWorkPixels);
}

void SetDepthBytes(Pixel* buffer, uint8_t depth) {
  const Pixel d = Pixel(depth) << 24;
  for (int i = 0; i < kWorkPixels; ++i) buffer[i] = (buffer[i] & 0x00FFFFFFu) | d;
}

}  // namespace qb
