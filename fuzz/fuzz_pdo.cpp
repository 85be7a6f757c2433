// PDO reader: any bytes with the show's header offset; a loaded object must
// keep its faces on vertices it read and on textures that exist.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qb::MeshObject m{};
  static const bool ready = (qb::fuzz::FillShowSlots(), true);
  (void)ready;
  constexpr uint32_t kHeaderOffset = 128;
  if (qb::ParsePdo(data, size, "fuzz.pdo", kHeaderOffset, m).ok()) qb::fuzz::CheckMesh(m, true);
  return 0;
}
