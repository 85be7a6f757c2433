// The 3SB terrain reader.
#include <limits>

#include "assets_test_support.h"

namespace qb {
namespace {

using test::AssetsTest;
using test::Bytes;
using test::Make3sb;
using test::PutInt16;
using test::Quad3sb;

// Tests ParseTerrain3sb and LoadTerrain3sb on fixed-size 3SB blocks built by Make3sb, each holding
// LastVertex at offset 0, LastQuad at k3sbLastQuadAt, the vertex coordinates and quads of four
// vertex indices plus a texture number. Each quad becomes two triangles. The texture number
// indexes kTerrainSlots, which maps 0 to 6 to stone2, fu, stone, runa, new1, new2 and new3. The
// fixture allocates those seven slots before each test, because a number resolves only when its
// slot holds a texture.
constexpr int kTerrainSlots[] = {kSlotStone2, kSlotFu,   kSlotStone, kSlotRuna,
                                 kSlotNew1,   kSlotNew2, kSlotNew3};

class Terrain3sbTest : public AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    for (int slot : kTerrainSlots) AllocateTexture(slot);
  }
  Status Parse(const Bytes& b) {
    return ParseTerrain3sb(b.data(), b.size(), "data/3d/naptar.3sb", test::TestMesh());
  }
};

const std::vector<std::array<float, 3>> kSquare = {{1, 2, 3}, {4, 2, 3}, {4, 5, 3}, {1, 5, -3}};

TEST_F(Terrain3sbTest, QuadsSplitAlongTheACDiagonalWithTheirWholeTexture) {
  // Quad {a, b, c, d, texture} becomes triangles (a, b, c) and (a, c, d), with corner bytes (0,0),
  // (255,0), (255,255) and then (0,0), (255,255), (0,255); texture numbers 2 and 6 pick kSlotStone
  // and kSlotNew3.
  ASSERT_TRUE(Parse(Make3sb(kSquare, {{0, 1, 2, 3, 2}, {3, 2, 1, 0, 6}})).ok());
  const MeshObject& m = test::TestMesh();
  EXPECT_EQ(m.ShadingMode, kShadeSmooth);
  ASSERT_EQ(m.VertexCount, 4);
  EXPECT_EQ(m.BaseVertices[0].X, 1.0f);  // unchanged: no mirror, no shift
  EXPECT_EQ(m.BaseVertices[0].Y, 2.0f);
  EXPECT_EQ(m.BaseVertices[0].Z, 3.0f);
  EXPECT_EQ(m.Vertices[3].Z, -3.0f);
  ASSERT_EQ(m.FaceCount, 4);

  const struct {
    int a, b, c;
    int slot;
    uint8_t uv[3][2];
  } faces[] = {
      {0, 1, 2, kSlotStone, {{0, 0}, {255, 0}, {255, 255}}},
      {0, 2, 3, kSlotStone, {{0, 0}, {255, 255}, {0, 255}}},
      {3, 2, 1, kSlotNew3, {{0, 0}, {255, 0}, {255, 255}}},
      {3, 1, 0, kSlotNew3, {{0, 0}, {255, 255}, {0, 255}}},
  };
  for (int f = 0; f < 4; ++f) {
    const MeshFace& face = m.Faces[f];
    EXPECT_EQ(face.VertexA, faces[f].a) << f;
    EXPECT_EQ(face.VertexB, faces[f].b) << f;
    EXPECT_EQ(face.VertexC, faces[f].c) << f;
    EXPECT_EQ(face.HasFaceTexture, 1);
    EXPECT_EQ(face.FaceTexture, Texture(faces[f].slot)) << f;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(face.TexCoords[k][0], faces[f].uv[k][0]) << f << ' ' << k;
      EXPECT_EQ(face.TexCoords[k][1], faces[f].uv[k][1]) << f << ' ' << k;
    }
  }
}

TEST_F(Terrain3sbTest, EmptyBlocksAndFullBlocks) {
  Bytes empty(test::k3sbBytes, 0x5A);
  // Counts are the last index plus one, so -1 in both gives an empty mesh and the 0x5A filler does
  // not matter.
  PutInt16(empty, 0, -1);
  PutInt16(empty, test::k3sbLastQuadAt, -1);
  ASSERT_TRUE(Parse(empty).ok());
  EXPECT_EQ(test::TestMesh().VertexCount, 0);
  EXPECT_EQ(test::TestMesh().FaceCount, 0);

  // 1001 vertices and 1001 quads fill the block; the last face is quad 1000's second triangle, (0,
  // 999, 500).
  std::vector<std::array<float, 3>> vs(1001, {0, 0, 0});
  std::vector<Quad3sb> qs(1001, {0, 1000, 999, 500, 0});
  ASSERT_TRUE(Parse(Make3sb(vs, qs)).ok());
  EXPECT_EQ(test::TestMesh().VertexCount, 1001);
  EXPECT_EQ(test::TestMesh().FaceCount, 2002);
  EXPECT_EQ(test::TestMesh().Faces[2001].VertexC, 500);
}

TEST_F(Terrain3sbTest, RejectsFilesOutsideTheLayoutsBounds) {
  auto withLast = [](size_t at, int16_t v) {
    Bytes b = Make3sb(kSquare, {{0, 1, 2, 3, 0}});
    PutInt16(b, at, v);
    return b;
  };
  const struct {
    Bytes file;
    const char* fragment;
  } cases[] = {
      {withLast(0, 1001), "LastVertex is 1001; the file has room for -1 to 1000"},
      {withLast(0, -2), "LastVertex is -2"},
      {withLast(test::k3sbLastQuadAt, 1001), "LastQuad is 1001"},
      {withLast(test::k3sbLastQuadAt, -32768), "LastQuad is -32768"},
      {Make3sb(kSquare, {{0, 1, 2, 4, 0}}), "quad 0 names vertex 4; the file has 4 vertices"},
      {Make3sb(kSquare, {{0, 1, 2, 3, 0}, {-1, 1, 2, 3, 0}}), "quad 1 names vertex -1"},
      {Make3sb(kSquare, {{0, 1, 2, 3, 7}}), "quad 0 has texture number 7; the terrain textures are 0 to 6"},
      {Make3sb(kSquare, {{0, 1, 2, 3, 255}}), "texture number 255"},
      {Make3sb({{0, std::numeric_limits<float>::quiet_NaN(), 0}}, {}),
       "vertex 0 holds a coordinate that is not a finite number"},
  };
  for (const auto& c : cases) {
    const Status s = Parse(c.file);
    EXPECT_EQ(s.Code, kErrBadData) << c.fragment;
    EXPECT_EQ(s.Message.rfind("data/3d/naptar.3sb: bad data: ", 0), 0u) << s.Message;
    EXPECT_NE(s.Message.find(c.fragment), std::string::npos) << s.Message;
  }
}

TEST_F(Terrain3sbTest, NeedsItsTexturesLoadedFirst) {
  // AssetsInit empties the texture table the fixture filled, so texture number 1, fu.tga, has no
  // slot to use.
  AssetsInit();
  const Status s = Parse(Make3sb(kSquare, {{0, 1, 2, 3, 1}}));
  EXPECT_EQ(s.Code, kErrBadData);
  EXPECT_NE(s.Message.find("quad 0 uses fu.tga, which is not loaded yet"), std::string::npos)
      << s.Message;
}

TEST_F(Terrain3sbTest, ShortFileIsAShortReadAndLongerFilesAreFine) {
  Bytes file = Make3sb(kSquare, {{0, 1, 2, 3, 0}});
  // The block needs 21025 bytes from offset 0, so one byte fewer is a short read that names the
  // resolved path.
  file.resize(21024);
  Write("3d/naptar.3sb", file);
  Status s = LoadTerrain3sb(test::TestMesh(), "data\\3d\\naptar.3sb");
  EXPECT_EQ(s.Code, kErrShortRead);
  EXPECT_EQ(s.Message, Data() + "/3d/naptar.3sb: short read: the file holds 21024 bytes where "
                                "21025 were needed from offset 0");
  file = Make3sb(kSquare, {{0, 1, 2, 3, 0}});
  // Bytes past the block, here 0xFF filler, are ignored: the one quad still gives two faces.
  file.resize(30000, 0xFF);
  Write("3d/naptar.3sb", file);
  s = LoadTerrain3sb(test::TestMesh(), "data\\3d\\naptar.3sb");
  ASSERT_TRUE(s.ok()) << s.Message;
  EXPECT_EQ(test::TestMesh().FaceCount, 2);
}

}  // namespace
}  // namespace qb
