// Logo scene: the load-time turn and mapping, and the per-frame normals that
// keep the light fixed while the logo spins.
#include "second_half_support.h"

namespace qb::test {
namespace {

using LogoTest = SecondHalfTest;

// A flat plate in the file's x-z plane, 20 units square, one consistent winding.
std::string Plate() {
  Points vs;
  std::vector<AseFace> fs;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) vs.push_back({float(10 * i), 0, float(10 * j)});
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const int a = 3 * j + i;
      fs.push_back({a, a + 1, a + 4});
      fs.push_back({a, a + 4, a + 3});
    }
  }
  return AseMesh(vs, fs);
}

TEST_F(LogoTest, PreparationStandsTheLogoUpAndLightsIt) {
  Write("3d/zv.ase", Plate());
  ASSERT_TRUE(PrepareLogo().ok());
  const MeshObject& m = LogoScene.LogoMesh;
  EXPECT_EQ(m.ShadingMode, kShadeSmooth);
  ASSERT_EQ(m.LightCount, 1);
  const double length = std::sqrt(110.0);
  EXPECT_NEAR(m.Lights[0].Position.X, 10 / length, 1e-6);
  EXPECT_NEAR(m.Lights[0].Position.Y, 3 / length, 1e-6);
  EXPECT_NEAR(m.Lights[0].Position.Z, -1 / length, 1e-6);
  // Stood up: the file's depth becomes the height, and the plate, turned by
  // 45 degrees about the vertical, stays within 7.1 of z = -300.
  for (int i = 0; i < m.VertexCount; ++i) {
    EXPECT_NEAR(m.BaseVertices[i].Y, 10 * (i / 3) - 10, 1e-4) << i;
    EXPECT_NEAR(m.BaseVertices[i].Z, -300, 7.1) << i;
  }
  for (int f = 0; f < m.FaceCount; ++f) EXPECT_EQ(m.Faces[f].FaceTexture, Texture(kSlotVenus));
}

// The normals are recomputed from the turned vertices every frame, so a
// face's shade changes with the spin and comes back with it.
TEST_F(LogoTest, ShadeFollowsTheSpin) {
  Write("3d/zv.ase", Plate());
  ASSERT_TRUE(PrepareLogo().ok());
  const MeshObject& m = LogoScene.LogoMesh;
  auto shadeAt = [&](int32_t tick) {
    Show.Tick = tick;
    DrawLogo();
    return std::array<uint8_t, 3>{m.Faces[0].CornerColors[0][0], m.Faces[0].CornerColors[1][1],
                                  m.Faces[3].CornerColors[2][2]};
  };
  const auto a = shadeAt(25600);
  const auto b = shadeAt(25690);
  const auto c = shadeAt(25780);
  EXPECT_TRUE(a != b || b != c);
  EXPECT_EQ(shadeAt(25600), a);
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
}

}  // namespace
}  // namespace qb::test
