// What the end-to-end tests share: the player run through the shell with its
// stdout and stderr kept apart, scratch names, and copies of the data pack
// with one file changed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../scratch_support.h"

namespace qb::test {

inline const std::string kPlayer = QB_PLAYER;
inline const std::string kData = QB_E2E_DATA;

struct Result {
  int Code = -1;  // as the shell reports it: 128 + the signal for a killed program
  std::string Out, Err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A scratch path of this test process's own, gone when it ends.
inline std::string Temp(const std::string& name) { return ScratchPath(name); }

// Runs a shell command line, stdout and stderr kept apart.
inline Result RunShell(const std::string& command) {
  const std::string err = Temp("stderr.txt");
  Result r;
  std::FILE* p = popen((command + " 2>'" + err + "'").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
  const int status = pclose(p);
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.Err = Slurp(err);
  return r;
}

// Runs `env quellbrand args` (env: environment settings, a command to run
// it under, or shell commands ending in "; ").
inline Result RunPlayer(const std::string& args, const std::string& env = "") {
  return RunShell(env + " '" + kPlayer + "' " + args);
}

inline bool HavePack() { return std::filesystem::exists(kData + "/.complete"); }

// A copy of the pack made of links, so one file can be replaced cheaply.
inline std::string LinkedPack(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = Temp("pack-" + name);
  fs::remove_all(dir);
  for (const char* sub : {"images", "3d", "Sound"}) {
    fs::create_directories(dir / sub);
    for (const auto& e : fs::directory_iterator(fs::path(kData) / sub))
      fs::create_symlink(e.path(), dir / sub / e.path().filename());
  }
  return dir.string();
}

}  // namespace qb::test
