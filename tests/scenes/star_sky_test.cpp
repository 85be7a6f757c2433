// Star sphere, planet and StarPixel.
#include <cmath>
#include <vector>

#include "first_half_support.h"

namespace qb::test {
namespace {

using StarSkyTest = SceneTest;

TEST_F(StarSkyTest, StarPixelSetsDepthAndSaturatesChosenChannels) {
  struct Case {
    int x, y;
    Pixel before;
    uint8_t brightness, channels;
    Pixel after;
  };
  const Case cases[] = {
      {5, 7, MakePixel(10, 20, 200, 0), 100, kStarRed | kStarBlue, MakePixel(110, 20, 255, 255)},
      {5, 7, MakePixel(10, 20, 30, 9), 50, kStarRed, MakePixel(10, 20, 80, 255)},
      {319, 199, MakePixel(250, 0, 0, 0), 50, kStarBlue, MakePixel(255, 0, 0, 255)},
      // Dimness 255: nothing added, but the depth byte still becomes 255.
      {0, 0, MakePixel(1, 2, 3, 4), 0, kStarRed | kStarBlue, MakePixel(1, 2, 3, 255)},
  };
  for (const Case& c : cases) {
    Raster.WorkBuffer[c.y * kWorkWidth + c.x] = c.before;
    StarPixel(c.x, c.y, c.brightness, c.channels);
    EXPECT_EQ(WorkPixel(c.x, c.y), c.after) << c.x << "," << c.y;
  }
}

TEST_F(StarSkyTest, StarPixelSkipsPointsOutsideTheFrame) {
  FillBuffer(Raster.WorkBuffer, 0);
  const int outside[][2] = {{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {100000, 5}};
  for (const auto& p : outside) StarPixel(p[0], p[1], 255, kStarRed | kStarBlue);
  EXPECT_TRUE(AllPixelsAre(Raster.WorkBuffer, 0));
}

// The first and last star and the generator state after the sky pin the
// order and number of draws (3001 x four) so that a reordering shows.
TEST_F(StarSkyTest, SkyTakesFourDrawsPerStarInOrder) {
  PrepareStarSphere();
  const MeshObject& sky = Shared.StarSphere;
  ASSERT_EQ(sky.VertexCount, kStarCount);
  EXPECT_EQ(sky.FaceCount, 0);
  struct Star {
    int index;
    float x, y, z, dimness;
  };
  const Star stars[] = {{0, 161.53032f, 196.10738f, 31.398314f, 51},
                        {kStarCount - 1, -184.15099f, -143.86955f, 104.52735f, 41}};
  for (const Star& s : stars) {
    EXPECT_NEAR(sky.BaseVertices[s.index].X, s.x, 1e-3) << s.index;
    EXPECT_NEAR(sky.BaseVertices[s.index].Y, s.y, 1e-3) << s.index;
    EXPECT_NEAR(sky.BaseVertices[s.index].Z, s.z, 1e-3) << s.index;
    EXPECT_EQ(sky.Normals[s.index].X, s.dimness) << s.index;
  }
  EXPECT_EQ(Raster.RandomSeed, 698522556u);
  // The angles went through SceneAngles; the last star's are left there.
  EXPECT_EQ(Show.SceneAngles[0], 216);
  EXPECT_EQ(Show.SceneAngles[1], 360);
  EXPECT_EQ(Show.SceneAngles[2], 224);
}

// Camera at z = 10 looking down -z with the eye 3 behind the view plane:
// world z = -17 is camera-space z = 30 exactly, the near limit.
TEST_F(StarSkyTest, SkyStarsAtOrInsideDepth30AreNotDrawn) {
  MeshObject& sky = Shared.StarSphere;
  MeshInit(sky, kShadeSmooth, kFillDepthTested);
  MeshAddVertex(sky, 0, 0, -17.5);
  sky.Normals[0].X = 55;
  MeshAddVertex(sky, 10, 0, -17);
  sky.Normals[1].X = 0;
  DrawStarSky();
  EXPECT_EQ(WorkPixel(160, 100), MakePixel(200, 0, 200, 255));
  EXPECT_EQ(CountLit(Raster.WorkBuffer, 2), 1);
}

// A star's brightness is 255 less its dimness rounded as lrint rounds (ties
// to even), kept to a byte, for the whole numbers the sky is built with and
// for any other value a mesh may hold.
TEST_F(StarSkyTest, SkyStarBrightnessRoundsTheDimnessAsLrint) {
  MeshObject& sky = Shared.StarSphere;
  MeshInit(sky, kShadeSmooth, kFillDepthTested);
  MeshAddVertex(sky, 0, 0, 0);
  std::vector<float> dimnesses = {0.5f, 1.5f, 2.5f, -0.5f, 254.5f, 255.49f, -3.7f, 300.25f, 1e9f, -1e9f, 3e9f, -3e9f,
                                  1e20f, std::nanf(""), INFINITY};
  for (int d = 0; d < 256; ++d) dimnesses.push_back(float(d));
  for (const float d : dimnesses) {
    sky.Normals[0].X = d;
    EXPECT_EQ(SkyStarBrightness(sky, 0), uint8_t(255 - std::lrint(d))) << d;
  }
}

TEST_F(StarSkyTest, PlanetIsASphereWrappedOnceWithSixLights) {
  FillTexture(AllocateTexture(kSlotEarth), MakePixel(0, 0, 200, 0));
  PreparePlanetSphere();
  const MeshObject& m = Shared.PlanetSphere;
  ASSERT_EQ(m.VertexCount, 256);
  ASSERT_EQ(m.FaceCount, 450);
  for (int j = 0; j < 16; ++j) {
    EXPECT_NEAR(m.BaseVertices[j].Y, -6.378f, 1e-5);
    EXPECT_NEAR(m.BaseVertices[240 + j].Y, 6.378f, 1e-5);
    EXPECT_NEAR(std::hypot(m.BaseVertices[j].X, m.BaseVertices[j].Z), 0, 1e-6);
  }
  // Cell (i, j) = (14, 14), the last one: the picture ends at 255 both ways.
  const MeshFace& first = m.Faces[2 * (15 * 14 + 14)];
  const MeshFace& second = m.Faces[2 * (15 * 14 + 14) + 1];
  const uint8_t firstUv[3][2] = {{238, 238}, {238, 255}, {255, 255}};
  const uint8_t secondUv[3][2] = {{238, 238}, {255, 238}, {255, 255}};
  EXPECT_EQ(std::memcmp(first.TexCoords, firstUv, sizeof firstUv), 0);
  EXPECT_EQ(std::memcmp(second.TexCoords, secondUv, sizeof secondUv), 0);
  EXPECT_EQ(first.FaceTexture, Texture(kSlotEarth));
  ASSERT_EQ(m.LightCount, 6);
  EXPECT_EQ(m.Lights[0].Enabled, 0);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(m.Lights[i].Enabled, 1) << i;
  // Five lights on: every side of the ball gets some light.
  for (int f = 0; f < m.FaceCount; ++f)
    EXPECT_GT(m.Faces[f].CornerColors[0][0] + m.Faces[f].CornerColors[1][0] +
                  m.Faces[f].CornerColors[2][0],
              0)
        << f;
}

// The planet hangs at (-18, -18) off the sky's centre: off-screen while the
// sky is still, carried into view as the timeline turns the sky. At tick
// 3400 (angles -41.3, 41.3) its centre is near pixel (238, 133).
TEST_F(StarSkyTest, PlanetIsCarriedIntoViewAsAPair) {
  FillTexture(AllocateTexture(kSlotEarth), MakePixel(0, 0, 200, 0));
  PreparePlanetSphere();
  Show.FineTime = 1600;
  DrawPlanet();
  EXPECT_EQ(CountLit(Raster.WorkBuffer, 2) + CountLit(Raster.WorkBuffer, 0), 0);

  Show.SceneAngles[0] = -41.3f;
  Show.SceneAngles[1] = 41.3f;
  DrawPlanet();
  int redOnly = 0, blueOnly = 0, outside = 0;
  for (int y = 0; y < kWorkHeight; ++y)
    for (int x = 0; x < kWorkWidth; ++x) {
      const Pixel p = WorkPixel(x, y);
      redOnly += PixelRed(p) != 0 && PixelBlue(p) == 0;
      blueOnly += PixelBlue(p) != 0 && PixelRed(p) == 0;
      const bool lit = (PixelRed(p) | PixelBlue(p)) != 0;
      outside += lit && (std::abs(x - 238) > 45 || std::abs(y - 133) > 45);
    }
  EXPECT_GT(redOnly, 0);
  EXPECT_GT(blueOnly, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
}

}  // namespace
}  // namespace qb::test
