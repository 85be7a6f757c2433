// The picture files of the pack: the table of what goes into images/, the
// earth map's header-shifted layout, and the writer.
#include <filesystem>

#include "mkdata.h"
#include "pack_files.h"
#include "pictures.h"

namespace qb::mkdata {

bool OpenPictureFonts(PictureFonts* fonts, std::string* error) {
  return OpenFont(kFontSansBold, &fonts->SansBold, error) &&
         OpenFont(kFontSans, &fonts->Sans, error) &&
         OpenFont(kFontCondensedBold, &fonts->CondensedBold, error) &&
         OpenFont(kFontSerifBold, &fonts->SerifBold, error) &&
         OpenFont(kFontMonoBold, &fonts->MonoBold, error);
}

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
    out[kTgaHeaderBytes + i] = mapBytes[kTgaHeaderBytes + (i + kTgaHeaderBytes) % pixels];
  }
  return out;
}

namespace {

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

std::string PreviewName(const std::string& fileName) {
  return std::filesystem::path(fileName).replace_extension(".png").string();
}

using PictureBuilder = PictureFile (*)(const std::string& name, const PictureFonts& fonts);

PictureFile EarthFile(const std::string& name, const PictureFonts&) {
  GreyImage earth = BuildEarthMap();
  std::vector<uint8_t> bytes = EncodeEarthTga(earth);
  return GreyFile(name, std::move(bytes), std::move(earth));
}

template <int Member>
PictureFile CreditFile(const std::string& name, const PictureFonts& fonts) {
  return Tga8File(name, BuildCreditPicture(fonts, Member));
}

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

std::vector<std::string> PictureFileNames() {
  std::vector<std::string> names;
  for (const PictureEntry& e : kPictures) names.emplace_back(e.Name);
  return names;
}

bool BuildPictureFiles(const std::vector<std::string>& names, std::vector<PictureFile>* files,
                       std::string* error) {
  PictureFonts fonts;
  if (!OpenPictureFonts(&fonts, error)) return false;
  files->clear();
  for (const std::string& name : names) {
    const PictureEntry* entry = nullptr;
    for (const PictureEntry& e : kPictures) {
      if (name == e.Name) entry = &e;
    }
    if (!entry) {
      *error = name + ": not a picture of the pack";
      return false;
    }
    files->push_back(entry->Build(name, fonts));
  }
  return true;
}

bool BuildPictureFiles(std::vector<PictureFile>* files, std::string* error) {
  return BuildPictureFiles(PictureFileNames(), files, error);
}

bool WritePictureFiles(const std::string& outDir, const std::vector<PictureFile>& files,
                       std::string* error) {
  const std::string imageDir = outDir + "/images";
  if (!MakeFolder(imageDir, error)) return false;
  for (const PictureFile& file : files) {
    if (!WriteFileBytes(imageDir + "/" + file.Name, file.Bytes, error)) return false;
  }
  return true;
}

bool WritePictures(const std::string& outDir, const std::string& previewDir, std::string* error) {
  // Folders first: a pack that cannot be written fails before the work.
  if (!MakeFolder(outDir + "/images", error)) return false;
  if (!previewDir.empty() && !MakeFolder(previewDir, error)) return false;
  std::vector<PictureFile> files;
  if (!BuildPictureFiles(&files, error)) return false;
  if (!WritePictureFiles(outDir, files, error)) return false;
  if (previewDir.empty()) return true;
  for (const PictureFile& file : files) {
    const std::string path = previewDir + "/" + PreviewName(file.Name);
    const bool ok = file.PreviewGrey.Width > 0 ? WritePngGrey(path, file.PreviewGrey, error)
                                               : WritePngColor(path, file.PreviewColor, error);
    if (!ok) return false;
  }
  return true;
}

bool WritePictures(const std::string& outDir, std::string* error) {
  return WritePictures(outDir, std::string(), error);
}

}  // namespace qb::mkdata
