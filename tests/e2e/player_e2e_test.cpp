// The quellbrand binary end to end on the generated data pack: the whole show
// headless up to the closing picture, golden frame hashes, every failure
// convention, and the SDL window under a bare X server (Xvfb, no window
// manager).
//
// Golden hashes live in golden_frames.txt beside this file. To accept new
// pictures deliberately (a scene changed on purpose), run
//   QB_UPDATE_GOLDEN=1 ctest --test-dir build -R WholeShow
// and commit the rewritten file. Add a tick by adding a line "TICK -".
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "run_player.h"
#include "sound/sound.h"

namespace fs = std::filesystem;

using qb::ApplyGlasses;
using qb::Glasses;
using qb::GlassesName;
using qb::GlassesWidth;
using qb::kMaxGlassesPixels;
using qb::kScreenHeight;
using qb::Pixel;

namespace {

using namespace qb::test;

const std::string kGolden = std::string(QB_E2E_DIR) + "/golden_frames.txt";

void Replace(const std::string& pack, const std::string& file, const std::string& bytes) {
  fs::remove(fs::path(pack) / file);
  std::ofstream(fs::path(pack) / file, std::ios::binary) << bytes;
}

std::string Row(const std::string& text, const std::string& marker) {
  return text + std::string(70 - text.size(), ' ') + marker + "\n";
}

const std::string kBanner = "\nZentrik Volkaroo Demo Engine v0.7\n";
const std::string kSoundRows = "\n" + Row("Finding Console Window Handle", "[ DONE ]") +
                               Row("Bass Init", "[ DONE ]") + Row("Loading Music", "[ DONE ]");

// ---------------------------------------------------------------------------
// The whole show, once for all the tests that look at it
// ---------------------------------------------------------------------------

struct Golden {
  std::vector<int> Ticks;
  std::map<int, std::string> Hashes;
};

Golden ReadGolden() {
  Golden g;
  std::ifstream f(kGolden);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int tick;
    std::string hash;
    if (s >> tick >> hash) {
      g.Ticks.push_back(tick);
      g.Hashes[tick] = hash;
    }
  }
  return g;
}

// One run of the whole show serves every check on it: the log, the golden
// frames and the closing picture.
TEST(WholeShow, RunsHeadlessToTheClosingPictureWithItsGoldenFrames) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  const Golden golden = ReadGolden();
  ASSERT_FALSE(golden.Ticks.empty()) << kGolden;
  const std::string closing = Temp("closing.png");
  std::string ticks;
  for (int t : golden.Ticks) ticks += (ticks.empty() ? "" : ",") + std::to_string(t);
  const Result r = RunPlayer("--data '" + kData + "' --fps 100 --shot 30000 '" + closing + "' --hash " + ticks);
  ASSERT_EQ(r.Code, 0) << r.Err;
  // Rendering headless, the log is all of stderr and stdout holds only the
  // hashes asked for, one line each.
  EXPECT_EQ(r.Err, kBanner + kSoundRows);
  EXPECT_EQ(size_t(std::count(r.Out.begin(), r.Out.end(), '\n')), golden.Ticks.size()) << r.Out;

  // The closing picture: close.tga's pixels turned top-down.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, closing.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  const std::string tga = Slurp(kData + "/images/close.tga");
  ASSERT_EQ(tga.size(), 18u + 640 * 480 * 4);
  for (int y = 0; y < 480; y += 7) {
    for (int x = 0; x < 640; x += 5) {
      const size_t file = 18 + (size_t(479 - y) * 640 + x) * 4;
      const uint8_t* px = &rgb[(size_t(y) * 640 + x) * 3];
      ASSERT_EQ(px[0], uint8_t(tga[file + 2])) << x << "," << y;
      ASSERT_EQ(px[1], uint8_t(tga[file + 1])) << x << "," << y;
      ASSERT_EQ(px[2], uint8_t(tga[file + 0])) << x << "," << y;
    }
  }

  std::map<int, std::string> got;
  std::istringstream lines(r.Out);
  std::string line;
  while (std::getline(lines, line)) {
    int tick;
    char hash[17];
    if (std::sscanf(line.c_str(), "%d %16[0-9a-f]", &tick, hash) == 2 && std::string(hash).size() == 16)
      got[tick] = hash;
  }
  if (std::getenv("QB_UPDATE_GOLDEN")) {
    std::ofstream f(kGolden);
    f << "# tick  FNV-1a 64 of the presented 640x480 picture's RGB bytes\n"
         "# (quellbrand --fps 100 --hash TICKS on the pack of quellbrand-mkdata)\n"
         "# Regenerate deliberately: QB_UPDATE_GOLDEN=1 ctest --test-dir build -R WholeShow\n";
    for (int t : golden.Ticks) f << t << " " << got[t] << "\n";
    GTEST_SKIP() << "rewrote " << kGolden;
  }
  for (int t : golden.Ticks) EXPECT_EQ(got[t], golden.Hashes.at(t)) << "tick " << t;
}

// ---------------------------------------------------------------------------
// Starting anywhere, and the glasses
// ---------------------------------------------------------------------------

std::map<int, std::string> Hashes(const std::string& out) {
  std::map<int, std::string> got;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    int tick;
    char hash[17];
    if (std::sscanf(line.c_str(), "%d %16[0-9a-f]", &tick, hash) == 2) got[tick] = hash;
  }
  return got;
}

// A show started with --start S hashes at every later tick T what a show
// from 0 hashes there, on the default 60 Hz schedule (the ticks are on it,
// so the hashes add no frames). The pairs start where frames read what
// earlier ones left; the in-process seek test covers them frame by frame.
TEST(StartAnywhere, AStartedShowHashesAsAShowFromZero) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  struct Pair {
    const char* Start;
    std::vector<int> Ticks;
  };
  const Pair pairs[] = {
      {"45.01", {4505, 4600}},          // the wipe turns the sky from where it stood
      {"60.5", {6055, 6100, 6300}},     // the star flight's kept picture
      {"tiles", {7315, 7500}},          // the tiles wear the last picture before them
      {"belso2", {11405, 11500}},       // the interior wears the tunnels' scrolled texture
      {"2:37", {15700, 15900}},         // the text bar between the terrain's fade-in and the lyrics
  };
  auto list = [](const std::vector<int>& ticks, std::string& out) {
    for (int t : ticks) {
      if (!out.empty()) out += ',';
      out += std::to_string(t);
    }
  };
  std::string all;
  for (const Pair& p : pairs) list(p.Ticks, all);
  const Result whole = RunPlayer("--data '" + kData + "' --hash " + all);
  ASSERT_EQ(whole.Code, 0) << whole.Err;
  const std::map<int, std::string> want = Hashes(whole.Out);
  for (const Pair& p : pairs) {
    std::string ticks;
    list(p.Ticks, ticks);
    const Result started = RunPlayer("--data '" + kData + "' --start '" + p.Start + "' --hash " + ticks);
    ASSERT_EQ(started.Code, 0) << p.Start << ": " << started.Err;
    const std::map<int, std::string> got = Hashes(started.Out);
    for (int t : p.Ticks) EXPECT_EQ(got.count(t) ? got.at(t) : "<none>", want.at(t)) << "--start " << p.Start << ", tick " << t;
  }
}

std::vector<Pixel> ReadPicture(const std::string& path, uint32_t& width) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<Pixel> pixels(size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = image.width;
  for (Pixel& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

// A shot of one real tick in each mode is the red-blue shot mapped for the
// glasses: the mode reaches the file, at its size, and nothing else changes.
TEST(Glasses, AShotInEachModeIsTheShowMappedForTheGlasses) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  std::vector<Pixel> drawn;
  for (int mode = 0; mode < qb::kGlassesModes; ++mode) {
    const Glasses g = Glasses(mode);
    const std::string shot = Temp(std::string("glasses-") + GlassesName(g) + ".png");
    // The credits: stereo cubes, a stamped picture in green, a line in the bar.
    const Result r = RunPlayer("--data '" + kData + "' --start credits --glasses " + GlassesName(g) +
                               " --shot 15000 '" + shot + "'");
    ASSERT_EQ(r.Code, 0) << GlassesName(g) << ": " << r.Err;
    uint32_t width = 0;
    const std::vector<Pixel> got = ReadPicture(shot, width);
    ASSERT_EQ(width, uint32_t(GlassesWidth(g))) << GlassesName(g);
    ASSERT_EQ(got.size(), size_t(width) * kScreenHeight) << GlassesName(g);
    if (g == Glasses::RedBlue) {
      drawn = got;
      continue;
    }
    std::vector<Pixel> want(kMaxGlassesPixels);
    ApplyGlasses(g, drawn.data(), want.data());
    want.resize(got.size());
    for (Pixel& p : want) p &= 0x00FFFFFF;
    EXPECT_TRUE(got == want) << GlassesName(g);
  }
}

// ---------------------------------------------------------------------------
// Failure conventions
// ---------------------------------------------------------------------------

struct FailureCase {
  const char* Name;
  const char* File;         // replaced in a linked copy of the pack (nullptr: none)
  std::string Bytes;        // its new content; "<remove>" deletes it
  std::string Args;         // after --data
  int Code;
  bool SoundRows;           // whether the three sound rows were written
  const char* Stderr;       // must appear on stderr
};

TEST(Failures, EachConventionEndToEnd) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  const std::string shortOpen = Slurp(kData + "/images/open.tga").substr(0, 5000);
  std::string tooWide = "P6\n300 2\n255\n" + std::string(300 * 2 * 3, '\x40');
  const std::vector<FailureCase> cases = {
      {"close.tga missing: ends before any sound row", "images/close.tga", "<remove>", "--hash 10", 2, false,
       "close.tga"},
      {"open.tga too short", "images/open.tga", shortOpen, "--hash 10", 100, false, "open.tga"},
      {"a PPM wider than a texture", "images/tac01.ppm", tooWide, "--hash 10", 65, false, "tac01.ppm"},
      {"alakul.tga missing: after the sound rows", "images/alakul.tga", "<remove>", "--hash 10", 2, true,
       "alakul.tga"},
      {"text.tga missing: a preparation fails", "images/text.tga", "<remove>", "--hash 10", 2, true, "text.tga"},
      {"bad command line", nullptr, "", "--shot nine x.png", 64, false, "not a tick"},
      {"frames folder cannot be made", nullptr, "", "--frames /proc/qb-no/frames", 1, false, "/proc/qb-no/frames"},
  };
  for (const FailureCase& c : cases) {
    std::string pack = kData;
    if (c.File) {
      pack = LinkedPack("failure");
      if (c.Bytes == "<remove>") fs::remove(fs::path(pack) / c.File);
      else Replace(pack, c.File, c.Bytes);
    }
    const Result r = RunPlayer("--data '" + pack + "' " + c.Args);
    EXPECT_EQ(r.Code, c.Code) << c.Name << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.Stderr), std::string::npos) << c.Name << ": " << r.Err;
    EXPECT_EQ(r.Err.find("Finding Console Window Handle") != std::string::npos, c.SoundRows) << c.Name << "\n"
                                                                                            << r.Err;
    EXPECT_EQ(r.Out, "") << c.Name;
  }
}

TEST(Failures, AMissingOrBrokenSoundtrackIsReportedAndTheShowGoesOn) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  struct Case {
    const char* Bytes;
    const char* Error;
  };
  for (const Case& c : {Case{"<remove>", "bass error: 2"}, Case{"this is not an mp3 file at all", "bass error: 41"}}) {
    const std::string pack = LinkedPack("sound");
    if (std::string(c.Bytes) == "<remove>") fs::remove(fs::path(pack) / "Sound/QLB2-1.mp3");
    else Replace(pack, "Sound/QLB2-1.mp3", c.Bytes);
    const Result r = RunPlayer("--data '" + pack + "' --hash 300");
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Err.find(Row("Loading Music", "[ ERROR ]") + Row(c.Error, "[ DONE ]")), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out.rfind("300 ", 0), 0u) << "the show went on to tick 300\n" << r.Out;
  }
}

// "error" in the log as before, but a failure a script or a launcher can
// tell from a show that ran: status 69 and the reason on stderr.
TEST(Failures, ADisplayThatCannotOpenWritesErrorAndFails) {
  if (!HavePack()) GTEST_SKIP() << "no data pack";
  const Result r = RunPlayer("--data '" + kData + "' --window",
                       "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(r.Code, 69);
  EXPECT_EQ(r.Out, kBanner + kSoundRows + "error\n");
  EXPECT_EQ(r.Err.rfind("quellbrand: ", 0), 0u) << r.Err;
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << "one line\n" << r.Err;
  EXPECT_NE(r.Err.find("; render headless instead: --shot 9500 shot.png, --frames frames/ or --bench"),
            std::string::npos)
      << r.Err;
}

// ---------------------------------------------------------------------------
// The SDL window under a bare X server
// ---------------------------------------------------------------------------

bool HaveXvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }
// Runs what follows on an X server of the test's own (own_x_server.sh).
const std::string kOwnXServer = "'" + std::string(QB_E2E_DIR) + "/own_x_server.sh'";
bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

TEST(Window, TheWholeShowIsPresentedInAWindowUnderXvfb) {
  if (!HavePack() || !HaveXvfb()) GTEST_SKIP() << "no data pack or no Xvfb";
  // The schedule drives the clock, so the 268 s show takes as long as drawing it.
  const Result r = RunPlayer("--data '" + kData + "' --bench --window=1 --fps 10", kOwnXServer);
  ASSERT_EQ(r.Code, 0) << r.Err;
  unsigned long frames = 0, presented = 0;
  const size_t at = r.Out.find("bench: ");
  ASSERT_NE(at, std::string::npos) << r.Out;
  ASSERT_EQ(std::sscanf(r.Out.c_str() + at, "bench: %lu frames", &frames), 1);
  const size_t p = r.Out.find("bench: ", at + 1);
  ASSERT_EQ(std::sscanf(r.Out.c_str() + p, "bench: %lu pictures presented", &presented), 1) << r.Out;
  EXPECT_GE(frames, 2680u);
  EXPECT_EQ(presented, frames + 1);  // the show's frames, the closing picture and the opening picture
}

// Plays for real (music clock, key wait) and ends with Escape, in a folder
// of its own for the screenshot that says the show has started.
Result PlayAndEscape(const std::string& env, const std::string& args = "") {
  const std::string script = std::string(QB_E2E_DIR) + "/play_and_escape.sh";
  const fs::path dir = Temp("play");
  fs::remove_all(dir);
  fs::create_directories(dir);
  return RunPlayer("--data '" + kData + "' --window=1 " + args, "cd '" + dir.string() + "' && " + env +
                                                                    " QB_WINDOW_TITLE='" + qb::kWindowTitle +
                                                                    "' " + kOwnXServer + " '" + script + "'");
}

TEST(Window, PlaysWithAKeyToStartAndEscapeToEnd) {
  if (!HavePack() || !HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool";
  struct Case {
    const char* AudioDriver;
    const char* SoundRow;
  };
  // SDL's dummy driver stands for a sound card; a driver that does not exist for none.
  for (const Case& c : {Case{"dummy", "Bass Init"}, Case{"none-such", "bass error: 3"}}) {
    const Result r = PlayAndEscape(std::string("SDL_AUDIODRIVER=") + c.AudioDriver);
    EXPECT_EQ(r.Code, 0) << c.AudioDriver << "\n" << r.Out << r.Err;
    EXPECT_NE(r.Out.find(Row(c.SoundRow, "[ DONE ]")), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("escape sent"), std::string::npos) << r.Err;
  }
}

// The request a window manager's close button sends ends the program by
// itself, with 0, in each phase a viewer sees: the opening picture, the show,
// the show paused (close_window.sh).
TEST(Window, ClosingTheWindowEndsTheProgramInEveryPhase) {
#ifndef QB_CLOSE_REQUEST
  GTEST_SKIP() << "no X11 development files: qb_close_request was not built";
#else
  if (!HavePack() || !HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool";
  const std::string script = std::string(QB_E2E_DIR) + "/close_window.sh";
  for (const std::string phase : {"opening", "show", "paused"}) {
    const fs::path dir = Temp("close-" + phase);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Result r = RunPlayer("--data '" + kData + "' --window=1",
                               "cd '" + dir.string() + "' && SDL_AUDIODRIVER=dummy QB_CLOSE_REQUEST='" QB_CLOSE_REQUEST
                               "' QB_WINDOW_TITLE='" + qb::kWindowTitle + "' " + kOwnXServer + " '" + script + "' " + phase);
    EXPECT_EQ(r.Code, 0) << phase << "\n" << r.Err;
    EXPECT_NE(r.Err.find("close requested (" + phase + ")"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("still running"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out.find("error"), std::string::npos) << r.Out;
  }
#endif
}

// On a 1024x768 desktop, --window=16 (10240x7680) is made at the scale that
// fits, with a line saying so; when the X server then goes away under the
// show, the player ends by itself with 69 and its own message, not Xlib's
// (display_lost.sh ends the X server of its own it runs on).
TEST(Window, TooLargeAScaleFitsTheDesktopAndALostXServerEndsThePlayer) {
  if (!HavePack() || !HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool";
  const std::string script = std::string(QB_E2E_DIR) + "/display_lost.sh";
  const fs::path dir = Temp("display-lost");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const Result r = RunPlayer("--data '" + kData + "' --window=16", "cd '" + dir.string() +
                                                                     "' && SDL_AUDIODRIVER=dummy QB_WINDOW_TITLE='" +
                                                                     qb::kWindowTitle + "' " + kOwnXServer +
                                                                     " -s '-screen 0 1024x768x24' '" + script + "'");
  ASSERT_NE(r.Code, 125) << r.Err;
  EXPECT_NE(r.Err.find("quellbrand: --window=16 (10240x7680) does not fit the desktop; the window is made at "
                       "--window=1 (640x480)\n"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("window 640x480\n"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Code, 69) << r.Err;
  EXPECT_NE(r.Err.find("X server ended"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("quellbrand: the display was lost: the connection to the X server broke\n"), std::string::npos)
      << r.Err;
  EXPECT_EQ(r.Err.find("XIO"), std::string::npos) << r.Err;
}

// Started a tenth of a second before the end with --loop, the show ends and
// starts again: still drawing for the script to press Escape.
TEST(Window, ALoopingShowStartsAgainAfterItsEnd) {
  if (!HavePack() || !HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool";
  const Result r = PlayAndEscape("SDL_AUDIODRIVER=dummy", "--start 4:27.8 --loop");
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  EXPECT_EQ(r.Err.find("the show drew for less"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("escape sent"), std::string::npos) << r.Err;
}

// The viewer's keys while playing: paused, each seek key draws its new moment
// once, and that picture (an F12 screenshot) is the picture a --shot of the
// same tick gives on the player's 60 Hz schedule; G shows it for red/cyan
// glasses.
TEST(Window, TheViewersKeysSeekExactlyWhilePaused) {
  if (!HavePack() || !HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool";
  const fs::path dir = Temp("viewer-keys");
  fs::remove_all(dir);
  fs::create_directories(dir / "expected");
  const std::pair<int, const char*> steps[] = {{0, "red-blue"},    {4501, "red-blue"}, {5501, "red-blue"},
                                               {4701, "red-blue"}, {4201, "red-blue"}, {4201, "red-cyan"}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Result r = RunPlayer("--data '" + kData + "' --glasses " + steps[i].second + " --shot " +
                               std::to_string(steps[i].first) + " '" +
                               (dir / "expected" / (std::to_string(i) + ".png")).string() + "'");
    ASSERT_EQ(r.Code, 0) << r.Err;
  }
  const std::string script = std::string(QB_E2E_DIR) + "/viewer_keys.sh";
  const Result r = RunPlayer("--data '" + kData + "' --window=1",
                             "cd '" + dir.string() + "' && SDL_AUDIODRIVER=dummy QB_EXPECTED='" +
                                 (dir / "expected").string() + "' QB_WINDOW_TITLE='" + qb::kWindowTitle +
                                 "' " + kOwnXServer + " '" + script + "'");
  EXPECT_EQ(r.Code, 0) << r.Err;
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_NE(r.Err.find("step " + std::to_string(i) + " matched"), std::string::npos)
        << "tick " << steps[i].first << " (" << steps[i].second << ")\n" << r.Err;
  fs::remove_all(dir);
}

// The control bar worked with the mouse in a window at 1x: the pause button,
// a drag of the timeline, a frame step and the glasses button each show the
// picture a --shot of that moment gives (started there with --start, the
// same picture), and the bar itself is on the screen.
TEST(Window, TheMouseWorksTheControlBar) {
  if (!HavePack() || !HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "needs Xvfb and xdotool";
  const qb::BarLayout& l = qb::TheBarLayout();
  const fs::path dir = Temp("window-mouse");
  fs::remove_all(dir);
  fs::create_directories(dir / "expected");
  const int x1 = l.Track.X + 100, x2 = l.Track.X + 300;
  constexpr int32_t kLastTick = 26791;  // the script's last, the timeline's end
  const int32_t dragged = qb::TimelineTickAt(x2, kLastTick);
  const int32_t stepped = qb::ScheduleStepTick(dragged, 1, 60);
  const std::pair<int32_t, const char*> steps[] = {{dragged, "red-blue"}, {stepped, "red-blue"}, {stepped, "red-cyan"}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const int32_t tick = steps[i].first;
    const Result r = RunPlayer("--data '" + kData + "' --start " + std::to_string(tick / 100) + "." +
                               std::to_string(tick % 100 / 10) + std::to_string(tick % 10) + " --glasses " +
                               steps[i].second + " --shot " + std::to_string(tick) + " '" +
                               (dir / "expected" / (std::to_string(i) + ".png")).string() + "'");
    ASSERT_EQ(r.Code, 0) << r.Err;
  }
  const std::string env =
      "QB_X1=" + std::to_string(x1) + " QB_X2=" + std::to_string(x2) +
      " QB_Y=" + std::to_string(l.Track.Y + l.Track.H / 2) +
      " QB_PLAY_X=" + std::to_string(l.Play.X + l.Play.W / 2) + " QB_PLAY_Y=" + std::to_string(l.Play.Y + l.Play.H / 2) +
      " QB_GLASSES_X=" + std::to_string(l.Glasses.X + l.Glasses.W / 2) +
      " QB_GLASSES_Y=" + std::to_string(l.Glasses.Y + l.Glasses.H / 2) +
      " QB_TRACK_ROW=" + std::to_string(l.Track.Y + l.Track.H / 2) + " QB_PLAYED_X=" + std::to_string(l.Track.X + 2) +
      " QB_AHEAD_X=" + std::to_string(l.Track.X + l.Track.W - 2);
  const std::string script = std::string(QB_E2E_DIR) + "/window_mouse.sh";
  const Result r = RunPlayer("--data '" + kData + "' --window=1",
                             "cd '" + dir.string() + "' && SDL_AUDIODRIVER=dummy " + env + " QB_EXPECTED='" +
                                 (dir / "expected").string() + "' QB_WINDOW_TITLE='" + qb::kWindowTitle +
                                 "' " + kOwnXServer + " -s '-screen 0 800x600x24' '" + script + "'");
  EXPECT_EQ(r.Code, 0) << r.Err;
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_NE(r.Err.find("step " + std::to_string(i) + " matched"), std::string::npos)
        << "tick " << steps[i].first << " (" << steps[i].second << ")\n" << r.Err;
  EXPECT_NE(r.Err.find("the bar is on the screen"), std::string::npos) << r.Err;
  fs::remove_all(dir);
}

}  // namespace
