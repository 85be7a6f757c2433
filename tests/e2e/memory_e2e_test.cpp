// The whole show in this process, with every allocation counted: nothing may
// be allocated from the first frame to the last, and resident memory stays
// where it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/base.h"
#include "driver/driver.h"
#include "driver/timeline.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace {
std::atomic<uint64_t> Allocations{0};
}

// Interposed for the whole process (operator new ends up here too).
extern "C" void* malloc(size_t n) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}

namespace qb {
namespace {

struct FrameWatch {
  uint64_t Frames = 0;
  uint64_t AllocationsAtFirst = 0;
  uint64_t AllocationsAtLast = 0;
  long ResidentAtFirst = 0;
  long ResidentAtLast = 0;
};
FrameWatch Watch;
void (*RealFill)(Pixel*, Pixel) = nullptr;

// Read with plain system calls: a FILE would allocate.
long ResidentPages() {
  char text[128];
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  char* end = nullptr;
  std::strtol(text, &end, 10);  // total size
  return std::strtol(end, nullptr, 10);
}

// Layer 1 runs first in every frame of the script.
void WatchedFill(Pixel* buffer, Pixel value) {
  const uint64_t now = Allocations.load();
  if (Watch.Frames++ == 0) {
    Watch.AllocationsAtFirst = now;
    Watch.ResidentAtFirst = ResidentPages();
  }
  Watch.AllocationsAtLast = now;
  Watch.ResidentAtLast = ResidentPages();
  RealFill(buffer, value);
}

TEST(ShowMemory, NothingIsAllocatedPerFrameAndMemoryStaysFlat) {
  if (access(QB_E2E_DATA "/.complete", F_OK) != 0) GTEST_SKIP() << "no data pack";
  RunOptions options;
  const char* argv[] = {"quellbrand", "--data", QB_E2E_DATA, "--fps", "25", "--hash", "30000"};
  const Status parsed = ParseOptions(7, argv, options);
  ASSERT_TRUE(parsed.ok()) << parsed.Message;
  std::FILE* log = std::tmpfile();
  ConsoleInit(log, false);
  RealFill = Timeline.FillBuffer;
  Timeline.FillBuffer = WatchedFill;
  const Status ran = RunDemo(options);
  EXPECT_TRUE(ran.ok()) << ran.Message;
  Timeline.FillBuffer = RealFill;
  std::fclose(log);

  ASSERT_GT(Watch.Frames, 6000u);  // 268 s at 25 frames per second
  EXPECT_EQ(Watch.AllocationsAtLast - Watch.AllocationsAtFirst, 0u);
  const long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
  const long growthKiB = (Watch.ResidentAtLast - Watch.ResidentAtFirst) * pageKiB;
  std::printf("frames %llu, allocations between the first and the last frame: %llu, resident %ld KiB -> %ld KiB\n",
              (unsigned long long)Watch.Frames,
              (unsigned long long)(Watch.AllocationsAtLast - Watch.AllocationsAtFirst),
              Watch.ResidentAtFirst * pageKiB, Watch.ResidentAtLast * pageKiB);
  EXPECT_LE(growthKiB, 1024);
}

}  // namespace
}  // namespace qb
