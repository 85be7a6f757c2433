// Private to the display module: the operations each backend supplies.
#pragma once

#include "display/display.h"

namespace qb {

struct DisplayBackendOps {
  int32_t (*Open)(int32_t width, int32_t height);
  void (*Close)();
  // One present variant's frame: skip while inactive, lock, convert, flip
  // (with the retrace wait).
  void (*Show)(const Pixel* picture);
  void (*Pump)();
  void (*RememberKeyboard)();
  void (*WaitForKeyChange)();
};

// The platform's window: the SDL2 backend natively, the page's canvas in the
// browser build (whichever file the build links).
extern const DisplayBackendOps kWindowDisplay;

}  // namespace qb
