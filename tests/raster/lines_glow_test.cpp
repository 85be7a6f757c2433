// DrawLine and GreenGlow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "raster/raster.h"

namespace qb {
namespace {

class LinesAndGlow : public ::testing::Test {
 protected:
  void SetUp() override {
    RasterInit();
    CreateWorkBuffers();
  }
};

Pixel WorkPixel(int x, int y) { return Raster.WorkBuffer[y * kWorkWidth + x]; }

bool AllPixelsAre(const Pixel* buffer, Pixel value) {
  return std::all_of(buffer, buffer + kWorkPixels, [value](Pixel p) { return p == value; });
}

std::set<std::pair<int, int>> PixelsOf(Pixel colour) {
  std::set<std::pair<int, int>> s;
  for (int y = 0; y < kWorkHeight; ++y)
    for (int x = 0; x < kWorkWidth; ++x)
      if (WorkPixel(x, y) == colour) s.insert({x, y});
  return s;
}

TEST_F(LinesAndGlow, DrawLineWritesTheWholePixelAlongABresenhamPath) {
  using Points = std::set<std::pair<int, int>>;
  struct Case {
    int x1, y1, x2, y2;
    Points expected;
  };
  Points clipped;
  for (int x = 0; x <= 10; ++x) clipped.insert({x, 10});
  const Case cases[] = {
      {5, 5, 5, 5, {{5, 5}}},
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {-10, 10, 10, 10, clipped},
      {318, 198, 322, 202, {{318, 198}, {319, 199}}},
  };
  const Pixel colour = 0x0000FF00u;
  for (const Case& c : cases) {
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    DrawLine(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2), colour, Raster.WorkBuffer);
    EXPECT_EQ(PixelsOf(colour), c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(PixelsOf(kBlackFar).size(), size_t(kWorkPixels) - c.expected.size());
  }
}

// Lines that start or end far outside, in every direction, against the
// Bresenham walk taken step by step from the first end: the steps passed
// over outside must leave the same pixels.
TEST_F(LinesAndGlow, DrawLinePassesOverItsStepsOutsideExactly) {
  auto walk = [](int x1, int y1, int x2, int y2, std::vector<Pixel>& buffer) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const bool steep = std::abs(dy) >= std::abs(dx);
    const int longSide = steep ? std::abs(dy) : std::abs(dx), shortSide = steep ? std::abs(dx) : std::abs(dy);
    int acc = longSide / 2, x = x1, y = y1;
    for (int step = 0; step <= longSide; ++step) {
      if (x >= 0 && x < kWorkWidth && y >= 0 && y < kWorkHeight) buffer[y * kWorkWidth + x] = 1;
      acc += shortSide;
      if (acc >= longSide) {
        acc -= longSide;
        x += sx, y += sy;
      } else if (steep) {
        y += sy;
      } else {
        x += sx;
      }
    }
  };
  std::mt19937 rng(3);
  auto coordinate = [&rng](int inside) {
    const int r = int(rng() % 4);
    return r == 0 ? int(rng() % 4001) - 2000 : r == 1 ? int(rng() % 40) - 20 : int(rng() % unsigned(inside));
  };
  for (int line = 0; line < 1000; ++line) {
    const int x1 = coordinate(kWorkWidth), y1 = coordinate(kWorkHeight);
    const int x2 = line % 50 == 0 ? x1 : coordinate(kWorkWidth), y2 = coordinate(kWorkHeight);
    std::vector<Pixel> expected(kWorkPixels, 0);
    walk(x1, y1, x2, y2, expected);
    FillBuffer(Raster.WorkBuffer, 0);
    DrawLine(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), 1, Raster.WorkBuffer);
    ASSERT_TRUE(std::vector<Pixel>(Raster.WorkBuffer, Raster.WorkBuffer + kWorkPixels) == expected)
        << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST_F(LinesAndGlow, GreenGlowAveragesNeighboursInPlace) {
  // A uniform green stays, and so do the other bytes.
  FillBuffer(Raster.WorkBuffer, MakePixel(1, 90, 3, 4));
  GreenGlow(Raster.WorkBuffer);
  EXPECT_TRUE(AllPixelsAre(Raster.WorkBuffer, MakePixel(1, 90, 3, 4)));

  // One lit pixel: up-left gets 255 div 8; the pixel right of that one
  // already sees the new 31 beside it. A lit border pixel never changes.
  FillBuffer(Raster.WorkBuffer, 0);
  Raster.WorkBuffer[10 * kWorkWidth + 10] = MakePixel(0, 255, 0, 0);
  Raster.WorkBuffer[50 * kWorkWidth + 0] = MakePixel(0, 255, 0, 0);
  GreenGlow(Raster.WorkBuffer);
  EXPECT_EQ(PixelGreen(WorkPixel(9, 9)), 31);
  EXPECT_EQ(PixelGreen(WorkPixel(10, 9)), (31 + 255) / 8);
  EXPECT_EQ(WorkPixel(0, 50), MakePixel(0, 255, 0, 0));
  EXPECT_EQ(PixelGreen(WorkPixel(1, 49)), 31);
}

// Against the glow written as one pixel at a time in place, on a frame of
// random pixels: each pixel sees its glowed neighbours above and to the left
// and the untouched ones right and below.
TEST_F(LinesAndGlow, GreenGlowIsThePixelByPixelGlow) {
  std::vector<Pixel> expected(kWorkPixels);
  for (Pixel& p : expected) p = Random(0xFFFFFFFFu);
  std::copy(expected.begin(), expected.end(), Raster.WorkBuffer);
  for (int y = 1; y < kWorkHeight - 1; ++y) {
    for (int x = 1; x < kWorkWidth - 1; ++x) {
      uint32_t sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx != 0 || dy != 0) sum += PixelGreen(expected[(y + dy) * kWorkWidth + x + dx]);
      Pixel& p = expected[y * kWorkWidth + x];
      p = (p & ~MakePixel(0, 0xFF, 0, 0)) | MakePixel(0, uint8_t(sum / 8), 0, 0);
    }
  }
  GreenGlow(Raster.WorkBuffer);
  EXPECT_TRUE(std::vector<Pixel>(Raster.WorkBuffer, Raster.WorkBuffer + kWorkPixels) == expected);
}

}  // namespace
}  // namespace qb
