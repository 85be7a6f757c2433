// The glasses modes: the finished 640x480 picture mapped for the viewer's
// glasses at presentation time. The picture already holds both eyes apart
// (red the left eye, blue the right, green the overlays that are not in
// stereo: text, the callout's vector lines, the stamped pictures), so a mode
// only moves bytes; nothing is drawn twice.
//
// What becomes of the green overlays:
//   red-blue      as drawn (the show as designed).
//   red-cyan      the right eye is lit in green as well as blue, so the cyan
//                 lens sees it at full strength; an overlay is shown to both
//                 eyes (its green into red and into cyan, where it is the
//                 brighter), so it sits at the screen's depth instead of
//                 haunting the right eye alone.
//   none          the left eye's picture in grey, the overlays over it in
//                 green where they are the brighter, as on a vector display.
//   side-by-side  each eye's picture in grey in its own half, the overlays in
//                 both halves as in `none`.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "display/display.h"

namespace qb {

namespace {

constexpr const char* kGlassesNames[kGlassesModes] = {"red-blue", "red-cyan", "none", "side-by-side"};

void MapRow(Glasses glasses, const Pixel* in, Pixel* out) {
  switch (glasses) {
    case Glasses::RedBlue: std::memcpy(out, in, kScreenWidth * sizeof(Pixel)); break;
    case Glasses::RedCyan:
      for (int x = 0; x < kScreenWidth; ++x) out[x] = RedCyanPixel(in[x]);
      break;
    case Glasses::None:
      for (int x = 0; x < kScreenWidth; ++x) out[x] = OneEyePixel(in[x], Eye::Left);
      break;
    case Glasses::SideBySide:
      for (int x = 0; x < kScreenWidth; ++x) {
        out[x] = OneEyePixel(in[x], Eye::Left);
        out[kScreenWidth + x] = OneEyePixel(in[x], Eye::Right);
      }
      break;
  }
}

}  // namespace

const char* GlassesName(Glasses glasses) {
  const int i = int(glasses);
  return i >= 0 && i < kGlassesModes ? kGlassesNames[i] : "";
}

bool ParseGlasses(std::string_view name, Glasses& glasses) {
  // In any case, as the scene names --start takes.
  for (int i = 0; i < kGlassesModes; ++i) {
    if (name.size() == std::strlen(kGlassesNames[i]) && strncasecmp(name.data(), kGlassesNames[i], name.size()) == 0) {
      glasses = Glasses(i);
      return true;
    }
  }
  return false;
}

Glasses NextGlasses(Glasses glasses) { return Glasses((int(glasses) + 1) % kGlassesModes); }

void ApplyGlasses(Glasses glasses, const Pixel* picture, Pixel* out) {
  const int width = GlassesWidth(glasses);
  for (int y = 0; y < kScreenHeight; ++y) MapRow(glasses, picture + y * kScreenWidth, out + y * width);
}

}  // namespace qb
