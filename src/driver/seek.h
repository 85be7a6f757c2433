// Seeking: bringing the show to any moment exactly as if it had played there
// from the start.
//
// What "as if played from the start" means. A few scenes carry state from
// frame to frame (scenes.h lists it), and some of it depends on which ticks
// were drawn: a star wraps on the first drawn frame past its limit, a rock is
// recycled on the first drawn frame past its distance, the tunnel texture
// moves by a shift per drawn frame, and the star flight's picture is the
// previous drawn picture darkened. So the state at a moment is defined
// against a frame schedule: N frames per second, frame k at music position
// k/N seconds (SchedulePosition). Seeking to position P on that schedule gives
// the state after drawing every frame of the schedule before P, that is,
// before frame ceil(P x N / 176400), the first one at or after P. The headless
// modes play on their --fps schedule, so a run started at P draws from that
// frame on exactly the pictures a run from 0 draws there. The player's frames
// follow the music clock, which no schedule predicts; it seeks on the
// schedule of kPlayerSeekFps, the rate of a common display.
//
// How it stays fast. Frames before the target that leave nothing a later
// frame reads are not drawn: the timeline runs over them with the scenes'
// advance routines in place of their frame routines and the picture passes
// left out (a dry frame). Drawn in full are only the last two frames before
// the target (the pipeline as they leave it, the tunnels' depth range, the
// text bar), the frame that last refilled the ScreenTexture and the one before
// it when the tiles show it, and, where the target frame keeps the picture it
// is given, the frames that picture still remembers.
//
// The kept picture. Where a frame keeps the previous picture (darkened,
// stars added, crossfaded with the tunnels, rocks pasted), every operation on
// it is monotone in each byte, and its memory fades: a difference loses a
// quarter or more per frame and then rounds away. So the frames are replayed
// from some frames back along two tracks, one from an all-zero and one from
// an all-ones picture, drawing each frame once: the passes of the timeline
// are done on both, and the two scenes that draw over the picture are drawn
// once over zero and their layer put over both. The true picture lies
// between the tracks all along; where they meet it is known exactly. On the
// generated pack they meet within 60 frames; if they have not met by the
// target, the replay starts further back, at worst at the frame that last
// cleared the picture, which is exact by itself.
#pragma once

#include <cstdint>

namespace qb {

constexpr int32_t kPlayerSeekFps = 60;

struct SeekReport {
  uint64_t FirstFrame;     // the schedule frame the show goes on with
  uint32_t DryFrames;      // frames of the schedule brought forward without drawing
  uint32_t DrawnFrames;    // frames drawn in full, over all attempts
  uint32_t KeptFrames;     // of those, frames replayed for the kept picture
  uint32_t Attempts;       // replays of the kept picture until it was exact
  uint64_t KeptFrom;       // the exact attempt replayed the kept picture from this frame (none: UINT64_MAX)
};

// The state at loop entry, before frame 0: taken once by the show loop.
void SeekRememberStart();

// The state after every frame of the fps schedule before `position` (bytes of
// 44100 Hz 16-bit stereo on the music clock) has been drawn; nothing is
// presented. The show then goes on with frame FirstFrame of that schedule.
SeekReport SeekShow(uint64_t position, int32_t fps);

}  // namespace qb
