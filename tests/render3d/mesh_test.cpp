// Mesh objects: allocation, the capacity limits, and the building operations.
#include <cstring>

#include "render3d/render3d_local.h"
#include "render3d_test_support.h"

namespace qb::test {
namespace {

using MeshBuild = PipelineTest;

// Scans byte by byte and stops at the first nonzero byte; a byte count of zero gives true.
bool AllBytesZero(const void* p, std::size_t bytes) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// Fills every part of the object, including fields that only the pipeline normally writes, then
// initialises it a second time. That second MeshInit must keep the same arrays, zero every count
// and every array byte, and take the new shading and fill arguments.
TEST_F(MeshBuild, InitClearsEverythingAndReusesArraysOnSecondCall) {
  MeshObject& m = TestMesh();
  ASSERT_TRUE(MeshInit(m, kShadeSmooth, kFillDepthTested).ok());
  AddVertices(m, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
  MeshAddFace(m, 0, 1, 2);
  MeshAddLight(m, 0, 0, 1, 255, 255, 255, kLightDirectional, kLightOn);
  // These fields are set by hand because no builder writes them; the second MeshInit has to clear
  // them too.
  m.Intensities[7] = 3.0;
  m.ScreenPoints[9] = ScreenPoint{4, 5};
  m.HasTexture = 1;
  m.ClipFaceCount = 3;
  // The array address is kept so the test can show that the second call reuses the allocation
  // rather than allocating again.
  const MeshVector* arrayBefore = m.BaseVertices;

  ASSERT_TRUE(MeshInit(m, kShadeFlat, kFillNoDepthTest).ok());
  EXPECT_EQ(m.BaseVertices, arrayBefore) << "second MeshInit must not allocate again";
  EXPECT_EQ(m.VertexCount, 0);
  EXPECT_EQ(m.FaceCount, 0);
  EXPECT_EQ(m.LightCount, 0);
  EXPECT_EQ(m.HasTexture, 0);
  EXPECT_EQ(m.ClipFaceCount, 0);
  EXPECT_EQ(m.ShadingMode, kShadeFlat);
  EXPECT_EQ(m.FillFlag, 0);
  // Byte size of one vector array; each of the five vector arrays below holds kMeshCapacity
  // entries.
  constexpr std::size_t kVectors = sizeof(MeshVector) * kMeshCapacity;
  for (const MeshVector* a : {m.BaseVertices, m.Vertices, m.Normals, m.BaseNormals, m.ViewVertices}) {
    EXPECT_TRUE(AllBytesZero(a, kVectors));
  }
  EXPECT_TRUE(AllBytesZero(m.ScreenPoints, sizeof(ScreenPoint) * kMeshCapacity));
  EXPECT_TRUE(AllBytesZero(m.Faces, sizeof(MeshFace) * kMeshCapacity));
  EXPECT_TRUE(AllBytesZero(m.Lights, sizeof(MeshLight) * kMeshLightCapacity));
  EXPECT_TRUE(AllBytesZero(m.Intensities, sizeof(double) * kMeshCapacity));
}

// Each builder fills its array to the limit and then silently drops one more call. The count stops
// at the limit, and the last stored entry still holds the value of the last accepted call, which
// shows the dropped call overwrote nothing.
TEST_F(MeshBuild, AdditionsBeyondCapacityAreIgnored) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  for (int i = 0; i < kMeshCapacity; ++i) MeshAddVertex(m, i, 0, 0);
  MeshAddVertex(m, -1, -1, -1);
  EXPECT_EQ(m.VertexCount, kMeshCapacity);
  EXPECT_EQ(m.BaseVertices[kMeshCapacity - 1].X, float(kMeshCapacity - 1));

  for (int i = 0; i < kMeshCapacity; ++i) MeshAddFace(m, 0, 1, 2);
  // The dropped face names vertex 3, which exists; its Flag staying 0 shows that a dropped face
  // does not even mark its vertices.
  MeshAddFace(m, 3, 4, 5);
  EXPECT_EQ(m.FaceCount, kMeshCapacity);
  EXPECT_EQ(m.BaseVertices[3].Flag, 0);

  for (int i = 0; i < kMeshLightCapacity; ++i) MeshAddLight(m, i, 0, 0, 1, 2, 3, kLightPoint, kLightOn);
  // The dropped light would have X 99, so the last slot still reading kMeshLightCapacity - 1 shows
  // nothing was written.
  MeshAddLight(m, 99, 0, 0, 1, 2, 3, kLightPoint, kLightOn);
  EXPECT_EQ(m.LightCount, kMeshLightCapacity);
  EXPECT_EQ(m.Lights[kMeshLightCapacity - 1].Position.X, float(kMeshLightCapacity - 1));
}

// Faces keep out-of-range indices, but only indices inside the vertex array get their Flag set.
// Index 4999 is marked even though only two vertices were added, so the bound is the array size,
// not VertexCount. Vertex 0 is named by no face and stays unmarked.
TEST_F(MeshBuild, FaceMarksOnlyVerticesInsideTheArray) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  AddVertices(m, {{0, 0, 0, 0}, {1, 0, 0, 0}});
  // File data may name any index; the face is kept as given.
  MeshAddFace(m, -1, 1, 32767);
  MeshAddFace(m, 4999, 5000, -32768);
  EXPECT_EQ(m.FaceCount, 2);
  EXPECT_EQ(m.Faces[0].VertexA, -1);
  EXPECT_EQ(m.Faces[0].VertexC, 32767);
  EXPECT_EQ(m.BaseVertices[0].Flag, 0);
  EXPECT_EQ(m.BaseVertices[1].Flag, 1);
  EXPECT_EQ(m.BaseVertices[4999].Flag, 1);
}

// MeshAddVertex keeps a Flag that an earlier face already set, and it copies the vertex, Flag
// included, into the working Vertices array as well.
TEST_F(MeshBuild, FaceAddedBeforeItsVertexKeepsTheMark) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  MeshAddFace(m, 0, 0, 0);
  MeshAddVertex(m, 1, 2, 3);
  EXPECT_EQ(m.BaseVertices[0].Flag, 1);
  EXPECT_EQ(m.Vertices[0].Flag, 1);
  EXPECT_EQ(m.Vertices[0].Z, 3.0f);
}

// Directional lights are stored as unit vectors, so (0, 0, 10) becomes Z 1. Point lights keep
// their position as given. A zero direction stays zero rather than being divided by its length.
TEST_F(MeshBuild, DirectionalLightIsNormalisedPointLightIsNot) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  MeshAddLight(m, 0, 0, 10, 1, 2, 3, kLightDirectional, kLightOn);
  MeshAddLight(m, 0, 0, 10, 1, 2, 3, kLightPoint, kLightOff);
  MeshAddLight(m, 0, 0, 0, 1, 2, 3, kLightDirectional, kLightOn);  // degenerate: stays zero, no NaN
  EXPECT_EQ(m.Lights[0].Position.Z, 1.0f);
  EXPECT_EQ(m.Lights[1].Position.Z, 10.0f);
  EXPECT_EQ(m.Lights[1].Enabled, 0);
  EXPECT_EQ(m.Lights[0].Color[2], 3);
  EXPECT_EQ(m.Lights[2].Position.X, 0.0f);
  EXPECT_EQ(m.Lights[2].Position.Z, 0.0f);
}

// One planar-map case. Both vertices lie on the line Y = X, so each vertex gets the same U and V,
// expected as u0 and u1.
struct PlanarCase {
  const char* name;
  float x0, x1;  // the two vertex X values (Y = X)
  double scale;
  uint8_t u0, u1;
};

// The X range is widened to take in 0, so 2..6 maps as 0..6: x = 2 gives 83 and x = 6 gives 250.
// At scale 2 the far end reaches 500, which is stored as a byte, 500 - 256 = 244. A range of
// -4..-2 widens to -4..0, which puts -4 at 0. A zero extent maps everything to 0.
TEST_F(MeshBuild, PlanarMapUsesTheExtentWidenedToTheOrigin) {
  const PlanarCase cases[] = {
      {"range 2..6 starts at 0", 2, 6, 1.0, 83, 250},
      {"scale 2 wraps at 256", 2, 6, 2.0, 167, 244},
      {"negative range", -4, -2, 1.0, 0, 125},
      {"quarter scale", 2, 6, 0.25, 21, 62},
      {"no extent maps to 0", 0, 0, 1.0, 0, 0},
  };
  const Pixel* texture = SolidTexture(kWhite);
  for (const PlanarCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshObject& m = TestMesh();
    MeshInit(m, kShadeFlat, kFillDepthTested);
    AddVertices(m, {{c.x0, c.x0, 0, 0}, {c.x1, c.x1, 0, 0}});
    // Corners B and C both name vertex 1, so they get the same coordinates.
    MeshAddFace(m, 0, 1, 1);
    MeshAddFace(m, 1, 0, 40);  // third corner names no vertex: left alone
    // A marker in the corner that names vertex 40. Index 40 is inside the array but past
    // VertexCount, and the map must leave this corner as it is.
    m.Faces[1].TexCoords[2][0] = 77;
    // With AssignToFaces false, only the mesh texture is set; no face gets a texture of its own.
    MeshPlanarMap(m, texture, {.AssignToFaces = false, .ScaleU = c.scale, .ScaleV = c.scale});
    EXPECT_EQ(m.HasTexture, 1);
    EXPECT_EQ(m.Texture, texture);
    EXPECT_EQ(m.Faces[0].TexCoords[0][0], c.u0);
    EXPECT_EQ(m.Faces[0].TexCoords[0][1], c.u0);
    EXPECT_EQ(m.Faces[0].TexCoords[1][0], c.u1);
    EXPECT_EQ(m.Faces[0].TexCoords[2][0], c.u1);
    EXPECT_EQ(m.Faces[1].TexCoords[0][0], c.u1);
    EXPECT_EQ(m.Faces[1].TexCoords[2][0], 77);
    EXPECT_EQ(m.Faces[0].HasFaceTexture, 0);
  }
}

// Called with default options, the map also gives each of the FaceCount built faces the texture as
// its own; the slot after them stays untouched.
TEST_F(MeshBuild, PlanarMapCanAssignTheTextureToEveryFace) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  AddVertices(m, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
  MeshAddFace(m, 0, 1, 2);
  MeshAddFace(m, 2, 1, 0);
  const Pixel* texture = SolidTexture(kWhite);
  MeshPlanarMap(m, texture);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(m.Faces[f].HasFaceTexture, 1);
    EXPECT_EQ(m.Faces[f].FaceTexture, texture);
  }
  EXPECT_EQ(m.Faces[2].HasFaceTexture, 0) << "only built faces";
}

// The four vertices span X 0..6 with Y 1 and Z 5, so centring shifts them by (3, 1, 5). Only
// BaseVertices move. The working Vertices keep their old values until MeshResetVertices copies the
// first VertexCount base vertices over them.
TEST_F(MeshBuild, CenterMovesBaseVerticesOnly) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  AddVertices(m, {{0, 1, 5, 0}, {2, 1, 5, 0}, {4, 1, 5, 0}, {6, 1, 5, 0}});
  MeshCenter(m);
  const float expected[] = {-3, -1, 1, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.BaseVertices[i].X, expected[i]);
    EXPECT_EQ(m.BaseVertices[i].Y, 0.0f);
    EXPECT_EQ(m.BaseVertices[i].Z, 0.0f);
    EXPECT_EQ(m.Vertices[i].X, 2.0f * i);
  }
  MeshResetVertices(m);
  EXPECT_EQ(m.Vertices[0].X, -3.0f);
  EXPECT_EQ(m.Vertices[4].X, 0.0f) << "entries past VertexCount untouched";
}

// With no vertices, centring shifts nothing and the reset copies nothing, so a working vertex
// written by hand survives both calls.
TEST_F(MeshBuild, CenterAndResetOfAnEmptyMeshChangeNothing) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  m.Vertices[0] = MeshVector{7, 8, 9, 1};
  MeshCenter(m);
  MeshResetVertices(m);
  EXPECT_EQ(m.Vertices[0].X, 7.0f);
  EXPECT_EQ(m.Vertices[0].Flag, 1);
  EXPECT_EQ(m.BaseVertices[0].X, 0.0f);
}

// ---------------------------------------------------------------------------
// Allocation failure
// ---------------------------------------------------------------------------

int allocationsBeforeFailure = 0;

// Post-decrement: starting from 4, the first four calls see 4, 3, 2 and 1 and succeed. The fifth
// sees 0 and fails, as does every later call.
void* FailAfterSome(std::size_t bytes) {
  if (allocationsBeforeFailure-- <= 0) return nullptr;
  return DefaultMeshAllocate(bytes);
}
// A failed allocation part way through MeshInit must return the out-of-memory status and leave the
// arrays null and the counts zero. Every builder and pipeline stage must then do nothing on that
// object, and a later MeshInit can still succeed.
TEST(MeshAllocation, FailureReportsTheOutOfMemoryStatusAndLeavesAnEmptyObjectTheBuildersIgnore) {
  RasterInit();
  static MeshObject m;  // reachable for the leak checker if anything survived
  allocationsBeforeFailure = 4;  // the fifth array fails
  MeshAllocate = FailAfterSome;
  const Status s = MeshInit(m, kShadeSmooth, kFillDepthTested);
  // The hook is restored before any check, so the retry below and later tests allocate normally.
  MeshAllocate = DefaultMeshAllocate;

  EXPECT_EQ(s.Code, kErrOutOfMemory);  // run-time error 203 when it ends the program
  EXPECT_NE(s.Message.find("out of memory: a mesh object"), std::string::npos) << s.Message;
  // The size is read from the first run of digits in the message. It must exceed 700000, the size
  // of the whole object rather than of the one array that failed.
  const size_t digits = s.Message.find_first_of("0123456789");
  ASSERT_NE(digits, std::string::npos) << s.Message;
  EXPECT_GT(std::stoul(s.Message.substr(digits)), 700000ul) << "the whole object's size is reported";
  EXPECT_EQ(m.BaseVertices, nullptr);
  EXPECT_EQ(m.Faces, nullptr);
  // Each of these calls must see the null arrays and return without writing; the zero counts below
  // show that none of them added anything.
  MeshAddVertex(m, 1, 2, 3);
  MeshAddFace(m, 0, 0, 0);
  MeshAddLight(m, 0, 0, 1, 1, 1, 1, kLightDirectional, kLightOn);
  TransformMesh(m);
  DrawMesh(m);
  MeshComputeNormals(m);
  LightMesh(m);
  EXPECT_EQ(m.VertexCount, 0);
  EXPECT_EQ(m.FaceCount, 0);
  EXPECT_EQ(m.LightCount, 0);

  // With the default allocator back, the same object initialises normally and accepts vertices
  // again.
  ASSERT_TRUE(MeshInit(m, kShadeSmooth, kFillDepthTested).ok()) << "a later attempt may succeed";
  MeshAddVertex(m, 1, 2, 3);
  EXPECT_EQ(m.VertexCount, 1);
}

}  // namespace
}  // namespace qb::test
