// The PDO object reader.
#include <cmath>
#include <limits>

#include "assets_test_support.h"

namespace qb {
namespace {

using test::AssetsTest;
using test::Bytes;
using test::MakePdo;
using test::PdoFace;
using test::PdoVertex;
using test::PutInt32;

// Checks ParsePdo and LoadPdo by building PDO files in memory with MakePdo or SmallPdo, parsing
// them into test::TestMesh() and reading back counts, vertices, normals, faces and
// texture-coordinate bytes. Before each test the fixture allocates the texture slots its faces
// name, so a face on any other slot is rejected. The error cases either patch one 32-bit field at
// kRecord plus its offset (52 VertexTotal, 56 FaceTotal, 100 VertexOffset, 104 FaceOffset) or
// truncate the file. They then match the status code and a fragment of the message.
constexpr size_t kRecord = test::kPdoObjectRecord;

class PdoTest : public AssetsTest {
 protected:
  // Allocation follows the base SetUp so these slots hold storage when ParsePdo resolves face
  // slots to textures; kSlotTunnel is not allocated, which the rejection test relies on.
  void SetUp() override {
    AssetsTest::SetUp();
    for (int slot : {kSlotSpare, kSlotScreen, kSlotAshc, kSlotVolcrck, kSlotTac01, kSlotTac02}) {
      AllocateTexture(slot);
    }
  }
  Status Parse(const Bytes& b) {
    return ParsePdo(b.data(), b.size(), "data/3d/fighter.pdo", test::kPdoHeader, test::TestMesh());
  }
};

TEST_F(PdoTest, ReadsVerticesFacesNormalsAndTextures) {
  // Vertex records read back as {X, Y, Z, normal X, Y, Z, U, V} and face records as {slot, normal
  // X, Y, Z, A, B, C}.
  const Bytes file = MakePdo({{1, 2, 3, 0.5f, 0.25f, 0.125f, 1, 0}, {-4, 5, -6, 0, 0, 1, 0.5f, 2},
                              {7, 8, 9, 1, 0, 0, -0.5f, 1}},
                             {{kSlotTac02, 0.1f, 0.2f, 0.3f, 2, 0, 1}, {kSlotScreen, 0, 0, -1, 0, 1, 2}});
  ASSERT_TRUE(Parse(file).ok());
  const MeshObject& m = test::TestMesh();
  EXPECT_EQ(m.ShadingMode, kShadeSmooth);
  EXPECT_EQ(m.FillFlag, 1);
  ASSERT_EQ(m.VertexCount, 3);
  ASSERT_EQ(m.FaceCount, 2);
  EXPECT_EQ(m.BaseVertices[1].X, -4);
  EXPECT_EQ(m.BaseVertices[1].Z, -6);
  EXPECT_EQ(m.Vertices[2].Y, 8);
  EXPECT_EQ(m.Normals[0].X, 0.5f);
  EXPECT_EQ(m.Normals[0].Z, 0.125f);
  EXPECT_EQ(m.BaseNormals[1].X, 0.5f);  // U and V held here for the caller
  EXPECT_EQ(m.BaseNormals[1].Y, 2.0f);

  const MeshFace& f = m.Faces[0];
  EXPECT_EQ(f.VertexA, 2);
  EXPECT_EQ(f.VertexB, 0);
  EXPECT_EQ(f.VertexC, 1);
  EXPECT_EQ(f.FaceTexture, Texture(kSlotTac02));
  EXPECT_EQ(f.HasFaceTexture, 1);
  EXPECT_EQ(f.Normal.X, 0.1f);
  EXPECT_EQ(f.Normal.Z, 0.3f);
  EXPECT_EQ(f.Normal.Flag, 0);
  // Corners in face order A, B, C = vertices 2, 0, 1.
  const uint8_t expected[3][2] = {{192, 127}, {127, 0}, {64, 254}};
  // Each byte is U or V times 127, rounded half to even and wrapped to 8 bits: vertex 2 has U
  // -0.5, so -63.5 -> -64 -> 192, and V 1 -> 127; vertex 1 has U 0.5, so 63.5 -> 64, and V 2 ->
  // 254.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f.TexCoords[k][0], expected[k][0]) << k;
    EXPECT_EQ(f.TexCoords[k][1], expected[k][1]) << k;
  }
  EXPECT_EQ(m.Faces[1].FaceTexture, Texture(kSlotScreen));
}

TEST_F(PdoTest, TextureCoordinateBytesRoundHalfToEvenAndWrap) {
  const struct {
    float u;
    uint8_t byte;
  } cases[] = {
      {1.0f, 127}, {0.5f, 64},    // 63.5 -> 64
      {2.0f, 254}, {-0.5f, 192},  // -64 as a byte
      {1.5f, 190},                // 190.5 -> 190
      {-1.5f, 66},                // -190.5 -> -190
      {-1.0f, 129},               // -127
      {3.0f, 125},                // 381 mod 256
      {1e30f, 0},                 // a multiple of 256
  };
  for (const auto& c : cases) {
    // The single face names vertex 0 at all three corners, so TexCoords[0][0] is that vertex's U
    // byte.
    const Bytes file = MakePdo({{0, 0, 0, 0, 0, 0, c.u, 0}}, {{kSlotTac01, 0, 0, 1, 0, 0, 0}});
    ASSERT_TRUE(Parse(file).ok());
    EXPECT_EQ(test::TestMesh().Faces[0].TexCoords[0][0], c.byte) << c.u;
  }
}

TEST_F(PdoTest, HeaderAndFirstObjectRecordMayHoldAnything) {
  Bytes file = test::SmallPdo();
  // Every byte before kRecord is overwritten with a pattern, and the parse still succeeds, so none
  // of those bytes is checked.
  for (size_t i = 0; i < kRecord; ++i) file[i] = uint8_t(i * 37);
  ASSERT_TRUE(Parse(file).ok());
  EXPECT_EQ(test::TestMesh().FaceCount, 1);
}

TEST_F(PdoTest, EmptyObjectIsFine) {
  ASSERT_TRUE(Parse(MakePdo({}, {})).ok());
  EXPECT_EQ(test::TestMesh().VertexCount, 0);
}

TEST_F(PdoTest, RejectsFilesThatBreakTheLimits) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<PdoVertex> three = {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0},
                                        {0, 1, 0, 0, 0, 0, 0, 0}};
  // Patches one count in a valid SmallPdo; at is the field's offset within the record that starts
  // at kRecord.
  auto withCount = [](size_t at, int32_t v) {
    Bytes b = test::SmallPdo();
    PutInt32(b, kRecord + at, v);
    return b;
  };
  const struct {
    Bytes file;
    const char* fragment;
  } cases[] = {
      {withCount(52, 5001), "VertexTotal is 5001; a mesh holds 0 to 5000 vertices"},
      {withCount(52, -1), "VertexTotal is -1"},
      {withCount(52, 65539), "VertexTotal is 65539"},  // low 16 bits would read 3
      {withCount(56, 5001), "FaceTotal is 5001"},
      {withCount(56, -70000), "FaceTotal is -70000"},
      {MakePdo(three, {{kSlotTac01, 0, 0, 1, 0, 1, 3}}), "face record 0 names vertex 3; the file has 3"},
      {MakePdo(three, {{kSlotTac01, 0, 0, 1, -1, 1, 2}}), "names vertex -1"},
      {MakePdo(three, {{kSlotTunnel, 0, 0, 1, 0, 1, 2}}), "face record 0 uses texture slot 6, which holds no texture"},
      {MakePdo(three, {{kTextureSlots, 0, 0, 1, 0, 1, 2}}), "uses texture slot 136"},
      {MakePdo(three, {{-1, 0, 0, 1, 0, 1, 2}}), "uses texture slot -1"},
      {MakePdo({{0, nan, 0, 0, 0, 0, 0, 0}}, {}), "vertex record 0 holds a value that is not a finite number"},
      {MakePdo({{0, 0, 0, 0, 0, 0, inf, 0}}, {}), "vertex record 0 holds a value"},
      {MakePdo(three, {{kSlotTac01, nan, 0, 1, 0, 1, 2}}), "face record 0 holds a normal that is not"},
  };
  // Every limit failure is kErrBadData, and its message starts with the file name and "bad data:
  // ".
  for (const auto& c : cases) {
    const Status s = Parse(c.file);
    EXPECT_EQ(s.Code, kErrBadData) << c.fragment;
    EXPECT_EQ(s.Message.rfind("data/3d/fighter.pdo: bad data: ", 0), 0u) << s.Message;
    EXPECT_NE(s.Message.find(c.fragment), std::string::npos) << s.Message;
  }
}

TEST_F(PdoTest, OffsetsOutsideTheFileAreFailedSeeksAndTruncationsShortReads) {
  const Bytes good = test::SmallPdo();
  // Vertex records take 36 bytes, so facesAt is the end of the third one; cutting the file one
  // byte short of it makes vertex record 2 the short read.
  const size_t facesAt = test::kPdoVerticesAt + 3 * 36;
  auto withOffset = [&](size_t at, int32_t v) {
    Bytes b = good;
    PutInt32(b, kRecord + at, v);
    return b;
  };
  // An offset past the end or before the start is a failed seek, while a reachable offset whose
  // record does not fit is a short read. FaceOffset equal to the file size seeks to the very end
  // and then finds 0 of the 36 bytes it needs. A header offset 10 bytes before the end makes the
  // object header read short.
  const struct {
    Bytes file;
    uint32_t header;
    int code;
    std::string fragment;
  } cases[] = {
      {Bytes(good.begin(), good.begin() + 60), 128, kErrShortRead,
       "holds 60 bytes where 68 were needed from offset 0 (the file header)"},
      {Bytes(good.begin(), good.begin() + 100), 128, kErrSeekFailed,
       "failed seek: offset 128 (the object header) lies beyond the end of the file, which "
       "holds 100 bytes"},
      {Bytes(good.begin(), good.begin() + 300), 128, kErrShortRead,
       "holds 300 bytes where 124 were needed from offset 268 (the object record)"},
      {withOffset(100, 1 << 20), 128, kErrSeekFailed, "offset 1048576 (VertexOffset)"},
      {withOffset(100, -8), 128, kErrSeekFailed, "offset -8 (VertexOffset) lies before the start of the file"},
      {withOffset(104, int32_t(good.size()) + 1), 128, kErrSeekFailed, "(FaceOffset) lies beyond"},
      {withOffset(104, int32_t(good.size())), 128, kErrShortRead,
       "where 36 were needed from offset " + std::to_string(good.size()) + " (face record 0)"},
      {Bytes(good.begin(), good.begin() + facesAt - 1), 128, kErrShortRead,
       "where 36 were needed from offset " + std::to_string(facesAt - 36) + " (vertex record 2)"},
      {good, uint32_t(good.size()) - 10, kErrShortRead, "(the object header)"},
  };
  for (const auto& c : cases) {
    const Status s = ParsePdo(c.file.data(), c.file.size(), "f.pdo", c.header, test::TestMesh());
    EXPECT_EQ(s.Code, c.code) << c.fragment;
    EXPECT_NE(s.Message.find(c.fragment), std::string::npos) << s.Message;
  }
}

TEST_F(PdoTest, LoadPdoNamesTheResolvedFile) {
  Status s = LoadPdo("data\\3d\\rock.pdo", 128, test::TestMesh());
  EXPECT_EQ(s.Code, kErrFileNotFound);
  EXPECT_EQ(s.Message, Data() + "/3d/rock.pdo: file not found");
  // The upper-case file name still satisfies the lower-case request, and the backslash path
  // resolves to Data() with forward slashes, as the not-found message shows.
  Write("3D/ROCK.PDO", test::SmallPdo());
  s = LoadPdo("data\\3d\\rock.pdo", 128, test::TestMesh());
  ASSERT_TRUE(s.ok()) << s.Message;
  EXPECT_EQ(test::TestMesh().FaceCount, 1);
}

}  // namespace
}  // namespace qb
