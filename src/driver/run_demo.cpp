// The program's spine: module start-up, RunDemo's fixed sequence, the show
// loop and its end phase, and the shutdown.
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "driver/console.h"
#include "driver/driver.h"
#include "driver/headless.h"
#include "driver/seek.h"
#include "driver/timeline.h"
#include "raster/raster.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

namespace qb {

DriverState Driver;

namespace {

constexpr const char* kBanner = "Zentrik Volkaroo Demo Engine v0.7";
constexpr const char* kSoundtrack = "data\\Sound\\QLB2-1.mp3";
constexpr double kStartEyeShift = 0.1;
constexpr double kTicksPerSecond = 100.0;

// A start-up file could not be read: one line on stderr, and the reader's
// error number is the exit code.
int EndWith(const LoadStatus& status) {
  ConsoleFlush();
  std::fprintf(stderr, "quellbrand: %s\n", status.Message.c_str());
  AudioFree();
  return status.Code;
}

void ReadClock() {
  UpdateTick(Music);
  UpdateFineTime(Music);
  Show.Tick = Music.Tick;
  Show.FineTime = Music.FineTime;
}

void BeforeFrame() {
  if (Driver.Hooks.BeforeFrame) Driver.Hooks.BeforeFrame(Driver.Hooks.Context);
}

void AfterFrame() {
  ++Driver.FramesShown;
  if (Driver.Hooks.AfterFrame) Driver.Hooks.AfterFrame(Driver.Hooks.Context);
}

void EnterLoop() {
  Pipeline.WindowScaleX = 0.1;
  Pipeline.WindowScaleY = 0.5;
  Show.SceneAngles[0] = Show.SceneAngles[1] = Show.SceneAngles[2] = 0;
  Pipeline.ViewUp = MeshVector{0, 1, 0, 0};
  Pipeline.ViewTarget = MeshVector{0, -50, 0, 0};
  Pipeline.ViewPoint = MeshVector{0, 0, -10, 0};
  Pipeline.ProjectionCentre = MeshVector{float(-Pipeline.EyeShift), 0, -0.1f, 0};
  Show.SceneSpeed = 0;
  SetCamera();
  StartMusic();
  ClockRestart(Music);
}

}  // namespace

void StartModules(const RunOptions& options) {
  const int64_t start = MonotonicNs();
  RasterInit();
  LogRow("");
  LogRow(kBanner);
  PipelineInit();
  AssetsInit();
  SetDataDir(options.DataDir);
  SoundReset();
  Driver = DriverState{};
  Driver.StartNs = start;
  Show = ShowState{};
}

void TurnClosePicture(Pixel* closePicture, Pixel* openPicture) {
  for (int y = 0; y < kScreenHeight; ++y)
    std::memcpy(openPicture + y * kScreenWidth, closePicture + (kScreenHeight - 1 - y) * kScreenWidth,
                kScreenWidth * sizeof(Pixel));
  std::memcpy(closePicture, openPicture, kScreenPixels * sizeof(Pixel));
}

void RunShow() {
  EnterLoop();
  // The first entry keeps the state before frame 0; every entry starts from
  // it, at the start position.
  if (!Driver.StartRemembered) SeekRememberStart();
  Driver.StartRemembered = true;
  SeekShow(Driver.StartPosition, Driver.SeekFps > 0 ? Driver.SeekFps : kPlayerSeekFps);
  Driver.Phase = ShowPhase::Loop;
  uint32_t t = 0;
  do {
    BeforeFrame();
    ReadClock();
    t = uint32_t(Show.Tick);
    RunTimeline(Show.Tick);
    PresentScreen(Raster.WorkBuffer);
    AfterFrame();
    if (Display.QuitRequested) {
      Driver.Phase = ShowPhase::Done;
      return;  // Escape: no closing picture
    }
  } while (t <= uint32_t(kLastScriptTick));

  // The end phase: the doubled tick is past 27300 after one pass, so the
  // closing picture is presented once.
  Driver.Phase = ShowPhase::EndPhase;
  do {
    BeforeFrame();
    ReadClock();
    Music.Tick = int32_t(uint32_t(Music.Tick) * 2u);
    Music.FineTime *= 2;
    Show.Tick = Music.Tick;
    Show.FineTime = Music.FineTime;
    PresentPicture(Assets.ClosePicture);
    AfterFrame();
  } while (!Display.QuitRequested && uint32_t(Music.Tick) <= uint32_t(kEndPhaseLastTick));
  Driver.Phase = ShowPhase::Done;
}

void Shutdown() {
  // The two textures go back; their storage is static, so only the slots empty.
  Assets.TextureTable[kSlotTac01] = nullptr;
  Assets.TextureTable[kSlotTac02] = nullptr;
  StopSound();
}

int RunDemo(const RunOptions& options) {
  const bool scheduled = options.Scheduled();
  AudioSelectOutput(scheduled ? AudioOutput::Schedule : AudioOutput::Device);
  DisplayOptions display = DefaultDisplayOptions();
  display.Backend = options.UsesWindow() ? DisplayBackend::Sdl : DisplayBackend::Headless;
  display.Windowed = options.Windowed;
  display.WindowScale = options.WindowScale;
  display.FirstBits = options.FirstBits;
  display.Force555 = options.Force555;
  display.Screenshot = WriteScreenshot;  // F12
  if (scheduled) {
    std::string error;
    if (!BeginScheduledRun(options, display, error)) {
      ConsoleFlush();
      std::fprintf(stderr, "quellbrand: %s\n", error.c_str());
      return kExitOutput;
    }
  }
  DisplayConfigure(display);

  Pipeline.EyeShift = kStartEyeShift;                                        // 1
  std::memset(Assets.OpenPicture, 0, kScreenPixels * sizeof(Pixel));         // 2
  std::memset(Assets.ClosePicture, 0, kScreenPixels * sizeof(Pixel));
  if (LoadStatus s = LoadStartupAssets(); !s.ok()) return EndWith(s);        // 3
  InitSound(ResolveDataPath(kSoundtrack));                                   // 4
  CreateWorkBuffers();                                                       // 5
  std::memset(Assets.AlakulPicture, 0, kWorkPixels * sizeof(Pixel));
  if (LoadStatus s = LoadAlakulPicture(); !s.ok()) return EndWith(s);        // 6
  FillBuffer(Raster.WorkBuffer, 0);                                          // 7
  SetRenderTarget(kWorkWidth, kWorkHeight, 32, Raster.WorkBuffer);           // 8
  ClockInit(Music, kTicksPerSecond);                                         // 9
  Driver.LoadedNs = MonotonicNs();
  ConsoleFlush();
  if (!AudioSilenceReason().empty())
    std::fprintf(stderr, "quellbrand: %s; the show plays silently\n", AudioSilenceReason().c_str());
  if (DisplayOpen(kScreenWidth, kScreenHeight) != 0) {                       // 10
    LogRow("error");
    ConsoleFlush();
    std::fprintf(stderr, "quellbrand: %s (--shot, --frames and --bench render without a display)\n",
                 Display.FailureReason);
    AudioFree();
    return 0;
  }
  PresentPicture(Assets.OpenPicture);                                        // 11
  TurnClosePicture(Assets.ClosePicture, Assets.OpenPicture);                 // 12
  Raster.Viewport.Width = kWorkWidth;                                        // 13
  Raster.Viewport.Height = kWorkHeight;
  if (!scheduled) RememberKeyboard();                                        // 14
  if (LoadStatus s = PrepareScenes(); !s.ok()) return EndWith(s);            // 15
  Driver.PreparedNs = MonotonicNs();
  if (!scheduled) WaitForKeyChange();                                        // 16
  RunShow();                                                                 // 17
  Shutdown();                                                                // 18
  return scheduled ? FinishScheduledRun() : 0;
}

}  // namespace qb
