// Seeking, watched through the Timeline table without drawing anything: which
// frames of the schedule are drawn, what the frames not drawn leave to be done,
// and the fall-back of a kept picture whose two tracks never meet. Whether the
// pictures come out exact is the end-to-end seek test's business.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "driver/seek.h"
#include "driver/timeline.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "scenes/shared.h"
#include "sound/sound.h"

namespace qb {
namespace {

std::vector<std::string> Calls;

template <int N>
void Scene() {
  Calls.push_back(SceneName(SceneId(N)));
}

class SeekSpy : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Timeline;
    Calls.clear();
    RasterInit();
    PipelineInit();
    AssetsInit();
    AllocateTexture(kSlotTunnel);
    AllocateTexture(kSlotSpare);
    MeshInit(Shared.StarField, kShadeSmooth, kFillDepthTested);
    MeshInit(Shared.StarSphere, kShadeSmooth, kFillDepthTested);
    MeshInit(Shared.PlanetSphere, kShadeSmooth, kFillDepthTested);
    Show = ShowState{};
    SoundReset();
    AudioSelectOutput(AudioOutput::Schedule);
    AudioSetScheduledPosition(0);
    ClockInit(Music, 100.0);
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((Timeline.Scenes[I] = Scene<int(I)>), ...);
    }(std::make_index_sequence<kSceneCount>());
    // Each frame starts with layer 1: a clear, or the darkening of the kept picture.
    Timeline.FillBuffer = [](Pixel* b, Pixel) {
      if (b == Raster.WorkBuffer) Calls.push_back("frame");
    };
    Timeline.FadeBuffer = [](Pixel*, Pixel f) { Calls.push_back(f == 0x00CACACA ? "frame" : "fade"); };
    Timeline.CrossfadeBuffers = [](const Pixel*, const Pixel*, Pixel*, uint8_t) {};
    Timeline.CopyBuffer = [](Pixel*, const Pixel*) {};
    Timeline.SetDepthBytes = [](Pixel*, uint8_t) {};
    Timeline.WriteText = [](std::string_view t, int16_t, int16_t, int16_t) {
      Calls.push_back("text \"" + std::string(t) + "\"");
    };
    Timeline.ClearScreenBuffer = [] { Calls.push_back("clear bar"); };
    Timeline.RefillScreenTexture = [] { Calls.push_back("refill"); };
    SeekRememberStart();
  }
  void TearDown() override { Timeline = saved_; }

  static int Count(const std::string& call) { return int(std::count(Calls.begin(), Calls.end(), call)); }
  TimelineOps saved_;
};

TEST(SeekSchedule, FirstFrameAtOrAfterAPosition) {
  struct Case {
    uint64_t Position;
    int32_t Fps;
    uint64_t Frame;
  };
  const Case cases[] = {
      {0, 60, 0},
      {1, 60, 1},
      {2940, 60, 1},  // exactly on frame 1
      {2941, 60, 2},
      {TickPosition(1), 60, 1},
      {TickPosition(6000), 60, 3600},
      {TickPosition(6001), 60, 3601},
      {TickPosition(6001), 100, 6001},
      {TickPosition(6001), 25, 1501},
      {TickPosition(26791), 7, 1876},
  };
  for (const Case& c : cases) {
    const uint64_t k = FirstFrameAtOrAfter(c.Position, c.Fps);
    EXPECT_EQ(k, c.Frame) << c.Position << " at " << c.Fps;
    EXPECT_GE(SchedulePosition(k, c.Fps), c.Position);
    if (k > 0) {
      EXPECT_LT(SchedulePosition(k - 1, c.Fps), c.Position);
    }
  }
}

// Frames drawn in full: the two before the target, and for the tiles the
// frame that refilled their picture with the one before it.
TEST_F(SeekSpy, DrawsOnlyTheFramesLaterFramesRead) {
  struct Case {
    int32_t Tick;
    int Frames;
    int Refills;
  };
  const Case cases[] = {
      {0, 0, 0}, {1, 1, 0}, {3000, 2, 0}, {7200, 2, 2}, {7500, 4, 2}, {7930, 2, 0}, {20000, 2, 0},
  };
  for (const Case& c : cases) {
    Calls.clear();
    const SeekReport r = SeekShow(TickPosition(c.Tick), 60);
    EXPECT_EQ(Count("frame"), c.Frames) << c.Tick;
    EXPECT_EQ(Count("refill"), c.Refills) << c.Tick;
    EXPECT_EQ(r.DrawnFrames, uint32_t(c.Frames)) << c.Tick;
    EXPECT_EQ(r.DryFrames + r.DrawnFrames, r.FirstFrame) << c.Tick;
  }
}

// What the frames not drawn leave: the last text bar call, made once before
// the first frame that is drawn; before any bar call, the bar as at the start.
TEST_F(SeekSpy, TheLastBarCallOfTheFramesNotDrawnIsMadeOnce) {
  SeekShow(TickPosition(15700), 60);  // the terrain's fade-in cleared the bar; nothing wrote it since
  ASSERT_GE(Calls.size(), 2u);
  EXPECT_EQ(Calls[0], "clear bar");  // the start
  EXPECT_EQ(Calls[1], "text \"\"");
  EXPECT_EQ(Count("text \"\""), 1);

  Calls.clear();
  SeekShow(TickPosition(25202), 100);  // the word list's last line, then the gap at 25200
  ASSERT_GE(Calls.size(), 2u);
  EXPECT_EQ(Calls[1], "text \"" + std::string(kWordList[WordListLine(25199)]) + "\"");
}

// With passes that do nothing the kept picture's two tracks never meet, so
// the replay goes back further until it starts at the frame that cleared it.
TEST_F(SeekSpy, AKeptPictureThatNeverSettlesIsReplayedFromItsClearing) {
  const SeekReport r = SeekShow(TickPosition(6500), 60);
  EXPECT_GT(r.Attempts, 1u);
  EXPECT_EQ(r.KeptFrom, FirstFrameAtOrAfter(TickPosition(6000), 60));
  // A target whose frame clears the picture needs no replay.
  EXPECT_EQ(SeekShow(TickPosition(7001), 60).KeptFrom, UINT64_MAX);
}

}  // namespace
}  // namespace qb
