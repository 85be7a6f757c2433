// Asset files: where the show's file names lead on this machine, the block
// and picture reads, the PPM, PDO, ASE and 3SB readers, the texture table and
// the pictures the scenes read.
//
// Readers never end the program: they return a Status whose message
// names the file and the problem, and the driver decides to stop. Every
// reader has an in-memory form so the fuzzers can drive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "raster/raster.h"
#include "render3d/render3d.h"

namespace qb {

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------

// The show names files Windows-style ("data\images\open.tga"). The leading
// "data" component stands for the data folder (default "data" under the
// working directory); backslashes are separators, and a component that does
// not exist with its exact name is matched case-insensitively.
// Every component of the name must stay inside the data folder: an absolute
// name, a drive or a ".." component is refused (ResolveDataPath gives "").
// The resolved name is '/'-separated and starts with the data folder as set.
void SetDataDir(std::string dir);  // "" means the working directory
std::string ResolveDataPath(std::string_view showName);

// ---------------------------------------------------------------------------
// Texture table
// ---------------------------------------------------------------------------

constexpr int kTextureSlots = 136;
enum TextureSlot : int {
  kSlotCrawlPage0 = 0,  // 0..3: the intro pages
  kSlotEarth = 4,
  kSlotVenus = 5,
  kSlotTunnel = 6,
  kSlotSpare = 7,
  kSlotScreen = 8,
  kSlotLogo = 9,
  kSlotStone2 = 11,
  kSlotFu = 12,
  kSlotStone = 13,
  kSlotRuna = 14,
  kSlotNew1 = 15,
  kSlotNew2 = 16,
  kSlotNew3 = 17,
  kSlotAshc = 19,
  kSlotVolcrck = 20,
  kSlotTac01 = 134,
  kSlotTac02 = 135,
};

constexpr int kGreetzWidth = 70;
constexpr int kGreetzHeight = 344;
constexpr int kTargetSpriteSide = 30;

constexpr int kCreditPictureCount = 4;

struct AssetState {
  std::string DataDir = "data";
  Pixel* TextureTable[kTextureSlots] = {};  // nullptr: empty slot
  // Static storage, set by AssetsInit.
  Pixel* OpenPicture = nullptr;    // 640x480, top-down after loading
  Pixel* ClosePicture = nullptr;   // 640x480, bottom row first until the driver turns it
  Pixel* AlakulPicture = nullptr;  // 320x200, top-down
  uint8_t TargetSprite[kTargetSpriteSide * kTargetSpriteSide];
  uint8_t GreetzPicture[kGreetzWidth * kGreetzHeight];  // file order, bottom row first
  uint8_t SzakadPicture[kWorkPixels];                   // file order
  uint8_t CreditPictures[kCreditPictureCount][kWorkPixels];  // vartul7, kolbet, zint, pyra
  MeshObject FighterObject;
  MeshObject RockObject;
  // While the pack is checked (--check-data) the loaders go on past a file
  // that fails, and its problem is kept here.
  bool Checking = false;
  std::vector<struct DataProblem> Problems;
  uint32_t FilesRead = 0;  // during a check: the files looked for
};
extern AssetState Assets;

// A file of the pack that is not as the show needs it.
struct DataProblem {
  Status Problem;        // the message names the file; Code is what the show would end with
  bool Warning = false;  // the show runs on without it (a model with nothing in it)
};

// Empties the table and the pictures; DataDir back to "data"; no check runs. The two objects
// keep their arrays for the next MeshInit.
void AssetsInit();
// True for the slots the show fills (0..9, 11..17, 19, 20, 134, 135).
bool IsShowTextureSlot(int slot);
// Zeroed 256x256 storage for a slot the show fills, entered in the table;
// each such slot has its own storage, reserved for the life of the program,
// so this never fails for them. nullptr for any other slot.
Pixel* AllocateTexture(int slot);
inline Pixel* Texture(int slot) { return Assets.TextureTable[slot]; }

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

// Reads exactly count bytes from offset skip. An offset past the end is a
// failed seek; fewer bytes than count after it is a short read. ParseBlock
// does the same on the bytes of a file in memory.
Status ReadBlock(std::string_view showName, uint32_t skip, uint32_t count, void* dest);
Status ParseBlock(const uint8_t* data, size_t size, std::string_view displayName, uint32_t skip,
                  uint32_t count, void* dest);
// P6 PPM, at most 256x256, grey average into the red bytes.
Status LoadPpm(std::string_view showName, Pixel* texture);
Status ParsePpm(const uint8_t* data, size_t size, std::string_view displayName, Pixel* texture);
// PDO object file with the object record at headerOffset.
Status LoadPdo(std::string_view showName, uint32_t headerOffset, MeshObject& m);
Status ParsePdo(const uint8_t* data, size_t size, std::string_view displayName,
                    uint32_t headerOffset, MeshObject& m);
// ASE scene reader. How a file is read into an object; the default is how
// the show reads most of its models.
struct AseReading {
  bool Append = false;  // onto what the object holds; else it is emptied first (one without arrays always is)
  bool Centre = true;   // the vertices' mean moved to the origin (before the shift along -Z)
  bool Plain = false;   // the plain form: no normals; the object is emptied first and centred
};
Status LoadAse(std::string_view showName, MeshObject& m, AseReading reading = {});
Status ParseAse(const uint8_t* data, size_t size, std::string_view displayName, MeshObject& m,
                AseReading reading = {});
// 3SB terrain file.
Status LoadTerrain3sb(MeshObject& m, std::string_view showName);
Status ParseTerrain3sb(const uint8_t* data, size_t size, std::string_view displayName,
                           MeshObject& m);

// ---------------------------------------------------------------------------
// The pack's check
// ---------------------------------------------------------------------------

// Between these two the loads go on past a file that fails, so that one run
// of them reads every file and lists every problem; the problems in the
// order they were met.
void AssetsBeginCheck();
std::vector<DataProblem> AssetsEndCheck();
// After a read, whether the load goes on: when it succeeded, or when a
// check noted its failure. Outside a check, a failure ends the load.
bool GoOnAfter(const Status& read);
// A file the show reads without failing but cannot use, noted during a
// check (and passed over in silence otherwise, as the show does).
void NoteDataWarning(std::string message);

// ---------------------------------------------------------------------------
// Load groups, in the show's reading order; each stops at the first failure
// (in a check: goes on to the end)
// ---------------------------------------------------------------------------

// open.tga into OpenPicture, rows turned top-down.
Status LoadOpenPicture();
// open.tga (as LoadOpenPicture), close.tga, target.raw, the four PPM textures
// (with the spare and screen textures allocated), fighter.pdo and rock.pdo
// with their lights.
Status LoadStartupAssets();
// alakul.tga into AlakulPicture, rows turned top-down.
Status LoadAlakulPicture();
// text.tga cut into the glyph table; a strip that does not give 42 whole
// glyphs, each at most kGlyphMaxWidth columns wide, is refused.
Status LoadGlyphStrip();
Status ParseGlyphStrip(const uint8_t* data, size_t size, std::string_view displayName);
// greetz, szakad, the four credit pictures and the eleven grey textures.
Status LoadPreparationPictures();

}  // namespace qb
