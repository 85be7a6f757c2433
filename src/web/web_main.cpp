// The browser program: what the page (page.js) calls. The page loads the
// pack into the module's file system under /data before any call.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>

#include "driver/console.h"
#include "driver/driver.h"

namespace {

constexpr const char* kDataDir = "/data";
constexpr int32_t kHashFps = 100;  // every tick is a frame of the schedule

}  // namespace

extern "C" {

// The show on the headless schedule at 100 frames per second, as
// `quellbrand --fps 100 --hash TICKS` renders it: one "TICK HASH" row per
// tick on stdout. Returns the run's exit code.
EMSCRIPTEN_KEEPALIVE int qb_hash_ticks(const int32_t* ticks, int32_t count) {
  qb::RunOptions options;
  options.DataDir = kDataDir;
  options.Fps = kHashFps;
  options.FpsGiven = true;
  for (int32_t i = 0; i < count; ++i) options.Shots.push_back(qb::Shot{ticks[i], ""});
  qb::ConsoleInit(stdout, false);
  qb::StartModules(options);
  const int code = qb::RunDemo(options);
  qb::ConsoleFlush();
  std::fflush(stdout);
  return code;
}

}  // extern "C"
