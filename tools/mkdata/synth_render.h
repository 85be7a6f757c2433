// Plays a Score: one voice per note, a bus per instrument, shared reverb
// and ping-pong delay sends, kick-driven ducking, and a limited master.
#pragma once

#include <functional>

#include "synth_score.h"

namespace qb::mkdata::synth {

// Receives the finished mix block by block as interleaved stereo samples
// within [-kMasterCeiling, kMasterCeiling]. Returning false stops rendering.
using PcmSink = std::function<bool(const float* interleaved, int frames)>;

// Highest sample magnitude the master limiter lets through (-1.5 dBFS): the
// MP3 encoder's filtering adds overshoot, and its output must not clip.
inline constexpr float kMasterCeiling = 0.84f;

// Renders the first `seconds` of the score. Returns false if the sink
// stopped it. Single-threaded and deterministic.
bool RenderScore(const Score& score, double seconds, const PcmSink& sink);

}  // namespace qb::mkdata::synth
