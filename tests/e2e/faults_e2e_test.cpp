// What goes wrong around a run, end to end through the quellbrand binary:
// outputs written to a full disk, ./run interrupted while it makes the data
// pack, and the README's table of exit statuses against what the program
// does for each.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../full_disk_support.h"
#include "run_player.h"

namespace fs = std::filesystem;

namespace {

using namespace qb::test;

const std::string kSource = QB_SOURCE_DIR;

// The last line of a program's stderr.
std::string LastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

bool IsWholePng(const fs::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok && image.width == 640 && image.height == 480;
}

// ---------------------------------------------------------------------------
// Outputs on a full disk
// ---------------------------------------------------------------------------

// Each output on a disk that fills up under it: one line on stderr naming
// the file and the cause, status 1, and nothing cut short left behind.
TEST(FullDisk, EachOutputEndsWithTheFileAndTheCauseAndLeavesNoPartialFile) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  struct Case {
    const char* Name;
    uint64_t Bytes;        // room on the disk, or the file size limit
    std::string Args;      // {} is the full disk's folder
    std::string Failed;    // the file the message names, in {}
  };
  const Case cases[] = {
      // An older picture under the name is kept: the new one is written
      // beside it and only renamed when whole.
      {"--shot over an older picture", 16384, "--shot 9500 {}/tiles.png", "{}/tiles.png"},
      // Frames fill the disk a few frames in; on a size limit, at the first
      // frame larger than it.
      {"--frames", 65536, "--fps 2 --frames {}/frames", "{}/frames/"},
      {"--capture", 524288, "--fps 10 --capture {}/show.mp4", "{}/show.mp4"},
  };
  for (const Case& c : cases) {
    const qb::test::FullDisk disk = qb::test::MakeFullDisk(Temp("disk"), c.Bytes);
    auto in = [&](std::string s) { return std::regex_replace(s, std::regex("\\{\\}"), disk.Dir); };
    if (c.Args.find("--shot") != std::string::npos) std::ofstream(disk.Dir + "/tiles.png") << "older";
    const Result r = RunPlayer("--data '" + kData + "' " + in(c.Args), disk.Shell());
    const std::string line = LastLine(r.Err);
    EXPECT_EQ(r.Code, 1) << c.Name << " (" << disk.Why << ")\n" << r.Err;
    EXPECT_EQ(line.rfind("quellbrand: " + in(c.Failed), 0), 0u) << c.Name << ": " << line;
    EXPECT_NE(line.find(disk.Cause), std::string::npos) << c.Name << " (" << disk.Why << "): " << line;
    for (const auto& e : fs::recursive_directory_iterator(disk.Dir)) {
      const fs::path& p = e.path();
      if (e.is_directory()) continue;
      EXPECT_NE(p.extension(), ".part") << c.Name << ": left " << p;
      if (p.filename() == "tiles.png") {
        EXPECT_EQ(Slurp(p), "older") << c.Name;
      } else {
        EXPECT_TRUE(p.extension() == ".png" && IsWholePng(p)) << c.Name << ": left " << p;
      }
    }
    if (c.Args.find("--frames") != std::string::npos) {
      // The frames before the failed one are whole, and the message counts them.
      size_t written = 0;
      for (const auto& e : fs::directory_iterator(disk.Dir + "/frames")) written += e.path().extension() == ".png";
      const size_t failedAt = std::stoul(line.substr(line.find("/frames/") + 8, 6));
      EXPECT_EQ(written, failedAt) << line;
      char before[96];
      std::snprintf(before, sizeof before, "(the frames before it, 000000.png to %06zu.png, were written)", failedAt - 1);
      if (failedAt > 0) {
        EXPECT_NE(line.find(before), std::string::npos) << line;
      }
    }
    if (c.Args.find("--capture") != std::string::npos) {
      EXPECT_NE(line.find("no video written (the partial " + disk.Dir + "/show.mp4.part was deleted)"),
                std::string::npos)
          << line;
    }
  }
}

// Standard output on a device that is full: the hashes, the report or the
// help are lost, so the run fails with 1 and says why.
TEST(FullDisk, StandardOutputThatCannotBeWrittenFailsTheRun) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char* args : {"--help", "--version", "--hash 10", "--start 4:27.5 --bench"}) {
    const Result r = RunPlayer("--data '" + kData + "' " + args + " >/dev/full");
    EXPECT_EQ(r.Code, 1) << args << "\n" << r.Err;
    EXPECT_EQ(LastLine(r.Err), "quellbrand: standard output could not be written: No space left on device") << args;
  }
}

// ---------------------------------------------------------------------------
// Window events while playing
// ---------------------------------------------------------------------------

bool Have(const char* program) { return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0; }

// Hidden and shown, the focus taken and given back, resized: in a window and
// fullscreen, the show goes on reaching the screen after each, and Escape
// still ends it well (window_events.sh drives it).
TEST(WindowEvents, HiddenUnfocusedOrResizedTheShowPlaysOnAndEndsWell) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  for (const char* tool : {"Xvfb", "xdotool", "xmessage"}) {
    if (!Have(tool)) GTEST_SKIP() << "no " << tool;
  }
  const std::string script = std::string(QB_E2E_DIR) + "/window_events.sh";
  for (const std::string mode : {"--window=1", "fullscreen"}) {
    const fs::path dir = Temp("window-" + mode.substr(mode.find_first_not_of('-')));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Result r = RunShell("SDL_AUDIODRIVER=dummy '" + std::string(QB_E2E_DIR) + "/own_x_server.sh' '" + script + "' '" + dir.string() + "' '" + kPlayer +
                              "' --data '" + kData + "' " + (mode == "fullscreen" ? "" : mode));
    EXPECT_EQ(r.Code, 0) << mode << "\n" << r.Err;
    EXPECT_EQ(r.Err.find("FAILED"), std::string::npos) << mode << "\n" << r.Err;
    for (const char* after : {"the start", "hidden and shown again", "the focus lost and given back", "a resize"})
      EXPECT_NE(r.Err.find(std::string("presenting after ") + after), std::string::npos) << mode << ": " << after;
    size_t shots = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      ++shots;
      EXPECT_TRUE(IsWholePng(e.path())) << mode << ": " << e.path();
    }
    EXPECT_GE(shots, 4u) << mode;
    // The player's own lines on stderr are its screenshots' and nothing else.
    std::istringstream lines(r.Err);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("quellbrand: ", 0) == 0) {
        EXPECT_EQ(line.rfind("quellbrand: screenshot ", 0), 0u) << mode << ": " << line;
      }
    }
    EXPECT_EQ(r.Out.find("error"), std::string::npos) << r.Out;
  }
}

// ---------------------------------------------------------------------------
// ./run interrupted while it makes the data pack
// ---------------------------------------------------------------------------

// The real ./run and scripts/, in a folder of their own whose "build" is a
// project of two stand-in programs: a generator that the test holds in the
// middle of writing its pack and Ctrl+Cs there, and a player that lists the
// pack it was given. The next ./run must find no half-made pack to trip on
// (and, run without a display, leave that to the player).
TEST(RunScript, InterruptedWhileMakingThePackLeavesNothingTheNextRunTripsOn) {
  if (std::system("command -v cmake >/dev/null && command -v ninja >/dev/null") != 0) GTEST_SKIP() << "no cmake or ninja";
  const fs::path root = Temp("run-root");
  fs::remove_all(root);
  fs::create_directories(root / "scripts");
  fs::copy_file(kSource + "/run", root / "run");
  for (const auto& e : fs::directory_iterator(kSource + "/scripts")) fs::copy_file(e.path(), root / "scripts" / e.path().filename());
  const fs::path held = root / "generator-started";
  std::ofstream(root / "CMakeLists.txt")
      << "cmake_minimum_required(VERSION 3.20)\nproject(standin NONE)\n"
         "configure_file(mkdata.sh ${CMAKE_BINARY_DIR}/quellbrand-mkdata COPYONLY)\n"
         "configure_file(player.sh ${CMAKE_BINARY_DIR}/quellbrand COPYONLY)\n";
  // Writes a pack file, then waits (for the first run, until interrupted).
  std::ofstream(root / "mkdata.sh") << "#!/bin/sh\nmkdir -p \"$1/images\"\necho half >\"$1/images/open.tga\"\n"
                                    << "if [ ! -e '" << held.string() << "' ]; then touch '" << held.string()
                                    << "'; exec sleep 600; fi\necho whole >\"$1/images/close.tga\"\n";
  std::ofstream(root / "player.sh") << "#!/bin/sh\nwhile [ \"$1\" != --data ]; do shift; done\n"
                                    << "cd \"$2\" && find . -type f | sort\n";
  fs::permissions(root / "mkdata.sh", fs::perms::owner_all);
  fs::permissions(root / "player.sh", fs::perms::owner_all);

  // First run, in a process group of its own, as a terminal's job is.
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execl((root / "run").c_str(), "run", "--hash", "1", nullptr);
    _exit(127);
  }
  setpgid(pid, pid);
  bool started = false;
  for (int i = 0; i < 6000 && !started; ++i) {  // the build of the stand-ins comes first
    started = fs::exists(held);
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(started) << "the generator never started";
  kill(-pid, SIGINT);  // Ctrl+C reaches the whole job
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the interrupted run reported success";
  EXPECT_FALSE(fs::exists(root / "data")) << "a half-made pack under the name the next run trusts";

  // Played, without a display: whether there is one to play on is the
  // player's to say, not ./run's.
  const Result next = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY '" + (root / "run").string() + "'");
  EXPECT_EQ(next.Code, 0) << next.Err;
  const std::string pack = "./images/close.tga\n./images/open.tga\n";  // what the stand-in player lists
  EXPECT_EQ(next.Out.substr(next.Out.size() - std::min(next.Out.size(), pack.size())), pack) << next.Out << next.Err;
  EXPECT_FALSE(fs::exists(root / "data.partial"));
  kill(-pid, SIGKILL);  // the first generator's sleep, if it outlived the interruption
}

// ---------------------------------------------------------------------------
// The README's table of exit statuses
// ---------------------------------------------------------------------------

// The "| code | meaning |" rows under "## Exit codes".
std::set<int> ReadmeExitCodes() {
  std::ifstream f(kSource + "/README.md");
  std::set<int> codes;
  std::string line;
  bool inSection = false;
  const std::regex row(R"(^\|\s*(\d+)\s*\|)");
  while (std::getline(f, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## Exit codes";
    std::smatch m;
    if (inSection && std::regex_search(line, m, row)) codes.insert(std::stoi(m[1]));
  }
  return codes;
}

std::string PackWith(const std::string& name, const std::string& file, const std::function<void(const fs::path&)>& make) {
  const std::string pack = LinkedPack(name);
  fs::remove(fs::path(pack) / file);
  make(fs::path(pack) / file);
  return pack;
}

// A capture Ctrl+C'd once it has begun (its .part file is there, and Ctrl+C
// is the capture's from before that moment).
Result InterruptedCapture() {
  const std::string video = Temp("interrupted.mp4");
  fs::remove(video);
  fs::remove(video + ".part");
  const std::string err = Temp("interrupted-stderr.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open("/dev/null", O_WRONLY);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(errFd, 2);
    execl(kPlayer.c_str(), "quellbrand", "--data", kData.c_str(), "--capture", video.c_str(), nullptr);
    _exit(127);
  }
  for (int i = 0; i < 3000 && !fs::exists(video + ".part"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  Result r;
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.Err = Slurp(err);
  if (fs::exists(video + ".part") || fs::exists(video)) r.Err += "\n(a video file was left behind)";
  return r;
}

// Every status the README lists, provoked, and nothing the program does
// that the README leaves out.
TEST(ExitCodes, TheReadmeTableIsWhatTheProgramDoes) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  constexpr uint64_t kHugeFile = uint64_t(64) << 30;  // sparse; more than the address space allowed below
  struct Case {
    int Code;
    std::function<Result()> Provoke;
    const char* Stderr;  // on stderr (for success: no "quellbrand: " line)
  };
  // No display: the X driver asked for, or left to SDL, which then falls
  // back to a driver that shows nothing (where a run that is not refused
  // would wait for a key for ever: bounded), and a DISPLAY that leads nowhere.
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ";
  const std::string bounded = "timeout -k 5 120 env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY ";
  const std::string unset = bounded + "-u DISPLAY SDL_AUDIODRIVER=dummy ";
  const std::string stale = bounded + "DISPLAY=:65001 SDL_AUDIODRIVER=dummy ";
  const std::vector<Case> cases = {
      {0, [&] { return RunPlayer("--data '" + kData + "' --hash 10"); }, ""},
      {2, [&] { return RunPlayer("--data '" + PackWith("missing", "images/close.tga", [](auto) {}) + "' --hash 10"); },
       "close.tga: file not found"},
      {100,
       [&] {
         return RunPlayer("--data '" + PackWith("short", "images/open.tga", [](const fs::path& p) {
                            std::ofstream(p, std::ios::binary) << Slurp(kData + "/images/open.tga").substr(0, 5000);
                          }) + "' --hash 10");
       },
       "open.tga: short read"},
      {156,
       [&] {
         return RunPlayer("--data '" + PackWith("seek", "images/open.tga", [](const fs::path& p) {
                            std::ofstream(p, std::ios::binary) << "TGA";  // shorter than its header
                          }) + "' --hash 10");
       },
       "open.tga: failed seek"},
      {203,
       [&] {
         const std::string pack = PackWith("huge", "3d/3d.ase", [&](const fs::path& p) {
           std::ofstream(p, std::ios::binary).close();
           fs::resize_file(p, kHugeFile);
         });
         return RunPlayer("--data '" + pack + "' --hash 10", "ulimit -v 4194304; ");
       },
       "out of memory"},
      {65,
       [&] {
         return RunPlayer("--data '" + PackWith("wide", "images/tac01.ppm", [](const fs::path& p) {
                            std::ofstream(p, std::ios::binary) << "P6\n300 2\n255\n" << std::string(300 * 2 * 3, '\x40');
                          }) + "' --hash 10");
       },
       "tac01.ppm: bad data"},
      {64, [&] { return RunPlayer("--shot nine x.png"); }, "not a tick"},
      {69, [&] { return RunPlayer("--data '" + kData + "' --window", noDisplay); }, "render headless instead"},
      {69, [&] { return RunPlayer("--data '" + kData + "' --window", unset); }, "no display to play on"},
      {69, [&] { return RunPlayer("--data '" + kData + "'", stale); }, "no display to play on"},
      {69, [&] { return RunPlayer("--data '" + kData + "' --start 4:27.5 --bench --window", unset); },
       "render headless instead"},
      {1, [&] { return RunPlayer("--data '" + kData + "' --shot 10 /proc/qb-no/shot.png"); }, "/proc/qb-no/shot.png"},
      {130, InterruptedCapture, "interrupted; no video written"},
  };
  std::set<int> provoked;
  for (const Case& c : cases) {
    const Result r = c.Provoke();
    provoked.insert(c.Code);
    EXPECT_EQ(r.Code, c.Code) << r.Err;
    if (c.Code == 0) EXPECT_EQ(r.Err.find("quellbrand: "), std::string::npos) << r.Err;
    else EXPECT_NE(r.Err.find(c.Stderr), std::string::npos) << c.Code << ": " << r.Err;
  }
  EXPECT_EQ(ReadmeExitCodes(), provoked) << "README.md's \"## Exit codes\" table and the statuses provoked here";
}

// ---------------------------------------------------------------------------
// Data files and outputs that are not what they should be
// ---------------------------------------------------------------------------

// A run bounded in time, so that one that blocks fails the test instead of
// holding it: killed after two minutes (a run that was killed reports 137).
Result BoundedRun(const std::string& args, const std::string& before = "") {
  return RunPlayer(args, before + "timeout -s KILL 120");
}

// A copy of the pack file, made `bytes` long with a sparse tail of zeros.
void Lengthened(const fs::path& p, uint64_t bytes) {
  const fs::path original = fs::path(kData) / p.parent_path().filename() / p.filename();
  fs::remove(p);
  fs::copy_file(original, p);
  fs::resize_file(p, bytes);
}

// Each one line naming the file and the problem, with its status; nothing
// blocks; a soundtrack that cannot be had leaves the show silent; and a file
// far longer than what is read from it is not loaded (under an address-space
// limit a quarter of one such file, the show is drawn as from the real pack).
TEST(DataFaults, EachIsOneLineWithItsStatusAndNothingHoldsTheStart) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  constexpr uint64_t kHugeFile = uint64_t(3) << 30;
  const std::string hash = BoundedRun("--data '" + kData + "' --hash 10").Out;
  ASSERT_FALSE(hash.empty());
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; };
  const auto folder = [](const fs::path& p) { fs::create_directory(p); };
  const std::string aFile = Temp("not-a-folder");
  std::ofstream(aFile) << "a file";
  struct Case {
    const char* Name;
    std::function<std::string()> Pack;  // the data folder
    std::string Before;                 // shell commands before the run
    int Code;
    std::string Stderr;  // a part of stderr: the last line, or the log's for a silent show
  };
  const std::vector<Case> cases = {
      {"a named pipe for a picture", [&] { return PackWith("fifo-tga", "images/close.tga", fifo); }, "", 2,
       "close.tga: cannot be opened: it is a named pipe, not a file"},
      {"a named pipe for a texture", [&] { return PackWith("fifo-ppm", "images/tac01.ppm", fifo); }, "", 2,
       "tac01.ppm: cannot be opened: it is a named pipe, not a file"},
      {"a named pipe for the soundtrack", [&] { return PackWith("fifo-mp3", "Sound/QLB2-1.mp3", fifo); }, "", 0,
       "bass error: 2"},
      {"a folder for the soundtrack", [&] { return PackWith("folder-mp3", "Sound/QLB2-1.mp3", folder); }, "", 0,
       "bass error: 2"},
      {"a loop of links", [&] { return PackWith("loop", "images/open.tga", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }); },
       "", 2, "open.tga: cannot be opened: Too many levels of symbolic links"},
      {"a PPM width beyond 16 bits",
       [&] {
         return PackWith("ppm65535", "images/tac01.ppm", [](const fs::path& p) {
           std::ofstream(p, std::ios::binary) << "P6\n65535 1\n255\n" << std::string(64, '\x40');
         });
       },
       "", 65, "tac01.ppm: bad data: the width \"65535\" is out of range; a texture takes 1 to 256"},
      {"files far longer than what is read",
       [&] {
         const std::string pack = LinkedPack("long-files");
         for (const char* file : {"images/open.tga", "images/text.tga", "images/tac01.ppm", "3d/fighter.pdo", "3d/naptar.3sb"})
           Lengthened(fs::path(pack) / file, kHugeFile);
         return pack;
       },
       "ulimit -v " + std::to_string((kHugeFile >> 10) / 4) + "; ", 0, ""},
      {"no data folder", [] { return std::string("/nonexistent-qb"); }, "", 2,
       "/nonexistent-qb: the data folder does not exist (--data DIR names another)"},
      {"a file as the data folder", [&] { return aFile; }, "", 2,
       aFile + ": the data folder is not a folder (--data DIR names another)"},
      {"a control character in the folder's name", [] { return std::string("/nonexistent\x1b[2J-qb"); }, "", 2,
       "/nonexistent\\x1b[2J-qb: the data folder does not exist"},
  };
  for (const Case& c : cases) {
    const Result r = BoundedRun("--data '" + c.Pack() + "' --hash 10", c.Before);
    EXPECT_EQ(r.Code, c.Code) << c.Name << "\n" << r.Err;
    if (c.Code == 0) {
      EXPECT_EQ(r.Out, hash) << c.Name << ": the show is not drawn as from the real pack";
      EXPECT_NE(r.Err.find(c.Stderr), std::string::npos) << c.Name << "\n" << r.Err;
      EXPECT_EQ(r.Err.find("quellbrand: "), std::string::npos) << c.Name << "\n" << r.Err;
    } else {
      EXPECT_NE(LastLine(r.Err).find("quellbrand: "), std::string::npos) << c.Name << "\n" << r.Err;
      EXPECT_NE(LastLine(r.Err).find(c.Stderr), std::string::npos) << c.Name << "\n" << r.Err;
    }
  }
  fs::remove_all(Temp("pack-long-files"));
}

// --check-data reads the whole pack in one run: the generated pack is
// sound (0); a copy with damaged files of different kinds has each listed
// on a line of its own with the status the show would end with, in the
// order the show reads them, then the summary, and fails with 65. A model
// with nothing in it and a soundtrack that cannot be played are warnings,
// which alone do not fail the check.
TEST(CheckData, EveryProblemOfAPackIsListedInOneRun) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  const Result sound = BoundedRun("--data '" + kData + "' --check-data");
  EXPECT_EQ(sound.Code, 0) << sound.Err;
  EXPECT_EQ(sound.Out, kData + ": the pack is complete and sound (40 files read)\n");
  EXPECT_EQ(sound.Err, "");

  const auto empty = [](const fs::path& p) { std::ofstream(p).close(); };
  struct Damage {
    const char* File;
    std::function<void(const fs::path&)> Make;
    const char* Line;  // what follows the file's name on its line
  };
  const std::vector<Damage> damages = {
      {"images/open.tga",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << Slurp(kData + "/images/open.tga").substr(0, 5000); },
       ": short read: the file holds 5000 bytes where 1228800 were needed from offset 18 (the show ends with 100)"},
      {"images/tac02.ppm", [](const fs::path&) {}, ": file not found (the show ends with 2)"},
      {"images/ashc.ppm", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "P6\n999 2\n255\n"; },
       ": bad data: the width is 999; a texture takes 1 to 256 (the show ends with 65)"},
      {"3d/rock.pdo", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(100, '\0'); },
       ": failed seek: offset 128"},
      {"Sound/QLB2-1.mp3", empty, ": the soundtrack cannot be played (bass error "},
      {"images/text.tga", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       ": cannot be opened: it is a named pipe, not a file (the show ends with 2)"},
      {"3d/zv.ase", empty, ": holds no model (no vertices); the show draws the scene without it (warning: the show runs on)"},
  };
  const std::string pack = LinkedPack("check");
  for (const Damage& d : damages) {
    fs::remove(fs::path(pack) / d.File);
    d.Make(fs::path(pack) / d.File);
  }
  const Result r = BoundedRun("--data '" + pack + "' --check-data");
  EXPECT_EQ(r.Code, 65) << r.Err;
  std::vector<std::string> lines;
  for (std::istringstream in(r.Out); std::getline(in, lines.emplace_back());) {}
  lines.pop_back();
  ASSERT_EQ(lines.size(), damages.size() + 1) << r.Out;
  for (size_t i = 0; i < damages.size(); ++i)
    EXPECT_EQ(lines[i].rfind(pack + "/" + damages[i].File + damages[i].Line, 0), 0u) << lines[i];
  EXPECT_EQ(lines.back(), pack + ": the pack is not sound: 5 problems, 2 warnings (40 files read); the show would stop "
                                 "at the first, with exit 100");
  EXPECT_EQ(r.Err, "quellbrand: " + pack + ": the pack is not sound (the problems are listed above)\n");

  const Result warned = BoundedRun("--data '" + PackWith("check-empty-model", "3d/zv.ase", empty) + "' --check-data");
  EXPECT_EQ(warned.Code, 0) << warned.Err;
  EXPECT_NE(warned.Out.find("zv.ase: holds no model"), std::string::npos) << warned.Out;
  EXPECT_NE(warned.Out.find(": the pack is complete and sound (40 files read, 1 warning)\n"), std::string::npos)
      << warned.Out;
}

// An output that cannot be written is named as it is before anything is
// rendered for it, and so is the file that is in its way; a capture cut
// short by a data file leaves nothing the next one trips on; a read-only
// /tmp does not fail a capture.
TEST(OutputFaults, TheFileInTheWayIsNamedAndNothingIsLeftBehind) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  const std::string dir = Temp("outputs");
  fs::remove_all(dir);
  fs::create_directories(dir + "/shot.png.part");
  const bool ffmpeg = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
  struct Case {
    const char* Name;
    std::string Args;
    int Code;
    std::string Message;  // the last line of stderr
    bool Rendered;        // the data was loaded before the failure
  };
  const std::vector<Case> cases = {
      {"a folder in the way of FILE.part", "--shot 10 '" + dir + "/shot.png'", 1,
       "quellbrand: " + dir + "/shot.png: cannot create " + dir + "/shot.png.part to write it in: Is a directory",
       true},
      {"a shot into a folder that does not exist", "--shot 26000 /nonexistent-qb/x.png", 1,
       "quellbrand: /nonexistent-qb/x.png: the folder /nonexistent-qb does not exist", false},
      {"a control character in a shot's folder", "--shot 10 '/nonexistent\a-qb/x.png'", 1,
       "quellbrand: /nonexistent\\x07-qb/x.png: the folder /nonexistent\\x07-qb does not exist", false},
  };
  for (const Case& c : cases) {
    const Result r = BoundedRun("--data '" + kData + "' " + c.Args);
    EXPECT_EQ(r.Code, c.Code) << c.Name << "\n" << r.Err;
    EXPECT_EQ(LastLine(r.Err), c.Message) << c.Name;
    EXPECT_EQ(r.Err.find("Loading Music") != std::string::npos, c.Rendered) << c.Name << "\n" << r.Err;
  }
  if (!ffmpeg) return;
  // The same capture twice: the second is not refused for a file the first left.
  for (int run = 0; run < 2; ++run) {
    const Result r = BoundedRun("--data /nonexistent-qb --capture '" + dir + "/show.mp4'");
    EXPECT_EQ(r.Code, 2) << run << "\n" << r.Err;
    EXPECT_EQ(LastLine(r.Err), "quellbrand: /nonexistent-qb: the data folder does not exist (--data DIR names another)");
    EXPECT_FALSE(fs::exists(dir + "/show.mp4.part")) << run;
  }
  // ffmpeg's messages need no temporary folder: a read-only /tmp (in a mount
  // namespace of the run's own, where that may be made) fails nothing. The
  // video goes beside the test, away from /tmp.
  if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0) return;
  const fs::path away = fs::current_path() / ("qb-e2e-" + std::to_string(getpid()) + "-ro-tmp");
  fs::remove_all(away);
  fs::create_directories(away);
  const std::string video = (away / "show.mp4").string();
  const Result r = RunShell("unshare -m sh -c \"mount -t tmpfs -o ro tmpfs /tmp && timeout -s KILL 120 '" + kPlayer +
                            "' --data '" + kData + "' --fps 10 --start 4:27 --capture '" + video + "'\"");
  EXPECT_EQ(r.Code, 0) << "a read-only /tmp\n" << r.Err;
  EXPECT_TRUE(fs::exists(video)) << r.Err;
  fs::remove_all(away);
}

}  // namespace

