// The display's shared state, the calls the driver makes, and the headless
// backend (no window: every picture goes to the sink, nothing waits).
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/display_local.h"

namespace qb {

// Shared by the driver calls, the backends and the control bar. DisplayConfigure resets all of it.
DisplayState Display;

namespace {

// Ignores the size and reports a 32-bit, active display.
Status HeadlessOpen(int32_t, int32_t) {
  Display.DisplayBits = 32;
  Display.Present = Present32;
  Display.AppActive = 1;
  return Status{};
}

// Counts every frame, even when no sink is set.
void HeadlessShow(const Pixel* picture) {
  ++Display.FramesPresented;
  if (Display.Options.FrameSink) Display.Options.FrameSink(picture, Display.Options.SinkContext);
}

void Nothing() {}
Status NoOpen(int32_t, int32_t) { return Status{}; }
void NoShow(const Pixel*) {}

// Only Open and Show do any work here. Every other entry is Nothing.
const DisplayBackendOps kHeadlessDisplay = {HeadlessOpen, Nothing, HeadlessShow, Nothing, Nothing, Nothing, Nothing};
// Before DisplayOpen nothing reaches a screen.
const DisplayBackendOps kClosedDisplay = {NoOpen, Nothing, NoShow, Nothing, Nothing, Nothing, Nothing};

// Points at the closed ops except between a successful DisplayOpen and DisplayClose, so calls made
// at other times do nothing.
const DisplayBackendOps* Backend = &kClosedDisplay;

// The picture as the glasses and the overlay show it on a window.
alignas(64) Pixel Composed[kMaxGlassesPixels];
constexpr int32_t kOverlayLeft = 16, kOverlayTop = 16;
// Keeps repeated opens from registering CloseAtExit more than once.
bool ExitHandlerInstalled = false;

// Safe to run after an earlier DisplayClose, because Backend is then the closed ops and their
// Close does nothing.
void CloseAtExit() { DisplayClose(); }

}  // namespace

// The length check comes first, so a name must match a whole entry, ignoring case. A prefix such
// as "red" never matches "redcyan". Returns -1 when nothing matches.
int FindModeName(const char* const* names, int count, std::string_view name) {
  for (int i = 0; i < count; ++i)
    if (name.size() == std::strlen(names[i]) && strncasecmp(name.data(), names[i], name.size()) == 0) return i;
  return -1;
}

// {"a","b","c"} gives "a, b or c", two names give "a or b", and none gives "".
std::string ModeNameList(const char* const* names, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 < count ? ", " : " or ";
    text += names[i];
  }
  return text;
}

DisplayOptions DefaultDisplayOptions() {
  DisplayOptions o{};
  o.Backend = DisplayBackend::Sdl;
  o.FirstBits = 32;
  return o;
}

// Also sets Present to PresentNone, and that stays until a backend's Open chooses a writer.
void DisplayConfigure(const DisplayOptions& options) {
  Display = DisplayState{};
  Display.Options = options;
  Display.Present = PresentNone;
  Display.View = options.View;
}

Status DisplayOpen(int32_t width, int32_t height) {
  // Cleared first so that a failed open leaves the display marked closed.
  Display.AppActive = 0;
  Display.Open = false;
  Backend = Display.Options.Backend == DisplayBackend::Headless ? &kHeadlessDisplay : &kWindowDisplay;
  if (!ExitHandlerInstalled) {
    ExitHandlerInstalled = true;
    std::atexit(CloseAtExit);
  }
  // Cleared before the backend opens: a close request while the window is
  // being made (the backend's first pump) must not be lost.
  Display.QuitRequested = 0;
  Display.CloseRequested = 0;
  Status result = Backend->Open(width, height);
  if (!result.ok()) {
    // Close undoes whatever Open had set up before it failed.
    Backend->Close();
    Backend = &kClosedDisplay;
    return result;
  }
  Display.Open = true;
  return Status{};
}

void DisplayClose() {
  Backend->Close();
  Backend = &kClosedDisplay;
  Display.Open = false;
}

void PumpMessages() { Backend->Pump(); }

// Hands over the events gathered since the last call and zeroes them. Scrubbing is a held state,
// cleared only by a mouse release, so it carries over.
ViewerInput TakeViewerInput() {
  const ViewerInput input = Display.Input;
  Display.Input = ViewerInput{};
  Display.Input.Scrubbing = input.Scrubbing;
  return input;
}

void SetShowStatus(const ShowStatus& status) { Display.Status = status; }

// Step keys count on every repeat and are signed, so Forward then Back nets 0.
void ViewerKeyDown(ViewerKey key, bool repeat) {
  ViewerInput& in = Display.Input;
  switch (key) {
    case ViewerKey::Forward: ++in.SeekSteps; return;
    case ViewerKey::Back: --in.SeekSteps; return;
    case ViewerKey::NextScene: ++in.SceneSteps; return;
    case ViewerKey::PreviousScene: --in.SceneSteps; return;
    case ViewerKey::FrameForward: ++in.FrameSteps; return;
    case ViewerKey::FrameBack: --in.FrameSteps; return;
    case ViewerKey::Louder: ++in.VolumeSteps; return;
    case ViewerKey::Softer: --in.VolumeSteps; return;
    default: break;
  }
  // Toggle keys act only on the first press, so holding Pause does not flip it over and over.
  if (repeat) return;
  switch (key) {
    case ViewerKey::Pause: ++in.Pauses; break;
    // A flag rather than a count, so any number of Stop presses still just pauses.
    case ViewerKey::Stop: in.SetPaused = 1; break;
    case ViewerKey::Home: ++in.Homes; break;
    case ViewerKey::Mute: ++in.Mutes; break;
    case ViewerKey::Info: ++in.Infos; break;
    case ViewerKey::Help: ++in.Helps; break;
    case ViewerKey::Glasses: Display.View = NextGlasses(Display.View); break;
    default: break;
  }
}

void SetOverlay(std::string_view text) {
  // Truncates to the buffer less its terminator. An empty text clears the overlay, because
  // Overlay[0] == 0 means none.
  const size_t n = std::min(text.size(), sizeof Display.Overlay - 1);
  std::memcpy(Display.Overlay, text.data(), n);
  Display.Overlay[n] = 0;
}

void PresentPicture(const Pixel* picture) {
  // Pumps first, so a close request arriving in this pump already stops the frame.
  PumpMessages();
  if (Display.CloseRequested) return;
  Backend->Show(picture);
}

void PresentScreen(const Pixel* source) {
  DoubleToScreen(source, Raster.ScreenBuffer);
  PresentPicture(Raster.ScreenBuffer);
}

ScreenPicture GlassesPicture(const Pixel* picture, bool drawnOver) {
  const Glasses view = Display.View;
  // Fast path: red-blue with no overlay and nothing drawn over shows the input picture as it is. A
  // set overlay always forces composing, which DrawViewerOverlay relies on.
  if (view == Glasses::RedBlue && Display.Overlay[0] == 0 && !drawnOver) return ScreenPicture{picture, kScreenWidth};
  ApplyGlasses(view, picture, Composed);
  return ScreenPicture{Composed, GlassesWidth(view)};
}

void DrawViewerOverlay(const ScreenPicture& shown) {
  if (Display.Overlay[0] == 0 || shown.Pixels != Composed) return;
  // In each half side by side, so that both eyes see it on the screen's plane.
  for (int32_t left = 0; left < shown.Width; left += kScreenWidth)
    DrawOverlayText(Composed, shown.Width, left + kOverlayLeft, kOverlayTop, Display.Overlay);
}

void RememberKeyboard() { Backend->RememberKeyboard(); }
void WaitForKeyChange() { Backend->WaitForKeyChange(); }

// Polls the backend, then reports any close request seen so far.
bool WatchForClose() {
  Backend->WatchClose();
  return Display.CloseRequested != 0;
}

}  // namespace qb
