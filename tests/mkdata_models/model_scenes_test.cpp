// The written pack's models against what their scenes assume: read from the
// files with the show's loaders, prepared the way the scenes prepare them,
// and looked at through each scene's camera; the two lit show-pieces also
// through their scenes' own routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "mkdata.h"
#include "model_builders.h"
#include "models_test_support.h"
#include "../status_test_support.h"
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb::mkdata {
namespace {

using testing::ModelTest;
using testing::ScratchMesh;
using testing::SetSceneCamera;
using testing::V;

const char* const kModelFiles[] = {"fighter.pdo", "rock.pdo",   "3d.ase",     "csillag.ase",
                                   "kockaluk.ase", "kocak.ase", "kocak2.ase", "belso2.ase",
                                   "belso3.ase",  "zv.ase",     "stonhen.ase", "naptar.3sb"};

std::string PackDir(const char* tag) {
  return (std::filesystem::temp_directory_path() /
          ("quellbrand-models-" + std::string(tag) + "-" + std::to_string(getpid())))
      .string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// One pack for the whole suite; the loaders find it through the data folder.
class PackModels : public ModelTest {
 protected:
  static void SetUpTestSuite() {
    Dir = PackDir("scenes");
    const Status written = WriteModels(Dir);
    Written = written.ok();
    Error = written.Message;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(Dir); }

  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_TRUE(Written) << Error;
    SetDataDir(Dir);
  }

  static void Load(Status s) { ASSERT_TRUE(s.ok()) << s.Message; }

  static inline std::string Dir, Error;
  static inline bool Written = false;
};

// Screen box of the vertices that faces use, after TransformMesh.
struct ScreenBox {
  int Left = 1 << 30, Top = 1 << 30, Right = -(1 << 30), Bottom = -(1 << 30);

  void Add(const MeshObject& m, int dx = 0, int dy = 0) {
    for (int i = 0; i < m.VertexCount; ++i) {
      if (!m.BaseVertices[i].Flag) continue;
      Left = std::min(Left, m.ScreenPoints[i].X + dx);
      Right = std::max(Right, m.ScreenPoints[i].X + dx);
      Top = std::min(Top, m.ScreenPoints[i].Y + dy);
      Bottom = std::max(Bottom, m.ScreenPoints[i].Y + dy);
    }
  }
  bool Inside() const { return Left >= 0 && Top >= 0 && Right < kWorkWidth && Bottom < kWorkHeight; }
};

// Vertices := f(BaseVertices) about the model's centre at z = -300.
template <typename F>
void PoseAbout300(MeshObject& m, F f) {
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = m.BaseVertices[i];
    v.Z += 300;
    v = f(v);
    v.Z -= 300;
    m.Vertices[i] = v;
  }
}

// ---------------------------------------------------------------------------
// The files
// ---------------------------------------------------------------------------

TEST(WriteModels, WritesEveryModelFileWithTheSameBytesEachTime) {
  const std::string first = PackDir("first"), second = PackDir("second");
  ASSERT_TRUE(test::Ok(WriteModels(first)));
  ASSERT_TRUE(test::Ok(WriteModels(second)));
  for (const char* name : kModelFiles) {
    const std::string a = ReadFile(first + "/3d/" + name), b = ReadFile(second + "/3d/" + name);
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_TRUE(a == b) << name << " differs between two runs";
  }
  std::filesystem::remove_all(first);
  std::filesystem::remove_all(second);
}

TEST(WriteModels, ReportsTheFileItCannotWrite) {
  const std::string blocker = PackDir("blocked");
  std::ofstream(blocker) << "a file where the folder should go";
  const Status s = WriteModels(blocker);
  EXPECT_EQ(s.Code, kExitOutput);
  EXPECT_NE(s.Message.find(blocker), std::string::npos) << s.Message;
  std::filesystem::remove(blocker);
}

// ---------------------------------------------------------------------------
// PDO models
// ---------------------------------------------------------------------------

std::set<const Pixel*> FaceTextures(const MeshObject& m) {
  std::set<const Pixel*> s;
  for (int f = 0; f < m.FaceCount; ++f) s.insert(m.Faces[f].FaceTexture);
  return s;
}

TEST_F(PackModels, PdoModelsNameTexturesFilledAtLoad) {
  Load(LoadPdo("data\\3d\\fighter.pdo", kPdoHeaderOffset, Assets.FighterObject));
  EXPECT_EQ(FaceTextures(Assets.FighterObject),
            (std::set<const Pixel*>{Texture(kSlotTac01), Texture(kSlotTac02)}));
  Load(LoadPdo("data\\3d\\rock.pdo", kPdoHeaderOffset, Assets.RockObject));
  EXPECT_LE(Assets.RockObject.VertexCount, kRockMaxVertices);
  // Each face's texture coordinates come from one projection of the whole
  // rock: no face wraps around the texture's edge.
  const MeshObject& rock = Assets.RockObject;
  for (int f = 0; f < rock.FaceCount; ++f)
    for (int axis = 0; axis < 2; ++axis) {
      const uint8_t a = rock.Faces[f].TexCoords[0][axis], b = rock.Faces[f].TexCoords[1][axis],
                    c = rock.Faces[f].TexCoords[2][axis];
      ASSERT_LT(std::max({a, b, c}) - std::min({a, b, c}), 64) << "face " << f;
    }
  for (const Pixel* t : FaceTextures(Assets.RockObject))
    EXPECT_TRUE(t == Texture(kSlotAshc) || t == Texture(kSlotVolcrck));
}

TEST_F(PackModels, FighterFliesNoseFirstWithItsBackToTheLight) {
  // The fly-by's pose at its middle tick, the light along +y.
  MeshObject& m = Assets.FighterObject;
  Load(LoadPdo("data\\3d\\fighter.pdo", kPdoHeaderOffset, m));
  const MeshVector& o = Pipeline.Origin;
  constexpr double kPitch = 70 - 320 / 10.0;
  auto pose = [&](MeshVector v) { return RotateY(RotateZ(RotateX(RotateZ(v, o, 180), o, kPitch), o, 20), o, 20); };
  int nose = 0, top = -1;
  for (int i = 0; i < m.VertexCount; ++i) {
    const MeshVector& v = m.BaseVertices[i];
    if (v.Y < m.BaseVertices[nose].Y) nose = i;
    if (std::fabs(v.X) < 0.01f && (top < 0 || v.Z > m.BaseVertices[top].Z)) top = i;  // along the spine
  }
  ASSERT_GE(top, 0);
  // The fly-by moves along (1, 1, -0.5): the nose must lead.
  const MeshVector tip = pose(m.BaseVertices[nose]);
  EXPECT_GT(tip.X + tip.Y - 0.5 * tip.Z, 0.8 * std::sqrt(2.25) * std::fabs(m.BaseVertices[nose].Y));
  // The back faces the light: the spine's highest point turns its normal toward +y.
  EXPECT_GT(pose(m.Normals[top]).Y, 0.4f);
}

// ---------------------------------------------------------------------------
// ASE models
// ---------------------------------------------------------------------------

TEST_F(PackModels, ThreeDSwingBlockIsOneWholeLetter) {
  MeshObject& m = ScratchMesh();
  Load(LoadAse("data\\3d\\3d.ase", m, {.Plain = true}));
  ASSERT_GE(m.VertexCount, kThreeDSwingFirst + kThreeDSwingCount);
  int inside = 0;
  for (int f = 0; f < m.FaceCount; ++f) {
    const MeshFace& face = m.Faces[f];
    int in = 0;
    for (int v : {face.VertexA, face.VertexB, face.VertexC})
      in += v >= kThreeDSwingFirst && v < kThreeDSwingFirst + kThreeDSwingCount;
    EXPECT_TRUE(in == 0 || in == 3) << "face " << f << " joins the swinging block to the rest";
    inside += in == 3;
  }
  EXPECT_GT(inside, 0);
  EXPECT_LT(inside, m.FaceCount);
}

struct ClusterCase {
  const char* File;
  int Cubes;  // the cubes the scene's set-up loops reach
};

class CubeClusters : public PackModels, public ::testing::WithParamInterface<ClusterCase> {};

// Every cube is 12 triangles, two per side as (a, b, c) and (a, c, d), so
// the texture coordinates the scenes copy from side to side by corner fit;
// the first side faces z most, so its planar coordinates span an area.
TEST_P(CubeClusters, HoldWholeCubesInTheLayoutTheScenesCopy) {
  MeshObject& m = ScratchMesh();
  Load(LoadAse(GetParam().File, m));
  ASSERT_GE(m.FaceCount, kCubeTriangles * GetParam().Cubes);
  for (int g = 0; g < GetParam().Cubes; ++g) {
    std::set<std::tuple<float, float, float>> corners;
    double firstZ = 0, otherZ = 0;
    for (int side = 0; side < 6; ++side) {
      const MeshFace& t1 = m.Faces[kCubeTriangles * g + 2 * side];
      const MeshFace& t2 = m.Faces[kCubeTriangles * g + 2 * side + 1];
      ASSERT_EQ(t1.VertexA, t2.VertexA) << "cube " << g << " side " << side;
      ASSERT_EQ(t1.VertexC, t2.VertexB) << "cube " << g << " side " << side;
      for (int v : {t1.VertexA, t1.VertexB, t1.VertexC, t2.VertexC})
        corners.insert({m.BaseVertices[v].X, m.BaseVertices[v].Y, m.BaseVertices[v].Z});
      const double nz = std::fabs(m.Faces[kCubeTriangles * g + 2 * side].Normal.Z);
      (side == 0 ? firstZ : otherZ) = std::max(side == 0 ? firstZ : otherZ, nz);
    }
    EXPECT_EQ(corners.size(), 8u) << "cube " << g;
    EXPECT_GE(firstZ, otherZ - 1e-4) << "cube " << g;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CubeClusters,
                         ::testing::Values(ClusterCase{"data\\3d\\kocak.ase", 55},
                                           ClusterCase{"data\\3d\\kocak2.ase", 95}));

TEST_F(PackModels, Belso2KeepsItsFirstTexturePartApart) {
  MeshObject& m = ScratchMesh();
  Load(LoadAse("data\\3d\\belso2.ase", m));
  ASSERT_GT(m.FaceCount, kBelsoPartFaces);
  std::set<int> firstPart;
  for (int f = 0; f < kBelsoPartFaces; ++f)
    firstPart.insert({m.Faces[f].VertexA, m.Faces[f].VertexB, m.Faces[f].VertexC});
  for (int f = kBelsoPartFaces; f < m.FaceCount; ++f)
    for (int v : {m.Faces[f].VertexA, m.Faces[f].VertexB, m.Faces[f].VertexC})
      ASSERT_EQ(firstPart.count(v), 0u) << "face " << f << " shares a vertex with the first part";
}

TEST_F(PackModels, Belso3PartsShareTheFirstPartsLayout) {
  MeshObject& m = ScratchMesh();
  Load(LoadAse("data\\3d\\belso3.ase", m));
  ASSERT_EQ(m.FaceCount, kBelso3Parts * kBelsoPartFaces);
  for (int k = 1; k < kBelso3Parts; ++k)
    for (int i = 0; i < kBelsoPartFaces; ++i) {
      const MeshFace& a = m.Faces[i];
      const MeshFace& b = m.Faces[k * kBelsoPartFaces + i];
      const int ca[3] = {a.VertexA, a.VertexB, a.VertexC}, cb[3] = {b.VertexA, b.VertexB, b.VertexC};
      for (int c = 0; c < 3; ++c) {
        ASSERT_NEAR(m.BaseVertices[ca[c]].X, m.BaseVertices[cb[c]].X, 1e-3) << "part " << k << " face " << i;
        ASSERT_NEAR(m.BaseVertices[ca[c]].Y, m.BaseVertices[cb[c]].Y, 1e-3) << "part " << k << " face " << i;
      }
    }
}

// ---------------------------------------------------------------------------
// Terrain and stones
// ---------------------------------------------------------------------------

void ApplyOrientationFixes(MeshObject& m) {
  for (const FaceRange& r : kTerrainOrientationFixes)
    for (int f = r.First; f <= r.Last; ++f) std::swap(m.Faces[f].VertexA, m.Faces[f].VertexB);
}

double FaceNormalZ(const MeshObject& m, int f) {
  const MeshFace& face = m.Faces[f];
  return TriangleNormal(m.BaseVertices[face.VertexA], m.BaseVertices[face.VertexB], m.BaseVertices[face.VertexC]).Z;
}

TEST_F(PackModels, TerrainFacesAllPointDownAfterTheScenesFixes) {
  MeshObject& m = ScratchMesh();
  Load(LoadTerrain3sb(m, "data\\3d\\naptar.3sb"));
  ASSERT_GE(m.FaceCount, kTerrainMinFaces);
  // Stored turned over where the scene turns them back, and only there.
  std::vector<int> swaps(m.FaceCount, 0);
  for (const FaceRange& r : kTerrainOrientationFixes)
    for (int f = r.First; f <= r.Last; ++f) ++swaps[f];
  for (int f = 0; f < m.FaceCount; ++f)
    ASSERT_EQ(FaceNormalZ(m, f) < 0, swaps[f] % 2 == 1) << "face " << f << " as stored";
  ApplyOrientationFixes(m);
  for (int f = 0; f < m.FaceCount; ++f) ASSERT_GT(FaceNormalZ(m, f), 0) << "face " << f << " after the fixes";
}

// The terrain scene's preparation up to its lighting: terrain, fixes,
// normals, the stones appended, moved, centred, flipped and scaled.
struct TerrainScene {
  int TerrainVertices;
  int TerrainFaces;
};

TerrainScene PrepareTerrainScene(MeshObject& m) {
  EXPECT_TRUE(LoadTerrain3sb(m, "data\\3d\\naptar.3sb").ok());
  const int t = m.VertexCount, faces = m.FaceCount;
  ApplyOrientationFixes(m);
  MeshComputeNormals(m);
  EXPECT_TRUE(LoadAse("data\\3d\\stonhen.ase", m, {.Append = true, .Centre = false}).ok());
  for (int i = 0; i < t; ++i) m.BaseVertices[i].Z += 300;
  double mean[3] = {0, 0, 0};
  for (int i = t; i < m.VertexCount; ++i) {
    mean[0] += m.BaseVertices[i].X, mean[1] += m.BaseVertices[i].Y, mean[2] += m.BaseVertices[i].Z;
  }
  for (double& c : mean) c /= m.VertexCount - t;
  for (int i = t; i < m.VertexCount; ++i) {
    MeshVector& v = m.BaseVertices[i];
    v.X = float((v.X - mean[0]) / 13);
    v.Y = float((v.Y - mean[1]) / 13);
    v.Z = float(-(v.Z - mean[2]) / 13 - 2.7);
    m.Normals[i] = {-m.Normals[i].X, -m.Normals[i].Y, -m.Normals[i].Z, m.Normals[i].Flag};
  }
  MeshResetVertices(m);
  return {t, faces};
}

// The scene's eye at a tick.
MeshVector TerrainEye(int tick) {
  return RotateZ(V(-20 + (tick - 15500) / 100.0, 0, -2.1), Pipeline.Origin, (5500 - tick) / 10.0 - 30);
}

TEST_F(PackModels, StonesStandOnTheGroundClearOfTheCameraPath) {
  MeshObject& m = ScratchMesh();
  const TerrainScene scene = PrepareTerrainScene(m);
  ASSERT_GT(m.VertexCount, scene.TerrainVertices);
  // The ground under the circle: the terrain vertex nearest the middle.
  int middle = 0;
  for (int i = 0; i < scene.TerrainVertices; ++i)
    if (std::hypot(m.BaseVertices[i].X, m.BaseVertices[i].Y) <
        std::hypot(m.BaseVertices[middle].X, m.BaseVertices[middle].Y)) {
      middle = i;
    }
  const float ground = m.BaseVertices[middle].Z;  // -z is up
  const float eyeHeight = ground - -2.1f;
  EXPECT_GT(eyeHeight, 1.2f);
  EXPECT_LT(eyeHeight, 3.0f);

  // Each stone (8 vertices) rises out of the ground, and reaches into it
  // unless it is a lintel;
  // its vertex normals, once the scene has negated them, point into it
  // like the ground's, so the scene's downward light falls on its top.
  constexpr int kStoneVertices = 8;
  ASSERT_EQ((m.VertexCount - scene.TerrainVertices) % kStoneVertices, 0);
  for (int s = scene.TerrainVertices; s < m.VertexCount; s += kStoneVertices) {
    float low = -1e9f, high = 1e9f;
    MeshVector centre = V(0, 0, 0);
    for (int i = s; i < s + kStoneVertices; ++i) {
      low = std::max(low, m.BaseVertices[i].Z);
      high = std::min(high, m.BaseVertices[i].Z);
      centre.X += m.BaseVertices[i].X / kStoneVertices;
      centre.Y += m.BaseVertices[i].Y / kStoneVertices;
      centre.Z += m.BaseVertices[i].Z / kStoneVertices;
    }
    // A lintel rests on its uprights; anything lower stands in the ground.
    constexpr float kLintelClearance = 1.0f;
    if (low > ground - kLintelClearance) {
      EXPECT_GT(low, ground) << "stone at vertex " << s << " floats";
    }
    EXPECT_LT(high, ground) << "stone at vertex " << s << " is buried";
    for (int i = s; i < s + kStoneVertices; ++i)
      EXPECT_GT(DotProduct(m.Normals[i], SubtractVectors(centre, m.BaseVertices[i])), 0) << "vertex " << i;
  }
  // The camera walks at z = -2.1 and never through a stone that reaches its
  // height: it keeps clear of every corner of such a stone.
  constexpr float kEyeZ = -2.1f;
  constexpr double kClearance = 1.5;
  for (int s = scene.TerrainVertices; s < m.VertexCount; s += kStoneVertices) {
    bool reachesEye = false;
    for (int i = s; i < s + kStoneVertices; ++i) reachesEye = reachesEye || m.BaseVertices[i].Z < kEyeZ;
    if (!reachesEye) continue;
    for (int tick = 15500; tick <= 19100; tick += 5) {
      const MeshVector eye = TerrainEye(tick);
      for (int i = s; i < s + kStoneVertices; ++i) {
        ASSERT_GT(std::hypot(double(m.BaseVertices[i].X - eye.X), double(m.BaseVertices[i].Y - eye.Y)), kClearance)
            << "stone at vertex " << s << ", tick " << tick;
      }
    }
  }
  // The stones wear the texture of the last terrain face drawn before them:
  // the same one whichever of the last few hundred faces that is.
  constexpr int kLastFaces = 200;
  for (int f = scene.TerrainFaces - kLastFaces; f < scene.TerrainFaces; ++f)
    ASSERT_EQ(m.Faces[f].FaceTexture, m.Faces[scene.TerrainFaces - 1].FaceTexture) << "face " << f;
}

// ---------------------------------------------------------------------------
// Sizes in the scenes' cameras
// ---------------------------------------------------------------------------

TEST_F(PackModels, ThreeDSignStandsInsideThePicture) {
  MeshObject& m = ScratchMesh();
  Load(LoadAse("data\\3d\\3d.ase", m, {.Plain = true}));
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = m.BaseVertices[i];
    v.Z += 300;
    v = RotateX(v, Pipeline.Origin, 90);
    v.Y -= 20;
    v.Z -= 300;
    m.Vertices[i] = v;
  }
  for (double eye : {-2.0, 2.0}) {
    SetSceneCamera(V(0.4, -0.9, 10), V(0, 0, 0), V(0, -1, 0), V(eye, 0, -0.3), 0.04);
    TransformMesh(m);
    ScreenBox box;
    box.Add(m);
    EXPECT_TRUE(box.Inside()) << box.Left << ".." << box.Right << " x " << box.Top << ".." << box.Bottom;
    EXPECT_GT(box.Right - box.Left, kWorkWidth / 2);
  }
}

TEST_F(PackModels, SpinningModelsStayInsideThePicture) {
  struct Case {
    const char* File;
    bool Plain;
    int MinWidth;  // pixels, at the widest
  };
  const Case cases[] = {{"data\\3d\\zv.ase", false, 160},
                        {"data\\3d\\kockaluk.ase", false, 100},
                        {"data\\3d\\csillag.ase", true, 40}};
  const MeshVector& o = Pipeline.Origin;
  for (const Case& c : cases) {
    MeshObject& m = ScratchMesh();
    Load(c.Plain ? LoadAse(c.File, m, {.Plain = true}) : LoadAse(c.File, m));
    const std::string name = c.File;
    if (name.find("zv") != std::string::npos) {
      for (int i = 0; i < m.VertexCount; ++i) {
        MeshVector v = m.BaseVertices[i];
        v.Z += 300;
        v = RotateY(RotateX(v, o, 90), o, 45);
        v.Z -= 300;
        m.BaseVertices[i] = v;
      }
    }
    int widest = 0;
    for (int tick = 0; tick < 1080; tick += 9) {
      ScreenBox box;
      if (name.find("zv") != std::string::npos) {
        PoseAbout300(m, [&](MeshVector v) { return RotateX(RotateY(v, o, tick), o, -30); });
        SetSceneCamera(V(0, 0, 0.01), V(0, 0, 0), V(0, -1, 0), V(-3, 0, -0.02), 0.001);
        TransformMesh(m);
        box.Add(m);
      } else if (name.find("kockaluk") != std::string::npos) {
        const double a = tick / 3.0;
        PoseAbout300(m, [&](MeshVector v) { return RotateX(RotateY(RotateZ(v, o, a), o, a), o, a); });
        SetSceneCamera(V(0, 0, 1), V(0, 0, 0), V(0, -1, 0), V(-3, 0, -2), 0.1);
        TransformMesh(m);
        box.Add(m, -35, 0);
      } else {
        PoseAbout300(m, [&](MeshVector v) { return RotateZ(RotateY(RotateX(v, o, 20), o, tick), o, 50); });
        SetSceneCamera(V(0, 0, 1), V(0, 0, 0), V(0, -1, 0), V(-3, 0, -2), 0.1);
        TransformMesh(m);
        box.Add(m, -133, 73);
      }
      ASSERT_TRUE(box.Inside()) << c.File << " at " << tick << ": " << box.Left << ".." << box.Right << " x "
                                << box.Top << ".." << box.Bottom;
      widest = std::max(widest, box.Right - box.Left);
    }
    EXPECT_GE(widest, c.MinWidth) << c.File;
  }
}

// ---------------------------------------------------------------------------
// Lit models in their scenes' light
// ---------------------------------------------------------------------------

// The holed cube, lit once at load time by the normals of its file, and the
// logo, relit every frame from normals the scene computes, go through the
// scenes' own preparation and frame routines on textures of full red, so
// that a red byte is the shade the scene gives it.
class SceneLight : public PackModels {
 protected:
  void SetUp() override {
    PackModels::SetUp();
    for (int slot : testing::kModelSlots) std::fill_n(Texture(slot), kTexturePixels, MakePixel(0, 0, 255, 0));
    FillBuffer(Raster.ScratchBuffer, kBlackFar);
    Show = ShowState{};
  }
};

// The lights are baked at load time and tumble with the cube, so each side
// keeps the shade it gets here. No side may be left dark, and the three
// sides that meet at a corner must differ, or the cube reads as a flat blot.
// Every face must also spread the texture over an area: the planar mapping
// runs along z, and a side parallel to z would smear one row of texels.
TEST_F(SceneLight, HoledCubeShowsEverySideLitInItsOwnToneAndTextured) {
  ASSERT_TRUE(PrepareKockaluk().ok());
  const MeshObject& m = KockalukScene.KockalukMesh;
  ASSERT_GT(m.FaceCount, 0);
  // Faces grouped by the axis they face along, either way.
  struct Axis {
    MeshVector Normal;
    std::vector<int> Brightest;  // each face's brightest corner
    double Area = 0, TexelArea = 0;
  };
  std::vector<Axis> axes;
  for (int f = 0; f < m.FaceCount; ++f) {
    const MeshFace& face = m.Faces[f];
    const MeshVector& a = m.BaseVertices[face.VertexA];
    const MeshVector cross = CrossProduct(SubtractVectors(m.BaseVertices[face.VertexB], a),
                                          SubtractVectors(m.BaseVertices[face.VertexC], a));
    const MeshVector n = NormalizeVector(cross);
    size_t d = 0;
    while (d < axes.size() && std::fabs(DotProduct(axes[d].Normal, n)) < 0.99f) ++d;
    if (d == axes.size()) axes.push_back({n, {}});
    int top = 0;
    for (const auto& corner : face.CornerColors) top = std::max(top, int(corner[0]));
    axes[d].Brightest.push_back(top);
    const uint8_t(&uv)[3][2] = face.TexCoords;
    const int du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
    const int du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
    axes[d].TexelArea += std::abs(du1 * dv2 - du2 * dv1) / 2.0;
    axes[d].Area += std::sqrt(DotProduct(cross, cross)) / 2;
  }
  ASSERT_EQ(axes.size(), 3u) << "a cube's sides lie on three axes";
  std::array<int, 3> tone{};
  double densest = 0;
  for (const Axis& axis : axes) densest = std::max(densest, axis.TexelArea / axis.Area);
  for (size_t d = 0; d < 3; ++d) {
    std::vector<int>& v = axes[d].Brightest;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    tone[d] = v[v.size() / 2];
    EXPECT_GE(tone[d], 100) << "the sides on axis " << d << " are left dark";
    EXPECT_GE(axes[d].TexelArea / axes[d].Area, densest / 2)
        << "the sides on axis " << d << " smear the texture";
  }
  std::sort(tone.begin(), tone.end());
  EXPECT_GE(tone[1] - tone[0], 32) << "two sides meeting at a corner look alike";
  EXPECT_GE(tone[2] - tone[1], 32) << "two sides meeting at a corner look alike";
}

// ---------------------------------------------------------------------------
// Logo
// ---------------------------------------------------------------------------

struct Shading {
  int Covered = 0;  // pixels the first image drew
  int Seen = 0;     // of those, bright enough to make out on black
  double Sum = 0;
  double Mean() const { return Covered ? Sum / Covered : 0; }
  double SeenShare() const { return Covered ? double(Seen) / Covered : 0; }
};

constexpr uint8_t kMakeOutShade = 32;  // of 255: below this a face melts into the black

// The first image's pixels as the frame routine leaves them: red is the
// shade, and the depth byte tells the logo from the background.
Shading FirstImage() {
  Shading s;
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = Raster.WorkBuffer[i];
    if (PixelDepth(p) == 255 && PixelRed(p) == 0) continue;
    ++s.Covered;
    s.Seen += PixelRed(p) >= kMakeOutShade;
    s.Sum += PixelRed(p);
  }
  return s;
}

Shading LogoAt(int32_t tick) {
  FillBuffer(Raster.WorkBuffer, kBlackFar);
  Show.Tick = tick;
  DrawLogo();
  return FirstImage();
}

// The logo turns a full circle every 360 ticks under a light from the side;
// the load-time quarter turn leaves its front facing the viewer at ticks
// 315 (mod 360) and its back at ticks 135. While either is turned to the
// viewer (within 40 degrees) the letters must stand out of the black: lit on
// the whole, and with most of their pixels bright enough to make out.
TEST_F(SceneLight, LogoCatchesTheLightWheneverALetterFaceIsTurnedToTheViewer) {
  ASSERT_TRUE(PrepareLogo().ok());
  constexpr int32_t kFaceOn = 135;  // ticks, mod 180
  constexpr int32_t kFaceOnSpread = 40;
  for (int32_t tick = 25560; tick < 25920; tick += 10) {
    const int32_t off = std::abs((tick - kFaceOn) % 180 - (tick - kFaceOn) % 180 / 90 * 180);
    if (off > kFaceOnSpread) continue;
    const Shading s = LogoAt(tick);
    EXPECT_GE(s.Mean(), 64) << "tick " << tick;
    EXPECT_GE(s.SeenShare(), 0.5) << "tick " << tick;
  }
}

// The fronts take their light from normals bent by triangles far smaller
// than a pixel, inside the letters. Hidden from the drawing pass (they still
// count in the normals), they must leave every frame of a turn as it was,
// depth bytes included.
TEST_F(SceneLight, LogoSteeringTrianglesNeverShow) {
  ASSERT_TRUE(PrepareLogo().ok());
  MeshObject& m = LogoScene.LogoMesh;
  std::vector<int> tiny;
  for (int f = 0; f < m.FaceCount; ++f) {
    const MeshFace& face = m.Faces[f];
    const MeshVector& a = m.BaseVertices[face.VertexA];
    const MeshVector ab = SubtractVectors(m.BaseVertices[face.VertexB], a);
    const MeshVector ac = SubtractVectors(m.BaseVertices[face.VertexC], a);
    if (std::max(DotProduct(ab, ab), DotProduct(ac, ac)) < 0.1f * 0.1f) tiny.push_back(f);
  }
  ASSERT_FALSE(tiny.empty());
  for (int32_t tick = 25560; tick < 25920; tick += 15) {
    LogoAt(tick);
    const std::vector<Pixel> shown(Raster.WorkBuffer, Raster.WorkBuffer + kWorkPixels);
    for (int f : tiny) m.Faces[f].Hidden = 1;
    LogoAt(tick);
    for (int f : tiny) m.Faces[f].Hidden = 0;
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), Raster.WorkBuffer)) << "tick " << tick;
  }
}

}  // namespace
}  // namespace qb::mkdata
