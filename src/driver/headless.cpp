// The scheduled run modes. Frame k of the schedule shows the music position
// k/N seconds; a shot at tick T adds (where the schedule has no frame there)
// one frame at exactly T. At 100 frames per second every tick is a frame of
// the schedule, so a shot never changes the frames after it. A clip
// (--until) stops before the first frame at or after its end.
#include "driver/headless.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "driver/seek.h"
#include "driver/timeline.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

namespace qb {

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr int32_t kScriptTicks = kLastScriptTick + 1;
constexpr int kFramePathCapacity = 4096;
constexpr const char* kFrameName = "%06" PRIu64 ".png";

struct Segment {
  int32_t First, Last;
  int8_t Rows[kLayerCount];
};

struct ScheduledRun {
  int32_t Fps;
  uint64_t NextFrame;  // k of the schedule
  uint64_t FirstFrame;     // k of the first frame (--start)
  uint64_t FirstPosition;  // of the first frame
  uint64_t Until;          // --until's position (kToTheEnd: none)
  int32_t StartTick;

  Glasses View;
  std::vector<Pixel> MappedPicture;  // the glasses' picture, sized once

  std::vector<Shot> Shots;  // sorted by tick
  std::vector<uint64_t> Hashes;
  size_t NextShot;
  size_t LoopShots;   // shots at ticks the loop reaches; the rest show the closing picture
  bool ShotFrame;     // this frame is at exactly Shots[NextShot].Tick
  bool StopAfterShots;

  std::string FramesDir;
  char FramePath[kFramePathCapacity];
  uint64_t FrameNumber;

  bool Bench;
  int64_t FrameStartNs, FrameStartCpuNs;
  std::vector<float> FrameMs, FrameCpuMs;
  std::vector<int32_t> FrameTicks;
  int64_t ShowStartNs, ShowEndNs;
  double RssFirstMiB, RssEndMiB;

  Status Output;  // the first output that could not be written

  bool Capture;  // --capture: every frame goes to the video
};
ScheduledRun Run;

double ResidentMiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0, resident = 0;
  const int n = std::fscanf(f, "%lu %lu", &pages, &resident);
  std::fclose(f);
  return n == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / kBytesPerMiB : 0;
}

// The picture as the glasses show it, mapped once per frame.
struct Presented {
  const Pixel* Drawn;
  const Pixel* Mapped = nullptr;
  const Pixel* Get() {
    if (!Mapped) {
      if (Run.View == Glasses::RedBlue) {
        Mapped = Drawn;
      } else {
        ApplyGlasses(Run.View, Drawn, Run.MappedPicture.data());
        Mapped = Run.MappedPicture.data();
      }
    }
    return Mapped;
  }
};

void Output(Presented& picture, const std::string& path) {
  if (!Run.Output.ok()) return;
  Run.Output = WritePng(picture.Get(), GlassesWidth(Run.View), kScreenHeight, path.c_str());
  if (!Run.Output.ok()) Display.QuitRequested = 1;  // no point rendering on
}

std::string FrameName(uint64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, kFrameName, number);
  return name;
}

// Hashes are of the picture as drawn (the golden frames), files as the glasses show it.
void Capture(size_t i, Presented& picture) {
  if (Run.Shots[i].File.empty()) Run.Hashes[i] = PictureHash(picture.Drawn);
  else Output(picture, Run.Shots[i].File);
}

void Sink(const Pixel* drawn, void*) {
  Presented picture{drawn};
  if (Driver.Phase == ShowPhase::Loop && Run.ShotFrame) {
    const int32_t tick = Run.Shots[Run.NextShot].Tick;
    while (Run.NextShot < Run.LoopShots && Run.Shots[Run.NextShot].Tick == tick) Capture(Run.NextShot++, picture);
  } else if (Driver.Phase == ShowPhase::EndPhase) {
    while (Run.NextShot < Run.Shots.size()) Capture(Run.NextShot++, picture);
  } else if (Driver.Phase != ShowPhase::Loop) {
    return;  // the opening picture
  }
  if (!Run.FramesDir.empty() && Run.Output.ok()) {
    const size_t at = std::min(sizeof Run.FramePath - 1,
                               size_t(std::snprintf(Run.FramePath, sizeof Run.FramePath, "%s/", Run.FramesDir.c_str())));
    std::snprintf(Run.FramePath + at, sizeof Run.FramePath - at, kFrameName, Run.FrameNumber);
    Output(picture, Run.FramePath);
    // The frames before the one that failed are whole pictures, and stay.
    if (!Run.Output.ok() && Run.FrameNumber > 0)
      Run.Output.Message += " (the frames before it, 000000.png to " + FrameName(Run.FrameNumber - 1) + ", were written)";
    ++Run.FrameNumber;
  }
  if (Run.Capture) {
    const bool ok = Driver.Phase == ShowPhase::EndPhase ? CaptureClosingPicture(picture.Get())
                                                        : CaptureShowFrame(picture.Get());
    if (!ok) Display.QuitRequested = 1;  // failed or interrupted: stop rendering
  }
}

void BeforeFrame(void*) {
  Run.FrameStartNs = MonotonicNs();
  Run.FrameStartCpuNs = ThreadCpuNs();
  if (Run.ShowStartNs == 0) Run.ShowStartNs = Run.FrameStartNs;
  const uint64_t scheduled = SchedulePosition(Run.NextFrame, Run.Fps);
  Run.ShotFrame = false;
  uint64_t position = scheduled;
  if (Driver.Phase == ShowPhase::Loop && Run.NextShot < Run.LoopShots) {
    const uint64_t exact = TickPosition(Run.Shots[Run.NextShot].Tick);
    if (exact <= scheduled) {
      position = exact;
      Run.ShotFrame = true;
    }
  }
  if (position == scheduled) ++Run.NextFrame;
  AudioSetScheduledPosition(position);
}

void AfterFrame(void*) {
  const int64_t now = MonotonicNs();
  const int64_t cpu = ThreadCpuNs();
  Run.ShowEndNs = now;
  if (Run.Bench) {
    // Read twice only: a FILE allocates, and frames must not.
    if (Run.FrameMs.empty()) Run.RssFirstMiB = ResidentMiB();
    if (Driver.Phase == ShowPhase::EndPhase) Run.RssEndMiB = ResidentMiB();
    if (Run.FrameMs.size() < Run.FrameMs.capacity()) {
      Run.FrameMs.push_back(float(double(now - Run.FrameStartNs) / 1e6));
      Run.FrameCpuMs.push_back(float(double(cpu - Run.FrameStartCpuNs) / 1e6));
      Run.FrameTicks.push_back(Driver.Phase == ShowPhase::EndPhase ? kScriptTicks : Show.Tick);
    }
  }
  if (Run.StopAfterShots && Run.NextShot == Run.Shots.size()) Display.QuitRequested = 1;
  // A clip's end: the show stops as at Escape, without the closing picture.
  if (Driver.Phase == ShowPhase::Loop && SchedulePosition(Run.NextFrame, Run.Fps) >= Run.Until)
    Display.QuitRequested = 1;
}

// The schedule's frames of the show from `startPosition` to `until`
// (kToTheEnd: to the first one past the script, which the show draws before
// its closing picture).
uint64_t ShowFrames(uint64_t startPosition, uint64_t until, int32_t fps) {
  const uint64_t first = FirstFrameAtOrAfter(startPosition, fps);
  const uint64_t end = until == kToTheEnd ? FirstFrameAtOrAfter(TickPosition(kScriptTicks), fps) + 1
                                          : FirstFrameAtOrAfter(until, fps);
  return end - std::min(first, end);
}

// The one place a glasses mode's picture is told to players as stereo 3D:
// the modes with the eyes side by side, in their order (cross-eyed shows
// the right eye on the left).
CaptureStereo StereoOf(Glasses view) {
  switch (view) {
    case Glasses::SideBySide: return CaptureStereo::LeftRight;
    case Glasses::CrossEyed: return CaptureStereo::RightLeft;
    default: return CaptureStereo::None;
  }
}

// Tick ranges over which the same row of every layer acts.
std::vector<Segment> BuildSegments() {
  std::vector<Segment> segments;
  for (int32_t t = 0; t < kScriptTicks; ++t) {
    int8_t rows[kLayerCount];
    TimelineRowsAt(t, rows);
    if (!segments.empty() && std::memcmp(segments.back().Rows, rows, sizeof rows) == 0) {
      segments.back().Last = t;
      continue;
    }
    Segment s{t, t, {}};
    std::memcpy(s.Rows, rows, sizeof rows);
    segments.push_back(s);
  }
  return segments;
}

std::string SegmentLabel(const Segment& s) {
  std::string label;
  for (int l = 0; l < kLayerCount; ++l) {
    if (s.Rows[l] < 0) continue;
    if (!label.empty()) label += ", ";
    label += TimelineRowName(l, s.Rows[l]);
  }
  return label;
}

void PrintRow(const char* ticks, std::vector<float>& ms, std::vector<float>& cpu, const std::string& label) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("%13s %7zu %10.3f %9.3f %10.3f %9.3f  %s\n", ticks, ms.size(), ms[ms.size() / 2], ms.back(),
              cpu[cpu.size() / 2], cpu.back(), label.c_str());
}

void PrintBench() {
  const size_t frames = Run.FrameMs.size();
  const double seconds = double(Run.ShowEndNs - Run.ShowStartNs) / 1e9;
  // Processor time beside wall-clock time: on a busy machine the wall clock
  // also counts the turns the scheduler gave other programs.
  double cpuSeconds = 0;
  for (float ms : Run.FrameCpuMs) cpuSeconds += double(ms) / 1e3;
  std::printf("bench: %zu frames at %d per second in %.2f s: %.1f frames per second overall; %.2f s of processor "
              "time: %.1f frames per processor second\n",
              frames, Run.Fps, seconds, seconds > 0 ? double(frames) / seconds : 0.0, cpuSeconds,
              cpuSeconds > 0 ? double(frames) / cpuSeconds : 0.0);
  std::printf("bench: %" PRIu64 " pictures presented; resident memory %.1f MiB at the first frame, %.1f MiB at the closing picture\n",
              Display.FramesPresented, Run.RssFirstMiB, Run.RssEndMiB);
  std::printf("bench: start-up %.0f ms: %.0f ms loading (pictures, textures, objects, soundtrack), %.0f ms "
              "preparing the scenes\n",
              double(Driver.PreparedNs - Driver.StartNs) / 1e6, double(Driver.LoadedNs - Driver.StartNs) / 1e6,
              double(Driver.PreparedNs - Driver.LoadedNs) / 1e6);
  // Milliseconds per frame, of the wall clock and of processor time.
  std::printf("%13s %7s %10s %9s %10s %9s  %s\n", "ticks", "frames", "median ms", "worst ms", "cpu median",
              "cpu worst", "timeline rows");
  const std::vector<Segment> segments = BuildSegments();
  std::vector<std::vector<float>> bySegment(segments.size() + 1), cpuBySegment(segments.size() + 1);
  for (size_t i = 0; i < frames; ++i) {
    const int32_t t = Run.FrameTicks[i];
    size_t s = segments.size();  // past the script
    if (t >= 0 && t < kScriptTicks) {
      s = size_t(std::upper_bound(segments.begin(), segments.end(), t,
                                  [](int32_t v, const Segment& g) { return v < g.First; }) -
                 segments.begin()) - 1;
    }
    bySegment[s].push_back(Run.FrameMs[i]);
    cpuBySegment[s].push_back(Run.FrameCpuMs[i]);
  }
  char ticks[32];
  for (size_t s = 0; s < segments.size(); ++s) {
    std::snprintf(ticks, sizeof ticks, "%d-%d", segments[s].First, segments[s].Last);
    PrintRow(ticks, bySegment[s], cpuBySegment[s], SegmentLabel(segments[s]));
  }
  PrintRow("end", bySegment.back(), cpuBySegment.back(), "last frame and closing picture");
  std::vector<float> all(Run.FrameMs), allCpu(Run.FrameCpuMs);
  PrintRow("whole show", all, allCpu, "");
}

}  // namespace

std::vector<CaptureChapter> ShowChapters(uint64_t startPosition, uint64_t until, int32_t fps) {
  // Video time 0 is the first frame's music position. The show's frames end
  // with the first one past the script, and the closing picture follows; a
  // clip's end where it stops.
  const uint64_t first = FirstFrameAtOrAfter(startPosition, fps);
  const int64_t zero = int64_t(SchedulePosition(first, fps));
  auto seconds = [zero](int32_t tick) { return std::max(0.0, MusicSeconds(int64_t(TickPosition(tick)) - zero)); };
  const uint64_t frames = ShowFrames(startPosition, until, fps);
  const double end = ScheduleSeconds(frames, fps) + (until == kToTheEnd ? kClosingSeconds : 0);
  const SceneMark* marks = nullptr;
  const int count = TimelineSceneMarks(&marks);
  std::vector<CaptureChapter> chapters;
  for (int m = 0; m < count; ++m) {
    // Over before the video starts: the next scene is under way at its start.
    if (m + 1 < count && seconds(marks[m + 1].Tick) <= 0) continue;
    // A clip's last frames may stop short of a scene that begins before its
    // end: a chapter without a picture of its own is no chapter.
    if (FirstFrameAtOrAfter(TickPosition(marks[m].Tick), fps) >= first + frames && until != kToTheEnd) break;
    if (!chapters.empty()) chapters.back().End = seconds(marks[m].Tick);
    chapters.push_back({seconds(marks[m].Tick), end, marks[m].Title});
  }
  return chapters;
}

uint64_t PictureHash(const Pixel* picture) {
  uint64_t h = kFnvOffset;
  for (int i = 0; i < kScreenPixels; ++i) {
    const uint8_t rgb[3] = {PixelRed(picture[i]), PixelGreen(picture[i]), PixelBlue(picture[i])};
    for (uint8_t b : rgb) h = (h ^ b) * kFnvPrime;
  }
  return h;
}

Status BeginScheduledRun(const RunOptions& options, DisplayOptions& display) {
  Run = ScheduledRun{};
  Run.Fps = options.Fps;
  Run.Shots = options.Shots;
  std::stable_sort(Run.Shots.begin(), Run.Shots.end(), [](const Shot& a, const Shot& b) { return a.Tick < b.Tick; });
  Run.Hashes.assign(Run.Shots.size(), 0);
  Run.LoopShots = size_t(std::count_if(Run.Shots.begin(), Run.Shots.end(),
                                     [](const Shot& s) { return s.Tick <= kLastScriptTick; }));
  Run.StopAfterShots = !Run.Shots.empty() && options.FramesDir.empty() && !options.Bench;
  // Every output's folder before the show is rendered for it.
  for (const Shot& s : Run.Shots)
    if (Status folder = s.File.empty() ? Status{} : CheckOutputFolder(s.File); !folder.ok()) return folder;
  Run.FramesDir = options.FramesDir;
  if (!Run.FramesDir.empty()) {
    if (::mkdir(Run.FramesDir.c_str(), 0755) != 0 && errno != EEXIST)
      return Status{kExitOutput, Shown(Run.FramesDir) + ": cannot create: " + std::strerror(errno)};
  }
  Run.Bench = options.Bench;
  if (Run.Bench) {
    // Every frame of the schedule up to the closing picture, with room to spare.
    const size_t capacity =
        size_t(uint64_t(kScriptTicks) * uint64_t(Run.Fps) / kTicksPerSecond + 16 + Run.Shots.size());
    Run.FrameMs.reserve(capacity);
    Run.FrameCpuMs.reserve(capacity);
    Run.FrameTicks.reserve(capacity);
  }
  Run.FirstFrame = FirstFrameAtOrAfter(options.StartPosition, Run.Fps);
  Run.NextFrame = Run.FirstFrame;
  Run.FirstPosition = SchedulePosition(Run.NextFrame, Run.Fps);
  Run.StartTick = PositionTick(Run.FirstPosition);
  Run.Until = options.UntilPosition;
  Run.View = options.View;
  if (Run.View != Glasses::RedBlue) Run.MappedPicture.resize(kMaxGlassesPixels);
  Run.Capture = !options.Capture.File.empty();
  if (Run.Capture) {
    CaptureSettings capture = options.Capture;
    const bool clip = Run.Until != kToTheEnd;
    capture.Chapters = ShowChapters(options.StartPosition, Run.Until, options.Fps);
    capture.PictureWidth = GlassesWidth(Run.View);
    capture.Stereo = StereoOf(Run.View);
    capture.Clip = clip;
    capture.Frames = ShowFrames(options.StartPosition, Run.Until, options.Fps) +
                     (clip ? 0 : uint64_t(options.Fps) * kClosingSeconds);
    if (Status s = CaptureBegin(capture); !s.ok()) return s;
  }
  display.FrameSink = Sink;
  display.SinkContext = nullptr;
  Driver.Hooks = ShowHooks{BeforeFrame, AfterFrame, nullptr};
  return Status{};
}

void ConnectCaptureSoundtrack() {
  if (!Run.Capture) return;
  PcmReader* reader = Sound.SoundStream ? AudioStreamOpenReader(Sound.SoundStream) : nullptr;
  // The sound under the first frame is the music at its position.
  if (reader && Run.FirstPosition > 0 && !PcmReaderSeek(reader, Run.FirstPosition)) {
    PcmReaderClose(reader);
    reader = nullptr;
  }
  CaptureUseSoundtrack(reader);
}

bool ScheduledRunAgain() {
  if (!Run.Capture || !CaptureAnotherPass()) return false;
  // The same frames again, from the first, on a music clock started at 0
  // as the first time.
  Run.NextFrame = Run.FirstFrame;
  AudioSetScheduledPosition(0);
  Display.QuitRequested = 0;
  return true;
}

Status FinishScheduledRun() {
  ConsoleFlush();
  if (Run.Capture) return CaptureFinish();
  for (size_t i = 0; i < Run.Shots.size(); ++i)
    if (Run.Shots[i].File.empty()) std::printf("%d %016" PRIx64 "\n", Run.Shots[i].Tick, Run.Hashes[i]);
  if (Run.Bench) PrintBench();
  return Run.Output;  // main flushes and closes stdout, and fails the run if it was not written
}

}  // namespace qb
