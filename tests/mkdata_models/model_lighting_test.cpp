// The pack's two lit show-pieces in their own scenes' light: the holed cube,
// lit once at load time by the normals of its file, and the logo, relit
// every frame from normals the scene computes. Both go through the scenes'
// own preparation and frame routines, on textures of full red, so that a
// pixel's red is the shade the scene gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "mkdata.h"
#include "models_test_support.h"
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb::mkdata {
namespace {

class SceneLight : public testing::ModelTest {
 protected:
  static void SetUpTestSuite() {
    Dir = (std::filesystem::temp_directory_path() / ("quellbrand-light-" + std::to_string(getpid()))).string();
    const Status written = WriteModels(Dir);
    Written = written.ok();
    Error = written.Message;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(Dir); }

  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_TRUE(Written) << Error;
    SetDataDir(Dir);
    for (int slot : testing::kModelSlots) std::fill_n(Texture(slot), kTexturePixels, MakePixel(0, 0, 255, 0));
    FillBuffer(Raster.ScratchBuffer, kBlackFar);
    Show = ShowState{};
  }

  static inline std::string Dir, Error;
  static inline bool Written = false;
};

// ---------------------------------------------------------------------------
// Holed cube
// ---------------------------------------------------------------------------

MeshVector Minus(const MeshVector& a, const MeshVector& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z, 0}; }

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
    const MeshVector cross =
        CrossProduct(Minus(m.BaseVertices[face.VertexB], a), Minus(m.BaseVertices[face.VertexC], a));
    const MeshVector n = NormalizeVector(cross);
    size_t d = 0;
    while (d < axes.size() && std::fabs(DotProduct(axes[d].Normal, n)) < 0.99f) ++d;
    if (d == axes.size()) axes.push_back({n, {}});
    int top = 0;
    for (const auto& corner : face.CornerColors) top = std::max(top, int(corner[0]));
    axes[d].Brightest.push_back(top);
    const int du1 = face.TexCoords[1][0] - face.TexCoords[0][0], dv1 = face.TexCoords[1][1] - face.TexCoords[0][1];
    const int du2 = face.TexCoords[2][0] - face.TexCoords[0][0], dv2 = face.TexCoords[2][1] - face.TexCoords[0][1];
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
    EXPECT_GE(axes[d].TexelArea / axes[d].Area, densest / 2) << "the sides on axis " << d << " smear the texture";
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
    const MeshVector ab = Minus(m.BaseVertices[face.VertexB], a), ac = Minus(m.BaseVertices[face.VertexC], a);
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
