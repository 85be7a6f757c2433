// FreeType rendering of text into coverage masks.
#include "picture_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace qb::mkdata {

// Owns the FreeType library and one face. The destructor frees the face before the library it was
// created from. When OpenFont fails partway, only the members already created are freed.
struct FontImpl {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  ~FontImpl() {
    if (Face) FT_Done_Face(Face);
    if (Library) FT_Done_FreeType(Library);
  }
};

namespace {

// Where Debian (fonts-dejavu-core, fonts-dejavu-extra) and other systems keep
// the DejaVu faces; QB_FONT_DIR overrides them.
constexpr const char* kFontDirs[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/dejavu",
    "/usr/share/fonts/TTF",
    "/usr/share/fonts/dejavu-sans-fonts",
};
// FreeType positions are 26.6 fixed point. Rounding adds half a pixel and then divides, so a pen
// of 100 gives (100 + 32) / 64 = 2 pixels.
constexpr int kSubpixelsPerPixel = 64;  // FreeType 26.6 fixed point

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

// QB_FONT_DIR is tried first, then kFontDirs in order, and the first file that opens wins. An
// empty result means nothing was found, which OpenFont reports as a failure.
std::string FindFontFile(const std::string& fileName) {
  if (const char* dir = std::getenv("QB_FONT_DIR")) {
    const std::string p = std::string(dir) + "/" + fileName;
    if (FileExists(p)) return p;
  }
  for (const char* dir : kFontDirs) {
    const std::string p = std::string(dir) + "/" + fileName;
    if (FileExists(p)) return p;
  }
  return {};
}

// Positions of the glyphs of a line, relative to its pen start.
struct PlacedGlyph {
  FT_UInt Index;
  int PenX;  // whole pixels
};

// Each byte is looked up as its own code point, so a multi-byte UTF-8 character becomes several
// glyphs. Each glyph records the pen rounded to whole pixels before its own advance is added. A
// missing glyph has index 0, and a glyph that fails to load adds no advance. The final pen,
// rounded, is written to *advance.
std::vector<PlacedGlyph> LayOut(FT_Face face, std::string_view text, int* advance) {
  std::vector<PlacedGlyph> out;
  FT_Pos pen = 0;  // 26.6
  FT_UInt previous = 0;
  for (const char ch : text) {
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(static_cast<unsigned char>(ch)));
    // Kerning applies only between two found glyphs, so the first glyph and any pair touching a
    // missing one get none.
    if (previous && index && FT_HAS_KERNING(face)) {
      FT_Vector kern{0, 0};
      FT_Get_Kerning(face, previous, index, FT_KERNING_UNFITTED, &kern);
      pen += kern.x;
    }
    out.push_back(PlacedGlyph{index, int((pen + kSubpixelsPerPixel / 2) / kSubpixelsPerPixel)});
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) == 0) pen += face->glyph->advance.x;
    previous = index;
  }
  *advance = int((pen + kSubpixelsPerPixel / 2) / kSubpixelsPerPixel);
  return out;
}

}  // namespace

// On failure `font` is left unchanged and a failure status is returned. On success the font takes
// ownership of the face.
Status OpenFont(const std::string& fileName, Font* font) {
  const std::string path = FindFontFile(fileName);
  if (path.empty()) {
    return PackFailure(fileName +
                       ": font not found (install fonts-dejavu-core and fonts-dejavu-extra, or set "
                       "QB_FONT_DIR to the folder holding it)");
  }
  auto impl = std::make_shared<FontImpl>();
  if (FT_Init_FreeType(&impl->Library) != 0) return PackFailure(path + ": FreeType could not start");
  if (FT_New_Face(impl->Library, path.c_str(), 0, &impl->Face) != 0) {
    return PackFailure(path + ": FreeType cannot read this font");
  }
  font->Impl = std::move(impl);
  return Status{};
}

// Sets the pixel size on the font's face, and that size stays set for later calls. The glyphs are
// rendered twice: once to find the union box, once to fill it. Left and Top are offsets from the
// pen start and the baseline, with Top negative above the baseline. Text that has no visible
// pixels returns a mask with only Advance set.
TextMask RenderText(const Font& font, std::string_view text, int pixelSize) {
  FT_Face face = font.Impl->Face;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
  TextMask m;
  const std::vector<PlacedGlyph> placed = LayOut(face, text, &m.Advance);

  // First pass: the union box of the glyph bitmaps.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (const PlacedGlyph& g : placed) {
    if (FT_Load_Glyph(face, g.Index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot s = face->glyph;
    if (s->bitmap.width == 0 || s->bitmap.rows == 0) continue;
    const int gx0 = g.PenX + s->bitmap_left;
    // bitmap_top counts upward from the baseline, so it is negated to make rows grow downward. For
    // example, bitmap_top 12 with 15 rows spans gy0 = -12 to gy1 = 3.
    const int gy0 = -s->bitmap_top;
    const int gx1 = gx0 + int(s->bitmap.width);
    const int gy1 = gy0 + int(s->bitmap.rows);
    if (!any) {
      x0 = gx0, y0 = gy0, x1 = gx1, y1 = gy1;
      any = true;
    } else {
      x0 = std::min(x0, gx0), y0 = std::min(y0, gy0);
      x1 = std::max(x1, gx1), y1 = std::max(y1, gy1);
    }
  }
  if (!any) return m;
  m.Left = x0;
  m.Top = y0;
  m.Width = x1 - x0;
  m.Height = y1 - y0;
  m.V.assign(size_t(m.Width) * size_t(m.Height), 0.0f);

  // Second pass: add the coverage (overlaps of neighbours saturate at 1).
  for (const PlacedGlyph& g : placed) {
    // The face's glyph slot holds one glyph at a time, so each glyph is loaded and rendered again.
    if (FT_Load_Glyph(face, g.Index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot s = face->glyph;
    const FT_Bitmap& b = s->bitmap;
    const int ox = g.PenX + s->bitmap_left - x0;
    const int oy = -s->bitmap_top - y0;
    for (unsigned r = 0; r < b.rows; ++r) {
      const unsigned char* row = b.buffer + ptrdiff_t(r) * b.pitch;
      for (unsigned col = 0; col < b.width; ++col) {
        float& v = m.V[size_t(oy + int(r)) * size_t(m.Width) + size_t(ox + int(col))];
        // The 8-bit coverage is scaled to 0..1. Where kerned neighbours overlap, their coverage
        // adds up and is capped at 1.
        v = std::min(1.0f, v + float(row[col]) / 255.0f);
      }
    }
  }
  return m;
}

// Uses the same layout and rounding as RenderText but renders nothing. DrawTracked calls it once
// per letter to space the letters.
int TextAdvance(const Font& font, std::string_view text, int pixelSize) {
  FT_Face face = font.Impl->Face;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
  int advance = 0;
  LayOut(face, text, &advance);
  return advance;
}

namespace {

// Rounds the pen start to the nearest pixel. For Center with x = 320 and Advance = 101, the pen
// starts at floor(320 - 50.5 + 0.5) = 270.
int PenStart(const TextMask& m, float x, Align align) {
  switch (align) {
    case Align::Left:
      return int(std::floor(x + 0.5f));
    case Align::Center:
      return int(std::floor(x - float(m.Advance) * 0.5f + 0.5f));
    case Align::Right:
      return int(std::floor(x - float(m.Advance) + 0.5f));
  }
  return 0;
}

}  // namespace

// Each covered pixel moves toward `value` by coverage times opacity, so opacity 0 leaves the
// canvas unchanged.
void DrawText(Canvas& c, const Font& font, std::string_view text, int pixelSize, float x,
              float baseline, Align align, float value, float opacity) {
  const TextMask m = RenderText(font, text, pixelSize);
  ForTextMask(m, c.Width, c.Height, PenStart(m, x, align), int(std::floor(baseline + 0.5f)),
              [&](int px, int py, float cov) {
                float& v = c.At(px, py);
                v = Lerp(v, value, cov * opacity);
              });
}

// Works like DrawText, but mixes all three channels toward the colour.
void DrawTextRgb(RgbCanvas& c, const Font& font, std::string_view text, int pixelSize, float x,
                 float baseline, Align align, Rgb value, float opacity) {
  const TextMask m = RenderText(font, text, pixelSize);
  ForTextMask(m, c.Width, c.Height, PenStart(m, x, align), int(std::floor(baseline + 0.5f)),
              [&](int px, int py, float cov) {
                Rgb& v = c.At(px, py);
                v = Mix(v, value, cov * opacity);
              });
}

}  // namespace qb::mkdata
