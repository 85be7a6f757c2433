// Normals and lighting.
#include <cstddef>
#include <cstring>
#include <vector>

#include "render3d_test_support.h"

namespace qb::test {
namespace {

using Lighting = PipelineTest;

// Expected colour of one face corner, one byte per channel in the order ExpectCorner checks them.
struct Rgb {
  uint8_t r, g, b;
};

// Checks only the first three bytes of corner k, as red, green and blue, and tags each failure
// with the corner index.
void ExpectCorner(const MeshFace& f, int k, Rgb c) {
  EXPECT_EQ(f.CornerColors[k][0], c.r) << "corner " << k;
  EXPECT_EQ(f.CornerColors[k][1], c.g) << "corner " << k;
  EXPECT_EQ(f.CornerColors[k][2], c.b) << "corner " << k;
}

// One triangle in the z = 0 plane around the origin.
MeshObject& FlatTriangle(uint8_t shading) {
  MeshObject& m = TestMesh();
  MeshInit(m, shading, kFillDepthTested);
  AddVertices(m, {{-1, -1, 0, 0}, {1, -1, 0, 0}, {0, 2, 0, 0}});
  MeshAddFace(m, 0, 1, 2);
  return m;
}

// The light would turn the corners red, and the hand-set normal points away from the face, yet
// every corner stays at full white.
TEST_F(Lighting, UnlitMeshesShowFullIntensityWhateverTheirLights) {
  MeshObject& m = FlatTriangle(kShadeUnlit);
  MeshAddLight(m, 0, 0, 1, 255, 0, 0, kLightDirectional, kLightOn);
  m.Faces[0].Normal = MeshVector{0, 0, -1, 0};
  MeshComputeNormals(m);
  EXPECT_EQ(m.Faces[0].Normal.Z, -1.0f) << "unlit meshes keep their normals";
  LightMesh(m);
  for (int k = 0; k < 3; ++k) ExpectCorner(m.Faces[0], k, {255, 255, 255});
}

// The arguments of MeshAddLight in call order: position or direction, colour, kind and on flag.
struct LightSpec {
  float x, y, z;
  Rgb colour;
  uint8_t kind, enabled;
};
struct FlatCase {
  const char* name;
  float normalZ;
  std::vector<LightSpec> lights;
  Rgb expected;
};

// Each channel is the light colour times the normal's dot with the light direction, then added
// over lights. With normal Z 0.5, 255 * 0.5 = 127.5 rounds to 128, 5 * 0.5 = 2.5 to 2 and 0.5 to
// 0. With Z 2, 200 * 2 = 400 wraps to 144. Two lights give 200 + 100 = 300, which saturates at
// 255, and 7 + 7 = 14.
TEST_F(Lighting, FlatDirectionalLightsAddPerChannelAndSaturate) {
  const FlatCase cases[] = {
      {"along the normal", 1, {{0, 0, 5, {255, 128, 0}, kLightDirectional, 1}}, {255, 128, 0}},
      {"turned away", -1, {{0, 0, 5, {255, 128, 0}, kLightDirectional, 1}}, {0, 0, 0}},
      {"two lights saturate", 1,
       {{0, 0, 1, {200, 0, 7}, kLightDirectional, 1}, {0, 0, 1, {100, 10, 7}, kLightDirectional, 1}},
       {255, 10, 14}},
      {"disabled light", 1, {{0, 0, 1, {255, 255, 255}, kLightDirectional, 0}}, {0, 0, 0}},
      {"unknown kind", 1, {{0, 0, 1, {255, 255, 255}, 3, 1}}, {0, 0, 0}},
      {"half intensity rounds ties to even", 0.5f, {{0, 0, 1, {255, 5, 1}, kLightDirectional, 1}},
       {128, 2, 0}},
      {"intensity above 1 wraps modulo 256", 2, {{0, 0, 1, {200, 100, 0}, kLightDirectional, 1}},
       {144, 200, 0}},
  };
  // Each case rebuilds the mesh through FlatTriangle, so no light or normal carries over from the
  // previous case.
  for (const FlatCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshObject& m = FlatTriangle(kShadeFlat);
    for (const LightSpec& l : c.lights) {
      MeshAddLight(m, l.x, l.y, l.z, l.colour.r, l.colour.g, l.colour.b, l.kind, l.enabled);
    }
    m.Faces[0].Normal = MeshVector{0, 0, c.normalZ, 0};
    LightMesh(m);
    for (int k = 0; k < 3; ++k) ExpectCorner(m.Faces[0], k, c.expected);
  }
}

// The computed normal is the cross product of the edges leaving C, not normalised. Both edges of
// face 1 have length 1 and meet at 30 degrees, so Z is sin 30 = 0.5 and its lit corner is 200 *
// 0.5 = 100.
TEST_F(Lighting, ComputedFaceNormalCarriesTheSineOfTheAngleAtC) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeFlat, kFillDepthTested);
  // Right angle at C, then 30 degrees at C.
  AddVertices(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0.8660254f, 0.5f, 0, 0}});
  MeshAddFace(m, 0, 1, 2);
  MeshAddFace(m, 0, 3, 2);
  MeshAddLight(m, 0, 0, 1, 200, 200, 200, kLightDirectional, kLightOn);
  MeshComputeNormals(m);
  EXPECT_EQ(m.Faces[0].Normal.Z, 1.0f);
  EXPECT_NEAR(m.Faces[1].Normal.Z, 0.5f, 1e-6);
  LightMesh(m);
  ExpectCorner(m.Faces[0], 0, {200, 200, 200});
  ExpectCorner(m.Faces[1], 2, {100, 100, 100});
}

// If the (0, 0, 2) normals were used unnormalised, the intensity would be 2 and red would wrap to
// 200 rather than 100.
TEST_F(Lighting, PointLightsShineFromTheLightTowardsTheSurface) {
  for (const uint8_t shading : {kShadeFlat, kShadeSmooth}) {
    SCOPED_TRACE(int(shading));
    MeshObject& m = FlatTriangle(shading);
    m.Faces[0].Normal = MeshVector{0, 0, 1, 0};
    for (int v = 0; v < 3; ++v) m.Normals[v] = MeshVector{0, 0, 2, 0};  // normalised when used
    MeshAddLight(m, 0, 0, -1000, 100, 0, 0, kLightPoint, kLightOn);  // behind the face: lights it
    MeshAddLight(m, 0, 0, 1000, 0, 100, 0, kLightPoint, kLightOn);   // in front: contributes nothing
    LightMesh(m);
    for (int k = 0; k < 3; ++k) ExpectCorner(m.Faces[0], k, {100, 0, 0});
  }
}

// Vertex intensities are 1, 0.5 and -1, and the negative one gives black. Corner 1 is 200, 100 and
// 50 halved.
TEST_F(Lighting, SmoothLightingGivesEachCornerItsVertexIntensity) {
  MeshObject& m = FlatTriangle(kShadeSmooth);
  m.Normals[0] = MeshVector{0, 0, 1, 0};
  m.Normals[1] = MeshVector{0, 0, 0.5f, 0};
  m.Normals[2] = MeshVector{0, 0, -1, 0};
  MeshAddLight(m, 0, 0, 3, 200, 100, 50, kLightDirectional, kLightOn);
  LightMesh(m);
  ExpectCorner(m.Faces[0], 0, {200, 100, 50});
  ExpectCorner(m.Faces[0], 1, {100, 50, 25});
  ExpectCorner(m.Faces[0], 2, {0, 0, 0});
  EXPECT_EQ(m.Intensities[1], 0.5);

  // A directional light skips vertices no face marked: a face that names one
  // anyway (written directly, not through MeshAddFace) gets whatever
  // intensity the entry last held, as the show does.
  m.BaseVertices[2].Flag = 0;
  m.Normals[2] = MeshVector{0, 0, 1, 0};
  // 0.25 gives 50, 25 and 12.5. The last is a tie, so it rounds to even, 12.
  m.Intensities[2] = 0.25;
  LightMesh(m);
  ExpectCorner(m.Faces[0], 2, {50, 25, 12});

  // A corner naming a vertex the mesh does not have gets no light: it starts
  // dark every frame, whatever the last frame left in it.
  m.Faces[0].VertexC = 7;
  // 0xAB in every byte shows that corners are written afresh rather than left from the last call.
  for (int k = 0; k < 3; ++k) std::memset(m.Faces[0].CornerColors[k], 0xAB, 3);
  LightMesh(m);
  ExpectCorner(m.Faces[0], 0, {200, 100, 50});
  ExpectCorner(m.Faces[0], 2, {0, 0, 0});
}

// The per-vertex definition: for every used vertex, the float sum of the
// normals of the faces naming it, in face order, then normalised.
void ReferenceVertexNormals(const MeshObject& m, std::vector<MeshVector>& out) {
  // Starts from the mesh's current normals, so vertices it skips keep theirs.
  out.assign(m.Normals, m.Normals + m.VertexCount);
  for (int v = 0; v < m.VertexCount; ++v) {
    if (m.BaseVertices[v].Flag == 0) continue;
    MeshVector s{0, 0, 0, 0};
    for (int f = 0; f < m.FaceCount; ++f) {
      const MeshFace& face = m.Faces[f];
      // The test is an OR, so a face naming v two or three times adds its normal only once.
      if (face.VertexA == v || face.VertexB == v || face.VertexC == v) {
        s.X += face.Normal.X;
        s.Y += face.Normal.Y;
        s.Z += face.Normal.Z;
      }
    }
    out[v] = NormalizeVector(s);
  }
}

TEST_F(Lighting, SmoothNormalsMatchThePerVertexSumBitForBit) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeSmooth, kFillDepthTested);
  uint32_t seed = 12345;
  // A 32-bit linear congruential step that wraps mod 2^32. The high half of seed * n maps it into
  // [0, n).
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return uint32_t((uint64_t(seed) * n) >> 32);
  };
  constexpr int kVertices = 400;
  for (int i = 0; i < kVertices; ++i) {
    MeshAddVertex(m, next(2000) / 37.0 - 27, next(2000) / 41.0 - 24, next(2000) / 43.0 - 23);
  }
  for (int f = 0; f < 1500; ++f) {
    int16_t a = int16_t(next(kVertices)), b = int16_t(next(kVertices)), c = int16_t(next(kVertices));
    // Every tenth face of each kind repeats a vertex, names -1, or names a vertex past
    // VertexCount.
    switch (f % 10) {
      case 0: b = a; break;               // a vertex named twice
      case 1: c = b = a; break;           // three times
      case 2: c = a; break;
      case 3: c = -1; break;              // never matches
      case 4: a = int16_t(kVertices + 3); break;  // past VertexCount
      default: break;
    }
    MeshAddFace(m, a, b, c);
  }
  // A vertex no face uses keeps its normal; one whose faces cancel stays zero.
  m.BaseVertices[7].Flag = 0;
  m.Normals[7] = MeshVector{9, 9, 9, 0};
  MeshComputeNormals(m);
  std::vector<MeshVector> expected;
  ReferenceVertexNormals(m, expected);
  for (int v = 0; v < kVertices; ++v) {
    // Compares only the bytes of X, Y and Z, so Flag does not take part.
    ASSERT_EQ(std::memcmp(&m.Normals[v], &expected[v], offsetof(MeshVector, Flag)), 0)
        << "vertex " << v;
  }
  EXPECT_EQ(m.Normals[7].X, 9.0f);
  for (int f = 0; f < m.FaceCount; ++f) {
    // Faces naming a vertex past VertexCount must come out with a zero face normal.
    if (m.Faces[f].VertexA >= kVertices) {
      ASSERT_EQ(m.Faces[f].Normal.X, 0.0f);
    }
  }
}

TEST_F(Lighting, OpposedFacesGiveAZeroNormalNotNaN) {
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeSmooth, kFillDepthTested);
  AddVertices(m, {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
  MeshAddFace(m, 0, 1, 2);
  // The reversed winding gives an equal and opposite face normal, so every shared vertex sums to
  // zero.
  MeshAddFace(m, 1, 0, 2);
  MeshComputeNormals(m);
  EXPECT_EQ(m.Normals[2].X, 0.0f);
  EXPECT_EQ(m.Normals[2].Z, 0.0f);
  // A zero normal gives a zero dot product with the light, so the corner stays black.
  MeshAddLight(m, 0, 0, 1, 255, 255, 255, kLightPoint, kLightOn);
  LightMesh(m);
  ExpectCorner(m.Faces[0], 2, {0, 0, 0});
}

}  // namespace
}  // namespace qb::test
