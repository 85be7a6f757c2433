// Text for the generated pictures, rendered from the DejaVu fonts with
// FreeType. Glyphs are rendered unhinted, so the coverage depends only on the
// outline and the rasteriser, not on a hinting engine that changes between
// FreeType releases.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pack_files.h"
#include "picture_canvas.h"

namespace qb::mkdata {

struct FontImpl;

// An open font face; copies share it.
struct Font {
  std::shared_ptr<FontImpl> Impl;
};

// The faces the pictures use, by file name inside the DejaVu folder.
inline constexpr const char* kFontSansBold = "DejaVuSans-Bold.ttf";
inline constexpr const char* kFontSans = "DejaVuSans.ttf";
inline constexpr const char* kFontCondensedBold = "DejaVuSansCondensed-Bold.ttf";
inline constexpr const char* kFontSerifBold = "DejaVuSerif-Bold.ttf";
inline constexpr const char* kFontMonoBold = "DejaVuSansMono-Bold.ttf";

// Opens a face from the DejaVu folder (QB_FONT_DIR when set, else the usual
// system folders). On failure the message names the file and the package.
Status OpenFont(const std::string& fileName, Font* font);

// A rendered line of text: coverage 0..1 in a tight box. Mask pixel (mx, my)
// belongs at (penX + Left + mx, baseline + Top + my).
struct TextMask {
  int Width = 0;
  int Height = 0;
  int Left = 0;
  int Top = 0;      // negative: above the baseline
  int Advance = 0;  // pen movement of the whole line, pixels
  std::vector<float> V;
  float Get(int x, int y) const { return V[size_t(y) * size_t(Width) + size_t(x)]; }
};

// pixelSize is the em size in pixels.
TextMask RenderText(const Font& font, std::string_view text, int pixelSize);
int TextAdvance(const Font& font, std::string_view text, int pixelSize);

// Where text lands on a canvas: its pen start and baseline.
enum class Align { Left, Center, Right };

// Blends value into the canvas by coverage times opacity; x is the left pen
// position, the centre or the right end of the line by align.
void DrawText(Canvas& c, const Font& font, std::string_view text, int pixelSize, float x,
              float baseline, Align align, float value, float opacity);
void DrawTextRgb(RgbCanvas& c, const Font& font, std::string_view text, int pixelSize, float x,
                 float baseline, Align align, Rgb value, float opacity);
// Paints the mask onto the canvas at a pen position (no alignment), with a
// function of the mask coverage choosing how each pixel changes.
template <class Blend>
void ForTextMask(const TextMask& m, int width, int height, int penX, int baseline, Blend blend) {
  for (int my = 0; my < m.Height; ++my) {
    const int y = baseline + m.Top + my;
    if (y < 0 || y >= height) continue;
    for (int mx = 0; mx < m.Width; ++mx) {
      const int x = penX + m.Left + mx;
      if (x < 0 || x >= width) continue;
      const float cov = m.Get(mx, my);
      if (cov > 0.0f) blend(x, y, cov);
    }
  }
}

}  // namespace qb::mkdata
