// The frame-to-frame state of the show, saved and restored whole: the show
// values, the pipeline, the generator and what the scenes carry from one
// frame to the next. Fixed storage, two slots.
#include <algorithm>
#include <cstring>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

namespace {

constexpr int kTileCorners = kTileRows * kTileColumns * 4;

struct CarriedState {
  ShowState ShowValues;
  PipelineState PipelineValues;
  uint32_t RandomSeed;
  const Pixel* CurrentTexture;
  MeshVector StarHomes[kStarCount];  // StarSphere's BaseVertices: the sky, later the flight's homes
  MeshVector FieldStars[kStarCount];  // StarField's BaseVertices, their depths moved by the flight
  const Pixel* PlanetTextures[kMeshCapacity];
  uint8_t PlanetLights[kMeshLightCapacity];
  RockFieldState Rocks;
  MeshVector TileCorners[kTileCorners];  // the wall's Vertices: tiles not yet started stay put
  Pixel TunnelTexture[kTexturePixels];
};
CarriedState Slots[kCarriedSlots];

// Copies n items between the live arrays and a slot, both ways, never past
// either.
template <typename T>
void CopyItems(T* to, const T* from, int n, int capacity) {
  n = std::clamp(n, 0, capacity);
  if (to && from && n > 0) std::memcpy(to, from, sizeof(T) * size_t(n));
}

template <bool kSave>
void Transfer(CarriedState& c) {
  auto move = [](auto* live, auto* kept, int n, int capacity) {
    if constexpr (kSave) CopyItems(kept, live, n, capacity);
    else CopyItems(live, kept, n, capacity);
  };
  move(&Show, &c.ShowValues, 1, 1);
  move(&Pipeline, &c.PipelineValues, 1, 1);
  move(&Raster.RandomSeed, &c.RandomSeed, 1, 1);
  move(&Raster.CurrentTexture, &c.CurrentTexture, 1, 1);
  move(Shared.StarSphere.BaseVertices, c.StarHomes, Shared.StarSphere.VertexCount, kStarCount);
  move(Shared.StarField.BaseVertices, c.FieldStars, Shared.StarField.VertexCount, kStarCount);
  MeshObject& planet = Shared.PlanetSphere;
  if (planet.Faces) {
    const int faces = std::clamp<int>(planet.FaceCount, 0, kMeshCapacity);
    for (int f = 0; f < faces; ++f) {
      if constexpr (kSave) c.PlanetTextures[f] = planet.Faces[f].FaceTexture;
      else planet.Faces[f].FaceTexture = c.PlanetTextures[f];
    }
  }
  if (planet.Lights) {
    const int lights = std::clamp<int>(planet.LightCount, 0, kMeshLightCapacity);
    for (int i = 0; i < lights; ++i) {
      if constexpr (kSave) c.PlanetLights[i] = planet.Lights[i].Enabled;
      else planet.Lights[i].Enabled = c.PlanetLights[i];
    }
  }
  move(&RockField, &c.Rocks, 1, 1);
  move(Tiles.Wall.Vertices, c.TileCorners, Tiles.Wall.VertexCount, kTileCorners);
  move(Texture(kSlotTunnel), c.TunnelTexture, kTexturePixels, kTexturePixels);
}

}  // namespace

void SaveCarriedState(CarriedSlot slot) { Transfer<true>(Slots[slot]); }
void RestoreCarriedState(CarriedSlot slot) { Transfer<false>(Slots[slot]); }

}  // namespace qb
