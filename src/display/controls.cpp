// The window's control bar: its layout, what the mouse does over it, and its
// drawing over the presented picture. The bar lives in the black band under
// the show's frame (picture rows 440 to 479), so that it hides nothing of the
// show; its tooltips rise above it. It is drawn in whites and greys, which
// both lenses of any glasses pass alike, in each half side by side.
//
// The bar acts through the viewer's commands (Display.Input), as the keys
// do; what it shows comes from the driver's ShowStatus.
#include <algorithm>
#include <cstdio>

#include "display/display_local.h"

namespace qb {

namespace {

// ---------------------------------------------------------------------------
// Layout, in picture pixels of a 640-wide half
// ---------------------------------------------------------------------------

constexpr int32_t kBandTop = kScreenHeight - kScreenBarRows;  // 440: the black band under the frame
constexpr int32_t kButtonTop = 456;
constexpr int32_t kButtonSize = 20;
constexpr int32_t kIconSize = 12;  // drawn in the middle of its button

constexpr BarLayout kLayout = {
    .Band = {0, kBandTop, kScreenWidth, kScreenBarRows},
    .Timeline = {4, 436, kScreenWidth - 8, 18},
    .Track = {12, 444, kScreenWidth - 24, 4},
    .Play = {8, kButtonTop, kButtonSize, kButtonSize},
    .Mute = {32, kButtonTop, kButtonSize, kButtonSize},
    .Volume = {54, kButtonTop, 60, kButtonSize},
    .VolumeTrack = {58, 465, 52, 2},
    .Glasses = {546, kButtonTop, 38, kButtonSize},
    .Help = {588, kButtonTop, kButtonSize, kButtonSize},
    .Fullscreen = {612, kButtonTop, kButtonSize, kButtonSize},
    .TextX = 124,
    .TextY = 462,
};

// Colours (the depth byte 0).
constexpr Pixel kWhite = 0x00FFFFFFu;
constexpr Pixel kIcon = 0x00D8D8D8u;       // a button's icon; white under the mouse
constexpr Pixel kText = 0x00D8D8D8u;
constexpr Pixel kDimText = 0x00A0A0A0u;    // the scene's name, the key wait's hint
constexpr Pixel kTrackRest = 0x00606060u;  // the timeline ahead of the picture
constexpr Pixel kTrackHover = 0x00A8A8A8u; // ... up to the mouse

constexpr int32_t kTimelineGrowRows = 1;  // the track grows by this above and below under the mouse
constexpr int32_t kKnobRadius = 5;
constexpr int32_t kVolumeKnobRadius = 4;
constexpr int32_t kTooltipGap = 2;        // between a tooltip and the bar
constexpr int32_t kTooltipMargin = 4;     // from a half's edges
constexpr int32_t kHintMargin = 8;

constexpr Pixel Rgb(uint8_t r, uint8_t g, uint8_t b) { return MakePixel(b, g, r, 0); }

int32_t HalfX(int32_t x) { return x >= 0 ? x % kScreenWidth : x; }

// m:ss of a tick (hundredths of a second), rounded down.
struct ShortTime {
  char Text[16];
};
ShortTime TimeOf(int32_t tick) {
  ShortTime t{};
  const int32_t seconds = std::max(tick, 0) / kStatusTicksPerSecond;
  std::snprintf(t.Text, sizeof t.Text, "%d:%02d", int(seconds / 60), int(seconds % 60));
  return t;
}

// The scene showing at a tick: the last mark at or before it (-1: none).
int SceneAt(const ShowStatus& s, int32_t tick) {
  int scene = -1;
  for (int m = 0; m < s.MarkCount; ++m)
    if (s.Marks[m].Tick <= tick) scene = m;
  return scene;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void Disc(const Canvas& c, int32_t cx, int32_t cy, int32_t r, Pixel colour) {
  for (int32_t dy = -r; dy <= r; ++dy)
    for (int32_t dx = -r; dx <= r; ++dx)
      if (dx * dx + dy * dy <= r * r + r) FillRect(c, cx + dx, cy + dy, 1, 1, colour);
}

// The band: a quarter of the picture where the timeline is, an eighth under
// the buttons, so that the bar reads over what is drawn there (the opening
// and closing pictures, the credits' text bar).
void DrawBand(const Canvas& c) {
  const BarRect& b = kLayout.Band;
  const int32_t buttons = kButtonTop - 2;
  PaintRect(c, b.X, b.Y, b.W, buttons - b.Y, [](Pixel& p) { p = (p >> 2) & 0x003F3F3Fu; });
  PaintRect(c, b.X, buttons, b.W, b.Y + b.H - buttons, [](Pixel& p) { p = (p >> 3) & 0x001F1F1Fu; });
}

void DrawTimeline(const Canvas& c, const ShowStatus& s, const BarState& bar) {
  const BarRect& t = kLayout.Track;
  const bool active = bar.Hover == BarPart::Timeline || bar.Drag == BarPart::Timeline;
  const int32_t grow = active ? kTimelineGrowRows : 0;
  const int32_t tick = bar.Drag == BarPart::Timeline ? bar.DragTick : s.Tick;
  const int32_t played = TimelineColumn(tick, s.LastTick);
  const int32_t hover = bar.Hover == BarPart::Timeline ? std::clamp(bar.X, t.X, t.X + t.W - 1) : played;
  FillRect(c, t.X, t.Y - grow, t.W, t.H + 2 * grow, kTrackRest);
  if (hover > played) FillRect(c, played, t.Y - grow, hover - played, t.H + 2 * grow, kTrackHover);
  FillRect(c, t.X, t.Y - grow, played - t.X + 1, t.H + 2 * grow, kWhite);
  // A gap where each scene starts, as a player marks its chapters.
  for (int m = 1; m < s.MarkCount; ++m) {
    const int32_t x = TimelineColumn(s.Marks[m].Tick, s.LastTick);
    PaintRect(c, x, t.Y - grow, 1, t.H + 2 * grow, [](Pixel& p) { p = (p >> 2) & 0x003F3F3Fu; });
  }
  if (active) Disc(c, played, t.Y + t.H / 2, kKnobRadius, kWhite);
}

void DrawPlay(const Canvas& c, int32_t x, int32_t y, bool paused, Pixel colour) {
  if (!paused) {  // playing: the pause sign
    FillRect(c, x + 2, y, 3, kIconSize, colour);
    FillRect(c, x + 7, y, 3, kIconSize, colour);
    return;
  }
  for (int32_t r = 0; r < kIconSize; ++r) {  // paused: the play sign, a triangle pointing right
    const int32_t half = std::min(r, kIconSize - 1 - r);
    FillRect(c, x + 1, y + r, 2 * half + 2, 1, colour);
  }
}

void DrawSpeaker(const Canvas& c, int32_t x, int32_t y, int32_t volume, bool muted, Pixel colour) {
  FillRect(c, x, y + 4, 3, 4, colour);
  for (int32_t i = 0; i < 4; ++i) FillRect(c, x + 3 + i, y + 3 - i, 1, 6 + 2 * i, colour);
  if (muted) {
    for (int32_t i = 0; i < 5; ++i) {
      FillRect(c, x + 8 + i, y + 3 + i, 1, 1, colour);
      FillRect(c, x + 12 - i, y + 3 + i, 1, 1, colour);
    }
    return;
  }
  if (volume > 0) FillRect(c, x + 8, y + 4, 1, 4, colour);
  if (volume > kVolumePercentMax / 2) FillRect(c, x + 10, y + 2, 1, 8, colour);
}

void DrawVolume(const Canvas& c, const ShowStatus& s, const BarState& bar) {
  const BarRect& t = kLayout.VolumeTrack;
  const int32_t volume = s.Muted ? 0 : s.Volume;
  const int32_t x = VolumeColumn(volume);
  FillRect(c, t.X, t.Y, t.W, t.H, kTrackRest);
  FillRect(c, t.X, t.Y, x - t.X + 1, t.H, kWhite);
  const bool active = bar.Hover == BarPart::Volume || bar.Drag == BarPart::Volume;
  Disc(c, x, t.Y + t.H / 2, active ? kVolumeKnobRadius : kVolumeKnobRadius - 1, active ? kWhite : kIcon);
}

// Two lenses in the mode's colours, left eye first: hollow for no glasses,
// grey for the eyes side by side (crossed between them for cross-eyed).
void DrawGlasses(const Canvas& c, int32_t x, int32_t y, Glasses mode, Pixel colour) {
  constexpr int32_t kLensW = 13, kLensH = 9, kBridge = 6;
  struct Lenses {
    Pixel Left, Right;
  };
  const Pixel grey = 0x00909090u;
  Lenses lenses{grey, grey};
  switch (mode) {
    case Glasses::RedBlue: lenses = {Rgb(255, 0, 0), Rgb(0, 64, 255)}; break;
    case Glasses::RedCyan: lenses = {Rgb(255, 0, 0), Rgb(0, 255, 255)}; break;
    case Glasses::GreenMagenta: lenses = {Rgb(0, 255, 0), Rgb(255, 0, 255)}; break;
    case Glasses::AmberBlue: lenses = {Rgb(255, 176, 0), Rgb(0, 64, 255)}; break;
    default: break;
  }
  const int32_t right = x + kLensW + kBridge;
  for (const int32_t lx : {x, right}) {
    FillRect(c, lx, y, kLensW, kLensH, colour);  // the frame
    if (mode != Glasses::None) FillRect(c, lx + 1, y + 1, kLensW - 2, kLensH - 2, lx == x ? lenses.Left : lenses.Right);
    else FillRect(c, lx + 1, y + 1, kLensW - 2, kLensH - 2, 0);
  }
  FillRect(c, x + kLensW, y + 2, kBridge, 1, colour);
  if (mode == Glasses::CrossEyed) {
    for (int32_t i = 0; i < 4; ++i) {
      FillRect(c, x + kLensW + 1 + i, y + 4 + i, 1, 1, colour);
      FillRect(c, x + kLensW + 4 - i, y + 4 + i, 1, 1, colour);
    }
  }
}

// A corner of two arms kArm long and 2 thick, meeting at (x, y) and running
// from it towards dx and dy (each +1 or -1).
void Corner(const Canvas& c, int32_t x, int32_t y, int32_t dx, int32_t dy, Pixel colour) {
  constexpr int32_t kArm = 4;
  FillRect(c, dx > 0 ? x : x - kArm + 1, dy > 0 ? y : y - 1, kArm, 2, colour);
  FillRect(c, dx > 0 ? x : x - 1, dy > 0 ? y : y - kArm + 1, 2, kArm, colour);
}

// Four corners of a frame: opening outwards to go fullscreen, inwards to
// leave it.
void DrawFullscreen(const Canvas& c, int32_t x, int32_t y, bool fullscreen, Pixel colour) {
  const int32_t left = x, right = x + kIconSize - 1, top = y + 1, bottom = y + kIconSize - 2;
  constexpr int32_t kIn = 3;
  for (const int32_t dx : {1, -1}) {
    for (const int32_t dy : {1, -1}) {
      const int32_t cx = dx > 0 ? left : right, cy = dy > 0 ? top : bottom;
      if (fullscreen) Corner(c, cx + dx * kIn, cy + dy * kIn, -dx, -dy, colour);
      else Corner(c, cx, cy, dx, dy, colour);
    }
  }
}

Pixel IconColour(const BarState& bar, BarPart part) { return bar.Hover == part ? kWhite : kIcon; }

// Text on a darkened box above the bar, centred on column x within the half.
void DrawTooltip(const Canvas& c, int32_t x, std::string_view text) {
  const int32_t w = GlyphsWidth(text, kOverlayScale);
  const int32_t left = std::max(kTooltipMargin, std::min(x - w / 2, c.Width - kTooltipMargin - w));
  DrawOverlayLine(c, left, kLayout.Timeline.Y - kTooltipGap - kOverlayLinePitch, text);
}

void DrawBarHalf(const Canvas& c, const ShowStatus& s, const BarState& bar, bool fullscreen) {
  const BarLayout& l = kLayout;
  DrawBand(c);
  DrawTimeline(c, s, bar);
  const int32_t inset = (kButtonSize - kIconSize) / 2;
  DrawPlay(c, l.Play.X + inset, l.Play.Y + inset, s.Paused, IconColour(bar, BarPart::Play));
  DrawSpeaker(c, l.Mute.X + inset - 1, l.Mute.Y + inset, s.Volume, s.Muted, IconColour(bar, BarPart::Mute));
  DrawVolume(c, s, bar);
  char text[64];
  std::snprintf(text, sizeof text, "%s / %s", TimeOf(s.Tick).Text, TimeOf(s.LastTick).Text);
  DrawGlyphs(c, l.TextX, l.TextY, text, 1, kText);
  if (const int scene = SceneAt(s, s.Tick); scene >= 0) {
    const int32_t x = l.TextX + GlyphsWidth(text, 1) + 12;
    const int32_t room = (l.Glasses.X - 8 - x) / 6;
    const std::string_view title = s.Marks[scene].Title;
    DrawGlyphs(c, x, l.TextY, title.substr(0, size_t(std::max(room, 0))), 1, kDimText);
  }
  DrawGlasses(c, l.Glasses.X + 3, l.Glasses.Y + 5, Display.View, IconColour(bar, BarPart::Glasses));
  DrawGlyphs(c, l.Help.X + 7, l.Help.Y + 3, "?", 2, IconColour(bar, BarPart::Help));
  DrawFullscreen(c, l.Fullscreen.X + inset, l.Fullscreen.Y + inset, fullscreen, IconColour(bar, BarPart::Fullscreen));

  // What the mouse is over, above the bar.
  char tip[96] = "";
  int32_t tipX = bar.X;
  switch (bar.Drag != BarPart::None ? bar.Drag : bar.Hover) {
    case BarPart::Timeline: {
      const int32_t tick = bar.Drag == BarPart::Timeline ? bar.DragTick : TimelineTickAt(bar.X, s.LastTick);
      const int scene = SceneAt(s, tick);
      std::snprintf(tip, sizeof tip, "%s %s", TimeOf(tick).Text, scene >= 0 ? s.Marks[scene].Title : "");
      tipX = TimelineColumn(tick, s.LastTick);
      break;
    }
    case BarPart::Play: std::snprintf(tip, sizeof tip, "%s (Space)", s.Paused ? "Play" : "Pause"); break;
    case BarPart::Mute: std::snprintf(tip, sizeof tip, "%s (M)", s.Muted ? "Sound on" : "Sound off"); break;
    case BarPart::Volume: std::snprintf(tip, sizeof tip, "Volume %d%% (Up, Down)", int(s.Muted ? 0 : s.Volume)); break;
    case BarPart::Glasses: std::snprintf(tip, sizeof tip, "Glasses: %s (G)", GlassesName(Display.View)); break;
    case BarPart::Help: std::snprintf(tip, sizeof tip, "%s (H)", s.Help ? "Hide the keys" : "Keys"); break;
    case BarPart::Fullscreen: std::snprintf(tip, sizeof tip, "%s (F)", fullscreen ? "Window" : "Fullscreen"); break;
    default: break;
  }
  if (tip[0]) DrawTooltip(c, tipX, tip);
}

// A press on the bar or the picture: the viewer's commands.
BarAction Press(BarPart part, int32_t x, bool onPicture, int32_t clicks) {
  ViewerInput& in = Display.Input;
  BarState& bar = Display.Bar;
  switch (part) {
    case BarPart::Play: ++in.Pauses; break;
    case BarPart::Mute: ++in.Mutes; break;
    case BarPart::Volume:
      bar.Drag = BarPart::Volume;
      in.Volume = VolumeAt(x);
      break;
    case BarPart::Timeline:
      bar.Drag = BarPart::Timeline;
      bar.DragTick = TimelineTickAt(x, Display.Status.LastTick);
      in.Scrubbing = in.Scrubbed = true;
      in.SeekTo = bar.DragTick;
      break;
    case BarPart::Glasses: Display.View = NextGlasses(Display.View); break;
    case BarPart::Help: ++in.Helps; break;
    case BarPart::Fullscreen: return BarAction::Fullscreen;
    case BarPart::None:
      if (!onPicture || bar.Y >= kLayout.Timeline.Y) break;  // between the bar's buttons: nothing
      // A click pauses or goes on; the second click of a double click
      // undoes the first's and switches fullscreen, as players do.
      ++in.Pauses;
      if (clicks == 2) return BarAction::Fullscreen;
      break;
  }
  return BarAction::None;
}

}  // namespace

const BarLayout& TheBarLayout() { return kLayout; }

BarPart BarPartAt(int32_t x, int32_t y) {
  const BarLayout& l = kLayout;
  const struct {
    const BarRect& Rect;
    BarPart Part;
  } parts[] = {{l.Timeline, BarPart::Timeline}, {l.Play, BarPart::Play},       {l.Mute, BarPart::Mute},
               {l.Volume, BarPart::Volume},     {l.Glasses, BarPart::Glasses}, {l.Help, BarPart::Help},
               {l.Fullscreen, BarPart::Fullscreen}};
  for (const auto& p : parts)
    if (p.Rect.Holds(x, y)) return p.Part;
  return BarPart::None;
}

int32_t TimelineTickAt(int32_t x, int32_t lastTick) {
  const BarRect& t = kLayout.Track;
  const int32_t column = std::clamp(x - t.X, 0, t.W - 1);
  // Rounded to nearest, so that the first and last columns are 0 and the end.
  return int32_t((int64_t(column) * lastTick + (t.W - 1) / 2) / (t.W - 1));
}

int32_t TimelineColumn(int32_t tick, int32_t lastTick) {
  const BarRect& t = kLayout.Track;
  if (lastTick <= 0) return t.X;
  const int64_t clamped = std::clamp(tick, 0, lastTick);
  return t.X + int32_t((clamped * (t.W - 1) + lastTick / 2) / lastTick);
}

int32_t VolumeAt(int32_t x) {
  const BarRect& t = kLayout.VolumeTrack;
  const int32_t column = std::clamp(x - t.X, 0, t.W - 1);
  return (column * kVolumePercentMax + (t.W - 1) / 2) / (t.W - 1);
}

int32_t VolumeColumn(int32_t percent) {
  const BarRect& t = kLayout.VolumeTrack;
  return t.X + (std::clamp(percent, 0, kVolumePercentMax) * (t.W - 1) + kVolumePercentMax / 2) / kVolumePercentMax;
}

void BarMouseMove(int32_t x, int32_t y, bool inside, int64_t nowNs) {
  BarState& bar = Display.Bar;
  bar.LastInputNs = nowNs;
  bar.Shown = true;
  bar.Over = true;
  bar.X = HalfX(x);
  bar.Y = y;
  bar.Hover = inside ? BarPartAt(bar.X, y) : BarPart::None;
  ViewerInput& in = Display.Input;
  if (bar.Drag == BarPart::Timeline) {
    const int32_t tick = TimelineTickAt(bar.X, Display.Status.LastTick);
    if (tick != bar.DragTick) in.SeekTo = tick;
    bar.DragTick = tick;
  } else if (bar.Drag == BarPart::Volume) {
    in.Volume = VolumeAt(bar.X);
  }
}

BarAction BarMousePress(int32_t x, int32_t y, bool inside, int32_t clicks, int64_t nowNs) {
  // A press on the bar's place while it is hidden (the mouse has not moved
  // since it went) shows it and does no more.
  BarState& bar = Display.Bar;
  const bool wasShown = bar.Shown;
  BarMouseMove(x, y, inside, nowNs);
  if (bar.Hover != BarPart::None && !wasShown) return BarAction::None;
  return Press(bar.Hover, bar.X, inside, clicks);
}

void BarMouseRelease(int64_t nowNs) {
  BarState& bar = Display.Bar;
  bar.LastInputNs = nowNs;
  if (bar.Drag == BarPart::Timeline) Display.Input.Scrubbing = false;
  bar.Drag = BarPart::None;
}

void BarMouseLeave() {
  BarState& bar = Display.Bar;
  bar.Over = false;
  bar.Hover = BarPart::None;
}

bool BarUpdate(int64_t nowNs) {
  BarState& bar = Display.Bar;
  const bool moved = bar.LastInputNs != 0 && nowNs - bar.LastInputNs < kBarShowNs;
  const bool overBar = bar.Over && bar.Y >= kLayout.Timeline.Y;
  bar.Shown = moved || Display.Status.Paused || bar.Drag != BarPart::None || overBar;
  if (!bar.Shown) bar.Hover = BarPart::None;
  return bar.Shown;
}

void DrawBar(Pixel* picture, int32_t width, bool fullscreen) {
  if (!Display.Bar.Shown) return;
  for (int32_t left = 0; left < width; left += kScreenWidth)
    DrawBarHalf(Canvas{picture + left, width, kScreenWidth}, Display.Status, Display.Bar, fullscreen);
}

void DrawHint(Pixel* picture, int32_t width, const char* hint) {
  if (!hint) return;
  for (int32_t left = 0; left < width; left += kScreenWidth) {
    const Canvas c{picture + left, width, kScreenWidth};
    DrawGlyphs(c, kScreenWidth - kHintMargin - GlyphsWidth(hint, 1),
               kScreenHeight - kHintMargin - kOverlayGlyphHeight, hint, 1, kDimText);
  }
}

}  // namespace qb
