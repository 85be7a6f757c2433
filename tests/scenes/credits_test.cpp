// Credits over the cube cluster: StarSphere2's draws, the two clusters'
// set-up (shared with the closing cubes), the credit schedule and the stars
// without parallax.
#include <set>

#include "second_half_support.h"

namespace qb::test {
namespace {

using CreditsTest = SecondHalfTest;

// StarSphere2 takes the next 4 x 3001 draws after the first sky, in the same
// order per star (three angles, then the dimness).
TEST_F(CreditsTest, SecondSkyDrawsRightAfterTheFirst) {
  PrepareStarSphere();
  const uint32_t afterFirstSky = Raster.RandomSeed;
  PrepareStarSphere2();

  ReferenceRandom r{afterFirstSky};
  r.Skip(3);
  const uint32_t firstDimness = r.Next(256);
  r.Skip(4 * (kStarCount - 2) + 3);
  const uint32_t lastDimness = r.Next(256);
  EXPECT_EQ(Raster.RandomSeed, r.Seed);

  const MeshObject& sky = Shared.StarSphere2;
  ASSERT_EQ(sky.VertexCount, kStarCount);
  EXPECT_EQ(sky.FaceCount, 0);
  EXPECT_EQ(sky.Normals[0].X, float(firstDimness));
  EXPECT_EQ(sky.Normals[kStarCount - 1].X, float(lastDimness));
  for (int n : {0, 1500, kStarCount - 1}) EXPECT_NEAR(Length(sky.BaseVertices[n]), 256, 1e-3) << n;
  // Its own stars, not a copy of the first sky.
  EXPECT_NE(sky.BaseVertices[0].X, Shared.StarSphere.BaseVertices[0].X);
}

struct ClusterCase {
  Status (*Prepare)();
  const char* File;
  int BlendCubes;
  uint32_t Choices;
};
const ClusterCase kClusters[] = {
    {PrepareCubeCluster, "3d/kocak.ase", 55, 3},
    {PrepareCubeCluster2, "3d/kocak2.ase", 95, 2},
};

// One draw per cube in cube order, the whole cube additive on a draw of 0;
// a file with fewer cubes than the loop still takes every draw.
TEST_F(CreditsTest, ClusterBlendChoiceTakesOneDrawPerCube) {
  for (const ClusterCase& c : kClusters) {
    for (int cubes : {100, 2}) {
      Write(c.File, CubeRow(cubes));
      Raster.RandomSeed = 12345;
      ASSERT_TRUE(c.Prepare().ok()) << c.File;
      const MeshObject& m = c.Prepare == PrepareCubeCluster ? CreditsScene.CubeCluster
                                                            : ClosingCubesScene.CubeCluster2;
      ASSERT_EQ(m.FaceCount, cubes * kCubeTriangles);
      ReferenceRandom r{12345};
      for (int g = 0; g < c.BlendCubes; ++g) {
        const uint8_t additive = r.Next(c.Choices) == 0;
        for (int t = 0; t < kCubeTriangles; ++t)
          ASSERT_EQ(m.Faces[kCubeTriangles * g + t].Blend, additive) << c.File << " cube " << g;
      }
      EXPECT_EQ(Raster.RandomSeed, r.Seed) << c.File << " with " << cubes << " cubes";
      if (cubes == 100) {
        EXPECT_EQ(m.Faces[kCubeTriangles * c.BlendCubes].Blend, 0) << c.File;
      }
    }
  }
}

TEST_F(CreditsTest, ClusterIsCentredLitAndSpreadsOneSquarePerCube) {
  for (const ClusterCase& c : kClusters) {
    Write(c.File, CubeRow(60));
    ASSERT_TRUE(c.Prepare().ok());
    const MeshObject& m = c.Prepare == PrepareCubeCluster ? CreditsScene.CubeCluster
                                                          : ClosingCubesScene.CubeCluster2;
    EXPECT_EQ(m.ShadingMode, kShadeSmooth);
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < m.VertexCount; ++i) {
      sum[0] += m.BaseVertices[i].X;
      sum[1] += m.BaseVertices[i].Y;
      sum[2] += m.BaseVertices[i].Z;
    }
    for (double s : sum) EXPECT_NEAR(s / m.VertexCount, 0, 1e-3) << c.File;

    ASSERT_EQ(m.LightCount, 7);
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int l = 0; l < 6; ++l) {
      const MeshLight& light = m.Lights[l];
      EXPECT_EQ(light.Kind, kLightDirectional);
      EXPECT_EQ(light.Color[0], 64);
      EXPECT_EQ(light.Position.X, axes[l][0]);
      EXPECT_EQ(light.Position.Y, axes[l][1]);
      EXPECT_EQ(light.Position.Z, axes[l][2]);
    }
    EXPECT_EQ(m.Lights[6].Kind, kLightPoint);
    EXPECT_EQ(m.Lights[6].Color[2], 255);

    // Cube 0: the explicit square on every side, split along its diagonal.
    const uint8_t square[2][3][2] = {{{0, 0}, {255, 0}, {255, 255}}, {{0, 0}, {255, 255}, {0, 255}}};
    for (int t = 0; t < kCubeTriangles; ++t) {
      EXPECT_EQ(std::memcmp(m.Faces[t].TexCoords, square[t % 2], 6), 0) << c.File << " face " << t;
      EXPECT_EQ(m.Faces[t].FaceTexture, Texture(kSlotVolcrck));
    }
    // Cubes 1..54 spread their first side's planar coordinates; cube 55 keeps
    // its own (its face 4 has a corner that face 0 does not share).
    for (int g : {1, 54, 55}) {
      const MeshFace* cube = &m.Faces[kCubeTriangles * g];
      const bool spread = std::memcmp(cube[4].TexCoords, cube[0].TexCoords, 6) == 0 &&
                          std::memcmp(cube[5].TexCoords, cube[1].TexCoords, 6) == 0;
      EXPECT_EQ(spread, g < kCubesTextured) << c.File << " cube " << g;
    }
  }
}

struct CreditCase {
  int32_t r;        // Tick - 14500
  int picture;      // index into CreditPictures, -1: no overlay
};

TEST_F(CreditsTest, CreditPictureFollowsTheTickAndStandsUpright) {
  MeshInit(Shared.StarSphere2, kShadeSmooth, kFillDepthTested);
  MeshInit(CreditsScene.CubeCluster, kShadeSmooth, kFillDepthTested);
  for (int k = 0; k < kCreditPictureCount; ++k) {
    std::memset(Assets.CreditPictures[k], 10 * (k + 1), kWorkPixels);
    Assets.CreditPictures[k][(kWorkHeight - 1) * kWorkWidth + 5] = 99;  // file's last row: the top
  }
  const CreditCase cases[] = {{0, -1}, {1, 2},   {270, 2}, {271, 0}, {540, 0},
                              {541, 3}, {810, 3}, {811, 1}, {1000, 1}};
  for (const CreditCase& c : cases) {
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    Raster.ScreenBuffer[0] = 0x123456;
    Show.Tick = 14500 + c.r;
    DrawCredits();
    if (c.picture < 0) {
      EXPECT_EQ(CountLit(Raster.WorkBuffer, 1), 0) << c.r;
      EXPECT_EQ(Raster.ScreenBuffer[0], 0x123456u) << c.r;
      continue;
    }
    EXPECT_EQ(PixelGreen(WorkPixel(5, 0)), 99) << c.r;
    EXPECT_EQ(PixelGreen(WorkPixel(6, 0)), 10 * (c.picture + 1)) << c.r;
    EXPECT_EQ(PixelGreen(WorkPixel(5, 199)), 10 * (c.picture + 1)) << c.r;
    EXPECT_EQ(Raster.ScreenBuffer[0], 0u) << c.r << ": the credit line is written";
  }
}

// A star straight ahead lands on the same pixel for both eyes: red from the
// first, the same brightness as blue from the second.
TEST_F(CreditsTest, StarsCarryNoParallax) {
  Show.Tick = 14500;
  const OrbitCamera orbit = {{0, 0, -40, 0}, {0, 0, 3, 0}, {18, 12, 30}, {8, 9, 14}, 1.5};
  SetOrbitView(orbit, Show.Tick);
  const MeshVector eye = Pipeline.ViewPoint;
  const MeshVector dir = NormalizeVector(SubtractVectors(Pipeline.ViewTarget, eye));
  MeshObject& sky = Shared.StarSphere2;
  MeshInit(sky, kShadeSmooth, kFillDepthTested);
  MeshAddVertex(sky, eye.X + 200 * dir.X, eye.Y + 200 * dir.Y, eye.Z + 200 * dir.Z);
  sky.Normals[0].X = 55;
  MeshInit(CreditsScene.CubeCluster, kShadeSmooth, kFillDepthTested);

  DrawCredits();
  int stars = 0;
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = Raster.WorkBuffer[i];
    if (PixelRed(p) == 0 && PixelBlue(p) == 0) continue;
    ++stars;
    EXPECT_EQ(PixelRed(p), 200);
    EXPECT_EQ(PixelBlue(p), 200);
    EXPECT_EQ(PixelGreen(p), 0);
  }
  EXPECT_EQ(stars, 1);
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
}

}  // namespace
}  // namespace qb::test
