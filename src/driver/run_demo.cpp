// The program's spine: the start-up sequence in its phases, the show loop
// and its end phase, the shutdown, and the one place failures are written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/assets.h"
#include "base/base.h"
#include "display/display.h"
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

void ReadClock() {
  WatchSoundDevice();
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

// A window scale the desktop cannot hold was brought down: the user is told
// why the window is smaller than asked for.
void NoteWindowScale() {
  const int asked = Display.Options.WindowScale, made = Display.WindowScale;
  if (!Display.Options.Windowed || asked <= made) return;
  ConsoleFlush();
  std::fprintf(stderr,
               "quellbrand: --window=%d (%dx%d) does not fit the desktop; the window is made at --window=%d (%dx%d)\n",
               asked, asked * kScreenWidth, asked * kScreenHeight, made, made * kScreenWidth, made * kScreenHeight);
}

// The display a run's options ask for.
DisplayOptions DisplaySettings(const RunOptions& options) {
  DisplayOptions display = DefaultDisplayOptions();
  display.Backend = options.UsesWindow() ? DisplayBackend::Sdl : DisplayBackend::Headless;
  display.Windowed = options.Windowed;
  display.WindowScale = options.WindowScale;
  display.FirstBits = options.FirstBits;
  display.Force555 = options.Force555;
  display.Screenshot = WriteScreenshot;  // F12
  display.View = options.View;
  display.Lost = EndOnLostDisplay;
  display.Scale = options.Scale;
  if (!options.Scheduled()) {
    display.KeyWaitHint = "H for keys";
    display.Controls = true;
  }
  return display;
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

// The phases one after the other. A closing window ends the program at once,
// with 0, wherever it is noticed: the window's creation, the preparation
// (between its steps), the key wait, the show.
Status RunPhases(const RunOptions& options) {
  if (Status s = StartUp(options); !s.ok()) return s;
  if (Status s = PrepareScenes(); !s.ok() || Display.CloseRequested) return s;
  if (!Driver.Scheduled) WaitForKeyChange();
  if (Display.CloseRequested) return Status{};
  do {
    RunShow();
  } while (ShowAgain());
  if (Display.CloseRequested) return Status{};
  return FinishShow();
}

}  // namespace

Status StartUp(const RunOptions& options) {
  if (Status s = StartModules(options); !s.ok()) return s;
  if (Status s = LoadStartup(); !s.ok()) return s;
  if (Status s = OpenDisplay(); !s.ok()) return NoDisplay(s);
  return Status{};
}

bool ShowAgain() {
  if (Driver.Scheduled) return ScheduledRunAgain();
  // --loop: from the beginning again, without the key wait, until Escape.
  if (!Driver.Loop || Display.QuitRequested || Display.CloseRequested) return false;
  Driver.StartPosition = 0;
  return true;
}

Status NoDisplay(const Status& reason) {
  // "error" in the log as the show always wrote it, and a status a script or
  // a launcher can tell from a show that ran.
  LogRow("error");
  Status s = reason;
  s.Message += "; render headless instead: --shot 9500 shot.png, --frames frames/ or --bench";
  return s;
}

void EndOnLostDisplay(const char* reason) {
  // Called from inside Xlib, whose connection is gone: nothing of the window
  // is touched again (no exit handlers: they would close it).
  AudioFree();
  std::_Exit(EndWith(Status{kExitNoDisplay, reason}));
}

Status FinishShow() {
  Shutdown();
  return Driver.Scheduled ? FinishScheduledRun() : Status{};
}

int EndWith(const Status& status, std::FILE* err) {
  ConsoleFlush();
  if (!status.ok()) std::fprintf(err, "quellbrand: %s\n", status.Message.c_str());
  std::fflush(err);
  return status.Code;
}

void TurnClosePicture(Pixel* closePicture, Pixel* openPicture) {
  for (int y = 0; y < kScreenHeight; ++y)
    std::memcpy(openPicture + y * kScreenWidth, closePicture + (kScreenHeight - 1 - y) * kScreenWidth,
                kScreenWidth * sizeof(Pixel));
  std::memcpy(closePicture, openPicture, kScreenPixels * sizeof(Pixel));
}

void ShowBegin() {
  EnterLoop();
  // The first entry keeps the state before frame 0; every entry starts from
  // it, at the start position.
  if (!Driver.StartRemembered) SeekRememberStart();
  Driver.StartRemembered = true;
  SeekShow(Driver.StartPosition, Driver.SeekFps > 0 ? Driver.SeekFps : kPlayerSeekFps);
  if (Driver.StartPosition > 0) SeekMusic(Driver.StartPosition);
  Driver.Phase = ShowPhase::Loop;
}

// A loop frame past the script moves the show into the end phase; the end
// phase's doubled tick is past 27300 after one pass, so the closing picture
// is presented once.
bool ShowStep() {
  switch (Driver.Phase) {
    case ShowPhase::Loop: {
      const bool viewer = !Driver.Scheduled;  // the keys act while playing
      bool past = false;
      if (viewer && ViewerHoldsTheFrame()) {
        PresentPicture(Raster.ScreenBuffer);  // paused: the last picture again, the keys and overlays live
      } else {
        BeforeFrame();
        ReadClock();
        past = uint32_t(Show.Tick) > uint32_t(kLastScriptTick);
        RunTimeline(Show.Tick);
        PresentScreen(Raster.WorkBuffer);
        AfterFrame();
      }
      if (Display.QuitRequested) {
        // Escape or a close request: no closing picture, and keys still
        // pending (a seek) are not acted on.
        Driver.Phase = ShowPhase::Done;
        return false;
      }
      if (viewer) ViewerAfterFrame();
      if (past) Driver.Phase = ShowPhase::EndPhase;
      return true;
    }
    case ShowPhase::EndPhase:
      BeforeFrame();
      ReadClock();
      Music.Tick = int32_t(uint32_t(Music.Tick) * 2u);
      Music.FineTime *= 2;
      Show.Tick = Music.Tick;
      Show.FineTime = Music.FineTime;
      PresentPicture(Assets.ClosePicture);
      AfterFrame();
      if (Display.QuitRequested || uint32_t(Music.Tick) > uint32_t(kEndPhaseLastTick)) {
        Driver.Phase = ShowPhase::Done;
        return false;
      }
      return true;
    default:
      return false;
  }
}

void RunShow() {
  ShowBegin();
  while (ShowStep()) {
  }
}

void Shutdown() {
  // The two textures go back; their storage is static, so only the slots empty.
  Assets.TextureTable[kSlotTac01] = nullptr;
  Assets.TextureTable[kSlotTac02] = nullptr;
  StopSound();
}

// ---------------------------------------------------------------------------
// The start-up sequence
// ---------------------------------------------------------------------------

Status StartModules(const RunOptions& options) {
  const int64_t start = MonotonicNs();
  LogRow("");
  LogRow(kBanner);
  StartScenes();
  SetDataDir(options.DataDir);
  SoundReset();
  Driver = DriverState{};
  Driver.StartNs = start;
  Driver.Scheduled = options.Scheduled();
  Driver.StartPosition = options.StartPosition;
  Driver.SeekFps = Driver.Scheduled ? options.Fps : kPlayerSeekFps;
  Driver.Loop = options.Loop;

  AudioSelectOutput(Driver.Scheduled ? AudioOutput::Schedule : AudioOutput::Device);
  DisplayOptions display = DisplaySettings(options);
  if (Driver.Scheduled) {
    if (Status s = BeginScheduledRun(options, display); !s.ok()) return s;
  }
  DisplayConfigure(display);
  ViewerReset();
  return Status{};
}

Status LoadStartup() {
  if (Status s = LoadStartupAssets(); !s.ok()) return s;
  InitSound(ResolveDataPath(kSoundtrack));
  if (Driver.Scheduled) ConnectCaptureSoundtrack();
  if (Status s = LoadAlakulPicture(); !s.ok()) return s;
  ClockInit(Music, kTicksPerSecond);
  Driver.LoadedNs = MonotonicNs();
  ConsoleFlush();
  if (!AudioSilenceReason().empty())
    std::fprintf(stderr, "quellbrand: %s; the show plays silently\n", AudioSilenceReason().c_str());
  return Status{};
}

Status OpenDisplay() {
  if (Status s = DisplayOpen(kScreenWidth, kScreenHeight); !s.ok()) return s;
  NoteWindowScale();
  PresentPicture(Assets.OpenPicture);
  TurnClosePicture(Assets.ClosePicture, Assets.OpenPicture);
  // Keys pressed from here on, during the preparation, end the key wait.
  if (!Driver.Scheduled) RememberKeyboard();
  return Status{};
}

Status PresentOpeningPicture(const RunOptions& options) {
  // Everything set here the start-up sets afresh: StartModules empties the
  // assets and configures the display again, and LoadStartupAssets reads the
  // picture again. No log row, no random draw.
  AssetsInit();
  SetDataDir(options.DataDir);
  if (Status s = LoadOpenPicture(); !s.ok()) return s;
  DisplayConfigure(DisplaySettings(options));
  if (Status s = DisplayOpen(kScreenWidth, kScreenHeight); !s.ok()) return s;
  PresentPicture(Assets.OpenPicture);
  DisplayClose();
  return Status{};
}

Status CheckDataPack(const RunOptions& options) {
  StartScenes();
  SetDataDir(options.DataDir);
  SoundReset();
  AssetsBeginCheck();
  // In the show's order, so that the first problem listed is where the show
  // would stop.
  GoOnAfter(LoadStartupAssets());
  // A soundtrack that cannot be played leaves the show silent, not stopped.
  ++Assets.FilesRead;
  AudioSelectOutput(AudioOutput::Schedule);
  const std::string soundtrack = ResolveDataPath(kSoundtrack);
  if (!AudioInit() || AudioStreamCreateFile(soundtrack) == 0) {
    NoteDataWarning(Shown(soundtrack.empty() ? kSoundtrack : soundtrack) + ": the soundtrack cannot be played (bass error " +
                    std::to_string(AudioErrorGetCode()) + "); the show plays silently");
  }
  AudioFree();
  GoOnAfter(LoadAlakulPicture());
  GoOnAfter(PrepareScenes());
  const uint32_t read = Assets.FilesRead;
  const std::vector<DataProblem> problems = AssetsEndCheck();

  int failures = 0, warnings = 0, firstCode = 0;
  std::vector<std::string> said;  // a missing data folder fails every file alike: said once
  for (const DataProblem& p : problems) {
    if (std::find(said.begin(), said.end(), p.Problem.Message) != said.end()) continue;
    said.push_back(p.Problem.Message);
    if (p.Warning) {
      ++warnings;
      std::printf("%s (warning: the show runs on)\n", p.Problem.Message.c_str());
    } else {
      if (failures++ == 0) firstCode = p.Problem.Code;
      std::printf("%s (the show ends with %d)\n", p.Problem.Message.c_str(), p.Problem.Code);
    }
  }
  const std::string dir = Shown(options.DataDir.empty() ? "." : options.DataDir);
  const std::string warned = warnings == 0 ? "" : warnings == 1 ? ", 1 warning" : ", " + std::to_string(warnings) + " warnings";
  if (failures == 0) {
    std::printf("%s: the pack is complete and sound (%u files read%s)\n", dir.c_str(), read, warned.c_str());
    return Status{};
  }
  std::printf("%s: the pack is not sound: %d %s%s (%u files read); the show would stop at the first, with exit %d\n",
              dir.c_str(), failures, failures == 1 ? "problem" : "problems", warned.c_str(), read, firstCode);
  return Status{kExitDataCheck, dir + ": the pack is not sound (the problems are listed above)"};
}

Status RunDemo(const RunOptions& options) {
  if (options.CheckData) return CheckDataPack(options);
  const Status result = RunPhases(options);
  AudioFree();  // on every way out; after the shutdown there is nothing left to free
  CaptureAbandon();  // likewise: a capture a failed load cut short leaves no file behind
  return result;
}

}  // namespace qb
