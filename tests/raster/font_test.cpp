// Glyph cutting from a synthetic strip and the placement of text lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace qb {
namespace {

// Glyph widths (trailing empty column included) for "code": c, o, d, e.
constexpr int kGlyphC = 22, kGlyphO = 9, kGlyphD = 13, kGlyphE = 3;

// Ink pixel of glyph g, glyph column col, strip row r (file order): never 0.
Pixel Ink(int g, int col, int r) { return MakePixel(uint8_t(g), uint8_t(col), uint8_t(r), 0x80); }

struct Strip {
  std::vector<Pixel> pixels = std::vector<Pixel>(kGlyphStripWidth * kGlyphStripHeight, 0);
  int widths[kGlyphCount];
};

// Glyph g: width-1 ink columns, its empty column, then g % 3 more empty columns.
Strip MakeStrip() {
  Strip s;
  int c = 0;
  for (int g = 0; g < kGlyphCount; ++g) {
    int w = 4 + g % 9;
    if (g == kGlyphC) w = 30;
    if (g == kGlyphO) w = 28;
    if (g == kGlyphD) w = 31;
    if (g == kGlyphE) w = 29;
    s.widths[g] = w;
    for (int col = 0; col < w - 1; ++col, ++c) {
      for (int r = 0; r < kGlyphStripHeight; ++r) {
        // Sparse ink: a column is non-empty through a single pixel too.
        if ((r + col) % 5 == 0 || r == col % kGlyphStripHeight) s.pixels[r * kGlyphStripWidth + c] = Ink(g, col, r);
      }
    }
    c += 1 + g % 3;
  }
  EXPECT_LE(c, kGlyphStripWidth);
  return s;
}

class Font : public ::testing::Test {
 protected:
  void SetUp() override {
    RasterInit();
    CutGlyphs(strip_.pixels.data());
  }
  static Pixel Screen(int x, int y) { return Raster.ScreenBuffer[y * kScreenWidth + x]; }
  Strip strip_ = MakeStrip();
};

TEST_F(Font, CutsGlyphsTopRowFirstWithTheirTrailingColumn) {
  for (int g = 0; g < kGlyphCount; ++g) {
    const Glyph& glyph = Raster.GlyphTable[g];
    ASSERT_EQ(glyph.Width, strip_.widths[g]) << g;
    for (int col = 0; col < glyph.Width - 1; ++col) {
      for (int row = 0; row < kGlyphRows; ++row) {
        const int r = kGlyphRows - 1 - row;
        const Pixel expected = (r + col) % 5 == 0 || r == col ? Ink(g, col, r) : 0;
        ASSERT_EQ(glyph.Pixels[row][col], expected) << g << " " << col << " " << row;
      }
    }
    for (int row = 0; row < kGlyphRows; ++row) ASSERT_EQ(glyph.Pixels[row][glyph.Width - 1], 0u);
  }
  EXPECT_EQ(Raster.GlyphTable[kGlyphCount].Width, 0);  // the spare record stays zero
}

TEST_F(Font, ReportsWhetherTheStripGaveWholeGlyphs) {
  EXPECT_EQ(CutGlyphs(strip_.pixels.data()).WholeGlyphs, kGlyphCount);
}

TEST_F(Font, MalformedStripsCannotOverrunTheCellsAndAreReported) {
  // Ink in the given column ranges [first, end), every other column empty.
  auto inked = [](std::vector<std::pair<int, int>> ranges) {
    std::vector<Pixel> s(kGlyphStripWidth * kGlyphStripHeight, 0);
    for (auto [first, end] : ranges) {
      for (int c = first; c < end; ++c) s[(c * 7 % kGlyphStripHeight) * kGlyphStripWidth + c] = 1;
    }
    return s;
  };
  const int edge = kGlyphStripWidth;
  const struct {
    const char* what;
    std::vector<Pixel> strip;
    std::vector<int> widths;  // of glyphs 0, 1, ...; the rest stay 0
    int wholeGlyphs;
    bool tooWide;
  } cases[] = {
      // Wider than a cell: cut at the cell width, the rest of the run skipped.
      {"runs of 60 and more", inked({{0, 60}, {61, edge}}), {kGlyphMaxWidth, kGlyphMaxWidth}, 0,
       true},
      {"runs of 50, 1, more", inked({{0, 50}, {51, 52}, {53, edge}}),
       {kGlyphMaxWidth, 2, kGlyphMaxWidth}, 2, true},
      // A run that meets the right edge runs into it, at the cell width too.
      {"last 51 columns", inked({{edge - 51, edge}}), {1, kGlyphMaxWidth}, 1, false},
      {"last 52 columns", inked({{edge - 52, edge}}), {1, kGlyphMaxWidth}, 1, true},
      {"empty", inked({}), {1}, 1, false},
  };
  for (const auto& c : cases) {
    const GlyphCut cut = CutGlyphs(c.strip.data());
    EXPECT_EQ(cut.WholeGlyphs, c.wholeGlyphs) << c.what;
    EXPECT_EQ(cut.TooWide, c.tooWide) << c.what;
    for (int g = 0; g < kGlyphRecords; ++g) {
      const int width = g < int(c.widths.size()) ? c.widths[g] : 0;
      EXPECT_EQ(Raster.GlyphTable[g].Width, width) << c.what << " glyph " << g;
    }
  }
}

TEST_F(Font, GlyphNumbers) {
  const std::pair<char, int> cases[] = {{'q', 1},  {'e', kGlyphE}, {'o', kGlyphO}, {'c', kGlyphC},
                                        {'m', 26}, {',', 27},      {':', 31},      {'1', 32},
                                        {'9', 40}, {' ', 41},      {'A', 0},       {'0', 0},
                                        {'\0', 0}, {'!', 0}};
  for (auto [c, n] : cases) EXPECT_EQ(GlyphNumber(c), n) << c;
}

TEST_F(Font, CodeIsCentredOnTheLeftEdgesOfItsFirstAndLastGlyph) {
  std::fill_n(Raster.ScreenBuffer, kScreenPixels, 0x77777777u);
  WriteText("code", 320, 435, 5);
  const int glyphs[] = {kGlyphC, kGlyphO, kGlyphD, kGlyphE};
  const int lefts[] = {268, 303, 336, 372};
  for (int i = 0; i < 4; ++i) {
    const Glyph& glyph = Raster.GlyphTable[glyphs[i]];
    for (int row = 0; row < 45; ++row) {  // rows 435..479; the rest of the cell is cut
      for (int col = 0; col < glyph.Width; ++col) {
        ASSERT_EQ(Screen(lefts[i] + col, 435 + row), glyph.Pixels[row][col]) << i << " " << col << " " << row;
      }
    }
  }
  for (int x = 298; x < 303; ++x) EXPECT_EQ(Screen(x, 440), 0u) << x;  // spacing stays cleared
  EXPECT_EQ(Screen(0, 0), 0u);
  EXPECT_EQ(Screen(639, 434), 0u);
}

TEST_F(Font, UnknownCharactersDrawGlyphZeroAndEmptyTextOnlyClears) {
  WriteText("A0", 100, 300, 5);
  const Glyph& g0 = Raster.GlyphTable[0];
  const int first = 100 - (5 + g0.Width) / 2;
  const int second = first + 5 + g0.Width;
  ASSERT_NE(g0.Pixels[4][0], 0u);
  EXPECT_EQ(Screen(first, 304), g0.Pixels[4][0]);
  EXPECT_EQ(Screen(second, 304), g0.Pixels[4][0]);
  WriteText("", 100, 300, 5);
  for (int i = 0; i < kScreenPixels; ++i) ASSERT_EQ(Raster.ScreenBuffer[i], 0u) << i;
}

TEST_F(Font, LongTextsAreCutTo255Characters) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "qwe, rtz"[i % 8];
  std::vector<Pixel> cut(kScreenPixels);
  WriteText(std::string_view(text).substr(0, 255), 320, 200, -2);
  std::copy_n(Raster.ScreenBuffer, kScreenPixels, cut.data());
  WriteText(text, 320, 200, -2);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), Raster.ScreenBuffer));
}

// Anywhere, any spacing: only the ScreenBuffer is written (the sanitizer
// build checks the bounds), and never its row 0 or column 0.
TEST_F(Font, WritesNothingOutsideTheScreen) {
  std::mt19937 rng(7);
  const int16_t extremes[] = {-32768, -700, -100, -51, 0, 1, 380, 479, 480, 639, 640, 32767};
  for (int i = 0; i < 3000; ++i) {
    std::string text(rng() % 300, ' ');
    for (char& c : text) c = char(rng());
    auto pick = [&] { return rng() % 2 ? extremes[rng() % 12] : int16_t(int(rng() % 1400) - 400); };
    WriteText(text, pick(), pick(), int16_t(int(rng() % 120) - 60));
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(Screen(x, 0), 0u);
    for (int y = 0; y < kScreenHeight; ++y) ASSERT_EQ(Screen(0, y), 0u);
  }
}

}  // namespace
}  // namespace qb
