// The whole-frame and row passes: the scalar forms (the portable path and
// the reference of the vector forms in frame_passes_x86.cpp), the passes
// that have only this form, and the entry points, which run the installed
// path's form.
#include "raster/frame_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qb {

// ---------------------------------------------------------------------------
// Scalar forms
// ---------------------------------------------------------------------------

namespace {

// out = in * f div 256 per byte.
void FadeScalar(Pixel* buffer, Pixel factor) {
  const uint32_t fb = PixelBlue(factor), fg = PixelGreen(factor);
  const uint32_t fr = PixelRed(factor), fd = PixelDepth(factor);
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = buffer[i];
    buffer[i] = MakePixel(uint8_t(PixelBlue(p) * fb >> kFactorShift), uint8_t(PixelGreen(p) * fg >> kFactorShift),
                          uint8_t(PixelRed(p) * fr >> kFactorShift), uint8_t(PixelDepth(p) * fd >> kFactorShift));
  }
}

// first + floor((second - first) * f / 256) per colour byte, depth from
// first; an arithmetic shift floors the negative differences. Each pixel is
// read whole before dest is written, so dest may be first or second.
void CrossfadeScalar(const Pixel* first, const Pixel* second, Pixel* dest, uint8_t f) {
  const int32_t factor = f;
  auto mix = [factor](uint8_t a, uint8_t b) { return uint8_t(a + ((int32_t(b) - int32_t(a)) * factor >> kFactorShift)); };
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel a = first[i];
    const Pixel b = second[i];
    dest[i] = MakePixel(mix(PixelBlue(a), PixelBlue(b)), mix(PixelGreen(a), PixelGreen(b)),
                        mix(PixelRed(a), PixelRed(b)), PixelDepth(a));
  }
}

// The fold, the copy back and the clear in one pass: each pixel is final
// after one read of both frames.
template <StereoMerge Merge>
void FoldEyesOf(Pixel* __restrict work, Pixel* __restrict aside) {
  for (int i = 0; i < kWorkPixels; ++i) {
    work[i] = FoldedPixel(Merge, aside[i], work[i]);
    aside[i] = kBlackFar;
  }
}

void FoldAndPasteRocksScalar(Pixel* __restrict leftEye, const Pixel* __restrict rightEye, Pixel* __restrict picture) {
  for (int i = 0; i < kWorkPixels; ++i) {
    picture[i] = RockOver(FoldAddingPixel(leftEye[i], rightEye[i]), picture[i]);
    leftEye[i] = kBlackFar;
  }
}

}  // namespace

void FoldEyesScalar(StereoMerge merge, Pixel* work, Pixel* aside) {
  switch (merge) {
    case StereoMerge::Adding: return FoldEyesOf<StereoMerge::Adding>(work, aside);
    case StereoMerge::Replacing: return FoldEyesOf<StereoMerge::Replacing>(work, aside);
    case StereoMerge::ReplacingBlueAndGreen: return FoldEyesOf<StereoMerge::ReplacingBlueAndGreen>(work, aside);
    case StereoMerge::Masked: return FoldEyesOf<StereoMerge::Masked>(work, aside);
  }
}

RefillTables::RefillTables() {
  for (int i = 0; i < kTextureSide; ++i) {
    Column[i] = kWorkWidth - 1 - int32_t(std::nearbyint(double(i * (kWorkWidth - 1)) / (kTextureSide - 1)));
    RowOffset[i] = (kWorkHeight - 1 - int32_t(std::nearbyint(double(i * (kWorkHeight - 1)) / (kTextureSide - 1)))) *
                   kWorkWidth;
  }
  for (int b = 0; b < kRefillBlocks; ++b) {
    // Columns fall along a row; a run of eight spans at most eleven.
    BlockStart[b] = std::min(Column[b * kRefillBlock + kRefillBlock - 1], kWorkWidth - 2 * kRefillBlock);
    for (int k = 0; k < kRefillBlock; ++k) BlockPick[b][k] = Column[b * kRefillBlock + k] - BlockStart[b];
  }
}

const RefillTables kRefill;

namespace {

struct ScalarRefill {
  static void Row(Pixel* out, const Pixel* row) {
    for (int i = 0; i < kTextureSide; ++i) out[i] = row[kRefill.Column[i]];
  }
};

}  // namespace

void RefillScreenTextureScalar(Pixel* texture, const Pixel* frame) { RefillRows<ScalarRefill>(texture, frame); }

const FramePassSet ScalarFramePasses = {FadeScalar, CrossfadeScalar, FoldEyesScalar, FoldAndPasteRocksScalar,
                                        RefillScreenTextureScalar};

#if defined(__wasm_simd128__)
// Compiled for WebAssembly SIMD, the plain loops vectorise as they stand.
const FramePassSet Simd128FramePasses = {FadeScalar, CrossfadeScalar, FoldEyesScalar, FoldAndPasteRocksScalar,
                                         RefillScreenTextureScalar};
#else
const FramePassSet Simd128FramePasses = {};
#endif

// ---------------------------------------------------------------------------
// Entry points of the passes with several forms
// ---------------------------------------------------------------------------

void FadeBuffer(Pixel* buffer, Pixel factor) { ActiveFramePasses.Fade(buffer, factor); }

void CrossfadeBuffers(const Pixel* first, const Pixel* second, Pixel* dest, uint8_t f) {
  ActiveFramePasses.Crossfade(first, second, dest, f);
}

void FoldEyes(StereoMerge merge, Pixel* work, Pixel* aside) {
  if (FramesOverlapPartly(work, aside)) {
    // The steps one after another.
    for (int i = 0; i < kWorkPixels; ++i) aside[i] = FoldedPixel(merge, aside[i], work[i]);
    CopyBuffer(work, aside);
    FillBuffer(aside, kBlackFar);
    return;
  }
  ActiveFramePasses.FoldEyes(merge, work, aside);
}

void FoldAndPasteRocks(Pixel* leftEye, const Pixel* rightEye, Pixel* picture) {
  ActiveFramePasses.FoldAndPasteRocks(leftEye, rightEye, picture);
}

void RefillScreenTexture(Pixel* texture, const Pixel* frame) { ActiveFramePasses.RefillScreenTexture(texture, frame); }

// ---------------------------------------------------------------------------
// Passes of one form
// ---------------------------------------------------------------------------

void MoveFrameAside(Pixel* frame, Pixel* aside) {
  if (FramesOverlapPartly(frame, aside)) {
    // The copy must be whole before the clear.
    CopyBuffer(aside, frame);
    FillBuffer(frame, kBlackFar);
    return;
  }
  // The copy and the clear in one pass: each pixel moves and is cleared
  // while in cache.
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = frame[i];
    aside[i] = p;
    frame[i] = kBlackFar;
  }
}

void PasteRockLayer(const Pixel* rocks, const Pixel* layers, Pixel* out) {
  for (int i = 0; i < kWorkPixels; ++i) out[i] = RockOver(rocks[i], layers[i]);
}

void AddStarLayer(const Pixel* stars, Pixel* picture) {
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel s = stars[i];
    uint8_t* p = PixelBytes(&picture[i]);
    if (PixelDepth(s) == 255) p[3] = 255;
    p[2] = SatAdd(PixelRed(s), p[2]);
    p[0] = SatAdd(PixelBlue(s), p[0]);
  }
}

void StampRedAndBlue(const uint8_t* picture, Pixel* frame) {
  constexpr Pixel kRedBlue = MakePixel(0xFF, 0, 0xFF, 0);
  constexpr Pixel kBlueAndRed = 0x10001;  // a byte times this lands in blue and red
  for (int y = 0; y < kWorkHeight; ++y) {
    const uint8_t* row = picture + (kWorkHeight - 1 - y) * kWorkWidth;
    Pixel* out = frame + y * kWorkWidth;
    // Without a branch, so that the row vectorises: where the picture is 0
    // the mask is 0 and the pixel stays.
    for (int x = 0; x < kWorkWidth; ++x) {
      const Pixel v = row[x];
      const Pixel mask = v != 0 ? kRedBlue : 0;
      out[x] = (out[x] & ~mask) | v * kBlueAndRed;
    }
  }
}

void StampGreen(const uint8_t* picture, Pixel* frame) {
  for (int y = 0; y < kWorkHeight; ++y) {
    const uint8_t* row = picture + (kWorkHeight - 1 - y) * kWorkWidth;
    Pixel* out = frame + y * kWorkWidth;
    for (int x = 0; x < kWorkWidth; ++x) PixelBytes(&out[x])[1] = row[x];
  }
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Pixel colour, Pixel* buffer) {
  // The buffer is 320 pixels wide whatever the viewport says; clip to both.
  const int32_t width = std::min<int32_t>(Raster.Viewport.Width, kWorkWidth);
  const int32_t height = std::min<int32_t>(Raster.Viewport.Height, kWorkHeight);
  const int32_t dx = int32_t(x2) - x1;
  const int32_t dy = int32_t(y2) - y1;
  const int32_t sx = (dx > 0) - (dx < 0);
  const int32_t sy = (dy > 0) - (dy < 0);
  const bool steep = std::abs(dy) >= std::abs(dx);
  const int32_t longSide = steep ? std::abs(dy) : std::abs(dx);
  const int32_t shortSide = steep ? std::abs(dx) : std::abs(dy);
  // The long axis moves one pixel every step, so the steps whose pixel lies
  // inside along it form one range, found here instead of walked: a line
  // from far outside (a streak passing the viewer) costs only its visible
  // part. At step k the short axis has moved floor((longSide / 2 + k *
  // shortSide) / longSide) times and acc holds the remainder.
  const int32_t longStart = steep ? y1 : x1;
  const int32_t longStep = steep ? sy : sx;
  const int32_t longEnd = steep ? height : width;  // inside: 0 <= coordinate < longEnd
  int64_t first = 0, last = longSide;
  if (longStep > 0) {
    first = std::max<int64_t>(first, -int64_t(longStart));
    last = std::min<int64_t>(last, int64_t(longEnd) - 1 - longStart);
  } else if (longStep < 0) {
    first = std::max<int64_t>(first, int64_t(longStart) - (int64_t(longEnd) - 1));
    last = std::min<int64_t>(last, longStart);
  }
  if (first > last) return;
  const int64_t total = longSide / 2 + first * shortSide;
  const int64_t moves = longSide > 0 ? total / longSide : 0;
  int32_t acc = int32_t(total - moves * longSide);
  int32_t x = x1 + int32_t(steep ? moves * sx : first * sx);
  int32_t y = y1 + int32_t(steep ? first * sy : moves * sy);
  for (int64_t step = first; step <= last; ++step) {
    if (x >= 0 && x < width && y >= 0 && y < height) buffer[y * kWorkWidth + x] = colour;
    acc += shortSide;
    if (acc >= longSide) {
      acc -= longSide;
      x += sx;
      y += sy;
    } else if (steep) {
      y += sy;
    } else {
      x += sx;
    }
  }
}

void GreenGlow(Pixel* buffer) {
  // In place and in reading order: the neighbours above and to the left are
  // already glowed when a pixel is computed, which smears the glow down-right.
  // Per row, the seven neighbours that are not to the left are summed first
  // (the row above is done, the rest not yet touched), which vectorises; what
  // is left is the chain through the left neighbour, carried in a register
  // instead of stored and read back pixel by pixel.
  uint32_t others[kWorkWidth];
  for (int32_t y = 1; y < kWorkHeight - 1; ++y) {
    const Pixel* above = buffer + (y - 1) * kWorkWidth;
    Pixel* row = buffer + y * kWorkWidth;
    const Pixel* below = row + kWorkWidth;
    for (int32_t x = 1; x < kWorkWidth - 1; ++x) {
      others[x] = PixelGreen(above[x - 1]) + PixelGreen(above[x]) + PixelGreen(above[x + 1]) +
                  PixelGreen(row[x + 1]) + PixelGreen(below[x - 1]) + PixelGreen(below[x]) +
                  PixelGreen(below[x + 1]);
    }
    uint32_t left = PixelGreen(row[0]);
    for (int32_t x = 1; x < kWorkWidth - 1; ++x) {
      left = (others[x] + left) / 8;
      PixelBytes(&row[x])[1] = uint8_t(left);
    }
  }
}

}  // namespace qb
