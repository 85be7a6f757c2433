// A folder where writing runs out of room, for the tests of what a full
// disk does to the program's outputs.
//
// As root, where mounting is allowed, it is a small tmpfs, mounted in a
// mount namespace of the test process's own: the mount is invisible to the
// rest of the machine and goes away with the process, whatever happens to
// the test. Elsewhere a file size limit stands in: the write that crosses it
// fails with EFBIG as a write to a full disk fails with ENOSPC (SIGXFSZ is
// ignored, as the program itself ignores it).
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace qb::test {

struct FullDisk {
  std::string Dir;
  std::string Cause;  // what the failed write's error reads as: strerror of ENOSPC or EFBIG
  // The file size limit in bytes (0 on a tmpfs). In-process it is set by
  // FileSizeLimit below; a shell command line starts with Shell().
  uint64_t LimitBytes = 0;
  std::string Why;  // how the disk is made full, for the failure messages

  std::string Shell() const {
    return LimitBytes ? "ulimit -f " + std::to_string(LimitBytes / 512) + "; " : std::string();
  }
};

// A folder `dir` (created empty) that holds about `bytes`.
inline FullDisk MakeFullDisk(const std::string& dir, uint64_t bytes) {
  namespace fs = std::filesystem;
  FullDisk d;
  std::error_code ignored;
  if (fs::exists(dir)) ::umount2(dir.c_str(), MNT_DETACH);
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
  static bool privateMounts = false;
  if (!privateMounts && ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
    privateMounts = true;
  const std::string size = "size=" + std::to_string(bytes);
  if (privateMounts && ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0) {
    d.Dir = dir;
    d.Cause = "No space left on device";
    d.Why = "a tmpfs of " + std::to_string(bytes) + " bytes";
    return d;
  }
  // The limit counts in the 512-byte blocks of ulimit -f.
  d.LimitBytes = (bytes + 511) / 512 * 512;
  d.Dir = dir;
  d.Cause = "File too large";
  d.Why = std::string(::geteuid() == 0 ? "no tmpfs could be mounted" : "not root") + ": a file size limit of " +
          std::to_string(d.LimitBytes) + " bytes";
  return d;
}

// In-process: the disk's file size limit (if it has one) for the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(const FullDisk& disk) {
    if (!disk.LimitBytes) return;
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = disk.LimitBytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (!active_) return;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
  bool active_ = false;
};

}  // namespace qb::test
