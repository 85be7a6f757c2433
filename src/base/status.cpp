// The status builder several modules share.
#include "base/base.h"

namespace qb {

Status OutOfMemory(std::string_view what) {
  return Status{kErrOutOfMemory, "out of memory: " + std::string(what) + " could not be allocated"};
}

}  // namespace qb
