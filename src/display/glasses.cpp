// The glasses modes: the finished 640x480 picture mapped for the viewer's
// glasses at presentation time. The picture already holds both eyes apart
// (red the left eye, blue the right, green the overlays that are not in
// stereo: text, the callout's vector lines, the stamped pictures), so a mode
// only moves bytes; nothing is drawn twice.
//
// What becomes of the green overlays (text, the callout's lines, the stamped
// pictures), placed where each mode's viewer sees them best:
//   red-blue      as drawn (the show as designed).
//   red-cyan      the right eye is lit in green as well as blue, so the cyan
//                 lens sees it at full strength; an overlay is shown to both
//                 eyes (its green into red and into cyan, where it is the
//                 brighter), so it sits at the screen's depth instead of
//                 haunting the right eye alone.
//   green-magenta the left eye in green, the right in red and blue (magenta);
//                 an overlay into both, where brighter, as for red-cyan.
//   amber-blue    the left eye in red and green (amber), the right in blue;
//                 an overlay into both, where brighter: white through the
//                 amber lens, dimmer through the dark blue one, still at the
//                 screen's depth.
//   none          the left eye's picture in grey, the overlays over it in
//                 green where they are the brighter, as on a vector display.
//   side-by-side  each eye's picture in grey in its own half, left eye first,
//                 the overlays in both halves as in `none`.
//   cross-eyed    as side-by-side with the right eye first: crossing the eyes
//                 puts the left half before the right eye.
#include <algorithm>
#include <cstring>
#include <string>

#include "display/display_local.h"

namespace qb {

namespace {

constexpr const char* kGlassesNames[kGlassesModes] = {"red-blue", "red-cyan",     "green-magenta", "amber-blue",
                                                      "none",     "side-by-side", "cross-eyed"};

template <Pixel (*Map)(Pixel)>
void MapPixels(const Pixel* in, Pixel* out) {
  for (int x = 0; x < kScreenWidth; ++x) out[x] = Map(in[x]);
}

void EyeHalves(const Pixel* in, Pixel* out, Eye first) {
  const Eye second = first == Eye::Left ? Eye::Right : Eye::Left;
  for (int x = 0; x < kScreenWidth; ++x) {
    out[x] = OneEyePixel(in[x], first);
    out[kScreenWidth + x] = OneEyePixel(in[x], second);
  }
}

Pixel LeftEyePixel(Pixel p) { return OneEyePixel(p, Eye::Left); }

void MapRow(Glasses glasses, const Pixel* in, Pixel* out) {
  switch (glasses) {
    case Glasses::RedBlue: std::memcpy(out, in, kScreenWidth * sizeof(Pixel)); break;
    case Glasses::RedCyan: MapPixels<RedCyanPixel>(in, out); break;
    case Glasses::GreenMagenta: MapPixels<GreenMagentaPixel>(in, out); break;
    case Glasses::AmberBlue: MapPixels<AmberBluePixel>(in, out); break;
    case Glasses::None: MapPixels<LeftEyePixel>(in, out); break;
    case Glasses::SideBySide: EyeHalves(in, out, Eye::Left); break;
    case Glasses::CrossEyed: EyeHalves(in, out, Eye::Right); break;
  }
}

}  // namespace

const char* GlassesName(Glasses glasses) {
  const int i = int(glasses);
  return i >= 0 && i < kGlassesModes ? kGlassesNames[i] : "";
}

bool ParseGlasses(std::string_view name, Glasses& glasses) {
  // In any case, as the scene names --start takes.
  const int i = FindModeName(kGlassesNames, kGlassesModes, name);
  if (i < 0) return false;
  glasses = Glasses(i);
  return true;
}

const char* GlassesNameList() {
  static const std::string list = ModeNameList(kGlassesNames, kGlassesModes);
  return list.c_str();
}

Glasses NextGlasses(Glasses glasses) { return Glasses((int(glasses) + 1) % kGlassesModes); }

void ApplyGlasses(Glasses glasses, const Pixel* picture, Pixel* out) {
  const int width = GlassesWidth(glasses);
  for (int y = 0; y < kScreenHeight; ++y) MapRow(glasses, picture + y * kScreenWidth, out + y * width);
}

}  // namespace qb
