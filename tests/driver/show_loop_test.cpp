// The show loop on the headless display with nothing drawn, and the
// preparation before it: how they end.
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
  bool Clocked = true;   // the hook moves the clock; false: it reads where a seek left it
  int EscapeAfter = -1;  // frames; -1: never
  int PauseAt = -1;      // pictures: Space pressed as this one is presented; -1: never
  int CloseAt = -1;      // pictures: the window closed as this one is presented, a seek key pending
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
    o.FrameSink = [](const Pixel* picture, void*) {
      W.Pictures.push_back(picture);
      const int n = int(W.Pictures.size());
      if (n == W.PauseAt) ++Display.Input.Pauses;
      if (n == W.CloseAt) {
        ++Display.Input.SeekSteps;
        Display.CloseRequested = Display.QuitRequested = 1;  // what the pump does on a close request
      }
    };
    DisplayConfigure(o);
    ASSERT_TRUE(DisplayOpen(640, 480).ok());
    Driver = DriverState{};
    Driver.Hooks.BeforeFrame = [](void*) {
      if (!W.Clocked) return;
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

// A close request ends the show at once, playing or paused: keys pending
// with it (a seek) are not acted on, and nothing more is presented.
TEST_F(ShowLoop, ACloseRequestEndsTheShowWithoutActingOnPendingKeys) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    ViewerReset();
    AudioSetScheduledPosition(0);
    W = LoopWatch{};
    W.Step = 1764 * 10;
    W.PauseAt = paused ? 1 : -1;
    W.CloseAt = 3;
    Display.CloseRequested = Display.QuitRequested = 0;
    RunShow();
    EXPECT_EQ(W.Pictures.size(), 3u);
    EXPECT_EQ(Driver.Phase, ShowPhase::Done);
    EXPECT_EQ(TakeViewerInput().SeekSteps, 1) << "the pending seek was acted on";
    EXPECT_EQ(ViewerHoldsTheFrame(), paused);
  }
  ViewerReset();
}

// The viewer's commands as the keys, the bar and the page give them: paused,
// frame steps land on the 60 Hz schedule's neighbouring frames and each is
// drawn once; a drag of the timeline holds the pictures to it and lets go
// with the button; the volume steps by 10%, a change of it unmutes.
TEST_F(ShowLoop, TheViewersCommandsStepSeekScrubAndSetTheVolume) {
  ViewerReset();
  W.Step = 1764 * 10;
  ShowBegin();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ShowStep());
  ASSERT_EQ(W.Ticks.back(), 20);
  Display.Input.Pauses = 1;
  ASSERT_TRUE(ShowStep());  // tick 30, then paused
  W.Clocked = false;        // the clock stands where the viewer puts it
  ASSERT_TRUE(Display.Status.Paused);
  auto act = [](auto ask) {  // the command, then the frame drawn for it
    ask(Display.Input);
    ASSERT_TRUE(ShowStep());  // the held picture again; the command acted on after it
    ASSERT_TRUE(ShowStep());  // the new moment, drawn once
  };
  const struct {
    int32_t Steps, Want;
  } steps[] = {{1, 31}, {1, 33}, {-3, 28}, {-1, 26}};
  for (const auto& c : steps) {
    const size_t drawn = W.Ticks.size();
    act([&](ViewerInput& in) { in.FrameSteps = c.Steps; });
    EXPECT_EQ(W.Ticks.size(), drawn + 1) << "one frame drawn";
    EXPECT_EQ(W.Ticks.back(), c.Want) << c.Steps;
  }
  act([](ViewerInput& in) {
    in.Scrubbing = in.Scrubbed = true;
    in.SeekTo = 5000;
  });
  EXPECT_EQ(W.Ticks.back(), 5000);
  Display.Input.SetPaused = 0;  // goes on ... but not while the drag holds the pictures
  ASSERT_TRUE(ShowStep());
  EXPECT_TRUE(ViewerHoldsTheFrame());
  act([](ViewerInput& in) {
    in.Scrubbing = false;
    in.SeekTo = 7000;
  });
  EXPECT_EQ(W.Ticks.back(), 7000);
  EXPECT_FALSE(ViewerHoldsTheFrame()) << "let go, playing";
  EXPECT_FALSE(Display.Status.Paused);

  Display.Input.FrameSteps = 5;  // while playing: no step
  const size_t drawn = W.Ticks.size();
  ASSERT_TRUE(ShowStep());
  ASSERT_TRUE(ShowStep());
  EXPECT_EQ(W.Ticks.size(), drawn + 2);
  EXPECT_EQ(W.Ticks.back(), 7000) << "the clock stands: no seek was made";

  EXPECT_EQ(Display.Status.Volume, 100);
  const struct {
    ViewerInput Ask;
    int32_t Volume;
    bool Muted;
  } volumes[] = {
      {{.VolumeSteps = -3}, 70, false}, {{.Mutes = 1}, 70, true},        {{.VolumeSteps = 1}, 80, false},
      {{.Volume = 130}, 100, false},    {{.SetMuted = 1}, 100, true},    {{.Mutes = 2}, 100, true},
      {{.Volume = 5}, 5, false},        {{.VolumeSteps = -1}, 0, false},
  };
  for (const auto& v : volumes) {
    Display.Input = v.Ask;
    ASSERT_TRUE(ShowStep());
    EXPECT_EQ(Display.Status.Volume, v.Volume);
    EXPECT_EQ(Display.Status.Muted, v.Muted);
  }
  ViewerReset();
}

// The opening picture is on screen while the scenes are prepared: a close
// request there stops the preparation before its next step (here the first,
// which would have failed on the missing data folder).
TEST_F(ShowLoop, ACloseRequestStopsThePreparationBeforeItsNextStep) {
  SetDataDir("/nonexistent/qb-no-pack");
  Display.CloseRequested = Display.QuitRequested = 1;
  const Status s = PrepareScenes();
  EXPECT_TRUE(s.ok()) << s.Message;
  Display.CloseRequested = 0;
  EXPECT_EQ(PrepareScenes().Code, kErrFileNotFound) << "without the request the first step reads its file";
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
