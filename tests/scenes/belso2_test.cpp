// Belso2 scene: the model's textures and lights, and the orbiting camera.
#include "second_half_support.h"

namespace qb::test {
namespace {

using Belso2Test = SecondHalfTest;

TEST_F(Belso2Test, FirstPartWearsVenusTheRestTheTunnel) {
  Write("3d/belso2.ase", Strip(200));
  ASSERT_TRUE(PrepareBelso2().ok());
  const MeshObject& m = Belso2Scene.Belso2Mesh;
  ASSERT_EQ(m.FaceCount, 200);
  EXPECT_EQ(m.ShadingMode, kShadeSmooth);
  for (int f : {0, 191}) EXPECT_EQ(m.Faces[f].FaceTexture, Texture(kSlotVenus)) << f;
  for (int f : {192, 199}) EXPECT_EQ(m.Faces[f].FaceTexture, Texture(kSlotTunnel)) << f;
  // Centred on the origin, not on the reader's z = -300.
  double z = 0;
  for (int i = 0; i < m.VertexCount; ++i) z += m.Vertices[i].Z;
  EXPECT_NEAR(z / m.VertexCount, 0, 1e-3);
  ASSERT_EQ(m.LightCount, 7);
  EXPECT_EQ(m.Lights[0].Position.X, 1);
  EXPECT_EQ(m.Lights[5].Position.Z, -1);
  EXPECT_EQ(m.Lights[6].Kind, kLightPoint);
}

// The eye circles at the distance of (-40, -40, -40) from the origin and is
// back at its start after 1440 degrees (tick 14400).
TEST_F(Belso2Test, CameraCirclesTheOrigin) {
  MeshInit(Belso2Scene.Belso2Mesh, kShadeSmooth, kFillDepthTested);
  for (int32_t tick : {11400, 12345, 14400}) {
    Show.Tick = tick;
    DrawBelso2();
    EXPECT_NEAR(Length(Pipeline.ViewPoint), 69.282, 1e-3) << tick;
    EXPECT_EQ(Pipeline.ViewTarget.X, 0);
    EXPECT_EQ(Pipeline.ProjectionCentre.X, 1.5f);
  }
  EXPECT_NEAR(Pipeline.ViewPoint.X, -40, 1e-3);
  EXPECT_NEAR(Pipeline.ViewPoint.Y, -40, 1e-3);
  EXPECT_NEAR(Pipeline.ViewPoint.Z, -40, 1e-3);
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
}

}  // namespace
}  // namespace qb::test
