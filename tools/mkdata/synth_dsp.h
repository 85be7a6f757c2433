// Small signal-processing blocks for the soundtrack synthesizer: a seeded
// noise source, table sine, band-limited saw and square, a state-variable
// filter, a feedback-delay-network reverb, a ping-pong delay and a peak
// limiter. Everything is single precision except oscillator phases, which
// are double so that long notes keep their pitch exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qb::mkdata::synth {

inline constexpr int kSampleRate = 44100;  // Hz
inline constexpr double kSamplePeriod = 1.0 / kSampleRate;  // seconds
inline constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- noise

// xorshift32: tiny, fast and the same everywhere. State must not be 0.
struct Rng {
  uint32_t state;
};

inline uint32_t RngNext(Rng& rng) {
  uint32_t x = rng.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  rng.state = x;
  return x;
}

// Uniform in [-1, 1).
inline float RngSigned(Rng& rng) {
  return static_cast<float>(static_cast<int32_t>(RngNext(rng))) * (1.0f / 2147483648.0f);
}

// Uniform in [0, 1).
inline double RngUnit(Rng& rng) { return RngNext(rng) * (1.0 / 4294967296.0); }

// ---------------------------------------------------------------- oscillators

inline constexpr int kSineTableSize = 4096;  // entries per turn

// One turn of sine plus a guard entry so interpolation never wraps.
const float* SineTable();

// Sine of a phase in turns, phase in [0, 1), from a table of SineTable().
[[gnu::always_inline]] inline float SineLookup(const float* table, double phase) {
  const double position = phase * kSineTableSize;
  const int index = static_cast<int>(position);
  const float frac = static_cast<float>(position - index);
  return table[index] + (table[index + 1] - table[index]) * frac;
}

// Sine of any phase in turns (wraps first); for phase-modulated carriers.
[[gnu::always_inline]] inline float SineLookupAny(const float* table, double phase) {
  return SineLookup(table, phase - std::floor(phase));
}

// Band-limited sawtooth tables, one per octave of fundamental, each holding
// only the harmonics that stay below the Nyquist frequency at the top of
// its octave. A lookup costs far less than a corrected naive saw, which
// matters for pads that stack five oscillators per note.
inline constexpr int kSawTableSize = 2048;  // samples per turn

// The table for a fundamental of `hz` (kSawTableSize + 1 entries).
const float* SawTableFor(double hz);

inline constexpr int kSawTableBits = 11;  // log2 of kSawTableSize
static_assert(1 << kSawTableBits == kSawTableSize);
inline constexpr double kPhaseTurn = 4294967296.0;  // one turn of a 32-bit phase

// 32-bit phase increment for a frequency: wraps by itself, exact forever.
inline uint32_t PhaseIncrement(double hz) {
  return static_cast<uint32_t>(static_cast<int64_t>(hz / kSampleRate * kPhaseTurn + 0.5));
}

[[gnu::always_inline]] inline float WaveLookup(const float* table, uint32_t phase) {
  constexpr int kFracBits = 32 - kSawTableBits;
  const uint32_t index = phase >> kFracBits;
  const float frac =
      static_cast<float>(phase & ((1u << kFracBits) - 1)) * (1.0f / static_cast<float>(1u << kFracBits));
  return table[index] + (table[index + 1] - table[index]) * frac;
}

// Two-sample polynomial correction that removes most of the aliasing of a
// naive waveform step; t is the phase in turns, dt the phase increment.
[[gnu::always_inline]] inline float PolyBlep(double t, double dt) {
  if (t < dt) {
    const double x = t / dt;
    return static_cast<float>(x + x - x * x - 1.0);
  }
  if (t > 1.0 - dt) {
    const double x = (t - 1.0) / dt;
    return static_cast<float>(x * x + x + x + 1.0);
  }
  return 0.0f;
}

[[gnu::always_inline]] inline float SawBlep(double phase, double dt) {
  return static_cast<float>(2.0 * phase - 1.0) - PolyBlep(phase, dt);
}

[[gnu::always_inline]] inline float SquareBlep(double phase, double dt) {
  const float naive = phase < 0.5 ? 1.0f : -1.0f;
  double half = phase + 0.5;
  if (half >= 1.0) half -= 1.0;
  return naive + PolyBlep(phase, dt) - PolyBlep(half, dt);
}

[[gnu::always_inline]] inline void AdvancePhase(double& phase, double increment) {
  phase += increment;
  if (phase >= 1.0) phase -= 1.0;
}

// Soft saturation that stays below 1 in magnitude for |x| <= 3 and is
// close to linear for small signals.
inline float SoftClip(float x) {
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// MIDI note number (fractional allowed) to Hz, A4 = 69 = 440 Hz.
double PitchToHz(double midiPitch);

// Per-sample multiplier that makes a value fall to 1/e in `seconds`.
float DecayCoef(double seconds);

// Level at which a fading voice counts as ended (-60 dB).
inline constexpr float kSilence = 1e-3f;

// Per-sample multiplier that takes a value from 1 to kSilence in `seconds`.
float FadeCoef(double seconds);

// ---------------------------------------------------------------- filter

// Trapezoidal state-variable filter: low, band and high outputs at once,
// stable under fast cutoff changes.
struct Svf {
  float a1 = 0, a2 = 0, a3 = 0, k = 1;
  float ic1 = 0, ic2 = 0;
};

struct SvfOut {
  float low, band, high;
};

void SvfSetup(Svf& filter, double cutoffHz, double q);

[[gnu::always_inline]] inline SvfOut SvfProcess(Svf& f, float input) {
  const float v3 = input - f.ic2;
  const float v1 = f.a1 * f.ic1 + f.a2 * v3;
  const float v2 = f.ic2 + f.a2 * f.ic1 + f.a3 * v3;
  f.ic1 = 2.0f * v1 - f.ic1;
  f.ic2 = 2.0f * v2 - f.ic2;
  return {v2, v1, input - f.k * v1 - v2};
}

// ---------------------------------------------------------------- effects

inline constexpr int kReverbLines = 8;
inline constexpr int kReverbDiffusers = 4;

// Eight delay lines fed back through a Hadamard matrix with damping in
// each loop; a short allpass chain diffuses the input first. All rings are
// powers of two long and share one write position, so indexing is a mask.
struct Reverb {
  std::vector<float> lines;       // kReverbLines rings, back to back
  std::vector<float> diffusers;   // kReverbDiffusers rings, back to back
  std::vector<float> predelay;
  int lineLength[kReverbLines] = {};
  int diffuserLength[kReverbDiffusers] = {};
  int predelayLength = 1;
  float feedback[kReverbLines] = {};
  float damped[kReverbLines] = {};
  float damping = 0;
  uint32_t position = 0;
};

void ReverbInit(Reverb& reverb, double decaySeconds, double dampingHz, double predelaySeconds);
// Adds the wet signal of (inLeft, inRight) into (outLeft, outRight).
void ReverbProcess(Reverb& reverb, const float* inLeft, const float* inRight, float* outLeft,
                   float* outRight, int count);

// Echoes that alternate between the channels, each repeat darker.
struct PingPongDelay {
  std::vector<float> left, right;
  int position = 0;
  float feedback = 0;
  Svf toneLeft, toneRight;
};

void PingPongInit(PingPongDelay& delay, double delaySeconds, double feedback, double toneHz);
void PingPongProcess(PingPongDelay& delay, const float* inLeft, const float* inRight,
                     float* outLeft, float* outRight, int count);

// Look-ahead peak limiter: the output never exceeds the ceiling, and gain
// changes are smoothed over the look-ahead window so they do not click.
struct Limiter {
  float ceiling = 1;
  int lookahead = 1;             // samples
  float releasePerSample = 0;    // gain recovery per sample
  std::vector<float> delayLeft, delayRight;  // the last lookahead + 1 inputs
  int slot = 0;                  // where the newest input goes
  // Sliding minimum of the gain each input needs: a ring of (sample index,
  // gain) pairs with gains increasing from head to tail.
  std::vector<int64_t> queueIndex;
  std::vector<float> queueGain;
  int queueHead = 0, queueSize = 0;
  std::vector<float> held;       // the last lookahead held gains, box-filtered
  int heldSlot = 0;
  double heldSum = 0;
  float hold = 1;
  int64_t count = 0;             // samples taken in so far
};

void LimiterInit(Limiter& limiter, float ceiling, double lookaheadSeconds, double releaseSeconds);
// In place; the output lags the input by the look-ahead.
void LimiterProcess(Limiter& limiter, float* left, float* right, int count);

}  // namespace qb::mkdata::synth
