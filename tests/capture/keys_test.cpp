// The player's keys on the SDL backend (SDL's offscreen video driver, no X
// server): F12 hands the presented picture to the screenshot writer once per
// press, Alt+Enter switches between fullscreen and window, G cycles the
// glasses, and the viewer's controls are counted for the show loop.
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
  int32_t Width;
  std::vector<Pixel> Copy;
};
Shots Taken;

void TakeShot(const Pixel* picture, int32_t width) {
  ++Taken.Count;
  Taken.Last = picture;
  Taken.Width = width;
  Taken.Copy.assign(picture, picture + size_t(width) * kScreenHeight);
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
  EXPECT_EQ(Taken.Last, second.data());  // red-blue: the picture itself
  EXPECT_EQ(Taken.Width, kScreenWidth);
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

// G steps through the glasses; the screenshot is the picture as they show it
// (side by side 1280 wide), never with the overlay over it.
TEST_F(ComfortKeys, GCyclesTheGlassesAndTheScreenshotFollows) {
  std::vector<Pixel> picture(kScreenPixels);
  for (int i = 0; i < kScreenPixels; ++i) picture[i] = MakePixel(uint8_t(i), uint8_t(i >> 3), uint8_t(i >> 7), 0);
  SetOverlay("time 1:23.45");
  for (int step = 1; step <= kGlassesModes; ++step) {  // every mode, and back to red-blue
    const Glasses want = Glasses(step % kGlassesModes);
    Key(SDLK_g);
    Key(SDLK_F12);
    PresentPicture(picture.data());
    ASSERT_EQ(Display.View, want);
    ASSERT_EQ(Taken.Width, GlassesWidth(want)) << GlassesName(want);
    std::vector<Pixel> mapped(size_t(GlassesWidth(want)) * kScreenHeight);
    ApplyGlasses(want, picture.data(), mapped.data());
    EXPECT_TRUE(Taken.Copy == mapped) << GlassesName(want);
  }
  Key(SDLK_g, KMOD_NONE, 1);  // held: no more steps
  PumpMessages();
  EXPECT_EQ(Display.View, Glasses::RedBlue);
  SetOverlay("");
}

// The controls are counted until the loop takes them; held, only the seeks
// repeat. The key that ends the key wait starts the show and nothing else.
TEST_F(ComfortKeys, ViewerKeysAreCountedUntilTakenAndTheStartingKeyIsNotOne) {
  struct Press {
    SDL_Keycode Key;
    Uint8 Repeat;
  };
  const Press presses[] = {
      {SDLK_SPACE, 0},  {SDLK_SPACE, 1},     {SDLK_RIGHT, 0},     {SDLK_RIGHT, 1},    {SDLK_RIGHT, 1},
      {SDLK_LEFT, 0},   {SDLK_PAGEDOWN, 0},  {SDLK_PAGEUP, 0},    {SDLK_PAGEUP, 0},   {SDLK_HOME, 0},
      {SDLK_i, 0},      {SDLK_F1, 0},        {SDLK_h, 0},         {SDLK_h, 1},        {SDLK_m, 0},
      {SDLK_m, 1},      {SDLK_UP, 0},        {SDLK_UP, 1},        {SDLK_DOWN, 0},     {SDLK_PERIOD, 0},
      {SDLK_PERIOD, 1}, {SDLK_COMMA, 0},     {SDLK_AUDIOPLAY, 0}, {SDLK_AUDIONEXT, 0}, {SDLK_AUDIOPREV, 0},
      {SDLK_AUDIOMUTE, 0}, {SDLK_AUDIOFASTFORWARD, 0}};
  for (const Press& p : presses) Key(p.Key, KMOD_NONE, p.Repeat);
  PumpMessages();
  ViewerInput in = TakeViewerInput();
  EXPECT_EQ(in.Pauses, 1 + 1);                 // Space, the play key
  EXPECT_EQ(in.SeekSteps, 3 - 1 + 1);          // ... and fast forward
  EXPECT_EQ(in.SceneSteps, 1 - 2 + 1 - 1);     // ... and next, previous
  EXPECT_EQ(in.Homes, 1);
  EXPECT_EQ(in.Infos, 1);
  EXPECT_EQ(in.Helps, 2);
  EXPECT_EQ(in.Mutes, 1 + 1);                  // M once however long held, the mute key
  EXPECT_EQ(in.VolumeSteps, 2 - 1);            // held, the volume repeats
  EXPECT_EQ(in.FrameSteps, 2 - 1);             // and so do the frame steps
  EXPECT_EQ(in.SetPaused, kNotAsked);
  Key(SDLK_AUDIOSTOP);
  PumpMessages();
  EXPECT_EQ(TakeViewerInput().SetPaused, 1) << "the stop key pauses";
  in = TakeViewerInput();
  EXPECT_EQ(in.Pauses + in.SeekSteps + in.SceneSteps + in.Homes + in.Infos + in.Helps + in.Mutes + in.VolumeSteps +
                in.FrameSteps,
            0)
      << "taken once";
  EXPECT_EQ(Display.QuitRequested, 0);

  RememberKeyboard();
  Key(SDLK_SPACE);  // starts the show ...
  WaitForKeyChange();
  PumpMessages();
  EXPECT_EQ(TakeViewerInput().Pauses, 0) << "... without pausing it";
  Key(SDLK_SPACE);
  PumpMessages();
  EXPECT_EQ(TakeViewerInput().Pauses, 1);
}

// The mouse on the control bar, through the window's scaling: a click ends
// the key wait and does nothing more; then a press on the bar's play button
// pauses, wherever the window's size puts the button.
TEST_F(ComfortKeys, TheMouseStartsTheShowAndPressesTheBarsButtonsThroughTheScaling) {
  Display.Options.Controls = true;
  auto button = [](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  };
  const BarLayout& l = TheBarLayout();
  const int px = l.Play.X + l.Play.W / 2, py = l.Play.Y + l.Play.H / 2;
  std::vector<Pixel> picture(kScreenPixels, 0);
  PresentPicture(picture.data());
  RememberKeyboard();
  button(SDL_MOUSEBUTTONDOWN, px, py);
  button(SDL_MOUSEBUTTONUP, px, py);
  WaitForKeyChange();  // the click ends it ...
  PresentPicture(picture.data());
  EXPECT_EQ(TakeViewerInput().Pauses, 0) << "... and only starts the show";

  SDL_Window* window = nullptr;
  for (Uint32 id = 1; id < 256 && !window; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  struct Size {
    int W, H;
  };
  for (const Size s : {Size{640, 480}, Size{1280, 960}, Size{1000, 600}}) {
    SDL_SetWindowSize(window, s.W, s.H);
    PresentPicture(picture.data());  // laid out for the new size
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const ScalingPlan plan = PlanScaling(Scaling::Sharp, w, h, kScreenWidth);
    const int x = plan.Dest.X + (px * plan.Dest.W + plan.Dest.W / 2) / kScreenWidth;
    const int y = plan.Dest.Y + (py * plan.Dest.H + plan.Dest.H / 2) / kScreenHeight;
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = x;
    move.motion.y = y;
    SDL_PushEvent(&move);  // the bar shows as the mouse comes
    button(SDL_MOUSEBUTTONDOWN, x, y);
    button(SDL_MOUSEBUTTONUP, x, y);
    PumpMessages();
    EXPECT_EQ(TakeViewerInput().Pauses, 1) << w << "x" << h << " at " << x << "," << y;
  }
}

}  // namespace
}  // namespace qb
