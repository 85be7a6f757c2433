// Breaking tiles: the wall, the delays, the tile motion and its carried state.
#include <cmath>

#include "first_half_support.h"

namespace qb::test {
namespace {

class TilesTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    FillTexture(AllocateTexture(kSlotScreen), MakePixel(10, 20, 30, 0));
    PrepareTileWall();
    PrepareTileDelay();
  }
  static int Vertex(int c, int r, int k) { return 4 * (16 * r + c) + k; }
};

TEST_F(TilesTest, WallIsMappedEdgeToEdgeAndDelaysGrowFromTheCentre) {
  const MeshObject& m = Tiles.Wall;
  ASSERT_EQ(m.VertexCount, 640);
  ASSERT_EQ(m.FaceCount, 320);
  // Tile (0, 0): corner q0 at (-7.5, -4.5) maps to (0, 0). Tile (15, 9): its
  // second triangle (q1, q3, q2) ends at q2 = (8.5, 5.5), mapped to 250.
  EXPECT_EQ(m.Faces[0].TexCoords[0][0], 0);
  EXPECT_EQ(m.Faces[0].TexCoords[0][1], 0);
  EXPECT_EQ(m.Faces[319].TexCoords[2][0], 250);
  EXPECT_EQ(m.Faces[319].TexCoords[2][1], 250);
  EXPECT_EQ(m.Faces[319].VertexC, Vertex(15, 9, 2));
  EXPECT_NEAR(Tiles.Delay[4][7], 0.70711, 1e-5);
  EXPECT_NEAR(Tiles.Delay[0][0], 8.74643, 1e-5);
  EXPECT_NEAR(Tiles.Delay[9][15], 8.74643, 1e-5);
}

TEST_F(TilesTest, CentreTilesMoveFirstAndCornersLast) {
  const MeshObject& m = Tiles.Wall;
  Show.Tick = 7311;  // T = 1
  DrawTiles();
  const double d = std::sqrt(0.5);
  const double factor = 1 - 10 * d + 1;
  const int centre = Vertex(7, 4, 0);
  EXPECT_NEAR(m.Vertices[centre].X, -0.5 - 0.01 * factor, 1e-6);
  EXPECT_NEAR(m.Vertices[centre].Y, -0.5 - 0.01 * factor, 1e-6);
  EXPECT_NEAR(m.Vertices[centre].Z, (1 - 10 * d) / 100, 1e-6);
  const int corner = Vertex(0, 0, 0);
  EXPECT_EQ(m.Vertices[corner].X, -7.5f);
  EXPECT_EQ(m.Vertices[corner].Z, 0);

  Show.Tick = 7928;  // T = 618: every tile is on its way
  DrawTiles();
  EXPECT_NEAR(m.Vertices[corner].Z, (618 - 10 * 8.746427842) / 100, 1e-5);
}

// A tile that has not started keeps whatever its Vertices hold, so stepping
// back in time leaves a corner tile where a later frame put it.
TEST_F(TilesTest, TilesThatHaveNotStartedKeepTheirLastPosition) {
  const MeshObject& m = Tiles.Wall;
  Show.Tick = 7928;
  DrawTiles();
  const MeshVector flown = m.Vertices[Vertex(0, 0, 0)];
  Show.Tick = 7311;
  DrawTiles();
  EXPECT_EQ(m.Vertices[Vertex(0, 0, 0)].X, flown.X);
  EXPECT_EQ(m.Vertices[Vertex(0, 0, 0)].Z, flown.Z);
}

TEST_F(TilesTest, WallIsDepthTestedAgainstTheSceneBehind) {
  struct Case {
    Pixel behind;
    bool wallShows;
  };
  for (const Case c : {Case{kBlackFar, true}, Case{MakePixel(1, 2, 3, 0), false}}) {
    FillBuffer(Raster.WorkBuffer, c.behind);
    Show.Tick = 7311;
    DrawTiles();
    const Pixel p = WorkPixel(160, 100);
    EXPECT_EQ(p & 0x00FFFFFFu, c.wallShows ? MakePixel(10, 20, 30, 0) : (c.behind & 0x00FFFFFFu));
  }
}

}  // namespace
}  // namespace qb::test
