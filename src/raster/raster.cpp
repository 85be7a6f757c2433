// Raster core state: the full-size frames, the byte tables, the generator and
// the whole-frame passes. The frames are static storage owned by this file;
// `Raster` only points at them, so nothing is allocated at run time.
#include "raster/raster.h"

#include <algorithm>
#include <cstring>

#include "raster/pixel_paths.h"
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
  UsePixelPath(BestPixelPath());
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
// Whole-frame passes of one form (the others: frame_passes.cpp). Written as
// plain loops so the compiler can vectorise them.
// ---------------------------------------------------------------------------

void FillBuffer(Pixel* buffer, Pixel value) { std::fill_n(buffer, kWorkPixels, value); }

void ClearScreenBuffer() {
  std::fill_n(Raster.ScreenBuffer, kScreenPixels, Pixel(0));
  Raster.TextArea = ScreenRect{};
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
