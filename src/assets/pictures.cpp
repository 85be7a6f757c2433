// The picture files: the PPM reader, the grey texture placements, the row
// turn of the 32-bit pictures, and the three picture groups in the order the
// show reads them. No TGA header is looked at: each file is read as a known
// number of bytes after 18 skipped ones, so a file of other dimensions gives
// a wrong picture, or a short read when it is smaller.
#include <algorithm>
#include <cstring>

#include "assets/assets_local.h"

namespace qb {

namespace {

constexpr uint32_t kTgaHeaderBytes = 18;   // skipped unread
constexpr uint32_t kScreenPictureBytes = kScreenPixels * sizeof(Pixel);  // open.tga, close.tga
constexpr int kRedByte = 2;                // memory order of a Pixel: blue, green, red, depth
constexpr int kPpmMagicBytes = 3;          // "P6" and one white-space byte, not compared
constexpr uint8_t kPpmWidthEnd = ' ';
constexpr uint8_t kPpmLineEnd = '\n';
constexpr int kPpmBytesPerPixel = 3;       // red, green, blue
// A header holds a few dozen bytes; a field that runs this far without its
// end is refused rather than read on through a file of any size.
constexpr size_t kPpmFieldMax = 4096;
constexpr uint32_t kGreyTextureBytes = kTexturePixels;  // one byte per texel
constexpr uint32_t kTargetSpriteBytes = kTargetSpriteSide * kTargetSpriteSide;
constexpr uint32_t kGlyphStripBytes = kGlyphStripWidth * kGlyphStripHeight * sizeof(Pixel);

// Scratch for one grey texture file and for the glyph strip.
uint8_t GreyScratch[kGreyTextureBytes];
Pixel GlyphStrip[kGlyphStripWidth * kGlyphStripHeight];

// Earth is stored turned the other way: its rows land in file order.
enum class GreyRows { Mirrored, AsStored };

// File byte (x, y) -> red of texel (255 - x, 255 - y), or (255 - x, y).
void PlaceGreyTexture(const uint8_t* grey, Pixel* texture, GreyRows rows) {
  for (int y = 0; y < kTextureSide; ++y) {
    const int v = rows == GreyRows::Mirrored ? kTextureSide - 1 - y : y;
    for (int x = 0; x < kTextureSide; ++x) {
      const int u = kTextureSide - 1 - x;
      PixelBytes(&texture[v * kTextureSide + u])[kRedByte] = grey[y * kTextureSide + x];
    }
  }
}

struct GreyTextureFile {
  const char* Name;
  uint32_t Skip;
  int Slot;
  GreyRows Rows;
};

// The eleven grey textures, in reading order.
constexpr GreyTextureFile kGreyTextures[] = {
    {"data\\images\\earth.tga", 0, kSlotEarth, GreyRows::AsStored},  // read without skipping
    {"data\\images\\venusmap.tga", kTgaHeaderBytes, kSlotVenus, GreyRows::Mirrored},
    {"data\\images\\logotex.tga", kTgaHeaderBytes, kSlotLogo, GreyRows::Mirrored},
    {"data\\images\\tunnel.tga", kTgaHeaderBytes, kSlotTunnel, GreyRows::Mirrored},
    {"data\\images\\stone2.tga", kTgaHeaderBytes, kSlotStone2, GreyRows::Mirrored},
    {"data\\images\\fu.tga", kTgaHeaderBytes, kSlotFu, GreyRows::Mirrored},
    {"data\\images\\stone.tga", kTgaHeaderBytes, kSlotStone, GreyRows::Mirrored},
    {"data\\images\\runa.tga", kTgaHeaderBytes, kSlotRuna, GreyRows::Mirrored},
    {"data\\images\\new1.tga", kTgaHeaderBytes, kSlotNew1, GreyRows::Mirrored},
    {"data\\images\\new2.tga", kTgaHeaderBytes, kSlotNew2, GreyRows::Mirrored},
    {"data\\images\\new3.tga", kTgaHeaderBytes, kSlotNew3, GreyRows::Mirrored},
};

constexpr const char* kCreditPictureNames[kCreditPictureCount] = {
    "data\\images\\vartul7.tga",
    "data\\images\\kolbet.tga",
    "data\\images\\zint.tga",
    "data\\images\\pyra.tga",
};

struct PpmTexture {
  const char* Name;
  int Slot;
};

void TurnRows(Pixel* picture, int width, int height) {
  for (int y = 0; y < height / 2; ++y) {
    std::swap_ranges(picture + y * width, picture + (y + 1) * width,
                     picture + (height - 1 - y) * width);
  }
}

// Reads header bytes up to the terminator, as the header is read byte by byte.
Status ReadPpmField(ByteCursor& c, uint8_t terminator, std::string_view what,
                        std::string_view* text) {
  const size_t start = c.Position;
  size_t length = 0;
  if (!CursorFind(c, terminator, kPpmFieldMax, &length)) {
    if (c.Size - start <= kPpmFieldMax) {
      return StatusShortRead(c.File, c.Size, c.Size - start + 1, start,
                             std::string("the header ends inside the ") + std::string(what));
    }
    return StatusBadData(c.File, "the header runs on for " + std::to_string(kPpmFieldMax) +
                                     " bytes without the end of the " + std::string(what));
  }
  const uint8_t* bytes = nullptr;
  if (Status s = CursorRead(c, length + 1, &bytes, what); !s.ok()) return s;
  *text = std::string_view(reinterpret_cast<const char*>(bytes), length);
  return StatusOk();
}

Status ConvertPpmSize(ByteCursor& c, std::string_view text, std::string_view what,
                          int16_t* value) {
  if (!ConvertInteger(text, value) && IsDecimalInteger(text)) {
    return StatusBadData(c.File, "the " + std::string(what) + " " + QuoteFileText(text) +
                                     " is out of range; a texture takes 1 to 256");
  }
  if (!ConvertInteger(text, value)) {
    return StatusBadData(c.File, "the " + std::string(what) + " text " + QuoteFileText(text) +
                                     " is not a decimal number (the header must be \"P6\", a"
                                     " line end, the width, one blank, the height and a line"
                                     " end)");
  }
  if (*value < 1 || *value > kTextureSide) {
    return StatusBadData(c.File, "the " + std::string(what) + " is " + std::to_string(*value) +
                                     "; a texture takes 1 to 256");
  }
  return StatusOk();
}

}  // namespace

// ---------------------------------------------------------------------------
// PPM
// ---------------------------------------------------------------------------

namespace {

// The texture through a cursor: from memory or straight from the file, of
// which only the header and the pixels it names are read.
Status ReadPpm(ByteCursor& c, Pixel* texture) {
  const uint8_t* bytes = nullptr;
  if (Status s = CursorRead(c, kPpmMagicBytes, &bytes, "the magic number"); !s.ok()) return s;
  std::string_view widthText, heightText, maxText;
  if (Status s = ReadPpmField(c, kPpmWidthEnd, "width, which ends at a blank", &widthText);
      !s.ok()) {
    return s;
  }
  int16_t width = 0;
  if (Status s = ConvertPpmSize(c, widthText, "width", &width); !s.ok()) return s;
  if (Status s = ReadPpmField(c, kPpmLineEnd, "height, which ends at a line end", &heightText);
      !s.ok()) {
    return s;
  }
  int16_t height = 0;
  if (Status s = ConvertPpmSize(c, heightText, "height", &height); !s.ok()) return s;
  // The maximum value is skipped unread: every file is taken as 0..255.
  if (Status s = ReadPpmField(c, kPpmLineEnd, "maximum value line", &maxText); !s.ok()) {
    return s;
  }
  const size_t pixelBytes = static_cast<size_t>(width) * height * kPpmBytesPerPixel;
  if (Status s = CursorRead(c, pixelBytes, &bytes, "the pixels"); !s.ok()) return s;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = bytes + (static_cast<size_t>(y) * width + x) * kPpmBytesPerPixel;
      PixelBytes(&texture[y * kTextureSide + x])[kRedByte] =
          static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
  }
  return StatusOk();
}

}  // namespace

Status ParsePpm(const uint8_t* data, size_t size, std::string_view displayName, Pixel* texture) {
  ByteCursor c{data, size, 0, displayName};
  return ReadPpm(c, texture);
}

Status LoadPpm(std::string_view showName, Pixel* texture) {
  DataFile file;
  if (Status s = OpenDataFile(showName, file); !s.ok()) return s;
  FileWindow window;
  ByteCursor c = FileCursor(file, window);
  return ReadPpm(c, texture);
}

// ---------------------------------------------------------------------------
// Picture groups
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kPdoHeaderOffset = 128;  // both PDO files keep their object header here

// Fills an object from its PDO file, then adds its light and keeps its vertex
// normals in BaseNormals (where the reader had parked the U, V values).
Status LoadPdoObject(std::string_view showName, MeshObject& m, double lx, double ly,
                         double lz) {
  if (Status s = LoadPdo(showName, kPdoHeaderOffset, m); !s.ok()) return s;
  constexpr uint8_t kWhite = 255;
  MeshAddLight(m, lx, ly, lz, kWhite, kWhite, kWhite, kLightDirectional, kLightOn);
  std::copy(m.Normals, m.Normals + m.VertexCount, m.BaseNormals);
  return StatusOk();
}

}  // namespace

Status LoadOpenPicture() {
  if (Status s = ReadBlock("data\\images\\open.tga", kTgaHeaderBytes, kScreenPictureBytes,
                               Assets.OpenPicture);
      !s.ok()) {
    return s;
  }
  TurnRows(Assets.OpenPicture, kScreenWidth, kScreenHeight);
  return StatusOk();
}

Status LoadStartupAssets() {
  if (Status s = LoadOpenPicture(); !GoOnAfter(s)) return s;
  // The closing picture stays bottom row first; the driver turns it once the
  // display is open.
  if (Status s = ReadBlock("data\\images\\close.tga", kTgaHeaderBytes, kScreenPictureBytes,
                               Assets.ClosePicture);
      !GoOnAfter(s)) {
    return s;
  }
  if (Status s = ReadBlock("data\\images\\target.raw", 0, kTargetSpriteBytes,
                               Assets.TargetSprite);
      !GoOnAfter(s)) {
    return s;
  }

  Pixel* tac01 = AllocateTexture(kSlotTac01);
  AllocateTexture(kSlotSpare);
  AllocateTexture(kSlotScreen);
  if (Status s = LoadPpm("data\\images\\tac01.ppm", tac01); !GoOnAfter(s)) return s;
  constexpr PpmTexture kLaterPpms[] = {
      {"data\\images\\tac02.ppm", kSlotTac02},
      {"data\\images\\ashc.ppm", kSlotAshc},
      {"data\\images\\volcrck.ppm", kSlotVolcrck},
  };
  for (const PpmTexture& t : kLaterPpms) {
    if (Status s = LoadPpm(t.Name, AllocateTexture(t.Slot)); !GoOnAfter(s)) return s;
  }

  if (Status s = LoadPdoObject("data\\3d\\fighter.pdo", Assets.FighterObject, 0, 1, 0);
      !GoOnAfter(s)) {
    return s;
  }
  if (Status s = LoadPdoObject("data\\3d\\rock.pdo", Assets.RockObject, 0, 0, 1); !GoOnAfter(s)) return s;
  return StatusOk();
}

Status LoadAlakulPicture() {
  constexpr uint32_t kWorkPictureBytes = kWorkPixels * sizeof(Pixel);
  if (Status s = ReadBlock("data\\images\\alakul.tga", kTgaHeaderBytes, kWorkPictureBytes,
                               Assets.AlakulPicture);
      !GoOnAfter(s)) {
    return s;
  }
  TurnRows(Assets.AlakulPicture, kWorkWidth, kWorkHeight);
  return StatusOk();
}

namespace {

// The strip after its header, cut into glyphs.
Status ReadGlyphStrip(ByteCursor& c) {
  const uint8_t* bytes = nullptr;
  if (Status s = CursorSeek(c, kTgaHeaderBytes, ""); !s.ok()) return s;
  if (Status s = CursorRead(c, kGlyphStripBytes, &bytes, ""); !s.ok()) return s;
  std::memcpy(GlyphStrip, bytes, kGlyphStripBytes);
  const GlyphCut cut = CutGlyphs(GlyphStrip);
  if (cut.WholeGlyphs == kGlyphCount) return StatusOk();
  const std::string g = std::to_string(cut.WholeGlyphs);
  if (cut.TooWide) {
    return StatusBadData(c.File, "glyph " + g + " is wider than " +
                                          std::to_string(kGlyphMaxWidth) + " columns");
  }
  return StatusBadData(c.File, "the strip holds " + g +
                                        " whole glyphs where " + std::to_string(kGlyphCount) + " are needed (glyph " + g +
                                        " runs into the right edge)");
}

}  // namespace

Status ParseGlyphStrip(const uint8_t* data, size_t size, std::string_view displayName) {
  ByteCursor c{data, size, 0, displayName};
  return ReadGlyphStrip(c);
}

Status LoadGlyphStrip() {
  DataFile file;
  if (Status s = OpenDataFile("data\\images\\text.tga", file); !s.ok()) return s;
  FileWindow window;
  ByteCursor c = FileCursor(file, window);
  return ReadGlyphStrip(c);
}

Status LoadPreparationPictures() {
  constexpr uint32_t kGreetzBytes = kGreetzWidth * kGreetzHeight;
  constexpr uint32_t kGreyPictureBytes = kWorkPixels;
  if (Status s = ReadBlock("data\\images\\greetz.tga", kTgaHeaderBytes, kGreetzBytes,
                               Assets.GreetzPicture);
      !GoOnAfter(s)) {
    return s;
  }
  if (Status s = ReadBlock("data\\images\\szakad.tga", kTgaHeaderBytes, kGreyPictureBytes,
                               Assets.SzakadPicture);
      !GoOnAfter(s)) {
    return s;
  }
  for (int i = 0; i < kCreditPictureCount; ++i) {
    if (Status s = ReadBlock(kCreditPictureNames[i], kTgaHeaderBytes, kGreyPictureBytes,
                                 Assets.CreditPictures[i]);
        !GoOnAfter(s)) {
      return s;
    }
  }
  for (const GreyTextureFile& t : kGreyTextures) {
    Pixel* texture = AllocateTexture(t.Slot);
    if (Status s = ReadBlock(t.Name, t.Skip, kGreyTextureBytes, GreyScratch); !GoOnAfter(s)) {
      return s;
    }
    PlaceGreyTexture(GreyScratch, texture, t.Rows);
  }
  return StatusOk();
}

}  // namespace qb
