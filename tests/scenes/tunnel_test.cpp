// Stereo tunnel: the tube built once per eye, the shading, the texture scroll.
#include <algorithm>
#include <cmath>
#include <vector>

#include "first_half_support.h"

namespace qb::test {
namespace {

class TunnelTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Pixel* t = AllocateTexture(kSlotTunnel);
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) t[v * 256 + u] = MakePixel(uint8_t(u), uint8_t(v), 255, 0);
    AllocateTexture(kSlotSpare);
    PrepareTunnels();
  }
};

TEST_F(TunnelTest, RingsAreShadedRedByDepthAndWrapTheTextureOnce) {
  const MeshObject& m = Tunnels.Left;
  ASSERT_EQ(m.VertexCount, 256);
  ASSERT_EQ(m.FaceCount, 450);
  const int expectedShade[16] = {0, 11, 42, 88, 141, 191, 231, 252, 252, 231, 191, 141, 88, 42, 11, 0};
  for (int f = 0; f < m.FaceCount; ++f) {
    const MeshFace& face = m.Faces[f];
    const int32_t corners[3] = {face.VertexA, face.VertexB, face.VertexC};
    for (int k = 0; k < 3; ++k) {
      const int i = corners[k] / 16, j = corners[k] % 16;
      ASSERT_EQ(face.CornerColors[k][0], expectedShade[j]) << f << " " << k;
      ASSERT_EQ(face.CornerColors[k][1], 0);
      ASSERT_EQ(face.CornerColors[k][2], 0);
      ASSERT_EQ(face.TexCoords[k][0], 17 * j);
      ASSERT_EQ(face.TexCoords[k][1], 17 * i);
    }
    ASSERT_EQ(face.FaceTexture, Texture(kSlotTunnel));
  }
}

// The tubes are projected once at load time: cameras set later by other
// scenes do not move them, and the two eyes see them differently.
TEST_F(TunnelTest, ProjectionsAreFixedAtLoadTime) {
  std::vector<ScreenPoint> left(Tunnels.Left.ScreenPoints, Tunnels.Left.ScreenPoints + 256);
  Pipeline.ProjectionCentre = {3, 3, -1, 0};
  Pipeline.WindowScaleX = Pipeline.WindowScaleY = 2;
  SetCamera();
  Show.Tick = 6500;
  DrawTunnels();
  int differ = 0;
  for (int n = 0; n < 256; ++n) {
    EXPECT_EQ(Tunnels.Left.ScreenPoints[n].X, left[n].X) << n;
    EXPECT_EQ(Tunnels.Left.ScreenPoints[n].Y, left[n].Y) << n;
    differ += Tunnels.Right.ScreenPoints[n].X != left[n].X;
  }
  EXPECT_GT(differ, 200);
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
}

// Per frame the texture moves by round(Tick / 1000) columns and
// round(Tick / 10000) rows, on top of the shifts already made.
TEST_F(TunnelTest, TextureScrollAccumulatesOverFrames) {
  struct Step {
    int tick;
    int totalU, totalV;
  };
  const Step steps[] = {{6000, 6, 1}, {6500, 12, 2}, {7310, 19, 3}};
  for (const Step& s : steps) {
    Show.Tick = s.tick;
    DrawTunnels();
    const Pixel* t = Texture(kSlotTunnel);
    for (int v : {0, 100, 255})
      for (int u : {0, 250, 255})
        EXPECT_EQ(t[v * 256 + u], MakePixel(uint8_t((u + s.totalU) % 256), uint8_t((v + s.totalV) % 256), 255, 0))
            << s.tick << " " << u << "," << v;
  }
}

// Every row shift, with and without a column shift, against the rotation
// written out texel by texel.
TEST_F(TunnelTest, ScrollRotatesRowsAndColumnsForEveryRowShift) {
  Pixel* t = Texture(kSlotTunnel);
  std::vector<Pixel> before(t, t + kTexturePixels);
  for (uint32_t rows = 0; rows < 256; ++rows) {
    for (const uint32_t columns : {0u, 1u, 7u, 255u}) {
      std::copy(before.begin(), before.end(), t);
      ScrollTunnelTexture({columns, rows});
      for (uint32_t v = 0; v < 256; ++v) {
        for (uint32_t u = 0; u < 256; ++u) {
          ASSERT_EQ(t[v * 256 + u], before[((v + rows) % 256) * 256 + (u + columns) % 256])
              << "shift " << columns << "," << rows << " texel " << u << "," << v;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qb::test
