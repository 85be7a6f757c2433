// Byte tables, the generator, the viewport and the whole-frame passes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "raster/pixel_paths.h"
#include "raster/raster.h"

namespace qb {
namespace {

// Each test starts from RasterInit's tables and freshly created work buffers; the viewport test
// below shows that CreateWorkBuffers zeroes the work buffer.
class RasterFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    RasterInit();
    CreateWorkBuffers();
  }
};

TEST_F(RasterFrames, TableEntriesMatchTheirDefinitions) {
  struct Case { uint8_t a, b, satAdd, mul; };
  // MulTable[a * 256 + b] truncates a * b / 255: 200 * 100 = 20000, / 255 = 78.4, giving 78; 100 *
  // 155 and 100 * 154 both give 60, while SatAdd tells them apart as 255 (clamped) and 254.
  const Case cases[] = {
      {200, 100, 255, 78}, {0, 0, 0, 0}, {255, 255, 255, 255}, {128, 255, 255, 128},
      {255, 77, 255, 77},  {17, 0, 17, 0}, {100, 155, 255, 60}, {100, 154, 254, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SatAdd(c.a, c.b), c.satAdd) << int(c.a) << "+" << int(c.b);
    EXPECT_EQ(MulTable[c.a * 256 + c.b], c.mul) << int(c.a) << "*" << int(c.b);
  }
  // The 255 row must return b unchanged and the 0 row must return 0, for every b.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(MulTable[255 * 256 + b], b);  // full shade keeps the texel byte
    EXPECT_EQ(MulTable[b * 256], 0);
  }
}

TEST_F(RasterFrames, RandomSequenceIsFixedAndResetByInit) {
  const std::array<uint32_t, 5> expected = {0, 3, 86, 20, 27};
  // The five values are drawn twice, with a RasterInit after each round, so a match in the second
  // round shows that init restarts the sequence; the checks after the loop run on that freshly
  // reset generator.
  for (int round = 0; round < 2; ++round) {
    for (uint32_t v : expected) EXPECT_EQ(Random(100), v);
    RasterInit();
  }
  EXPECT_EQ(Random(0xFFFFFFFFu), 0u);  // the first seed is 1: the high word of 1 * n is 0
  EXPECT_EQ(Raster.RandomSeed, 1u);
  EXPECT_EQ(Random(1), 0u);
}

TEST_F(RasterFrames, ViewportAtInitAndAfterCreatingTheFrames) {
  RasterInit();
  const ViewportDesc& v = Raster.Viewport;
  EXPECT_EQ(v.Width, 320);
  EXPECT_EQ(v.Height, 200);
  // The marker makes the zeroing by CreateWorkBuffers visible, since the fixture has already
  // zeroed this buffer once.
  Raster.WorkBuffer[123] = 0x12345678;
  CreateWorkBuffers();
  EXPECT_EQ(v.Width, 320);
  EXPECT_EQ(v.Height, 200);
  EXPECT_EQ(Raster.WorkBuffer[123], 0u);
  // MakePixel's third argument lands in the byte PixelRed reads, and kBlackFar carries depth 255.
  EXPECT_EQ(PixelRed(MakePixel(0, 0, 255, 0)), 255);
  EXPECT_EQ(PixelDepth(kBlackFar), 255);
  EXPECT_EQ(PixelBytes(&Raster.WorkBuffer[0]), reinterpret_cast<uint8_t*>(Raster.WorkBuffer));
}

TEST_F(RasterFrames, InitZeroesTheScreenBuffer) {
  // The last pixel, and later the first, are marked so that a clear stopping short at either end
  // is caught.
  Raster.ScreenBuffer[kScreenPixels - 1] = 7;
  RasterInit();
  EXPECT_EQ(Raster.ScreenBuffer[kScreenPixels - 1], 0u);
  Raster.ScreenBuffer[kScreenPixels - 1] = 7;
  Raster.ScreenBuffer[0] = 7;
  ClearScreenBuffer();
  EXPECT_EQ(Raster.ScreenBuffer[kScreenPixels - 1], 0u);
  EXPECT_EQ(Raster.ScreenBuffer[0], 0u);
}

TEST_F(RasterFrames, WholeFramePassesTouchExactly64000Pixels) {
  constexpr Pixel kTail = 0xA5A5A5A5u;
  // Sixteen marked pixels past the end of each buffer must survive every pass, so each pass has to
  // stop at exactly kWorkPixels.
  std::vector<Pixel> buffer(kWorkPixels + 16, kTail);
  std::vector<Pixel> other(kWorkPixels + 16, 0x01020304u);
  FillBuffer(buffer.data(), kBlackFar);
  EXPECT_EQ(buffer[0], kBlackFar);
  EXPECT_EQ(buffer[kWorkPixels - 1], kBlackFar);
  FadeBuffer(buffer.data(), 0x00808080u);
  // Crossfading other with itself keeps its colour lanes 02 03 04, and the depth byte comes from
  // the first source.
  CrossfadeBuffers(other.data(), other.data(), buffer.data(), 100);
  SetDepthBytes(buffer.data(), 9);
  CopyBuffer(other.data(), buffer.data());
  for (int i = kWorkPixels; i < kWorkPixels + 16; ++i) {
    ASSERT_EQ(buffer[i], kTail) << i;
    ASSERT_EQ(other[i], 0x01020304u) << i;
  }
  // Crossfading other with itself, setting the depth byte to 9, then copying gives 0x09020304 in
  // other, which shows that CopyBuffer's first argument is the destination.
  EXPECT_EQ(other[kWorkPixels - 1], 0x09020304u);
}

TEST_F(RasterFrames, FadeScalesEveryByteByItsFactorByte) {
  struct Case { Pixel in, factor, out; };
  const Case cases[] = {
      {0xFFFFFFFFu, 0x00FFFFFFu, 0x00FEFEFEu},  // grey 255: 255 -> 254, depth -> 0
      {0x01010101u, 0xFFFFFFFFu, 0x00000000u},  // 1 * 255 div 256 = 0
      {0xC8C8C8C8u, 0x00000000u, 0x00000000u},
      {0x80402010u, 0x40FF8002u, 0x203F1000u},  // lanes independent
  };
  for (const Case& c : cases) {
    Pixel* work = Raster.WorkBuffer;
    // The whole frame is filled, so the first and the last pixel must both come out faded.
    FillBuffer(work, c.in);
    FadeBuffer(work, c.factor);
    EXPECT_EQ(work[0], c.out) << std::hex << c.in << " * " << c.factor;
    EXPECT_EQ(work[kWorkPixels - 1], c.out);
  }
}

// The reference forms (the scalar path, which every other path is held to
// in frame_passes_test.cpp) on every pixel of a random frame against the
// per-byte definitions.
TEST_F(RasterFrames, FadeAndCrossfadeFollowTheirDefinitionOnEveryPixel) {
  // Only the scalar path is pinned here; the other paths are held to it elsewhere.
  UsePixelPath(PixelPath::Scalar);
  std::vector<Pixel> a(kWorkPixels), b(kWorkPixels);
  for (int i = 0; i < kWorkPixels; ++i) {
    a[i] = Random(0xFFFFFFFFu);
    b[i] = Random(0xFFFFFFFFu);
  }
  for (const Pixel factor : {0x00CACACAu, 0xFF00FF01u, 0x80FF7F01u, Random(0xFFFFFFFFu)}) {
    CopyBuffer(Raster.WorkBuffer, a.data());
    FadeBuffer(Raster.WorkBuffer, factor);
    for (int i = 0; i < kWorkPixels; ++i) {
      Pixel expected = 0;
      // Each of the four bytes, depth included, becomes floor(pixel byte * factor byte / 256).
      for (int k = 0; k < 4; ++k) expected |= ((a[i] >> 8 * k & 0xFF) * (factor >> 8 * k & 0xFF) >> 8) << 8 * k;
      ASSERT_EQ(Raster.WorkBuffer[i], expected) << "fade by " << std::hex << factor << ", pixel " << std::dec << i;
    }
  }
  for (const int f : {0, 1, 128, 255}) {
    CrossfadeBuffers(a.data(), b.data(), Raster.WorkBuffer, uint8_t(f));
    for (int i = 0; i < kWorkPixels; ++i) {
      // The top byte is copied from the first source, and only the three lower lanes are blended.
      Pixel expected = a[i] & 0xFF000000u;
      for (int k = 0; k < 3; ++k) {
        const int x = int(a[i] >> 8 * k & 0xFF), y = int(b[i] >> 8 * k & 0xFF);
        const int difference = (y - x) * f;
        // This is floor division: at f = 1, 100 toward 99 gives a difference of -1, which floors
        // to -1 rather than 0, so the result is 99.
        const int floored = difference >= 0 ? difference / 256 : -((-difference + 255) / 256);
        expected |= Pixel(uint8_t(x + floored)) << 8 * k;
      }
      ASSERT_EQ(Raster.WorkBuffer[i], expected) << "crossfade " << f << ", pixel " << i;
    }
  }
}

TEST_F(RasterFrames, CrossfadeFloorsTheLaneDifference) {
  struct Case { Pixel first, second; uint8_t f; Pixel out; };
  const Case cases[] = {
      {MakePixel(10, 20, 30, 7), MakePixel(250, 0, 30, 99), 128, MakePixel(130, 10, 30, 7)},
      {MakePixel(1, 2, 3, 4), MakePixel(200, 100, 50, 250), 0, MakePixel(1, 2, 3, 4)},
      {MakePixel(0, 0, 0, 0), MakePixel(255, 255, 1, 255), 255, MakePixel(254, 254, 0, 0)},
      // A negative difference floors toward second: 255 + floor(-255 * 255 / 256) = 0.
      {MakePixel(255, 255, 3, 0), MakePixel(0, 254, 2, 0), 255, MakePixel(0, 254, 2, 0)},
      {MakePixel(100, 100, 100, 0), MakePixel(99, 101, 100, 0), 1, MakePixel(99, 100, 100, 0)},
  };
  // Three separate frames are used so that neither source is overwritten; only the last pixel is
  // checked, since each fill covers the whole frame.
  Pixel* first = Raster.BlendBuffer;
  Pixel* second = Raster.WorkBuffer;
  Pixel* dest = Raster.ScratchBuffer;
  for (const Case& c : cases) {
    FillBuffer(first, c.first);
    FillBuffer(second, c.second);
    CrossfadeBuffers(first, second, dest, c.f);
    EXPECT_EQ(dest[kWorkPixels - 1], c.out) << std::hex << c.first << " " << c.second << " f " << int(c.f);
  }
}

TEST_F(RasterFrames, CrossfadeIntoEitherSourceMatchesASeparateDest) {
  Pixel* first = Raster.BlendBuffer;
  Pixel* second = Raster.WorkBuffer;
  std::vector<Pixel> a(kWorkPixels), b(kWorkPixels), expected(kWorkPixels);
  for (int i = 0; i < kWorkPixels; ++i) {
    a[i] = Random(0xFFFFFFFFu);
    b[i] = Random(0xFFFFFFFFu);
  }
  // The result with a separate destination is the expected frame. Writing into either source must
  // give the same pixels, so a pass may never overwrite a source pixel it still has to read.
  CrossfadeBuffers(a.data(), b.data(), expected.data(), 77);

  CopyBuffer(first, a.data());
  CopyBuffer(second, b.data());
  CrossfadeBuffers(first, second, second, 77);
  EXPECT_EQ(std::vector<Pixel>(second, second + kWorkPixels), expected);

  CopyBuffer(first, a.data());
  CopyBuffer(second, b.data());
  CrossfadeBuffers(first, second, first, 77);
  EXPECT_EQ(std::vector<Pixel>(first, first + kWorkPixels), expected);
}

}  // namespace
}  // namespace qb
