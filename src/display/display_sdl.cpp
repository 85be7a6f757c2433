// The SDL2 backend: one window (fullscreen on the desktop's own mode, or a
// window at a whole-number scale), a renderer with vsync, one streaming
// texture whose pixel format stands for the display mode of the mode order,
// and for sharp scaling a render target it is enlarged into.
//
// Platform mapping: the window class and window become an SDL window titled
// as the original; SetDisplayMode's depth order becomes the texture formats
// XRGB8888 / BGR24 / RGB565 / RGB555; Lock/Unlock/Flip become
// SDL_LockTexture / SDL_UnlockTexture / SDL_RenderPresent; the retrace wait
// is vsync, with a pacer at the display's refresh rate where vsync does not
// block (a bare X server, the software renderer); the message pump and its
// handler are SDL_PollEvent and HandleEvent below.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "display/display_local.h"

namespace qb {

namespace {

constexpr int kDefaultRefreshHz = 60;
constexpr double kVsyncBlockedShare = 0.75;  // a present that took this much of a period waited for vsync
constexpr int kInactiveSleepMs = 1;           // what a present does while the window is inactive
constexpr int kKeyWaitPollMs = 5;
constexpr int64_t kKeyWaitRedrawNs = 250000000;  // keep the opening picture on screen while waiting
constexpr int kWindowMarginPixels = 64;           // room left for the desktop's panels at the auto scale
// SDL's video drivers that show nothing. SDL falls back to the first where
// it finds no display (no DISPLAY, or one that cannot be reached), and the
// key wait would then wait for a key nobody can press: they are taken only
// when SDL_VIDEODRIVER names them.
constexpr std::string_view kInvisibleDrivers[] = {"offscreen", "dummy", "evdev"};

struct SdlDisplay {
  SDL_Window* Window;
  SDL_Renderer* Renderer;
  SDL_Texture* Texture;
  bool VideoStarted;
  bool Visible;
  bool Minimized;
  bool Focused;
  int64_t FramePeriodNs;
  int64_t LastPresentNs;
  int RememberedKeyEvents;
  bool ScreenshotWanted;  // F12 seen: the next picture presented is saved
  uint32_t TextureFormat;  // the mode order's choice
  int32_t TextureWidth;    // 640, or 1280 side by side
  // The key that ended the key wait is still queued: it starts the show and
  // does nothing else (Escape apart, which still ends it).
  bool ControlsSwallowed;
  bool KeyWaitOver;          // the key wait has ended (the hint goes)
  bool CursorShown;
  ScalingPlan Plan;          // of the last picture put on the output
  SDL_Texture* Enlarged;     // sharp scaling's whole-number enlargement, a render target
  int32_t EnlargedWidth, EnlargedHeight;
};
SdlDisplay Sdl;

int64_t NowNs() {
  return int64_t(SDL_GetPerformanceCounter() * 1000000000.0 / double(SDL_GetPerformanceFrequency()));
}

Status Failed(const char* what) { return Status{kExitNoDisplay, std::string(what) + ": " + SDL_GetError()}; }

void UpdateActive() {
  // In a window the show keeps playing behind other windows; fullscreen it
  // pauses when the user switches away, as the original did.
  const bool focusOk = Display.Options.Windowed || Sdl.Focused;
  Display.AppActive = (Sdl.Visible && !Sdl.Minimized && focusOk) ? 1 : 0;
}

void SdlClose() {
  if (Sdl.Enlarged) SDL_DestroyTexture(Sdl.Enlarged);
  if (Sdl.Texture) SDL_DestroyTexture(Sdl.Texture);
  if (Sdl.Renderer) SDL_DestroyRenderer(Sdl.Renderer);
  if (Sdl.Window) SDL_DestroyWindow(Sdl.Window);
  if (Sdl.VideoStarted) {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  Sdl = SdlDisplay{};
}

int WindowScale();

// Alt+Enter: fullscreen on the desktop's own mode <-> a window at the
// whole-number scale, set up as SdlOpen sets up each.
void ToggleFullscreen() {
  if (Display.Options.Windowed) {
    SDL_Rect desktop{};
    const int index = SDL_GetWindowDisplayIndex(Sdl.Window);
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &desktop) == 0) {
      // Covering the desktop borderless, where no window manager acts on the request.
      SDL_SetWindowBordered(Sdl.Window, SDL_FALSE);
      SDL_SetWindowPosition(Sdl.Window, desktop.x, desktop.y);
      SDL_SetWindowSize(Sdl.Window, desktop.w, desktop.h);
    }
    SDL_SetWindowFullscreen(Sdl.Window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    Display.Options.Windowed = false;
  } else {
    SDL_SetWindowFullscreen(Sdl.Window, 0);
    SDL_SetWindowBordered(Sdl.Window, SDL_TRUE);
    const int scale = WindowScale();
    SDL_SetWindowSize(Sdl.Window, kScreenWidth * scale, kScreenHeight * scale);
    SDL_SetWindowPosition(Sdl.Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    Display.Options.Windowed = true;
  }
  UpdateActive();
}

// The viewer's keys, the media keys among them; false for any other.
bool ViewerKeyOf(SDL_Keycode code, ViewerKey& key) {
  switch (code) {
    case SDLK_SPACE:
    case SDLK_AUDIOPLAY: key = ViewerKey::Pause; return true;
    case SDLK_AUDIOSTOP: key = ViewerKey::Stop; return true;
    case SDLK_RIGHT:
    case SDLK_AUDIOFASTFORWARD: key = ViewerKey::Forward; return true;
    case SDLK_LEFT:
    case SDLK_AUDIOREWIND: key = ViewerKey::Back; return true;
    case SDLK_PAGEDOWN:
    case SDLK_AUDIONEXT: key = ViewerKey::NextScene; return true;
    case SDLK_PAGEUP:
    case SDLK_AUDIOPREV: key = ViewerKey::PreviousScene; return true;
    case SDLK_HOME: key = ViewerKey::Home; return true;
    case SDLK_PERIOD: key = ViewerKey::FrameForward; return true;
    case SDLK_COMMA: key = ViewerKey::FrameBack; return true;
    case SDLK_UP: key = ViewerKey::Louder; return true;
    case SDLK_DOWN: key = ViewerKey::Softer; return true;
    case SDLK_m:
    case SDLK_AUDIOMUTE:
    case SDLK_MUTE: key = ViewerKey::Mute; return true;
    case SDLK_i: key = ViewerKey::Info; return true;
    case SDLK_F1:
    case SDLK_h: key = ViewerKey::Help; return true;
    case SDLK_g: key = ViewerKey::Glasses; return true;
    default: return false;
  }
}

// A point of the window (points, not pixels on a high-DPI screen) in
// pixels of the presented picture, through the letterbox and the scaling.
PicturePoint PictureAt(int32_t x, int32_t y) {
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(Sdl.Window, &ww, &wh);
  SDL_GetRendererOutputSize(Sdl.Renderer, &ow, &oh);
  const int32_t ox = ww > 0 ? int32_t(int64_t(x) * ow / ww) : x;
  const int32_t oy = wh > 0 ? int32_t(int64_t(y) * oh / wh) : y;
  return OutputToPicture(Sdl.Plan.Dest, Sdl.TextureWidth, ox, oy);
}

void HandleMouse(const SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION) {
    const PicturePoint p = PictureAt(e.motion.x, e.motion.y);
    BarMouseMove(p.X, p.Y, p.Inside, NowNs());
  } else if (e.button.button == SDL_BUTTON_LEFT && e.type == SDL_MOUSEBUTTONDOWN) {
    const PicturePoint p = PictureAt(e.button.x, e.button.y);
    if (BarMousePress(p.X, p.Y, p.Inside, e.button.clicks, NowNs()) == BarAction::Fullscreen) ToggleFullscreen();
  } else if (e.button.button == SDL_BUTTON_LEFT && e.type == SDL_MOUSEBUTTONUP) {
    BarMouseRelease(NowNs());
  }
}

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      RequestClose();
      break;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_ESCAPE) Display.QuitRequested = 1;
      // The key that ended the key wait only starts the show, but for the
      // help, which the opening picture's hint offers.
      if (ViewerKey key; ViewerKeyOf(e.key.keysym.sym, key) && (!Sdl.ControlsSwallowed || key == ViewerKey::Help))
        ViewerKeyDown(key, e.key.repeat != 0);
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_F12) Sdl.ScreenshotWanted = true;
      if ((e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) ||
          (e.key.keysym.sym == SDLK_f && !Sdl.ControlsSwallowed))
        ToggleFullscreen();
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Not before the show (the window's first events include the mouse
      // over it), nor the click that ended the key wait, which only starts it.
      if (Display.Options.Controls && Sdl.KeyWaitOver && !Sdl.ControlsSwallowed) HandleMouse(e);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
          Sdl.Visible = true;
          break;
        case SDL_WINDOWEVENT_HIDDEN: Sdl.Visible = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: Sdl.Minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          Sdl.Minimized = false;
          Sdl.Visible = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: Sdl.Focused = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Sdl.Focused = false; break;
        case SDL_WINDOWEVENT_LEAVE: BarMouseLeave(); break;
        default: break;
      }
      UpdateActive();
      break;
    default: break;
  }
}

void SdlPump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  Sdl.ControlsSwallowed = false;
}

uint32_t TextureFormatFor(int32_t bits) {
  switch (bits) {
    case 32: return SDL_PIXELFORMAT_XRGB8888;
    case 24: return SDL_PIXELFORMAT_BGR24;
    case 16: return Display.Options.Force555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
    default: return SDL_PIXELFORMAT_UNKNOWN;
  }
}

// One step of the mode order: a streaming texture in that depth's format.
bool TryMode(int32_t bits, uint32_t* colourMask, void*) {
  const uint32_t format = TextureFormatFor(bits);
  if (format == SDL_PIXELFORMAT_UNKNOWN) return false;
  if (Sdl.Texture) SDL_DestroyTexture(Sdl.Texture);
  Sdl.Texture = SDL_CreateTexture(Sdl.Renderer, format, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (!Sdl.Texture) return false;
  Sdl.TextureFormat = format;
  Sdl.TextureWidth = kScreenWidth;
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a);
  *colourMask = r | g | b;
  return true;
}

// The scale asked for where the desktop holds it, else the largest that it
// does (the window's frame may then overhang); without a scale asked for, the
// largest that leaves room for the desktop's panels. Never below 1.
int WindowScale() {
  const int asked = Display.Options.WindowScale;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return asked > 0 ? asked : 1;
  const int margin = asked > 0 ? 0 : kWindowMarginPixels;
  const int fits = std::min((usable.w - margin) / kScreenWidth, (usable.h - margin) / kScreenHeight);
  return std::max(1, asked > 0 ? std::min(asked, fits) : fits);
}

// Whether SDL_VIDEODRIVER (a comma-separated list, as SDL reads it) names
// the driver.
bool DriverAskedFor(std::string_view driver) {
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  std::string_view names = hint ? hint : "";
  while (!names.empty()) {
    const size_t comma = std::min(names.find(','), names.size());
    const std::string_view name = names.substr(0, comma);
    if (name.size() == driver.size() && SDL_strncasecmp(name.data(), driver.data(), driver.size()) == 0) return true;
    names.remove_prefix(std::min(comma + 1, names.size()));
  }
  return false;
}

Status RefuseInvisibleDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  for (std::string_view invisible : kInvisibleDrivers) {
    if (driver && driver == invisible && !DriverAskedFor(invisible))
      return Status{kExitNoDisplay, "no display to play on: neither DISPLAY nor WAYLAND_DISPLAY leads to one SDL "
                                    "can open (it offers only its " +
                                        std::string(invisible) + " video driver, which shows nothing)"};
  }
  return Status{};
}

// Xlib's handler for a broken connection (the X server ended, or its socket
// closed) prints its own fatal message and exits with 1; SDL installs none.
// Ours hands over to the driver, which ends the program with its own status.
int XConnectionLost(void*) {
  if (Display.Options.Lost) Display.Options.Lost("the display was lost: the connection to the X server broke");
  return 0;
}

// SDL loads Xlib itself, at run time: the handler is set in the copy it
// loaded, and nothing is linked or loaded for it here.
void WatchXConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(XConnectionLost);
  dlclose(xlib);
}

Status SdlOpen(int32_t width, int32_t height) {
  Sdl = SdlDisplay{};
  Sdl.Focused = true;  // until the window system says otherwise
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The show has its own idea of what Escape and closing do.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Failed("cannot start SDL video");
  Sdl.VideoStarted = true;
  if (Status s = RefuseInvisibleDriver(); !s.ok()) return s;
  WatchXConnection();

  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = width, h = height;
  SDL_Rect desktop{};
  if (Display.Options.Windowed) {
    Display.WindowScale = WindowScale();
    w *= Display.WindowScale;
    h *= Display.WindowScale;
  } else if (SDL_GetDisplayBounds(0, &desktop) == 0) {
    // Created covering the whole desktop, borderless: where no window manager
    // carries out the fullscreen request (a bare X server), the window still
    // fills the screen.
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    x = desktop.x;
    y = desktop.y;
    w = desktop.w;
    h = desktop.h;
  } else {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  Sdl.Window = SDL_CreateWindow(kWindowTitle, x, y, w, h, flags);
  if (!Sdl.Window) return Failed("cannot create the window");
  Sdl.Renderer = SDL_CreateRenderer(Sdl.Window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!Sdl.Renderer) Sdl.Renderer = SDL_CreateRenderer(Sdl.Window, -1, SDL_RENDERER_SOFTWARE);
  if (!Sdl.Renderer) return Failed("cannot create a renderer");
  const DisplayMode mode = ChooseDisplayMode(Display.Options.FirstBits, TryMode, nullptr);
  if (mode.Bits == 0) return Failed("no texture format of the mode order is available");
  Display.DisplayBits = mode.Bits;
  Display.Present = mode.Routine;

  SDL_ShowCursor(SDL_DISABLE);
  SDL_DisplayMode current{};
  const int displayIndex = SDL_GetWindowDisplayIndex(Sdl.Window);
  const int refresh = (SDL_GetCurrentDisplayMode(displayIndex < 0 ? 0 : displayIndex, &current) == 0 &&
                       current.refresh_rate > 0)
                          ? current.refresh_rate
                          : kDefaultRefreshHz;
  Sdl.FramePeriodNs = 1000000000 / refresh;
  SDL_RaiseWindow(Sdl.Window);
  SdlPump();
  return Status{};
}

// The picture enlarged k times, nearest neighbour, in a render target;
// nullptr where the renderer cannot (the smooth step then starts from the
// picture itself). k is cut to what the renderer's textures can hold.
SDL_Texture* EnlargedPicture(int32_t k) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(Sdl.Renderer, &info) == 0) {
    while (k > 1 && ((info.max_texture_width > 0 && Sdl.TextureWidth * k > info.max_texture_width) ||
                     (info.max_texture_height > 0 && kScreenHeight * k > info.max_texture_height)))
      --k;
  }
  if (k <= 1) return nullptr;
  const int32_t w = Sdl.TextureWidth * k, h = kScreenHeight * k;
  if (!Sdl.Enlarged || Sdl.EnlargedWidth != w || Sdl.EnlargedHeight != h) {
    if (Sdl.Enlarged) SDL_DestroyTexture(Sdl.Enlarged);
    Sdl.Enlarged = SDL_CreateTexture(Sdl.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    Sdl.EnlargedWidth = Sdl.Enlarged ? w : 0;
    Sdl.EnlargedHeight = Sdl.Enlarged ? h : 0;
    if (!Sdl.Enlarged) return nullptr;
  }
  SDL_SetTextureScaleMode(Sdl.Texture, SDL_ScaleModeNearest);
  if (SDL_SetRenderTarget(Sdl.Renderer, Sdl.Enlarged) != 0) return nullptr;
  SDL_RenderCopy(Sdl.Renderer, Sdl.Texture, nullptr, nullptr);
  SDL_SetRenderTarget(Sdl.Renderer, nullptr);
  return Sdl.Enlarged;
}

// The picture on the output as the scaling plans it (in output pixels,
// which differ from window points on a high-DPI screen).
void DrawPicture() {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(Sdl.Renderer, &ow, &oh);
  Sdl.Plan = PlanScaling(Display.Options.Scale, ow, oh, Sdl.TextureWidth);
  SDL_Texture* source = Sdl.Texture;
  if (Sdl.Plan.Prescale > 1) {
    if (SDL_Texture* enlarged = EnlargedPicture(Sdl.Plan.Prescale)) source = enlarged;
  }
  SDL_SetTextureScaleMode(source, Sdl.Plan.Smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const OutputRect& d = Sdl.Plan.Dest;
  const SDL_Rect dst{d.X, d.Y, d.W, d.H};
  SDL_RenderCopy(Sdl.Renderer, source, nullptr, &dst);
}

void Flip() {
  SDL_SetRenderDrawColor(Sdl.Renderer, 0, 0, 0, 255);
  SDL_RenderClear(Sdl.Renderer);
  DrawPicture();
  SDL_RenderPresent(Sdl.Renderer);
  // Where the present did not wait for vsync, wait out the rest of the
  // refresh period here so the loop does not spin.
  int64_t now = NowNs();
  const int64_t since = now - Sdl.LastPresentNs;
  if (Sdl.LastPresentNs != 0 && since < int64_t(kVsyncBlockedShare * double(Sdl.FramePeriodNs))) {
    const int64_t wait = Sdl.FramePeriodNs - since;
    SDL_Delay(Uint32(wait / 1000000));
    now = NowNs();
  }
  Sdl.LastPresentNs = now;
}

// A texture of the picture's width in the mode order's format; false (the
// frame dropped) when it cannot be made.
bool TextureFor(int32_t width) {
  if (Sdl.Texture && Sdl.TextureWidth == width) return true;
  SDL_Texture* texture =
      SDL_CreateTexture(Sdl.Renderer, Sdl.TextureFormat, SDL_TEXTUREACCESS_STREAMING, width, kScreenHeight);
  if (!texture) return false;
  if (Sdl.Texture) SDL_DestroyTexture(Sdl.Texture);
  Sdl.Texture = texture;
  Sdl.TextureWidth = width;
  return true;
}

void SdlShow(const Pixel* picture) {
  if (!Display.AppActive) {
    SDL_Delay(kInactiveSleepMs);
    return;
  }
  const bool bar = Display.Options.Controls && Sdl.KeyWaitOver && BarUpdate(NowNs());
  if (bar != Sdl.CursorShown) {  // the cursor shows with the bar
    SDL_ShowCursor(bar ? SDL_ENABLE : SDL_DISABLE);
    Sdl.CursorShown = bar;
  }
  const char* hint = Sdl.KeyWaitOver ? nullptr : Display.Options.KeyWaitHint;
  const ScreenPicture shown = GlassesPicture(picture, bar || hint);
  if (Sdl.ScreenshotWanted) {  // as the glasses show it, without the overlay
    Sdl.ScreenshotWanted = false;
    if (Display.Options.Screenshot) Display.Options.Screenshot(shown.Pixels, shown.Width);
  }
  DrawViewerOverlay(shown);
  if (shown.Pixels != picture) {  // a composed picture of the display's own
    Pixel* over = const_cast<Pixel*>(shown.Pixels);
    DrawBar(over, shown.Width, !Display.Options.Windowed);
    DrawHint(over, shown.Width, hint);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (!TextureFor(shown.Width) || SDL_LockTexture(Sdl.Texture, nullptr, &pixels, &pitch) != 0) return;  // frame dropped
  Display.Present(shown.Pixels, shown.Width, static_cast<uint8_t*>(pixels), pitch);
  SDL_UnlockTexture(Sdl.Texture);
  Flip();
  ++Display.FramesPresented;
}

// Keys and mouse buttons: a click starts the show as a key does.
int QueuedKeyEvents() {
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) +
         SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
}

void SdlRememberKeyboard() { Sdl.RememberedKeyEvents = QueuedKeyEvents(); }

// Between the pumps of the show: the queue is only looked at, so that key
// events stay for the key wait to count.
void LookForClose() {
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) RequestClose();
  SDL_FlushEvent(SDL_MOUSEMOTION);  // the only thing that piles up meanwhile
}

void SdlWatchClose() {
  SDL_PumpEvents();
  LookForClose();
}

// Key events stay queued: an Escape that ends the wait also ends the show
// after its first frame, when the pump sees it.
void SdlWaitForKeyChange() {
  int64_t lastRedraw = NowNs();
  for (;;) {
    if (QueuedKeyEvents() > Sdl.RememberedKeyEvents) {
      Sdl.ControlsSwallowed = true;
      Sdl.KeyWaitOver = true;
      return;
    }
    LookForClose();
    if (Display.CloseRequested) return;
    if (NowNs() - lastRedraw > kKeyWaitRedrawNs && Display.AppActive) {
      Flip();  // the texture still holds the opening picture
      lastRedraw = NowNs();
    }
    SDL_Delay(kKeyWaitPollMs);
  }
}

}  // namespace

bool WindowIsPage() { return false; }

const DisplayBackendOps kWindowDisplay = {SdlOpen, SdlClose, SdlShow, SdlPump, SdlRememberKeyboard,
                                          SdlWaitForKeyChange, SdlWatchClose};

}  // namespace qb
