// Fighter fly-by: the pose along the flight and the drawing over every layer.
#include <cmath>

#include "first_half_support.h"

namespace qb::test {
namespace {

class FighterTest : public SceneTest {
 protected:
  // A small triangle around the model origin, textured and lit like the
  // loaded fighter (white light along +y).
  void SetUp() override {
    SceneTest::SetUp();
    MeshObject& m = Assets.FighterObject;
    MeshInit(m, kShadeSmooth, kFillDepthTested);
    MeshAddVertex(m, 0, 0, 0);
    MeshAddVertex(m, 3, 0, 0);
    MeshAddVertex(m, 0, 3, 0);
    MeshAddFace(m, 0, 1, 2);
    m.Faces[0].HasFaceTexture = 1;
    Pixel* t = AllocateTexture(kSlotTac01);
    FillTexture(t, MakePixel(255, 255, 255, 0));
    m.Faces[0].FaceTexture = t;
    MeshAddLight(m, 0, 1, 0, 255, 255, 255, kLightDirectional, kLightOn);
    for (int v = 0; v < 3; ++v) m.BaseNormals[v] = MeshVector{1, 0, 0, 0};
  }
};

TEST_F(FighterTest, FliesDiagonallyAcrossAndAway) {
  struct Case {
    int tick;
    float x, y, z;
  };
  for (const Case c : {Case{3060, -18, -18, 0}, Case{3380, 14, 14, -16}, Case{3700, 46, 46, -32}}) {
    Show.Tick = c.tick;
    DrawFighter();
    const MeshVector& v = Assets.FighterObject.Vertices[0];  // the model origin
    EXPECT_NEAR(v.X, c.x, 1e-5) << c.tick;
    EXPECT_NEAR(v.Y, c.y, 1e-5) << c.tick;
    EXPECT_NEAR(v.Z, c.z, 1e-5) << c.tick;
  }
  // A normal along x is turned by the fixed part of the pose only (the
  // pitch turns about x): (-cos^2 20, sin 20, -cos 20 sin 20).
  const double c20 = std::cos(20 * M_PI / 180), s20 = std::sin(20 * M_PI / 180);
  const MeshVector& n = Assets.FighterObject.Normals[1];
  EXPECT_NEAR(n.X, -c20 * c20, 1e-5);
  EXPECT_NEAR(n.Y, s20, 1e-5);
  EXPECT_NEAR(n.Z, -c20 * s20, 1e-5);
}

// Earlier layers leave depth 0 everywhere; the fighter still shows in both
// eyes, and the frame keeps what it does not cover.
TEST_F(FighterTest, IsDrawnInFrontOfEverythingAsAPair) {
  const Pixel below = MakePixel(0, 40, 0, 0);
  FillBuffer(Raster.WorkBuffer, below);
  Show.Tick = 3400;
  DrawFighter();
  int red = 0, blue = 0, untouched = 0;
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = Raster.WorkBuffer[i];
    red += PixelRed(p) != 0;
    blue += PixelBlue(p) != 0;
    untouched += (p & 0x00FFFFFFu) == (below & 0x00FFFFFFu);
  }
  EXPECT_GT(red, 20);
  EXPECT_GT(blue, 20);
  EXPECT_GT(untouched, kWorkPixels - 2000);
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
}

}  // namespace
}  // namespace qb::test
