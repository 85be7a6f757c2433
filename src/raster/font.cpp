// The bitmap font: glyphs cut once from the picture strip, and the one text
// line a frame that WriteText places into the ScreenBuffer's lower band.
#include <algorithm>
#include <cstring>

#include "raster/raster.h"
#include "raster/raster_local.h"

namespace qb {

namespace {

constexpr size_t kMaxTextLength = 255;  // texts are short strings: a length byte, then the characters
constexpr Pixel kEmptyColumnPixel = 0;  // a strip column is empty when all its pixels are this

Glyph GlyphStorage[kGlyphRecords];

bool StripColumnEmpty(const Pixel* strip, int column) {
  for (int r = 0; r < kGlyphStripHeight; ++r) {
    if (strip[r * kGlyphStripWidth + column] != kEmptyColumnPixel) return false;
  }
  return true;
}

// Strip rows come bottom first; glyph row 0 is the top.
void CopyStripColumn(const Pixel* strip, int column, Glyph& glyph, int glyphColumn) {
  for (int r = 0; r < kGlyphStripHeight; ++r) {
    glyph.Pixels[kGlyphRows - 1 - r][glyphColumn] = strip[r * kGlyphStripWidth + column];
  }
}

}  // namespace

void ResetGlyphTable() {
  std::memset(static_cast<void*>(GlyphStorage), 0, sizeof GlyphStorage);
  Raster.GlyphTable = GlyphStorage;
}

namespace {

// The glyph cut, the one walk over the strip that both the cut and the check
// of a strip make. A glyph is a run of non-empty columns plus the first empty
// column after it; further empty columns separate glyphs. The walk never
// takes more than a cell: a run wider than kGlyphMaxWidth columns is cut
// there (the glyph is not whole) and the rest of the run skipped, so the
// following glyphs keep their characters; so is a run the strip's edge ends.
struct GlyphColumns {
  int First;   // strip column of the glyph's first column
  int Width;   // columns taken, the ending empty one included when whole
  bool Whole;  // ended by an empty column inside the cell
};

// The glyph from `column` on; `column` moves past it and the empty columns after it.
GlyphColumns NextGlyph(const Pixel* strip, int& column) {
  GlyphColumns g{column, 0, false};
  while (column < kGlyphStripWidth && g.Width < kGlyphMaxWidth) {
    const bool empty = StripColumnEmpty(strip, column);
    ++column, ++g.Width;
    if (empty) {
      g.Whole = true;
      break;
    }
  }
  if (!g.Whole) {
    while (column < kGlyphStripWidth && !StripColumnEmpty(strip, column)) ++column;
  }
  while (column < kGlyphStripWidth && StripColumnEmpty(strip, column)) ++column;
  return g;
}

}  // namespace

// Glyphs that find the strip used up stay empty (Width 0).
void CutGlyphs(const Pixel* strip) {
  ResetGlyphTable();
  int column = 0;
  for (int g = 0; g < kGlyphCount && column < kGlyphStripWidth; ++g) {
    Glyph& glyph = GlyphStorage[g];
    const GlyphColumns cut = NextGlyph(strip, column);
    for (int w = 0; w < cut.Width; ++w) CopyStripColumn(strip, cut.First + w, glyph, w);
    glyph.Width = uint8_t(cut.Width);
  }
}

GlyphStripFault FindGlyphStripFault(const Pixel* strip) {
  int column = 0;
  for (int g = 0; g < kGlyphCount; ++g) {
    if (column >= kGlyphStripWidth) return {GlyphStripFault::kRunsOffTheEdge, g};
    const GlyphColumns cut = NextGlyph(strip, column);
    if (cut.Whole) continue;
    const bool edge = cut.First + cut.Width >= kGlyphStripWidth;
    return {edge ? GlyphStripFault::kRunsOffTheEdge : GlyphStripFault::kTooWide, g};
  }
  return {GlyphStripFault::kNone, 0};
}

int GlyphNumber(char c) {
  const size_t pos = GlyphOrder.find(c);
  return pos == std::string_view::npos ? 0 : int(pos) + 1;
}

void WriteText(std::string_view text, int16_t centreX, int16_t y, int16_t spacing) {
  ClearScreenBuffer();
  text = text.substr(0, std::min(text.size(), kMaxTextLength));
  if (text.empty()) return;

  // Centred on the left edges of the first and last glyphs, not on the width.
  int32_t total = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    total += spacing + GlyphStorage[GlyphNumber(text[i])].Width;
  }
  // Halved as an unsigned 32-bit shift: only a negative spacing makes this
  // differ from total / 2, and then the line lands far off to the left.
  int64_t left = int64_t(centreX) - int64_t(uint32_t(total) >> 1);

  // Row 0 and column 0 are never written: the bounds test is strict at 0.
  const int64_t rowFirst = std::max<int64_t>(0, 1 - int64_t(y));
  const int64_t rowEnd = std::min<int64_t>(kGlyphRows, kScreenHeight - int64_t(y));
  for (char ch : text) {
    const Glyph& glyph = GlyphStorage[GlyphNumber(ch)];
    const int64_t colFirst = std::max<int64_t>(0, 1 - left);
    const int64_t colEnd = std::min<int64_t>(glyph.Width, kScreenWidth - left);
    if (colFirst < colEnd) {
      for (int64_t row = rowFirst; row < rowEnd; ++row) {
        Pixel* dst = Raster.ScreenBuffer + (y + row) * kScreenWidth + left + colFirst;
        std::memcpy(dst, &glyph.Pixels[row][colFirst], size_t(colEnd - colFirst) * sizeof(Pixel));
      }
    }
    left += spacing + glyph.Width;
  }
}

}  // namespace qb
