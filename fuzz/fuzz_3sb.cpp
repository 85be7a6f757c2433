// 3SB reader: any bytes; a loaded terrain keeps its faces on the vertices it
// read and on the terrain textures.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qb::MeshObject m{};
  static const bool ready = (qb::fuzz::FillShowSlots(), true);
  (void)ready;
  if (qb::ParseTerrain3sb(data, size, "fuzz.3sb", m).ok()) qb::fuzz::CheckMesh(m, true);
  return 0;
}
