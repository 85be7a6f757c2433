// Shared by the fuzz targets: the texture slots the readers look up, filled
// once, and a check that a loaded object keeps every index inside its arrays.
#pragma once

#include <cstdlib>

#include "assets/assets.h"

namespace qb::fuzz {

inline void FillShowSlots() {
  AssetsInit();
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    if (IsShowTextureSlot(slot)) AllocateTexture(slot);
  }
}

// Faces must name vertices inside the capacity; with `withinCount`, inside
// the vertices read. Textured faces must point at a texture.
inline void CheckMesh(const MeshObject& m, bool withinCount) {
  if (m.VertexCount < 0 || m.VertexCount > kMeshCapacity) std::abort();
  if (m.FaceCount < 0 || m.FaceCount > kMeshCapacity) std::abort();
  const int limit = withinCount ? m.VertexCount : kMeshCapacity;
  for (int f = 0; f < m.FaceCount; ++f) {
    const MeshFace& face = m.Faces[f];
    for (int32_t v : {face.VertexA, face.VertexB, face.VertexC}) {
      if (v < 0 || v >= limit) std::abort();
    }
    if (face.HasFaceTexture && face.FaceTexture == nullptr) std::abort();
  }
}

}  // namespace qb::fuzz
