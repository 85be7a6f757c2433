// Display and input: everything between the finished 640x480 frame in memory
// and the screen, and the viewer's input (Escape, the window's close button,
// any key to start, the viewer's keys and the window's control bar).
//
// Two backends share one interface: SDL2 (a window, fullscreen on the
// desktop's own mode by default, letterboxed to 4:3 and scaled as --scaling
// says, vsync for the retrace wait) and headless (no window; every
// presented picture goes to a sink the caller installs). The pixel
// conversions and the 2x doubling are plain functions shared by both.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/base.h"
#include "raster/raster.h"

namespace qb {

// ---------------------------------------------------------------------------
// Conversions and doubling
// ---------------------------------------------------------------------------

// Converts a picture of width x 480 pixels (640, or 1280 side by side) into a
// surface of the display's pixel format, row by row (surface rows pitchBytes
// apart).
using PresentRoutine = void (*)(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitchBytes);

void Present32(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitchBytes);   // whole Pixel, depth byte included
void Present24(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitchBytes);   // bytes B, G, R
void Present565(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitchBytes);  // (R div 8)<<11 | (G div 4)<<5 | B div 8
void Present555(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitchBytes);  // (R div 8)<<10 | (G div 8)<<5 | B div 8
void PresentRgba(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitchBytes); // bytes R, G, B, 255: a canvas's ImageData
void PresentNone(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitchBytes);

uint16_t Pixel565(Pixel p);
uint16_t Pixel555(Pixel p);

constexpr int kScreenBarRows = 40;  // black rows above and below the doubled frame

// Writes each 320x200 source pixel as a 2x2 block into rows 40..439 of the
// 640x480 destination; rows 0..39 and 440..479 are not touched.
void DoubleToScreen(const Pixel* source, Pixel* destination);

// The mode order: 32, then 24, then 16 bits, each offered to `tryMode`; at 16
// bits 5-6-5 when the mode's combined colour mask has bit 15, else 5-5-5.
struct DisplayMode {
  int32_t Bits;            // 32, 24 or 16; 0 when no depth was accepted
  PresentRoutine Routine;  // PresentNone when none was
};
using ModeProbe = bool (*)(int32_t bits, uint32_t* colourMask, void* context);
DisplayMode ChooseDisplayMode(int32_t firstBits, ModeProbe tryMode, void* context);

// ---------------------------------------------------------------------------
// Glasses
// ---------------------------------------------------------------------------

// How the picture is shown: for red/blue glasses (as drawn), the other
// anaglyph glasses (red/cyan, green/magenta, amber/blue), no glasses (one
// eye, flat), or the two eyes side by side: left eye first for 3D
// televisions and VR video players, right eye first for free viewing
// cross-eyed. A mapping of the finished picture only. The order is the G
// key's.
enum class Glasses : uint8_t { RedBlue, RedCyan, GreenMagenta, AmberBlue, None, SideBySide, CrossEyed };
constexpr int kGlassesModes = 7;
enum class Eye : uint8_t { Left, Right };

// "red-blue", "red-cyan", "green-magenta", "amber-blue", "none",
// "side-by-side", "cross-eyed"; "" for a value past the last.
const char* GlassesName(Glasses glasses);
bool ParseGlasses(std::string_view name, Glasses& glasses);  // a name in any case
Glasses NextGlasses(Glasses glasses);      // the G key's order, back to red-blue after the last
// The names as a message lists them: "red-blue, red-cyan, ... or cross-eyed".
const char* GlassesNameList();

// Whether the mode shows the eyes in two halves, each 640 wide.
constexpr bool GlassesSideBySide(Glasses glasses) {
  return glasses == Glasses::SideBySide || glasses == Glasses::CrossEyed;
}
// Width of the mapped picture: 640, or 1280 for the two halves side by side
// (shown twice as wide as the 4:3 picture). The height stays 480.
constexpr int32_t GlassesWidth(Glasses glasses) {
  return GlassesSideBySide(glasses) ? 2 * kScreenWidth : kScreenWidth;
}
constexpr int kMaxGlassesPixels = 2 * kScreenPixels;

constexpr uint8_t Brighter(uint8_t a, uint8_t b) { return a > b ? a : b; }

// In every anaglyph mode but red-blue the overlay (green, in no eye) is shown
// to both eyes, into each lens's colours where it is the brighter, so that it
// sits at the screen's depth instead of haunting one eye.
// Red/cyan: red = max(red, green), green and blue = max(blue, green).
constexpr Pixel RedCyanPixel(Pixel p) {
  const uint8_t g = PixelGreen(p);
  const uint8_t r = Brighter(PixelRed(p), g);
  const uint8_t c = Brighter(PixelBlue(p), g);
  return MakePixel(c, c, r, 0);
}
// Green/magenta: the left eye (red) into green, the right eye (blue) into
// red and blue.
constexpr Pixel GreenMagentaPixel(Pixel p) {
  const uint8_t g = PixelGreen(p);
  const uint8_t left = Brighter(PixelRed(p), g);
  const uint8_t right = Brighter(PixelBlue(p), g);
  return MakePixel(right, left, right, 0);
}
// Amber/blue: the left eye (red) into red and green, the right eye (blue)
// stays in blue.
constexpr Pixel AmberBluePixel(Pixel p) {
  const uint8_t g = PixelGreen(p);
  const uint8_t left = Brighter(PixelRed(p), g);
  const uint8_t right = Brighter(PixelBlue(p), g);
  return MakePixel(right, left, left, 0);
}
// One eye in grey (red is the left eye, blue the right), green where the
// overlay is brighter.
constexpr Pixel OneEyePixel(Pixel p, Eye eye) {
  const uint8_t y = eye == Eye::Left ? PixelRed(p) : PixelBlue(p);
  const uint8_t g = Brighter(PixelGreen(p), y);
  return MakePixel(y, g, y, 0);
}

// Maps the 640x480 picture into out (GlassesWidth x 480 pixels, rows
// GlassesWidth apart); red-blue copies it unchanged.
void ApplyGlasses(Glasses glasses, const Pixel* picture, Pixel* out);

// ---------------------------------------------------------------------------
// Scaling: how the picture fills a window
// ---------------------------------------------------------------------------

// sharp: every source pixel the same size to within a blended edge: a
// whole-number nearest-neighbour enlargement (the next above the scale),
// then one smooth (linear) step down to the letterbox. nearest: straight to
// the letterbox, each pixel as wide as rounding makes it. integer: the
// largest whole multiple, black borders round it (sharp's smooth step where
// the picture is larger than the window). The order is the names'.
enum class Scaling : uint8_t { Sharp, Nearest, Integer };
constexpr int kScalingModes = 3;
const char* ScalingName(Scaling scaling);  // "sharp", "nearest", "integer"; "" past the last
bool ParseScaling(std::string_view name, Scaling& scaling);  // a name in any case
const char* ScalingNameList();             // "sharp, nearest or integer"

// A rectangle of the output, in its pixels.
struct OutputRect {
  int32_t X, Y, W, H;
  bool operator==(const OutputRect&) const = default;
};

// How a picture of pictureWidth x 480 goes onto an output of the given size
// (pixels of the output, not window points).
struct ScalingPlan {
  OutputRect Dest;    // where the picture lands; black round it
  int32_t Prescale;   // the whole-number nearest-neighbour enlargement first (1: none)
  bool Smooth;        // the step to Dest filters linearly; else nearest neighbour
};
ScalingPlan PlanScaling(Scaling scaling, int32_t outputWidth, int32_t outputHeight, int32_t pictureWidth);

// The picture pixel under an output pixel (floor of the plan's mapping; off
// the picture beyond its edges) and whether it is on the picture.
struct PicturePoint {
  int32_t X, Y;
  bool Inside;
};
PicturePoint OutputToPicture(const OutputRect& dest, int32_t pictureWidth, int32_t x, int32_t y);

// ---------------------------------------------------------------------------
// Overlays: text for the viewer drawn over the presented picture (never into
// the show's frame), in a small bitmap font on a darkened box
// ---------------------------------------------------------------------------

constexpr int kOverlayGlyphWidth = 5;   // font cells, before the scale
constexpr int kOverlayGlyphHeight = 9;  // 7 above the baseline, 2 of descenders
constexpr int kOverlayScale = 2;        // each font pixel is 2x2 picture pixels
// From one line's top to the next: the cell, a row of space above the glyph
// and the box's margin under it.
constexpr int kOverlayLinePitch = (kOverlayGlyphHeight + 2) * kOverlayScale;
constexpr int kOverlayCapacity = 1024;  // bytes of overlay text, lines split by '\n'

// Draws the lines of `text` (ASCII; others show as '?') with their top-left
// corner at (x, y) of a picture `width` x 480: each line's box darkened to a
// quarter, the glyphs white. Clipped to the picture.
void DrawOverlayText(Pixel* picture, int32_t width, int32_t x, int32_t y, std::string_view text);

// ---------------------------------------------------------------------------
// The display
// ---------------------------------------------------------------------------

enum class DisplayBackend : uint8_t { Sdl, Headless };

constexpr const char* kWindowTitle = "Quellbrand - Zentrik Volkaroo";

struct DisplayOptions {
  DisplayBackend Backend;
  bool Windowed;           // false: fullscreen on the desktop's own mode
  int32_t WindowScale;     // whole-number window scale; 0: the largest that fits
  int32_t FirstBits;       // where the mode order starts: 32 (default), 24 or 16
  bool Force555;           // at 16 bits take 5-5-5 even where 5-6-5 is offered
  // Headless: receives every presented 640x480 picture.
  void (*FrameSink)(const Pixel* picture, void* context);
  void* SinkContext;
  // SDL: receives the picture presented after F12 was pressed, as the
  // glasses show it (width x 480), without overlays (null: F12 does nothing).
  void (*Screenshot)(const Pixel* picture, int32_t width);
  Glasses View;  // how pictures are shown at first (the G key cycles)
  // SDL: called when the window system goes away under the window (its X
  // server ended or the connection broke), with the reason; it must not
  // return (Xlib ends the process with status 1 if it does).
  void (*Lost)(const char* reason);
  Scaling Scale;  // how a window's picture fills it
  // A window: a line drawn small in the corner of the pictures presented
  // before the key wait ends (null: none).
  const char* KeyWaitHint;
  // A window: the viewer's control bar and the mouse act once the key wait
  // has ended (playing; not for --bench, whose show takes no commands).
  bool Controls;
};

// The viewer's commands since the driver last took them, from the keys, the
// window's control bar and the page's controls alike (the page's calls set
// these fields as the keys do). Presses are counted so that none is lost and
// a held key's repeats add up into one seek; a value is the last one asked
// for, kNotAsked for none.
constexpr int32_t kNotAsked = -1;
struct ViewerInput {
  int32_t Pauses = 0;              // toggles: Space, the play button, a click on the picture, the play key
  int32_t SetPaused = kNotAsked;   // after the toggles: 1 pause, 0 go on (the stop key, the page's buttons)
  int32_t SeekSteps = 0;           // Right +1, Left -1 (5 seconds each)
  int32_t SceneSteps = 0;          // Page Down +1, Page Up -1
  int32_t Homes = 0;               // Home
  int32_t SeekTo = kNotAsked;      // a tick (the timeline), before the steps
  // A drag of the timeline is under way: the pictures follow it exactly,
  // the sound waits and goes on from where the drag ends. Scrubbed: one
  // began since the last take (it may have ended already).
  bool Scrubbing = false;
  bool Scrubbed = false;
  int32_t FrameSteps = 0;          // . +1, , -1: frames of the 60 Hz schedule, while paused
  int32_t VolumeSteps = 0;         // Up +1, Down -1
  int32_t Volume = kNotAsked;      // percent, 0 to 100 (the volume slider)
  int32_t Mutes = 0;               // toggles: M, the speaker button, the mute key
  int32_t SetMuted = kNotAsked;    // after the toggles: 1 muted, 0 not
  int32_t Infos = 0;               // I
  int32_t Helps = 0;               // F1, H, the help button
};

// What the viewer is shown of the show: set by the driver after every
// frame, read by the window's control bar and by the page's controls.
constexpr int kMaxTimelineMarks = 32;
constexpr int32_t kStatusTicksPerSecond = 100;  // the show's ticks
constexpr int32_t kVolumePercentMax = 100;
struct TimelineMark {
  int32_t Tick;
  const char* Title;  // the scene's name, as the --bench table and the video's chapters name it
};
struct ShowStatus {
  int32_t Tick;      // of the picture shown
  int32_t LastTick;  // the show's last: its length
  bool Paused;
  int32_t Volume;    // percent
  bool Muted;
  bool Help;         // the keys are listed over the picture
  int32_t MarkCount;
  TimelineMark Marks[kMaxTimelineMarks];  // where each scene starts, in tick order
};

// ---------------------------------------------------------------------------
// The window's control bar: drawn over the bottom of the presented picture
// (in each half side by side, so that both eyes see it on the screen's
// plane), in the black band under the show's frame; shown while the mouse
// moves, for kBarShowNs after, and all along while paused, dragging or with
// the mouse over it. Coordinates are picture pixels of one 640-wide half.
// ---------------------------------------------------------------------------

enum class BarPart : uint8_t { None, Timeline, Play, Mute, Volume, Glasses, Help, Fullscreen };

struct BarRect {
  int32_t X, Y, W, H;
  constexpr bool Holds(int32_t x, int32_t y) const { return x >= X && x < X + W && y >= Y && y < Y + H; }
};

struct BarLayout {
  BarRect Band;         // darkened behind the bar
  BarRect Timeline;     // where the timeline takes the mouse
  BarRect Track;        // the timeline itself: its first column is tick 0, its last the show's end
  BarRect Play, Mute, Volume, VolumeTrack, Glasses, Help, Fullscreen;
  int32_t TextX, TextY; // the time and the scene's name
};
const BarLayout& TheBarLayout();

BarPart BarPartAt(int32_t x, int32_t y);
// The tick under column x of the timeline (clamped to the track) and the
// column of a tick; the volume (percent) under x and the column of a volume.
int32_t TimelineTickAt(int32_t x, int32_t lastTick);
int32_t TimelineColumn(int32_t tick, int32_t lastTick);
int32_t VolumeAt(int32_t x);
int32_t VolumeColumn(int32_t percent);

constexpr int64_t kBarShowNs = 3000000000;  // after the last movement of the mouse, while playing

struct BarState {
  bool Shown;           // drawn, and the mouse cursor shown with it
  int64_t LastInputNs;  // the mouse last moved or pressed; 0: never
  bool Over;            // the mouse is over the window
  int32_t X, Y;         // where, in a half's picture pixels
  BarPart Hover;        // what is under it
  BarPart Drag;         // Timeline or Volume while the button pressed on it is held
  int32_t DragTick;     // the timeline's tick under the mouse while dragging
};

// What a press does beyond the viewer's commands: the backend's own.
enum class BarAction : uint8_t { None, Fullscreen };

// The mouse over the window: x, y in pixels of the presented picture
// (width x 480; off it in the window's black borders), `inside` on it.
void BarMouseMove(int32_t x, int32_t y, bool inside, int64_t nowNs);
// The left button pressed (clicks: 2 for the second of a double click): a
// part of the bar acts; on the picture a click pauses or goes on and a
// double click switches fullscreen.
BarAction BarMousePress(int32_t x, int32_t y, bool inside, int32_t clicks, int64_t nowNs);
void BarMouseRelease(int64_t nowNs);
void BarMouseLeave();
// Whether the bar is shown at nowNs (BarState.Shown).
bool BarUpdate(int64_t nowNs);
// The bar, its tooltip, and the hint of the key wait (when `hint` is set),
// over a presented picture width x 480.
void DrawBar(Pixel* picture, int32_t width, bool fullscreen);
void DrawHint(Pixel* picture, int32_t width, const char* hint);

struct DisplayState {
  DisplayOptions Options;
  bool Open;
  int32_t DisplayBits;       // accepted depth: 32, 24 or 16
  uint8_t AppActive;         // presentation pauses while 0
  uint8_t QuitRequested;     // set by Escape and by a close request, read by the main loop
  // Set by the window's close button: the program ends at once, with code 0
  // and without the closing picture, wherever it is (the window's creation,
  // the preparation and the key wait included); nothing is presented after it.
  uint8_t CloseRequested;
  int32_t WindowScale;       // the window's scale as made: the one asked for, less where that does not fit
  PresentRoutine Present;    // chosen by DisplayOpen
  uint64_t FramesPresented;  // pictures that reached the screen or the sink
  Glasses View;              // how pictures are shown now on a window (the headless sinks map their own)
  ViewerInput Input;         // gathered by the message pump
  char Overlay[kOverlayCapacity];  // drawn over each picture a window presents; empty: none
  ShowStatus Status;         // set by the driver
  BarState Bar;              // the window's control bar
};
extern DisplayState Display;

// Whether the platform's window is the browser's page (whose keys and help
// are the page's) rather than a native window.
bool WindowIsPage();

// Chooses the backend and its settings; call before DisplayOpen.
void DisplayConfigure(const DisplayOptions& options);
DisplayOptions DefaultDisplayOptions();

// Opens the configured backend for width x height pictures; fails with
// kExitNoDisplay and the reason. Installs an exit handler that closes the
// display on every path out of the program.
Status DisplayOpen(int32_t width, int32_t height);
void DisplayClose();

// Message pump, then the picture (640x480), unless the pump found a close
// request; the retrace wait is the backend's own (the SDL backend's vsync).
void PresentPicture(const Pixel* picture);
// DoubleToScreen of the 320x200 source into the ScreenBuffer, then as PresentPicture.
void PresentScreen(const Pixel* source);
void PumpMessages();

// The commands gathered since the last call, and none after it (a drag of
// the timeline under way stays under way).
ViewerInput TakeViewerInput();
// The driver's account of the show, after each frame.
void SetShowStatus(const ShowStatus& status);
// The text drawn over every picture presented from now on (cut to the
// capacity); empty for none.
void SetOverlay(std::string_view text);

// The key wait between preparation and show: remember the keyboard's state,
// then (after the preparation) wait until a key has been pressed or released
// since. No window message is handled meanwhile, except that a close request
// ends the wait with CloseRequested set. The headless backend does not wait.
void RememberKeyboard();
void WaitForKeyChange();
// For the long work between the opening picture and the key wait: looks for
// a close request without handling any other message (keys stay queued for
// the key wait) and returns CloseRequested.
bool WatchForClose();

}  // namespace qb
