// The glasses modes: each mode's mapping of a pixel with known eyes and
// overlay, and where the mapped pixels land in the picture.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "display/display.h"

namespace qb {
namespace {

struct Rgb {
  uint8_t R, G, B;
  bool operator==(const Rgb&) const = default;
};
Rgb Of(Pixel p) { return {PixelRed(p), PixelGreen(p), PixelBlue(p)}; }
Pixel From(Rgb c) { return MakePixel(c.B, c.G, c.R, 0x5A); }
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << "(" << int(c.R) << "," << int(c.G) << "," << int(c.B) << ")";
}

// Left eye in red, right eye in blue, overlay in green; what each mode makes
// of the pixel (the halves side by side are the left eye's and the right
// eye's, whichever comes first).
struct GlassesCase {
  Rgb In;
  Rgb RedCyan, GreenMagenta, AmberBlue, LeftEye, RightEye;
  const char* What;
};
const GlassesCase kCases[] = {
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "black"},
    {{200, 0, 0}, {200, 0, 0}, {0, 200, 0}, {200, 200, 0}, {200, 200, 200}, {0, 0, 0}, "left eye only"},
    {{0, 0, 90}, {0, 90, 90}, {90, 0, 90}, {0, 0, 90}, {0, 0, 0}, {90, 90, 90}, "right eye only"},
    {{120, 0, 60}, {120, 60, 60}, {60, 120, 60}, {120, 120, 60}, {120, 120, 120}, {60, 60, 60}, "both eyes apart"},
    {{0, 255, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {0, 255, 0}, {0, 255, 0}, "overlay on black"},
    {{50, 100, 150}, {100, 150, 150}, {150, 100, 150}, {100, 100, 150}, {50, 100, 50}, {150, 150, 150},
     "overlay between the eyes"},
    {{255, 40, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
     "overlay under bright eyes"},
};

TEST(Glasses, EachModeMapsThePixel) {
  for (const GlassesCase& c : kCases) {
    const Pixel p = From(c.In);
    EXPECT_EQ(Of(RedCyanPixel(p)), c.RedCyan) << c.What;
    EXPECT_EQ(Of(GreenMagentaPixel(p)), c.GreenMagenta) << c.What;
    EXPECT_EQ(Of(AmberBluePixel(p)), c.AmberBlue) << c.What;
    EXPECT_EQ(Of(OneEyePixel(p, Eye::Left)), c.LeftEye) << c.What;
    EXPECT_EQ(Of(OneEyePixel(p, Eye::Right)), c.RightEye) << c.What;
  }
}

// A picture of the cases in a row, on every line: each mode puts the mapped
// pixel at its place; side by side puts the left eye's half first, cross-eyed
// the right eye's.
TEST(Glasses, PicturesAreMappedInPlaceAndSideBySideInHalves) {
  std::vector<Pixel> picture(kScreenPixels, 0);
  const int n = int(std::size(kCases));
  for (int y = 0; y < kScreenHeight; ++y)
    for (int i = 0; i < n; ++i) picture[y * kScreenWidth + 7 * i + y % 5] = From(kCases[i].In);
  std::vector<Pixel> out(kMaxGlassesPixels, 0xDEADBEEF);
  for (int mode = 0; mode < kGlassesModes; ++mode) {
    const Glasses g = Glasses(mode);
    SCOPED_TRACE(GlassesName(g));
    ApplyGlasses(g, picture.data(), out.data());
    const int width = GlassesWidth(g);
    EXPECT_EQ(width, g == Glasses::SideBySide || g == Glasses::CrossEyed ? 1280 : 640);
    for (int y : {0, 1, 240, 479}) {
      for (int i = 0; i < n; ++i) {
        const GlassesCase& c = kCases[i];
        const int x = 7 * i + y % 5;
        const Pixel at = out[y * width + x];
        const Rgb second = Of(width > kScreenWidth ? out[y * width + kScreenWidth + x] : 0);
        switch (g) {
          case Glasses::RedBlue: EXPECT_EQ(at, picture[y * kScreenWidth + x]) << c.What; break;
          case Glasses::RedCyan: EXPECT_EQ(Of(at), c.RedCyan) << c.What; break;
          case Glasses::GreenMagenta: EXPECT_EQ(Of(at), c.GreenMagenta) << c.What; break;
          case Glasses::AmberBlue: EXPECT_EQ(Of(at), c.AmberBlue) << c.What; break;
          case Glasses::None: EXPECT_EQ(Of(at), c.LeftEye) << c.What; break;
          case Glasses::SideBySide:
            EXPECT_EQ(Of(at), c.LeftEye) << c.What;
            EXPECT_EQ(second, c.RightEye) << c.What;
            break;
          case Glasses::CrossEyed:
            EXPECT_EQ(Of(at), c.RightEye) << c.What;
            EXPECT_EQ(second, c.LeftEye) << c.What;
            break;
        }
      }
    }
    if (width == kScreenWidth) {
      EXPECT_EQ(out[kScreenPixels], 0xDEADBEEF) << "wrote past 640x480";
    }
  }
}

TEST(Glasses, NamesRoundTripAndTheKeyCyclesThroughEveryMode) {
  Glasses g = Glasses::RedBlue;
  for (int i = 0; i < kGlassesModes; ++i) {
    Glasses parsed{};
    ASSERT_TRUE(ParseGlasses(GlassesName(g), parsed)) << GlassesName(g);
    EXPECT_EQ(parsed, g);
    g = NextGlasses(g);
  }
  EXPECT_EQ(g, Glasses::RedBlue);
  // In any case, as the scene names of --start.
  const std::pair<const char*, Glasses> cased[] = {
      {"RED-CYAN", Glasses::RedCyan}, {"Red-Blue", Glasses::RedBlue}, {"Side-By-Side", Glasses::SideBySide}};
  for (const auto& [name, mode] : cased) {
    Glasses parsed = Glasses::None;
    EXPECT_TRUE(ParseGlasses(name, parsed) && parsed == mode) << name;
  }
  Glasses untouched = Glasses::None;
  for (const char* bad : {"", "red", "red-blue ", "red_cyan", "anaglyph"}) {
    EXPECT_FALSE(ParseGlasses(bad, untouched)) << bad;
    EXPECT_EQ(untouched, Glasses::None);
  }
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

// Overlay text: white glyphs at twice the font's size on a box that keeps a
// quarter of the picture; nothing outside the box changes, and text running
// off the picture is cut, not wrapped into the next row.
TEST(Overlay, GlyphsOnADarkenedBoxAndNothingElse) {
  constexpr Pixel kBack = 0x00A0A0A0;
  constexpr Pixel kDark = 0x00282828;  // a quarter of it
  constexpr Pixel kWhite = 0x00FFFFFF;
  std::vector<Pixel> picture(kMaxGlassesPixels + 16, kBack);
  const int width = 2 * kScreenWidth;
  DrawOverlayText(picture.data(), width, kScreenWidth + 16, 16, "H1\nI");
  auto at = [&](int x, int y) { return picture[size_t(y) * width + x]; };
  // 'H': columns 0 and 4 lit in all seven rows, the bar in row 3; cells are
  // 6 font pixels wide, the glyph one row down.
  const int x0 = kScreenWidth + 16, y0 = 16 + 2;
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(at(x0 + 0, y0 + 2 * r), kWhite) << r;
    EXPECT_EQ(at(x0 + 9, y0 + 2 * r + 1), kWhite) << r;
    EXPECT_EQ(at(x0 + 4, y0 + 2 * r), r == 3 ? kWhite : kDark) << r;
  }
  EXPECT_EQ(at(x0 - 2, 16), kDark);  // the box's margin
  EXPECT_EQ(at(x0 - 3, 16), kBack);
  EXPECT_EQ(at(x0, 16 - 3), kBack);
  // The second line, 'I', below the first: its middle column lit.
  EXPECT_EQ(at(x0 + 4, 16 + kOverlayLinePitch + 2 + 6), kWhite);
  for (int x = 0; x < kScreenWidth; ++x)
    for (int y = 0; y < kScreenHeight; y += 4) ASSERT_EQ(at(x, y), kBack) << "left half at " << x << "," << y;

  // Off the right and bottom edges of a 640-wide picture: cut.
  std::vector<Pixel> small(kScreenPixels + 64, kBack);
  DrawOverlayText(small.data(), kScreenWidth, kScreenWidth - 20, kScreenHeight - 10, "WWWWWWWW\nWWWW");
  for (int i = kScreenPixels; i < kScreenPixels + 64; ++i) ASSERT_EQ(small[i], kBack) << "past the picture";
  for (int y = 0; y < kScreenHeight - 20; ++y) ASSERT_EQ(small[size_t(y) * kScreenWidth + 5], kBack) << y;
}

// Lower case reaches below the line where it should, and nothing else does:
// g, j, p, q and y would otherwise read as 9, i, P, 9 and 4.
TEST(Overlay, DescendersGoBelowTheBaselineOnlyWhereTheyBelong) {
  constexpr Pixel kBack = 0x00101010, kWhite = 0x00FFFFFF;
  auto rowsLit = [&](char c) {
    std::vector<Pixel> picture(kScreenPixels, kBack);
    DrawOverlayText(picture.data(), kScreenWidth, 0, 0, std::string(1, c));
    uint32_t rows = 0;  // bit r: font row r has a lit pixel
    for (int r = 0; r < kOverlayGlyphHeight; ++r)
      for (int x = 0; x < kOverlayGlyphWidth * kOverlayScale; ++x)
        if (picture[size_t((r + 1) * kOverlayScale) * kScreenWidth + x] == kWhite) rows |= 1u << r;
    return rows;
  };
  constexpr uint32_t kDescender = 3u << 7;
  for (const char c : std::string("gjpqy,;")) EXPECT_NE(rowsLit(c) & kDescender, 0u) << c;
  for (const char c : std::string("9iP4aAhkx0")) EXPECT_EQ(rowsLit(c) & kDescender, 0u) << c;
  EXPECT_NE(rowsLit('g'), rowsLit('9'));
}

}  // namespace
}  // namespace qb
