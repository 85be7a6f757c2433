// The module's one state instance, the storage behind its pictures, and the
// texture pool: every slot the show fills has its own 256x256 texture,
// reserved once for the life of the program, so loading never allocates
// pictures and a slot's storage never moves.
#include <algorithm>
#include <array>
#include <cstring>

#include "assets/assets.h"

namespace qb {

AssetState Assets{};

namespace {

// Slots that hold a texture at some point of the show; all others stay empty.
constexpr std::array<int, 21> kShowSlots = {
    kSlotCrawlPage0, kSlotCrawlPage0 + 1, kSlotCrawlPage0 + 2, kSlotCrawlPage0 + 3,
    kSlotEarth,      kSlotVenus,          kSlotTunnel,         kSlotSpare,
    kSlotScreen,     kSlotLogo,           kSlotStone2,         kSlotFu,
    kSlotStone,      kSlotRuna,           kSlotNew1,           kSlotNew2,
    kSlotNew3,       kSlotAshc,           kSlotVolcrck,        kSlotTac01,
    kSlotTac02,
};

constexpr std::array<int8_t, kTextureSlots> BuildPoolIndex() {
  std::array<int8_t, kTextureSlots> index{};
  for (int8_t& i : index) i = -1;
  for (size_t k = 0; k < kShowSlots.size(); ++k) index[kShowSlots[k]] = static_cast<int8_t>(k);
  return index;
}
constexpr std::array<int8_t, kTextureSlots> kPoolIndex = BuildPoolIndex();

// 21 x 256 KiB.
Pixel TexturePool[kShowSlots.size()][kTexturePixels];
Pixel OpenPictureStorage[kScreenPixels];
Pixel ClosePictureStorage[kScreenPixels];
Pixel AlakulPictureStorage[kWorkPixels];

}  // namespace

void AssetsInit() {
  Assets.DataDir = "data";
  std::fill(std::begin(Assets.TextureTable), std::end(Assets.TextureTable), nullptr);
  Assets.OpenPicture = OpenPictureStorage;
  Assets.ClosePicture = ClosePictureStorage;
  Assets.AlakulPicture = AlakulPictureStorage;
  std::memset(OpenPictureStorage, 0, sizeof OpenPictureStorage);
  std::memset(ClosePictureStorage, 0, sizeof ClosePictureStorage);
  std::memset(AlakulPictureStorage, 0, sizeof AlakulPictureStorage);
  std::memset(Assets.TargetSprite, 0, sizeof Assets.TargetSprite);
  std::memset(Assets.GreetzPicture, 0, sizeof Assets.GreetzPicture);
  std::memset(Assets.SzakadPicture, 0, sizeof Assets.SzakadPicture);
  std::memset(Assets.CreditPictures, 0, sizeof Assets.CreditPictures);
  // The two objects keep their arrays: MeshInit reuses them on the next load.
  Assets.Checking = false;
  Assets.Problems.clear();
  Assets.FilesRead = 0;
}

void AssetsBeginCheck() {
  Assets.Checking = true;
  Assets.Problems.clear();
  Assets.FilesRead = 0;
}

std::vector<DataProblem> AssetsEndCheck() {
  Assets.Checking = false;
  return std::move(Assets.Problems);
}

bool GoOnAfter(const Status& read) {
  if (read.ok()) return true;
  if (!Assets.Checking) return false;
  Assets.Problems.push_back({read, false});
  return true;
}

void NoteDataWarning(std::string message) {
  if (Assets.Checking) Assets.Problems.push_back({Status{kErrBadData, std::move(message)}, true});
}

bool IsShowTextureSlot(int slot) {
  return slot >= 0 && slot < kTextureSlots && kPoolIndex[slot] >= 0;
}

Pixel* AllocateTexture(int slot) {
  if (!IsShowTextureSlot(slot)) return nullptr;
  Pixel* t = TexturePool[kPoolIndex[slot]];
  std::memset(t, 0, sizeof(Pixel) * kTexturePixels);
  Assets.TextureTable[slot] = t;
  return t;
}

}  // namespace qb
