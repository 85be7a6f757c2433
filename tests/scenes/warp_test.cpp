// Warp streaks and star model: the streaks' draws, their flight and wrap, the
// brightness cut-off, and the model's place in the lower left.
#include <algorithm>

#include "second_half_support.h"

namespace qb::test {
namespace {

using WarpTest = SecondHalfTest;

TEST_F(WarpTest, StreaksTakeFiveDrawsEachAndRunAlongOneAxis) {
  Raster.RandomSeed = 777;
  PrepareStreaks();
  const MeshObject& m = WarpScene.Streaks;
  ASSERT_EQ(m.VertexCount, 1002);
  EXPECT_EQ(m.FaceCount, 0);

  ReferenceRandom r{777};
  for (int s = 0; s < 501; ++s) {
    const float x = float(int32_t(r.Next(1001)) - 500);
    const float y = float(int32_t(r.Next(1001)) - 500);
    const float z = -float(r.Next(1001));
    const uint32_t alongY = r.Next(2);  // the axis is drawn before the length
    const float length = float(r.Next(500));
    const MeshVector& a = m.BaseVertices[2 * s];
    const MeshVector& b = m.BaseVertices[2 * s + 1];
    ASSERT_EQ(a.X, x) << s;
    ASSERT_EQ(a.Y, y) << s;
    ASSERT_EQ(a.Z, z) << s;
    ASSERT_EQ(b.X, alongY ? x : x + length) << s;
    ASSERT_EQ(b.Y, alongY ? y + length : y) << s;
    ASSERT_EQ(b.Z, z) << s;
  }
  EXPECT_EQ(Raster.RandomSeed, r.Seed);
}

// One streak of length 5 along x at (0, 0, z).
void OneStreak(float z) {
  MeshObject& m = WarpScene.Streaks;
  MeshInit(m, kShadeUnlit, kFillDepthTested);
  MeshAddVertex(m, 0, 0, z);
  MeshAddVertex(m, 5, 0, z);
}

TEST_F(WarpTest, StreaksRushTowardsTheViewerAndWrapPastZero) {
  struct Case {
    float startZ;
    int32_t t;  // Tick - 8340
    float z;
  };
  const Case cases[] = {{-20, 1, -13}, {-20, 2, -6}, {-20, 3, -999}, {-993, 143, -992}, {-1000, 0, -1000}};
  for (const Case& c : cases) {
    OneStreak(c.startZ);
    Show.Tick = 8340 + c.t;
    DrawStreaks();
    EXPECT_EQ(WarpScene.Streaks.Vertices[0].Z, c.z) << c.startZ << " at " << c.t;
    EXPECT_EQ(WarpScene.Streaks.Vertices[1].Z, c.z) << c.startZ << " at " << c.t;
  }
  EXPECT_EQ(Pipeline.EyeShift, 6.0);
}

// Red is (Z + 1000) / 4 rounded; nothing is drawn from Z = -30 on. The second
// eye's red becomes blue.
TEST_F(WarpTest, StreakBrightnessGrowsUntilTheCutOff) {
  struct Case {
    float z;
    uint8_t red;
  };
  const Case cases[] = {{-31, 242}, {-30, 0}, {-500, 125}, {-999, 0}};
  for (const Case& c : cases) {
    OneStreak(c.z);
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    Show.Tick = 8340;
    DrawStreaks();
    uint8_t maxRed = 0, maxBlue = 0;
    for (int i = 0; i < kWorkPixels; ++i) {
      maxRed = std::max(maxRed, PixelRed(Raster.WorkBuffer[i]));
      maxBlue = std::max(maxBlue, PixelBlue(Raster.WorkBuffer[i]));
      ASSERT_EQ(PixelGreen(Raster.WorkBuffer[i]), 0);
    }
    EXPECT_EQ(maxRed, c.red) << c.z;
    EXPECT_EQ(maxBlue, c.red) << c.z;
  }
}

TEST_F(WarpTest, StarModelSpinsInTheLowerLeft) {
  // A 20-unit strip, centred by the reader.
  Points vs;
  std::vector<AseFace> fs;
  for (int i = 0; i < 6; ++i) vs.push_back({float(4 * i), float(4 * (i % 2)), 0});
  for (int i = 0; i < 4; ++i) fs.push_back({i, i + 1, i + 2});
  Write("3d/csillag.ase", AseMesh(vs, fs, false));
  ASSERT_TRUE(PrepareStarModel().ok());
  const MeshObject& m = WarpScene.StarModel;
  EXPECT_EQ(m.ShadingMode, kShadeSmooth);
  ASSERT_EQ(m.LightCount, 1);
  EXPECT_NEAR(m.Lights[0].Position.X, 1 / std::sqrt(3.0), 1e-6);
  EXPECT_NEAR(m.Lights[0].Position.Y, -1 / std::sqrt(3.0), 1e-6);
  for (int i = 0; i < m.VertexCount; ++i) EXPECT_EQ(std::memcmp(&m.BaseNormals[i], &m.Normals[i], 12), 0) << i;

  // Shown unlit so that every covered pixel shows, whichever way the strip faces.
  WarpScene.StarModel.ShadingMode = kShadeUnlit;
  FillBuffer(Raster.WorkBuffer, kBlackFar);
  Show.Tick = 9000;
  DrawStarModel();
  // Centre (160, 100) moved by (-133, +73): the model is drawn around (27, 173).
  long sumX = 0, sumY = 0, lit = 0;
  for (int y = 0; y < kWorkHeight; ++y) {
    for (int x = 0; x < kWorkWidth; ++x) {
      const Pixel p = WorkPixel(x, y);
      if ((p & 0x00FFFFFF) == 0) continue;
      sumX += x;
      sumY += y;
      ++lit;
      ASSERT_EQ(PixelDepth(p), 255);
    }
  }
  ASSERT_GT(lit, 0);
  EXPECT_NEAR(double(sumX) / lit, 27, 6);
  EXPECT_NEAR(double(sumY) / lit, 173, 6);
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
}

}  // namespace
}  // namespace qb::test
