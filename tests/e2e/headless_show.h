// The show's start-up on the headless side, in this process, for the tests
// and benchmarks that drive the show loop themselves: the start-up phases
// with the schedule output and a headless display, every scene prepared. The
// loading log goes to a scratch file.
#pragma once

#include <cstdio>
#include <string>

#include "base/base.h"
#include "display/display.h"
#include "driver/driver.h"
#include "sound/sound.h"

namespace qb::test {

// False with the reason when the pack cannot be loaded.
inline bool StartHeadlessShow(const std::string& dataDir, std::string& why) {
  static std::FILE* log = std::tmpfile();
  ConsoleInit(log, false);
  RunOptions options;
  options.DataDir = dataDir;
  Status s = StartModules(options);
  AudioSelectOutput(AudioOutput::Schedule);
  DisplayOptions display = DefaultDisplayOptions();
  display.Backend = DisplayBackend::Headless;
  DisplayConfigure(display);
  Driver.Scheduled = true;
  if (s.ok()) s = LoadStartup();
  if (s.ok()) s = OpenDisplay();
  if (s.ok()) s = PrepareScenes();
  why = s.Message;
  return s.ok();
}

}  // namespace qb::test
