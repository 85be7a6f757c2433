// The viewer's controls while playing: pause, seeks by five seconds and by
// scene, back to the start, and the information and help overlays. The keys
// come from the display; the show goes on from the new moment as a seek on
// the player's schedule leaves it, and the soundtrack with it.
#include <algorithm>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "display/display.h"
#include "driver/driver.h"
#include "driver/seek.h"
#include "driver/timeline.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

namespace qb {

namespace {

constexpr int32_t kSeekStepTicks = 5 * kTicksPerSecond;    // Left and Right
constexpr int32_t kSceneBackGraceTicks = kTicksPerSecond;  // Page Up this soon after a scene's start goes to the one before
constexpr int64_t kFpsPeriodNs = 500000000;                // the overlay's rate is counted over half a second
constexpr size_t kKeyColumn = 20;                          // where a key's explanation starts

struct ViewerState {
  bool Paused;
  bool ShowFrameOnce;  // paused after a seek: the new moment is drawn once
  bool Info;
  bool Help;
  int64_t RateStartNs;
  uint32_t RateFrames;
  double FramesPerSecond;
};
ViewerState Viewer;

// Short enough to fit the overlay beside the key column (50 characters).
constexpr KeyHelp kKeys[] = {
    {"Space", "pause and go on"},
    {"Left, Right", "back, forward 5 seconds"},
    {"Page Up, Page Down", "the previous, the next scene"},
    {"Home", "back to the start"},
    {"I", "time, tick, scene, frame rate"},
    {"F1, H", "these keys"},
    {"G", "the next glasses mode"},
    {"F12", "save the picture"},
    {"Alt+Enter", "fullscreen or window"},
    {"Escape", "end the show"},
};

// The overlay's text is put together in place every frame, with no
// allocation: appends cut at the capacity.
struct OverlayText {
  char Text[kOverlayCapacity];
  size_t Length;

  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (Length >= sizeof Text - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(Text + Length, sizeof Text - Length, format, args);
    va_end(args);
    if (n > 0) Length = std::min(sizeof Text - 1, Length + size_t(n));
  }
};

// The scene showing at a tick: the last mark at or before it.
int SceneAt(int32_t tick, const SceneMark* marks, int count) {
  int scene = 0;
  for (int m = 0; m < count; ++m)
    if (marks[m].Tick <= tick) scene = m;
  return scene;
}

int32_t SceneStepTarget(int32_t tick, int32_t steps) {
  const SceneMark* marks = nullptr;
  const int count = TimelineSceneMarks(&marks);
  for (; steps > 0; --steps) {
    const int next = SceneAt(tick, marks, count) + 1;
    if (next >= count) break;
    tick = marks[next].Tick;
  }
  for (; steps < 0; ++steps) {
    int scene = SceneAt(tick, marks, count);
    if (tick - marks[scene].Tick < kSceneBackGraceTicks && scene > 0) --scene;
    tick = marks[scene].Tick;
  }
  return tick;
}

void SeekTo(int32_t tick) {
  tick = std::clamp(tick, 0, kLastScriptTick);
  const uint64_t position = ClockTickPosition(Music, tick);
  SeekShow(position, Driver.SeekFps);
  SeekMusic(position);
  Viewer.ShowFrameOnce = Viewer.Paused;
}

void UpdateOverlay() {
  OverlayText o{};
  if (Viewer.Info) {
    const SceneMark* marks = nullptr;
    const int count = TimelineSceneMarks(&marks);
    o.Add("%s of %s   tick %d\n", TickClockText(Show.Tick).Text, TickClockText(kLastScriptTick).Text, int(Show.Tick));
    o.Add("scene: %s\n", marks[SceneAt(Show.Tick, marks, count)].Title);
    o.Add("%.1f frames per second\n", Viewer.FramesPerSecond);
    o.Add("glasses: %s%s\n", GlassesName(Display.View), Viewer.Paused ? "   paused" : "");
  }
  if (Viewer.Help) {
    if (o.Length > 0) o.Add("\n");
    for (const KeyHelp& k : kKeys) o.Add("%-*s%s\n", int(kKeyColumn), k.Keys, k.What);
  }
  SetOverlay(std::string_view(o.Text, o.Length));
}

void CountFrame() {
  const int64_t now = MonotonicNs();
  if (Viewer.RateStartNs == 0) Viewer.RateStartNs = now;
  ++Viewer.RateFrames;
  if (now - Viewer.RateStartNs >= kFpsPeriodNs) {
    Viewer.FramesPerSecond = double(Viewer.RateFrames) * 1e9 / double(now - Viewer.RateStartNs);
    Viewer.RateStartNs = now;
    Viewer.RateFrames = 0;
  }
}

}  // namespace

void ViewerReset() { Viewer = ViewerState{}; }

const KeyHelp* ViewerKeys(int& count) {
  count = int(std::size(kKeys));
  return kKeys;
}

bool ViewerHoldsTheFrame() {
  if (!Viewer.ShowFrameOnce) return Viewer.Paused;
  Viewer.ShowFrameOnce = false;
  return false;
}

void ViewerAfterFrame() {
  CountFrame();
  const ViewerInput in = TakeViewerInput();
  if (in.Infos % 2) Viewer.Info = !Viewer.Info;
  if (in.Helps % 2) Viewer.Help = !Viewer.Help;
  if (in.Pauses % 2) {
    Viewer.Paused = !Viewer.Paused;
    if (Viewer.Paused) PauseMusic();
    else ResumeMusic();
  }
  // One seek for everything pressed since the last frame: Home first, then
  // the scenes, then the five-second steps.
  if (in.Homes > 0 || in.SceneSteps != 0 || in.SeekSteps != 0) {
    int32_t tick = in.Homes > 0 ? 0 : Show.Tick;
    tick = SceneStepTarget(tick, in.SceneSteps);
    SeekTo(tick + in.SeekSteps * kSeekStepTicks);
  }
  UpdateOverlay();
}

}  // namespace qb
