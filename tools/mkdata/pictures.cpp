// The picture files of the pack: the table of what goes into images/, the
// earth map's header-shifted layout, and the writer.
#include <filesystem>

#include "mkdata.h"
#include "pack_files.h"
#include "pictures.h"

namespace qb::mkdata {

// The five fonts are opened in a fixed order and the first failure stops the rest. The returned
// status is that font's, and any font opened before it stays in *fonts.
Status OpenPictureFonts(PictureFonts* fonts) {
  Status s = OpenFont(kFontSansBold, &fonts->SansBold);
  if (s.ok()) s = OpenFont(kFontSans, &fonts->Sans);
  if (s.ok()) s = OpenFont(kFontCondensedBold, &fonts->CondensedBold);
  if (s.ok()) s = OpenFont(kFontSerifBold, &fonts->SerifBold);
  if (s.ok()) s = OpenFont(kFontMonoBold, &fonts->MonoBold);
  return s;
}

// Worked numbers for a 256x256 map: the pixel block P is 65536 bytes, and file offset 18 + i takes
// pixel byte (i + 18) mod P. So i = 0 gets pixel byte 18, i = 65517 gets pixel byte 65535, and i =
// 65518..65535 wrap round to pixel bytes 0..17. The 18-byte header is copied unchanged, so the
// output has the same length as a plain EncodeTga8 file.
std::vector<uint8_t> EncodeEarthTga(const GreyImage& map) {
  // File offset 18 + i must hold map byte 18 + i, so the pixel block starts
  // with map byte 18; its last 18 bytes take map bytes 0..17, which the show
  // never reads, so that a picture viewer still sees the whole map (turned
  // by 18 columns).
  const std::vector<uint8_t> mapBytes = EncodeTga8(map);  // header + rows bottom first
  const size_t pixels = mapBytes.size() - kTgaHeaderBytes;
  std::vector<uint8_t> out(mapBytes.size());
  for (size_t i = 0; i < kTgaHeaderBytes; ++i) out[i] = mapBytes[i];
  for (size_t i = 0; i < pixels; ++i) {
    // The modulo is what wraps the last 18 slots back to the front of the pixel block; without it
    // the read would run 18 bytes past the end of mapBytes.
    out[kTgaHeaderBytes + i] = mapBytes[kTgaHeaderBytes + (i + kTgaHeaderBytes) % pixels];
  }
  return out;
}

namespace {

// Only PreviewGrey is set here and PreviewColor keeps its default. WritePictures tells the two
// kinds apart by PreviewGrey.Width > 0, so a grey image of width 0 would be previewed as colour.
PictureFile GreyFile(const std::string& name, std::vector<uint8_t> bytes, GreyImage preview) {
  PictureFile f;
  f.Name = name;
  f.Bytes = std::move(bytes);
  f.PreviewGrey = std::move(preview);
  return f;
}

PictureFile ColorFile(const std::string& name, std::vector<uint8_t> bytes, ColorImage preview) {
  PictureFile f;
  f.Name = name;
  f.Bytes = std::move(bytes);
  f.PreviewColor = std::move(preview);
  return f;
}

// The bytes are encoded from image before it is moved into the preview, so the preview shows
// exactly what was encoded.
PictureFile Tga8File(const std::string& name, GreyImage image) {
  std::vector<uint8_t> bytes = EncodeTga8(image);
  return GreyFile(name, std::move(bytes), std::move(image));
}

PictureFile Tga32File(const std::string& name, ColorImage image) {
  std::vector<uint8_t> bytes = EncodeTga32(image);
  return ColorFile(name, std::move(bytes), std::move(image));
}

PictureFile RawFile(const std::string& name, GreyImage image) {
  std::vector<uint8_t> bytes = EncodeRaw(image);
  return GreyFile(name, std::move(bytes), std::move(image));
}

PictureFile PpmFile(const std::string& name, ColorImage image) {
  std::vector<uint8_t> bytes = EncodePpm(image);
  return ColorFile(name, std::move(bytes), std::move(image));
}

// Only the extension changes, e.g. "tac01.ppm" becomes "tac01.png" and "swscroll.raw" becomes
// "swscroll.png".
std::string PreviewName(const std::string& fileName) {
  return std::filesystem::path(fileName).replace_extension(".png").string();
}

using PictureBuilder = PictureFile (*)(const std::string& name, const PictureFonts& fonts);

// The file gets the shifted layout from EncodeEarthTga, but the preview is the unshifted map, as a
// viewer should see it.
PictureFile EarthFile(const std::string& name, const PictureFonts&) {
  GreyImage earth = BuildEarthMap();
  std::vector<uint8_t> bytes = EncodeEarthTga(earth);
  return GreyFile(name, std::move(bytes), std::move(earth));
}

// Member is a template argument so that each instantiation is a plain function matching
// PictureBuilder and can sit in kPictures beside the lambdas.
template <int Member>
PictureFile CreditFile(const std::string& name, const PictureFonts& fonts) {
  return Tga8File(name, BuildCreditPicture(fonts, Member));
}

// One row of kPictures: the file name under images/ and the function that builds that file's bytes
// and preview from the name and the opened fonts.
struct PictureEntry {
  const char* Name;
  PictureBuilder Build;
};

// Every picture file, in the show's reading order: the start-up group, then
// the preparation group.
const PictureEntry kPictures[] = {
    {"open.tga", [](const std::string& n, const PictureFonts& f) { return Tga32File(n, BuildOpenPicture(f)); }},
    {"close.tga", [](const std::string& n, const PictureFonts& f) { return Tga32File(n, BuildClosePicture(f)); }},
    {"target.raw", [](const std::string& n, const PictureFonts&) { return RawFile(n, BuildTargetSprite()); }},
    {"tac01.ppm", [](const std::string& n, const PictureFonts& f) { return PpmFile(n, BuildHullTexture1(f)); }},
    {"tac02.ppm", [](const std::string& n, const PictureFonts& f) { return PpmFile(n, BuildHullTexture2(f)); }},
    {"ashc.ppm", [](const std::string& n, const PictureFonts&) { return PpmFile(n, BuildAshTexture()); }},
    {"volcrck.ppm", [](const std::string& n, const PictureFonts&) { return PpmFile(n, BuildVolcanicRockTexture()); }},
    {"alakul.tga", [](const std::string& n, const PictureFonts&) { return Tga32File(n, BuildAlakulPicture()); }},
    {"text.tga", [](const std::string& n, const PictureFonts& f) { return Tga32File(n, BuildGlyphStrip(f)); }},
    {"swscroll.raw", [](const std::string& n, const PictureFonts& f) { return RawFile(n, BuildCrawlPages(f)); }},
    {"greetz.tga", [](const std::string& n, const PictureFonts& f) { return Tga8File(n, BuildGreetings(f)); }},
    {"szakad.tga", [](const std::string& n, const PictureFonts& f) { return Tga8File(n, BuildStamp(f)); }},
    {"vartul7.tga", CreditFile<0>},
    {"kolbet.tga", CreditFile<1>},
    {"zint.tga", CreditFile<2>},
    {"pyra.tga", CreditFile<3>},
    {"earth.tga", EarthFile},
    {"venusmap.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildVenusMap()); }},
    {"logotex.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildLogoTexture()); }},
    {"tunnel.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildTunnelTexture()); }},
    {"stone2.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildStone2Texture()); }},
    {"fu.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildGrassTexture()); }},
    {"stone.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildStoneTexture()); }},
    {"runa.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildRuneTexture()); }},
    {"new1.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildNew1Texture()); }},
    {"new2.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildNew2Texture()); }},
    {"new3.tga", [](const std::string& n, const PictureFonts&) { return Tga8File(n, BuildNew3Texture()); }},
};

}  // namespace

// Names come out in table order, which is the order BuildPictureFiles uses when it is called
// without names.
std::vector<std::string> PictureFileNames() {
  std::vector<std::string> names;
  for (const PictureEntry& e : kPictures) names.emplace_back(e.Name);
  return names;
}

// Fonts are opened once, before any builder runs. On a font failure *files is left untouched. On
// an unknown name the files built before it stay in *files. Output follows the order of names, and
// a name given twice is built twice.
Status BuildPictureFiles(const std::vector<std::string>& names, std::vector<PictureFile>* files) {
  PictureFonts fonts;
  if (Status s = OpenPictureFonts(&fonts); !s.ok()) return s;
  files->clear();
  for (const std::string& name : names) {
    const PictureEntry* entry = nullptr;
    for (const PictureEntry& e : kPictures) {
      // There is no break, so if the table ever held a name twice, the last entry with that name
      // would win.
      if (name == e.Name) entry = &e;
    }
    // This error is returned before the unknown name is built, and any later names are not tried.
    if (!entry) return PackFailure(name + ": not a picture of the pack");
    files->push_back(entry->Build(name, fonts));
  }
  return Status{};
}

// Builds every file of the table, in table order.
Status BuildPictureFiles(std::vector<PictureFile>* files) { return BuildPictureFiles(PictureFileNames(), files); }

// Files are written in order and the first failed write stops the loop, leaving the earlier files
// on disk.
Status WritePictureFiles(const std::string& outDir, const std::vector<PictureFile>& files) {
  const std::string imageDir = outDir + "/images";
  if (Status s = MakeFolder(imageDir); !s.ok()) return s;
  for (const PictureFile& file : files) {
    if (Status s = WriteFileBytes(imageDir + "/" + file.Name, file.Bytes); !s.ok()) return s;
  }
  return Status{};
}

// An empty previewDir means no PNG previews are written. Pack files are always written before any
// preview.
Status WritePictures(const std::string& outDir, const std::string& previewDir) {
  // Folders first: a pack that cannot be written fails before the work.
  if (Status s = MakeFolder(outDir + "/images"); !s.ok()) return s;
  if (!previewDir.empty()) {
    if (Status s = MakeFolder(previewDir); !s.ok()) return s;
  }
  std::vector<PictureFile> files;
  if (Status s = BuildPictureFiles(&files); !s.ok()) return s;
  if (Status s = WritePictureFiles(outDir, files); !s.ok()) return s;
  // Without a preview folder the work ends once the pack files are written.
  if (previewDir.empty()) return Status{};
  for (const PictureFile& file : files) {
    const std::string path = previewDir + "/" + PreviewName(file.Name);
    // The grey preview is used when it has a width; otherwise the colour one, since each
    // PictureFile sets only one of the two.
    const Status s = file.PreviewGrey.Width > 0 ? WritePngGrey(path, file.PreviewGrey)
                                                : WritePngColor(path, file.PreviewColor);
    if (!s.ok()) return s;
  }
  return Status{};
}

// Writes the pack pictures only, with no previews.
Status WritePictures(const std::string& outDir) { return WritePictures(outDir, std::string()); }

}  // namespace qb::mkdata
