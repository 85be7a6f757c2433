// Shared set-up of the first-half scene tests: the show's own start
// (StartScenes), plus small helpers to look at the WorkBuffer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "assets/assets.h"
#include "raster/raster.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb::test {

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScenes();
    // Empty pixels where the show starts from zeroed frames, so that what a
    // scene draws stands out from what it leaves.
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    FillBuffer(Raster.ScratchBuffer, kBlackFar);
  }
};

inline Pixel WorkPixel(int x, int y) { return Raster.WorkBuffer[y * kWorkWidth + x]; }

// Whole-frame counts of pixels whose chosen colour byte is non-zero.
inline int CountLit(const Pixel* buffer, int byteIndex) {
  int n = 0;
  for (int i = 0; i < kWorkPixels; ++i) n += PixelBytes(const_cast<Pixel*>(&buffer[i]))[byteIndex] != 0;
  return n;
}

inline bool AllPixelsAre(const Pixel* buffer, Pixel value) {
  for (int i = 0; i < kWorkPixels; ++i)
    if (buffer[i] != value) return false;
  return true;
}

// Every texel of a texture set to one value.
inline void FillTexture(Pixel* t, Pixel value) {
  for (int i = 0; i < kTexturePixels; ++i) t[i] = value;
}

}  // namespace qb::test
