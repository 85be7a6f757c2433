#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"

namespace qb {
namespace {

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

TEST(PixelConversion, SixteenBitFormatsTruncateEachChannel) {
  struct Case {
    uint8_t R, G, B;
    uint16_t V565, V555;
  };
  const Case cases[] = {
      {255, 255, 255, 0xFFFF, 0x7FFF},
      {7, 3, 7, 0x0000, 0x0000},       // below one step of every channel
      {8, 4, 8, 0x0821, 0x0401},       // exactly one step of each (green: 4 in 5-6-5, 8 in 5-5-5)
      {0, 7, 0, 0x0020, 0x0000},       // green 7: a step in 5-6-5, none in 5-5-5
      {255, 0, 0, 0xF800, 0x7C00},
      {0, 0, 255, 0x001F, 0x001F},
  };
  for (const Case& c : cases) {
    const Pixel p = MakePixel(c.B, c.G, c.R, 0xAB);
    EXPECT_EQ(Pixel565(p), c.V565) << int(c.R) << "," << int(c.G) << "," << int(c.B);
    EXPECT_EQ(Pixel555(p), c.V555) << int(c.R) << "," << int(c.G) << "," << int(c.B);
  }
}

// Every variant writes exactly its row bytes at the given pitch and leaves the
// padding after each row alone, for the picture and for the eyes side by side.
TEST(PixelConversion, VariantsHonourThePitchAndTheirByteLayout) {
  std::vector<Pixel> picture(kMaxGlassesPixels);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xA0000000u | uint32_t(i * 2654435761u >> 8);
  struct Case {
    PresentRoutine Routine;
    int Bytes;
  };
  const Case cases[] = {{Present32, 4}, {PresentRgba, 4}, {Present24, 3}, {Present565, 2}, {Present555, 2}};
  for (const int width : {kScreenWidth, 2 * kScreenWidth}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(width) + " wide, " + std::to_string(c.Bytes) + " bytes");
      const int pitch = width * c.Bytes + 12;
      std::vector<uint8_t> surface(size_t(pitch) * kScreenHeight, 0xEE);
      c.Routine(picture.data(), width, surface.data(), pitch);
      for (int y : {0, 239, 479}) {
        const uint8_t* row = surface.data() + size_t(y) * pitch;
        for (int x : {0, 1, 333, 639, width - 1}) {
          const Pixel p = picture[size_t(y) * width + x];
          const uint8_t* at = row + x * c.Bytes;
          if (c.Routine == PresentRgba) {
            const uint8_t rgba[4] = {PixelRed(p), PixelGreen(p), PixelBlue(p), 0xFF};  // opaque whatever the depth
            EXPECT_EQ(std::memcmp(at, rgba, 4), 0) << "pixel " << x << "," << y;
          } else if (c.Bytes == 4) {
            Pixel v;
            std::memcpy(&v, at, 4);
            EXPECT_EQ(v, p);  // the depth byte goes along
          } else if (c.Bytes == 3) {
            EXPECT_EQ(at[0], PixelBlue(p));
            EXPECT_EQ(at[1], PixelGreen(p));
            EXPECT_EQ(at[2], PixelRed(p));
          } else {
            uint16_t v;
            std::memcpy(&v, at, 2);
            EXPECT_EQ(v, c.Routine == Present565 ? Pixel565(p) : Pixel555(p));
          }
        }
        for (int k = width * c.Bytes; k < pitch; ++k) ASSERT_EQ(row[k], 0xEE) << "padding of row " << y;
      }
    }
  }
}

TEST(DoubleToScreen, WritesTwoByTwoBlocksIntoTheMiddleRowsOnly) {
  std::vector<Pixel> source(kWorkPixels);
  for (int i = 0; i < kWorkPixels; ++i) source[i] = Pixel(i + 1);
  std::vector<Pixel> screen(kScreenPixels, 0x12345678u);
  DoubleToScreen(source.data(), screen.data());
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const Pixel got = screen[y * kScreenWidth + x];
      if (y < 40 || y >= 440) {
        ASSERT_EQ(got, 0x12345678u) << x << "," << y;
      } else {
        ASSERT_EQ(got, source[(y - 40) / 2 * kWorkWidth + x / 2]) << x << "," << y;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Mode order
// ---------------------------------------------------------------------------

struct FakeDisplay {
  std::vector<int32_t> Accepts;
  uint32_t Mask16;
  std::vector<int32_t> Tried;
};

bool FakeProbe(int32_t bits, uint32_t* mask, void* context) {
  auto* d = static_cast<FakeDisplay*>(context);
  d->Tried.push_back(bits);
  *mask = bits == 16 ? d->Mask16 : 0xFFFFFF;
  for (int32_t b : d->Accepts)
    if (b == bits) return true;
  return false;
}

TEST(DisplayModeOrder, TriesThirtyTwoThenTwentyFourThenSixteen) {
  struct Case {
    std::vector<int32_t> Accepts;
    uint32_t Mask16;
    int32_t Bits;
    PresentRoutine Routine;
    std::vector<int32_t> Tried;
  };
  const Case cases[] = {
      {{32, 24, 16}, 0xFFFF, 32, Present32, {32}},
      {{24, 16}, 0xFFFF, 24, Present24, {32, 24}},
      {{16}, 0xFFFF, 16, Present565, {32, 24, 16}},  // red mask 0xF800 has bit 15
      {{16}, 0x7FFF, 16, Present555, {32, 24, 16}},
      {{}, 0xFFFF, 0, PresentNone, {32, 24, 16}},
  };
  for (const Case& c : cases) {
    FakeDisplay d{c.Accepts, c.Mask16, {}};
    const DisplayMode m = ChooseDisplayMode(32, FakeProbe, &d);
    EXPECT_EQ(m.Bits, c.Bits);
    EXPECT_EQ(m.Routine, c.Routine);
    EXPECT_EQ(d.Tried, c.Tried);
  }
}

// ---------------------------------------------------------------------------
// Backends
// ---------------------------------------------------------------------------

struct Captured {
  int Count = 0;
  Pixel First = 0, Middle = 0;
};

void Capture(const Pixel* picture, void* context) {
  auto* c = static_cast<Captured*>(context);
  ++c->Count;
  c->First = picture[0];
  c->Middle = picture[240 * kScreenWidth + 320];
}

TEST(HeadlessDisplay, PresentScreenDoublesIntoTheScreenBufferAndHandsItOver) {
  RasterInit();
  Captured got;
  DisplayOptions o = DefaultDisplayOptions();
  o.Backend = DisplayBackend::Headless;
  o.FrameSink = Capture;
  o.SinkContext = &got;
  DisplayConfigure(o);
  ASSERT_TRUE(DisplayOpen(640, 480).ok());
  std::vector<Pixel> work(kWorkPixels, 0xFF102030u);
  PresentScreen(work.data());
  EXPECT_EQ(got.Count, 1);
  EXPECT_EQ(got.First, 0u);  // the bar above
  EXPECT_EQ(got.Middle, 0xFF102030u);
  DisplayClose();
}

// The SDL backend on SDL's offscreen video driver: no X server needed.
class SdlDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // SDL's video start-up loads the system's GL stack, whose leaks
    // LeakSanitizer reports against modules already unloaded.
    GTEST_SKIP() << "SDL video is not run under the sanitizers";
#endif
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL's own software renderer: no GL driver is loaded (and none leaks).
    setenv("SDL_RENDER_DRIVER", "software", 1);
    RasterInit();
  }
  void TearDown() override { DisplayClose(); }
  void Open(int32_t firstBits, bool force555) {
    DisplayOptions o = DefaultDisplayOptions();
    o.Windowed = true;
    o.WindowScale = 1;
    o.FirstBits = firstBits;
    o.Force555 = force555;
    DisplayConfigure(o);
    if (const Status s = DisplayOpen(640, 480); !s.ok()) GTEST_SKIP() << "no SDL video here: " << s.Message;
  }
  void Push(Uint8 windowEvent) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = windowEvent;
    SDL_PushEvent(&e);
  }
};

TEST_F(SdlDisplayTest, FirstBitsPickTheTextureFormat) {
  struct Case {
    int32_t First;
    bool Force555;
    int32_t Bits;
    PresentRoutine Routine;
  };
  for (const Case& c : {Case{32, false, 32, Present32}, Case{24, false, 24, Present24},
                        Case{16, false, 16, Present565}, Case{16, true, 16, Present555}}) {
    Open(c.First, c.Force555);
    EXPECT_EQ(Display.DisplayBits, c.Bits);
    EXPECT_EQ(Display.Present, c.Routine);
    PresentPicture(Raster.ScreenBuffer);
    EXPECT_EQ(Display.FramesPresented, 1u);
    DisplayClose();
  }
}

TEST_F(SdlDisplayTest, EscapeRequestsQuitAndMinimisingPausesThePresentation) {
  Open(32, false);
  PresentPicture(Raster.ScreenBuffer);
  ASSERT_EQ(Display.AppActive, 1);
  const uint64_t shown = Display.FramesPresented;

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_SPACE;
  SDL_PushEvent(&key);
  PumpMessages();
  EXPECT_EQ(Display.QuitRequested, 0);  // other keys do nothing

  Push(SDL_WINDOWEVENT_MINIMIZED);
  PresentPicture(Raster.ScreenBuffer);
  EXPECT_EQ(Display.AppActive, 0);
  EXPECT_EQ(Display.FramesPresented, shown);  // nothing drawn while minimised

  Push(SDL_WINDOWEVENT_RESTORED);
  key.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&key);
  PresentPicture(Raster.ScreenBuffer);
  EXPECT_EQ(Display.QuitRequested, 1);
  EXPECT_EQ(Display.FramesPresented, shown + 1);
}

// Closing the window asks the program to end at once, wherever it is, and
// nothing is presented after it: a request while the window is being made
// (the backend's first pump), during the preparation (looked for without
// taking the keys queued for the key wait), in the key wait (which returns
// without a key) and in the show (the pump before a picture).
TEST_F(SdlDisplayTest, AClosingWindowEndsEveryPhaseAndNothingIsPresentedAfter) {
  enum class Phase { Creation, Preparation, KeyWait, Show };
  const std::pair<Phase, const char*> phases[] = {{Phase::Creation, "the window's creation"},
                                                  {Phase::Preparation, "the preparation"},
                                                  {Phase::KeyWait, "the key wait"},
                                                  {Phase::Show, "the show"}};
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_a;
  for (const auto& [phase, name] : phases) {
    SCOPED_TRACE(name);
    if (phase == Phase::Creation) {
      ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
      SDL_PushEvent(&quit);
    }
    Open(32, false);
    if (phase == Phase::Creation) SDL_QuitSubSystem(SDL_INIT_EVENTS);  // the display holds its own
    if (phase != Phase::Creation) {
      PresentPicture(Raster.ScreenBuffer);
      ASSERT_EQ(Display.CloseRequested, 0);
      RememberKeyboard();
      if (phase == Phase::Preparation) SDL_PushEvent(&key);
      SDL_PushEvent(&quit);
    }
    const uint64_t presented = Display.FramesPresented;
    switch (phase) {
      case Phase::Creation: break;
      case Phase::Preparation:
        EXPECT_TRUE(WatchForClose());
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP), 1) << "the key was taken";
        break;
      case Phase::KeyWait: WaitForKeyChange(); break;  // returns at once
      case Phase::Show: break;
    }
    PresentPicture(Raster.ScreenBuffer);
    EXPECT_EQ(Display.CloseRequested, 1);
    EXPECT_EQ(Display.QuitRequested, 1);
    EXPECT_EQ(Display.FramesPresented, presented) << "presented after the close request";
    DisplayClose();
  }
}

// Without SDL_VIDEODRIVER naming it, a driver that shows nothing is what SDL
// falls back to where it finds no display: refused, or the key wait would
// wait for a key nobody can press. Named (in any case, alone or in a list),
// it is taken.
TEST_F(SdlDisplayTest, AnInvisibleDriverIsTakenOnlyWhenNamed) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (const char* named : {"OFFSCREEN", "x11,offscreen"}) {
    setenv("SDL_VIDEODRIVER", named, 1);
    Open(32, false);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen") << named;
    DisplayClose();
  }
  unsetenv("SDL_VIDEODRIVER");
  DisplayOptions o = DefaultDisplayOptions();
  o.Windowed = true;
  DisplayConfigure(o);
  const Status s = DisplayOpen(640, 480);
  const std::string driver = s.ok() ? SDL_GetCurrentVideoDriver() : "";
  if (s.ok() && driver != "offscreen" && driver != "dummy" && driver != "evdev")
    GTEST_SKIP() << "SDL found a display here without DISPLAY: " << driver;
  EXPECT_EQ(s.Code, kExitNoDisplay) << "played on SDL's " << driver << " driver";
  EXPECT_NE(s.Message.find("offscreen video driver, which shows nothing"), std::string::npos) << s.Message;
}

// A window scale the desktop cannot hold is brought down to the largest it
// can (never below 1); without one, the largest that leaves the panels room.
TEST_F(SdlDisplayTest, TheWindowScaleIsTheLargestTheDesktopHolds) {
  SDL_InitSubSystem(SDL_INIT_VIDEO);
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  const int fits = std::max(1, std::min(usable.w / 640, usable.h / 480));
  const int fitsWithPanels = std::max(1, std::min((usable.w - 64) / 640, (usable.h - 64) / 480));
  const std::pair<int32_t, int32_t> cases[] = {{16, fits}, {1, 1}, {fits, fits}, {0, fitsWithPanels}};
  for (const auto& [asked, made] : cases) {
    DisplayOptions o = DefaultDisplayOptions();
    o.Windowed = true;
    o.WindowScale = asked;
    DisplayConfigure(o);
    ASSERT_TRUE(DisplayOpen(640, 480).ok());
    EXPECT_EQ(Display.WindowScale, made) << "--window=" << asked << " on " << usable.w << "x" << usable.h;
    DisplayClose();
  }
}

TEST_F(SdlDisplayTest, TheKeyWaitEndsOnAKeyQueuedDuringThePreparation) {
  Open(32, false);
  PresentPicture(Raster.ScreenBuffer);
  RememberKeyboard();
  SDL_Event key{};
  key.type = SDL_KEYUP;  // a release counts as much as a press
  key.key.keysym.sym = SDLK_a;
  SDL_PushEvent(&key);
  WaitForKeyChange();  // returns at once
  // The key stays queued for the show's first pump.
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP), 1);
}

}  // namespace
}  // namespace qb
