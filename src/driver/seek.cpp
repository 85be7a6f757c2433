// Seeking on a frame schedule: dry frames, drawn frames and the two-track
// replay of a kept picture (see seek.h for what is exact and why).
#include "driver/seek.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "driver/timeline.h"
#include "raster/raster.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

namespace qb {

namespace {

// Frames the kept picture is first replayed over; doubled while the two
// tracks have not met. On the generated pack they meet within 60 frames at
// 25, 60 and 100 frames per second, so the first attempt does.
constexpr uint64_t kFirstKeptReplay = 64;

// What the dry frames leave to be done before the next drawn frame: the
// tunnel texture's summed scroll and the last text bar call.
enum class BarCall : uint8_t { None, Write, Clear };

struct PendingWork {
  TunnelScroll Scroll;
  BarCall Bar;
  std::string_view Text;
  int16_t CentreX, Y, Spacing;
};

struct SeekState {
  TimelineOps Real;  // the table the show draws with
  PendingWork Pending;
};
SeekState Seeker;

void Nothing() {}
void NoPass(Pixel*, Pixel) {}  // a fill or a fade
void NoCrossfade(const Pixel*, const Pixel*, Pixel*, uint8_t) {}
void NoCopy(Pixel*, const Pixel*) {}
void NoDepth(Pixel*, uint8_t) {}

void DryTunnels() {
  const TunnelScroll s = TunnelScrollAt(Show.Tick);
  TunnelScroll& sum = Seeker.Pending.Scroll;
  sum.Columns = (sum.Columns + s.Columns) % kTextureSide;
  sum.Rows = (sum.Rows + s.Rows) % kTextureSide;
}

void DryWriteText(std::string_view text, int16_t centreX, int16_t y, int16_t spacing) {
  // The texts are the timeline's own constants, so the view stays valid.
  Seeker.Pending.Bar = BarCall::Write;
  Seeker.Pending.Text = text;
  Seeker.Pending.CentreX = centreX;
  Seeker.Pending.Y = y;
  Seeker.Pending.Spacing = spacing;
}

void DryClearScreenBuffer() { Seeker.Pending.Bar = BarCall::Clear; }

// The timeline of a frame that is not drawn: each scene's dry routine from
// the scene table. Only the scenes with carried state advance; the credits
// also write the bar, but every frame after them that does not write it
// follows a frame of the terrain's fade-in, which clears it through the table.
TimelineOps DryTimelineOps() {
#define QB_SCENE_DRY(id, name, draw, dry) dry,
  return TimelineOps{
      .Scenes = {QB_SCENES(QB_SCENE_DRY)},
      .FillBuffer = NoPass,
      .FadeBuffer = NoPass,
      .CrossfadeBuffers = NoCrossfade,
      .CopyBuffer = NoCopy,
      .SetDepthBytes = NoDepth,
      .WriteText = DryWriteText,
      .ClearScreenBuffer = DryClearScreenBuffer,
      .RefillScreenTexture = Nothing,
  };
#undef QB_SCENE_DRY
}
const TimelineOps kDryOps = DryTimelineOps();

// Sets the clock for a frame at `position` as the show loop reads it.
void SetFrameClock(uint64_t position) {
  Music.Tick = ClockTickAt(Music, uint32_t(position));
  Music.FineTime = ClockFineTimeAt(Music, uint32_t(position));
  Show.Tick = Music.Tick;
  Show.FineTime = Music.FineTime;
}

int32_t FrameTick(uint64_t frame, int32_t fps) { return ClockTickAt(Music, uint32_t(SchedulePosition(frame, fps))); }

void DryFrame(uint64_t frame, int32_t fps) {
  SetFrameClock(SchedulePosition(frame, fps));
  Timeline = kDryOps;
  RunTimeline(Show.Tick);
  Timeline = Seeker.Real;
}

// The dry frames' leftovers, done before a frame is drawn.
void Flush() {
  PendingWork& p = Seeker.Pending;
  if (p.Scroll.Columns != 0 || p.Scroll.Rows != 0) ScrollTunnelTexture(p.Scroll);
  if (p.Bar == BarCall::Write) Seeker.Real.WriteText(p.Text, p.CentreX, p.Y, p.Spacing);
  if (p.Bar == BarCall::Clear) Seeker.Real.ClearScreenBuffer();
  p = PendingWork{};
}

void DrawFrame(uint64_t frame, int32_t fps) {
  Flush();
  SetFrameClock(SchedulePosition(frame, fps));
  RunTimeline(Show.Tick);
}

// ---------------------------------------------------------------------------
// Two tracks through one drawing
// ---------------------------------------------------------------------------
//
// The kept picture from below is the WorkBuffer itself; the one from above
// is a shadow that follows it through every pass the frame makes: the
// picture passes of the table are done on the shadow too, a scene that draws
// over the picture is drawn once over an all-zero picture and its layer put
// over both. A scene that would read a split picture in any other way loses
// the shadow, and the attempt falls back to the exact replay.

enum TrackBuffer : uint8_t { kTrackWork, kTrackBlend, kTrackBuffers };

struct TwoTracks {
  alignas(64) Pixel Upper[kTrackBuffers][kWorkPixels];
  alignas(64) Pixel Layer[kWorkPixels];
  alignas(64) Pixel Held[kWorkPixels];
  bool Split[kTrackBuffers];  // the shadow differs from the buffer
  bool Lost;
};
TwoTracks Two;

int TrackOf(const Pixel* buffer) {
  if (buffer == Raster.WorkBuffer) return kTrackWork;
  if (buffer == Raster.BlendBuffer) return kTrackBlend;
  return -1;
}
bool IsSplit(int track) { return track >= 0 && Two.Split[track]; }
const Pixel* UpperOf(const Pixel* buffer) {
  const int t = TrackOf(buffer);
  return IsSplit(t) ? Two.Upper[t] : buffer;
}

void TwoFill(Pixel* buffer, Pixel value) {
  Seeker.Real.FillBuffer(buffer, value);
  if (const int t = TrackOf(buffer); t >= 0) Two.Split[t] = false;
}

void TwoFade(Pixel* buffer, Pixel factor) {
  Seeker.Real.FadeBuffer(buffer, factor);
  if (const int t = TrackOf(buffer); IsSplit(t)) Seeker.Real.FadeBuffer(Two.Upper[t], factor);
}

void TwoCopy(Pixel* dest, const Pixel* source) {
  const int d = TrackOf(dest), s = TrackOf(source);
  if (IsSplit(s)) {
    if (d < 0) Two.Lost = true;
    else Seeker.Real.CopyBuffer(Two.Upper[d], Two.Upper[s]);
  }
  Seeker.Real.CopyBuffer(dest, source);
  if (d >= 0) Two.Split[d] = IsSplit(s);
}

void TwoCrossfade(const Pixel* first, const Pixel* second, Pixel* dest, uint8_t f) {
  const bool split = IsSplit(TrackOf(first)) || IsSplit(TrackOf(second));
  const int d = TrackOf(dest);
  if (split) {
    if (d < 0) Two.Lost = true;
    else Seeker.Real.CrossfadeBuffers(UpperOf(first), UpperOf(second), Two.Upper[d], f);
  }
  Seeker.Real.CrossfadeBuffers(first, second, dest, f);
  if (d >= 0) Two.Split[d] = split;
}

void TwoDepth(Pixel* buffer, uint8_t depth) {
  Seeker.Real.SetDepthBytes(buffer, depth);
  if (const int t = TrackOf(buffer); IsSplit(t)) Seeker.Real.SetDepthBytes(Two.Upper[t], depth);
}

// The scene drawn over an all-zero picture: its layer.
void DrawLayer(SceneId scene) {
  std::memcpy(Two.Held, Raster.WorkBuffer, sizeof(Two.Held));
  std::memset(Raster.WorkBuffer, 0, sizeof(Two.Held));
  Seeker.Real.Scenes[scene]();
  std::memcpy(Two.Layer, Raster.WorkBuffer, sizeof(Two.Layer));
  std::memcpy(Raster.WorkBuffer, Two.Held, sizeof(Two.Held));
}

void FollowScene(SceneId scene) {
  if (!Two.Split[kTrackWork]) {
    Seeker.Real.Scenes[scene]();
    if (scene == kSceneRockField) Two.Split[kTrackBlend] = false;  // it holds the layers there
    return;
  }
  switch (scene) {
    case kSceneStarFlight:
      DrawLayer(scene);
      AddStarLayer(Two.Layer, Raster.WorkBuffer);
      AddStarLayer(Two.Layer, Two.Upper[kTrackWork]);
      break;
    case kSceneRockField:
      DrawLayer(scene);
      PasteRockLayer(Two.Layer, Raster.WorkBuffer, Raster.WorkBuffer);
      PasteRockLayer(Two.Layer, Two.Upper[kTrackWork], Two.Upper[kTrackWork]);
      Two.Split[kTrackBlend] = false;  // the layers it held there are read no more
      break;
    default:
      Two.Lost = true;
      Seeker.Real.Scenes[scene]();
      break;
  }
}

template <SceneId kScene>
void FollowSceneOf() {
  FollowScene(kScene);
}

template <size_t... kScenes>
TimelineOps TwoTrackOps(std::index_sequence<kScenes...>) {
  TimelineOps ops = Seeker.Real;
  ((ops.Scenes[kScenes] = FollowSceneOf<SceneId(kScenes)>), ...);
  ops.FillBuffer = TwoFill;
  ops.FadeBuffer = TwoFade;
  ops.CrossfadeBuffers = TwoCrossfade;
  ops.CopyBuffer = TwoCopy;
  ops.SetDepthBytes = TwoDepth;
  return ops;
}

// One frame with the shadow following the WorkBuffer; once the two meet the
// shadow is dropped and the frames after are drawn once as usual.
void DrawFollowedFrame(uint64_t frame, int32_t fps) {
  Flush();
  Timeline = TwoTrackOps(std::make_index_sequence<kSceneCount>());
  DrawFrame(frame, fps);
  Timeline = Seeker.Real;
  if (Two.Split[kTrackWork] &&
      std::memcmp(Two.Upper[kTrackWork], Raster.WorkBuffer, sizeof(Two.Upper[kTrackWork])) == 0)
    Two.Split[kTrackWork] = false;
}

// The frame plan of one attempt: frames [0, last] with drawn ones marked.
struct Plan {
  uint64_t Last;
  uint64_t TailFirst;        // frames from here to Last are drawn
  uint64_t RefillFrame;      // drawn with the frame before it; UINT64_MAX: none
  uint64_t KeptFirst;        // kept picture replayed from here; UINT64_MAX: none
  bool FromBounds;           // KeptFirst keeps a picture: start from all-zero and all-ones
};

bool Drawn(const Plan& plan, uint64_t j) {
  if (j >= plan.TailFirst) return true;
  if (plan.RefillFrame != UINT64_MAX && (j == plan.RefillFrame || j + 1 == plan.RefillFrame)) return true;
  return plan.KeptFirst != UINT64_MAX && j >= plan.KeptFirst;
}

// Runs one attempt; false when the two tracks have not met.
bool RunPlan(const Plan& plan, int32_t fps, SeekReport& report) {
  RestoreCarriedState(kCarriedAtStart);
  Seeker.Real.ClearScreenBuffer();  // the bar as at the start: nothing written yet
  Seeker.Pending = PendingWork{};
  Two.Split[kTrackWork] = Two.Split[kTrackBlend] = false;
  Two.Lost = false;
  for (uint64_t j = 0; j <= plan.Last; ++j) {
    const bool kept = plan.KeptFirst != UINT64_MAX && j >= plan.KeptFirst;
    if (!Drawn(plan, j)) {
      DryFrame(j, fps);
      ++report.DryFrames;
      continue;
    }
    if (kept && plan.FromBounds && j == plan.KeptFirst) {
      std::memset(Raster.WorkBuffer, 0x00, sizeof(Two.Upper[kTrackWork]));
      std::memset(Two.Upper[kTrackWork], 0xFF, sizeof(Two.Upper[kTrackWork]));
      Two.Split[kTrackWork] = true;
    }
    if (Two.Split[kTrackWork]) DrawFollowedFrame(j, fps);
    else DrawFrame(j, fps);
    ++report.DrawnFrames;
    if (kept) ++report.KeptFrames;
    if (Two.Lost) return false;
  }
  return !Two.Split[kTrackWork];
}

}  // namespace

void SeekRememberStart() { SaveCarriedState(kCarriedAtStart); }

SeekReport SeekShow(uint64_t position, int32_t fps) {
  SeekReport report{};
  Seeker.Real = Timeline;
  const uint64_t first = FirstFrameAtOrAfter(position, fps);
  report.FirstFrame = first;
  report.KeptFrom = UINT64_MAX;
  if (first == 0) {
    RestoreCarriedState(kCarriedAtStart);
    Seeker.Real.ClearScreenBuffer();
    return report;
  }

  Plan plan{};
  plan.Last = first - 1;
  plan.TailFirst = plan.Last == 0 ? 0 : plan.Last - 1;
  plan.RefillFrame = UINT64_MAX;
  plan.KeptFirst = UINT64_MAX;
  const int32_t target = FrameTick(first, fps);
  if (FrameShowsScreenTexture(target)) {
    for (uint64_t j = plan.Last + 1; j-- > 0;) {
      if (FrameRefillsScreenTexture(FrameTick(j, fps))) {
        plan.RefillFrame = j;
        break;
      }
    }
  }
  // The frame that cleared the picture last: replaying from it is exact.
  uint64_t cleared = UINT64_MAX;
  if (FrameKeepsWorkBuffer(target)) {
    cleared = plan.Last;
    while (cleared > 0 && FrameKeepsWorkBuffer(FrameTick(cleared, fps))) --cleared;
  }

  for (uint64_t replay = kFirstKeptReplay;; replay *= 2) {
    if (cleared != UINT64_MAX) {
      plan.KeptFirst = plan.Last + 1 > replay ? std::max(cleared, plan.Last + 1 - replay) : cleared;
      plan.FromBounds = plan.KeptFirst != cleared;
    }
    ++report.Attempts;
    report.KeptFrom = plan.KeptFirst;
    if (RunPlan(plan, fps, report)) break;
    if (Two.Lost) replay = plan.Last + 1;  // a scene the shadow cannot follow: replay exactly
  }
  return report;
}

}  // namespace qb
