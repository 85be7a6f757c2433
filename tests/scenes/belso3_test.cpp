// Belso3 scene: five textured parts sharing part 0's mapping, and the camera
// whose target wanders on the same sphere as the eye.
#include "second_half_support.h"

namespace qb::test {
namespace {

using Belso3Test = SecondHalfTest;

TEST_F(Belso3Test, FivePartsShareTheFirstPartsMapping) {
  // A strip along x: a later part's own planar coordinates would differ from part 0's.
  Write("3d/belso3.ase", Strip(960));
  ASSERT_TRUE(PrepareBelso3().ok());
  const MeshObject& m = Belso3Scene.Belso3Mesh;
  ASSERT_EQ(m.FaceCount, 960);
  const int textures[5] = {kSlotVenus, kSlotStone, kSlotNew1, kSlotNew2, kSlotNew3};
  for (int k = 0; k < 5; ++k) {
    for (int i : {0, 77, 191}) {
      const MeshFace& f = m.Faces[192 * k + i];
      EXPECT_EQ(f.FaceTexture, Texture(textures[k])) << k << " " << i;
      EXPECT_EQ(std::memcmp(f.TexCoords, m.Faces[i].TexCoords, 6), 0) << k << " " << i;
    }
  }
  EXPECT_EQ(m.LightCount, 7);
}

TEST_F(Belso3Test, EyeAndTargetStayOnTheSameSphere) {
  MeshInit(Belso3Scene.Belso3Mesh, kShadeSmooth, kFillDepthTested);
  for (int32_t tick : {19100, 20000, 23100}) {
    Show.Tick = tick;
    DrawBelso3();
    EXPECT_NEAR(Length(Pipeline.ViewPoint), 69.282, 1e-3) << tick;
    EXPECT_NEAR(Length(Pipeline.ViewTarget), 69.282, 1e-3) << tick;
    EXPECT_GT(Length(SubtractVectors(Pipeline.ViewTarget, Pipeline.ViewPoint)), 1) << tick;
  }
}

}  // namespace
}  // namespace qb::test
