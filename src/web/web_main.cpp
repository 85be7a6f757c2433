// The browser program: what the page (page.js) calls. The page loads the
// pack into the module's file system under /data before the first call, and
// drives every frame from requestAnimationFrame; nothing here blocks.
//
// Two runs share the engine, one at a time: the show as it plays (load,
// start on the page's gesture, one frame per animation frame), and the
// headless schedule that hashes pictures exactly as `--hash` does, stepped
// in chunks so the page stays responsive.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "display/display.h"
#include "driver/driver.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

namespace {

constexpr const char* kDataDir = "/data";
constexpr int32_t kHashFps = 100;  // every tick is a frame of the schedule

// Return values of the calls below, besides exit codes.
constexpr int kGoingOn = -1;  // the run continues

qb::RunOptions Options;
bool Running = false;

// Every way out of a run, as the native program ends: the failure written
// (nothing for a success), the sound layer given back; the exit code.
int Stop(const qb::Status& status) {
  Running = false;
  qb::AudioFree();
  const int code = qb::EndWith(status);
  std::fflush(stdout);
  return code;
}

// The address's options (--start, --loop, --glasses), one word per line,
// read as the command line reads them; the files are the page's.
qb::Status ReadAddress(const char* args, qb::RunOptions& options) {
  std::vector<std::string> words = {"quellbrand"};
  for (const char* at = args ? args : ""; *at;) {
    const char* end = std::strchr(at, '\n');
    if (!end) end = at + std::strlen(at);
    words.emplace_back(at, end);
    at = *end ? end + 1 : end;
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  options = qb::RunOptions{};
  qb::Status s = qb::ParseOptions(int(argv.size()), argv.data(), options);
  options.DataDir = kDataDir;
  return s;
}

// The phases of the start-up that come before the opening picture is on the
// page; kGoingOn, or the exit code.
int Start() {
  if (Running) Stop(qb::FinishShow());  // a run left unfinished gives its sound and display back first
  // As natively: the scheduled runs keep stdout for what was asked (hashes,
  // the bench report) and write the log on stderr.
  qb::ConsoleInit(Options.Scheduled() ? stderr : stdout, false);
  if (qb::Status s = qb::StartUp(Options); !s.ok()) return Stop(s);
  qb::ConsoleFlush();
  Running = true;
  return kGoingOn;
}

int Prepare() {
  if (!Running) return 0;
  if (qb::Status s = qb::PrepareScenes(); !s.ok()) return Stop(s);
  qb::ConsoleFlush();
  return kGoingOn;
}

// Up to `frames` frames; kGoingOn while the show goes on, else the exit code.
// Looping, the show starts again as natively.
int Step(int32_t frames) {
  if (!Running) return 0;
  for (int32_t i = 0; i < frames; ++i) {
    if (qb::ShowStep()) continue;
    if (!qb::ShowAgain()) return Stop(qb::FinishShow());
    qb::ShowBegin();
  }
  return kGoingOn;
}

}  // namespace

extern "C" {

// The opening picture as soon as the page has open.tga, before the
// start-up's other files have come: 1 when it is on the canvas, 0 when not
// (nothing is written then; qb_load says what is wrong). `args` as qb_load's.
EMSCRIPTEN_KEEPALIVE int qb_opening(const char* args) {
  if (Running) return 0;  // the display is the run's
  qb::RunOptions options;
  if (!ReadAddress(args, options).ok()) return 0;
  return qb::PresentOpeningPicture(options).ok() ? 1 : 0;
}

// The start-up up to the key wait, in two calls so that the page can paint
// the opening picture between them, and bring the scenes' files meanwhile:
// the loading log and the opening picture, then every scene's preparation.
// Each returns kGoingOn, or the exit code (the reason is in the log).
//
// `args`: the options the page's address asks for (--start, --loop,
// --glasses), one word per line.
EMSCRIPTEN_KEEPALIVE int qb_load(const char* args) {
  if (qb::Status s = ReadAddress(args, Options); !s.ok()) return Stop(s);
  return Start();
}

EMSCRIPTEN_KEEPALIVE int qb_prepare() { return Prepare(); }

// The key wait is over (the page's gesture): the music starts, the clock runs.
EMSCRIPTEN_KEEPALIVE void qb_start() {
  if (Running) qb::ShowBegin();
}

// One animation frame: kGoingOn, or the exit code once the show is over.
EMSCRIPTEN_KEEPALIVE int qb_frame() { return Step(1); }

// The tick of the frame drawn last.
EMSCRIPTEN_KEEPALIVE int32_t qb_tick() { return qb::Show.Tick; }

// Where the show begins (--start), in seconds of music: the page waits for
// the soundtrack to have arrived beyond it.
EMSCRIPTEN_KEEPALIVE double qb_start_seconds() {
  return qb::MusicSeconds(int64_t(qb::Driver.StartPosition));
}

// ---------------------------------------------------------------------------
// The page's controls: what a player's controls show, and the viewer's
// commands. A command is acted on after the next frame, as the keys are
// (several before it make one seek); the state reads what the last frame
// left. Ticks are hundredths of a second of the show.
// ---------------------------------------------------------------------------

// The show's last tick (its length); whether the viewer paused it; the
// volume (percent, 0 to 100) and whether the sound is off; the glasses
// mode, as an index into the names qb_glasses_name gives ("" past the last).
EMSCRIPTEN_KEEPALIVE int32_t qb_last_tick() { return qb::Display.Status.LastTick; }
EMSCRIPTEN_KEEPALIVE int qb_paused() { return qb::Display.Status.Paused ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int qb_volume() { return qb::Display.Status.Volume; }
EMSCRIPTEN_KEEPALIVE int qb_muted() { return qb::Display.Status.Muted ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int qb_glasses() { return int(qb::Display.View); }
EMSCRIPTEN_KEEPALIVE const char* qb_glasses_name(int mode) { return qb::GlassesName(qb::Glasses(mode)); }

// The scenes, in tick order: where each starts and its name, as the --bench
// table and the video's chapters name it ("" past the last).
EMSCRIPTEN_KEEPALIVE int qb_scene_count() { return qb::Display.Status.MarkCount; }
EMSCRIPTEN_KEEPALIVE int32_t qb_scene_tick(int i) {
  return i >= 0 && i < qb::Display.Status.MarkCount ? qb::Display.Status.Marks[i].Tick : -1;
}
EMSCRIPTEN_KEEPALIVE const char* qb_scene_title(int i) {
  return i >= 0 && i < qb::Display.Status.MarkCount ? qb::Display.Status.Marks[i].Title : "";
}

// A tick as m:ss.cc, for a slider's spoken value (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* qb_time_text(int32_t tick) {
  static qb::ClockText text;
  text = qb::TickClockText(tick);
  return text.Text;
}

// The page's rows of the keys' help: the keys as the page takes them (""
// where the page has no such key) and what they do.
EMSCRIPTEN_KEEPALIVE int qb_help_count() {
  int count = 0;
  qb::ViewerKeys(count);
  return count;
}
EMSCRIPTEN_KEEPALIVE const char* qb_help_keys(int i) {
  int count = 0;
  const qb::KeyHelp* keys = qb::ViewerKeys(count);
  return i >= 0 && i < count && keys[i].PageKeys ? keys[i].PageKeys : "";
}
EMSCRIPTEN_KEEPALIVE const char* qb_help_what(int i) {
  int count = 0;
  const qb::KeyHelp* keys = qb::ViewerKeys(count);
  return i >= 0 && i < count ? keys[i].What : "";
}

// Pause (1) or go on (0).
EMSCRIPTEN_KEEPALIVE void qb_set_paused(int paused) { qb::Display.Input.SetPaused = paused ? 1 : 0; }
// To a tick (clamped to the show), exactly as a key's seek.
EMSCRIPTEN_KEEPALIVE void qb_seek(int32_t tick) { qb::Display.Input.SeekTo = tick < 0 ? 0 : tick; }
// A drag of the timeline begins (1) or ends (0): meanwhile the pictures
// follow the seeks and the sound waits; it goes on from where the drag ends.
EMSCRIPTEN_KEEPALIVE void qb_scrub(int on) {
  qb::Display.Input.Scrubbing = on != 0;
  if (on) qb::Display.Input.Scrubbed = true;
}
// Frames of a 60 Hz display forward (back, negative), while paused.
EMSCRIPTEN_KEEPALIVE void qb_frame_step(int32_t frames) { qb::Display.Input.FrameSteps += frames; }
// Scenes forward (back, negative), as Page Down and Page Up.
EMSCRIPTEN_KEEPALIVE void qb_scene_step(int32_t scenes) { qb::Display.Input.SceneSteps += scenes; }
// The volume, percent (clamped to 0 to 100; a change unmutes), and the sound off (1) or on (0).
EMSCRIPTEN_KEEPALIVE void qb_set_volume(int percent) { qb::Display.Input.Volume = percent < 0 ? 0 : percent; }
EMSCRIPTEN_KEEPALIVE void qb_set_muted(int muted) { qb::Display.Input.SetMuted = muted ? 1 : 0; }
// The glasses mode, by its index (as qb_glasses); others are ignored.
EMSCRIPTEN_KEEPALIVE void qb_set_glasses(int mode) {
  if (mode >= 0 && mode < qb::kGlassesModes) qb::Display.View = qb::Glasses(mode);
}

// The headless schedule at `fps` frames per second with a hash shot at each
// of the ticks, and the bench's timing of every frame where `bench` is set:
// `quellbrand --fps 100 --hash TICKS`, `quellbrand --bench`. The "TICK HASH"
// rows and the bench report come on stdout when qb_schedule_step returns the
// exit code.
EMSCRIPTEN_KEEPALIVE int qb_schedule_begin(const int32_t* ticks, int32_t count, int32_t fps, int32_t bench) {
  Options = qb::RunOptions{};
  Options.DataDir = kDataDir;
  Options.Fps = fps > 0 && fps <= qb::kMaxFps ? fps : kHashFps;
  Options.FpsGiven = true;
  Options.Bench = bench != 0;
  Options.Kind = qb::RunKind::Render;
  for (int32_t i = 0; i < count; ++i) Options.Shots.push_back(qb::Shot{ticks[i], ""});
  int code = Start();
  if (code == kGoingOn) code = Prepare();
  if (code == kGoingOn) qb::ShowBegin();
  return code;
}

EMSCRIPTEN_KEEPALIVE int qb_schedule_step(int32_t frames) { return Step(frames); }

}  // extern "C"
