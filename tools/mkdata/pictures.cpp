// The picture files of the pack: the table of what goes into images/, the
// earth map's header-shifted layout, and the writer.
#include <filesystem>
#include <system_error>

#include "mkdata.h"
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

PictureFile PpmFile(const std::string& name, ColorImage image) {
  std::vector<uint8_t> bytes = EncodePpm(image);
  return ColorFile(name, std::move(bytes), std::move(image));
}

}  // namespace

bool BuildPictureFiles(std::vector<PictureFile>* files, std::string* error) {
  PictureFonts fonts;
  if (!OpenPictureFonts(&fonts, error)) return false;
  std::vector<PictureFile>& f = *files;
  f.clear();

  // Start-up group.
  f.push_back(Tga32File("open.tga", BuildOpenPicture(fonts)));
  f.push_back(Tga32File("close.tga", BuildClosePicture(fonts)));
  {
    GreyImage target = BuildTargetSprite();
    std::vector<uint8_t> bytes = EncodeRaw(target);
    f.push_back(GreyFile("target.raw", std::move(bytes), std::move(target)));
  }
  f.push_back(PpmFile("tac01.ppm", BuildHullTexture1(fonts)));
  f.push_back(PpmFile("tac02.ppm", BuildHullTexture2(fonts)));
  f.push_back(PpmFile("ashc.ppm", BuildAshTexture()));
  f.push_back(PpmFile("volcrck.ppm", BuildVolcanicRockTexture()));
  f.push_back(Tga32File("alakul.tga", BuildAlakulPicture()));

  // Preparation group.
  f.push_back(Tga32File("text.tga", BuildGlyphStrip(fonts)));
  {
    GreyImage pages = BuildCrawlPages(fonts);
    std::vector<uint8_t> bytes = EncodeRaw(pages);
    f.push_back(GreyFile("swscroll.raw", std::move(bytes), std::move(pages)));
  }
  f.push_back(Tga8File("greetz.tga", BuildGreetings(fonts)));
  f.push_back(Tga8File("szakad.tga", BuildStamp(fonts)));
  constexpr const char* kCreditFiles[kCreditMembers] = {"vartul7.tga", "kolbet.tga", "zint.tga",
                                                        "pyra.tga"};
  for (int m = 0; m < kCreditMembers; ++m) {
    f.push_back(Tga8File(kCreditFiles[m], BuildCreditPicture(fonts, m)));
  }
  {
    GreyImage earth = BuildEarthMap();
    std::vector<uint8_t> bytes = EncodeEarthTga(earth);
    f.push_back(GreyFile("earth.tga", std::move(bytes), std::move(earth)));
  }
  f.push_back(Tga8File("venusmap.tga", BuildVenusMap()));
  f.push_back(Tga8File("logotex.tga", BuildLogoTexture()));
  f.push_back(Tga8File("tunnel.tga", BuildTunnelTexture()));
  f.push_back(Tga8File("stone2.tga", BuildStone2Texture()));
  f.push_back(Tga8File("fu.tga", BuildGrassTexture()));
  f.push_back(Tga8File("stone.tga", BuildStoneTexture()));
  f.push_back(Tga8File("runa.tga", BuildRuneTexture()));
  f.push_back(Tga8File("new1.tga", BuildNew1Texture()));
  f.push_back(Tga8File("new2.tga", BuildNew2Texture()));
  f.push_back(Tga8File("new3.tga", BuildNew3Texture()));
  return true;
}

namespace {

bool MakeFolder(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *error = dir + ": cannot create the folder: " + ec.message();
    return false;
  }
  return true;
}

std::string PreviewName(const std::string& fileName) {
  return std::filesystem::path(fileName).replace_extension(".png").string();
}

}  // namespace

bool WritePictures(const std::string& outDir, const std::string& previewDir, std::string* error) {
  std::vector<PictureFile> files;
  if (!BuildPictureFiles(&files, error)) return false;
  const std::string imageDir = outDir + "/images";
  if (!MakeFolder(imageDir, error)) return false;
  for (const PictureFile& file : files) {
    if (!WriteFileBytes(imageDir + "/" + file.Name, file.Bytes, error)) return false;
  }
  if (previewDir.empty()) return true;
  if (!MakeFolder(previewDir, error)) return false;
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
