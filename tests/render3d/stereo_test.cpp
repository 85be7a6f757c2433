// The stereo pair: eye order, the two merge rules and the buffers it leaves.
#include <algorithm>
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

}  // namespace
}  // namespace qb::test
