// Pictures: the texture table, the PPM reader, the grey placements, the row
// turns and the three picture groups.
#include "assets_test_support.h"

namespace qb {
namespace {

using test::AssetsTest;
using test::Bytes;
using test::MakePpm;

// Tests the texture table, the PPM reader and the loaders for the start-up, work, preparation and
// glyph-strip pictures by writing small made-up files and checking where each file byte lands.
// Picture32 and Grey derive every pixel from its own coordinates, so a value read back shows which
// file row and column it came from, and so any row turn or mirror. kTga is the 18-byte header that
// the .tga loaders skip; earth.tga is the exception and is read from offset 0. Red reads the red
// byte of texel (u, v) in a 256-wide texture. A loader stops at the first missing or broken file
// and names it by its resolved path.
constexpr size_t kTga = 18;

uint8_t Red(const Pixel* texture, int u, int v) { return PixelRed(texture[v * kTextureSide + u]); }

// A 32-bit picture file whose pixel (x, y) in file order is (x, y, y >> 8, 7).
Bytes Picture32(int width, int height) {
  // The 0xEE filler survives only in the 18 header bytes.
  Bytes b(kTga + size_t(width) * height * 4, 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &b[kTga + (size_t(y) * width + x) * 4];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      // y >> 8 keeps rows above 255 apart: row 479 gives bytes 223 and 1.
      p[2] = uint8_t(y >> 8);
      p[3] = 7;
    }
  }
  return b;
}

// A grey file whose byte (x, y) is (x + 3y) mod 256 after `header` bytes.
Bytes Grey(size_t header, int width, int height) {
  Bytes b(header + size_t(width) * height, 0x99);
  for (int y = 0; y < height; ++y) {
    // x + 3y wraps at 256, so (255, 255) holds 1020 mod 256 = 252.
    for (int x = 0; x < width; ++x) b[header + size_t(y) * width + x] = uint8_t(x + 3 * y);
  }
  return b;
}

// ---------------------------------------------------------------------------
// Texture table
// ---------------------------------------------------------------------------

TEST_F(AssetsTest, AllocateTextureGivesEachShowSlotItsOwnZeroedStorage) {
  Pixel* earth = AllocateTexture(kSlotEarth);
  Pixel* tac = AllocateTexture(kSlotTac02);
  ASSERT_NE(earth, nullptr);
  ASSERT_NE(tac, nullptr);
  EXPECT_NE(earth, tac);
  EXPECT_EQ(Texture(kSlotEarth), earth);
  earth[123] = 0xFFFFFFFFu;
  // Allocating the same slot again hands back the same storage and clears it.
  EXPECT_EQ(AllocateTexture(kSlotEarth), earth);  // same storage, zeroed again
  EXPECT_EQ(earth[123], 0u);
  // Slots without storage, whether inside 0..kTextureSlots-1 or outside it, get null and leave the
  // table entry empty.
  for (int slot : {-1, 10, 18, 21, 133, kTextureSlots}) {
    EXPECT_EQ(AllocateTexture(slot), nullptr) << slot;
  }
  EXPECT_EQ(Texture(10), nullptr);
  // AssetsInit empties the table, so slots must be allocated again after it.
  AssetsInit();
  EXPECT_EQ(Texture(kSlotEarth), nullptr);
}

// ---------------------------------------------------------------------------
// PPM
// ---------------------------------------------------------------------------

TEST(ParsePpm, AveragesIntoTheRedBytesAndLeavesTheRestAlone) {
  // The texture is static, so its 65536 pixels are not on the stack.
  static Pixel texture[kTexturePixels];
  std::fill(std::begin(texture), std::end(texture), 0xAB00CDEFu);  // red byte 0
  Bytes file = MakePpm("P6\n256 256\n255\n", 256 * 256, 3, 4, 5);  // grey 4
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // The 15-byte header puts pixel data at offset 15, three bytes per pixel, rows of 256.
    uint8_t* p = &file[15 + (size_t(y) * 256 + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  };
  // Each red byte becomes (r + g + b) / 3 rounded down: 30 + 60 + 90 = 180 gives 60, 1 + 1 + 0
  // gives 0, and the 3, 4, 5 filler gives 4.
  put(10, 20, 30, 60, 90);
  put(11, 20, 1, 1, 0);
  put(255, 255, 255, 255, 254);
  ASSERT_TRUE(ParsePpm(file.data(), file.size(), "t.ppm", texture).ok());
  EXPECT_EQ(texture[20 * 256 + 10], 0xAB3CCDEFu);  // red 60, the other bytes kept
  EXPECT_EQ(Red(texture, 11, 20), 0);
  EXPECT_EQ(Red(texture, 255, 255), 254);  // 764 div 3
  EXPECT_EQ(Red(texture, 0, 0), 4);
}

TEST(ParsePpm, SmallPictureFillsTheTopLeftCornerOnly) {
  static Pixel texture[kTexturePixels];
  std::fill(std::begin(texture), std::end(texture), 0u);
  // A 3x2 picture: file row y fills columns 0 to 2 of texture row y, and everything else keeps the
  // zero fill.
  Bytes file = MakePpm("P6\n3 2\n255\n", 6, 9, 9, 9);
  file[11 + (1 * 3 + 2) * 3] = 90;  // pixel (2, 1) after the 11 header bytes: (90 + 9 + 9) div 3
  ASSERT_TRUE(ParsePpm(file.data(), file.size(), "t.ppm", texture).ok());
  EXPECT_EQ(Red(texture, 0, 0), 9);
  EXPECT_EQ(Red(texture, 2, 1), 36);
  EXPECT_EQ(Red(texture, 3, 0), 0);
  EXPECT_EQ(Red(texture, 0, 2), 0);
}

TEST(ParsePpm, RejectsHeadersItWouldMisreadAndSizesBeyondATexture) {
  static Pixel texture[kTexturePixels];
  // Width and height must be 1 to 256, and a number that cannot be held is reported by its text. A
  // field that runs 4096 bytes without its end is bad data, while a file that ends inside a field
  // is a short read. In the last case 1000 pixels make 15 + 3000 = 3015 bytes, where 256 * 256 * 3
  // = 196608 are needed.
  const struct {
    std::string header;
    int pixels;
    uint8_t fill;
    int code;
    const char* fragment;
  } cases[] = {
      // Header variants the byte-by-byte reading cannot take apart.
      {"P6\n# made by hand\n256 256\n255\n", 65536, 1, kErrBadData, "the width text \"#\""},
      {"P6\n256\t256\n255\n", 65536, ' ', kErrBadData, "width text \"256\\x09256\\x0a255"},
      {"P6\n 256 256\n255\n", 65536, 1, kErrBadData, "the width text \"\""},
      {"P6\r\n256 256\r\n255\r\n", 65536, 1, kErrBadData, "the width text \"\\x0a256\""},
      // Sizes a 256x256 texture cannot take.
      {"P6\n300 256\n255\n", 300 * 256, 1, kErrBadData, "the width is 300; a texture takes 1 to 256"},
      {"P6\n256 257\n255\n", 256 * 257, 1, kErrBadData, "the height is 257"},
      {"P6\n0 16\n255\n", 0, 1, kErrBadData, "the width is 0"},
      {"P6\n-4 16\n255\n", 0, 1, kErrBadData, "the width is -4"},
      // Numbers beyond 16 bits: decimal, and out of range.
      {"P6\n65535 1\n255\n", 0, 1, kErrBadData, "the width \"65535\" is out of range; a texture takes 1 to 256"},
      {"P6\n4 -99999\n255\n", 0, 1, kErrBadData, "the height \"-99999\" is out of range"},
      // A field without its end long before the pixels could start.
      {"P6\n" + std::string(5000, '\t'), 0, 1, kErrBadData, "runs on for 4096 bytes without the end of the width"},
      {"P6\n8 8\n" + std::string(5000, '5') + "\n", 64, 1, kErrBadData, "without the end of the maximum value line"},
      // Too short.
      {"P6", 0, 1, kErrShortRead, "holds 2 bytes where 3 were needed from offset 0"},
      {"P6\n256", 0, 1, kErrShortRead, "ends inside the width"},
      {"P6\n256 256", 0, 1, kErrShortRead, "ends inside the height"},
      {"P6\n256 256\n255", 0, 1, kErrShortRead, "ends inside the maximum value line"},
      {"P6\n256 256\n255\n", 1000, 1, kErrShortRead,
       "holds 3015 bytes where 196608 were needed from offset 15 (the pixels)"},
  };
  for (const auto& c : cases) {
    const Bytes file = MakePpm(c.header, c.pixels, c.fill, c.fill, c.fill);
    const Status s = ParsePpm(file.data(), file.size(), "data/images/t.ppm", texture);
    EXPECT_EQ(s.Code, c.code) << c.header;
    EXPECT_NE(s.Message.find(c.fragment), std::string::npos) << s.Message;
    EXPECT_EQ(s.Message.rfind("data/images/t.ppm: ", 0), 0u) << s.Message;
  }
}

TEST(ParsePpm, BlanksBeforeTheHeightAndAnyMaximumValueAreTaken) {
  static Pixel texture[kTexturePixels];
  // Two spaces before the height are skipped, a space after P6 works like a newline, and the
  // maximum value line is skipped whatever it says.
  for (const char* header : {"P6\n2  2\n255\n", "P6 2 2\n65535 is ignored\n"}) {
    std::fill(std::begin(texture), std::end(texture), 0u);
    const Bytes file = MakePpm(header, 4, 6, 6, 6);
    ASSERT_TRUE(ParsePpm(file.data(), file.size(), "t.ppm", texture).ok()) << header;
    EXPECT_EQ(Red(texture, 1, 1), 6);
  }
}

// ---------------------------------------------------------------------------
// Picture groups
// ---------------------------------------------------------------------------

class PictureGroupsTest : public AssetsTest {
 protected:
  // close.tga differs from open.tga only in its first pixel byte, and the two PDOs put their one
  // face on different slots, so each object's texture can be told apart.
  void WriteStartupFiles() {
    Write("images/open.tga", Picture32(kScreenWidth, kScreenHeight));
    Bytes close = Picture32(kScreenWidth, kScreenHeight);
    close[kTga] = 0x42;  // tells the two pictures apart
    Write("images/close.tga", close);
    // target.raw has no header: its grey bytes start at offset 0.
    Write("images/target.raw", Grey(0, 30, 30));
    Write("images/tac01.ppm", MakePpm("P6\n2 2\n255\n", 4, 10, 10, 10));
    Write("images/tac02.ppm", MakePpm("P6\n2 2\n255\n", 4, 20, 20, 20));
    Write("images/ashc.ppm", MakePpm("P6\n2 2\n255\n", 4, 30, 30, 30));
    Write("images/volcrck.ppm", MakePpm("P6\n2 2\n255\n", 4, 40, 40, 40));
    Write("3d/fighter.pdo", test::SmallPdo(kSlotTac01));
    Write("3d/rock.pdo", test::SmallPdo(kSlotVolcrck));
  }

  void WritePreparationFiles() {
    Write("images/greetz.tga", Grey(kTga, kGreetzWidth, kGreetzHeight));
    Write("images/szakad.tga", Grey(kTga, 320, 200));
    for (const char* n : {"vartul7", "kolbet", "zint", "pyra"}) {
      Write(std::string("images/") + n + ".tga", Grey(kTga, 320, 200));
    }
    // earth.tga is written without a header because its loader reads from offset 0; the other
    // textures carry the 18-byte header.
    Write("images/earth.tga", Grey(0, 256, 256));
    for (const char* n : {"venusmap", "logotex", "tunnel", "stone2", "fu", "stone", "runa", "new1",
                          "new2", "new3"}) {
      Write(std::string("images/") + n + ".tga", Grey(kTga, 256, 256));
    }
  }
};

TEST_F(PictureGroupsTest, StartupAssetsFillPicturesTexturesAndObjects) {
  WriteStartupFiles();
  const Status s = LoadStartupAssets();
  ASSERT_TRUE(s.ok()) << s.Message;

  // OpenPicture top-down: its row 0 is the file's last row (479).
  EXPECT_EQ(Assets.OpenPicture[0], MakePixel(0, uint8_t(479), 1, 7));
  // Storage row 479 is file row 0, so column 5 holds bytes (5, 0, 0, 7).
  EXPECT_EQ(Assets.OpenPicture[479 * kScreenWidth + 5], MakePixel(5, 0, 0, 7));
  // ClosePicture as stored, bottom row first.
  EXPECT_EQ(Assets.ClosePicture[0], MakePixel(0x42, 0, 0, 7));
  // Storage row 479 is file row 479 unchanged: its y bytes are 479 mod 256 and 479 >> 8 = 1.
  EXPECT_EQ(Assets.ClosePicture[479 * kScreenWidth + 1], MakePixel(1, uint8_t(479), 1, 7));
  // target.raw keeps file order: byte (2, 29) is 2 + 3 * 29 = 89.
  EXPECT_EQ(Assets.TargetSprite[29 * 30 + 2], uint8_t(2 + 3 * 29));

  // The spare and screen slots are allocated but not filled, so they read as zero.
  for (int slot : {kSlotSpare, kSlotScreen}) {
    ASSERT_NE(Texture(slot), nullptr) << slot;
    EXPECT_EQ(Texture(slot)[0], 0u);
  }
  const struct {
    int slot;
    uint8_t red;
  } ppms[] = {{kSlotTac01, 10}, {kSlotTac02, 20}, {kSlotAshc, 30}, {kSlotVolcrck, 40}};
  // The 2x2 PPMs fill only texels (0..1, 0..1), so (2, 0) keeps its zero and the red byte equals
  // the grey fill.
  for (const auto& p : ppms) {
    ASSERT_NE(Texture(p.slot), nullptr);
    EXPECT_EQ(Red(Texture(p.slot), 1, 1), p.red);
    EXPECT_EQ(Red(Texture(p.slot), 2, 0), 0);
  }

  const struct {
    const MeshObject* m;
    int slot;
    float lx, ly, lz;
  } objects[] = {{&Assets.FighterObject, kSlotTac01, 0, 1, 0},
                 {&Assets.RockObject, kSlotVolcrck, 0, 0, 1}};
  // Each object gets one enabled directional light with first colour channel 255; its position is
  // (0, 1, 0) for the fighter and (0, 0, 1) for the rock.
  for (const auto& o : objects) {
    const MeshObject& m = *o.m;
    ASSERT_EQ(m.VertexCount, 3);
    ASSERT_EQ(m.FaceCount, 1);
    EXPECT_EQ(m.Faces[0].FaceTexture, Texture(o.slot));
    ASSERT_EQ(m.LightCount, 1);
    EXPECT_EQ(m.Lights[0].Kind, kLightDirectional);
    EXPECT_EQ(m.Lights[0].Enabled, 1);
    EXPECT_EQ(m.Lights[0].Color[0], 255);
    EXPECT_EQ(m.Lights[0].Position.X, o.lx);
    EXPECT_EQ(m.Lights[0].Position.Y, o.ly);
    EXPECT_EQ(m.Lights[0].Position.Z, o.lz);
    // The held U, V values are replaced by the vertex normals.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m.BaseNormals[i].X, m.Normals[i].X);
      EXPECT_EQ(m.BaseNormals[i].Y, m.Normals[i].Y);
      EXPECT_EQ(m.BaseNormals[i].Z, m.Normals[i].Z);
    }
  }
}

TEST_F(PictureGroupsTest, StartupStopsAtTheFirstMissingOrBrokenFile) {
  WriteStartupFiles();
  std::filesystem::remove(root_ / "data/images/close.tga");
  Status s = LoadStartupAssets();
  // Loading stops at the missing file and names it by its resolved path.
  EXPECT_EQ(s.Code, kErrFileNotFound);
  EXPECT_EQ(s.Message, Data() + "/images/close.tga: file not found");

  // A fighter face on a slot nothing fills at start-up.
  WriteStartupFiles();
  // kSlotTunnel is filled only by the preparation pictures, so at start-up it holds no texture and
  // the PDO parse fails with its own message.
  Write("3d/fighter.pdo", test::SmallPdo(kSlotTunnel));
  s = LoadStartupAssets();
  EXPECT_EQ(s.Code, kErrBadData);
  EXPECT_NE(s.Message.find("fighter.pdo: bad data: face record 0 uses texture slot 6"),
            std::string::npos)
      << s.Message;
}

TEST_F(PictureGroupsTest, AlakulPictureIsTurnedTopDown) {
  // alakul.tga is turned top-down: storage row 0 is file row 199, and storage (319, 199) is file
  // pixel (319, 0), whose first byte is 319 mod 256 = 63.
  Write("images/alakul.tga", Picture32(kWorkWidth, kWorkHeight));
  ASSERT_TRUE(LoadAlakulPicture().ok());
  EXPECT_EQ(Assets.AlakulPicture[0], MakePixel(0, 199, 0, 7));
  EXPECT_EQ(Assets.AlakulPicture[199 * kWorkWidth + 319], MakePixel(uint8_t(319), 0, 0, 7));
  // 100 bytes cannot hold the header plus the work-size picture, so the load is a short read.
  Write("images/alakul.tga", Bytes(100, 0));
  EXPECT_EQ(LoadAlakulPicture().Code, kErrShortRead);
}

TEST_F(PictureGroupsTest, PreparationPicturesAndTexturePlacements) {
  WritePreparationFiles();
  // earth.tga is read from offset 0: its header bytes are picture bytes.
  Bytes earth = Grey(0, 256, 256);
  // The 18 bytes that other .tga files use as a header become texels here, with values 200 to 217.
  for (int i = 0; i < 18; ++i) earth[i] = uint8_t(200 + i);
  Write("images/earth.tga", earth);
  const Status s = LoadPreparationPictures();
  ASSERT_TRUE(s.ok()) << s.Message;

  // Greetz, szakad and the credit pictures keep file order with no turn: byte (69, 343) sits at
  // 343 * 70 + 69.
  EXPECT_EQ(Assets.GreetzPicture[0], 0);
  EXPECT_EQ(Assets.GreetzPicture[343 * 70 + 69], uint8_t(69 + 3 * 343));
  EXPECT_EQ(Assets.SzakadPicture[199 * 320 + 5], uint8_t(5 + 3 * 199));
  // CreditPictures[3] comes from pyra, the fourth name written; its byte (2, 1) is 2 + 3 = 5.
  EXPECT_EQ(Assets.CreditPictures[3][1 * 320 + 2], 5);

  const Pixel* e = Texture(kSlotEarth);
  ASSERT_NE(e, nullptr);
  // earth is mirrored left to right only: file byte (x, y) lands in texel (255 - x, y), so the
  // former header bytes fill the right end of row 0.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(Red(e, 255 - i, 0), 200 + i);
  EXPECT_EQ(Red(e, 255 - 3, 5), uint8_t(3 + 15));  // (x, y) -> (255 - x, y)
  EXPECT_EQ(e[5 * 256 + 252] & 0xFF00FFFFu, 0u);   // blue, green, depth stay 0

  // The other ten textures are turned both ways, (x, y) -> (255 - x, 255 - y); texel (0, 0) comes
  // from file (255, 255), where 255 + 765 = 1020 wraps to 252.
  for (int slot : {kSlotVenus, kSlotLogo, kSlotTunnel, kSlotStone2, kSlotFu, kSlotStone, kSlotRuna,
                   kSlotNew1, kSlotNew2, kSlotNew3}) {
    const Pixel* t = Texture(slot);
    ASSERT_NE(t, nullptr) << slot;
    EXPECT_EQ(Red(t, 255 - 3, 255 - 5), uint8_t(3 + 15)) << slot;  // (255 - x, 255 - y)
    EXPECT_EQ(Red(t, 0, 0), uint8_t(255 + 3 * 255)) << slot;
  }
  // Both placement kinds leave the top byte of each pixel at 0.
  for (int slot : {kSlotEarth, kSlotVenus}) EXPECT_EQ(Texture(slot)[0] >> 24, 0u);
}

TEST_F(PictureGroupsTest, PreparationReportsAShortTexture) {
  WritePreparationFiles();
  // The message gives the file's size, the 256 * 256 grey bytes needed and the offset of 18 past
  // the header.
  Write("images/runa.tga", Bytes(1000, 0));
  const Status s = LoadPreparationPictures();
  EXPECT_EQ(s.Code, kErrShortRead);
  EXPECT_EQ(s.Message, Data() + "/images/runa.tga: short read: the file holds 1000 bytes where "
                                "65536 were needed from offset 18");
}

// ---------------------------------------------------------------------------
// Glyph strip
// ---------------------------------------------------------------------------

// A strip of 42 glyphs of the given widths (each followed by one empty column).
Bytes GlyphStripFile(int width) {
  Bytes b(kTga + size_t(kGlyphStripWidth) * kGlyphStripHeight * 4, 0);
  int c = 0;
  // Glyphs are laid left to right, each taking width columns plus one empty column; the loop stops
  // once another glyph would not fit, so wide glyphs yield fewer than kGlyphCount.
  for (int g = 0; g < kGlyphCount && c + width < kGlyphStripWidth; ++g) {
    for (int x = 0; x < width; ++x, ++c) {
      // Every third row of a glyph's columns gets byte 2 set to the glyph number plus 1, which
      // PixelRed later reads back: glyph 41 gives 42.
      for (int r = 0; r < kGlyphStripHeight; r += 3) {
        b[kTga + (size_t(r) * kGlyphStripWidth + c) * 4 + 2] = uint8_t(g + 1);
      }
    }
    ++c;  // the empty column that ends the glyph
  }
  return b;
}

TEST_F(AssetsTest, GlyphStripIsCutOrRejected) {
  RasterInit();
  Write("images/text.tga", GlyphStripFile(10));
  Status s = LoadGlyphStrip();
  ASSERT_TRUE(s.ok()) << s.Message;
  // A glyph's width counts its 10 drawn columns plus the empty one after it, 11 in all.
  EXPECT_EQ(Raster.GlyphTable[0].Width, 11);
  EXPECT_EQ(Raster.GlyphTable[41].Width, 11);
  EXPECT_EQ(PixelRed(Raster.GlyphTable[41].Pixels[99][0]), 42);  // strip row 0 is glyph row 99

  // A 60-column glyph exceeds the 51-column limit and is reported at glyph 0; 30-column glyphs
  // leave room for only 31 in the strip, short of the 42 needed.
  const struct {
    Bytes file;
    const char* fragment;
  } bad[] = {
      {GlyphStripFile(60), "bad data: glyph 0 is wider than 51 columns"},
      {GlyphStripFile(30), "bad data: the strip holds 31 whole glyphs where 42 are needed"},
  };
  for (const auto& c : bad) {
    Write("images/text.tga", c.file);
    s = LoadGlyphStrip();
    EXPECT_EQ(s.Code, kErrBadData);
    EXPECT_NE(s.Message.find(c.fragment), std::string::npos) << s.Message;
  }
}

}  // namespace
}  // namespace qb
