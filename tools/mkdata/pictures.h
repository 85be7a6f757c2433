// The pictures of the data pack, one builder per file, and the table of the
// files under images/ with the bytes each one gets. Builders are pure
// functions of their constants: the same image on every run.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "image_writers.h"
#include "picture_font.h"

namespace qb::mkdata {

// ---------------------------------------------------------------------------
// Sizes the show reads
// ---------------------------------------------------------------------------

// The frame sizes (kScreenWidth x kScreenHeight for open.tga and close.tga,
// kWorkWidth x kWorkHeight for alakul, szakad and the credits), kTextureSide
// and the glyph strip's sizes come from raster.h.
constexpr int kTargetSpriteSize = 30;
constexpr int kGreetzBandWidth = 70;
constexpr int kGreetzBandHeight = 344;
constexpr int kCrawlPages = 4;

// ---------------------------------------------------------------------------
// Glyph strip
// ---------------------------------------------------------------------------

// The text writer puts a glyph cell's row 0 at screen row 435 and the doubled
// frame then covers rows 40..439, so only cell rows 5..44 (screen rows
// 440..479) are ever seen.
constexpr int kGlyphVisibleTop = 5;
constexpr int kGlyphVisibleBottom = 44;  // inclusive
// The characters of glyphs 1..41 in strip order (glyph 0 stands for any other
// character); the last is the blank.
inline constexpr std::string_view kGlyphChars = "qwertzuiopasdfghjklyxcvbnm,.-?:123456789 ";

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------

struct PictureFonts {
  Font SansBold;
  Font Sans;
  Font CondensedBold;
  Font SerifBold;
  Font MonoBold;
};
Status OpenPictureFonts(PictureFonts* fonts);

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------

// Text: the glyph strip (984x100, top row first), the four crawl pages
// stacked (256x1024, page k in rows 256k..256k+255, text upright and unmirrored),
// and the greetings band.
ColorImage BuildGlyphStrip(const PictureFonts& fonts);
GreyImage BuildCrawlPages(const PictureFonts& fonts);
GreyImage BuildGreetings(const PictureFonts& fonts);

// Cards and overlays.
ColorImage BuildOpenPicture(const PictureFonts& fonts);
ColorImage BuildClosePicture(const PictureFonts& fonts);
ColorImage BuildAlakulPicture();
GreyImage BuildTargetSprite();
GreyImage BuildStamp(const PictureFonts& fonts);
// Member 0..3 in the order of the files vartul7, kolbet, zint, pyra.
constexpr int kCreditMembers = 4;
GreyImage BuildCreditPicture(const PictureFonts& fonts, int member);

// 256x256 grey textures, as a viewer shows the TGA (top row first).
GreyImage BuildEarthMap();
GreyImage BuildVenusMap();
GreyImage BuildLogoTexture();
GreyImage BuildTunnelTexture();
GreyImage BuildStone2Texture();
GreyImage BuildGrassTexture();
GreyImage BuildStoneTexture();
GreyImage BuildRuneTexture();
GreyImage BuildNew1Texture();
GreyImage BuildNew2Texture();
GreyImage BuildNew3Texture();

// 256x256 colour textures for the PPM files.
ColorImage BuildHullTexture1(const PictureFonts& fonts);
ColorImage BuildHullTexture2(const PictureFonts& fonts);
ColorImage BuildAshTexture();
ColorImage BuildVolcanicRockTexture();

// earth.tga: a real TGA whose pixel block is the map moved 18 bytes towards
// the front, so that the show, reading 65536 bytes from offset 0, finds map
// byte i at file offset i for every i >= 18 (bytes 0..17 are the header).
std::vector<uint8_t> EncodeEarthTga(const GreyImage& map);

// ---------------------------------------------------------------------------
// The files
// ---------------------------------------------------------------------------

struct PictureFile {
  std::string Name;            // under images/
  std::vector<uint8_t> Bytes;  // the file as written
  // What a viewer should see, for the previews: one of the two is set.
  GreyImage PreviewGrey;
  ColorImage PreviewColor;
};

// The names of every picture file of the pack, in the show's reading order.
std::vector<std::string> PictureFileNames();
// Builds the named files (all of them without names); fails when a font is
// missing or a name is not one of the pack's.
Status BuildPictureFiles(const std::vector<std::string>& names, std::vector<PictureFile>* files);
Status BuildPictureFiles(std::vector<PictureFile>* files);
// Writes the files into outDir/images/, creating the folders.
Status WritePictureFiles(const std::string& outDir, const std::vector<PictureFile>& files);

}  // namespace qb::mkdata
