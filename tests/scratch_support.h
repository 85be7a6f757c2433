// Scratch files of one test process: a folder of its own under the test
// temporary folder, removed when the process ends, so that runs of the suite
// leave nothing behind in /tmp (a run used to leave about 25 MB of packs,
// pictures and soundtracks there).
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qb::test {

inline const std::filesystem::path& ScratchDir() {
  // Never destroyed: the removal at exit reads it after static destructors
  // may have run. Only the process that made it removes it (a death test's
  // child exits through the same handlers).
  static const std::filesystem::path* dir = [] {
    auto* d = new std::filesystem::path(std::filesystem::path(::testing::TempDir()) /
                                        ("qb-test-" + std::to_string(getpid())));
    std::filesystem::create_directories(*d);
    static const pid_t owner = getpid();
    std::atexit([] {
      if (getpid() != owner) return;
      std::error_code ignored;
      // A full disk made as root is a tmpfs mounted in here (in the
      // process's own mount namespace); it holds its folder until let go.
      if (::geteuid() == 0) {
        for (auto it = std::filesystem::recursive_directory_iterator(ScratchDir(), ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
          if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::umount2(it->path().c_str(), MNT_DETACH);
      }
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return d;
  }();
  return *dir;
}

// A path in this process's scratch folder.
inline std::string ScratchPath(const std::string& name) { return (ScratchDir() / name).string(); }

}  // namespace qb::test
