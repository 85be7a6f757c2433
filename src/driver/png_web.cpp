// The browser build writes no PNG files (it has no zlib and no folder of the
// user's to write into); a scheduled run that asks for one fails with this.
#include "driver/png.h"

namespace qb {

bool WritePng(const Pixel*, const char* path, std::string& error) {
  error = std::string(path) + ": PNG files are written by the native player only";
  return false;
}

}  // namespace qb
