// Shared set-up of the 3D pipeline tests: a fresh raster and pipeline, meshes
// that live as long as the program (as the show's do, so the leak checker
// sees them reachable), and flat-colour textures.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "raster/raster.h"
#include "render3d/render3d.h"

namespace qb::test {

// The show's engine start, then empty pixels in the frames it draws into.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine();
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    FillBuffer(Raster.ScratchBuffer, kBlackFar);
  }
};

// Meshes are never freed; each slot is re-initialised (cleared) by MeshInit.
inline MeshObject& TestMesh(int slot = 0) {
  static MeshObject meshes[3];
  return meshes[slot];
}

// Up to kSolidTextures distinct colours per test program.
inline constexpr int kSolidTextures = 8;
inline const Pixel* SolidTexture(Pixel colour) {
  struct Solid {
    Pixel colour;
    Pixel texels[kTexturePixels];
  };
  static Solid cache[kSolidTextures];
  static int used = 0;
  for (int i = 0; i < used; ++i) {
    if (cache[i].colour == colour) return cache[i].texels;
  }
  if (used == kSolidTextures) ADD_FAILURE() << "too many solid textures";
  Solid& s = cache[used < kSolidTextures ? used++ : 0];
  s.colour = colour;
  for (Pixel& t : s.texels) t = colour;
  return s.texels;
}

inline constexpr Pixel kWhite = 0xFFFFFFFFu;

// A camera that leaves world coordinates as camera coordinates, so a test can
// place corners at exact camera-space depths; the projection stays the
// start-up one.
inline void UseIdentityView() { MatrixIdentity(Pipeline.ViewMatrix); }

inline void AddVertices(MeshObject& m, std::initializer_list<MeshVector> vertices) {
  for (const MeshVector& v : vertices) MeshAddVertex(m, v.X, v.Y, v.Z);
}

inline Pixel WorkPixel(int x, int y) { return Raster.WorkBuffer[y * kWorkWidth + x]; }

}  // namespace qb::test
