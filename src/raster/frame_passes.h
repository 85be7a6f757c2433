// Private to the raster core: the whole-frame and row passes that have
// faster forms for some instruction sets. Each path has one set; the scalar
// set is the portable form of every pass and the reference the others are
// held to (pixel_paths.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "raster/pixel_paths.h"
#include "raster/raster.h"

namespace qb {

struct FramePassSet {
  void (*Fade)(Pixel* buffer, Pixel factor);
  void (*Crossfade)(const Pixel* first, const Pixel* second, Pixel* dest, uint8_t f);
  // FoldEyes for frames that do not overlap.
  void (*FoldEyes)(StereoMerge merge, Pixel* work, Pixel* aside);
  void (*FoldAndPasteRocks)(Pixel* leftEye, const Pixel* rightEye, Pixel* picture);
  void (*RefillScreenTexture)(Pixel* texture, const Pixel* frame);
};

// The sets in use, of the installed path.
extern FramePassSet ActiveFramePasses;

// Each set is all null where the build lacks its instructions.
extern const FramePassSet ScalarFramePasses;
extern const FramePassSet Sse2FramePasses;
extern const FramePassSet Avx2FramePasses;
extern const FramePassSet Simd128FramePasses;
// A path's set, whether or not this processor can run it.
const FramePassSet& FramePassesOf(PixelPath path);

// The scalar forms, for vector forms that leave a pass or part of it to them.
void FoldEyesScalar(StereoMerge merge, Pixel* work, Pixel* aside);
void RefillScreenTextureScalar(Pixel* texture, const Pixel* frame);

constexpr int kFactorShift = 8;  // fade and crossfade factors are fractions of 256

// Where each texel of the ScreenTexture refill is read, built once. A vector
// form reads each run of eight texels of a row from sixteen neighbouring
// pixels from BlockStart on (kept inside the row) and picks its own.
constexpr int kRefillBlock = 8;
constexpr int kRefillBlocks = kTextureSide / kRefillBlock;
struct RefillTables {
  int32_t Column[kTextureSide];
  int32_t RowOffset[kTextureSide];
  int32_t BlockStart[kRefillBlocks];
  alignas(32) int32_t BlockPick[kRefillBlocks][kRefillBlock];  // 0..15 from BlockStart
  RefillTables();
};
extern const RefillTables kRefill;

// The refill's walk over the texture rows, which every form shares; a Form
// supplies `static void Row(Pixel* out, const Pixel* row)`, the 256 texels
// of a texture row from the frame row they are read from. 200 rows make
// 256: a texture row that repeats the source row of the one before it is a
// copy of that one.
template <class Form>
inline void RefillRows(Pixel* texture, const Pixel* frame) {
  for (int j = 0; j < kTextureSide; ++j) {
    Pixel* out = texture + j * kTextureSide;
    if (j > 0 && kRefill.RowOffset[j] == kRefill.RowOffset[j - 1]) {
      std::memcpy(out, out - kTextureSide, kTextureSide * sizeof(Pixel));
    } else {
      Form::Row(out, frame + kRefill.RowOffset[j]);
    }
  }
}

}  // namespace qb
