// Kockaluk scene: the checkerboard floors, and the three overlays drawn over
// the stereo frame (picture stamp, greetings scroller, wavy lines).
#include <set>
#include <utility>

#include "second_half_support.h"

namespace qb::test {
namespace {

class KockalukTest : public SecondHalfTest {
 protected:
  // Overlays alone: the three meshes empty, so the stereo part leaves black.
  void EmptyMeshes() {
    MeshInit(KockalukScene.KockalukMesh, kShadeSmooth, kFillDepthTested);
    MeshInit(KockalukScene.FloorGridA, kShadeUnlit, kFillDepthTested);
    MeshInit(KockalukScene.FloorGridB, kShadeUnlit, kFillDepthTested);
  }
  void Draw(int32_t tick) {
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    Show.Tick = tick;
    DrawKockaluk();
  }
};

TEST_F(KockalukTest, FloorsAreCheckerboardsOfUnitSquares) {
  Write("3d/kockaluk.ase", CubeRow(1));
  ASSERT_TRUE(PrepareKockaluk().ok());
  for (const MeshObject* floor : {&KockalukScene.FloorGridA, &KockalukScene.FloorGridB}) {
    ASSERT_EQ(floor->VertexCount, 880);
    ASSERT_EQ(floor->FaceCount, 440);
    EXPECT_EQ(floor->ShadingMode, kShadeUnlit);
    std::set<std::pair<int, int>> squares;
    for (int q = 0; q < 220; ++q) {
      const MeshVector* v = &floor->BaseVertices[4 * q];
      const int x = int(v[0].X), y = int(v[0].Y);
      // Corners a, b, c, d counter-clockwise from the lower left, at z = -101.
      const float expect[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(v[k].X, x + expect[k][0]) << q;
        ASSERT_EQ(v[k].Y, y + expect[k][1]) << q;
        ASSERT_EQ(v[k].Z, -101) << q;
      }
      EXPECT_TRUE(x >= -10 && x <= 10 && y >= -10 && y <= 10) << q;
      squares.insert({x, y});
      const MeshFace& f0 = floor->Faces[2 * q];
      const MeshFace& f1 = floor->Faces[2 * q + 1];
      EXPECT_EQ(f0.VertexA, 4 * q);      // (a, b, d)
      EXPECT_EQ(f0.VertexC, 4 * q + 3);
      EXPECT_EQ(f1.VertexA, 4 * q + 1);  // (b, d, c)
      EXPECT_EQ(f1.VertexC, 4 * q + 2);
      EXPECT_EQ(f0.CornerColors[1][1], 255);
      EXPECT_EQ(f1.FaceTexture, Texture(kSlotVenus));
    }
    // A checkerboard: no two squares share a side.
    for (const auto& [x, y] : squares) {
      EXPECT_EQ(squares.count({x + 1, y}), 0u);
      EXPECT_EQ(squares.count({x, y + 1}), 0u);
    }
    EXPECT_EQ(squares.size(), 220u);
    EXPECT_EQ(squares.count({-10, -9}), 1u);  // the second square of the layout
  }
  const MeshObject& m = KockalukScene.KockalukMesh;
  EXPECT_EQ(m.ShadingMode, kShadeSmooth);
  ASSERT_EQ(m.LightCount, 2);
  EXPECT_EQ(m.Lights[0].Position.Z, 1);
  EXPECT_EQ(m.Lights[1].Position.Z, -1);
}

TEST_F(KockalukTest, StampSetsRedAndBlueWherethePictureIsNotZero) {
  EmptyMeshes();
  Assets.SzakadPicture[(kWorkHeight - 1) * kWorkWidth + 3] = 77;  // the file's last row is the top
  Assets.SzakadPicture[0 * kWorkWidth + 4] = 66;                  // and its first the bottom
  Draw(9000);
  EXPECT_EQ(WorkPixel(3, 0), MakePixel(77, 0, 77, 255));
  EXPECT_EQ(WorkPixel(4, 199), MakePixel(66, 0, 66, 255));
  EXPECT_EQ(WorkPixel(3, 1), kBlackFar);
  EXPECT_EQ(WorkPixel(4, 0), kBlackFar);
}

// The band's first row enters at the bottom when the offset drops below 200,
// three ticks per row: offset = round(320 - (Tick - 9300) / 3).
TEST_F(KockalukTest, GreetingsScrollUpOneRowEveryThreeTicks) {
  EmptyMeshes();
  std::memset(Assets.SzakadPicture, 100, sizeof Assets.SzakadPicture);
  // Band bytes by file row: the last file row (the band's top) 255, the rest 51.
  std::memset(Assets.GreetzPicture, 51, sizeof Assets.GreetzPicture);
  std::memset(Assets.GreetzPicture + (kGreetzHeight - 1) * kGreetzWidth, 255, kGreetzWidth);
  struct Case {
    int32_t tick;
    int topRow;  // row of the band's first line, or -1 when not on screen
  };
  const Case cases[] = {{9000, -1}, {9660, -1}, {9662, 199}, {9663, 199}, {9666, 198}, {9960, 100}};
  for (const Case& c : cases) {
    Draw(c.tick);
    for (int y = 0; y < kWorkHeight; ++y) {
      for (int x = 249; x < 319; ++x) {
        const Pixel p = WorkPixel(x, y);
        const bool wave = PixelRed(p) == 255 || PixelBlue(p) == 255;
        if (c.topRow < 0 || y < c.topRow) {
          ASSERT_EQ(PixelGreen(p), 0) << c.tick << " " << x << "," << y;
          if (!wave) { ASSERT_EQ(PixelRed(p), 100) << c.tick << " " << x << "," << y; }
        } else if (y == c.topRow) {
          ASSERT_EQ(PixelGreen(p), 255) << c.tick << " " << x << "," << y;  // pure green
          if (!wave) { ASSERT_EQ(PixelRed(p), 0) << c.tick << " " << x << "," << y; }
        } else {
          ASSERT_EQ(PixelGreen(p), 51) << c.tick << " " << x << "," << y;
          if (!wave) { ASSERT_EQ(PixelRed(p), 80) << c.tick << " " << x << "," << y; }  // 100 x 204 / 255
          if (!wave) { ASSERT_EQ(PixelBlue(p), 80) << c.tick << " " << x << "," << y; }
        }
      }
    }
    EXPECT_EQ(PixelGreen(WorkPixel(248, 199)), 0) << c.tick;
    EXPECT_EQ(PixelGreen(WorkPixel(319, 199)), 0) << c.tick;
  }
}

// At tick 135 the first row's wave is at its crest, x = 260: lines at 260,
// 270, ..., 310 are drawn with their blue dots 5 to the left; the lines at
// 320 and beyond are skipped, blue dot included.
TEST_F(KockalukTest, WavyLinesStopAtTheRightEdge) {
  EmptyMeshes();
  Draw(135);
  std::set<int> red, blue;
  for (int x = 0; x < kWorkWidth; ++x) {
    if (PixelRed(WorkPixel(x, 0)) == 255) red.insert(x);
    if (PixelBlue(WorkPixel(x, 0)) == 255) blue.insert(x);
  }
  EXPECT_EQ(red, (std::set<int>{260, 270, 280, 290, 300, 310}));
  EXPECT_EQ(blue, (std::set<int>{255, 265, 275, 285, 295, 305}));
}

}  // namespace
}  // namespace qb::test
