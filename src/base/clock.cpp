// The monotonic clock every timing of the program reads, and the thread's
// processor time the bench reads beside it.
#include <time.h>

#include <chrono>

#include "base/base.h"

namespace qb {

int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t ThreadCpuNs() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return MonotonicNs();
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace qb
