// The pack's pictures: each writer read back by the show's own readers, and
// the constraints the scenes put on the pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "mkdata.h"
#include "pack_files.h"
#include "pictures.h"
#include "raster/raster.h"
#include "scenes/scenes.h"
#include "../status_test_support.h"

namespace qb::mkdata {
namespace {

// A throw-away data folder per test, holding only the pictures it asks for.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("qb_mkdata_pictures_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "data" / "images");
    RasterInit();
    AssetsInit();
    SetDataDir(Data());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::string Data() const { return (root_ / "data").string(); }

  // Builds and writes the named pictures (all of them with no names).
  std::vector<PictureFile> Generate(const std::vector<std::string>& names = {}) {
    std::vector<PictureFile> files;
    EXPECT_TRUE(test::Ok(BuildPictureFiles(names.empty() ? PictureFileNames() : names, &files)));
    EXPECT_TRUE(test::Ok(WritePictureFiles(Data(), files)));
    return files;
  }

  void WriteImageFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(test::Ok(WriteFileBytes(Data() + "/images/" + name, bytes)));
  }

  std::filesystem::path root_;
};

std::string ShowName(const std::string& file) { return "data\\images\\" + file; }

uint8_t Red(const Pixel* texture, int u, int v) { return PixelRed(texture[v * kTextureSide + u]); }

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------

TEST_F(PackTest, TgaAndRawFilesReadBackBottomRowFirstAfterTheirHeader) {
  // 3x2 pictures with a distinct value per pixel; top row first in memory.
  const GreyImage grey{3, 2, {1, 2, 3, 4, 5, 6}};
  const ColorImage color{3, 2, {0x01020304u, 0x05060708u, 0x090a0b0cu, 0x0d0e0f10u, 0x11121314u, 0x15161718u}};
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    uint32_t Skip;
    std::vector<uint8_t> Expected;  // the pixel bytes as the show reads them
  };
  const Case cases[] = {
      {"grey.tga", EncodeTga8(grey), kTgaHeaderBytes, {4, 5, 6, 1, 2, 3}},
      {"color.tga", EncodeTga32(color), kTgaHeaderBytes,
       {0x10, 0x0f, 0x0e, 0x0d, 0x14, 0x13, 0x12, 0x11, 0x18, 0x17, 0x16, 0x15,
        0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x0c, 0x0b, 0x0a, 0x09}},
      {"grey.raw", EncodeRaw(grey), 0, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteImageFile(c.Name, c.Bytes);
    EXPECT_EQ(c.Bytes.size(), c.Skip + c.Expected.size());
    std::vector<uint8_t> read(c.Expected.size());
    const Status s = ReadBlock(ShowName(c.Name), c.Skip, uint32_t(read.size()), read.data());
    ASSERT_TRUE(s.ok()) << s.Message;
    EXPECT_EQ(read, c.Expected);
  }
  // The header a picture viewer relies on: type, size, depth, bottom-left origin.
  const std::vector<uint8_t> h8 = EncodeTga8(grey), h32 = EncodeTga32(color);
  EXPECT_EQ(std::vector<uint8_t>(h8.begin() + 2, h8.begin() + 3), std::vector<uint8_t>{3});
  EXPECT_EQ(std::vector<uint8_t>(h8.begin() + 12, h8.begin() + 18),
            (std::vector<uint8_t>{3, 0, 2, 0, 8, 0}));
  EXPECT_EQ(h32[2], 2);
  EXPECT_EQ(std::vector<uint8_t>(h32.begin() + 12, h32.begin() + 18),
            (std::vector<uint8_t>{3, 0, 2, 0, 32, 8}));
}

TEST_F(PackTest, PpmReadsBackAsTheGreyAverageOfEachPixel) {
  const ColorImage image{3, 2, {MakePixel(90, 60, 30, 0), MakePixel(0, 1, 1, 0), MakePixel(255, 255, 255, 0),
                                MakePixel(0, 0, 3, 9), MakePixel(7, 8, 9, 0), MakePixel(200, 0, 100, 0)}};
  WriteImageFile("t.ppm", EncodePpm(image));
  std::vector<Pixel> texture(kTexturePixels, 0);
  const Status s = LoadPpm(ShowName("t.ppm"), texture.data());
  ASSERT_TRUE(s.ok()) << s.Message;
  const uint8_t expected[2][3] = {{60, 0, 255}, {1, 8, 100}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Red(texture.data(), x, y), expected[y][x]) << x << "," << y;
  }
  EXPECT_EQ(Red(texture.data(), 3, 0), 0);  // nothing past the width
}

TEST(WritePictures, ReportsTheFolderItCannotCreate) {
  const std::string blocker = (std::filesystem::temp_directory_path() /
                               ("qb_mkdata_blocker_" + std::to_string(getpid())))
                                  .string();
  std::ofstream(blocker) << "a file where a folder should go";
  const Status s = WritePictures(blocker + "/pack");
  EXPECT_EQ(s.Code, kExitOutput);
  EXPECT_NE(s.Message.find(blocker), std::string::npos) << s.Message;
  std::filesystem::remove(blocker);
}

// ---------------------------------------------------------------------------
// The whole set
// ---------------------------------------------------------------------------

TEST_F(PackTest, EveryPictureHasTheSizeTheShowReadsAndTheSameBytesEachTime) {
  constexpr size_t kTga = kTgaHeaderBytes;
  constexpr size_t kPpm = 15 + 256 * 256 * 3;  // "P6\n256 256\n255\n" and the pixels
  constexpr size_t kGreyTexture = kTga + 65536;
  const std::vector<std::pair<std::string, size_t>> expected = {
      {"open.tga", kTga + 1228800},  {"close.tga", kTga + 1228800}, {"target.raw", 900},
      {"tac01.ppm", kPpm},           {"tac02.ppm", kPpm},           {"ashc.ppm", kPpm},
      {"volcrck.ppm", kPpm},         {"alakul.tga", kTga + 256000}, {"text.tga", kTga + 393600},
      {"swscroll.raw", 262144},      {"greetz.tga", kTga + 24080},  {"szakad.tga", kTga + 64000},
      {"vartul7.tga", kTga + 64000}, {"kolbet.tga", kTga + 64000},  {"zint.tga", kTga + 64000},
      {"pyra.tga", kTga + 64000},    {"earth.tga", kGreyTexture},   {"venusmap.tga", kGreyTexture},
      {"logotex.tga", kGreyTexture}, {"tunnel.tga", kGreyTexture},  {"stone2.tga", kGreyTexture},
      {"fu.tga", kGreyTexture},      {"stone.tga", kGreyTexture},   {"runa.tga", kGreyTexture},
      {"new1.tga", kGreyTexture},    {"new2.tga", kGreyTexture},    {"new3.tga", kGreyTexture},
  };
  const std::vector<PictureFile> first = Generate();
  ASSERT_EQ(first.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(first[i].Name, expected[i].first);
    EXPECT_EQ(std::filesystem::file_size(root_ / "data" / "images" / expected[i].first), expected[i].second)
        << expected[i].first;
  }
  std::vector<PictureFile> second;
  ASSERT_TRUE(test::Ok(BuildPictureFiles(&second)));
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(first[i].Bytes == second[i].Bytes) << first[i].Name;
}

// ---------------------------------------------------------------------------
// Font
// ---------------------------------------------------------------------------

// Rows of a glyph cell that reach the screen: the cell's top is drawn at row
// 435 and the doubled frame covers rows 40..439.
constexpr int kSeenTop = 5;
constexpr int kSeenBottom = 44;

bool HasInk(Pixel p) { return (p & 0x00FFFFFFu) != 0; }

TEST_F(PackTest, GlyphStripCutsIntoGlyphsDrawnWhereTheBarShowsThem) {
  Generate({"text.tga"});
  const Status s = LoadGlyphStrip();
  ASSERT_TRUE(s.ok()) << s.Message;
  constexpr int kBlank = 41;
  for (int g = 0; g <= kBlank; ++g) {
    SCOPED_TRACE(g);
    const Glyph& glyph = Raster.GlyphTable[g];
    ASSERT_GE(glyph.Width, 2);  // at least one column of cell before the empty one
    bool seen = false, hidden = false;
    for (int r = 0; r < kGlyphRows; ++r) {
      for (int c = 0; c < glyph.Width; ++c) {
        if (!HasInk(glyph.Pixels[r][c])) continue;
        (r >= kSeenTop && r <= kSeenBottom ? seen : hidden) = true;
      }
    }
    EXPECT_FALSE(hidden);
    EXPECT_EQ(seen, g != kBlank);
  }
}

TEST_F(PackTest, EveryLineOfTheShowFitsTheBar) {
  Generate({"text.tga"});
  ASSERT_TRUE(LoadGlyphStrip().ok());
  struct Line {
    const char* Text;
    int Spacing;
  };
  const Line lines[] = {
      {"strange...", 1},
      {"i   feel   that   i   have   seen   this   once...", 1},
      {"somewhere...", 1},
      {"although   i   have   never   been   here   before...", 1},
      {"this   is   a   different...", 1},
      {"dimension", 1},
      {"new  worlds", 5},
      {"new  places", 5},
      {"new  xperiences", 5},
      {"this  new  dimension", 5},
      {"is  destroying  your  mind", 5},
      {"nothing  left  behind", 5},
      {"zentrik  volkaroo  2oo1", 5},
      {"code,     gfx", 5},
      {"music,     gfx", 5},
  };
  constexpr int kCentre = kScreenWidth / 2;
  for (const Line& line : lines) {
    const std::string_view text = line.Text;
    // The writer centres the left edges of the first and last glyph.
    int total = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) total += line.Spacing + Raster.GlyphTable[GlyphNumber(text[i])].Width;
    const int left = kCentre - (total >> 1);
    const int right = left + total + Raster.GlyphTable[GlyphNumber(text.back())].Width;
    EXPECT_GT(left, 0) << text;
    EXPECT_LE(right, kScreenWidth) << text;
  }
}

// ---------------------------------------------------------------------------
// Intro pages
// ---------------------------------------------------------------------------

TEST_F(PackTest, CrawlPagesHoldTextOnlyWhereTheStripShowsIt) {
  Generate({"swscroll.raw"});
  const Status s = PrepareIntroCrawl();
  ASSERT_TRUE(s.ok()) << s.Message;
  // The strip's planar mapping spans texels 0..250 of a page in both directions.
  constexpr int kLastShown = 250;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const Pixel* page = Texture(kSlotCrawlPage0 + k);
    int inked = 0, outside = 0;
    for (int v = 0; v < kTextureSide; ++v) {
      for (int u = 0; u < kTextureSide; ++u) {
        if (Red(page, u, v) == 0) continue;
        ++inked;
        if (u > kLastShown || v > kLastShown) ++outside;
      }
    }
    EXPECT_GT(inked, 2000);
    EXPECT_EQ(outside, 0);
  }
  // The floor quad takes the colour of page 0's texel (1, 1): it must stay dark.
  EXPECT_EQ(Red(Texture(kSlotCrawlPage0), 1, 1), 0);
}

// ---------------------------------------------------------------------------
// Preparation pictures
// ---------------------------------------------------------------------------

const std::vector<std::string> kPreparationFiles = {
    "greetz.tga", "szakad.tga", "vartul7.tga", "kolbet.tga", "zint.tga",  "pyra.tga",
    "earth.tga",  "venusmap.tga", "logotex.tga", "tunnel.tga", "stone2.tga", "fu.tga",
    "stone.tga",  "runa.tga",   "new1.tga",   "new2.tga",   "new3.tga"};

TEST_F(PackTest, EarthMapSurvivesBeingReadWithItsHeader) {
  const std::vector<PictureFile> files = Generate(kPreparationFiles);
  const Status s = LoadPreparationPictures();
  ASSERT_TRUE(s.ok()) << s.Message;
  // The map as built (top row first); the show stores file row y, column x
  // at texel (255 - x, y), and file rows are the map's rows bottom first.
  const GreyImage map = BuildEarthMap();
  const Pixel* earth = Texture(kSlotEarth);
  const std::vector<uint8_t>& file = std::find_if(files.begin(), files.end(), [](const PictureFile& f) {
                                       return f.Name == "earth.tga";
                                     })->Bytes;
  int wrong = 0;
  for (int y = 0; y < kTextureSide; ++y) {
    for (int x = 0; x < kTextureSide; ++x) {
      const int offset = y * kTextureSide + x;
      const uint8_t want = offset < kTgaHeaderBytes ? file[size_t(offset)]
                                                    : map.Pixels[size_t((kTextureSide - 1 - y) * kTextureSide + x)];
      wrong += Red(earth, kTextureSide - 1 - x, y) != want;
    }
  }
  EXPECT_EQ(wrong, 0);
  // The header's bytes land at the south pole, which the map keeps as dark as they are.
  for (int x = 0; x < kTgaHeaderBytes; ++x) {
    EXPECT_LT(std::abs(int(Red(earth, kTextureSide - 1 - x, 0)) - int(map.Pixels[size_t(255 * kTextureSide + x)])), 16);
  }
}

TEST_F(PackTest, OverlaysCoverOnlyWhereTheyAreMeantTo) {
  Generate(kPreparationFiles);
  ASSERT_TRUE(LoadPreparationPictures().ok());
  auto column = [](const uint8_t* picture, int width, int height, int x) {
    int sum = 0;
    for (int y = 0; y < height; ++y) sum += picture[y * width + x];
    return sum;
  };
  // Greetings: no name is cut at either side of the 70-pixel band.
  EXPECT_EQ(column(Assets.GreetzPicture, kGreetzWidth, kGreetzHeight, 0), 0);
  EXPECT_EQ(column(Assets.GreetzPicture, kGreetzWidth, kGreetzHeight, kGreetzWidth - 1), 0);
  // Credits: every name ends before the frame's right edge.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(column(Assets.CreditPictures[i], kWorkWidth, kWorkHeight, kWorkWidth - 1), 0) << i;
    EXPECT_EQ(column(Assets.CreditPictures[i], kWorkWidth, kWorkHeight, kWorkWidth - 2), 0) << i;
  }
  // The stamp covers a strip at the top and the bottom and leaves the middle
  // of the picture (and the greetings column) to the scene.
  for (int x = 0; x < kWorkWidth; ++x) {
    EXPECT_NE(Assets.SzakadPicture[0 * kWorkWidth + x], 0) << x;
    EXPECT_NE(Assets.SzakadPicture[(kWorkHeight - 1) * kWorkWidth + x], 0) << x;
  }
  EXPECT_EQ(column(Assets.SzakadPicture + 60 * kWorkWidth, kWorkWidth, 80, 280), 0);
}

TEST_F(PackTest, TargetMarkerMeetsTheCalloutBar) {
  Generate({"target.raw"});
  ASSERT_TRUE(ReadBlock("data\\images\\target.raw", 0, sizeof(Assets.TargetSprite), Assets.TargetSprite).ok());
  // The bar starts at screen (168, 100), sprite column 23 and row 15.
  EXPECT_GE(Assets.TargetSprite[15 * kTargetSpriteSide + 23], 128);
  EXPECT_GE(Assets.TargetSprite[15 * kTargetSpriteSide + 15], 128);  // the centre
}

// ---------------------------------------------------------------------------
// Tiling
// ---------------------------------------------------------------------------

TEST(PictureNoise, RepeatsExactlyAfterItsPeriod) {
  constexpr int kPeriod = 5;
  // Binary fractions, so that adding the period changes no bit of the fraction.
  const float points[][2] = {{0.25f, 0.75f}, {2.5f, 4.125f}, {4.875f, 0.0625f}};
  for (const auto& p : points) {
    const float x = p[0], y = p[1];
    EXPECT_EQ(GradientNoise(x, y, kPeriod, 7), GradientNoise(x + kPeriod, y - kPeriod, kPeriod, 7));
    EXPECT_EQ(Fbm(x, y, kPeriod, 4, 0.5f, 7), Fbm(x - kPeriod, y + 2 * kPeriod, kPeriod, 4, 0.5f, 7));
    const CellSample a = CellNoise(x, y, kPeriod, 7, 1.0f);
    const CellSample b = CellNoise(x + kPeriod, y + kPeriod, kPeriod, 7, 1.0f);
    // Feature points are placed in unwrapped coordinates: equal up to rounding.
    EXPECT_NEAR(a.F1, b.F1, 1e-5f);
    EXPECT_NEAR(a.F2, b.F2, 1e-5f);
    EXPECT_EQ(a.Id, b.Id);
  }
}

TEST(PictureCanvas, WrappedShapesContinueAcrossTheEdges) {
  // A disc centred on the top-left corner shows a quarter in each corner.
  Canvas c = MakeCanvas(16, 16, 0.0f);
  FillCircle(c, Vec2{0.0f, 0.0f}, 4.0f, 1.0f, 1.0f, true);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(c.Get(d, 0), c.Get(15 - d, 0)) << d;
    EXPECT_EQ(c.Get(0, d), c.Get(0, 15 - d)) << d;
    EXPECT_EQ(c.Get(d, d), c.Get(15 - d, 15 - d)) << d;
  }
  EXPECT_EQ(c.Get(0, 0), 1.0f);
  EXPECT_EQ(c.Get(8, 8), 0.0f);
}

// Mean step between neighbouring texels across the wrap, against the mean
// step inside the picture: a pattern that does not repeat shows a seam.
// (The tunnel, rune and hull textures have ribs, runes and panel seams
// standing on the wrap by design, which this measure would take for seams;
// they are made of the same periodic pieces.)
struct SeamStats {
  double Seam, Inside;
};

SeamStats HorizontalSeam(const GreyImage& g) {
  double seam = 0, inside = 0;
  for (int y = 0; y < g.Height; ++y) {
    const uint8_t* row = &g.Pixels[size_t(y) * size_t(g.Width)];
    seam += std::abs(int(row[0]) - int(row[g.Width - 1]));
    for (int x = 0; x + 1 < g.Width; ++x) inside += std::abs(int(row[x]) - int(row[x + 1]));
  }
  return {seam / g.Height, inside / (double(g.Height) * (g.Width - 1))};
}

GreyImage Transposed(const GreyImage& g) {
  GreyImage t{g.Height, g.Width, std::vector<uint8_t>(g.Pixels.size())};
  for (int y = 0; y < g.Height; ++y) {
    for (int x = 0; x < g.Width; ++x) {
      t.Pixels[size_t(x) * size_t(g.Height) + size_t(y)] = g.Pixels[size_t(y) * size_t(g.Width) + size_t(x)];
    }
  }
  return t;
}

GreyImage AsShowSeesIt(const ColorImage& c) {
  GreyImage g{c.Width, c.Height, std::vector<uint8_t>(c.Pixels.size())};
  for (size_t i = 0; i < c.Pixels.size(); ++i) {
    g.Pixels[i] = uint8_t((PixelRed(c.Pixels[i]) + PixelGreen(c.Pixels[i]) + PixelBlue(c.Pixels[i])) / 3);
  }
  return g;
}

TEST(PictureTextures, JoinWithoutASeamWhereTheyWrap) {
  struct Case {
    const char* Name;
    GreyImage Image;
    bool WrapsVertically;  // the planet maps wrap around the sphere only
  };
  const Case cases[] = {
      {"earth", BuildEarthMap(), false},
      {"venusmap", BuildVenusMap(), false},
      {"logotex", BuildLogoTexture(), true},
      {"stone2", BuildStone2Texture(), true},
      {"fu", BuildGrassTexture(), true},
      {"stone", BuildStoneTexture(), true},
      {"new1", BuildNew1Texture(), true},
      {"new2", BuildNew2Texture(), true},
      {"new3", BuildNew3Texture(), true},
      {"ashc", AsShowSeesIt(BuildAshTexture()), true},
      {"volcrck", AsShowSeesIt(BuildVolcanicRockTexture()), true},
  };
  constexpr double kSeamAllowance = 2.0;  // times the inside step, plus one grey level
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<SeamStats> stats = {HorizontalSeam(c.Image)};
    if (c.WrapsVertically) stats.push_back(HorizontalSeam(Transposed(c.Image)));
    for (const SeamStats& s : stats) {
      EXPECT_LE(s.Seam, kSeamAllowance * s.Inside + 1.0) << s.Seam << " vs " << s.Inside;
    }
  }
}

}  // namespace
}  // namespace qb::mkdata
