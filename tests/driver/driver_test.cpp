// The loading log, the command line, the closing picture's turn, the frame
// schedule and the PNG writer.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../scratch_support.h"
#include "base/base.h"
#include "display/display.h"
#include "driver/driver.h"
#include "driver/headless.h"
#include "driver/timeline.h"
#include "scenes/scenes.h"
#include "sound/sound.h"

namespace qb {
namespace {

class ConsoleLog : public ::testing::Test {
 protected:
  void Start(bool terminal) {
    out_ = std::tmpfile();
    ConsoleInit(out_, terminal);
  }
  void TearDown() override { std::fclose(out_); }
  std::string Text() {
    ConsoleFlush();
    std::string s(size_t(std::ftell(out_)), '\0');
    std::rewind(out_);
    s.resize(std::fread(s.data(), 1, s.size(), out_));
    return s;
  }
  std::FILE* out_ = nullptr;
};

TEST_F(ConsoleLog, PlainRowsCarryTheirMarkerAtColumn71) {
  Start(false);
  LogRow("");
  LogRow("Bass Init");
  LogRow("bass error: 23");
  LogDone();
  LogRow("Loading Music");
  LogError();
  LogRow(std::string(75, 'x'));  // longer than 70: overwritten from column 71 on
  LogDone();
  LogRow("unmarked");
  EXPECT_EQ(Text(), "\n"
                    "Bass Init\n"
                    "bass error: 23" + std::string(56, ' ') + "[ DONE ]\n" +
                    "Loading Music" + std::string(57, ' ') + "[ ERROR ]\n" +
                    std::string(70, 'x') + "[ DONE ]\n" +
                    "unmarked\n");
}

TEST_F(ConsoleLog, TerminalMarkersMoveUpToColumn71InColour) {
  Start(true);
  LogRow("Loading Music");
  LogError();
  LogRow("bass error: 2");
  LogDone();
  EXPECT_EQ(Text(), "Loading Music\n\x1b[1A\x1b[71G[ \x1b[31mERROR\x1b[39m ]\n"
                    "bass error: 2\n\x1b[1A\x1b[71G[ \x1b[32mDONE\x1b[39m ]\n");
}

// The one place failures are written: after the log's held-back row, one
// line on stderr, and the status's code is the exit code.
TEST_F(ConsoleLog, EndWithWritesTheFailureAfterTheLogAndReturnsItsCode) {
  struct Case {
    Status Result;
    int Code;
    std::string Err;
  };
  const std::vector<Case> cases = {
      {Status{}, 0, ""},
      {OutOfMemory("a mesh object (123 bytes)"), 203,
       "quellbrand: out of memory: a mesh object (123 bytes) could not be allocated\n"},
      {Status{kErrFileNotFound, "data/images/close.tga: file not found"}, 2,
       "quellbrand: data/images/close.tga: file not found\n"},
  };
  for (const Case& c : cases) {
    Start(false);
    LogRow("Loading Music");  // held back until its marker or the end
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(EndWith(c.Result, err), c.Code);
    std::string text(size_t(std::ftell(err)), '\0');
    std::rewind(err);
    text.resize(std::fread(text.data(), 1, text.size(), err));
    std::fclose(err);
    EXPECT_EQ(text, c.Err);
    EXPECT_EQ(Text(), "Loading Music\n") << "the log is complete before the failure is written";
    TearDown();
  }
  out_ = std::tmpfile();  // for the fixture's own TearDown
}

TEST(TextColor, KeepsTheBackgroundAndFoldsHighColoursIntoBlink) {
  EXPECT_EQ(TextAttribute(0x17, 2), 0x12);  // background 1 kept
  EXPECT_EQ(TextAttribute(0x8F, 4), 0x04);  // old blink bit dropped
  EXPECT_EQ(TextAttribute(0x07, 0x1A), 0x8A);
}

TEST(Options, ParseAndReject) {
  auto parse = [](std::vector<const char*> args, RunOptions& o) {
    args.insert(args.begin(), "quellbrand");
    return ParseOptions(int(args.size()), args.data(), o).ok();
  };
  RunOptions o;
  ASSERT_TRUE(parse({}, o));
  EXPECT_FALSE(o.Scheduled());
  EXPECT_TRUE(o.UsesWindow());
  EXPECT_FALSE(o.Windowed);

  ASSERT_TRUE(parse({"--window=3", "--data", "/x", "--bits", "15"}, o));
  EXPECT_EQ(o.WindowScale, 3);
  EXPECT_EQ(o.DataDir, "/x");
  EXPECT_EQ(o.FirstBits, 16);
  EXPECT_TRUE(o.Force555);

  ASSERT_TRUE(parse({"--shot", "700", "a.png", "--hash", "5,0,30000", "--fps", "100"}, o));
  ASSERT_EQ(o.Shots.size(), 4u);
  EXPECT_EQ(o.Shots[0].File, "a.png");
  EXPECT_EQ(o.Shots[3].Tick, 30000);
  EXPECT_TRUE(o.Shots[3].File.empty());
  EXPECT_TRUE(o.Scheduled());
  EXPECT_FALSE(o.UsesWindow());

  ASSERT_TRUE(parse({"--check-data", "--data", "/x"}, o));
  EXPECT_TRUE(o.CheckData);
  EXPECT_FALSE(o.Scheduled());

  ASSERT_TRUE(parse({"--bench", "--window"}, o));
  EXPECT_TRUE(o.UsesWindow());

  // A repeated option counts as the last one says, whole.
  ASSERT_TRUE(parse({"--bits", "15", "--bits", "16", "--window=3", "--window"}, o));
  EXPECT_EQ(o.FirstBits, 16);
  EXPECT_FALSE(o.Force555);
  EXPECT_EQ(o.WindowScale, 0);

  struct Bad {
    std::vector<const char*> Args;
    const char* Message;  // a part of the one-line message
  };
  const std::vector<Bad> bad = {
      {{"--fps", "60"}, "--fps applies to --shot"},  // without a scheduled mode
      {{"--bench", "--fps", "0"}, "from 1 to 1000"},
      {{"--shot", "-1", "a.png"}, "--shot: not a tick: -1"},
      {{"--shot"}, "--shot needs a tick and a file name"},
      {{"--shot", "12"}, "--shot needs a file name after the tick"},
      {{"--data"}, "--data needs a folder"},
      {{"--data", ""}, "--data: empty folder name"},
      {{"--hash", "1,,2"}, "not a list of ticks"},
      {{"--window=0"}, "from 1 to 16"},
      {{"--shot", "5", "a.png", "--window"}, "--window applies to playing"},
      {{"--bits", "8"}, "--bits takes 32, 24, 16 or 15"},
      {{"--frobnicate"}, "unknown option: --frobnicate"},
      {{"--check-data", "--hash", "5"}, "--check-data reads the data folder and nothing else"},
      {{"--start", "5", "--check-data"}, "it combines with --data alone"},
  };
  for (const Bad& b : bad) {
    std::vector<const char*> args = {"quellbrand"};
    args.insert(args.end(), b.Args.begin(), b.Args.end());
    const Status s = ParseOptions(int(args.size()), args.data(), o);
    EXPECT_EQ(s.Code, kExitUsage) << b.Args[0];
    EXPECT_NE(s.Message.find(b.Message), std::string::npos) << s.Message;
  }
}

// The kind of run comes from the options' rows: the rendering modes need no
// display, in any order and together, except the bench with --window.
TEST(Options, RenderingModesNeedNoWindow) {
  struct Case {
    std::vector<const char*> Args;
    bool Scheduled, Window;
  };
  const Case cases[] = {
      {{"--window=2", "--glasses", "none", "--start", "5"}, false, true},
      {{"--frames", "f", "--fps", "30"}, true, false},
      {{"--capture", "a.mp4"}, true, false},
      {{"--bench"}, true, false},
      {{"--window", "--hash", "5", "--bench"}, true, true},
      {{"--bench", "--shot", "5", "a.png", "--window"}, true, true},
      {{"--help", "--hash", "5"}, true, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = {"quellbrand"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    RunOptions o;
    ASSERT_TRUE(ParseOptions(int(args.size()), args.data(), o).ok()) << c.Args[0];
    EXPECT_EQ(o.Scheduled(), c.Scheduled) << c.Args[0];
    EXPECT_EQ(o.UsesWindow(), c.Window) << c.Args[0];
  }
}

// --start as seconds, m:ss or a scene's name; --loop for playing; --glasses
// for playing and the picture files, never for hashes or the bench.
TEST(Options, ViewerOptions) {
  auto parse = [](std::vector<const char*> args, RunOptions& o) {
    args.insert(args.begin(), "quellbrand");
    return ParseOptions(int(args.size()), args.data(), o).ok();
  };
  struct Start {
    const char* When;
    uint64_t Position;
  };
  const Start starts[] = {
      {"0", 0},
      {"61", 61 * 176400},
      {"61.5", 2712150 * 4},
      {"1:01.5", 2712150 * 4},
      {"0:00.00001", 0},                 // below a sample: rounded down
      {"4:27.91", 26791ull * 1764},      // the script's last tick
      {"credits", 14501ull * 1764},      // a scene, from its fade-in
      {"Rock Field", 6000ull * 1764},
      {"belso2 fade out", 14401ull * 1764},  // a row of the bench's table
  };
  for (const Start& c : starts) {
    RunOptions o;
    ASSERT_TRUE(parse({"--start", c.When}, o)) << c.When;
    EXPECT_EQ(o.StartPosition, c.Position) << c.When;
    EXPECT_EQ(o.StartPosition % 4, 0u) << c.When;
  }
  RunOptions o;
  ASSERT_TRUE(parse({"--loop", "--glasses", "side-by-side"}, o));
  EXPECT_TRUE(o.Loop);
  EXPECT_EQ(o.View, Glasses::SideBySide);
  ASSERT_TRUE(parse({"--glasses", "none", "--start", "100", "--shot", "10000", "a.png", "--frames", "f"}, o));
  ASSERT_TRUE(parse({"--glasses", "red-cyan", "--capture", "show.mkv", "--start", "credits"}, o));
  ASSERT_TRUE(parse({"--glasses", "red-blue", "--hash", "5"}, o));  // red-blue is the picture as drawn
  ASSERT_TRUE(parse({"--glasses", "cross-eyed"}, o));
  EXPECT_EQ(o.View, Glasses::CrossEyed);
  EXPECT_EQ(o.Scale, Scaling::Sharp);  // the default
  ASSERT_TRUE(parse({"--scaling", "integer", "--window"}, o));
  EXPECT_EQ(o.Scale, Scaling::Integer);
  ASSERT_TRUE(parse({"--scaling", "nearest", "--bench", "--window"}, o));
  EXPECT_EQ(o.Scale, Scaling::Nearest);

  const std::vector<std::vector<const char*>> bad = {
      {"--start", "4:27.92"},  // after the script
      {"--start", "1:5"},      // m:ss
      {"--start", "1:60"},
      {"--start", "-1"},
      {"--start", "1.2.3"},
      {"--start", "1.1234567"},
      {"--start", "credit"},
      {"--start"},
      {"--start", "61", "--hash", "6000"},  // before the start
      {"--loop", "--bench"},
      {"--loop", "--shot", "5", "a.png"},
      {"--glasses", "anaglyph"},
      {"--glasses", "none", "--hash", "5"},
      {"--glasses", "none", "--bench"},
      {"--scaling", "smooth"},
      {"--scaling", "sharp", "--bench"},  // no window to fill
      {"--scaling", "integer", "--shot", "5", "a.png"},
  };
  for (const auto& args : bad) EXPECT_FALSE(parse(args, o)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
}

// --until ends a clip of --capture or --frames where --start's forms say,
// a scene's name meaning that scene's end; it is refused with the modes it
// does not apply to and where no frame of the schedule lies before it.
TEST(Options, UntilEndsAClip) {
  struct Case {
    std::vector<const char*> Args;
    uint64_t Until;       // when accepted
    const char* Message;  // nullptr: accepted
  };
  int32_t creditsEnd = 0;
  ASSERT_TRUE(TimelineEndOfName("credits", creditsEnd));
  EXPECT_EQ(creditsEnd, 15501);  // where the terrain's mark begins
  const Case cases[] = {
      {{"--capture", "a.mp4", "--until", "75"}, 75 * 176400, nullptr},
      {{"--frames", "f", "--start", "credits", "--until", "Credits"}, 15501ull * 1764, nullptr},
      {{"--capture", "a.webm", "--start", "1:00", "--until", "1:00.5"}, 60 * 176400 + 88200, nullptr},
      {{"--capture", "a.gif", "--until", "4:27.92"}, 26792ull * 1764, nullptr},  // to the end of the last tick
      {{"--until", "5"}, 0, "--until applies to --capture and --frames"},
      {{"--window", "--until", "5"}, 0, "--until applies to --capture and --frames"},
      {{"--frames", "f", "--hash", "5", "--until", "9"}, 0, "does not combine with --shot, --hash or --bench"},
      {{"--capture", "a.mp4", "--start", "10", "--until", "0:10"}, 0, "is not after --start 10"},
      {{"--capture", "a.mp4", "--start", "credits", "--until", "rock field"}, 0, "is not after --start credits"},
      {{"--capture", "a.mp4", "--until", "nowhere"}, 0, "--until takes seconds"},
      {{"--capture", "a.mp4", "--until", "4:28"}, 0, "is after the show's end"},
      {{"--frames", "f", "--fps", "1", "--start", "10.2", "--until", "10.5"}, 0, "no frame of the 1-per-second"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.Args;
    args.insert(args.begin(), "quellbrand");
    RunOptions o;
    const Status s = ParseOptions(int(args.size()), args.data(), o);
    const std::string shown = std::string(c.Args[0]) + " " + c.Args[c.Args.size() - 1];
    ASSERT_EQ(s.ok(), c.Message == nullptr) << shown << ": " << s.Message;
    if (c.Message) {
      EXPECT_EQ(s.Code, kExitUsage) << shown;
      EXPECT_NE(s.Message.find(c.Message), std::string::npos) << s.Message;
    } else {
      EXPECT_EQ(o.UntilPosition, c.Until) << shown;
    }
  }
}

// --help and the README list every option and every key while playing.
TEST(Options, HelpAndReadmeListEveryOptionAndKey) {
  std::ifstream file(std::string(QB_SOURCE_DIR) + "/README.md");
  const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(readme.empty());
  const std::string help = UsageText();
  for (int i = 0; i < OptionCount(); ++i) {
    std::string name = OptionName(i);
    if (name.back() == '=') name.pop_back();
    EXPECT_NE(help.find(name), std::string::npos) << name << " in --help";
    EXPECT_NE(readme.find("`" + name), std::string::npos) << name << " in the README";
  }
  int count = 0;
  const KeyHelp* keys = ViewerKeys(count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    EXPECT_NE(help.find(std::string("  ") + keys[i].Keys + " "), std::string::npos) << keys[i].Keys << " in --help";
    EXPECT_NE(readme.find(std::string("| ") + keys[i].Keys + " |"), std::string::npos) << keys[i].Keys << " in the README";
  }
}

TEST(Options, MessagesShowArgumentsOnOneLine) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--fro\nb"}, "unknown option: --fro\\x0ab"},
      {{"--shot", "1\x1b[2J", "a.png"}, "--shot: not a tick: 1\\x1b[2J"},
      {{"--hash", "1,\t2"}, "--hash: not a list of ticks: 1,\\x092"},
      {{"--capture", "v\r.avi"}, "--capture writes .mp4, .mkv, .mov, .webm or .gif files, not: v\\x0d.avi"},
      {{"--glasses", "red\x7f"}, "--glasses takes red-blue, red-cyan, green-magenta, amber-blue, none, side-by-side or cross-eyed, not: "
                                     "red\\x7f"},
      {{"--start", "1\n2"},
       "--start takes seconds (61.5), minutes and seconds (1:01.5) or a scene's name (as --bench names them: "
       "credits, rock field, ...), not: 1\\x0a2"},
      // Letters beyond ASCII stay as they are.
      {{"--capture", "caf\xc3\xa9.avi"},
       "--capture writes .mp4, .mkv, .mov, .webm or .gif files, not: caf\xc3\xa9.avi"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "quellbrand");
    RunOptions o;
    const Status s = ParseOptions(int(args.size()), args.data(), o);
    EXPECT_EQ(s.Code, kExitUsage) << c.message;
    EXPECT_EQ(s.Message, c.message);
  }
}

// I and H put the moment and the keys over the picture; pressed again, they go.
TEST(Viewer, InfoAndHelpOverlaysNameTheMomentAndListTheKeys) {
  ViewerReset();
  Display = DisplayState{};
  Show.Tick = 14700;
  Display.Input.Infos = 1;
  Display.Input.Helps = 1;
  ViewerAfterFrame();
  const std::string text = Display.Overlay;
  EXPECT_EQ(text.rfind("2:27.00 of 4:27.91   tick 14700\nscene: ", 0), 0u) << text;
  EXPECT_NE(text.find("glasses: red-blue\n"), std::string::npos) << text;
  int count = 0;
  const KeyHelp* keys = ViewerKeys(count);
  for (int i = 0; i < count; ++i) {
    std::string row = keys[i].Keys;
    row.resize(20, ' ');
    EXPECT_NE(text.find("\n" + row + keys[i].What + "\n"), std::string::npos) << keys[i].Keys << "\n" << text;
  }
  Display.Input.Infos = 1;
  Display.Input.Helps = 1;
  ViewerAfterFrame();
  EXPECT_STREQ(Display.Overlay, "");
  ViewerReset();
}

TEST(ClosePicture, IsTurnedTopDownThroughTheOpenPictureStorage) {
  std::vector<Pixel> close(kScreenPixels), open(kScreenPixels, 0);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) close[y * kScreenWidth + x] = Pixel(y << 16 | x);
  TurnClosePicture(close.data(), open.data());
  EXPECT_EQ(close[0], Pixel(479 << 16 | 0));
  EXPECT_EQ(close[479 * kScreenWidth + 5], Pixel(0 << 16 | 5));
  EXPECT_EQ(open, close);
}

TEST(Schedule, FramePositionsAndExactTicks) {
  EXPECT_EQ(SchedulePosition(1, 60), 2940u);
  EXPECT_EQ(SchedulePosition(60, 60), 176400u);
  EXPECT_EQ(SchedulePosition(7, 100), TickPosition(7));  // at 100 per second every tick is a frame
  EXPECT_EQ(SchedulePosition(1, 7), 25200u);
  EXPECT_EQ(TickPosition(26791), 26791u * 1764);
}

// The video's chapters follow the scenes from where it starts: the scene in
// progress begins at 0, the last ends a second after the script, or with a
// clip's last frame; a scene that begins after a clip's last frame has no
// chapter.
TEST(Schedule, ChaptersOfAShowStartedAnywhereAndOfClips) {
  struct Case {
    int32_t StartTick, UntilTick;  // -1: to the end
    int32_t Fps;
    size_t Count;
    const char* FirstTitle;
    double SecondStart;
    double ClipEnd;
  };
  const Case cases[] = {
      {0, -1, 60, 16, "intro crawl, star sky + planet", 30.60, 0},
      {15000, -1, 60, 5, "credits", 5.01, 0},
      {15001, -1, 60, 5, "credits", 5.00, 0},   // not on the 60 Hz schedule: the video starts at its next frame
      {25501, -1, 100, 1, "logo", 0, 0},
      // Credits from tick 14501 to its end (tick 15501, where the terrain
      // begins): at 30 per second the first frame is at 145.0333 s and the
      // last at 155.0 s, before the terrain's mark at 155.01 s.
      {14501, 15501, 30, 1, "credits", 0, 10.0},
      {14501, 15600, 100, 2, "credits", 10.0, 10.99},
      {3000, 3100, 20, 2, "intro crawl, star sky + planet", 0.60, 1.0},
  };
  for (const Case& c : cases) {
    const uint64_t until = c.UntilTick < 0 ? kToTheEnd : TickPosition(c.UntilTick);
    const std::vector<CaptureChapter> chapters = ShowChapters(TickPosition(c.StartTick), until, c.Fps);
    ASSERT_EQ(chapters.size(), c.Count) << c.StartTick;
    EXPECT_EQ(chapters.front().Title, c.FirstTitle) << c.StartTick;
    EXPECT_EQ(chapters.front().Start, 0) << c.StartTick;
    if (c.Count > 1) {
      EXPECT_NEAR(chapters[1].Start, c.SecondStart, 0.02) << c.StartTick;
    }
    for (size_t i = 1; i < chapters.size(); ++i) EXPECT_EQ(chapters[i].Start, chapters[i - 1].End) << c.StartTick;
    if (c.UntilTick >= 0) {
      EXPECT_NEAR(chapters.back().End, c.ClipEnd, 1e-9) << c.StartTick;
      continue;
    }
    // The video's end: the frame past the script (within two frames of
    // tick 26792), then the closing picture's second.
    const double past = (26792 - c.StartTick) / 100.0 + 1;
    EXPECT_GE(chapters.back().End, past - 0.01) << c.StartTick;
    EXPECT_LE(chapters.back().End, past + 2.0 / c.Fps) << c.StartTick;
  }
}

TEST(PngWriter, RoundTripsThroughLibpng) {
  // The presented picture, the eyes side by side, and the smallest.
  const std::pair<int, int> sizes[] = {{kScreenWidth, kScreenHeight}, {2 * kScreenWidth, kScreenHeight}, {1, 1}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const int pixels = width * height;
    std::vector<Pixel> picture(pixels);
    for (int i = 0; i < pixels; ++i) picture[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    const std::string path = test::ScratchPath("roundtrip.png");
    for (int pass = 0; pass < 2; ++pass) {  // the second write reuses the zlib stream
      const Status written = WritePng(picture.data(), width, height, path.c_str());
      ASSERT_TRUE(written.ok()) << written.Message;
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
      ASSERT_EQ(image.width, uint32_t(width));
      ASSERT_EQ(image.height, uint32_t(height));
      image.format = PNG_FORMAT_RGB;
      std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
      ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
      for (int i = 0; i < pixels; ++i) {
        ASSERT_EQ(rgb[3 * i + 0], PixelRed(picture[i]));
        ASSERT_EQ(rgb[3 * i + 1], PixelGreen(picture[i]));
        ASSERT_EQ(rgb[3 * i + 2], PixelBlue(picture[i]));
      }
      picture[pixels / 2] ^= 0x00FFFFFF;
    }
  }
  std::vector<Pixel> picture(2 * kScreenPixels, 0);
  const Status failed = WritePng(picture.data(), kScreenWidth, kScreenHeight, "/nonexistent-dir/x.png");
  EXPECT_EQ(failed.Code, kExitOutput);
  EXPECT_NE(failed.Message.find("/nonexistent-dir/x.png"), std::string::npos);
  for (const auto& [width, height] : {std::pair{2 * kScreenWidth + 1, kScreenHeight}, std::pair{kScreenWidth, 481},
                                      std::pair{0, 1}}) {
    const Status refused = WritePng(picture.data(), width, height, "refused.png");
    EXPECT_EQ(refused.Code, kExitOutput) << width << "x" << height;
  }
}

TEST(PictureHash, SeesColourButNotTheDepthByte) {
  std::vector<Pixel> a(kScreenPixels, 0x00102030u), b(kScreenPixels, 0xFF102030u);
  EXPECT_EQ(PictureHash(a.data()), PictureHash(b.data()));
  b[kScreenPixels - 1] ^= 1;
  EXPECT_NE(PictureHash(a.data()), PictureHash(b.data()));
}

}  // namespace
}  // namespace qb
