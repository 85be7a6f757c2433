// Private to the display module: the operations each backend supplies.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "display/display.h"

namespace qb {

// What a close request does on every backend: the show loop and the key wait
// stop, and the driver ends the program.
inline void RequestClose() {
  Display.CloseRequested = 1;
  Display.QuitRequested = 1;
}

// The names of a mode's values (the glasses, the scaling): the index of
// `name` among them in any case (-1: none), and all of them as a message
// lists them: "a, b or c".
int FindModeName(const char* const* names, int count, std::string_view name);
std::string ModeNameList(const char* const* names, int count);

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
// (the picture itself for red-blue with nothing to draw over it),
// GlassesWidth x 480. `drawnOver`: the window draws more than the overlay
// over it (the control bar, a hint).
struct ScreenPicture {
  const Pixel* Pixels;
  int32_t Width;
};
ScreenPicture GlassesPicture(const Pixel* picture, bool drawnOver);
// Then the viewer's overlay over that mapping, when there is one.
void DrawViewerOverlay(const ScreenPicture& shown);

// The viewer's keys, whichever platform reports them. Held, the seeks, the
// frame steps and the volume repeat; the others act once per press.
enum class ViewerKey : uint8_t {
  Pause, Stop, Forward, Back, NextScene, PreviousScene, Home, FrameForward, FrameBack,
  Louder, Softer, Mute, Info, Help, Glasses,
};
void ViewerKeyDown(ViewerKey key, bool repeat);

// ---------------------------------------------------------------------------
// Drawing over the presented picture: the overlays and the control bar
// ---------------------------------------------------------------------------

// A part of a picture to draw over: Width columns of 480 rows, Stride pixels
// apart (a half of the picture side by side, or all of it); whatever is
// drawn is clipped to it.
struct Canvas {
  Pixel* Pixels;
  int32_t Stride;
  int32_t Width;
};

template <typename Paint>
void PaintRect(const Canvas& c, int32_t x, int32_t y, int32_t w, int32_t h, Paint paint) {
  const int32_t x0 = std::max(x, 0), x1 = std::min(x + w, c.Width);
  const int32_t y0 = std::max(y, 0), y1 = std::min(y + h, int32_t(kScreenHeight));
  for (int32_t row = y0; row < y1; ++row) {
    Pixel* p = c.Pixels + size_t(row) * size_t(c.Stride);
    for (int32_t col = x0; col < x1; ++col) paint(p[col]);
  }
}

inline void FillRect(const Canvas& c, int32_t x, int32_t y, int32_t w, int32_t h, Pixel colour) {
  PaintRect(c, x, y, w, h, [colour](Pixel& p) { p = colour; });
}

// Text in the overlay font with the glyphs' top-left corner at (x, y), each
// font pixel `scale` picture pixels square, in one colour and without a box.
void DrawGlyphs(const Canvas& canvas, int32_t x, int32_t y, std::string_view text, int32_t scale, Pixel colour);
// The width DrawGlyphs covers, without the space after the last glyph.
int32_t GlyphsWidth(std::string_view text, int32_t scale);
// One line of overlay text as DrawOverlayText draws it: on a darkened box,
// at the overlay's scale, in white.
void DrawOverlayLine(const Canvas& canvas, int32_t x, int32_t y, std::string_view line);

// The platform's window: the SDL2 backend natively, the page's canvas in the
// browser build (whichever file the build links).
extern const DisplayBackendOps kWindowDisplay;

}  // namespace qb
