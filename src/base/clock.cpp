// The monotonic clock every timing of the program reads.
#include <chrono>

#include "base/base.h"

namespace qb {

int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace qb
