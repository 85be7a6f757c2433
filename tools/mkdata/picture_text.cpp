// The pictures made of text: the bitmap font strip, the four intro crawl
// pages and the greetings band.
#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace qb::mkdata {

// ---------------------------------------------------------------------------
// Glyph strip
// ---------------------------------------------------------------------------

namespace {

// The show's longest line ("although   i   have   never   been   here
// before...", 53 characters drawn one column apart) has to fit the 640-pixel
// bar, so the face is the condensed bold one, and each cell is the letter's
// ink with one column before it: with the empty column after each glyph and
// the line's spacing, letters stand 3 pixels apart in the lyric lines
// (spacing 1) and 7 in the others (spacing 5).
constexpr int kGlyphPixelSize = 25;
constexpr int kGlyphPadLeft = 1;
constexpr int kBlankColumns = 3;
// Unhinted glyphs often get an edge column of faint anti-aliasing; columns
// whose strongest coverage stays below this are dropped from the cell.
constexpr float kInkFringe = 0.12f;  // the blank's invisible cell; the show's words are 2 or 3 blanks apart
constexpr Pixel kCellBlack = 0xFF000000u;  // black; the fourth byte keeps the column non-empty
constexpr float kGlyphTopShade = 1.0f;     // letters fade from white at the top ...
constexpr float kGlyphBottomShade = 0.72f;  // ... to light grey at the baseline and below
// Glyph 0, drawn for characters the font has no glyph for: a crossed box.
constexpr float kUnknownBoxHalfWidth = 7.0f;
constexpr float kUnknownStroke = 1.2f;  // half width of its lines, pixels
constexpr int kUnknownCellColumns = 18;

struct Cell {
  int Columns = 0;
  // Band pixels of the cell, kGlyphVisibleBottom - kGlyphVisibleTop + 1 rows.
  std::vector<float> Ink;
};

constexpr int kBandRows = kGlyphVisibleBottom - kGlyphVisibleTop + 1;

}  // namespace

ColorImage BuildGlyphStrip(const PictureFonts& fonts) {
  const Font& font = fonts.CondensedBold;

  // Vertical placement: the union of every character's ink, centred in the band.
  int ascent = 0, descent = 0;
  std::vector<TextMask> masks;
  for (const char ch : kGlyphChars) {
    masks.push_back(RenderText(font, std::string_view(&ch, 1), kGlyphPixelSize));
    const TextMask& m = masks.back();
    if (m.Width == 0) continue;
    ascent = std::max(ascent, -m.Top);
    descent = std::max(descent, m.Top + m.Height);
  }
  const int inkRows = ascent + descent;
  const int baseline = (kBandRows - inkRows) / 2 + ascent;  // band row of the baseline

  auto shade = [&](int bandRow) {
    const float t = Clamp01(float(bandRow - (baseline - ascent)) / float(ascent));
    return Lerp(kGlyphTopShade, kGlyphBottomShade, t);
  };

  std::vector<Cell> cells;
  // Glyph 0: a crossed box standing on the baseline, as tall as the digits.
  {
    Cell c;
    c.Columns = kUnknownCellColumns;
    c.Ink.assign(size_t(c.Columns) * kBandRows, 0.0f);
    Canvas box = MakeCanvas(c.Columns, kBandRows, 0.0f);
    const float cx = float(c.Columns) * 0.5f;
    const float top = float(baseline - masks[kGlyphChars.find('1')].Height);
    const float bottom = float(baseline);
    const float halfH = (bottom - top) * 0.5f;
    const Vec2 centre{cx, top + halfH};
    PaintShape(
        box, 0, 0, float(c.Columns), float(kBandRows), false,
        [&](Vec2 p) {
          const float frame = std::fabs(SdBox(p, centre, Vec2{kUnknownBoxHalfWidth, halfH}, 0.0f));
          const float cross = std::min(
              SdSegment(p, Vec2{cx - kUnknownBoxHalfWidth, top}, Vec2{cx + kUnknownBoxHalfWidth, bottom}),
              SdSegment(p, Vec2{cx + kUnknownBoxHalfWidth, top}, Vec2{cx - kUnknownBoxHalfWidth, bottom}));
          return std::min(frame, cross) - kUnknownStroke;
        },
        1.0f, 1.0f);
    c.Ink = box.V;
    cells.push_back(std::move(c));
  }
  for (size_t i = 0; i < kGlyphChars.size(); ++i) {
    const TextMask& m = masks[i];
    Cell c;
    if (kGlyphChars[i] == ' ') {
      c.Columns = kBlankColumns;
      c.Ink.assign(size_t(c.Columns) * kBandRows, 0.0f);
      cells.push_back(std::move(c));
      continue;
    }
    auto columnInk = [&](int mx) {
      float most = 0.0f;
      for (int my = 0; my < m.Height; ++my) most = std::max(most, m.Get(mx, my));
      return most;
    };
    int first = 0, last = m.Width - 1;
    while (first < last && columnInk(first) < kInkFringe) ++first;
    while (last > first && columnInk(last) < kInkFringe) --last;
    const int left = m.Left + first - kGlyphPadLeft;
    c.Columns = last - first + 1 + kGlyphPadLeft;
    c.Ink.assign(size_t(c.Columns) * kBandRows, 0.0f);
    for (int my = 0; my < m.Height; ++my) {
      const int row = baseline + m.Top + my;
      if (row < 0 || row >= kBandRows) continue;
      for (int mx = first; mx <= last; ++mx) {
        c.Ink[size_t(row) * size_t(c.Columns) + size_t(m.Left - left + mx)] = m.Get(mx, my);
      }
    }
    cells.push_back(std::move(c));
  }

  // Lay the cells out left to right, one all-zero column after each.
  ColorImage strip{kGlyphStripWidth, kGlyphStripHeight,
                   std::vector<Pixel>(size_t(kGlyphStripWidth) * kGlyphStripHeight, 0)};
  int x = 0;
  for (const Cell& c : cells) {
    for (int col = 0; col < c.Columns; ++col, ++x) {
      if (x >= kGlyphStripWidth) break;  // an over-full strip fails the strip's own check
      for (int r = 0; r < kBandRows; ++r) {
        const float ink = c.Ink[size_t(r) * size_t(c.Columns) + size_t(col)];
        const uint8_t v = ToByte(ink * shade(r));
        strip.Pixels[size_t(kGlyphVisibleTop + r) * kGlyphStripWidth + size_t(x)] =
            kCellBlack | MakePixel(v, v, v, 0);
      }
    }
    ++x;  // the separating empty column
  }
  return strip;
}

// ---------------------------------------------------------------------------
// Intro crawl pages
// ---------------------------------------------------------------------------

namespace {

// The strip shows texel columns 0..250 and rows 0..250 of each page (the
// planar mapping spans 250 texels), and the pages are mirrored left to right
// on load and again by the camera looking back along the strip, so the file
// holds the text as it reads. Keep clear of the unseen edges and of page 0's
// texel (1, 1), whose colour paints the floor quad.
constexpr int kCrawlMarginLeft = 10;   // file columns 0..4 are never shown
constexpr int kCrawlMarginRight = 6;
constexpr int kCrawlTextWidth = kTextureSide - kCrawlMarginLeft - kCrawlMarginRight;
constexpr float kCrawlCentreX = float(kCrawlMarginLeft) + float(kCrawlTextWidth) * 0.5f;
constexpr int kCrawlFirstBaseline = 30;
constexpr int kCrawlBodySize = 23;
constexpr int kCrawlLinePitch = 30;
constexpr float kCrawlInk = 1.0f;
constexpr float kCrawlSoftInk = 0.78f;  // the smaller credit lines

struct CrawlLine {
  const char* Text;
  int Size;        // 0: the body size
  float Ink;
  int PitchAfter;  // 0: the body pitch
};

// The strip slides away from the viewer, top line first. In its 28 seconds
// the scene shows all of page 0 and page 1 down to about row 200, where the
// fade-out ends; pages 2 and 3 never come into view but finish the text.
const std::vector<CrawlLine> kCrawlText[kCrawlPages] = {
    {
        {"zentrik volkaroo", 18, kCrawlSoftInk, 26},
        {"presents", 18, kCrawlSoftInk, 52},
        {"quellbrand", 40, kCrawlInk, 44},
        {"a signal came", 0, kCrawlInk, 0},
        {"from a place", 0, kCrawlInk, 0},
        {"no map shows.", 0, kCrawlInk, 0},
    },
    {
        {"it speaks in two", 0, kCrawlInk, 0},
        {"colours: red for", 0, kCrawlInk, 0},
        {"one eye, blue for", 0, kCrawlInk, 0},
        {"the other.", 0, kCrawlInk, 44},
        {"put on your glasses", 0, kCrawlInk, 0},
        {"and look deeper...", 0, kCrawlInk, 0},
    },
    {
        {"beyond the stars", 0, kCrawlInk, 0},
        {"wait the stones,", 0, kCrawlInk, 0},
        {"the tunnels and", 0, kCrawlInk, 0},
        {"the drifting cubes", 0, kCrawlInk, 0},
        {"under the light of", 0, kCrawlInk, 0},
        {"a different sun.", 0, kCrawlInk, 0},
    },
    {
        {"every picture and", 0, kCrawlInk, 0},
        {"every note of this", 0, kCrawlInk, 0},
        {"journey was made", 0, kCrawlInk, 0},
        {"by the machine", 0, kCrawlInk, 0},
        {"you are watching.", 0, kCrawlInk, 44},
        {"zentrik volkaroo", 18, kCrawlSoftInk, 0},
    },
};

}  // namespace

GreyImage BuildCrawlPages(const PictureFonts& fonts) {
  GreyImage out{kTextureSide, kTextureSide * kCrawlPages,
                std::vector<uint8_t>(size_t(kTextureSide) * kTextureSide * kCrawlPages, 0)};
  for (int k = 0; k < kCrawlPages; ++k) {
    Canvas page = MakeCanvas(kTextureSide, kTextureSide, 0.0f);
    int baseline = kCrawlFirstBaseline;
    for (const CrawlLine& line : kCrawlText[k]) {
      const int size = line.Size ? line.Size : kCrawlBodySize;
      const Font& font = line.Size > kCrawlBodySize ? fonts.SansBold : fonts.CondensedBold;
      DrawText(page, font, line.Text, size, kCrawlCentreX, float(baseline), Align::Center,
               line.Ink, 1.0f);
      baseline += line.PitchAfter ? line.PitchAfter : kCrawlLinePitch;
    }
    const GreyImage g = ToGreyImage(page);
    std::copy(g.Pixels.begin(), g.Pixels.end(),
              out.Pixels.begin() + ptrdiff_t(k) * kTextureSide * kTextureSide);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Greetings band
// ---------------------------------------------------------------------------

namespace {

// The band scrolls up a 70-pixel column at the right of the frame; a byte
// becomes the pixel's green and darkens its red and blue, so the names are
// drawn bright on black.
constexpr int kGreetzTitleSize = 17;
constexpr int kGreetzNameSize = 12;  // shrunk, a pixel at a time, for a name that is too wide
constexpr int kGreetzNameWidth = 64;  // widest name, pixels: keeps a margin at both sides
constexpr int kGreetzFirstBaseline = 20;
constexpr int kGreetzTitleGap = 30;  // from the title's baseline to the first name's
constexpr int kGreetzPitch = 20;
constexpr float kGreetzCentreX = float(kGreetzBandWidth) * 0.5f;
constexpr float kGreetzRuleHalfWidth = 22.0f;
constexpr float kGreetzRuleY = 28.5f;
constexpr float kGreetzRuleValue = 0.55f;

// Invented groups, each a made-up word.
constexpr const char* kGreetzNames[] = {
    "glimmerox", "tindermoth", "vexelhaus", "murmeltron", "snorkfeld",
    "pixolotl",  "zumbrakk",   "fjordwax",  "krumplix",   "oddvektor",
    "quaxxon",   "brindlemop", "wobbletek", "flonkster",  "and you",
};

}  // namespace

GreyImage BuildGreetings(const PictureFonts& fonts) {
  Canvas c = MakeCanvas(kGreetzBandWidth, kGreetzBandHeight, 0.0f);
  DrawText(c, fonts.SansBold, "greetz", kGreetzTitleSize, kGreetzCentreX,
           float(kGreetzFirstBaseline), Align::Center, 1.0f, 1.0f);
  StrokeLine(c, Vec2{kGreetzCentreX - kGreetzRuleHalfWidth, kGreetzRuleY},
             Vec2{kGreetzCentreX + kGreetzRuleHalfWidth, kGreetzRuleY}, 0.5f, kGreetzRuleValue, 1.0f,
             false);
  int baseline = kGreetzFirstBaseline + kGreetzTitleGap;
  for (const char* name : kGreetzNames) {
    int size = kGreetzNameSize;
    while (RenderText(fonts.CondensedBold, name, size).Width > kGreetzNameWidth) --size;
    DrawText(c, fonts.CondensedBold, name, size, kGreetzCentreX, float(baseline), Align::Center,
             1.0f, 1.0f);
    baseline += kGreetzPitch;
  }
  return ToGreyImage(c);
}

}  // namespace qb::mkdata
