// The show loop on the headless display with nothing drawn: how it ends.
#include <gtest/gtest.h>

#include <vector>

#include "display/display.h"
#include "driver/driver.h"
#include "driver/timeline.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

namespace qb {
namespace {

struct LoopWatch {
  uint64_t Position = 0;
  uint64_t Step = 0;
  int EscapeAfter = -1;  // frames; -1: never
  int Frames = 0;
  std::vector<int32_t> Ticks;
  std::vector<const Pixel*> Pictures;
};
LoopWatch W;

void Nothing() {}

class ShowLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Timeline;
    for (auto& scene : Timeline.Scenes) scene = Nothing;
    Timeline.FillBuffer = [](Pixel*, Pixel) {};
    Timeline.FadeBuffer = [](Pixel*, Pixel) {};
    Timeline.CrossfadeBuffers = [](const Pixel*, const Pixel*, Pixel*, uint8_t) {};
    Timeline.CopyBuffer = [](Pixel*, const Pixel*) {};
    Timeline.SetDepthBytes = [](Pixel*, uint8_t) {};
    Timeline.WriteText = [](std::string_view, int16_t, int16_t, int16_t) {};
    Timeline.ClearScreenBuffer = [] {};
    Timeline.RefillScreenTexture = [] {};
    RasterInit();
    PipelineInit();
    AssetsInit();
    SoundReset();
    AudioSelectOutput(AudioOutput::Schedule);
    AudioSetScheduledPosition(0);
    ClockInit(Music, 100.0);
    W = LoopWatch{};
    DisplayOptions o = DefaultDisplayOptions();
    o.Backend = DisplayBackend::Headless;
    o.FrameSink = [](const Pixel* picture, void*) { W.Pictures.push_back(picture); };
    DisplayConfigure(o);
    ASSERT_TRUE(DisplayOpen(640, 480).ok());
    Driver = DriverState{};
    Driver.Hooks.BeforeFrame = [](void*) {
      AudioSetScheduledPosition(W.Position);
      W.Position += W.Step;
    };
    Driver.Hooks.AfterFrame = [](void*) {
      W.Ticks.push_back(Show.Tick);
      if (++W.Frames == W.EscapeAfter) Display.QuitRequested = 1;
    };
  }
  void TearDown() override {
    Timeline = saved_;
    DisplayClose();
  }
  TimelineOps saved_;
};

TEST_F(ShowLoop, EndsAfterTheFirstFramePastTheScriptWithOneClosingPicture) {
  W.Step = 1764 * 1000;  // 1000 ticks a frame
  RunShow();
  // Frames at ticks 0, 1000, ..., 26000, then 27000 (past 26791: drawn, then
  // the loop ends), then the end phase with the doubled tick.
  ASSERT_EQ(W.Ticks.size(), 29u);
  EXPECT_EQ(W.Ticks[27], 27000);
  EXPECT_EQ(W.Ticks[28], 56000);
  EXPECT_EQ(W.Pictures[27], Raster.ScreenBuffer);
  EXPECT_EQ(W.Pictures[28], Assets.ClosePicture);
  EXPECT_EQ(Driver.Phase, ShowPhase::Done);
}

// A caller that owns the frame loop (the browser) steps it: one picture per
// step, false with the last, and nothing more however often it is called.
TEST_F(ShowLoop, SteppingPresentsOneFramePerStepAndStopsForGood) {
  W.Step = 1764 * 1000;
  ShowBegin();
  int stepsGoingOn = 0;
  while (ShowStep()) {
    ++stepsGoingOn;
    ASSERT_EQ(W.Pictures.size(), size_t(stepsGoingOn)) << "step " << stepsGoingOn;
    ASSERT_LT(stepsGoingOn, 100) << "the show does not end";
  }
  EXPECT_EQ(stepsGoingOn, 28);  // 29 frames, the closing picture's is the last
  EXPECT_EQ(Driver.Phase, ShowPhase::Done);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(ShowStep());
  EXPECT_EQ(W.Pictures.size(), 29u);
  EXPECT_EQ(W.Pictures.back(), Assets.ClosePicture);
}

TEST_F(ShowLoop, EscapeEndsTheShowWithoutTheClosingPicture) {
  W.Step = 1764 * 10;
  W.EscapeAfter = 3;
  RunShow();
  EXPECT_EQ(W.Frames, 3);
  for (const Pixel* p : W.Pictures) EXPECT_NE(p, Assets.ClosePicture);
}

TEST_F(ShowLoop, LoopEntryCamera) {
  Pipeline.EyeShift = 0.1;
  W.EscapeAfter = 1;
  RunShow();
  EXPECT_EQ(Pipeline.WindowScaleX, 0.1);
  EXPECT_EQ(Pipeline.WindowScaleY, 0.5);
  EXPECT_FLOAT_EQ(Pipeline.ProjectionCentre.X, -0.1f);
  EXPECT_FLOAT_EQ(Pipeline.ProjectionCentre.Z, -0.1f);
  EXPECT_FLOAT_EQ(Pipeline.ViewTarget.Y, -50.0f);
  EXPECT_FLOAT_EQ(Pipeline.ViewPoint.Z, -10.0f);
}

}  // namespace
}  // namespace qb
