// The browser build writes no PNG files (it has no zlib and no folder of the
// user's to write into); a scheduled run that asks for one fails with this.
#include "base/base.h"

namespace qb {

Status WritePng(const uint32_t*, int, int, const char* path) {
  return Status{kExitOutput, std::string(path) + ": PNG files are written by the native player only"};
}

}  // namespace qb
