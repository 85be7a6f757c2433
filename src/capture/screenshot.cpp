// F12 screenshots: numbered PNGs of the presented picture. A number is taken
// by creating its file exclusively, so a screenshot never replaces a file,
// even one another program wrote a moment before.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/capture_local.h"
#include "base/base.h"

namespace qb {

namespace {

constexpr uint32_t kMaxScreenshotNumber = 99999;

struct ScreenshotState {
  uint32_t Next = 1;  // no number below this is free
  char Path[4096];
};
ScreenshotState Shots;

}  // namespace

Status WriteNumberedPng(const Pixel* picture, const char* folder, uint32_t& next, char* path, size_t pathSize,
                        int32_t width) {
  for (; next <= kMaxScreenshotNumber; ++next) {
    std::snprintf(path, pathSize, "%s/quellbrand-%04u.png", folder, next);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return Status{kExitOutput, std::string(path) + ": " + std::strerror(errno)};
    ::close(fd);
    ++next;
    Status s = WritePng(picture, width, kScreenHeight, path);
    if (!s.ok()) std::remove(path);
    return s;
  }
  return Status{kExitOutput, std::string(folder) + ": every screenshot number up to 99999 is taken"};
}

// A key press has nobody to return a status to: the outcome goes to stderr.
void WriteScreenshot(const Pixel* picture, int32_t width) {
  const Status s = WriteNumberedPng(picture, ".", Shots.Next, Shots.Path, sizeof Shots.Path, width);
  if (s.ok())
    std::fprintf(stderr, "quellbrand: screenshot %s\n", Shots.Path + 2);  // without "./"
  else
    std::fprintf(stderr, "quellbrand: no screenshot: %s\n", s.Message.c_str());
}

}  // namespace qb
