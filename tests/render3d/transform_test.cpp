// Transform, near clipping, depth range and the two drawing passes.
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "render3d/render3d_local.h"
#include "render3d_test_support.h"

namespace qb::test {
namespace {

using Transform = PipelineTest;

// Camera-space depth of the near plane. A corner counts as in front only when its z is strictly
// greater than this, and clip vertices are placed exactly on it.
constexpr float kNear = 0.01f;

// One face with texture coordinates and corner colours per corner, in camera
// space (identity view).
MeshObject& OneFace(const MeshVector (&corners)[3], const uint8_t (&uv)[3][2]) {
  // Builds a flat-shaded mesh of one face over three new vertices, so clip vertices are appended
  // from index 3 and clip faces from index 1.
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  AddVertices(m, {corners[0], corners[1], corners[2]});
  MeshAddFace(m, 0, 1, 2);
  MeshFace& f = m.Faces[0];
  for (int k = 0; k < 3; ++k) {
    f.TexCoords[k][0] = uv[k][0];
    f.TexCoords[k][1] = uv[k][1];
    f.CornerColors[k][0] = uint8_t(10 * (k + 1));  // marks corner A, B, C
  }
  // The normal's components are all different, so the checks can tell that the parent face's
  // normal, and no other value, is copied onto clip vertices and clip faces.
  f.Normal = MeshVector{0.25f, 0.5f, 0.75f, 0};
  return m;
}

struct ExpectedVertex {
  float x, y;
  uint8_t u, v;
};
struct ExpectedFace {
  int32_t a, b, c;
  uint8_t uv[3][2];
};

// Checks one clip vertex: X and Y within 1e-5 of the crossing point, Z exactly on the near plane,
// and the parent's normal copied to it.
void ExpectClipVertex(const MeshObject& m, int index, const ExpectedVertex& e) {
  SCOPED_TRACE(index);
  EXPECT_NEAR(m.ViewVertices[index].X, e.x, 1e-5);
  EXPECT_NEAR(m.ViewVertices[index].Y, e.y, 1e-5);
  EXPECT_EQ(m.ViewVertices[index].Z, kNear);
  EXPECT_EQ(m.Normals[index].Y, 0.5f) << "the parent's normal goes with the clip vertex";
}

// Checks one clip face. It must be drawable and name the expected vertices. Each corner's texture
// coordinates must be those of the vertex it names, looked up in uvOf by vertex index, and the
// face must carry the parent's normal.
void ExpectClipFace(const MeshObject& m, int index, const ExpectedFace& e,
                    const uint8_t (&uvOf)[8][2]) {
  SCOPED_TRACE(index);
  const MeshFace& f = m.Faces[index];
  EXPECT_EQ(f.Clipped, 0);
  EXPECT_EQ(f.VertexA, e.a);
  EXPECT_EQ(f.VertexB, e.b);
  EXPECT_EQ(f.VertexC, e.c);
  const int32_t corners[3] = {e.a, e.b, e.c};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(f.TexCoords[k][0], uvOf[corners[k]][0]) << "corner " << k;
    EXPECT_EQ(f.TexCoords[k][1], uvOf[corners[k]][1]) << "corner " << k;
    // Colours stay in the parent's corner order, not the clipped corners'.
    EXPECT_EQ(f.CornerColors[k][0], 10 * (k + 1));
  }
  EXPECT_EQ(f.Normal.Z, 0.75f);
}

// With C at z = -1 and A and B at z = 5, the edges from C reach the plane at t = (0.01 + 1) / (5 +
// 1) = 1.01/6 of their length. Q1 on C->A lies at (0, 2 - 2t) with V = 100 - 100t = 83.2, giving
// 83. Q2 on C->B adds X = 2t and U = 200t = 33.7, giving 34. The quad left in front is split into
// two faces that share Q1.
TEST_F(Transform, OneCornerBehindBecomesTwoFacesSharingQ1) {
  UseIdentityView();
  const uint8_t uv[3][2] = {{0, 0}, {200, 0}, {0, 100}};
  MeshObject& m = OneFace({{0, 0, 5, 0}, {2, 0, 5, 0}, {0, 2, -1, 0}}, uv);
  TransformMesh(m);
  EXPECT_EQ(m.Faces[0].Clipped, 1);
  ASSERT_EQ(m.ClipVertexCount, 2);
  ASSERT_EQ(m.ClipFaceCount, 2);
  // The edges C->A and C->B cross z = 0.01 at 1.01/6 of their length.
  const float t = 1.01f / 6;
  ExpectClipVertex(m, 3, {0, 2 - 2 * t, 0, 83});
  ExpectClipVertex(m, 4, {2 * t, 2 - 2 * t, 34, 83});
  const uint8_t uvOf[8][2] = {{0, 0}, {200, 0}, {0, 100}, {0, 83}, {34, 83}};
  ExpectClipFace(m, 1, {1, 4, 3, {}}, uvOf);  // s1, Q2, Q1
  ExpectClipFace(m, 2, {0, 1, 3, {}}, uvOf);  // s0, s1, Q1
  // Q1 is at x = 0, so it lands on the centre column. Its row follows the start-up projection, 100
  // + 120·y/(z + 1), where z + 1 = 1.01.
  EXPECT_EQ(m.ScreenPoints[3].X, 160);
  EXPECT_EQ(m.ScreenPoints[3].Y, RoundToInt32(100 + 120 * (2 - 2 * double(t)) / 1.01));
}

// With B and C behind, only A stays in front. Q1 on B->A lies at x = 2 - 2t with U = 200 - 200t =
// 166.3. Q2 on C->A lies at y = 2 - 2t. Together with A they form a single face.
TEST_F(Transform, TwoCornersBehindBecomeOneFace) {
  UseIdentityView();
  const uint8_t uv[3][2] = {{0, 0}, {200, 0}, {0, 100}};
  MeshObject& m = OneFace({{0, 0, 5, 0}, {2, 0, -1, 0}, {0, 2, -1, 0}}, uv);
  TransformMesh(m);
  EXPECT_EQ(m.Faces[0].Clipped, 1);
  ASSERT_EQ(m.ClipVertexCount, 2);
  ASSERT_EQ(m.ClipFaceCount, 1);
  const float t = 1.01f / 6;
  ExpectClipVertex(m, 3, {2 - 2 * t, 0, 166, 0});  // Q1 on B->A
  ExpectClipVertex(m, 4, {0, 2 - 2 * t, 0, 83});   // Q2 on C->A
  const uint8_t uvOf[8][2] = {{0, 0}, {200, 0}, {0, 100}, {166, 0}, {0, 83}};
  ExpectClipFace(m, 1, {0, 4, 3, {}}, uvOf);  // s0, Q2, Q1
}

struct NearPlaneCase {
  const char* name;
  float zA, zB, zC;
  uint8_t clipped;
  int clipFaces;
};

// A z of 0.0101 is in front, while kNear itself is behind. One corner behind gives two clip faces,
// two behind give one, and three on or behind give none. Two clip vertices are added exactly when
// a clip face is.
TEST_F(Transform, NearPlaneDecidesByStrictlyGreaterThan001) {
  const NearPlaneCase cases[] = {
      {"all in front", 5, 6, 0.0101f, 0, 0},
      {"corner exactly on the plane is behind", 5, 6, kNear, 1, 2},
      {"two on the plane", kNear, 6, kNear, 1, 1},
      {"all on or behind", kNear, -3, 0, 1, 0},
      {"all behind", -1, -2, -3, 1, 0},
  };
  UseIdentityView();
  for (const NearPlaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t uv[3][2] = {};
    MeshObject& m = OneFace({{0, 0, c.zA, 0}, {1, 0, c.zB, 0}, {0, 1, c.zC, 0}}, uv);
    TransformMesh(m);
    EXPECT_EQ(m.Faces[0].Clipped, c.clipped);
    EXPECT_EQ(m.ClipFaceCount, c.clipFaces);
    EXPECT_EQ(m.ClipVertexCount, c.clipFaces == 0 ? 0 : 2);
  }
}

// Clipping never writes past the arrays. A crossing face is clipped only when the room left holds
// all of its new vertices and faces; otherwise it is dropped whole. With 2000 faces, 3000 face
// slots remain, enough for 1500 faces of two clip faces each. Every original face is flagged
// Clipped either way.
TEST_F(Transform, ClipGeometryThatDoesNotFitIsNotDrawnAndNeverPastTheArrays) {
  struct Case {
    const char* name;
    int vertices, faces;
    float behindZ;  // z of corner C (and B when twoBehind)
    bool twoBehind;
    int clipVertices, clipFaces;
  };
  // Each crossing face needs two vertices and one or two faces of room.
  const Case cases[] = {
      {"2000 faces, room for 1500", 3, 2000, -1, false, 3000, 3000},
      {"2000 faces of one clip face each", 3, 2000, -1, true, 4000, 2000},
      {"vertex room exactly 2", 4998, 1, -1, true, 2, 1},
      {"vertex room 1", 4999, 1, -1, true, 0, 0},
      {"face room 1, two needed", 3, 4999, -1, false, 0, 0},
      {"face room 1, one needed", 3, 4999, -1, true, 2, 1},
  };
  UseIdentityView();
  const Pixel* texture = SolidTexture(kWhite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshObject& m = TestMesh();
    MeshInit(m, kShadeFlat, kFillDepthTested);
    AddVertices(m, {{-1, -1, 5, 0}, {1, -1, c.twoBehind ? c.behindZ : 5, 0}, {0, 1, c.behindZ, 0}});
    for (int i = 3; i < c.vertices; ++i) MeshAddVertex(m, 0, 0, 5);
    for (int f = 0; f < c.faces; ++f) MeshAddFace(m, 0, 1, 2);
    m.HasTexture = 1;
    m.Texture = texture;
    TransformMesh(m);
    EXPECT_EQ(m.ClipVertexCount, c.clipVertices);
    EXPECT_EQ(m.ClipFaceCount, c.clipFaces);
    EXPECT_LE(m.VertexCount + m.ClipVertexCount, kMeshCapacity);
    EXPECT_LE(m.FaceCount + m.ClipFaceCount, kMeshCapacity);
    for (int f = 0; f < c.faces; ++f) ASSERT_EQ(m.Faces[f].Clipped, 1);
    // The buffer is reset so the depth check below sees only what this case drew.
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    DrawMesh(m);
    // Only the clip faces reach the screen; without any, nothing does.
    EXPECT_EQ(PixelDepth(WorkPixel(160, 90)) != 255, c.clipFaces > 0);
  }
}

// The depth range ends come only from faces that will be drawn, so the hidden face at z = 50 does
// not count. The far end is the largest drawn z plus 1. DrawMesh maps z to round(255 · (z −
// NearDepth) / (FarDepth − NearDepth)).
TEST_F(Transform, DepthRangeComesFromDrawnFacesAndMapsToBytes) {
  UseIdentityView();
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeUnlit, kFillDepthTested);
  AddVertices(m, {{-1, -1, 4, 0}, {1, -1, 4, 0}, {0, 1, 4, 0},     // around pixel (160, 100)
                  {3, 0, 9, 0},   {4, 0, 9, 0},  {3, 1, 9, 0},     // around pixel (198, 102)
                  {0, 0, 50, 0},  {1, 0, 50, 0}, {0, 1, 50, 0}});  // hidden
  MeshAddFace(m, 0, 1, 2);
  MeshAddFace(m, 3, 4, 5);
  MeshAddFace(m, 6, 7, 8);
  m.Faces[2].Hidden = 1;
  m.HasTexture = 1;
  m.Texture = SolidTexture(kWhite);
  LightMesh(m);
  TransformMesh(m);
  EXPECT_EQ(Pipeline.NearDepth, -1.0);
  EXPECT_EQ(Pipeline.FarDepth, 10.0);
  DrawMesh(m);
  EXPECT_EQ(WorkPixel(160, 100), MakePixel(255, 255, 255, 116));  // 255 * 5 / 11 = 115.9
  EXPECT_EQ(WorkPixel(198, 102), MakePixel(255, 255, 255, 232));  // 255 * 10 / 11 = 231.8
}

// DrawMesh reads the depth range at draw time. A range narrower than this mesh's depth pushes the
// mapped value past 255, and only its low byte is kept.
TEST_F(Transform, DepthBytesWrapWhenAnotherMeshSetTheRange) {
  UseIdentityView();
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeUnlit, kFillDepthTested);
  AddVertices(m, {{-1, -1, 30, 0}, {1, -1, 30, 0}, {0, 1, 30, 0}});
  MeshAddFace(m, 0, 1, 2);
  m.HasTexture = 1;
  m.Texture = SolidTexture(kWhite);
  LightMesh(m);
  TransformMesh(m);
  Pipeline.NearDepth = -1;  // as left by a nearer mesh transformed after it
  Pipeline.FarDepth = 10;
  DrawMesh(m);
  // 255 * 31 / 11 = 718.6 -> 719, low byte 207.
  EXPECT_EQ(PixelDepth(WorkPixel(160, 100)), 207);
}

// Two faces over the same pixels at the same depth.
MeshObject& TwoOverlappingFaces() {
  // Both faces share three vertices at z = 4, so they cover the same pixels at the same depth.
  UseIdentityView();
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  AddVertices(m, {{-1, -1, 4, 0}, {1, -1, 4, 0}, {0, 1, 4, 0}});
  MeshAddFace(m, 0, 1, 2);
  MeshAddFace(m, 0, 1, 2);
  return m;
}

// Sets the first three channels of all three corner colours.
void SetFaceColour(MeshFace& f, uint8_t r, uint8_t g, uint8_t b) {
  for (auto& c : f.CornerColors) {
    c[0] = r;
    c[1] = g;
    c[2] = b;
  }
}

// The blend face comes first in the array, yet its colour is added over the opaque red rather than
// replaced by it. The pixel keeps the depth byte that the opaque face wrote.
TEST_F(Transform, BlendFacesAreDrawnAfterEveryOpaqueFace) {
  MeshObject& m = TwoOverlappingFaces();
  m.HasTexture = 1;
  m.Texture = SolidTexture(kWhite);
  m.Faces[0].Blend = 1;
  SetFaceColour(m.Faces[0], 0, 0, 200);  // additive blue, first in the array
  SetFaceColour(m.Faces[1], 255, 0, 0);  // opaque red
  TransformMesh(m);
  DrawMesh(m);
  const Pixel p = WorkPixel(160, 100);
  EXPECT_EQ(PixelRed(p), 255);
  EXPECT_EQ(PixelBlue(p), 200);
  // Range -1..5: 255 * 5 / 6 = 212.5, ties to even.
  EXPECT_EQ(PixelDepth(p), 212) << "the additive span keeps the opaque face's depth";
}

// Face 0 makes its own texture current. Face 1 has no texture of its own, so the texel it adds
// must come from face 0's texture, not from the one that was current before DrawMesh. The current
// texture stays set after drawing.
TEST_F(Transform, AFaceTextureStaysCurrentForLaterFaces) {
  MeshObject& m = TwoOverlappingFaces();
  const Pixel* red = SolidTexture(MakePixel(0, 0, 255, 0));
  const Pixel* green = SolidTexture(MakePixel(0, 255, 0, 0));
  m.Faces[0].HasFaceTexture = 1;
  m.Faces[0].FaceTexture = red;
  SetFaceColour(m.Faces[0], 255, 255, 255);
  SetFaceColour(m.Faces[1], 255, 255, 255);
  m.Faces[1].Blend = 1;  // adds its texel on top: shows which texture was current
  Raster.CurrentTexture = green;
  TransformMesh(m);
  DrawMesh(m);
  const Pixel p = WorkPixel(160, 100);
  EXPECT_EQ(PixelRed(p), 255);
  EXPECT_EQ(PixelGreen(p), 0) << "the later face must use the last face texture, not the old one";
  EXPECT_EQ(Raster.CurrentTexture, red);
}

// Faces naming -1, VertexCount or 32767 are flagged Clipped and leave no pixel. Only the valid,
// degenerate face at z = 90 counts towards the depth range, which gives FarDepth 91.
TEST_F(Transform, FacesNamingMissingVerticesAreNotDrawn) {
  UseIdentityView();
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  AddVertices(m, {{-1, -1, 4, 0}, {1, -1, 4, 0}, {0, 1, 4, 0}, {0, 0, 90, 0}});
  MeshAddFace(m, 0, 1, -1);
  MeshAddFace(m, 0, 4, 2);  // one past VertexCount
  MeshAddFace(m, 32767, 1, 2);
  MeshAddFace(m, 3, 3, 3);  // valid, degenerate, far: sets the depth range
  for (int f = 0; f < 4; ++f) SetFaceColour(m.Faces[f], 255, 255, 255);
  m.HasTexture = 1;
  m.Texture = SolidTexture(kWhite);
  TransformMesh(m);
  EXPECT_EQ(m.Faces[0].Clipped, 1);
  EXPECT_EQ(m.Faces[1].Clipped, 1);
  EXPECT_EQ(m.Faces[2].Clipped, 1);
  EXPECT_EQ(m.Faces[3].Clipped, 0);
  EXPECT_EQ(Pipeline.FarDepth, 91.0);
  DrawMesh(m);
  EXPECT_EQ(WorkPixel(160, 100), kBlackFar);

  // Counts a scene or loader left inconsistent are clamped, not trusted.
  m.ClipVertexCount = 32767;
  m.ClipFaceCount = 32767;
  // Unflagging face 0 means DrawMesh itself has to reject its index -1 instead of relying on the
  // Clipped flag.
  m.Faces[0].Clipped = 0;
  DrawMesh(m);
  EXPECT_EQ(WorkPixel(160, 100), kBlackFar);
}

// NaN and infinite depths flag their faces Clipped and leave the depth range alone; the range then
// comes from the finite z = 4 corners, giving 5. Screen points that are NaN, beyond int32 or
// divided by zero become INT32_MIN, and DrawMesh must get through such a mesh.
TEST_F(Transform, NonFiniteInputStaysDefined) {
  UseIdentityView();
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  AddVertices(m, {{-1, -1, 4, 0}, {1, -1, 4, 0}, {0, 1, nan, 0}, {0, 1, inf, 0},
                  {1e30f, 0, 4, 0}, {1, 0, -1, 0}});
  MeshAddFace(m, 0, 1, 2);  // NaN depth
  MeshAddFace(m, 0, 1, 3);  // infinite depth
  MeshAddFace(m, 0, 1, 4);  // finite depth, screen point beyond int32
  MeshAddFace(m, 0, 1, 5);  // crossing the plane
  m.HasTexture = 1;
  m.Texture = SolidTexture(kWhite);
  TransformMesh(m);
  EXPECT_EQ(m.Faces[0].Clipped, 1);
  EXPECT_EQ(m.Faces[1].Clipped, 1);
  EXPECT_EQ(m.Faces[2].Clipped, 0);
  EXPECT_EQ(Pipeline.FarDepth, 5.0);
  constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(m.ScreenPoints[2].X, kIndefinite);
  EXPECT_EQ(m.ScreenPoints[4].X, kIndefinite);
  EXPECT_EQ(m.ScreenPoints[5].X, kIndefinite) << "z + 1 = 0 divides by zero";
  DrawMesh(m);
}

// Collects, in enum order, every vertex path that VertexPathAvailable accepts on this machine.
std::vector<VertexPath> AvailableVertexPaths() {
  std::vector<VertexPath> paths;
  for (int p = 0; p < kVertexPathCount; ++p) {
    if (VertexPathAvailable(VertexPath(p))) paths.push_back(VertexPath(p));
  }
  return paths;
}

// The vertex passes of every path against MatrixTransform, one vertex at a
// time: random vertices (some far, some on the plane z + 1 = 0) through a
// view matrix whose w is not 1 and a full projection; camera-space points
// bit for bit and the same screen points, the indefinite value included.
TEST_F(Transform, VertexPassesMatchMatrixTransform) {
  for (const VertexPath path : AvailableVertexPaths()) {
  SCOPED_TRACE(VertexPathName(path));
  UseVertexPath(path);
  std::mt19937 rng(77);
  // Produces multiples of scale/10000 within [-scale, scale].
  auto value = [&rng](float scale) { return (float(int(rng() % 20001)) - 10000) / 10000 * scale; };
  for (int round = 0; round < 4; ++round) {
    for (double& e : Pipeline.ViewMatrix.M) e = value(2);
    for (double& e : Pipeline.ProjectionMatrix.M) e = value(300);
    if (round % 2 == 0) {  // affine: w exactly 1, the division skipped
      Pipeline.ViewMatrix.M[12] = Pipeline.ViewMatrix.M[13] = Pipeline.ViewMatrix.M[14] = 0;
      Pipeline.ViewMatrix.M[15] = 1;
    }
    MeshObject& m = TestMesh();
    MeshInit(m, kShadeFlat, kFillDepthTested);
    // Every seventh vertex is scaled to 1e6, so some screen points overflow int32 and take the
    // indefinite value.
    for (int v = 0; v < 500; ++v) {
      const float scale = v % 7 == 0 ? 1e6f : 50;
      MeshAddVertex(m, value(scale), value(scale), value(scale));
    }
    TransformMesh(m);
    for (int v = 0; v < m.VertexCount; ++v) {
      const MeshVector& in = m.Vertices[v];
      // The reference view step: a full matrix product, then a division by w only when w is not
      // exactly 1, rounded to float last. Each path must match this bit for bit.
      const double point[4] = {in.X, in.Y, in.Z, 1.0};
      double q[4];
      MatrixTransform(Pipeline.ViewMatrix, point, q);
      if (q[3] != 1.0) q[0] /= q[3], q[1] /= q[3], q[2] /= q[3];
      const float view[3] = {float(q[0]), float(q[1]), float(q[2])};
      const MeshVector& got = m.ViewVertices[v];
      ASSERT_EQ(std::bit_cast<uint32_t>(got.X), std::bit_cast<uint32_t>(view[0])) << v;
      ASSERT_EQ(std::bit_cast<uint32_t>(got.Y), std::bit_cast<uint32_t>(view[1])) << v;
      ASSERT_EQ(std::bit_cast<uint32_t>(got.Z), std::bit_cast<uint32_t>(view[2])) << v;
      // The projection takes the float camera point with z shifted by 1 and w = 1. The screen
      // point is x/w and y/w passed through RoundToInt32.
      const double camera[4] = {view[0], view[1], view[2] + 1.0, 1.0};
      MatrixTransform(Pipeline.ProjectionMatrix, camera, q);
      ASSERT_EQ(m.ScreenPoints[v].X, RoundToInt32(q[0] / q[3])) << v;
      ASSERT_EQ(m.ScreenPoints[v].Y, RoundToInt32(q[1] / q[3])) << v;
    }
  }
  }
  // Puts back the path chosen by BestVertexPath for the tests that follow.
  UseVertexPath(BestVertexPath());
}

// TransformMesh's face pass against the reference that takes every face
// through the general clip: random camera-space depths in front, behind, on
// the near plane, infinite and NaN, hidden faces, faces naming missing
// vertices; the same flags, clip geometry and depth ends, bit for bit.
TEST_F(Transform, FacePassMatchesTheReference) {
  // A fixed seed means a failing trial number repeats the same mesh.
  std::mt19937 rng(5150);
  const float specials[] = {kNear, 0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (int trial = 0; trial < 300; ++trial) {
    const int vertices = 3 + int(rng() % 60), faces = 1 + int(rng() % 200);
    // How often a corner is something other than plainly in front.
    const uint32_t odd = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 40 : 4;
    MeshObject& fast = TestMesh(0);
    MeshObject& reference = TestMesh(1);
    for (MeshObject* m : {&fast, &reference}) MeshInit(*m, kShadeSmooth, kFillDepthTested);
    // Ordinary depths are positive multiples of 0.125 up to 500.
    for (int v = 0; v < vertices; ++v) {
      const float z = odd != 0 && rng() % odd == 0 ? specials[rng() % std::size(specials)]
                                                  : float(int(rng() % 4000) + 1) * 0.125f;
      const MeshVector p{float(int(rng() % 200) - 100), float(int(rng() % 200) - 100), z, 0};
      for (MeshObject* m : {&fast, &reference}) {
        AddVertices(*m, {p});
        // The face pass is called directly below, with no vertex pass, so the camera-space points
        // are written in by hand.
        m->ViewVertices[v] = p;
      }
    }
    for (int f = 0; f < faces; ++f) {
      int16_t corners[3];
      // About one corner in 50 names an index up to two past the last vertex.
      for (int16_t& c : corners) c = int16_t(rng() % 50 == 0 ? vertices + int(rng() % 3) : int(rng() % vertices));
      const uint8_t hidden = rng() % 8 == 0;
      for (MeshObject* m : {&fast, &reference}) {
        MeshAddFace(*m, corners[0], corners[1], corners[2]);
        m->Faces[f].Hidden = hidden;
        m->Faces[f].Clipped = uint8_t(rng() % 2);  // left over from an earlier frame
      }
      // Each mesh drew its own random Clipped value above; copying the reference's value makes
      // both meshes start alike.
      fast.Faces[f].Clipped = reference.Faces[f].Clipped;
    }
    // Both passes get the same counts. The depth ends are compared as bit patterns, so NaN,
    // infinity and signed zero must match exactly.
    const DepthEnds got = ClipAndMeasureFaces(fast, vertices, faces);
    const DepthEnds want = ClipAndMeasureFacesReference(reference, vertices, faces);
    SCOPED_TRACE(trial);
    ASSERT_EQ(std::bit_cast<uint64_t>(got.Far), std::bit_cast<uint64_t>(want.Far));
    ASSERT_EQ(std::bit_cast<uint64_t>(got.Near), std::bit_cast<uint64_t>(want.Near));
    ASSERT_EQ(fast.ClipFaceCount, reference.ClipFaceCount);
    ASSERT_EQ(fast.ClipVertexCount, reference.ClipVertexCount);
    // Covers the original faces and the clip faces appended after them.
    for (int f = 0; f < faces + fast.ClipFaceCount; ++f) {
      ASSERT_EQ(fast.Faces[f].Clipped, reference.Faces[f].Clipped) << "face " << f;
      ASSERT_EQ(fast.Faces[f].VertexA, reference.Faces[f].VertexA) << "face " << f;
      ASSERT_EQ(fast.Faces[f].VertexC, reference.Faces[f].VertexC) << "face " << f;
    }
    // Clip vertices are appended after the original ones.
    for (int v = vertices; v < vertices + fast.ClipVertexCount; ++v) {
      ASSERT_EQ(std::bit_cast<uint32_t>(fast.ViewVertices[v].X), std::bit_cast<uint32_t>(reference.ViewVertices[v].X));
    }
  }
}

// DrawMesh's depth bytes on every path against the scalar form, one vertex
// at a time: ties, wraps past 255 and below 0, overflow, NaN and
// infinities, any count.
TEST(Conversions, DepthBytesMatchTheReferenceForAnyZ) {
  const float specials[] = {0.0f, -0.0f, 1.0f, 0.5f, 1e30f, -1e30f, 3e38f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
  // The ranges include a zero width, a negative width and a tiny one, so the mapping meets
  // degenerate widths as well as normal ones.
  const struct {
    double nearDepth, range;
  } ranges[] = {{-1.0, 2.0}, {-3.5, 40.0}, {-1e6, 1.0}, {0.0, 0.0}, {-2.0, -7.0}, {1e-300, 1e-300}};
  std::mt19937 rng(17);
  std::vector<MeshVector> vertices(1001);
  for (size_t i = 0; i < vertices.size(); ++i) {
    // The first entries are the specials. After them, every third entry is a multiple of 1/16
    // between -6.25 and 31.1875, where exact halves occur. The rest are random bit patterns, NaNs
    // and infinities among them.
    const float z = i < std::size(specials) ? specials[i]
                    : i % 3 == 0           ? float(int(rng() % 600) - 100) * 0.0625f  // exact ties among them
                                           : std::bit_cast<float>(uint32_t(rng()));
    vertices[i] = MeshVector{0, 0, z, 0};
  }
  for (const auto& r : ranges) {
    // The counts cover an empty input, a few vertices and the whole list.
    for (const int count : {0, 1, 2, 3, 1000, 1001}) {
      // The buffer is one byte longer than count and prefilled with 0xAB; a path that writes past
      // count changes that byte and so differs from the reference.
      std::vector<uint8_t> reference(count + 1, 0xAB);
      ScalarVertexPasses.DepthBytes(vertices.data(), count, r.nearDepth, r.range, reference.data());
      for (const VertexPath path : AvailableVertexPaths()) {
        std::vector<uint8_t> fast(count + 1, 0xAB);
        VertexPassesOf(path).DepthBytes(vertices.data(), count, r.nearDepth, r.range, fast.data());
        ASSERT_EQ(fast, reference) << "range " << r.nearDepth << " + " << r.range << ", " << count << " vertices, "
                                   << VertexPathName(path) << " path";
      }
    }
  }
}

// RoundToInt32 rounds to nearest with ties to even (2.5 to 2, -1.5 to -2). It returns INT32_MIN
// for NaN, infinities and any result outside int32, so 2147483647.5, which ties up to 2147483648,
// overflows. RoundToByteWrapped keeps the low byte of that result: -2 gives 254, 300 gives 44 and
// INT32_MIN gives 0.
TEST(Conversions, NearestEvenWithIndefiniteForNaNAndOverflow) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const struct {
    double in;
    int32_t out;
    uint8_t byte;
  } cases[] = {
      {2.5, 2, 2},           {3.5, 4, 4},
      {-2.5, -2, 254},       {115.909, 116, 116},
      {300.4, 300, 44},      {-0.4, 0, 0},
      {2147483647.4, 2147483647, 255},
      {2147483647.5, kMin, 0},
      {-2147483648.4, kMin, 0},
      {-2147483648.5, kMin, 0}, {-2147483649.0, kMin, 0},
      {-1.5, -2, 254},       {0.5, 0, 0},
      {1e300, kMin, 0},      {-std::numeric_limits<double>::infinity(), kMin, 0},
      {std::numeric_limits<double>::quiet_NaN(), kMin, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RoundToInt32(c.in), c.out);
    EXPECT_EQ(RoundToByteWrapped(c.in), c.byte);
  }
}

}  // namespace
}  // namespace qb::test
