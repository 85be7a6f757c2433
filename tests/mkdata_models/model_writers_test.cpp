// The PDO, ASE and 3SB writers, read back with the show's own readers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "model_geometry.h"
#include "model_writers.h"
#include "models_test_support.h"
#include "../status_test_support.h"

namespace qb::mkdata {
namespace {

using testing::ModelTest;
using testing::ReadAseText;
using testing::ReadPdo;
using testing::ScratchMesh;

// A tetrahedron with its own normals, texture coordinates and slots.
ModelMesh Tetrahedron() {
  // Vertex 0 sits at the origin and the others on the positive x, y and z axes at 4, 5 and 6. The
  // third argument holds texel coordinates in 0..254, and these must come back unchanged from the
  // PDO reader.
  ModelMesh m;
  m.AddVertex({0, 0, 0}, {0, 0, -1}, {0, 0});
  m.AddVertex({4, 0, 0}, {1, 0, 0}, {64, 127});
  m.AddVertex({0, 5, 0}, {0, 1, 0}, {254, 32});
  m.AddVertex({0, 0, 6}, {0.6, 0, 0.8}, {127, 254});
  // Each of the four faces names a different slot, so faces whose textures got swapped would read
  // back with a mismatched texture pointer.
  m.AddFace(0, 2, 1, kSlotTac01);
  m.AddFace(0, 1, 3, kSlotTac02);
  m.AddFace(0, 3, 2, kSlotVolcrck);
  m.AddFace(1, 2, 3, kSlotAshc);
  return m;
}

// The double wanted value is narrowed to float before an exact float comparison, so positions and
// normals must round-trip bit for bit, not merely close.
void ExpectVector(const MeshVector& got, Vec3 want) {
  EXPECT_FLOAT_EQ(got.X, float(want.x));
  EXPECT_FLOAT_EQ(got.Y, float(want.y));
  EXPECT_FLOAT_EQ(got.Z, float(want.z));
}

// ASE numbers carry four decimals.
constexpr double kAseRounding = 0.00005;

// The tolerance is half of the fourth decimal. For example, 1234.56789 written as 1234.5679 is off
// by 0.00001, which is inside 0.00005.
void ExpectNearVector(const MeshVector& got, Vec3 want) {
  EXPECT_NEAR(got.X, want.x, kAseRounding);
  EXPECT_NEAR(got.Y, want.y, kAseRounding);
  EXPECT_NEAR(got.Z, want.z, kAseRounding);
}

// ---------------------------------------------------------------------------
// PDO
// ---------------------------------------------------------------------------

using PdoWriter = ModelTest;

// Encodes the tetrahedron, parses the bytes with the PDO reader at kPdoHeaderOffset, then checks
// each vertex, face, slot pointer and corner texel against the source mesh.
TEST_F(PdoWriter, ReaderGetsVerticesFacesSlotsAndTexels) {
  const ModelMesh model = Tetrahedron();
  Bytes bytes;
  ASSERT_TRUE(test::Ok(EncodePdo(model, &bytes)));
  MeshObject& m = ScratchMesh();
  const Status s = ReadPdo(bytes, m);
  ASSERT_TRUE(s.ok()) << s.Message;
  ASSERT_EQ(m.VertexCount, 4);
  ASSERT_EQ(m.FaceCount, 4);
  for (int i = 0; i < 4; ++i) {
    ExpectVector(m.BaseVertices[i], model.Vertices[i].Position);
    ExpectVector(m.Normals[i], model.Vertices[i].Normal);
  }
  for (int f = 0; f < 4; ++f) {
    const ModelFace& want = model.Faces[f];
    const MeshFace& got = m.Faces[f];
    EXPECT_EQ(got.VertexA, want.A);
    EXPECT_EQ(got.VertexB, want.B);
    EXPECT_EQ(got.VertexC, want.C);
    // The reader stores the texture pointer held in Assets.TextureTable for the face's slot, and
    // the fixture's SetUp allocated every slot in kModelSlots beforehand.
    EXPECT_EQ(got.FaceTexture, Assets.TextureTable[want.Texture]);
    EXPECT_EQ(got.HasFaceTexture, 1);
    ExpectVector(got.Normal, want.Normal);
    // The read mesh keeps texture coordinates per face corner, so each corner is matched through
    // the vertex index it names.
    const int corners[3] = {want.A, want.B, want.C};
    for (int k = 0; k < 3; ++k) {
      // Texel coordinates survive the division by 127 and the reader's rounding exactly.
      EXPECT_EQ(got.TexCoords[k][0], model.Vertices[corners[k]].Uv.u) << "face " << f << " corner " << k;
      EXPECT_EQ(got.TexCoords[k][1], model.Vertices[corners[k]].Uv.v) << "face " << f << " corner " << k;
    }
  }
}

TEST(PdoWriterLimits, RefusesWhatTheShowCannotLoad) {
  struct Case {
    const char* Name;
    void (*Break)(ModelMesh&);
    const char* Message;
  };
  // Face 1's C set to 4 is one past the last of four vertices. The capacity case resizes to
  // kPdoMaxRecords + 1, so its expected text "5001 vertices" holds only while that limit is 5000.
  const Case cases[] = {
      {"slot empty at load", [](ModelMesh& m) { m.Faces[0].Texture = 21; }, "slot 21"},
      {"vertex out of range", [](ModelMesh& m) { m.Faces[1].C = 4; }, "vertex 4"},
      {"over capacity", [](ModelMesh& m) { m.Vertices.resize(kPdoMaxRecords + 1); }, "5001 vertices"},
  };
  for (const Case& c : cases) {
    // A fresh tetrahedron per case ensures that only one fault is present when EncodePdo runs.
    ModelMesh m = Tetrahedron();
    c.Break(m);
    Bytes bytes;
    const Status s = EncodePdo(m, &bytes);
    EXPECT_FALSE(s.ok()) << c.Name;
    // Uses find rather than equality, so the message may carry more context as long as it names
    // the offending value.
    EXPECT_NE(s.Message.find(c.Message), std::string::npos) << c.Name << ": " << s.Message;
  }
}

// ---------------------------------------------------------------------------
// ASE
// ---------------------------------------------------------------------------

using AseWriter = ModelTest;

// Both objects go into one file. The full reader concatenates them into 4 + 3 = 7 vertices and 4 +
// 1 = 5 faces, renumbering the second object's indices past the first object's vertices.
TEST_F(AseWriter, FullReaderGetsMirroredPositionsOwnNormalsAndPerObjectNumbering) {
  const ModelMesh first = Tetrahedron();
  ModelMesh second;
  second.AddVertex({-1.5, 2.25, 3}, {0, 0, 1});
  second.AddVertex({7, -8, 9}, {0, 1, 0});
  second.AddVertex({0.125, 0, -2}, {1, 0, 0});
  second.AddFace(2, 1, 0);
  std::string text;
  ASSERT_TRUE(test::Ok(EncodeAse({{"first", &first}, {"second", &second}}, true, &text)));

  MeshObject& m = ScratchMesh();
  // With Centre off, nothing is subtracted for a mean, so each position differs from its source
  // only by the z shift.
  const Status s = ReadAseText(text, m, {.Centre = false});
  ASSERT_TRUE(s.ok()) << s.Message;
  ASSERT_EQ(m.VertexCount, 7);
  ASSERT_EQ(m.FaceCount, 5);
  // The meshes are given as the reader stores them: the file's mirrored x
  // comes back as given, and only the reader's move down -z remains.
  for (int i = 0; i < 7; ++i) {
    const ModelVertex& v = i < 4 ? first.Vertices[i] : second.Vertices[i - 4];
    // For example, the tetrahedron's vertex (4, 0, 0) is expected at (4, 0, -300).
    ExpectNearVector(m.BaseVertices[i], v.Position - Vec3{0, 0, 300});
    ExpectNearVector(m.Normals[i], v.Normal);
  }
  const MeshFace& last = m.Faces[4];
  // The second object's face (2, 1, 0), offset by the first object's 4 vertices, becomes (6, 5,
  // 4).
  EXPECT_EQ(last.VertexA, 6);
  EXPECT_EQ(last.VertexB, 5);
  EXPECT_EQ(last.VertexC, 4);
  ExpectNearVector(last.Normal, second.Faces[0].Normal);
  ExpectNearVector(m.Faces[1].Normal, first.Faces[1].Normal);
}

TEST_F(AseWriter, PlainReaderReadsAFileWithoutNormals) {
  const ModelMesh model = Tetrahedron();
  std::string text;
  ASSERT_TRUE(test::Ok(EncodeAse({{"tetra", &model}}, false, &text)));
  // With normals off, the writer must leave out the whole MESH_NORMALS block, not just empty it.
  EXPECT_EQ(text.find("MESH_NORMALS"), std::string::npos);
  MeshObject& m = ScratchMesh();
  ASSERT_TRUE(ReadAseText(text, m, {.Plain = true}).ok());
  ASSERT_EQ(m.VertexCount, 4);
  ASSERT_EQ(m.FaceCount, 4);
  // Centred on its mean (1, 1.25, 1.5), then moved down -z by 300.
  ExpectNearVector(m.BaseVertices[3], {-1, -1.25, 4.5 - 300});
  // Face 3 is (1, 2, 3) in the source, so the plain reader keeps the file's numbering.
  EXPECT_EQ(m.Faces[3].VertexC, 3);
}

TEST(AseWriterText, KeepsTheExportersLineLayoutInAnyLocale) {
  ModelMesh model = Tetrahedron();
  model.Vertices[0].Position = {0.00001, 1234.56789, -0.5};  // written as -0.00001: a zero without its sign
  std::string text;
  ASSERT_TRUE(test::Ok(EncodeAse({{"tetra", &model}}, true, &text)));

  size_t lines = 0;
  // The search restarts one past each LF found, and every LF must follow a CR. The at > 0 test
  // keeps a leading LF from indexing before the text.
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at, ++lines)
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "line " << lines << " ends in a bare LF";
  // The last line must be terminated too, which the loop alone would not catch.
  ASSERT_EQ(text.back(), '\n');
  // No field anywhere may print as a negative zero.
  EXPECT_EQ(text.find("-0.0000"), std::string::npos);
  // The index is padded to width 5 and the fields are tab-separated with four decimals. 1234.56789
  // rounds to 1234.5679.
  EXPECT_NE(text.find("\t\t\t*MESH_VERTEX    0\t0.0000\t1234.5679\t-0.5000\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n\t\t*MESH_NUMVERTEX 4\r\n\t\t*MESH_NUMFACES 4\r\n"), std::string::npos);
  // Face 3 of the tetrahedron is (1, 2, 3), with each corner label padded the same way as the
  // index.
  EXPECT_NE(text.find("\t\t\t*MESH_FACE    3:    A:    1 B:    2 C:    3 AB:"), std::string::npos);
  // Vertex 3's normal (0.6, 0, 0.8) sits one tab deeper than the vertex lines.
  EXPECT_NE(text.find("\t\t\t\t*MESH_VERTEXNORMAL 3\t0.6000\t0.0000\t0.8000\r\n"), std::string::npos);

  // A decimal comma in the C library's locale must not reach the file.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // If neither comma-decimal locale is installed, this half is skipped and only the layout checks
  // above run.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    std::string again;
    ASSERT_TRUE(test::Ok(EncodeAse({{"tetra", &model}}, true, &again)));
    // The saved locale is restored before comparing, so the tests that follow run in the original
    // LC_NUMERIC.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(again, text);
  }
}

TEST(AseWriterLimits, RefusesFacesNamingMissingVertices) {
  ModelMesh model = Tetrahedron();
  // Faces of four vertices may only name 0 to 3, so 9 must be refused.
  model.Faces[2].B = 9;
  std::string text;
  const Status s = EncodeAse({{"tetra", &model}}, true, &text);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.Message.find("vertex 9"), std::string::npos) << s.Message;
}

// ---------------------------------------------------------------------------
// 3SB
// ---------------------------------------------------------------------------

using TerrainWriter = ModelTest;

// The two quads share vertices 1 and 2. The fifth value of each is the texture number that the
// reader below resolves to kSlotStone for 2 and kSlotNew3 for 6.
TerrainModel TwoQuads() {
  TerrainModel t;
  t.Vertices = {{0, 0, 0}, {2, 0, 0.5}, {2, 3, 0}, {0, 3, -1}, {4, 0, 0}, {4, 3, 0}};
  t.Quads = {{0, 1, 2, 3, 2}, {1, 4, 5, 2, 6}};
  return t;
}

TEST_F(TerrainWriter, ReaderGetsTwoTexturedFacesPerQuad) {
  const TerrainModel t = TwoQuads();
  Bytes bytes;
  ASSERT_TRUE(test::Ok(EncodeTerrain3sb(t, &bytes)));
  // The terrain file has a fixed size of 21025 bytes whatever the number of quads, so the two
  // quads fill only part of the layout.
  ASSERT_EQ(bytes.size(), kTerrainFileBytes);
  ASSERT_EQ(kTerrainFileBytes, 21025u);
  MeshObject& m = ScratchMesh();
  const Status s = ParseTerrain3sb(bytes.data(), bytes.size(), "test.3sb", m);
  ASSERT_TRUE(s.ok()) << s.Message;
  ASSERT_EQ(m.VertexCount, 6);
  ASSERT_EQ(m.FaceCount, 4);
  for (int i = 0; i < 6; ++i) ExpectVector(m.BaseVertices[i], t.Vertices[i]);
  // A quad (A, B, C, D) splits into (A, B, C) and (A, C, D). For example, quad (1, 4, 5, 2) gives
  // (1, 4, 5) and (1, 5, 2).
  const int want[4][3] = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}};
  const Pixel* texture[4] = {Texture(kSlotStone), Texture(kSlotStone), Texture(kSlotNew3), Texture(kSlotNew3)};
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(m.Faces[f].VertexA, want[f][0]);
    EXPECT_EQ(m.Faces[f].VertexB, want[f][1]);
    EXPECT_EQ(m.Faces[f].VertexC, want[f][2]);
    EXPECT_EQ(m.Faces[f].FaceTexture, texture[f]) << "face " << f;
  }
}

TEST(TerrainWriterLimits, RefusesWhatTheLayoutCannotHold) {
  struct Case {
    const char* Name;
    void (*Break)(TerrainModel&);
    const char* Message;
  };
  const Case cases[] = {
      {"texture number", [](TerrainModel& t) { t.Quads[1].Texture = 7; }, "texture number 7"},
      {"vertex out of range", [](TerrainModel& t) { t.Quads[0].D = 6; }, "vertex 6"},
      {"too many quads", [](TerrainModel& t) { t.Quads.resize(kTerrainRecords + 1, t.Quads[0]); }, "1002 quads"},
  };
  for (const Case& c : cases) {
    TerrainModel t = TwoQuads();
    c.Break(t);
    Bytes bytes;
    const Status s = EncodeTerrain3sb(t, &bytes);
    EXPECT_FALSE(s.ok()) << c.Name;
    EXPECT_NE(s.Message.find(c.Message), std::string::npos) << c.Name << ": " << s.Message;
  }
}

// ---------------------------------------------------------------------------
// Geometry the writers are fed
// ---------------------------------------------------------------------------

TEST(ModelGeometry, OwnTrigonometryMatchesTheLibrary) {
  // About 217 samples from -40 to 40 in steps of 0.37 cover several turns in both signs.
  for (double a = -40.0; a <= 40.0; a += 0.37) {
    EXPECT_NEAR(DetSin(a), std::sin(a), 1e-14) << a;
    EXPECT_NEAR(DetCos(a), std::cos(a), 1e-14) << a;
    // Scaling x by 1.5 makes the expected angle differ from a, so atan2 is tested away from the
    // trivial case.
    EXPECT_NEAR(DetAtan2(std::sin(a), std::cos(a) * 1.5), std::atan2(std::sin(a), std::cos(a) * 1.5), 1e-14) << a;
  }
}

TEST(ModelGeometry, WeldSharesCornersWithinTheCreaseAngleOnly) {
  // Two squares meeting at a right angle along x = 0..1, y = 0, z = 0.
  TriangleSoup soup;
  // The first square lies in the plane z = 0 and the second in the plane y = 0. They share corners
  // a and b.
  const SoupCorner a{{0, 0, 0}, {0, 0}}, b{{1, 0, 0}, {0, 0}}, c{{1, 1, 0}, {0, 0}}, d{{0, 1, 0}, {0, 0}};
  const SoupCorner e{{1, 0, -1}, {0, 0}}, f{{0, 0, -1}, {0, 0}};
  soup.AddQuad(a, b, c, d);
  soup.AddQuad(b, a, f, e);
  // A crease of 180 degrees lets every coincident corner merge, giving 4 + 4 - 2 = 6 vertices. At
  // 30 degrees, the right angle at the edge keeps a and b split, giving 8.
  const ModelMesh smooth = WeldSoup(soup, 180);
  const ModelMesh sharp = WeldSoup(soup, 30);
  EXPECT_EQ(smooth.Vertices.size(), 6u);
  EXPECT_EQ(sharp.Vertices.size(), 8u);
  for (const ModelVertex& v : sharp.Vertices) {
    const double az = std::fabs(v.Normal.z), ay = std::fabs(v.Normal.y);
    // Without welding across the crease, each corner keeps its own face's axis normal.
    EXPECT_TRUE((az == 1 && ay == 0) || (az == 0 && ay == 1));
  }
  // On the shared edge the smooth normal leans between the two faces.
  for (const ModelVertex& v : smooth.Vertices) {
    const bool onEdge = v.Position.y == 0 && v.Position.z == 0;
    // Only vertices on the edge lean into both y and z. Off-edge corners have a single face and
    // stay axis-aligned.
    EXPECT_EQ(onEdge, std::fabs(v.Normal.y) > 0.1 && std::fabs(v.Normal.z) > 0.1) << v.Position.x;
    EXPECT_NEAR(Length(v.Normal), 1.0, 1e-12);
  }
}

}  // namespace
}  // namespace qb::mkdata
