// Preview sheets of every model in its scene's camera, for a person to look
// at: not run by default. Run with
//   mkdata_models_tests --gtest_also_run_disabled_tests --gtest_filter='ModelPreview.*'
// and open the PNGs under /tmp/quellbrand-model-preview/.
//
// Each sheet repeats the load-time set-up and one eye of the frame routine of
// its scene with the real readers and the real pipeline, on a procedural
// texture that shows how the texture coordinates run (red along U, green
// along V, a blue checker every 32 texels).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#include <filesystem>
#include <string>

#include "assets/assets.h"
#include "model_builders.h"
#include "model_writers.h"
#include "models_test_support.h"
#include "preview_support.h"
#include "raster/raster.h"
#include "render3d/render3d.h"
#include "../status_test_support.h"

namespace qb::mkdata {
namespace {

using testing::SetSceneCamera;
using testing::V;

// SetUp creates this folder before any sheet is saved.
const std::string kPreviewDir = "/tmp/quellbrand-model-preview/";
constexpr Pixel kBackdrop = 0xFF202838u;  // dark blue-grey, far: unlit faces stay visible against it

// The textures the models wear, by slot, and their files in a pack.
struct SlotFile {
  int Slot;
  // A null File means the slot never comes from a pack and always gets the probe pattern.
  const char* File;
};
constexpr SlotFile kSlotFiles[] = {
    {kSlotVenus, "venusmap.tga"}, {kSlotTunnel, "tunnel.tga"}, {kSlotLogo, "logotex.tga"},
    {kSlotStone2, "stone2.tga"},  {kSlotFu, "fu.tga"},         {kSlotStone, "stone.tga"},
    {kSlotRuna, "runa.tga"},      {kSlotNew1, "new1.tga"},     {kSlotNew2, "new2.tga"},
    {kSlotNew3, "new3.tga"},      {kSlotAshc, "ashc.ppm"},     {kSlotVolcrck, "volcrck.ppm"},
    {kSlotTac01, "tac01.ppm"},    {kSlotTac02, "tac02.ppm"},   {kSlotSpare, nullptr},
    {kSlotScreen, nullptr}};

// Red along U, green along V, a checker every 32 texels tinted per slot.
void FillProbeTexture(Pixel* t, int slot) {
  // The product slot * 53 wraps to one byte, and XOR with the checker gives each slot a different
  // pair of checker shades.
  const uint8_t tint = uint8_t(slot * 53);
  for (int v = 0; v < kTextureSide; ++v)
    for (int u = 0; u < kTextureSide; ++u) {
      // The checker alternates between 255 and 60 every 32 texels along both u and v.
      const uint8_t checker = ((u / 32) + (v / 32)) % 2 ? 255 : 60;
      t[v * kTextureSide + u] = MakePixel(uint8_t(checker ^ tint), uint8_t(v), uint8_t(u), 0);
    }
}

// A texture of a pack named by QB_PREVIEW_PACK (its images folder), grey in
// every channel so the picture shows form rather than the show's red-only
// textures. False when there is no pack or no such file.
bool LoadPackTexture(Pixel* t, const char* file) {
  const char* pack = std::getenv("QB_PREVIEW_PACK");
  // Returns false for a null file name as well as a missing pack, so such slots fall back to the
  // probe.
  if (!pack || !file) return false;
  const std::string path = std::string(pack) + "/images/" + file;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::string name = file;
  // Only the ".ppm" suffix selects the PPM parser. Any other name is read as a header followed by
  // one byte per texel.
  if (name.size() > 4 && name.substr(name.size() - 4) == ".ppm") {
    if (!ParsePpm(bytes.data(), bytes.size(), name, t).ok()) return false;
  } else {
    constexpr size_t kTgaHeader = 18;
    // Files shorter than the 18-byte header plus one byte per texel are refused rather than read
    // past their end.
    if (bytes.size() < kTgaHeader + kTexturePixels) return false;
    // Rows turned as the show places them: texel row 0 is the file's last row.
    for (int i = 0; i < kTexturePixels; ++i) {
      // For i = 0, this gives row kTextureSide - 1 and column 0, so the file's first byte lands in
      // the last texel row.
      const int row = kTextureSide - 1 - i / kTextureSide, column = i % kTextureSide;
      t[row * kTextureSide + column] = MakePixel(0, 0, bytes[kTgaHeader + i], 0);
    }
  }
  // Both the PPM and the raw branches end here, copying the channel PixelRed reads into all three.
  for (int i = 0; i < kTexturePixels; ++i) {
    const uint8_t g = PixelRed(t[i]);
    t[i] = MakePixel(g, g, g, 0);
  }
  return true;
}

class ModelPreview : public testing::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    for (const SlotFile& sf : kSlotFiles) {
      // Each slot in kSlotFiles is filled either from the pack or with the probe pattern.
      Pixel* t = AllocateTexture(sf.Slot);
      if (!LoadPackTexture(t, sf.File)) FillProbeTexture(t, sf.Slot);
    }
    std::filesystem::create_directories(kPreviewDir);
  }

  static void Clear() { FillBuffer(Raster.WorkBuffer, kBackdrop); }

  // TransformMesh has to run first, because DrawMesh works from the projected points it leaves.
  static void Draw(MeshObject& m) {
    TransformMesh(m);
    DrawMesh(m);
  }

  // Six views around the model as its Vertices stand, from a little above
  // (up is the world direction that shows at the top of the frames).
  // With headlight, light 0 of a lit mesh is turned to shine from the eye.
  static void Inspect(MeshObject& m, MeshVector up, const std::string& name, bool headlight = true) {
    // The centre is the mean of the current Vertices, not BaseVertices, so views follow the mesh
    // as it was last posed or reset.
    double c[3] = {0, 0, 0};
    for (int i = 0; i < m.VertexCount; ++i) {
      c[0] += m.Vertices[i].X, c[1] += m.Vertices[i].Y, c[2] += m.Vertices[i].Z;
    }
    for (double& v : c) v /= m.VertexCount;
    // r is the distance from the centre to the farthest vertex, and it sets both the eye distance
    // and the scale.
    double r = 0;
    for (int i = 0; i < m.VertexCount; ++i) {
      const double dx = m.Vertices[i].X - c[0], dy = m.Vertices[i].Y - c[1], dz = m.Vertices[i].Z - c[2];
      r = std::max(r, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // Any unit vector not along up starts the orbit.
    const MeshVector side = std::fabs(up.X) < 0.5f ? MeshVector{1, 0, 0, 0} : MeshVector{0, 0, 1, 0};
    preview::Sheet sheet{3, {}};
    for (int k = 0; k < 6; ++k) {
      Clear();
      // Six steps of 60 degrees make a full circle. The pitch of 0.45 radians lifts every view by
      // the same amount.
      const double yaw = 60.0 * k * 3.14159265358979 / 180, pitch = 0.45;
      // dir = side turned about up by yaw, then lifted toward -up (the screen's top).
      const MeshVector w = CrossProduct(up, side);
      const double cx = std::cos(yaw) * std::cos(pitch), cw = std::sin(yaw) * std::cos(pitch),
                   cu = -std::sin(pitch);
      // The eye is kept three radii from the centre, so the whole model lies in front of it.
      const double d = 3 * r;
      const MeshVector eye = {float(c[0] + d * (cx * side.X + cw * w.X + cu * up.X)),
                              float(c[1] + d * (cx * side.Y + cw * w.Y + cu * up.Y)),
                              float(c[2] + d * (cx * side.Z + cw * w.Z + cu * up.Z)), 0};
      // For example, r = 1 gives 20 / (85 * 5), which is about 0.047.
      const double scale = 20 * r / (85 * (3 * r + 2));
      // Relighting is skipped for meshes without lights or with ShadingMode 0.
      if (headlight && m.LightCount > 0 && m.ShadingMode != 0) {
        const MeshVector toEye = {float(eye.X - c[0]), float(eye.Y - c[1]), float(eye.Z - c[2]), 0};
        m.Lights[0].Position = NormalizeVector(toEye);
        // Lighting is recomputed after moving light 0, so each view is shaded from its own eye.
        LightMesh(m);
      }
      // The camera's up is -up, so the given up shows at the top of the frames, as the comment
      // before Inspect says.
      SetSceneCamera(eye, {float(c[0]), float(c[1]), float(c[2]), 0}, {-up.X, -up.Y, -up.Z, 0},
                     {0, 0, -1, 0}, scale);
      Draw(m);
      sheet.Grab();
    }
    EXPECT_TRUE(sheet.Save(kPreviewDir + name + "-inspect.png"));
  }
};

// Encodes the model, parses it back with the PDO reader, and adds one white directional light
// along the given vector.
void LoadPdoModel(const ModelMesh& model, MeshObject& m, MeshVector light) {
  Bytes bytes;
  ASSERT_TRUE(test::Ok(EncodePdo(model, &bytes)));
  const Status s = ParsePdo(bytes.data(), bytes.size(), "preview.pdo", kPdoHeaderOffset, m);
  ASSERT_TRUE(s.ok()) << s.Message;
  MeshAddLight(m, light.X, light.Y, light.Z, 255, 255, 255, kLightDirectional, kLightOn);
  // Copies the read normals into BaseNormals, so each pose turns the loaded normals rather than
  // the previous frame's.
  for (int i = 0; i < m.VertexCount; ++i) m.BaseNormals[i] = m.Normals[i];
}

TEST_F(ModelPreview, DISABLED_Fighter) {
  MeshObject& m = Assets.FighterObject;
  LoadPdoModel(BuildFighter(), m, {0, 1, 0, 0});
  preview::Sheet sheet{3, {}};
  // For example, tick 3600 gives s = 540, a pitch of 16, a shift of +36 in x and y, and -27 in z.
  for (int tick : {3060, 3140, 3240, 3340, 3460, 3600}) {
    Clear();
    const double s = tick - 3060;
    const double pitch = 70 - s / 10;
    const MeshVector& o = Pipeline.Origin;
    for (int i = 0; i < m.VertexCount; ++i) {
      // The same rotations about Pipeline.Origin turn positions and normals, so the lighting
      // follows the pose.
      auto pose = [&](MeshVector v) {
        return RotateY(RotateZ(RotateX(RotateZ(v, o, 180), o, pitch), o, 20), o, 20);
      };
      m.Vertices[i] = pose(m.BaseVertices[i]);
      m.Normals[i] = pose(m.BaseNormals[i]);
      m.Vertices[i].X += float(-18 + s / 10);
      m.Vertices[i].Y += float(-18 + s / 10);
      m.Vertices[i].Z -= float(s / 20);
    }
    SetSceneCamera({0, 0, 10, 0}, {0, 0, 0, 0}, {0, -1, 0, 0}, {-0.5f, 0, -7, 0}, 1.0);
    // Lighting comes after the normals are posed and before drawing, so each frame is shaded in
    // its own pose.
    LightMesh(m);
    Draw(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "fighter.png"));
  // Restores the base vertices and normals, so Inspect sees the unposed model.
  MeshResetVertices(m);
  for (int i = 0; i < m.VertexCount; ++i) m.Normals[i] = m.BaseNormals[i];
  LightMesh(m);
  Inspect(m, {0, 0, 1, 0}, "fighter");
}

TEST_F(ModelPreview, DISABLED_Rock) {
  MeshObject& m = Assets.RockObject;
  LoadPdoModel(BuildRock(), m, {0, 0, 1, 0});
  preview::Sheet sheet{3, {}};
  // One rock at the distances and spins the rock field shows it at.
  const double zShift[] = {-300, -120, -40, -10, 0, 8};
  for (int k = 0; k < 6; ++k) {
    Clear();
    const MeshVector& o = Pipeline.Origin;
    // The spin grows by 150 degrees per frame, and each axis turns at its own fraction of it.
    const double spin = 150.0 * k;
    for (int i = 0; i < m.VertexCount; ++i) {
      auto pose = [&](MeshVector v) {
        return RotateX(RotateY(RotateZ(v, o, spin * 0.7), o, spin * -0.4), o, spin * 0.9);
      };
      m.Vertices[i] = pose(m.BaseVertices[i]);
      m.Normals[i] = pose(m.BaseNormals[i]);
      m.Vertices[i].X += k < 3 ? 0.0f : 17.0f;
      m.Vertices[i].Y += k < 3 ? 0.0f : -16.5f;
      m.Vertices[i].Z += float(zShift[k]);
    }
    // The rock is lit from its posed normals before the camera is set.
    LightMesh(m);
    SetSceneCamera({0, 0, 10, 0}, {0, 0, 0, 0}, {0, -1, 0, 0}, {-3, 0, -6, 0}, 2.0);
    Draw(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "rock.png"));
  MeshResetVertices(m);
  for (int i = 0; i < m.VertexCount; ++i) m.Normals[i] = m.BaseNormals[i];
  LightMesh(m);
  Inspect(m, {0, 1, 0, 0}, "rock");
}

// ---------------------------------------------------------------------------
// ASE scenes
// ---------------------------------------------------------------------------

void ReadAse(const std::vector<AseObject>& objects, bool normals, MeshObject& m, AseReading reading) {
  // The text round-trips through the writer, so the preview shows what the reader makes of the
  // written file.
  std::string text;
  ASSERT_TRUE(test::Ok(EncodeAse(objects, normals, &text)));
  const Status s = ParseAse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "preview.ase", m, reading);
  ASSERT_TRUE(s.ok()) << s.Message;
}

// Vertices[i] = f(Vertices[i]) for the model's vertices, about z = -300.
template <typename F>
void TurnAbout300(MeshObject& m, F f) {
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = m.Vertices[i];
    v.Z += 300;
    v = f(v);
    v.Z -= 300;
    m.Vertices[i] = v;
  }
}

// Adds six dim directional lights at 64 along the positive and negative axes, then a bright
// seventh light: a point light at the origin, or a directional light along (1, 0, 1).
void AddSevenLights(MeshObject& m, bool whitePoint) {
  const MeshVector axes[6] = {V(1, 0, 0), V(-1, 0, 0), V(0, 1, 0), V(0, -1, 0), V(0, 0, 1), V(0, 0, -1)};
  for (const MeshVector& a : axes) MeshAddLight(m, a.X, a.Y, a.Z, 64, 64, 64, kLightDirectional, kLightOn);
  if (whitePoint) MeshAddLight(m, 0, 0, 0, 255, 255, 255, kLightPoint, kLightOn);
  else MeshAddLight(m, 1, 0, 1, 255, 255, 255, kLightDirectional, kLightOn);
}

// One global mesh that each ASE preview reads into.
MeshObject gMesh;

TEST_F(ModelPreview, DISABLED_ThreeD) {
  MeshObject& m = gMesh;
  const ThreeDSign sign = BuildThreeDSign();
  ReadAse({{"three", &sign.Three}, {"d", &sign.D}}, false, m, {.Plain = true});
  m.ShadingMode = 0;
  MeshPlanarMap(m, Texture(kSlotLogo));
  const MeshVector& o = Pipeline.Origin;
  // The base vertices are turned 90 degrees about x around z = -300 and lowered by 20 in y before
  // any frame is drawn.
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = m.BaseVertices[i];
    v.Z += 300;
    v = RotateX(v, o, 90);
    v.Y -= 20;
    v.Z -= 300;
    m.BaseVertices[i] = v;
  }
  preview::Sheet sheet{3, {}};
  for (int tick : {7311, 7600, 7900, 8100, 8250, 8340}) {
    Clear();
    SetSceneCamera(V(0.4, -0.9, 10), V(0, 0, 0), V(0, -1, 0), V(-2, 0, -0.3), 0.04);
    MeshResetVertices(m);
    // Vertices 92 to 207 are moved in z by (tick - 7311) / 3 times the sine of tick in degrees. At
    // tick 7600 that is 96.3 * sin(40°), about 62.
    for (int i = 92; i <= 207; ++i)
      m.Vertices[i].Z = float(m.BaseVertices[i].Z + (tick - 7311) / 3.0 * std::sin(tick * 0.017453292522));
    // Transform, light and draw run in this order each frame.
    TransformMesh(m);
    LightMesh(m);
    DrawMesh(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "threed.png"));
}

TEST_F(ModelPreview, DISABLED_Star) {
  MeshObject& m = gMesh;
  const ModelMesh star = BuildStar();
  ReadAse({{"star", &star}}, false, m, {.Plain = true});
  m.ShadingMode = 2;
  MeshPlanarMap(m, Texture(kSlotLogo));
  // The normals are computed once from the unposed mesh and kept as the base that each frame
  // turns.
  MeshComputeNormals(m);
  for (int i = 0; i < m.VertexCount; ++i) m.BaseNormals[i] = m.Normals[i];
  MeshAddLight(m, 1, -1, -1, 255, 255, 255, kLightDirectional, kLightOn);
  preview::Sheet sheet{3, {}};
  const MeshVector& o = Pipeline.Origin;
  for (int tick : {8341, 8371, 8401, 8431, 8461, 8491}) {
    Clear();
    MeshResetVertices(m);
    // The turn is 20 degrees about x, tick degrees about y and 50 degrees about z. The same turn
    // is applied to the normals and, around z = -300, to the vertices.
    auto turn = [&](MeshVector v) { return RotateZ(RotateY(RotateX(v, o, 20), o, tick), o, 50); };
    for (int i = 0; i < m.VertexCount; ++i) m.Normals[i] = turn(m.BaseNormals[i]);
    TurnAbout300(m, turn);
    LightMesh(m);
    SetSceneCamera(V(0, 0, 1), V(0, 0, 0), V(0, -1, 0), V(-3, 0, -2), 0.1);
    TransformMesh(m);
    // The loop covers the points that clipping adds after the mesh's own vertices, so clipped
    // faces move with the rest.
    for (int i = 0; i < m.VertexCount + m.ClipVertexCount; ++i) {
      m.ScreenPoints[i].X -= 133;
      m.ScreenPoints[i].Y += 73;
    }
    DrawMesh(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "star.png"));
  MeshResetVertices(m);
  for (int i = 0; i < m.VertexCount; ++i) m.Normals[i] = m.BaseNormals[i];
  Inspect(m, {0, 1, 0, 0}, "star");
}

TEST_F(ModelPreview, DISABLED_Kockaluk) {
  MeshObject& m = gMesh;
  const ModelMesh cube = BuildHoledCube();
  ReadAse({{"kockaluk", &cube}}, true, m, {});
  m.ShadingMode = 2;
  MeshPlanarMap(m, Texture(kSlotVolcrck), {.ScaleU = 0.25, .ScaleV = 0.25});
  MeshAddLight(m, 0, 0, 1, 255, 255, 255, kLightDirectional, kLightOn);
  MeshAddLight(m, 0, 0, -1, 255, 255, 255, kLightDirectional, kLightOn);
  // Lighting is done once before the loop, so the shading stays fixed while the cube turns.
  LightMesh(m);
  preview::Sheet sheet{3, {}};
  const MeshVector& o = Pipeline.Origin;
  for (int tick : {9000, 9200, 9500, 9900, 10500, 11300}) {
    Clear();
    MeshResetVertices(m);
    // The angle a is a third of the tick in degrees, applied in turn about z, y and x.
    const double a = tick / 3.0;
    TurnAbout300(m, [&](MeshVector v) { return RotateX(RotateY(RotateZ(v, o, a), o, a), o, a); });
    SetSceneCamera(V(0, 0, 1), V(0, 0, 0), V(0, -1, 0), V(-3, 0, -2), 0.1);
    TransformMesh(m);
    // Only the mesh's own vertices are shifted here, not the points added by clipping.
    for (int i = 0; i < m.VertexCount; ++i) m.ScreenPoints[i].X -= 35;
    DrawMesh(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "kockaluk.png"));
  MeshResetVertices(m);
  Inspect(m, {0, 1, 0, 0}, "kockaluk", false);
}

TEST_F(ModelPreview, DISABLED_Belso2) {
  MeshObject& m = gMesh;
  const ModelMesh model = BuildBelso2();
  ReadAse({{"belso2", &model}}, true, m, {});
  MeshCenter(m);
  MeshResetVertices(m);
  m.ShadingMode = 2;
  AddSevenLights(m, true);
  MeshPlanarMap(m, Texture(kSlotTunnel));
  // The first 192 faces switch to the venus texture, and the rest keep the tunnel map from
  // MeshPlanarMap.
  for (int f = 0; f < 192; ++f) m.Faces[f].FaceTexture = Texture(kSlotVenus);
  LightMesh(m);
  preview::Sheet sheet{3, {}};
  const MeshVector& o = Pipeline.Origin;
  for (int tick : {11400, 11900, 12500, 13100, 13800, 14400}) {
    Clear();
    const double a = tick / 10.0;
    // The eye starts at (-40, -40, -40) and is turned by tick / 10 degrees about z, y and x, while
    // the target stays at the origin.
    SetSceneCamera(RotateX(RotateY(RotateZ(V(-40, -40, -40), o, a), o, a), o, a), V(0, 0, 0), V(0, -1, 0),
                   V(-1.5, 0, -1), 0.1);
    Draw(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "belso2.png"));
}

TEST_F(ModelPreview, DISABLED_Belso3) {
  MeshObject& m = gMesh;
  const ModelMesh model = BuildBelso3();
  ReadAse({{"belso3", &model}}, true, m, {});
  MeshCenter(m);
  MeshResetVertices(m);
  m.ShadingMode = 2;
  AddSevenLights(m, true);
  MeshPlanarMap(m, Texture(kSlotVenus));
  const int partSlot[5] = {kSlotVenus, kSlotStone, kSlotNew1, kSlotNew2, kSlotNew3};
  // Blocks of 192 faces get partSlot[f / 192]: faces 192 to 383 take stone and faces 768 to 959
  // take new3. Faces 0 to 191 keep venus from the planar map.
  for (int f = 192; f < 960; ++f) m.Faces[f].FaceTexture = Texture(partSlot[f / 192]);
  // Each of the four later blocks takes the texture coordinates of the first block, face by face.
  for (int k = 1; k < 5; ++k)
    for (int i = 0; i < 192; ++i)
      std::memcpy(m.Faces[192 * k + i].TexCoords, m.Faces[i].TexCoords, sizeof m.Faces[i].TexCoords);
  LightMesh(m);
  preview::Sheet sheet{3, {}};
  const MeshVector& o = Pipeline.Origin;
  for (int tick : {19250, 19650, 20450, 21250, 22050, 22850}) {
    Clear();
    const double t = tick - 9100;
    const MeshVector eye = RotateX(RotateY(RotateZ(V(-40, -40, -40), o, t / 10), o, t / 10), o, t / 10);
    // The target is the eye turned again at three other rates, so the view direction keeps
    // changing.
    const MeshVector target = RotateX(RotateY(RotateZ(eye, o, t / 8), o, t / 9), o, t / 14);
    SetSceneCamera(eye, target, V(0, -1, 0), V(-1.5, 0, -1), 0.1);
    Draw(m);
    // Setting QB_PREVIEW_DEBUG prints, per frame, the clipped face count, the faces added by
    // clipping and the depth range.
    if (std::getenv("QB_PREVIEW_DEBUG")) {
      int clipped = 0;
      for (int f = 0; f < m.FaceCount; ++f) clipped += m.Faces[f].Clipped;
      std::printf("tick %d eye %.1f %.1f %.1f target %.1f %.1f %.1f clipped %d extra %d depth %.1f..%.1f\n", tick,
                  eye.X, eye.Y, eye.Z, target.X, target.Y, target.Z, clipped, m.ClipFaceCount, Pipeline.NearDepth,
                  Pipeline.FarDepth);
    }
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "belso3.png"));
}

void PrepareCluster(MeshObject& m, const ModelMesh& model, int spreadCubes, int blendCubes, uint32_t blendOdds) {
  ReadAse({{"kocak", &model}}, true, m, {});
  MeshCenter(m);
  MeshResetVertices(m);
  m.ShadingMode = 2;
  AddSevenLights(m, true);
  MeshPlanarMap(m, Texture(kSlotVolcrck), {.ScaleU = 0.25, .ScaleV = 0.25});
  // The two triangles split the full 0..255 square along its diagonal.
  const uint8_t first[3][2] = {{0, 0}, {255, 0}, {255, 255}}, second[3][2] = {{0, 0}, {255, 255}, {0, 255}};
  std::memcpy(m.Faces[0].TexCoords, first, 6);
  std::memcpy(m.Faces[1].TexCoords, second, 6);
  // In each of the first spreadCubes groups of 12 faces, faces 2 to 11 copy the group's face 0 or
  // 1 by parity. Only group 0's first two faces hold the square halves set above.
  for (int g = 0; g < spreadCubes; ++g)
    for (int k = 2; k < 12; ++k)
      std::memcpy(m.Faces[12 * g + k].TexCoords, m.Faces[12 * g + (k % 2)].TexCoords, 6);
  // Each of the first blendCubes groups for which Random(blendOdds) returns 0 has all 12 of its
  // faces blended.
  for (int g = 0; g < blendCubes; ++g)
    if (Random(blendOdds) == 0)
      for (int k = 0; k < 12; ++k) m.Faces[12 * g + k].Blend = 1;
  LightMesh(m);
}

TEST_F(ModelPreview, DISABLED_CubeCluster) {
  MeshObject& m = gMesh;
  PrepareCluster(m, BuildCubeCluster(), 55, 55, 3);
  preview::Sheet sheet{3, {}};
  const MeshVector& o = Pipeline.Origin;
  for (int tick : {14550, 14750, 14950, 15150, 15300, 15450}) {
    Clear();
    const double t = tick - 9100;
    const MeshVector eye = RotateX(RotateY(RotateZ(V(0, 0, -40), o, t / 18), o, t / 12), o, t / 30);
    const MeshVector target = RotateX(RotateY(RotateZ(V(0, 0, 3), o, t / 8), o, t / 9), o, t / 14);
    SetSceneCamera(eye, target, V(0, -1, 0), V(-1.5, 0, -1), 0.1);
    Draw(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "kocak.png"));
}

TEST_F(ModelPreview, DISABLED_CubeCluster2) {
  MeshObject& m = gMesh;
  PrepareCluster(m, BuildCubeCluster2(), 55, 95, 2);
  preview::Sheet sheet{3, {}};
  const MeshVector& o = Pipeline.Origin;
  for (int tick : {23200, 23600, 24000, 24500, 25000, 25400}) {
    Clear();
    const double t = tick - 9100;
    const MeshVector eye = RotateX(RotateY(RotateZ(V(0, 0, -10), o, t / 8), o, t / 12), o, t / 10);
    const MeshVector target = RotateX(RotateY(RotateZ(V(0, 0, 40), o, t / 8), o, t / 9), o, t / 14);
    SetSceneCamera(eye, target, V(0, -1, 0), V(-2, 0, -1), 0.1);
    Draw(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "kocak2.png"));
}

TEST_F(ModelPreview, DISABLED_Logo) {
  MeshObject& m = gMesh;
  const ModelMesh logo = BuildLogo();
  ReadAse({{"zv", &logo}}, true, m, {});
  const MeshVector& o = Pipeline.Origin;
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = m.BaseVertices[i];
    v.Z += 300;
    // The base is turned 90 degrees about x and then 45 degrees about y, around z = -300.
    v = RotateY(RotateX(v, o, 90), o, 45);
    v.Z -= 300;
    m.BaseVertices[i] = v;
  }
  m.ShadingMode = 2;
  MeshPlanarMap(m, Texture(kSlotVenus));
  MeshAddLight(m, 10, 3, -1, 255, 255, 255, kLightDirectional, kLightOn);
  preview::Sheet sheet{3, {}};
  for (int tick : {25515, 25545, 25575, 25605, 25635, 25665}) {
    Clear();
    SetSceneCamera(V(0, 0, 0.01), V(0, 0, 0), V(0, -1, 0), V(-3, 0, -0.02), 0.001);
    MeshResetVertices(m);
    TurnAbout300(m, [&](MeshVector v) { return RotateX(RotateY(v, o, tick), o, -30); });
    // The normals are recomputed every frame, because the vertices move and no base normals are
    // kept.
    MeshComputeNormals(m);
    LightMesh(m);
    Draw(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "zv.png"));
}

TEST_F(ModelPreview, DISABLED_Terrain) {
  MeshObject& m = gMesh;
  Bytes bytes;
  ASSERT_TRUE(test::Ok(EncodeTerrain3sb(BuildTerrain(), &bytes)));
  ASSERT_TRUE(ParseTerrain3sb(bytes.data(), bytes.size(), "preview.3sb", m).ok());
  const int terrainVertices = m.VertexCount;
  // Swapping A and B reverses the winding of each listed face range before the normals are
  // computed from it.
  for (const FaceRange& r : kTerrainOrientationFixes)
    for (int f = r.First; f <= r.Last; ++f) std::swap(m.Faces[f].VertexA, m.Faces[f].VertexB);
  MeshComputeNormals(m);
  const ModelMesh stones = StoneCircleForFile(BuildStoneCircle());
  // The stone circle is appended after the terrain's vertices, with no centring, so the indices
  // from terrainVertices onward belong to the stones.
  ReadAse({{"stones", &stones}}, true, m, {.Append = true, .Centre = false});
  for (int i = 0; i < terrainVertices; ++i) m.BaseVertices[i].Z += 300;
  double mean[3] = {0, 0, 0};
  const int stoneCount = m.VertexCount - terrainVertices;
  // The stones' mean is summed over their vertices only, so the terrain does not pull their
  // centre.
  for (int i = terrainVertices; i < m.VertexCount; ++i) {
    mean[0] += m.BaseVertices[i].X, mean[1] += m.BaseVertices[i].Y, mean[2] += m.BaseVertices[i].Z;
  }
  for (int i = terrainVertices; i < m.VertexCount; ++i) {
    MeshVector& v = m.BaseVertices[i];
    // Each stone vertex is centred on that mean and divided by 13. Its z is negated and lowered by
    // 2.7.
    v.X = float((v.X - mean[0] / stoneCount) / 13);
    v.Y = float((v.Y - mean[1] / stoneCount) / 13);
    v.Z = float(-(v.Z - mean[2] / stoneCount) / 13 - 2.7);
    // All three normal components are negated, and Flag is kept.
    m.Normals[i] = {-m.Normals[i].X, -m.Normals[i].Y, -m.Normals[i].Z, m.Normals[i].Flag};
  }
  MeshResetVertices(m);
  AddSevenLights(m, false);
  LightMesh(m);
  preview::Sheet sheet{3, {}};
  const MeshVector& o = Pipeline.Origin;
  for (int tick : {15550, 16100, 16500, 16700, 17000, 17300, 17500, 17900, 18300, 18500, 18800, 19050}) {
    Clear();
    // At tick 15550 the eye starts at x = -19.5, and the target lies at 10 * cos(-17.64°), about
    // 9.53, on the x axis.
    MeshVector eye = V(-20 + (tick - 15500) / 100.0, 0, -2.1);
    MeshVector target = V(10 * std::cos((15501 - tick) * 0.36 * 0.017453292522), 0, -2.1);
    // The target and eye are turned about z by angles that differ by 60 degrees. At tick 15550
    // these are -1095 and -1035 degrees.
    target = RotateZ(target, o, (5500 - tick) / 10.0 - 90);
    eye = RotateZ(eye, o, (5500 - tick) / 10.0 - 30);
    SetSceneCamera(eye, target, V(0, 0, 1), V(-0.2, 0, -0.2), 0.02);
    Draw(m);
    sheet.Grab();
  }
  EXPECT_TRUE(sheet.Save(kPreviewDir + "terrain.png"));
}

}  // namespace
}  // namespace qb::mkdata
