// The scheduled run modes (--shot, --hash, --frames, --bench): the frame
// schedule that stands in for the music clock, the sinks that write or hash
// the presented pictures, and the bench's report.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "driver/driver.h"

namespace qb {

// Position of frame k of an N-per-second schedule, in bytes of 44100 Hz
// 16-bit stereo (rounded down).
uint64_t SchedulePosition(uint64_t frame, int32_t fps);
// The position at which the clock reads exactly `tick`: 1764 bytes per tick.
uint64_t TickPosition(int32_t tick);

// FNV-1a (64-bit) over the picture's red, green, blue bytes, row by row from
// the top: the bytes a PNG of it holds, the depth byte left out.
uint64_t PictureHash(const Pixel* picture);

// Sets up the schedule, the sinks and the show hooks for options; false with
// a message when an output cannot be prepared.
bool BeginScheduledRun(const RunOptions& options, DisplayOptions& display, std::string& error);
// After the show: prints hashes and the bench report; returns the exit code.
int FinishScheduledRun();

}  // namespace qb
