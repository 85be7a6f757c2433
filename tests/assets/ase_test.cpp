// The ASE scene reader, full and plain.
#include <numeric>

#include "assets_test_support.h"

namespace qb {
namespace {

using test::AseFace;
using test::AseMesh;
using test::AssetsTest;
using test::CubeCorners;
using test::CubeFaces;
using test::TestMesh;

enum class Variant { Full, Plain };

MeshObject& Parse(const std::string& text, Variant v = Variant::Full, bool initFirst = true,
                  bool center = false) {
  MeshObject& m = TestMesh();
  const Status s = ParseAse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "t.ase", m,
                            {.Append = !initFirst, .Centre = center, .Plain = v == Variant::Plain});
  EXPECT_TRUE(s.ok()) << s.Message;
  return m;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

const std::string kPreamble =
    "*3DSMAX_ASCIIEXPORT\t200\r\n*COMMENT \"exported\"\r\n*SCENE {\r\n\t*SCENE_FIRSTFRAME 0\r\n}\r\n"
    "*MATERIAL_LIST {\r\n\t*MATERIAL_COUNT 1\r\n\t*MATERIAL 0 {\r\n\t\t*MAP_DIFFUSE {\r\n"
    "\t\t}\r\n\t}\r\n}\r\n";
const std::string kCamera =
    "*CAMERAOBJECT {\r\n\t*NODE_NAME \"Camera01\"\r\n\t*CAMERA_SETTINGS {\r\n\t\t*TIMEVALUE 0\r\n"
    "\t}\r\n}\r\n";

TEST(ParseAse, MeshesAfterTheFirstAreNumberedFromTheirBases) {
  const std::string text = kPreamble + AseMesh(CubeCorners(), CubeFaces()) + kCamera +
                           AseMesh(CubeCorners(10), CubeFaces());
  for (Variant v : {Variant::Full, Variant::Plain}) {
    const MeshObject& m = Parse(text, v);
    ASSERT_EQ(m.VertexCount, 16);
    ASSERT_EQ(m.FaceCount, 24);
    EXPECT_EQ(m.Faces[12].VertexA, 8);
    EXPECT_EQ(m.Faces[12].VertexC, 11);
    EXPECT_EQ(m.Faces[23].VertexB, 15);
    int used = 0;
    for (int i = 0; i < 16; ++i) used += m.BaseVertices[i].Flag;
    EXPECT_EQ(used, 16);
  }
  const MeshObject& m = Parse(text, Variant::Full);
  EXPECT_EQ(m.ShadingMode, kShadeUnlit);
  // Face f of a block has the normal (f, 0, 1) and vertex v the normal (v, 1, 0).
  EXPECT_EQ(m.Faces[12 + 5].Normal.X, 5.0f);
  EXPECT_EQ(m.Faces[12 + 5].Normal.Z, 1.0f);
  EXPECT_EQ(m.Normals[8 + 7].X, 7.0f);
  EXPECT_EQ(m.BaseNormals[8 + 7].X, 7.0f);
  EXPECT_EQ(m.BaseNormals[8 + 7].Y, 1.0f);
}

TEST(ParseAse, MirrorsXOfPositionsOnlyAndShiftsEveryVertexBy300) {
  std::string text = AseMesh({{1, 2, 3}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  text = Replace(text, "*MESH_FACENORMAL 0\t0.0000\t0.0000\t1.0000",
                 "*MESH_FACENORMAL 0\t0.5000\t-0.2500\t1.0000");
  text = Replace(text, "*MESH_VERTEXNORMAL 0\t0.0000", "*MESH_VERTEXNORMAL 0\t-0.7500");
  const MeshObject& m = Parse(text);
  EXPECT_EQ(m.BaseVertices[0].X, -1.0f);
  EXPECT_EQ(m.BaseVertices[0].Y, 2.0f);
  EXPECT_EQ(m.BaseVertices[0].Z, -297.0f);
  EXPECT_EQ(m.Vertices[0].Z, -297.0f);  // reset from the base
  EXPECT_EQ(m.Faces[0].Normal.X, 0.5f);
  EXPECT_EQ(m.Faces[0].Normal.Y, -0.25f);
  EXPECT_EQ(m.Normals[0].X, -0.75f);
}

TEST(ParseAse, CentringHappensBeforeTheShift) {
  const std::string text = AseMesh({{4, 4, 4}, {6, 6, 6}, {5, 2, 8}, {5, 8, 2}}, {{0, 1, 2}});
  for (Variant v : {Variant::Full, Variant::Plain}) {
    const MeshObject& m = Parse(text, v, true, true);  // the plain form always centres
    double sum[3] = {};
    for (int i = 0; i < m.VertexCount; ++i) {
      sum[0] += m.BaseVertices[i].X;
      sum[1] += m.BaseVertices[i].Y;
      sum[2] += m.BaseVertices[i].Z;
    }
    EXPECT_EQ(sum[0] / 4, 0.0);
    EXPECT_EQ(sum[1] / 4, 0.0);
    EXPECT_EQ(sum[2] / 4, -300.0);
    EXPECT_EQ(m.BaseVertices[0].X, 1.0f);  // -4 - (-5)
  }
}

TEST(ParseAse, CountLinesAreReadFromFixedPositions) {
  const struct {
    std::string vertexLine, faceLine;
    int vertices, faces;
  } cases[] = {
      {"\t\t*MESH_NUMVERTEX 3", "\t\t*MESH_NUMFACES 1", 3, 1},
      {"\t\t*MESH_NUMVERTEX 2", "\t\t*MESH_NUMFACES 1", 2, 1},
      {"xxxxxxxxxxxxxxxxxx3", "yyyyyyyyyyyyyyyyy1", 3, 1},  // the prefix is not examined
      {"\t\t*MESH_NUMVERTEX  3", "\t\t*MESH_NUMFACES \t1", 3, 1},
      {"\t\t*MESH_NUMVERTEX ", "\t\t*MESH_NUMFACES ", 0, 0},  // 18 and 17 characters
      {"\t\t*MESH_NUMVERTEX", "\t\t*MESH_NUMFACES", 0, 0},
      {"\t\t*MESH_NUMVERTEX x3", "\t\t*MESH_NUMFACES 1x", 0, 0},
      {"\t\t*MESH_NUMVERTEX 3 ", "\t\t*MESH_NUMFACES 1", 0, 1},  // trailing blank
      {"\t\t*MESH_NUMVERTEX -3", "\t\t*MESH_NUMFACES 1", 0, 1},
  };
  for (const auto& c : cases) {
    std::string text = AseMesh({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{0, 1, 2}}, false);
    text = Replace(text, "\t\t*MESH_NUMVERTEX 3", c.vertexLine);
    text = Replace(text, "\t\t*MESH_NUMFACES 1", c.faceLine);
    const MeshObject& m = Parse(text, Variant::Plain);
    EXPECT_EQ(m.VertexCount, c.vertices) << c.vertexLine;
    // With fewer vertices read, the following lines are taken as the next
    // lines of the layout; only the counts are checked here.
    if (c.vertices == 3) {
      EXPECT_EQ(m.FaceCount, c.faces) << c.faceLine;
    }
  }
}

TEST(ParseAse, AppendsToAnObjectAndShiftsWhatWasThere) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeSmooth, kFillDepthTested);
  MeshAddVertex(m, 0, 0, 10);
  MeshAddVertex(m, 1, 0, 10);
  MeshAddFace(m, 0, 1, 0);
  Parse(AseMesh(CubeCorners(), CubeFaces()), Variant::Full, false, false);
  EXPECT_EQ(m.ShadingMode, kShadeSmooth);  // not initialised again
  ASSERT_EQ(m.VertexCount, 10);
  ASSERT_EQ(m.FaceCount, 13);
  EXPECT_EQ(m.BaseVertices[0].Z, -290.0f);
  EXPECT_EQ(m.Faces[1].VertexA, 2);  // cube face (0, 1, 3) after the two vertices
  EXPECT_EQ(m.Faces[1].VertexC, 5);
  EXPECT_EQ(m.Faces[1].Normal.Z, 1.0f);  // face base 1
  EXPECT_EQ(m.Normals[2 + 3].X, 3.0f);   // vertex base 2
}

TEST(ParseAse, FullReaderStopsAtTheEndWhenNormalsAreMissing) {
  const std::string text =
      AseMesh(CubeCorners(), CubeFaces()) + AseMesh(CubeCorners(5), CubeFaces(), false);
  const MeshObject& m = Parse(text);
  EXPECT_EQ(m.VertexCount, 16);  // the meshes read so far stay
  EXPECT_EQ(m.FaceCount, 24);
  EXPECT_EQ(m.BaseVertices[8].Z, -300.0f);
  EXPECT_EQ(m.Normals[8].X, 0.0f);
}

TEST(ParseAse, AFileCutShortKeepsTheLinesItHas) {
  // A cube cut after the line that starts with `last`: the lines missing
  // make up no vertices, faces or normals.
  const std::string cube = AseMesh(CubeCorners(), CubeFaces());
  struct Case {
    const char* last;
    int vertices, faces;
    float vertex0NormalY;  // face 0's lines give vertex 0 the normal (0, 1, 0)
  };
  const Case cases[] = {
      {"\t\t\t*MESH_VERTEX    2\t", 3, 0, 0.0f},
      {"\t\t\t*MESH_FACE    4:", 8, 5, 0.0f},
      {"\t\t\t*MESH_FACENORMAL 1\t", 8, 12, 1.0f},
  };
  for (const Case& c : cases) {
    const size_t at = cube.find(c.last);
    ASSERT_NE(at, std::string::npos) << c.last;
    const std::string text = cube.substr(0, cube.find("\r\n", at) + 2);
    for (Variant v : {Variant::Full, Variant::Plain}) {
      const MeshObject& m = Parse(text, v);
      EXPECT_EQ(m.VertexCount, c.vertices) << c.last;
      EXPECT_EQ(m.FaceCount, c.faces) << c.last;
    }
    const MeshObject& m = Parse(text);
    EXPECT_EQ(m.Normals[0].Y, c.vertex0NormalY) << c.last;
    EXPECT_EQ(m.Faces[1].Normal.X, c.vertex0NormalY) << c.last;  // face 1's normal is (1, 0, 1)
  }

  // A count far beyond the lines there are reads the lines there are.
  const std::string huge =
      Replace(AseMesh(CubeCorners(), {}, false), "*MESH_NUMVERTEX 8", "*MESH_NUMVERTEX 32000");
  EXPECT_EQ(Parse(huge.substr(0, huge.find("\t\t}\r\n"))).VertexCount, 8);
}

TEST(ParseAse, EmptyAndHeaderOnlyFilesGiveNoGeometry) {
  for (const std::string text : {"", "*GEOMOBJECT {", "*GEOMOBJECT {\r\n", "\r\n\r\n",
                                  "*GEOMOBJECT {\r\n\t*MESH {\r\n"}) {
    EXPECT_EQ(Parse(text).VertexCount, 0) << text;
    EXPECT_EQ(Parse(text, Variant::Plain).FaceCount, 0) << text;
  }
}

TEST(ParseAse, AcceptsAnyLineEndAndCutsLinesAt255Characters) {
  const std::string crlf = AseMesh(CubeCorners(), CubeFaces());
  std::string lf, cr;
  for (size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == '\r') continue;
    lf += crlf[i];
  }
  for (char c : lf) cr += c == '\n' ? '\r' : c;
  for (const std::string& text : {lf, cr}) {
    const MeshObject& m = Parse(text);
    EXPECT_EQ(m.VertexCount, 8);
    EXPECT_EQ(m.FaceCount, 12);
    EXPECT_EQ(m.Faces[11].Normal.X, 11.0f);
  }

  // Characters past 255 are dropped: the z text ends in junk only beyond them.
  std::string line = "\t\t\t*MESH_VERTEX    0\t1.0000\t1.0000\t3.";
  line += std::string(255 - line.size(), '0') + "junk";
  std::string text = Replace(crlf, "\t\t\t*MESH_VERTEX    0\t0.0000\t0.0000\t0.0000", line);
  // A long line elsewhere does not disturb the ones after it.
  text = Replace(text, "\t*NODE_NAME \"Box01\"", "\t*NODE_NAME \"" + std::string(1000, 'n') + "\"");
  const MeshObject& m = Parse(text);
  ASSERT_EQ(m.VertexCount, 8);
  EXPECT_EQ(m.BaseVertices[0].Z, 3.0f - 300.0f);
}

TEST(ParseAse, MalformedLinesReadAsZeroes) {
  std::string text = AseMesh({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{1, 2, 0}, {0, 1, 2}});
  text = Replace(text, "\t\t\t*MESH_VERTEX    0\t1.0000\t2.0000\t3.0000",
                 "\t\t\t*MESH_VERTEX    0 1.0000 2.0000 3.0000");  // blanks, no tabs
  text = Replace(text, "\t\t\t*MESH_VERTEX    1\t4.0000\t5.0000\t6.0000", "no asterisk");
  text = Replace(text, "\t\t\t*MESH_FACE    0:    A:    1 B:    2 C:    0 AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0",
                 "\t\t\t*MESH_FACE    0:    A:    1 B:    2");
  text = Replace(text, "\t\t\t*MESH_FACENORMAL 0\t0.0000\t0.0000\t1.0000", "*");
  // The last vertex normal line (face 1, corner C) loses its number.
  const std::string lastLine = "\t\t\t\t*MESH_VERTEXNORMAL 2\t2.0000\t1.0000\t0.0000";
  const size_t last = text.rfind(lastLine);
  ASSERT_NE(last, std::string::npos);
  text.replace(last, lastLine.size(), "\t\t\t\t*MESH_VERTEXNORMAL");
  const MeshObject& m = Parse(text);
  ASSERT_EQ(m.VertexCount, 3);
  EXPECT_EQ(m.BaseVertices[0].X, 0.0f);
  EXPECT_EQ(m.BaseVertices[0].Z, -300.0f);
  EXPECT_EQ(m.BaseVertices[1].Y, 0.0f);
  EXPECT_EQ(m.BaseVertices[2].X, -7.0f);
  ASSERT_EQ(m.FaceCount, 2);
  EXPECT_EQ(m.Faces[0].VertexA, 1);
  EXPECT_EQ(m.Faces[0].VertexB, 2);
  EXPECT_EQ(m.Faces[0].VertexC, 0);  // the missing third index
  EXPECT_EQ(m.Faces[0].Normal.Z, 0.0f);
  EXPECT_EQ(m.Faces[1].Normal.X, 1.0f);
  // The vertex normal line without a number went to vertex 0, as zeroes.
  EXPECT_EQ(m.Normals[0].Y, 0.0f);
  EXPECT_EQ(m.Normals[2].X, 2.0f);
}

TEST(ParseAse, NothingIsStoredOutsideTheCapacity) {
  // One mesh of 5003 vertices and 5003 faces: face 1 names vertex 6000, the
  // others stay inside; normal lines name vertices -3 and 7000.
  std::vector<std::array<float, 3>> vs(5003, {1, 1, 1});
  std::vector<AseFace> fs(5003, {0, 1, 2});
  fs[1] = {0, 6000, 1};
  fs[2] = {4999, 4998, 4200};  // beyond the file's vertices, inside the capacity
  std::string text = AseMesh(vs, fs);
  text = Replace(text, "*MESH_VERTEXNORMAL 0\t0.0000\t1.0000", "*MESH_VERTEXNORMAL -3\t9.0000\t1.0000");
  text = Replace(text, "*MESH_VERTEXNORMAL 2\t2.0000\t1.0000", "*MESH_VERTEXNORMAL 7000\t9.0000\t1.0000");
  const MeshObject& m = Parse(text);
  EXPECT_EQ(m.VertexCount, kMeshCapacity);
  EXPECT_EQ(m.FaceCount, kMeshCapacity);
  // Face 1 was not stored: file face 2 is object face 1, with its own normal.
  EXPECT_EQ(m.Faces[1].VertexA, 4999);
  EXPECT_EQ(m.Faces[1].Normal.X, 2.0f);
  EXPECT_EQ(m.Faces[4999].Normal.X, 5000.0f);
  for (int f = 0; f < m.FaceCount; ++f) {
    for (int32_t v : {m.Faces[f].VertexA, m.Faces[f].VertexB, m.Faces[f].VertexC}) {
      ASSERT_TRUE(v >= 0 && v < kMeshCapacity) << f;
    }
  }
}

TEST_F(AssetsTest, LoadAseReadsTheResolvedFile) {
  EXPECT_EQ(LoadAse("data\\3d\\kocak.ase", TestMesh()).Code, kErrFileNotFound);
  EXPECT_EQ(LoadAse("data\\3d\\3d.ase", TestMesh(), {.Plain = true}).Code, kErrFileNotFound);
  Write("3D/Kocak.ASE", AseMesh(CubeCorners(), CubeFaces()));
  ASSERT_TRUE(LoadAse("data\\3d\\kocak.ase", TestMesh()).ok());
  EXPECT_EQ(TestMesh().FaceCount, 12);
  Write("3d/3d.ase", AseMesh(CubeCorners(), CubeFaces(), false));
  ASSERT_TRUE(LoadAse("data\\3d\\3d.ase", TestMesh(), {.Plain = true}).ok());
  EXPECT_EQ(TestMesh().VertexCount, 8);
}

}  // namespace
}  // namespace qb
