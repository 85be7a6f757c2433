// The show's start-up on the headless side, in this process, for the tests
// and benchmarks that drive the show loop themselves: modules, start-up
// assets, the soundtrack on the schedule output, the frames, the display,
// every scene prepared. The loading log goes to a scratch file.
#pragma once

#include <cstdio>
#include <string>

#include "assets/assets.h"
#include "display/display.h"
#include "driver/console.h"
#include "driver/driver.h"
#include "raster/raster.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

namespace qb::test {

// False with the reason when the pack cannot be loaded.
inline bool StartHeadlessShow(const std::string& dataDir, std::string& why) {
  static std::FILE* log = std::tmpfile();
  ConsoleInit(log, false);
  RunOptions options;
  options.DataDir = dataDir;
  StartModules(options);
  AudioSelectOutput(AudioOutput::Schedule);
  DisplayOptions display = DefaultDisplayOptions();
  display.Backend = DisplayBackend::Headless;
  DisplayConfigure(display);
  Pipeline.EyeShift = 0.1;
  if (LoadStatus s = LoadStartupAssets(); !s.ok()) return why = s.Message, false;
  InitSound(ResolveDataPath("data\\Sound\\QLB2-1.mp3"));
  CreateWorkBuffers();
  if (LoadStatus s = LoadAlakulPicture(); !s.ok()) return why = s.Message, false;
  FillBuffer(Raster.WorkBuffer, 0);
  SetRenderTarget(kWorkWidth, kWorkHeight, 32, Raster.WorkBuffer);
  ClockInit(Music, 100.0);
  if (DisplayOpen(kScreenWidth, kScreenHeight) != 0) return why = Display.FailureReason, false;
  TurnClosePicture(Assets.ClosePicture, Assets.OpenPicture);
  Raster.Viewport.Width = kWorkWidth;
  Raster.Viewport.Height = kWorkHeight;
  if (LoadStatus s = PrepareScenes(); !s.ok()) return why = s.Message, false;
  return true;
}

}  // namespace qb::test
