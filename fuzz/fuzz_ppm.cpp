// PPM reader: any bytes, one 256x256 texture, never a write outside it.
#include <cstddef>
#include <cstdint>

#include "assets/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qb::Pixel texture[qb::kTexturePixels];
  qb::ParsePpm(data, size, "fuzz.ppm", texture);
  return 0;
}
