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

// Which columns of the strip hold only the empty pixel.
void FindEmptyStripColumns(const Pixel* strip, bool empty[kGlyphStripWidth]) {
  // Row by row, as the strip is stored: a column's pixels OR to 0 only when
  // every one of them is the empty pixel 0.
  static_assert(kEmptyColumnPixel == 0);
  Pixel ink[kGlyphStripWidth] = {};
  for (int r = 0; r < kGlyphStripHeight; ++r) {
    const Pixel* row = strip + r * kGlyphStripWidth;
    for (int c = 0; c < kGlyphStripWidth; ++c) ink[c] |= row[c];
  }
  for (int c = 0; c < kGlyphStripWidth; ++c) empty[c] = ink[c] == kEmptyColumnPixel;
}

}  // namespace

void ResetGlyphTable() {
  std::memset(static_cast<void*>(GlyphStorage), 0, sizeof GlyphStorage);
  Raster.GlyphTable = GlyphStorage;
}

// Each glyph is a run of non-empty columns plus the first empty column after
// it; further empty columns separate glyphs. A malformed strip cannot
// overrun: a run wider than a glyph cell is cut at kGlyphMaxWidth columns and
// the rest of it skipped, so the following glyphs keep their characters, and
// glyphs that find the strip used up stay empty (Width 0).
GlyphCut CutGlyphs(const Pixel* strip) {
  ResetGlyphTable();
  bool empty[kGlyphStripWidth];
  FindEmptyStripColumns(strip, empty);
  GlyphCut cut{0, false};
  bool whole = true;  // every glyph so far ended in its empty column
  int c = 0;
  for (int g = 0; g < kGlyphCount && c < kGlyphStripWidth; ++g) {
    const int first = c;
    bool ended = false;
    while (!ended && c < kGlyphStripWidth && c - first < kGlyphMaxWidth) ended = empty[c++];
    Glyph& glyph = GlyphStorage[g];
    glyph.Width = uint8_t(c - first);
    // Strip rows come bottom first; glyph row 0 is the top.
    for (int r = 0; r < kGlyphStripHeight; ++r) {
      std::memcpy(glyph.Pixels[kGlyphRows - 1 - r], strip + r * kGlyphStripWidth + first,
                  glyph.Width * sizeof(Pixel));
    }
    if (ended) {
      if (whole) ++cut.WholeGlyphs;
    } else {
      // A run that reaches the right edge counts as running into it, even
      // at the cell width.
      if (whole) cut.TooWide = c < kGlyphStripWidth;
      whole = false;
      while (c < kGlyphStripWidth && !empty[c]) ++c;  // the rest of the run
    }
    while (c < kGlyphStripWidth && empty[c]) ++c;
  }
  return cut;
}

int GlyphNumber(char c) {
  const size_t pos = GlyphOrder.find(c);
  return pos == std::string_view::npos ? 0 : int(pos) + 1;
}

namespace {

void ClearRows(int32_t first, int32_t end) {
  std::fill(Raster.ScreenBuffer + first * kScreenWidth, Raster.ScreenBuffer + end * kScreenWidth, Pixel(0));
}

// A whole clear of the 1.2 MB ScreenBuffer per frame would mostly clear the
// picture rows the display is about to overwrite.
void ClearAroundPicture() {
  ClearRows(0, kPictureFirstRow);
  ClearRows(kPictureEndRow, kScreenHeight);
  ScreenRect& drawn = Raster.TextArea;
  const int32_t top = std::max(drawn.Top, kPictureFirstRow), bottom = std::min(drawn.Bottom, kPictureEndRow);
  for (int32_t row = top; row < bottom; ++row) {
    std::fill(Raster.ScreenBuffer + row * kScreenWidth + drawn.Left, Raster.ScreenBuffer + row * kScreenWidth + drawn.Right,
              Pixel(0));
  }
  drawn = ScreenRect{};
}

void AddToTextArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  ScreenRect& a = Raster.TextArea;
  if (a.Left >= a.Right) {
    a = ScreenRect{left, top, right, bottom};
    return;
  }
  a = ScreenRect{std::min(a.Left, left), std::min(a.Top, top), std::max(a.Right, right), std::max(a.Bottom, bottom)};
}

}  // namespace

void WriteText(std::string_view text, int16_t centreX, int16_t y, int16_t spacing) {
  ClearAroundPicture();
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
    if (colFirst < colEnd && rowFirst < rowEnd) {
      AddToTextArea(int32_t(left + colFirst), int32_t(y + rowFirst), int32_t(left + colEnd), int32_t(y + rowEnd));
      // Rows of a few dozen pixels: copied in vector registers. The inline
      // string move the compiler otherwise picks costs more to start than
      // such a row takes to copy.
      const int64_t width = colEnd - colFirst;
      for (int64_t row = rowFirst; row < rowEnd; ++row) {
        Pixel* __restrict dst = Raster.ScreenBuffer + (y + row) * kScreenWidth + left + colFirst;
        const Pixel* __restrict src = &glyph.Pixels[row][colFirst];
        for (int64_t c = 0; c < width; ++c) dst[c] = src[c];
      }
    }
    left += spacing + glyph.Width;
  }
}

}  // namespace qb
