// Demo driver: the start-up sequence, the scene preparation order, the show
// loop with its end phase, the shutdown, and the headless run modes built on
// the same sequence.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "capture/capture.h"
#include "display/display.h"

namespace qb {

constexpr int kDefaultFps = 60;
constexpr int kMaxFps = 1000;
constexpr uint64_t kToTheEnd = UINT64_MAX;  // no --until: the show runs to its end

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------

struct Shot {
  int32_t Tick;
  std::string File;  // empty: print the picture's hash instead
};

// The kind of run, as the options' table says (options.cpp): the program's
// one notion of which runs need a display and a sound device. A run is of
// the kind furthest down this list that any of its options makes.
enum class RunKind : uint8_t {
  Play,         // the show plays: a display, the sound device, the key wait
  Render,       // rendered on the frame schedule: no display, no sound device, no key wait
  RenderShown,  // rendered on the frame schedule; with --window presented in a window too (--bench)
};

struct RunOptions {
  std::string DataDir = "data";
  bool Windowed = false;
  int32_t WindowScale = 0;  // 0: the largest whole number that fits
  int32_t FirstBits = 32;
  bool Force555 = false;
  int32_t Fps = kDefaultFps;
  bool FpsGiven = false;
  std::vector<Shot> Shots;
  std::string FramesDir;
  bool Bench = false;
  CaptureSettings Capture;  // --capture, --scale, --crf, --force; Fps copied from --fps
  uint64_t StartPosition = 0;  // --start: the music position the show begins at (bytes)
  // --until: a clip of --capture or --frames ends before the first frame at
  // or after this music position (bytes), without the closing picture.
  uint64_t UntilPosition = kToTheEnd;
  bool CheckData = false;  // --check-data: read every file of the pack, list the problems, and end
  bool Loop = false;           // --loop: at the end, from the beginning again
  Glasses View = Glasses::RedBlue;  // --glasses
  Scaling Scale = Scaling::Sharp;   // --scaling
  bool Help = false;
  bool Version = false;
  // Set by ParseOptions from the options' rows; options put together by hand
  // set it with the mode.
  RunKind Kind = RunKind::Play;
  // Whether the show runs on the frame schedule (no sound device, no key wait).
  bool Scheduled() const { return Kind != RunKind::Play; }
  // Whether a window is opened (play, or the bench with --window).
  bool UsesWindow() const { return Kind == RunKind::Play || (Kind == RunKind::RenderShown && Windowed); }
};

// Parses argv; fails with kExitUsage and a one-line message.
Status ParseOptions(int argc, const char* const* argv, RunOptions& options);
const char* UsageText();

// ---------------------------------------------------------------------------
// Start-up, preparation, show
// ---------------------------------------------------------------------------

// Where the show is; the headless sinks read it to tell the show's frames
// from the opening picture and the closing picture.
enum class ShowPhase : uint8_t { Loading, Loop, EndPhase, Done };

// Hooks the headless modes hang on the show loop. All may be null.
struct ShowHooks {
  void (*BeforeFrame)(void* context);  // before the clock is read
  void (*AfterFrame)(void* context);   // after the frame was presented
  void* Context;
};

struct DriverState {
  ShowPhase Phase;
  bool Scheduled;  // on the frame schedule: no sound device, no key wait
  ShowHooks Hooks;
  uint64_t StartPosition;  // music position the show starts at (bytes); 0: the beginning
  int32_t SeekFps;         // the frame schedule seeks are exact on (0: kPlayerSeekFps)
  bool StartRemembered;    // the state before frame 0 is kept (after the first loop entry)
  bool Loop;               // the show starts again after its end
  uint64_t FramesShown;  // show frames presented, end phase included
  int64_t StartNs;       // monotonic: module start-up began
  int64_t LoadedNs;      // start-up assets, sound and the start-up picture read
  int64_t PreparedNs;    // every scene prepared
};
extern DriverState Driver;

// The start-up sequence, phase after phase; each fails with the status the
// program ends with. RunDemo runs them in this order, then the key wait, the
// show and the shutdown.
//   StartModules  the loading log's banner, the engine and the scenes' state
//                 (StartScenes), the data folder, the sound and driver state,
//                 the display's settings and the scheduled run's outputs
//   LoadStartup   the start-up pictures and objects, the soundtrack's rows of
//                 the log, the alakul picture, the music clock
//   OpenDisplay   the display, the opening picture on it, the closing picture
//                 turned top-down, the keyboard remembered for the key wait
//   PrepareScenes every scene's preparation in the fixed order; a close
//                 request stops it between two steps (CloseRequested set)
Status StartModules(const RunOptions& options);
Status LoadStartup();
Status OpenDisplay();
Status PrepareScenes();
// The first three phases, up to the opening picture on the display; a
// display that cannot be opened fails as NoDisplay says. What RunDemo and
// the browser's entry (which prepares the scenes once the page has their
// files) both begin with.
Status StartUp(const RunOptions& options);
// The opening picture on the display as OpenDisplay presents it (the same
// reader, the glasses of `options`), before the start-up has run, and the
// display closed again; nothing the start-up reads is left behind. For the
// browser, which has open.tga long before the start-up's other files.
// Fails with the reader's or the display's status and writes nothing: the
// start-up reads the file again and says what is wrong with it.
Status PresentOpeningPicture(const RunOptions& options);
// After the show's end: whether it starts again from the beginning (--loop,
// neither Escape nor a closed window), then without the key wait.
bool ShowAgain();

// --check-data: every file the show reads, read as the show reads it (its
// loaders and preparations, going on past each failure), and the
// soundtrack decoded; one line per problem on stdout, each with the exit
// code the show would end with, then a summary. Fails with kExitDataCheck
// when any file would stop the show; warnings alone do not fail.
Status CheckDataPack(const RunOptions& options);

// The whole program after the command line. Fails with the status the
// program ends with; a display that cannot be opened writes "error" to the
// log first and fails with kExitNoDisplay.
Status RunDemo(const RunOptions& options);

// The one place the program's failures are written: a held-back row of the
// loading log first, then "quellbrand: <message>" on err. Returns the exit code.
int EndWith(const Status& status, std::FILE* err = stderr);

// What RunDemo does when OpenDisplay fails: "error" in the log, and the
// reason as the status the program ends with (kExitNoDisplay), with the
// headless modes named as what runs without a display.
Status NoDisplay(const Status& reason);
// The display's Lost hook: the window system went away under the window.
// The sound device is closed, the reason written, and the program ends with
// kExitNoDisplay at once.
[[noreturn]] void EndOnLostDisplay(const char* reason);
// After the show: the shutdown, then the scheduled run's hashes and report.
Status FinishShow();

// The show: loop entry, frames while Tick <= 26791 and no Escape, end phase.
// RunShow runs it to the end; a caller that owns the frame loop (the
// browser's requestAnimationFrame) calls ShowBegin, then ShowStep once per
// frame until it returns false.
void RunShow();
void ShowBegin();
// One frame; false once the show is over (after Escape's frame or the
// closing picture's last), and on every call after that.
bool ShowStep();

// The viewer's controls while playing (viewer.cpp). After each frame of the
// loop, ViewerAfterFrame takes the keys: pause, seeks, the overlays; while
// ViewerHoldsTheFrame, the loop presents its last picture again instead of
// drawing (paused; after a seek while paused it draws the new moment once).
void ViewerReset();
bool ViewerHoldsTheFrame();
void ViewerAfterFrame();
// The keys and the mouse while playing, for the help overlays, --help and
// the README: as the window takes them, and as the page does (nullptr where
// the page has no such key; the page's own buttons and gestures are its own).
struct KeyHelp {
  const char* Keys;
  const char* PageKeys;
  const char* What;
};
const KeyHelp* ViewerKeys(int& count);
// The command line's options, in the order --help lists them, for the
// README's tests.
int OptionCount();
const char* OptionName(int i);  // as typed ("--window=" for --window=SCALE)
void Shutdown();

// Every row of ClosePicture turned top-down, through the OpenPicture storage.
void TurnClosePicture(Pixel* closePicture, Pixel* openPicture);

}  // namespace qb
