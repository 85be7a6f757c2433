// The display's shared state, the calls the driver makes, and the headless
// backend (no window: every picture goes to the sink, nothing waits).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display_local.h"

namespace qb {

DisplayState Display;

namespace {

int32_t HeadlessOpen(int32_t, int32_t) {
  Display.DisplayBits = 32;
  Display.Present = Present32;
  Display.AppActive = 1;
  return 0;
}

void HeadlessShow(const Pixel* picture) {
  ++Display.FramesPresented;
  if (Display.Options.FrameSink) Display.Options.FrameSink(picture, Display.Options.SinkContext);
}

void Nothing() {}
int32_t NoOpen(int32_t, int32_t) { return 0; }
void NoShow(const Pixel*) {}

const DisplayBackendOps kHeadlessDisplay = {HeadlessOpen, Nothing, HeadlessShow, Nothing, Nothing, Nothing};
// Before DisplayOpen nothing reaches a screen.
const DisplayBackendOps kClosedDisplay = {NoOpen, Nothing, NoShow, Nothing, Nothing, Nothing};

const DisplayBackendOps* Backend = &kClosedDisplay;
bool ExitHandlerInstalled = false;

void CloseAtExit() { DisplayClose(); }

}  // namespace

DisplayOptions DefaultDisplayOptions() {
  DisplayOptions o{};
  o.Backend = DisplayBackend::Sdl;
  o.FirstBits = 32;
  return o;
}

void DisplayConfigure(const DisplayOptions& options) {
  Display = DisplayState{};
  Display.Options = options;
  Display.Present = PresentNone;
}

int32_t DisplayOpen(int32_t width, int32_t height) {
  Display.AppActive = 0;
  Display.Open = false;
  Display.FailureReason[0] = 0;
  Backend = Display.Options.Backend == DisplayBackend::Headless ? &kHeadlessDisplay : &kWindowDisplay;
  if (!ExitHandlerInstalled) {
    ExitHandlerInstalled = true;
    std::atexit(CloseAtExit);
  }
  const int32_t result = Backend->Open(width, height);
  if (result != 0) {
    Backend->Close();
    Backend = &kClosedDisplay;
    return result;
  }
  // The viewport follows the display until the start-up sequence sets it back.
  Raster.Viewport = ViewportDesc{width, height, width * height * 4, 32, 4};
  Display.Open = true;
  Display.QuitRequested = 0;
  return 0;
}

void DisplayClose() {
  Backend->Close();
  Backend = &kClosedDisplay;
  Display.Open = false;
}

void PumpMessages() { Backend->Pump(); }

void PresentPicture(const Pixel* picture) {
  PumpMessages();
  Backend->Show(picture);
}

void PresentScreen(const Pixel* source) {
  DoubleToScreen(source, Raster.ScreenBuffer);
  PresentPicture(Raster.ScreenBuffer);
}

void RememberKeyboard() { Backend->RememberKeyboard(); }
void WaitForKeyChange() { Backend->WaitForKeyChange(); }

}  // namespace qb
