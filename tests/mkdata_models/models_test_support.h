// Shared set-up of the model tests: a clean raster, pipeline and asset state
// with every texture slot the models name filled, and short ways to read
// encoded models back with the show's readers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/assets.h"
#include "model_writers.h"
#include "raster/raster.h"
#include "render3d/render3d.h"

namespace qb::mkdata::testing {

// Slots the readers look up: the PDO slots and the seven terrain textures,
// plus the ones the scenes put on the ASE models.
inline constexpr int kModelSlots[] = {kSlotSpare,  kSlotScreen, kSlotAshc,  kSlotVolcrck, kSlotTac01,
                                      kSlotTac02,  kSlotStone2, kSlotFu,    kSlotStone,   kSlotRuna,
                                      kSlotNew1,   kSlotNew2,   kSlotNew3,  kSlotVenus,   kSlotTunnel,
                                      kSlotLogo};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine();
    AssetsInit();
    for (int slot : kModelSlots) AllocateTexture(slot);
  }
};

// Mesh arrays are never freed (the show's meshes live until exit), so a test
// reuses one static mesh instead of leaking a fresh one per test.
inline MeshObject& ScratchMesh() {
  static MeshObject m{};
  if (m.BaseVertices) MeshInit(m, 0, kFillNoDepthTest);
  return m;
}

inline Status ReadPdo(const Bytes& bytes, MeshObject& m) {
  return ParsePdo(bytes.data(), bytes.size(), "test.pdo", kPdoHeaderOffset, m);
}

inline Status ReadAseText(const std::string& text, MeshObject& m, AseReading reading) {
  return ParseAse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "test.ase", m, reading);
}

inline MeshVector V(double x, double y, double z) { return {float(x), float(y), float(z), 0}; }

// The camera set-up every scene does: eye, target, up, projection centre
// and one window scale for both axes.
inline void SetSceneCamera(MeshVector eye, MeshVector target, MeshVector up, MeshVector centre, double scale) {
  Pipeline.ViewPoint = eye;
  Pipeline.ViewTarget = target;
  Pipeline.ViewUp = up;
  Pipeline.ProjectionCentre = centre;
  Pipeline.WindowScaleX = scale;
  Pipeline.WindowScaleY = scale;
  SetCamera();
}

}  // namespace qb::mkdata::testing
