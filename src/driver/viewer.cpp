// The viewer's controls while playing: pause, seeks by five seconds, by scene
// and to any tick (the timeline), frame steps while paused, the volume, and
// the information and help overlays. The commands come from the display (the
// keys, the window's control bar, the page's controls); the show goes on
// from the new moment as a seek on the player's schedule leaves it, and the
// soundtrack with it.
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
constexpr int32_t kVolumeStep = 10;                        // percent, Up and Down
static_assert(kVolumePercentMax == kMaxVolume, "the display shows the volume the sound plays");

struct ViewerState {
  bool Paused;
  bool Scrubbing;      // a drag of the timeline: the pictures follow it, the music waits
  bool MusicHeld;      // PauseMusic was called for one of the two
  bool ShowFrameOnce;  // held after a seek: the new moment is drawn once
  bool Info;
  bool Help;
  int32_t Volume;      // percent
  bool Muted;
  int64_t RateStartNs;
  uint32_t RateFrames;
  double FramesPerSecond;
};
ViewerState Viewer;

// The window's keys and mouse, and the page's keys where it has them. Short
// enough to fit the overlay beside the key column (50 characters).
constexpr KeyHelp kKeys[] = {
    {"Space", "Space", "pause and go on"},
    {"Left, Right", "Left, Right", "back, forward 5 seconds"},
    {", and .", ", and .", "a frame back, forward (paused)"},
    {"Page Up, Page Down", "Page Up, Page Down", "the previous, the next scene"},
    {"Home", "Home", "back to the start"},
    {"Up, Down", "Up, Down", "louder, softer"},
    {"M", "M", "sound off and on"},
    {"G", "G", "the next glasses mode"},
    {"I", "I", "time, tick, scene, frame rate"},
    {"F1, H", "H", "these keys"},
    {"F12", nullptr, "save the picture"},
    {"F, Alt+Enter", "F", "fullscreen or window"},
    {"Media keys", nullptr, "play, pause, scenes, mute"},
    {"Escape", "Escape", "end the show"},
    {"Mouse", nullptr, "the controls at the bottom"},
    {"Click, double-click", nullptr, "pause and go on, fullscreen"},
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

bool Held() { return Viewer.Paused || Viewer.Scrubbing; }

void SeekTo(int32_t tick) {
  tick = std::clamp(tick, 0, kLastScriptTick);
  const uint64_t position = ClockTickPosition(Music, tick);
  SeekShow(position, Driver.SeekFps);
  SeekMusic(position);
  Viewer.ShowFrameOnce = Held();
}

void UpdateOverlay() {
  OverlayText o{};
  if (Viewer.Info) {
    const SceneMark* marks = nullptr;
    const int count = TimelineSceneMarks(&marks);
    o.Add("%s of %s   tick %d\n", TickClockText(Show.Tick).Text, TickClockText(kLastScriptTick).Text, int(Show.Tick));
    o.Add("scene: %s\n", marks[SceneAt(Show.Tick, marks, count)].Title);
    o.Add("%.1f frames per second\n", Viewer.FramesPerSecond);
    o.Add("glasses: %s%s%s\n", GlassesName(Display.View), Viewer.Paused ? "   paused" : "",
          Viewer.Muted ? "   muted" : "");
  }
  if (Viewer.Help) {
    if (o.Length > 0) o.Add("\n");
    const bool page = WindowIsPage();
    for (const KeyHelp& k : kKeys) {
      const char* keys = page ? k.PageKeys : k.Keys;
      if (keys) o.Add("%-*s%s\n", int(kKeyColumn), keys, k.What);
    }
  }
  SetOverlay(std::string_view(o.Text, o.Length));
}

void UpdateStatus() {
  ShowStatus s{};
  s.Tick = std::clamp(Show.Tick, 0, kLastScriptTick);
  s.LastTick = kLastScriptTick;
  s.Paused = Viewer.Paused;
  s.Volume = Viewer.Volume;
  s.Muted = Viewer.Muted;
  s.Help = Viewer.Help;
  const SceneMark* marks = nullptr;
  s.MarkCount = std::min(TimelineSceneMarks(&marks), kMaxTimelineMarks);
  for (int m = 0; m < s.MarkCount; ++m) s.Marks[m] = TimelineMark{marks[m].Tick, marks[m].Title};
  SetShowStatus(s);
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

void ApplyVolume(const ViewerInput& in) {
  int32_t volume = Viewer.Volume;
  bool muted = Viewer.Muted;
  if (in.Volume != kNotAsked) volume = in.Volume;
  volume += in.VolumeSteps * kVolumeStep;
  volume = std::clamp(volume, 0, kMaxVolume);
  if (volume != Viewer.Volume || in.VolumeSteps != 0) muted = false;  // a change of level is to be heard
  if (in.Mutes % 2) muted = !muted;
  if (in.SetMuted != kNotAsked) muted = in.SetMuted != 0;
  if (volume == Viewer.Volume && muted == Viewer.Muted) return;
  Viewer.Volume = volume;
  Viewer.Muted = muted;
  SetMusicVolume(volume, muted);
}

}  // namespace

void ViewerReset() {
  Viewer = ViewerState{};
  Viewer.Volume = kMaxVolume;
  SetMusicVolume(Viewer.Volume, Viewer.Muted);
  UpdateStatus();
}

const KeyHelp* ViewerKeys(int& count) {
  count = int(std::size(kKeys));
  return kKeys;
}

bool ViewerHoldsTheFrame() {
  if (!Viewer.ShowFrameOnce) return Held();
  Viewer.ShowFrameOnce = false;
  return false;
}

void ViewerAfterFrame() {
  CountFrame();
  const ViewerInput in = TakeViewerInput();
  if (in.Infos % 2) Viewer.Info = !Viewer.Info;
  if (in.Helps % 2) Viewer.Help = !Viewer.Help;
  ApplyVolume(in);
  if (in.Pauses % 2) Viewer.Paused = !Viewer.Paused;
  if (in.SetPaused != kNotAsked) Viewer.Paused = in.SetPaused != 0;
  if (in.Scrubbing || in.Scrubbed) Viewer.Scrubbing = true;
  // The music stops before a seek and goes on after it, so that it goes on
  // from the new moment.
  if (Held() && !Viewer.MusicHeld) {
    PauseMusic();
    Viewer.MusicHeld = true;
  }
  // One seek for everything asked since the last frame: the timeline's tick
  // or Home first, then the scenes, then the five-second steps; frame steps
  // while held.
  const bool frameSteps = in.FrameSteps != 0 && Held();
  if (in.SeekTo != kNotAsked || in.Homes > 0 || in.SceneSteps != 0 || in.SeekSteps != 0 || frameSteps) {
    int32_t tick = in.SeekTo != kNotAsked ? in.SeekTo : in.Homes > 0 ? 0 : Show.Tick;
    tick = SceneStepTarget(tick, in.SceneSteps) + in.SeekSteps * kSeekStepTicks;
    if (frameSteps) tick = ScheduleStepTick(std::clamp(tick, 0, kLastScriptTick), in.FrameSteps, kPlayerSeekFps);
    SeekTo(tick);
  }
  if (!in.Scrubbing) Viewer.Scrubbing = false;
  if (!Held() && Viewer.MusicHeld) {
    ResumeMusic();
    Viewer.MusicHeld = false;
  }
  UpdateOverlay();
  UpdateStatus();
}

}  // namespace qb
