// The browser's side of capture: a page starts no ffmpeg and writes no files,
// so a capture is refused before anything is loaded, and the page takes its
// own screenshots from the canvas.
#include "capture/capture.h"
#include "sound/sound.h"

namespace qb {

Status CaptureBegin(const CaptureSettings&) {
  return Status{kExitOutput, "video capture needs the native player (ffmpeg); the browser build has none"};
}

void CaptureUseSoundtrack(PcmReader* reader) { PcmReaderClose(reader); }
bool CaptureShowFrame(const Pixel*) { return false; }
bool CaptureClosingPicture(const Pixel*) { return false; }
bool CaptureAnotherPass() { return false; }
Status CaptureFinish() { return Status{kExitOutput, "no capture was started"}; }
void CaptureAbandon() {}

// No file can be captured to here (the page's address carries no --capture).
const CaptureFormatTraits* CaptureTraitsFor(const std::string&) { return nullptr; }
std::string CaptureExtensionList() { return "no"; }

// F12 is the page's: it saves the canvas, which holds the presented picture.
void WriteScreenshot(const Pixel*, int32_t) {}

}  // namespace qb
