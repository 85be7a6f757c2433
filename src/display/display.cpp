// The display's shared state, the calls the driver makes, and the headless
// backend (no window: every picture goes to the sink, nothing waits).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/display_local.h"

namespace qb {

DisplayState Display;

namespace {

Status HeadlessOpen(int32_t, int32_t) {
  Display.DisplayBits = 32;
  Display.Present = Present32;
  Display.AppActive = 1;
  return Status{};
}

void HeadlessShow(const Pixel* picture) {
  ++Display.FramesPresented;
  if (Display.Options.FrameSink) Display.Options.FrameSink(picture, Display.Options.SinkContext);
}

void Nothing() {}
Status NoOpen(int32_t, int32_t) { return Status{}; }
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
  Display.View = options.View;
}

Status DisplayOpen(int32_t width, int32_t height) {
  Display.AppActive = 0;
  Display.Open = false;
  Backend = Display.Options.Backend == DisplayBackend::Headless ? &kHeadlessDisplay : &kWindowDisplay;
  if (!ExitHandlerInstalled) {
    ExitHandlerInstalled = true;
    std::atexit(CloseAtExit);
  }
  Status result = Backend->Open(width, height);
  if (!result.ok()) {
    Backend->Close();
    Backend = &kClosedDisplay;
    return result;
  }
  Display.Open = true;
  Display.QuitRequested = 0;
  Display.CloseRequested = 0;
  return Status{};
}

void DisplayClose() {
  Backend->Close();
  Backend = &kClosedDisplay;
  Display.Open = false;
}

void PumpMessages() { Backend->Pump(); }

ViewerInput TakeViewerInput() {
  const ViewerInput input = Display.Input;
  Display.Input = ViewerInput{};
  return input;
}

void SetOverlay(std::string_view text) {
  const size_t n = std::min(text.size(), sizeof Display.Overlay - 1);
  std::memcpy(Display.Overlay, text.data(), n);
  Display.Overlay[n] = 0;
}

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
