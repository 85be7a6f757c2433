// Sky wipe: the StarField draws, the cross, the two sides, the planet's picture.
#include "first_half_support.h"

namespace qb::test {
namespace {

using SkyWipeTest = SceneTest;

// The first and last points and the generator seed left after preparation pin the field's draws:
// one draw more or fewer, or in another order, moves a point or the seed.
TEST_F(SkyWipeTest, FieldTakesThreeDrawsPerPointInOrder) {
  PrepareStarField();
  const MeshObject& m = Shared.StarField;
  ASSERT_EQ(m.VertexCount, kStarCount);
  struct Point {
    int index;
    float x, y, z;
  };
  for (const Point p : {Point{0, -500, -469, 250}, Point{kStarCount - 1, 292, -118, 207}}) {
    EXPECT_EQ(m.BaseVertices[p.index].X, p.x) << p.index;
    EXPECT_EQ(m.BaseVertices[p.index].Y, p.y) << p.index;
    EXPECT_EQ(m.BaseVertices[p.index].Z, p.z) << p.index;
  }
  EXPECT_EQ(Raster.RandomSeed, 2984352023u);
}

// The cross writes only green: exactly one column and one row of 255.
TEST_F(SkyWipeTest, CrossSweepsFromTopLeftToBottomRight) {
  // Reset the sky, field and planet meshes so that the green count below sees only the cross.
  MeshInit(Shared.StarSphere, kShadeSmooth, kFillDepthTested);
  MeshInit(Shared.StarField, kShadeSmooth, kFillDepthTested);
  MeshInit(Shared.PlanetSphere, kShadeSmooth, kFillDepthTested);
  struct Case {
    int tick, column, row;
  };
  // At tick 4501 the cross is at column 2, row 1; at 4600 at (160, 100); at 4700 at (319, 199),
  // the bottom-right corner.
  for (const Case c : {Case{4501, 2, 1}, Case{4600, 160, 100}, Case{4700, 319, 199}}) {
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    Show.Tick = c.tick;
    DrawSkyWipe();
    // 320 + 200 - 1 = 519: a full row and a full column share their crossing pixel, which is
    // counted once.
    EXPECT_EQ(CountLit(Raster.WorkBuffer, 1), 320 + 200 - 1) << c.tick;
    for (int y = 0; y < 200; ++y) EXPECT_EQ(PixelGreen(WorkPixel(c.column, y)), 255) << c.tick;
    for (int x = 0; x < 320; ++x) EXPECT_EQ(PixelGreen(WorkPixel(x, c.row)), 255) << c.tick;
  }
}

// Half-way (the line at x = 159.5) the new field only shows left of the
// line and the old sky only right of it.
TEST_F(SkyWipeTest, FieldShowsLeftOfTheLineAndSkyRightOfIt) {
  FillTexture(AllocateTexture(kSlotEarth), MakePixel(0, 0, 100, 0));
  PreparePlanetSphere();
  PrepareStarSphere();
  PrepareStarField();
  // Zero angles keep the sky and field still, so the split depends only on the tick.
  Show.SceneAngles[0] = Show.SceneAngles[1] = Show.SceneAngles[2] = 0;
  Show.Tick = 4600;
  MeshObject sky = Shared.StarSphere;
  MeshObject field = Shared.StarField;
  struct Case {
    bool withSky;
    int minX, maxX;
  };
  // Each case hides one mesh by zeroing its VertexCount: the field alone must stay in columns
  // 0-159, the sky alone in 160-319.
  for (const Case c : {Case{false, 0, 159}, Case{true, 160, 319}}) {
    Shared.StarSphere.VertexCount = c.withSky ? sky.VertexCount : 0;
    Shared.StarField.VertexCount = c.withSky ? 0 : field.VertexCount;
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    DrawSkyWipe();
    int stars = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (PixelRed(WorkPixel(x, y)) != 0) {
          ++stars;
          EXPECT_GE(x, c.minX);
          EXPECT_LE(x, c.maxX);
        }
    // More than 50 red pixels are required, so that a side drawing nothing cannot pass.
    EXPECT_GT(stars, 50) << c.withSky;
  }
  // Restore the full counts from the copies, leaving both meshes whole.
  Shared.StarSphere.VertexCount = sky.VertexCount;
  Shared.StarField.VertexCount = field.VertexCount;
}

// DrawSkyWipe at tick 4501 gives every planet face the Venus slot in place of the Earth texture
// the preparation set.
TEST_F(SkyWipeTest, PlanetTakesTheVenusPicture) {
  FillTexture(AllocateTexture(kSlotEarth), MakePixel(0, 0, 100, 0));
  AllocateTexture(kSlotVenus);
  PreparePlanetSphere();
  MeshInit(Shared.StarSphere, kShadeSmooth, kFillDepthTested);
  MeshInit(Shared.StarField, kShadeSmooth, kFillDepthTested);
  Show.Tick = 4501;
  DrawSkyWipe();
  for (int f = 0; f < Shared.PlanetSphere.FaceCount; ++f)
    ASSERT_EQ(Shared.PlanetSphere.Faces[f].FaceTexture, Texture(kSlotVenus)) << f;
}

}  // namespace
}  // namespace qb::test
