// ASE reader: any text through both variants, and appended to an object that
// already holds geometry; faces may name cleared vertices but never leave the
// capacity.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qb::MeshObject m{};
  qb::ParseAse(data, size, "fuzz.ase", m);
  qb::fuzz::CheckMesh(m, false);
  qb::ParseAse(data, size, "fuzz.ase", m, {.Append = true, .Centre = false});
  qb::fuzz::CheckMesh(m, false);
  qb::ParseAse(data, size, "fuzz.ase", m, {.Plain = true});
  qb::fuzz::CheckMesh(m, false);
  return 0;
}
