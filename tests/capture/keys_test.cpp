// The player's two comfort keys on the SDL backend (SDL's offscreen video
// driver, no X server): F12 hands the presented picture to the screenshot
// writer once per press, Alt+Enter switches between fullscreen and window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display/display.h"

namespace qb {
namespace {

struct Shots {
  int Count;
  const Pixel* Last;
};
Shots Taken;

void TakeShot(const Pixel* picture) {
  ++Taken.Count;
  Taken.Last = picture;
}

class ComfortKeys : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "SDL video is not run under the sanitizers";
#endif
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    RasterInit();
    DisplayOptions o = DefaultDisplayOptions();
    o.Windowed = true;
    o.WindowScale = 1;
    o.Screenshot = TakeShot;
    DisplayConfigure(o);
    if (const Status s = DisplayOpen(640, 480); !s.ok()) GTEST_SKIP() << "no SDL video here: " << s.Message;
    Taken = Shots{};
  }
  void TearDown() override { DisplayClose(); }
  void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
  }
};

TEST_F(ComfortKeys, F12SavesThePicturePresentedAfterItOncePerPress) {
  std::vector<Pixel> first(kScreenPixels, 1), second(kScreenPixels, 2);
  PresentPicture(first.data());
  EXPECT_EQ(Taken.Count, 0);
  Key(SDLK_F12);
  PresentPicture(second.data());  // the pump sees F12, then this picture is shown
  EXPECT_EQ(Taken.Count, 1);
  EXPECT_EQ(Taken.Last, second.data());
  Key(SDLK_F12, KMOD_NONE, 1);  // held down: the key repeats, no more shots
  PresentPicture(first.data());
  PresentPicture(first.data());
  EXPECT_EQ(Taken.Count, 1);
  EXPECT_EQ(Display.QuitRequested, 0);
}

TEST_F(ComfortKeys, AltEnterSwitchesBetweenFullscreenAndTheWindow) {
  SDL_Window* window = nullptr;  // the display's one window, whatever its id
  for (Uint32 id = 1; id < 256 && !window; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  auto fullscreen = [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
  ASSERT_FALSE(fullscreen());
  Key(SDLK_RETURN);  // Enter alone does nothing
  PumpMessages();
  EXPECT_FALSE(fullscreen());
  EXPECT_TRUE(Display.Options.Windowed);

  Key(SDLK_RETURN, KMOD_LALT);
  PumpMessages();
  EXPECT_TRUE(fullscreen());
  EXPECT_FALSE(Display.Options.Windowed);
  PresentPicture(Raster.ScreenBuffer);  // still presents
  EXPECT_EQ(Display.FramesPresented, 1u);

  Key(SDLK_RETURN, KMOD_RALT);
  PumpMessages();
  EXPECT_FALSE(fullscreen());
  EXPECT_TRUE(Display.Options.Windowed);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 640);  // back at the window's own scale
  EXPECT_EQ(h, 480);
}

}  // namespace
}  // namespace qb
