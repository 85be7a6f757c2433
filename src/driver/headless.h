// The scheduled run modes (--shot, --hash, --frames, --bench): the frame
// schedule that stands in for the music clock, the sinks that write or hash
// the presented pictures, and the bench's report.
#pragma once

#include <cstdint>
#include <vector>

#include "display/display.h"
#include "driver/driver.h"

namespace qb {

// The video's chapters for a show started at `startPosition` on the fps
// schedule and run to `until` (kToTheEnd: to the end and its closing
// picture): one per scene mark, in video seconds; the scene in progress at
// the start begins at 0, and the last ends with the video.
std::vector<CaptureChapter> ShowChapters(uint64_t startPosition, uint64_t until, int32_t fps);

// FNV-1a (64-bit) over the picture's red, green, blue bytes, row by row from
// the top: the bytes a PNG of it holds, the depth byte left out.
uint64_t PictureHash(const Pixel* picture);

// Sets up the schedule, the sinks and the show hooks for options; fails with
// kExitOutput when an output cannot be prepared.
Status BeginScheduledRun(const RunOptions& options, DisplayOptions& display);
// Once the soundtrack is loaded: a capture gets its samples from a reader of
// the stream the show plays.
void ConnectCaptureSoundtrack();
// After the show's frames: true when they are to be rendered once more from
// the start (a GIF's second pass); the capture's failure is
// FinishScheduledRun's to report.
bool ScheduledRunAgain();
// After the show: prints hashes and the bench report; fails when an output
// could not be written.
Status FinishScheduledRun();

}  // namespace qb
