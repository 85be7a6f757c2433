// Terrain and stones: the face orientation fixes, the stones' placement
// behind the terrain, and the terrain's vertices kept as the file has them.
#include "second_half_support.h"

namespace qb::test {
namespace {

class TerrainTest : public SecondHalfTest {
 protected:
  // quads copies of the quad (0, 1, 2, 3): faces 2j = (0, 1, 2), 2j + 1 = (0, 2, 3).
  void WriteTerrain(int quads) {
    const std::vector<std::array<float, 3>> vs = {{0, 0, 5}, {1, 0, 5}, {1, 1, 6}, {0, 1, 7}};
    Write("3d/naptar.3sb", Make3sb(vs, std::vector<Quad3sb>(size_t(quads), Quad3sb{0, 1, 2, 3, 2})));
  }
};

TEST_F(TerrainTest, ListedFacesAreTurnedOnceAndTwiceListedOnesNot) {
  WriteTerrain(600);
  Write("3d/stonhen.ase", Strip(1));
  ASSERT_TRUE(PrepareTerrainStones().ok());
  const MeshObject& m = TerrainScene.TerrainStonesMesh;
  ASSERT_EQ(m.FaceCount, 1201);
  struct Case {
    int face;
    bool turned;
  };
  const Case cases[] = {{567, false}, {568, true},  {686, false}, {687, false}, {688, true},
                        {757, true},  {758, false}, {830, true},  {915, true},  {916, true},
                        {926, false}, {967, true},  {968, false}, {976, true},  {1070, false},
                        {1111, true}, {1129, false}, {1130, true}, {1191, true}, {1192, false}};
  for (const Case& c : cases) {
    const MeshFace& f = m.Faces[c.face];
    const int second = c.face % 2 == 0 ? 1 : 2;  // corner B as stored in the file
    EXPECT_EQ(f.VertexA, c.turned ? second : 0) << c.face;
    EXPECT_EQ(f.VertexB, c.turned ? 0 : second) << c.face;
  }
  // The stones come after the terrain with their own file order.
  EXPECT_EQ(m.Faces[1200].VertexA, 4);
  EXPECT_EQ(m.Faces[1200].VertexB, 5);
}

// A terrain with fewer faces than the fixes name loads; the stones appended
// after it are not touched by the fixes.
TEST_F(TerrainTest, SmallTerrainTakesOnlyTheFixesOnItsFaces) {
  WriteTerrain(290);
  Write("3d/stonhen.ase", Strip(20));
  ASSERT_TRUE(PrepareTerrainStones().ok());
  const MeshObject& m = TerrainScene.TerrainStonesMesh;
  ASSERT_EQ(m.FaceCount, 600);
  EXPECT_EQ(m.Faces[579].VertexA, 2);  // terrain face inside the first fix
  for (int f = 580; f < 600; ++f) EXPECT_EQ(m.Faces[f].VertexA, 4 + (f - 580)) << f;
}

TEST_F(TerrainTest, StonesAreCentredShrunkAndSetDownUnderTheTerrain) {
  WriteTerrain(600);
  // File vertices (0,0,0), (13,0,26), (26,13,13); the reader stores (-x, y, z - 300).
  Write("3d/stonhen.ase", AseMesh({{0, 0, 0}, {13, 0, 26}, {26, 13, 13}}, {{0, 1, 2}}));
  ASSERT_TRUE(PrepareTerrainStones().ok());
  const MeshObject& m = TerrainScene.TerrainStonesMesh;
  ASSERT_EQ(TerrainScene.TerrainVertexCount, 4);
  ASSERT_EQ(m.VertexCount, 7);
  // Terrain vertices exactly as in the file.
  EXPECT_EQ(m.Vertices[2].X, 1);
  EXPECT_EQ(m.Vertices[2].Y, 1);
  EXPECT_EQ(m.Vertices[2].Z, 6);
  // Stones: centred on their mean (-13, 13/3, 13 - 300), divided by 13, z flipped and lowered by 2.7.
  const double expect[3][3] = {{1, -1.0 / 3, 1 - 2.7}, {0, -1.0 / 3, -1 - 2.7}, {-1, 2.0 / 3, 0 - 2.7}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(m.Vertices[4 + i].X, expect[i][0], 1e-5) << i;
    EXPECT_NEAR(m.Vertices[4 + i].Y, expect[i][1], 1e-5) << i;
    EXPECT_NEAR(m.Vertices[4 + i].Z, expect[i][2], 1e-5) << i;
    // The file's vertex normal (v, 1, 0) turned round.
    EXPECT_EQ(m.Normals[4 + i].X, -float(i)) << i;
    EXPECT_EQ(m.Normals[4 + i].Y, -1) << i;
  }
  ASSERT_EQ(m.LightCount, 7);
  EXPECT_EQ(m.Lights[6].Color[0], 255);
  EXPECT_NEAR(m.Lights[6].Position.X, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(m.Lights[6].Position.Z, std::sqrt(0.5), 1e-6);
}

}  // namespace
}  // namespace qb::test
