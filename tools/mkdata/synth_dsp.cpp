/*
 * Provides the synth's shared signal-processing pieces: sine and band-limited saw lookup tables
 * built on first use, pitch and envelope coefficient helpers, state-variable filter coefficients,
 * and three stereo effects (an eight-line feedback-delay-network reverb, a ping-pong delay and a
 * lookahead limiter). Each effect has an Init that sizes and zeroes its buffers and turns seconds
 * and Hz into per-sample coefficients, and a Process that runs one block. The reverb and the delay
 * add into their output buffers, while the limiter rewrites its buffers in place. Process keeps
 * its position fields between calls, so Init must come first and blocks must be fed in time order.
 */
#include "synth_dsp.h"
#include "synth_math.h"

#include <algorithm>
#include <cmath>

namespace qb::mkdata::synth {

namespace {

// Delay-line lengths of the reverb in samples: primes between 32 and 64 ms
// so that no two lines share echoes.
constexpr int kReverbLineLengths[kReverbLines] = {1433, 1601, 1867, 2053, 2251, 2399, 2617, 2797};
// Input diffusion allpasses (samples) and their coefficient.
constexpr int kDiffuserLengths[kReverbDiffusers] = {142, 107, 379, 277};
// Allpass coefficient shared by all four diffusers; each diffuser passes every frequency at unit
// gain and only smears the timing.
constexpr float kDiffuserGain = 0.6f;
// The longest line is 2797 samples, so 4096 holds every line. A power of two lets indices wrap
// with a mask, and the predelay ring uses the same size and mask.
constexpr int kReverbRing = 4096;   // samples: a power of two above every line
// The longest diffuser is 379 samples, below 512.
constexpr int kDiffuserRing = 512;  // samples: a power of two above every diffuser
constexpr float kReverbInputGain = 0.35f;
constexpr float kReverbOutputGain = 0.5f;
// Decay to -60 dB, the usual definition of reverb time.
constexpr double kDecibels60 = 3.0;  // orders of magnitude

// SvfSetup clamps the cutoff to this range. At 44100 Hz the top is about 21609 Hz, kept below half
// the sample rate where tan(pi fc / rate) grows without bound.
constexpr double kMinCutoffHz = 10.0;
constexpr double kMaxCutoffRatio = 0.49;  // of the sample rate

// The table has kSineTableSize + 1 entries. The extra last entry is sin(2 pi), the end of the
// cycle, so a reader of entry i + 1 at the final index stays in range.
struct SineTableData {
  float values[kSineTableSize + 1];
  SineTableData() {
    for (int i = 0; i <= kSineTableSize; ++i) {
      values[i] = static_cast<float>(Sin(2.0 * kPi * i / kSineTableSize));
    }
  }
};

// Saw tables cover fundamentals from kSawLowestHz up, one octave each.
constexpr double kSawLowestHz = 16.0;
// 16 Hz times 2^11 is 32768 Hz, so the eleven octaves reach past any audible fundamental.
constexpr int kSawOctaves = 11;

// For each octave the harmonic count is chosen so that the octave's top frequency keeps every
// harmonic below half the sample rate. At 44100 Hz octave 0 (16..32 Hz) sums 689 harmonics; octave
// 10 gets 22050 / 32768, which rounds to 0 and is raised to 1, a pure sine.
struct SawTables {
  float values[kSawOctaves][kSawTableSize + 1];
  SawTables() {
    // sin(2 pi h i / N) is an exact entry of an N-point sine table, so
    // every harmonic is read, not recomputed.
    std::vector<double> sine(kSawTableSize);
    for (int i = 0; i < kSawTableSize; ++i) sine[i] = Sin(2.0 * kPi * i / kSawTableSize);
    for (int octave = 0; octave < kSawOctaves; ++octave) {
      const double topHz = kSawLowestHz * Exp2(octave + 1);
      const int harmonics = std::max(1, static_cast<int>(0.5 * kSampleRate / topHz));
      std::vector<double> sum(kSawTableSize, 0.0);
      for (int h = 1; h <= harmonics; ++h) {
        // Each harmonic h gets amplitude 2 / (pi h). Summed, these give a falling ramp from +1 to
        // -1, which the negation below turns into a rising one.
        const double amplitude = 2.0 / (kPi * h);
        for (int i = 0; i < kSawTableSize; ++i) {
          // h * i is reduced mod N, so each harmonic's sine is read from the single table; the
          // 64-bit product keeps that multiplication from overflowing.
          sum[i] += amplitude * sine[(static_cast<int64_t>(h) * i) % kSawTableSize];
        }
      }
      // Rising ramp: -1 at phase 0 to +1 at phase 1, like SawBlep.
      for (int i = 0; i < kSawTableSize; ++i) values[octave][i] = static_cast<float>(-sum[i]);
      // A guard entry equal to entry 0, like the sine table's last entry.
      values[octave][kSawTableSize] = values[octave][0];
    }
  }
};

// Fast Walsh-Hadamard transform of eight values, scaled to keep energy.
void Hadamard8(float* v) {
  // Three butterfly stages with spans 1, 2 and 4 cover eight values; this needs kReverbLines to be
  // 8, which the fixed 1/sqrt(8) scale also assumes.
  for (int span = 1; span < kReverbLines; span *= 2) {
    for (int i = 0; i < kReverbLines; i += 2 * span) {
      for (int j = i; j < i + span; ++j) {
        const float a = v[j];
        const float b = v[j + span];
        v[j] = a + b;
        v[j + span] = a - b;
      }
    }
  }
  // Without the scale each pass would grow the energy eightfold; with it the mix is orthonormal,
  // so only the feedback gains set the decay.
  constexpr float kScale = 0.35355339059327373f;  // 1 / sqrt(8)
  for (int i = 0; i < kReverbLines; ++i) v[i] *= kScale;
}

}  // namespace

// The table is a function-local static, built once on the first call and shared afterwards.
const float* SineTable() {
  static const SineTableData table;
  return table.values;
}

// The octave is floor(log2(hz / 16)), clamped to 0..10. For 440 Hz that is floor(4.78) = 4, the
// table made for 256..512 Hz with 43 harmonics at 44100 Hz.
const float* SawTableFor(double hz) {
  static const SawTables tables;
  const int octave = std::clamp(static_cast<int>(std::floor(Log2(hz / kSawLowestHz))), 0,
                                kSawOctaves - 1);
  return tables.values[octave];
}

// MIDI pitch 69 is 440 Hz and 12 steps make an octave, so pitch 60 gives about 261.63 Hz.
double PitchToHz(double midiPitch) { return 440.0 * Exp2((midiPitch - 69.0) / 12.0); }

// A per-sample multiplier that shrinks a value by a factor of e over the given seconds.
float DecayCoef(double seconds) {
  return static_cast<float>(Exp(-1.0 / (seconds * kSampleRate)));
}

// Solves c^(seconds x rate) = kSilence for c, so a value starting at 1 reaches kSilence after
// exactly the given time.
float FadeCoef(double seconds) {
  return static_cast<float>(Exp(Log(kSilence) / (seconds * kSampleRate)));
}

// g = tan(pi fc / rate) prewarps the cutoff, and k = 1 / q sets the damping. a1..a3 are the
// per-sample coefficients that the filter state is later run with.
void SvfSetup(Svf& filter, double cutoffHz, double q) {
  const double fc = std::clamp(cutoffHz, kMinCutoffHz, kMaxCutoffRatio * kSampleRate);
  const double g = Tan(kPi * fc / kSampleRate);
  const double k = 1.0 / q;
  const double a1 = 1.0 / (1.0 + g * (g + k));
  filter.k = static_cast<float>(k);
  filter.a1 = static_cast<float>(a1);
  filter.a2 = static_cast<float>(g * a1);
  filter.a3 = static_cast<float>(g * g * a1);
}

// Each line's feedback is 10^(-3 x length / (decay x rate)), so every line falls 60 dB in
// decaySeconds whatever its length. For 1433 samples and 2 s at 44100 Hz that is 10^-0.0487, about
// 0.894.
void ReverbInit(Reverb& reverb, double decaySeconds, double dampingHz, double predelaySeconds) {
  reverb.lines.assign(kReverbLines * kReverbRing, 0.0f);
  reverb.diffusers.assign(kReverbDiffusers * kDiffuserRing, 0.0f);
  reverb.predelay.assign(kReverbRing, 0.0f);
  for (int i = 0; i < kReverbLines; ++i) {
    reverb.lineLength[i] = kReverbLineLengths[i];
    reverb.damped[i] = 0;
    reverb.feedback[i] = static_cast<float>(
        Pow(10.0, -kDecibels60 * kReverbLineLengths[i] / (decaySeconds * kSampleRate)));
  }
  for (int i = 0; i < kReverbDiffusers; ++i) reverb.diffuserLength[i] = kDiffuserLengths[i];
  // The predelay is kept between 1 and 4095 samples, about 93 ms at 44100 Hz, so it fits the
  // 4096-sample ring.
  reverb.predelayLength =
      std::clamp(static_cast<int>(predelaySeconds * kSampleRate), 1, kReverbRing - 1);
  // One-pole low-pass coefficient for the damping cutoff; higher dampingHz lets more treble
  // survive each pass round a line.
  reverb.damping = static_cast<float>(1.0 - Exp(-2.0 * kPi * dampingHz / kSampleRate));
  reverb.position = 0;
}

// The mono sum of both inputs goes through the predelay, then the four allpass diffusers in
// series, then the eight-line network. The output taps with alternating signs, even lines to the
// left and odd lines to the right, decorrelate the two sides. pos is unsigned, so pos - length
// wraps modulo 2^32 and the mask still lands on the right ring slot.
void ReverbProcess(Reverb& r, const float* inLeft, const float* inRight, float* outLeft,
                   float* outRight, int count) {
  constexpr uint32_t kLineMask = kReverbRing - 1;
  constexpr uint32_t kDiffuserMask = kDiffuserRing - 1;
  float* lines = r.lines.data();
  float* diffusers = r.diffusers.data();
  float* predelay = r.predelay.data();
  float damped[kReverbLines];
  for (int i = 0; i < kReverbLines; ++i) damped[i] = r.damped[i];
  uint32_t pos = r.position;
  for (int n = 0; n < count; ++n, ++pos) {
    // One write index serves the predelay and all eight lines, since they share the ring size.
    const uint32_t write = pos & kLineMask;
    predelay[write] = (inLeft[n] + inRight[n]) * kReverbInputGain;
    // This reads the sample written predelayLength samples earlier.
    float x = predelay[(pos - r.predelayLength) & kLineMask];

    // Each diffuser stores x + g x delayed and outputs delayed - g x stored, the allpass form that
    // keeps every frequency's level.
    for (int d = 0; d < kReverbDiffusers; ++d) {
      float* ring = diffusers + d * kDiffuserRing;
      const float delayed = ring[(pos - r.diffuserLength[d]) & kDiffuserMask];
      const float v = x + kDiffuserGain * delayed;
      ring[pos & kDiffuserMask] = v;
      x = delayed - kDiffuserGain * v;
    }

    float taps[kReverbLines];
    float mixed[kReverbLines];
    for (int i = 0; i < kReverbLines; ++i) {
      taps[i] = lines[i * kReverbRing + ((pos - r.lineLength[i]) & kLineMask)];
      // Each line's read-out is low-passed before mixing, so high frequencies die faster than the
      // decay time.
      damped[i] += r.damping * (taps[i] - damped[i]);
      mixed[i] = damped[i];
    }
    Hadamard8(mixed);
    for (int i = 0; i < kReverbLines; ++i) {
      // Feeding alternate lines with opposite sign keeps the input from entering just one Hadamard
      // direction.
      const float input = (i & 1) ? -x : x;
      lines[i * kReverbRing + write] = r.feedback[i] * mixed[i] + input;
    }
    outLeft[n] += kReverbOutputGain * (taps[0] - taps[2] + taps[4] - taps[6]);
    outRight[n] += kReverbOutputGain * (taps[1] - taps[3] + taps[5] - taps[7]);
  }
  for (int i = 0; i < kReverbLines; ++i) r.damped[i] = damped[i];
  r.position = pos;
}

// The delay length is rounded to whole samples with at least 1, and both lines get that length.
void PingPongInit(PingPongDelay& delay, double delaySeconds, double feedback, double toneHz) {
  const int length = std::max(1, static_cast<int>(std::lround(delaySeconds * kSampleRate)));
  delay.left.assign(length, 0.0f);
  delay.right.assign(length, 0.0f);
  delay.position = 0;
  delay.feedback = static_cast<float>(feedback);
  constexpr double kToneQ = 0.7071;  // Butterworth: no peak at the tone cutoff
  SvfSetup(delay.toneLeft, toneHz, kToneQ);
  SvfSetup(delay.toneRight, toneHz, kToneQ);
}

// The mono input enters only the left line. Left echoes feed the right line and right echoes feed
// the left, each through a low-pass. An input sample is heard on the left after one delay, on the
// right after two, and on the left again after three. Only the echoes are added to the output,
// never the dry signal.
void PingPongProcess(PingPongDelay& d, const float* inLeft, const float* inRight, float* outLeft,
                     float* outRight, int count) {
  const int length = static_cast<int>(d.left.size());
  for (int n = 0; n < count; ++n) {
    const float echoLeft = d.left[d.position];
    const float echoRight = d.right[d.position];
    const float input = 0.5f * (inLeft[n] + inRight[n]);
    d.left[d.position] = input + d.feedback * SvfProcess(d.toneRight, echoRight).low;
    d.right[d.position] = d.feedback * SvfProcess(d.toneLeft, echoLeft).low;
    if (++d.position == length) d.position = 0;
    outLeft[n] += echoLeft;
    outRight[n] += echoRight;
  }
}

// The sample ring holds lookahead + 1 samples and the minimum queue lookahead + 2 entries. held
// starts as lookahead gains of 1, so heldSum starts at lookahead. After a cut the gain rises back
// by 1 over releaseSeconds.
void LimiterInit(Limiter& limiter, float ceiling, double lookaheadSeconds, double releaseSeconds) {
  const int lookahead = std::max(1, static_cast<int>(std::lround(lookaheadSeconds * kSampleRate)));
  limiter.ceiling = ceiling;
  limiter.lookahead = lookahead;
  limiter.releasePerSample = static_cast<float>(1.0 / (releaseSeconds * kSampleRate));
  limiter.delayLeft.assign(lookahead + 1, 0.0f);
  limiter.delayRight.assign(lookahead + 1, 0.0f);
  limiter.slot = 0;
  limiter.queueIndex.assign(lookahead + 2, 0);
  limiter.queueGain.assign(lookahead + 2, 1.0f);
  limiter.queueHead = limiter.queueSize = 0;
  limiter.held.assign(lookahead, 1.0f);
  limiter.heldSlot = 0;
  limiter.heldSum = lookahead;
  limiter.hold = 1.0f;
  limiter.count = 0;
}

// The gain applied to the sample taken in L samples ago is the mean of the
// last L held gains; each of those is at most the gain any sample of its
// L + 1 window needs, and that window always contains the outgoing sample.
void LimiterProcess(Limiter& lim, float* left, float* right, int count) {
  const int ring = lim.lookahead + 1;
  const int queueCapacity = static_cast<int>(lim.queueIndex.size());
  for (int n = 0; n < count; ++n) {
    const int64_t now = lim.count++;
    lim.delayLeft[lim.slot] = left[n];
    lim.delayRight[lim.slot] = right[n];
    const float peak = std::max(std::fabs(left[n]), std::fabs(right[n]));
    // For ceiling 0.9 and peak 1.2 the sample needs gain 0.75; samples at or below the ceiling
    // need 1.
    const float need = peak > lim.ceiling ? lim.ceiling / peak : 1.0f;

    auto at = [&](int offset) {
      const int i = lim.queueHead + offset;
      return i >= queueCapacity ? i - queueCapacity : i;
    };
    while (lim.queueSize > 0 && lim.queueGain[at(lim.queueSize - 1)] >= need) --lim.queueSize;
    lim.queueIndex[at(lim.queueSize)] = now;
    lim.queueGain[at(lim.queueSize)] = need;
    ++lim.queueSize;
    // The window is samples now - L through now, L + 1 in all, matching the ring.
    while (lim.queueIndex[lim.queueHead] < now - lim.lookahead) {
      lim.queueHead = at(1);
      --lim.queueSize;
    }
    const float windowMin = lim.queueGain[lim.queueHead];

    // The hold drops at once to the window minimum, then climbs by releasePerSample each sample,
    // never above 1.
    lim.hold = std::min({lim.hold + lim.releasePerSample, windowMin, 1.0f});
    // The running sum swaps the oldest held gain for the newest; the double keeps the rounding
    // drift of this long-running sum small.
    lim.heldSum += static_cast<double>(lim.hold) - lim.held[lim.heldSlot];
    lim.held[lim.heldSlot] = lim.hold;
    if (++lim.heldSlot == lim.lookahead) lim.heldSlot = 0;
    const float gain = static_cast<float>(lim.heldSum / lim.lookahead);

    if (++lim.slot == ring) lim.slot = 0;  // now the oldest input, L samples back
    // Output lags input by L samples, so the first L outputs after Init are zeros from the cleared
    // ring.
    left[n] = lim.delayLeft[lim.slot] * gain;
    right[n] = lim.delayRight[lim.slot] * gain;
  }
}

}  // namespace qb::mkdata::synth
