// Seeking on the generated pack, in this process: a show started at S, or
// sent back or forth to S while it plays, draws from there on exactly the
// pictures a show played from 0 draws on the same frame schedule, frame for
// frame. The pairs cover every scene that carries state from frame to frame,
// both sides of its boundaries, and seeks backwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "display/display.h"
#include "base/base.h"
#include "driver/driver.h"
#include "driver/seek.h"
#include "driver/timeline.h"
#include "headless_show.h"
#include "raster/raster.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

namespace qb {
namespace {

// The presented picture, depth bytes left out: the doubled frame is the
// WorkBuffer, so the WorkBuffer and the bars above and below it stand for it.
uint64_t PresentedHash() {
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](const Pixel* p, int n) {
    for (int i = 0; i < n; ++i) h = (h ^ (p[i] & 0x00FFFFFFu)) * 0x100000001b3ull;
  };
  mix(Raster.WorkBuffer, kWorkPixels);
  mix(Raster.ScreenBuffer, kScreenBarRows * kScreenWidth);
  mix(Raster.ScreenBuffer + (kScreenHeight - kScreenBarRows) * kScreenWidth, kScreenBarRows * kScreenWidth);
  return h;
}

// One run of the show loop on a schedule: which frame comes next, what each
// presented frame looked like, and an optional jump in the middle.
struct LoopRun {
  int32_t Fps = 60;
  uint64_t NextFrame = 0;
  uint64_t LastFrame = 0;             // the loop stops after presenting it
  uint64_t JumpAfter = UINT64_MAX;    // after presenting this frame ...
  uint64_t JumpTo = 0;                // ... seek to this music position
  std::map<uint64_t, uint64_t> Hashes;  // frame -> presented picture
  uint64_t Current = 0;
  SeekReport LastSeek{};
};
LoopRun R;

void BeforeFrame(void*) {
  R.Current = R.NextFrame++;
  AudioSetScheduledPosition(SchedulePosition(R.Current, R.Fps));
}

void AfterFrame(void*) {
  R.Hashes[R.Current] = PresentedHash();
  if (R.Current == R.LastFrame) Display.QuitRequested = 1;
  if (R.Current == R.JumpAfter) {
    R.LastSeek = SeekShow(R.JumpTo, R.Fps);
    R.NextFrame = R.LastSeek.FirstFrame;
  }
}

class SeekExactness : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access(QB_E2E_DATA "/.complete", F_OK) != 0) return;
    std::string why;
    ready_ = test::StartHeadlessShow(QB_E2E_DATA, why);
    ASSERT_TRUE(ready_) << why;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no data pack";
  }

  // Plays frames [first frame at or after `start`, last] (jumping once if
  // asked) and returns what was presented.
  static std::map<uint64_t, uint64_t> Play(int32_t fps, uint64_t start, uint64_t last, uint64_t jumpAfter = UINT64_MAX,
                                           uint64_t jumpTo = 0) {
    R = LoopRun{};
    R.Fps = fps;
    R.NextFrame = FirstFrameAtOrAfter(start, fps);
    R.LastFrame = last;
    R.JumpAfter = jumpAfter;
    R.JumpTo = jumpTo;
    Driver.Hooks = ShowHooks{BeforeFrame, AfterFrame, nullptr};
    Driver.StartPosition = start;
    Driver.SeekFps = fps;
    Display.QuitRequested = 0;
    AudioSetScheduledPosition(0);  // the loop entry reads the clock's start here
    RunShow();
    return R.Hashes;
  }

  static inline bool ready_ = false;
};

struct SeekCase {
  int32_t Start;  // tick the show starts at
  int32_t Until;  // last tick compared
  const char* What;
};

// Each pair starts where a frame reads state an earlier frame left.
const SeekCase kCases[] = {
    {2700, 2900, "intro fade; the sky starts turning at 2811"},
    {4501, 4560, "sky wipe: the sky angles the last turning frame left"},
    {4690, 4720, "wipe into the callout: the planet's second picture"},
    {5000, 5060, "callout with the planet pair: its light switched on"},
    {5501, 5560, "ramp: the callout's window, home depths"},
    {5900, 6010, "ramp to flight across 6000"},
    {6001, 6060, "the kept picture from its first frame"},
    {6040, 6100, "the kept picture early, where it fades slowest"},
    {6350, 6420, "kept picture, rocks recycled, tunnel scrolled"},
    {6990, 7020, "the kept picture's end, the tunnels' depth from the rocks"},
    {7150, 7320, "tunnels and rocks into the tiles"},
    {7500, 7560, "tiles: the refilled picture, tiles in flight"},
    {7929, 7990, "after the tiles"},
    {9250, 9320, "warp into the tumbling model"},
    {11450, 11520, "first interior: the tunnel texture as the tunnels left it"},
    {15550, 15620, "terrain fade-in clears the bar"},
    {15700, 15820, "the cleared bar, then the lyrics"},
    {25150, 25260, "word list, the gap at 25200, the bar cleared"},
    {26700, 26790, "the script's end"},
};

// A schedule and the last tick its cases reach (the reference show is played
// from 0 to there).
struct Schedule {
  int32_t Fps;
  int32_t LastTick;
};

void PrintTo(const Schedule& s, std::ostream* os) { *os << s.Fps << " frames per second to tick " << s.LastTick; }

class SeekPairs : public SeekExactness, public ::testing::WithParamInterface<Schedule> {};

TEST_P(SeekPairs, AStartedShowDrawsWhatAShowFromZeroDraws) {
  const Schedule s = GetParam();
  const auto ref = Play(s.Fps, 0, FirstFrameAtOrAfter(TickPosition(s.LastTick), s.Fps));
  for (const SeekCase& c : kCases) {
    if (c.Until > s.LastTick) continue;
    const uint64_t first = FirstFrameAtOrAfter(TickPosition(c.Start), s.Fps);
    const uint64_t last = FirstFrameAtOrAfter(TickPosition(c.Until), s.Fps);
    const auto got = Play(s.Fps, TickPosition(c.Start), last);
    ASSERT_EQ(got.size(), last - first + 1) << c.What;
    for (const auto& [frame, hash] : got)
      ASSERT_EQ(hash, ref.at(frame)) << c.What << ": started at tick " << c.Start << ", frame " << frame << " (tick "
                                     << ClockTickAt(Music, uint32_t(SchedulePosition(frame, s.Fps))) << ") differs";
  }

  // Seeks while the show plays, backwards and forwards, land on the same pictures.
  struct Jump {
    int32_t From, To, Until;
  };
  const Jump jumps[] = {
      {12000, 6100, 6160},    // back into the kept picture
      {6500, 4600, 4650},     // back into the wipe from the flight
      {5600, 11480, 11520},   // forwards over the tunnels into the interior
      {8000, 7400, 7450},     // back into the tiles
      {16000, 15700, 15820},  // back to before the lyrics
  };
  for (const Jump& j : jumps) {
    if (std::max(j.From, j.Until) > s.LastTick) continue;
    const uint64_t from = FirstFrameAtOrAfter(TickPosition(j.From), s.Fps);
    const uint64_t last = FirstFrameAtOrAfter(TickPosition(j.Until), s.Fps);
    const auto got = Play(s.Fps, TickPosition(j.From), last, from, TickPosition(j.To));
    for (uint64_t k = FirstFrameAtOrAfter(TickPosition(j.To), s.Fps); k <= last; ++k)
      ASSERT_EQ(got.at(k), ref.at(k)) << "seek from " << j.From << " to " << j.To << ": frame " << k << " differs";
  }
}

// 60: the default; 100: every tick a frame (the golden frames' schedule); 25:
// four ticks a frame.
INSTANTIATE_TEST_SUITE_P(Schedules, SeekPairs,
                         ::testing::Values(Schedule{60, 26790}, Schedule{100, 12000}, Schedule{25, 26790}),
                         [](const auto& info) { return std::to_string(info.param.Fps) + "fps"; });

}  // namespace
}  // namespace qb
