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

extern const DisplayBackendOps kSdlDisplay;

}  // namespace qb
