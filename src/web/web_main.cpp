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

// The start-up up to the key wait, in two calls so that the page can paint
// the opening picture between them, and bring the scenes' files meanwhile:
// the loading log and the opening picture, then every scene's preparation.
// Each returns kGoingOn, or the exit code (the reason is in the log).
//
// `args`: the options the page's address asks for (--start, --loop,
// --glasses), one word per line, read as the command line reads them.
EMSCRIPTEN_KEEPALIVE int qb_load(const char* args) {
  std::vector<std::string> words = {"quellbrand"};
  for (const char* at = args ? args : ""; *at;) {
    const char* end = std::strchr(at, '\n');
    if (!end) end = at + std::strlen(at);
    words.emplace_back(at, end);
    at = *end ? end + 1 : end;
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  Options = qb::RunOptions{};
  if (qb::Status s = qb::ParseOptions(int(argv.size()), argv.data(), Options); !s.ok()) return Stop(s);
  Options.DataDir = kDataDir;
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
