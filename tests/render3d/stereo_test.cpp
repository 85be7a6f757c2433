// The stereo pair: eye order, the two merge rules and the buffers it leaves.
#include <algorithm>
#include <random>
#include <vector>

#include "render3d_test_support.h"

namespace qb::test {
namespace {

using Stereo = PipelineTest;

struct MergeCase {
  const char* name;
  Pixel first;   // what the first eye left (over the lower layers)
  Pixel second;  // what the second eye drew over black
  Pixel adding, replacing;
};

TEST_F(Stereo, SecondEyeRedBecomesBlue) {
  const MergeCase cases[] = {
      {"only the first eye drew", MakePixel(50, 100, 200, 9), kBlackFar,
       MakePixel(50, 100, 200, 9), MakePixel(0, 100, 200, 9)},
      {"only the second eye drew", kBlackFar, MakePixel(30, 20, 180, 4),
       MakePixel(180, 0, 0, 255), MakePixel(180, 0, 0, 255)},
      {"both, adding saturates", MakePixel(200, 1, 2, 3), MakePixel(0, 0, 100, 0),
       MakePixel(255, 1, 2, 3), MakePixel(100, 1, 2, 3)},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const StereoMerge merge : {StereoMerge::Adding, StereoMerge::Replacing}) {
      FillBuffer(Raster.WorkBuffer, c.first);
      StereoBeginSecondEye();
      EXPECT_EQ(Raster.ScratchBuffer[123], c.first);
      EXPECT_EQ(Raster.WorkBuffer[123], kBlackFar);
      FillBuffer(Raster.WorkBuffer, c.second);
      StereoFinish(merge);
      const Pixel expected = merge == StereoMerge::Adding ? c.adding : c.replacing;
      EXPECT_EQ(Raster.WorkBuffer[0], expected);
      EXPECT_EQ(Raster.WorkBuffer[kWorkPixels - 1], expected);
      EXPECT_EQ(Raster.ScratchBuffer[0], kBlackFar);
      EXPECT_EQ(Raster.ScratchBuffer[kWorkPixels - 1], kBlackFar);
    }
  }
}

// Every pixel of the first eye's frame moves to the ScratchBuffer and the
// WorkBuffer is cleared, whatever the frames hold.
TEST_F(Stereo, BeginningTheSecondEyeMovesEveryPixel) {
  std::vector<Pixel> first(kWorkPixels);
  for (Pixel& p : first) p = Random(0xFFFFFFFFu);
  std::copy(first.begin(), first.end(), Raster.WorkBuffer);
  FillBuffer(Raster.ScratchBuffer, MakePixel(1, 2, 3, 4));
  StereoBeginSecondEye();
  EXPECT_EQ(std::vector<Pixel>(Raster.ScratchBuffer, Raster.ScratchBuffer + kWorkPixels), first);
  EXPECT_EQ(std::vector<Pixel>(Raster.WorkBuffer, Raster.WorkBuffer + kWorkPixels),
            std::vector<Pixel>(kWorkPixels, kBlackFar));
}

// Content that draws a red dot where the current eye sees the origin and
// records the eye offset it ran with.
std::vector<float> eyesSeen;
void DrawDotAtOrigin() {
  eyesSeen.push_back(Pipeline.ProjectionCentre.X);
  SetCamera();
  MeshObject& m = TestMesh();
  MeshInit(m, kShadeUnlit, kFillDepthTested);
  MeshAddVertex(m, 0, 0, 0);
  TransformMesh(m);
  const ScreenPoint p = m.ScreenPoints[0];
  Raster.WorkBuffer[p.Y * kWorkWidth + p.X] = MakePixel(0, 0, 200, 0);
}

TEST_F(Stereo, PairDrawsLeftEyeThenRightEyeAndFoldsThem) {
  PipelineState& p = Pipeline;
  p.ViewPoint = MeshVector{0, 0, -10, 0};
  p.ViewTarget = MeshVector{0, 0, 0, 0};
  p.ViewUp = MeshVector{0, -1, 0, 0};
  p.ProjectionCentre = MeshVector{0, 0, -1, 0};
  p.WindowScaleX = p.WindowScaleY = 0.1;  // 1.6 x 1 window: a wide eye offset in pixels
  eyesSeen.clear();
  FillBuffer(Raster.WorkBuffer, MakePixel(7, 8, 9, 255));  // lower layers stay under eye 1
  StereoPair(DrawDotAtOrigin, 0.05, StereoMerge::Adding);
  ASSERT_EQ(eyesSeen.size(), 2u);
  EXPECT_EQ(eyesSeen[0], -0.05f);
  EXPECT_EQ(eyesSeen[1], 0.05f);
  EXPECT_EQ(p.ProjectionCentre.X, 0.05f) << "the second eye's camera stays in force";
  // The left eye sees the origin right of centre: 320 * 0.05 / (1.6 * 12) = 0.83 px.
  const Pixel left = Raster.WorkBuffer[100 * kWorkWidth + 161];
  const Pixel right = Raster.WorkBuffer[100 * kWorkWidth + 159];
  EXPECT_EQ(left, MakePixel(0, 0, 200, 0)) << "first eye keeps its red, green and depth";
  EXPECT_EQ(right, MakePixel(7 + 200, 8, 9, 255)) << "second eye's red lands in blue";
  EXPECT_EQ(Raster.WorkBuffer[0], MakePixel(7, 8, 9, 255));
  EXPECT_EQ(Raster.ScratchBuffer[100 * kWorkWidth + 161], kBlackFar);
}

TEST_F(Stereo, ZeroOffsetAddsEachPixelsRedIntoItsBlue) {
  FillBuffer(Raster.WorkBuffer, MakePixel(20, 0, 100, 0));
  StereoPair([] { FillBuffer(Raster.WorkBuffer, MakePixel(20, 0, 100, 0)); }, 0.0,
             StereoMerge::Adding);
  EXPECT_EQ(Raster.WorkBuffer[500], MakePixel(120, 0, 100, 0));
}

// ---------------------------------------------------------------------------
// The second eye taking over what the first recorded
// ---------------------------------------------------------------------------

// A mesh of many small faces and some large ones, seen from in front: faces
// of one row, off-screen corners, two face textures changing from face to
// face (also on faces that draw nothing), additive faces, faces naming
// missing vertices, random corner colours.
void BuildPairMesh(MeshObject& m, std::mt19937& rng, bool withClipping) {
  MeshInit(m, kShadeSmooth, kFillDepthTested);
  // A jittered grid far enough away that neighbouring vertices are a pixel
  // or two apart on the screen, so that many faces lie on one row.
  constexpr int kColumns = 24, kRows = 16;
  for (int v = 0; v < kColumns * kRows; ++v) {
    const float jitterX = float(int(rng() % 100)) * 0.004f, jitterY = float(int(rng() % 100)) * 0.004f;
    const float z = withClipping && v % 50 == 0 ? -13.0f : 40 + float(int(rng() % 100)) * 0.05f;
    AddVertices(m, {{float(v % kColumns) - kColumns / 2 + jitterX, float(v / kColumns) - kRows / 2 + jitterY, z, 0}});
  }
  const int vertices = m.VertexCount;
  const Pixel* textures[2] = {SolidTexture(MakePixel(90, 160, 250, 0)), SolidTexture(MakePixel(250, 40, 120, 0))};
  m.HasTexture = 1;
  m.Texture = textures[0];
  for (int f = 0; f < 1200; ++f) {
    const int a = int(rng() % vertices);
    // Mostly grid neighbours (small faces), some across the grid.
    const int b = f % 20 == 0 ? int(rng() % vertices) : (a + 1) % vertices;
    const int c = f % 20 == 0 ? int(rng() % vertices) : (a + kColumns * int(rng() % 2) + int(rng() % 2)) % vertices;
    MeshAddFace(m, int16_t(a), int16_t(f % 97 == 0 ? vertices + 3 : b), int16_t(c));
    MeshFace& face = m.Faces[f];
    if (rng() % 3 == 0) {
      face.HasFaceTexture = 1;
      face.FaceTexture = textures[rng() % 2];
    }
    face.Blend = rng() % 11 == 0;
    for (auto& corner : face.CornerColors)
      for (uint8_t& channel : corner) channel = uint8_t(rng());
    for (auto& uv : face.TexCoords)
      for (uint8_t& t : uv) t = uint8_t(rng());
  }
}

void SetPairEye(float eyeX) {
  Pipeline.ViewPoint = {0, 0, -6, 0};
  Pipeline.ViewTarget = {0, 0, 0, 0};
  Pipeline.ViewUp = {0, -1, 0, 0};
  Pipeline.ProjectionCentre = {eyeX, 0, -6, 0};
  Pipeline.WindowScaleX = Pipeline.WindowScaleY = 2;
  SetCamera();
}

struct PairResult {
  std::vector<Pixel> left, right;
  double nearDepth, farDepth;
  const Pixel* texture;
};

// Left eye into the ScratchBuffer, right eye into the WorkBuffer, from a
// fresh raster each time; `change` runs between the eyes.
template <typename Draw>
PairResult DrawPair(MeshObject& m, Draw&& draw, void (*change)(MeshObject&)) {
  StartEngine();
  FillBuffer(Raster.WorkBuffer, kBlackFar);
  FillBuffer(Raster.ScratchBuffer, kBlackFar);
  SetRenderTarget(kWorkWidth, kWorkHeight, Raster.ScratchBuffer);
  SetPairEye(-3);
  draw(m, true);
  if (change != nullptr) change(m);
  SetRenderTarget(kWorkWidth, kWorkHeight, Raster.WorkBuffer);
  SetPairEye(3);
  draw(m, false);
  return {std::vector<Pixel>(Raster.ScratchBuffer, Raster.ScratchBuffer + kWorkPixels),
          std::vector<Pixel>(Raster.WorkBuffer, Raster.WorkBuffer + kWorkPixels), Pipeline.NearDepth,
          Pipeline.FarDepth, Raster.CurrentTexture};
}

// Both eyes drawn in full and the second eye taken over from the first give
// the same pictures, depth range and current texture: when nothing changed
// between the eyes (the record is used), when a vertex moved in depth or
// along the screen's rows (it must not be), and when the first eye clipped.
TEST_F(Stereo, TheSecondEyeTakingOverTheFirstEyesWorkDrawsTheSamePair) {
  static SecondEyeRecord record;
  struct Case {
    const char* name;
    bool withClipping;
    void (*change)(MeshObject&);
    bool recorded;
  };
  const Case cases[] = {
      {"unchanged", false, nullptr, true},
      {"a vertex moved in depth", false, [](MeshObject& m) { m.Vertices[7].Z += 0.5f; }, true},
      {"the vertices moved up", false,
       [](MeshObject& m) {
         for (int v = 0; v < m.VertexCount; ++v) m.Vertices[v].Y += 0.3f;
       },
       true},
      {"clipped by the near plane", true, nullptr, false},
  };
  for (int seed = 1; seed <= 4; ++seed) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
      MeshObject& m = TestMesh();
      std::mt19937 rng(seed);
      BuildPairMesh(m, rng, c.withClipping);
      const PairResult full = DrawPair(
          m,
          [](MeshObject& mesh, bool) {
            TransformMesh(mesh);
            DrawMesh(mesh);
          },
          c.change);
      rng.seed(seed);
      BuildPairMesh(m, rng, c.withClipping);
      int drawnFaces = 0;
      const PairResult shared = DrawPair(
          m,
          [&drawnFaces](MeshObject& mesh, bool first) {
            if (first) {
              TransformAndDrawFirstEye(mesh, record);
              drawnFaces = record.Mesh != nullptr ? record.DrawnCount : -1;
            } else {
              TransformAndDrawSecondEye(mesh, record);
            }
          },
          c.change);
      EXPECT_EQ(record.Mesh != nullptr, c.recorded);
      if (c.recorded) {
        EXPECT_GT(drawnFaces, 0);
        EXPECT_LT(drawnFaces, m.FaceCount) << "some faces must be left out for the record to be worth it";
      }
      EXPECT_NE(std::count(full.right.begin(), full.right.end(), kBlackFar), kWorkPixels) << "the right eye drew";
      EXPECT_TRUE(shared.left == full.left);
      EXPECT_TRUE(shared.right == full.right);
      EXPECT_EQ(shared.nearDepth, full.nearDepth);
      EXPECT_EQ(shared.farDepth, full.farDepth);
      EXPECT_EQ(shared.texture, full.texture);
    }
  }
}

}  // namespace
}  // namespace qb::test
