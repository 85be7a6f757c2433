// ThreeD model in front of the picture: the preparation's order (mapped
// lying down, then stood up), the swing of vertices 92..207, and the masked
// merge that keeps the picture where the model is not.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "second_half_support.h"

namespace qb::test {
namespace {

using ThreeDTest = SecondHalfTest;

TEST_F(ThreeDTest, ModelIsMappedLyingDownThenStoodUp) {
  Write("3d/3d.ase", Strip(4, false));  // six vertices (i, i % 2, 0) in the file
  ASSERT_TRUE(PrepareThreeD().ok());
  const MeshObject& m = ThreeDScene.ThreeDMesh;
  ASSERT_EQ(m.VertexCount, 6);
  EXPECT_EQ(m.ShadingMode, kShadeUnlit);

  // Stored as (-x, y, z - 300), centred on (0, 0, -300): the mean of x is
  // -2.5 and of y 0.5. Standing up turns (x, y, 0) into (x, 0, -y), then the
  // model is lifted by 20 and moved back to z = -300.
  for (int i = 0; i < 6; ++i) {
    const MeshVector& v = m.BaseVertices[i];
    EXPECT_NEAR(v.X, -i + 2.5, 1e-5) << i;
    EXPECT_NEAR(v.Y, -20, 1e-5) << i;
    EXPECT_NEAR(v.Z, -(i % 2 - 0.5) - 300, 1e-4) << i;
  }
  // Mapped before standing up: V spans the model's old y extent.
  bool top = false, bottom = false;
  for (int f = 0; f < m.FaceCount; ++f) {
    EXPECT_EQ(m.Faces[f].FaceTexture, Texture(kSlotLogo));
    for (int k = 0; k < 3; ++k) {
      top |= m.Faces[f].TexCoords[k][1] == 250;
      bottom |= m.Faces[f].TexCoords[k][1] == 0;
    }
  }
  EXPECT_TRUE(top && bottom);
}

TEST_F(ThreeDTest, VerticesNinetyTwoToTwoHundredSevenSwingWithGrowingAmplitude) {
  Write("3d/3d.ase", Strip(220, false));
  ASSERT_TRUE(PrepareThreeD().ok());
  const MeshObject& m = ThreeDScene.ThreeDMesh;
  struct Case {
    int32_t tick;
    double offset;
  };
  const Case cases[] = {
      {7311, 0},                                        // amplitude 0 at the start
      {7500, 63 * std::sin(300 * std::numbers::pi / 180)},          // 189 / 3 = 63
      {8340, 343 * std::sin(60 * std::numbers::pi / 180)},          // about 297 at the end
  };
  for (const Case& c : cases) {
    Show.Tick = c.tick;
    DrawThreeD();
    for (int i : {92, 150, 207}) EXPECT_NEAR(m.Vertices[i].Z - m.BaseVertices[i].Z, c.offset, 1e-3) << c.tick << " " << i;
    for (int i : {91, 208}) EXPECT_EQ(m.Vertices[i].Z, m.BaseVertices[i].Z) << c.tick << " " << i;
  }
}

// A model with fewer than 208 vertices: the swing writes only spare entries
// (inside the capacity), the model's own vertices stay as prepared.
TEST_F(ThreeDTest, SmallModelKeepsItsVertices) {
  Write("3d/3d.ase", Strip(2, false));
  ASSERT_TRUE(PrepareThreeD().ok());
  const MeshObject& m = ThreeDScene.ThreeDMesh;
  Show.Tick = 8000;
  DrawThreeD();
  for (int i = 0; i < m.VertexCount; ++i) EXPECT_EQ(m.Vertices[i].Z, m.BaseVertices[i].Z) << i;
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
}

// Without the model the frame is the picture, its last column black, depth
// bytes 255: the merge keeps the first image's blue and green where the
// second eye drew nothing.
TEST_F(ThreeDTest, PictureShowsWhereTheModelIsNot) {
  MeshInit(ThreeDScene.ThreeDMesh, kShadeUnlit, kFillDepthTested);
  FillBuffer(Assets.AlakulPicture, MakePixel(10, 20, 30, 7));
  Show.Tick = 7400;
  DrawThreeD();
  for (int y : {0, 100, 199}) {
    EXPECT_EQ(WorkPixel(0, y), MakePixel(10, 20, 30, 255));
    EXPECT_EQ(WorkPixel(318, y), MakePixel(10, 20, 30, 255));
    EXPECT_EQ(WorkPixel(319, y), MakePixel(0, 0, 0, 255));
  }
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
  EXPECT_EQ(Pipeline.EyeShift, 2.0);
}

}  // namespace
}  // namespace qb::test
