// The rasteriser on hand-worked triangles: coverage rules, span clipping,
// gradients, lane wrap-around and the four pixel rules.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/raster.h"

namespace qb {
namespace {

constexpr Pixel kUntouched = 0x11223344u;

// Texel (u, v) carries u in blue and v in green, so a drawn pixel tells
// which texel it sampled.
Pixel UvTexel(int u, int v) { return MakePixel(uint8_t(u), uint8_t(v), 0xC8, 0x42); }

ScreenVertex Vertex(int32_t x, int32_t y, uint8_t u = 0, uint8_t v = 0, uint8_t shade = 255,
                    uint8_t depth = 0) {
  return ScreenVertex{x, y, u, v, 0, 0, shade, shade, shade, depth};
}

class Triangles : public ::testing::Test {
 protected:
  void SetUp() override {
    RasterInit();
    CreateWorkBuffers();
    SetRenderTarget(kWorkWidth, kWorkHeight, Raster.WorkBuffer);
    texture_.resize(kTexturePixels);
    for (int v = 0; v < kTextureSide; ++v) {
      for (int u = 0; u < kTextureSide; ++u) texture_[v * kTextureSide + u] = UvTexel(u, v);
    }
    Raster.CurrentTexture = texture_.data();
    FillBuffer(Raster.WorkBuffer, kUntouched);
  }
  static Pixel At(int x, int y) { return Raster.WorkBuffer[y * kWorkWidth + x]; }
  static int Drawn() {
    int n = 0;
    for (int i = 0; i < kWorkPixels; ++i) n += Raster.WorkBuffer[i] != kUntouched;
    return n;
  }
  std::vector<Pixel> texture_;
};

TEST_F(Triangles, CoverageIsTopLeftInclusiveBottomRightExclusive) {
  SelectSpanMode(0, 0, 0, 0);
  DrawTriangle(Vertex(10, 10), Vertex(30, 10), Vertex(10, 30));
  for (int y = 0; y < kWorkHeight; ++y) {
    for (int x = 0; x < kWorkWidth; ++x) {
      const bool inside = y >= 10 && y < 30 && x >= 10 && x < 30 - (y - 10);
      ASSERT_EQ(At(x, y) != kUntouched, inside) << x << "," << y;
    }
  }
  EXPECT_EQ(Drawn(), 210);
}

TEST_F(Triangles, DegenerateAndOneRowTriangles) {
  SelectSpanMode(0, 0, 0, 0);
  DrawTriangle(Vertex(0, 50), Vertex(100, 50), Vertex(300, 50));
  EXPECT_EQ(Drawn(), 0);
  DrawTriangle(Vertex(0, 200), Vertex(100, 250), Vertex(50, 300));  // starts below the target
  DrawTriangle(Vertex(0, -50), Vertex(100, -1), Vertex(50, -9));    // ends above it
  EXPECT_EQ(Drawn(), 0);
  DrawTriangle(Vertex(20, 7), Vertex(40, 7), Vertex(20, 8));  // one row high
  EXPECT_EQ(Drawn(), 20);
  EXPECT_NE(At(20, 7), kUntouched);
  EXPECT_NE(At(39, 7), kUntouched);
  EXPECT_EQ(At(40, 7), kUntouched);
}

TEST_F(Triangles, SpanClippedOnTheLeftStartsWithAdvancedLanes) {
  SelectSpanMode(0, 0, 0, 0);
  // Flat top: the gradient comes from B->C and the long edge; U gains 10 per pixel.
  DrawTriangle(Vertex(-5, 0, 0), Vertex(10, 0, 150), Vertex(-5, 2, 0));
  for (int x = 0; x < 10; ++x) EXPECT_EQ(PixelBlue(At(x, 0)), 50 + 10 * x) << x;
  EXPECT_EQ(At(10, 0), kUntouched);
  EXPECT_EQ(At(0, 2), kUntouched);  // the bottom row is not drawn
}

TEST_F(Triangles, SpanPastTheRightEdgeStopsAtTheLastColumn) {
  SelectSpanMode(0, 0, 0, 0);
  DrawTriangle(Vertex(300, 5), Vertex(400, 5), Vertex(300, 6));
  EXPECT_NE(At(319, 5), kUntouched);
  EXPECT_EQ(At(0, 6), kUntouched);  // nothing spills into the next row
  EXPECT_EQ(Drawn(), 20);
}

TEST_F(Triangles, TextureCoordinatesWrapModulo256) {
  SelectSpanMode(0, 0, 0, 0);
  // B->C climbs from 9 to 255 in one row: as a 16-bit step that is -10 * 256,
  // giving a gradient of exactly +1 per pixel from U = 255.
  DrawTriangle(Vertex(0, 0, 255, 3), Vertex(10, 0, 9, 3), Vertex(0, 1, 255, 3));
  const int expected[] = {255, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(PixelBlue(At(x, 0)), expected[x]) << x;
    EXPECT_EQ(PixelGreen(At(x, 0)), 3) << x;
  }
}

TEST_F(Triangles, UpperHalfGradientsServeTheLowerHalf) {
  SelectSpanMode(0, 0, 0, 0);
  // Upper half two rows high: its gradient (8 texels per pixel) stays in force.
  DrawTriangle(Vertex(0, 0, 0), Vertex(8, 2, 64), Vertex(0, 4, 0));
  const int rowWidths[] = {0, 4, 8, 4, 0};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) {
      if (x < rowWidths[y]) {
        EXPECT_EQ(PixelBlue(At(x, y)), 8 * x) << x << "," << y;
      } else {
        EXPECT_EQ(At(x, y), kUntouched) << x << "," << y;
      }
    }
  }
}

TEST_F(Triangles, SelectSpanModeFollowsBlendThenDepthThenShading) {
  for (int mode = 0; mode < 5; ++mode) {
    for (uint8_t tex : {0, 1, 9}) {
      for (uint8_t depth : {0, 1, 255}) {
        for (uint8_t blend : {0, 1, 128}) {
          SelectSpanMode(uint8_t(mode), tex, depth, blend);
          PixelRule expected = blend ? PixelRule::ShadedAdd
                               : depth ? PixelRule::ShadedDepth
                               : mode == 0 ? PixelRule::Texture
                                           : PixelRule::Shaded;
          EXPECT_EQ(Raster.Target.Span, expected) << mode << int(tex) << int(depth) << int(blend);
        }
      }
    }
  }
  SetRenderTarget(kWorkWidth, kWorkHeight, Raster.WorkBuffer);
  EXPECT_EQ(Raster.Target.Span, PixelRule::ShadedDepth);
  EXPECT_EQ(Raster.Target.Width, kWorkWidth);
  EXPECT_EQ(Raster.Target.Height, kWorkHeight);
  EXPECT_EQ(Raster.Target.Buffer, Raster.WorkBuffer);
}

// One full-shade-coloured pixel run of each rule over a prepared background.
TEST_F(Triangles, PixelRules) {
  std::fill(texture_.begin(), texture_.end(), MakePixel(200, 200, 200, 0x42));
  struct Case {
    const char* name;
    uint8_t mode, depthFlag, blend;
    ScreenVertex shadeAndDepth;  // U, V and the S lanes used for the whole triangle
    Pixel background, expected;
  };
  auto s = [](uint8_t r, uint8_t g, uint8_t b, uint8_t d) {
    return ScreenVertex{0, 0, 0, 0, 0, 0, r, g, b, d};
  };
  const Case cases[] = {
      {"texture copies byte 3", 0, 0, 0, s(0, 0, 0, 0), 0xFF000000u, MakePixel(200, 200, 200, 0x42)},
      {"shaded keeps byte 3", 1, 0, 0, s(255, 128, 0, 9), MakePixel(1, 2, 3, 77), MakePixel(0, 100, 200, 77)},
      {"depth equal is drawn", 2, 1, 0, s(255, 255, 255, 100), MakePixel(1, 2, 3, 100), MakePixel(200, 200, 200, 100)},
      {"depth farther is kept", 2, 1, 0, s(255, 255, 255, 101), MakePixel(1, 2, 3, 100), MakePixel(1, 2, 3, 100)},
      {"depth nearer writes depth", 1, 1, 0, s(0, 255, 255, 5), MakePixel(1, 2, 3, 255), MakePixel(200, 200, 0, 5)},
      {"add saturates, keeps byte 3", 1, 1, 1, s(255, 255, 255, 50), MakePixel(100, 0, 255, 60), MakePixel(255, 200, 255, 60)},
      {"add is depth tested", 1, 1, 1, s(255, 255, 255, 61), MakePixel(100, 0, 255, 60), MakePixel(100, 0, 255, 60)},
  };
  for (const Case& c : cases) {
    FillBuffer(Raster.WorkBuffer, c.background);
    SelectSpanMode(c.mode, 0, c.depthFlag, c.blend);
    ScreenVertex a = c.shadeAndDepth, b = a, d = a;
    a.X = 0, a.Y = 0, b.X = 40, b.Y = 0, d.X = 0, d.Y = 40;
    DrawTriangle(a, b, d);
    EXPECT_EQ(At(5, 5), c.expected) << c.name << std::hex << " got " << At(5, 5);
    EXPECT_EQ(At(5, 45), c.background) << c.name;
  }
}

TEST_F(Triangles, DegenerateHalfKeepsTheLastGradientsUntilInit) {
  SelectSpanMode(0, 0, 0, 0);
  DrawTriangle(Vertex(-5, 0, 0), Vertex(10, 0, 150), Vertex(-5, 2, 0));  // U gradient +10
  // 300000 rows: both x steps truncate to 0, so this triangle computes no gradients.
  const ScreenVertex a = Vertex(100, 0, 0), b = Vertex(103, 0, 0), c = Vertex(100, 300000, 0);
  DrawTriangle(a, b, c);
  EXPECT_EQ(PixelBlue(At(101, 0)), 10);
  EXPECT_EQ(PixelBlue(At(102, 0)), 20);
  RasterInit();
  CreateWorkBuffers();
  SetRenderTarget(kWorkWidth, kWorkHeight, Raster.WorkBuffer);
  Raster.CurrentTexture = texture_.data();
  SelectSpanMode(0, 0, 0, 0);
  DrawTriangle(a, b, c);
  EXPECT_EQ(PixelBlue(At(102, 0)), 0);
}

// A triangle that draws no pixel still leaves its gradients: here a flat
// bottom one row high (its only row has no width) whose U gradient is +12,
// then a triangle whose x steps are equal, which draws with them.
TEST_F(Triangles, ATriangleThatDrawsNothingStillLeavesItsGradients) {
  SelectSpanMode(0, 0, 0, 0);
  DrawTriangle(Vertex(-5, 0, 0), Vertex(10, 0, 150), Vertex(-5, 2, 0));  // U gradient +10
  FillBuffer(Raster.WorkBuffer, kUntouched);
  DrawTriangle(Vertex(200, 10, 0), Vertex(210, 11, 0), Vertex(220, 11, 120));  // U gradient (0 - 120) / (10 - 20)
  DrawTriangle(Vertex(50, 60, 0), Vertex(50, 61, 40), Vertex(50, 62, 90));     // no width, equal x steps
  EXPECT_EQ(Drawn(), 0);
  DrawTriangle(Vertex(100, 0, 0), Vertex(103, 0, 0), Vertex(100, 300000, 0));
  EXPECT_EQ(PixelBlue(At(100, 0)), 0);
  EXPECT_EQ(PixelBlue(At(101, 0)), 12);
  EXPECT_EQ(PixelBlue(At(102, 0)), 24);
}

// Clipping must not change what is drawn: a frame drawn into the middle of a
// target three times as wide and high, with every vertex moved by the offset,
// holds the same pixels there. This pins the skipping of rows above and
// columns left of the target to the row-by-row and pixel-by-pixel result.
TEST_F(Triangles, ClippingMatchesDrawingIntoALargerTarget) {
  constexpr int kBigWidth = 3 * kWorkWidth, kBigHeight = 3 * kWorkHeight;
  std::vector<Pixel> big(kBigWidth * kBigHeight);
  std::mt19937 rng(99);
  for (Pixel& t : texture_) t = Pixel(rng());
  std::vector<ScreenVertex> vertices(3 * 300);
  for (ScreenVertex& v : vertices) {
    const bool far = rng() % 3 == 0;  // far vertices make long skips on both targets
    v.X = far ? int32_t(rng() % 4000) - 2000 : int32_t(rng() % 900) - 290;
    v.Y = far ? int32_t(rng() % 3000) - 1500 : int32_t(rng() % 600) - 200;
    uint8_t* bytes = &v.U;
    for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(rng());
  }
  auto drawAll = [&](int32_t dx, int32_t dy) {
    for (size_t i = 0; i < vertices.size(); i += 3) {
      SelectSpanMode(uint8_t(i % 3), 0, uint8_t(i % 2), uint8_t(i % 5 == 0));
      ScreenVertex p = vertices[i], q = vertices[i + 1], r = vertices[i + 2];
      p.X += dx, q.X += dx, r.X += dx, p.Y += dy, q.Y += dy, r.Y += dy;
      DrawTriangle(p, q, r);
    }
  };
  FillBuffer(Raster.WorkBuffer, kBlackFar);
  drawAll(0, 0);
  std::fill(big.begin(), big.end(), kBlackFar);
  RasterInit();  // the same gradient history for both passes
  SetRenderTarget(kBigWidth, kBigHeight, big.data());
  Raster.CurrentTexture = texture_.data();
  drawAll(kWorkWidth, kWorkHeight);
  for (int y = 0; y < kWorkHeight; ++y) {
    for (int x = 0; x < kWorkWidth; ++x) {
      ASSERT_EQ(big[(y + kWorkHeight) * kBigWidth + x + kWorkWidth], At(x, y)) << x << "," << y;
    }
  }
}

TEST_F(Triangles, YBeyond16BitsDrawsTheVisiblePartOfTheTrueTriangle) {
  SelectSpanMode(0, 0, 0, 0);
  // 200000 rows high: at row 0 the short edge has moved 100000 * (-3/65536)
  // columns from 20, so row 0 spans columns 10..14.
  DrawTriangle(Vertex(10, -100000), Vertex(20, -100000), Vertex(10, 100000));
  for (int x = 0; x < 20; ++x) EXPECT_EQ(At(x, 0) != kUntouched, x >= 10 && x < 15) << x;
  EXPECT_NE(At(10, 199), kUntouched);
}

}  // namespace
}  // namespace qb
