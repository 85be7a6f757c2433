// Private to the display module: the operations each backend supplies.
#pragma once

#include "display/display.h"

namespace qb {

// What a close request does on every backend: the show loop and the key wait
// stop, and the driver ends the program.
inline void RequestClose() {
  Display.CloseRequested = 1;
  Display.QuitRequested = 1;
}

struct DisplayBackendOps {
  Status (*Open)(int32_t width, int32_t height);
  void (*Close)();
  // One present variant's frame: skip while inactive, lock, convert, flip
  // (with the retrace wait).
  void (*Show)(const Pixel* picture);
  void (*Pump)();
  void (*RememberKeyboard)();
  void (*WaitForKeyChange)();
  void (*WatchClose)();  // a close request seen sets CloseRequested; nothing else is taken
};

// What a window shows of a presented picture: the glasses' mapping of it
// (the picture itself for red-blue without an overlay), GlassesWidth x 480.
struct ScreenPicture {
  const Pixel* Pixels;
  int32_t Width;
};
ScreenPicture GlassesPicture(const Pixel* picture);
// Then the viewer's overlay over that mapping, when there is one.
void DrawViewerOverlay(const ScreenPicture& shown);

// The viewer's keys, whichever platform reports them. Held, only the seeks
// repeat; the others act once per press.
enum class ViewerKey : uint8_t { Pause, Forward, Back, NextScene, PreviousScene, Home, Info, Help, Glasses };
void ViewerKeyDown(ViewerKey key, bool repeat);

// The platform's window: the SDL2 backend natively, the page's canvas in the
// browser build (whichever file the build links).
extern const DisplayBackendOps kWindowDisplay;

}  // namespace qb
