// Glyph strip: the input draws the strip column by column (byte 0: an empty
// column; any other byte b: one pixel of value b in row b % 100); columns past
// the input stay empty. The strip is read as text.tga and cut. Every glyph
// fits its cell, and the reader accepts exactly the strips whose 42 glyphs
// each end in an empty column.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "assets/assets.h"
#include "raster/raster.h"

namespace {

constexpr size_t kTgaHeaderBytes = 18;
constexpr size_t kStripPixels = size_t(qb::kGlyphStripWidth) * qb::kGlyphStripHeight;

struct Strip {
  std::vector<uint8_t> File = std::vector<uint8_t>(kTgaHeaderBytes + kStripPixels * 4, 0);
  std::vector<size_t> Drawn;  // pixels set by the last input, cleared before the next

  void Set(size_t pixel, qb::Pixel value) {
    for (int k = 0; k < 4; ++k) File[kTgaHeaderBytes + pixel * 4 + k] = uint8_t(value >> (8 * k));
  }
  void Draw(const uint8_t* data, size_t size) {
    for (size_t pixel : Drawn) Set(pixel, 0);
    Drawn.clear();
    for (size_t column = 0; column < size && column < size_t(qb::kGlyphStripWidth); ++column) {
      if (data[column] == 0) continue;
      const size_t row = data[column] % qb::kGlyphStripHeight;
      const size_t pixel = row * qb::kGlyphStripWidth + column;
      Set(pixel, data[column]);
      Drawn.push_back(pixel);
    }
  }
};

bool EndsInEmptyColumn(const qb::Glyph& g) {
  if (g.Width == 0) return false;
  for (int row = 0; row < qb::kGlyphRows; ++row) {
    if (g.Pixels[row][g.Width - 1] != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Strip strip;
  static const bool ready = (qb::RasterInit(), true);
  (void)ready;
  strip.Draw(data, size);
  const qb::Status s = qb::ParseGlyphStrip(strip.File.data(), strip.File.size(), "text.tga");
  if (s.Code != 0 && s.Code != qb::kErrBadData) std::abort();

  bool whole = true;
  for (int g = 0; g < qb::kGlyphRecords; ++g) {
    const qb::Glyph& glyph = qb::Raster.GlyphTable[g];
    if (glyph.Width > qb::kGlyphMaxWidth) std::abort();
    if (g < qb::kGlyphCount) whole = whole && EndsInEmptyColumn(glyph);
  }
  if (qb::Raster.GlyphTable[qb::kGlyphCount].Width != 0) std::abort();
  if (whole != s.ok()) std::abort();
  return 0;
}
