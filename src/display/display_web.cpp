// The browser's window: the page's canvas (page.js, Module.qbPage). Every
// presented picture is mapped for the glasses, the viewer's overlay drawn
// over it, converted to the canvas's RGBA bytes here and put on the canvas
// by the page, which scales it to the window, letterboxed (4:3, or 8:3 side
// by side) and nearest-neighbour. The retrace wait is requestAnimationFrame,
// which calls each frame; the key wait is the page's start gesture.
#include <emscripten.h>

#include <cstring>

#include "display/display_local.h"

namespace qb {

namespace {

EM_JS(int, qb_page_open, (const char* title), {
  return Module.qbPage ? Module.qbPage.open(UTF8ToString(title)) : 0;
});
EM_JS(void, qb_page_present, (const uint8_t* rgba, int width), {
  Module.qbPage.present(rgba, width);
});
// Bit 0: the page is visible; bit 1: Escape was pressed since the last call.
EM_JS(int, qb_page_poll, (), {
  return Module.qbPage ? Module.qbPage.poll() : 1;
});

constexpr int kPageVisible = 1;
constexpr int kPageEscape = 2;

alignas(4) uint8_t Rgba[kMaxGlassesPixels * 4];

Status PageOpen(int32_t, int32_t) {
  if (!qb_page_open(kWindowTitle)) return Status{kExitNoDisplay, "this page has no canvas to show the picture on"};
  Display.DisplayBits = 32;
  Display.Present = PresentRgba;
  Display.AppActive = 1;
  return Status{};
}

void PageClose() {}

void PagePump() {
  const int state = qb_page_poll();
  // A hidden tab gets no animation frames at all; this only keeps a frame
  // already under way from drawing into a page nobody sees.
  Display.AppActive = (state & kPageVisible) ? 1 : 0;
  if (state & kPageEscape) Display.QuitRequested = 1;
}

void PageShow(const Pixel* picture) {
  if (!Display.AppActive) return;
  const ScreenPicture shown = GlassesPicture(picture, false);  // the page's controls are its own elements
  DrawViewerOverlay(shown);
  Display.Present(shown.Pixels, shown.Width, Rgba, shown.Width * 4);
  qb_page_present(Rgba, shown.Width);
  ++Display.FramesPresented;
}

// The wait for a key is the page's: it shows "click or press a key to start"
// and starts the show on that gesture, which is also what lets it play sound.
void PageRememberKeyboard() {}
void PageWaitForKeyChange() {}
void PageWatchClose() {}  // a page is not closed from inside; the tab just goes

}  // namespace

bool WindowIsPage() { return true; }

const DisplayBackendOps kWindowDisplay = {PageOpen, PageClose, PageShow, PagePump, PageRememberKeyboard,
                                          PageWaitForKeyChange, PageWatchClose};

}  // namespace qb

// The page's keys while the show plays, by KeyboardEvent.key: 1 for one of
// the viewer's keys (the page then keeps the browser from acting on it too,
// as Space would scroll and F1 open the browser's help), 0 for any other.
extern "C" EMSCRIPTEN_KEEPALIVE int qb_viewer_key(const char* name, int repeat) {
  using qb::ViewerKey;
  static const struct {
    const char* Name;
    ViewerKey Key;
  } kKeys[] = {
      {" ", ViewerKey::Pause},           {"ArrowRight", ViewerKey::Forward},
      {"ArrowLeft", ViewerKey::Back},    {"PageDown", ViewerKey::NextScene},
      {"PageUp", ViewerKey::PreviousScene}, {"Home", ViewerKey::Home},
      {"i", ViewerKey::Info},            {"I", ViewerKey::Info},
      {"F1", ViewerKey::Help},           {"h", ViewerKey::Help},
      {"H", ViewerKey::Help},            {"g", ViewerKey::Glasses},
      {"G", ViewerKey::Glasses},         {"m", ViewerKey::Mute},
      {"M", ViewerKey::Mute},            {"ArrowUp", ViewerKey::Louder},
      {"ArrowDown", ViewerKey::Softer},  {",", ViewerKey::FrameBack},
      {".", ViewerKey::FrameForward},
  };
  for (const auto& k : kKeys) {
    if (std::strcmp(k.Name, name) == 0) {
      qb::ViewerKeyDown(k.Key, repeat != 0);
      return 1;
    }
  }
  return 0;
}
