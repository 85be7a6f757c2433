/*
 * Renders a Score to stereo PCM in blocks of 256 frames and passes each finished block to a sink.
 * Each block starts voices for notes that begin inside it, renders every live voice into the
 * stereo bus of its instrument, and filters the pad bus. The buses are then mixed with per-bus
 * gain, kick ducking, and sends into a ping-pong delay and a reverb, and the mix is DC-blocked,
 * scaled by the master gain curve and limited. A voice keeps all its state in Voice: its Start
 * function runs once, then its Render function runs block after block until it sets done. The
 * limiter's look-ahead delay is absorbed by rendering extra frames and dropping the first ones.
 */
#include "synth_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "synth_dsp.h"
#include "synth_math.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Marks builds that can reach the SSE control register, so DenormalGuard can set flush-to-zero; on
// other builds the guard does nothing.
#define QB_SYNTH_HAS_MXCSR 1
#endif

namespace qb::mkdata::synth {

namespace {

// Frames per block. Every per-block buffer and the kick onset array have this size, so a note's
// start offset inside a block is always below it.
constexpr int kBlockFrames = 256;
// Each note's noise seed: the note's index times the golden-ratio constant,
// so neighbouring notes get unrelated noise.
constexpr uint32_t kVoiceSeedStep = 0x9E3779B9u;
// Filter cutoffs and glides are recomputed this often (samples): fast
// enough for envelopes, and tan() stays off the per-sample path.
constexpr int kControlInterval = 16;

// ---------------------------------------------------------------- mixing

struct TrackMix {
  // Bus level. The reverb and delay sends are taken after this gain and after ducking, so they
  // scale with it.
  float gain;
  float reverbSend;
  float delaySend;
  float duck;  // share of the kick's ducking this bus takes
};

// Indexed by Instrument.
constexpr TrackMix kTrackMix[kInstrumentCount] = {
    {0.55f, 0.02f, 0.00f, 0.0f},  // Kick
    {0.50f, 0.18f, 0.00f, 0.0f},  // Snare
    {0.40f, 0.22f, 0.00f, 0.0f},  // Clap
    {0.32f, 0.05f, 0.04f, 0.0f},  // ClosedHat
    {0.26f, 0.08f, 0.00f, 0.0f},  // OpenHat
    {0.22f, 0.20f, 0.00f, 0.0f},  // Crash
    {0.70f, 0.00f, 0.00f, 0.8f},  // Bass
    {0.26f, 0.05f, 0.18f, 0.5f},  // Acid
    {0.16f, 0.30f, 0.00f, 0.7f},  // Pad
    {0.24f, 0.45f, 0.00f, 0.3f},  // Choir
    {0.45f, 0.22f, 0.30f, 0.2f},  // Lead
    {1.20f, 0.18f, 0.30f, 0.5f},  // Pluck
    {0.22f, 0.40f, 0.28f, 0.0f},  // Bell
    {0.22f, 0.40f, 0.30f, 0.0f},  // Blip
    {0.28f, 0.30f, 0.00f, 0.0f},  // Noise
    {0.30f, 0.20f, 0.00f, 0.0f},  // Engine
    {0.35f, 0.30f, 0.00f, 0.0f},  // Boom
    {0.20f, 0.00f, 0.00f, 0.7f},  // Sub
};

// Multiplies the master gain curve before the DC blocker output enters the limiter.
constexpr float kMasterLevel = 1.1f;
constexpr double kReverbSeconds = 2.8;       // decay to -60 dB
constexpr double kReverbDampingHz = 5500.0;
constexpr double kReverbPredelay = 0.025;    // seconds
// Level of the reverb output added to the mix. The reverb input already holds the bus sends and
// the echo send.
constexpr float kReverbReturn = 0.55f;
constexpr double kDelaySeconds = 3.0 * kStepSeconds;  // dotted eighth
constexpr double kDelayFeedback = 0.42;
constexpr double kDelayToneHz = 3200.0;
constexpr float kDelayReturn = 0.45f;
constexpr float kEchoReverbSend = 0.3f;  // echoes are reverberated too, so they sit in the same room
constexpr double kLimiterLookahead = 0.003;  // seconds
constexpr double kLimiterRelease = 0.15;     // seconds to recover full gain
// The blocker computes y = x - x1 + p*y1. With p = 0.9986 its corner is about (1 - p) * 44100 /
// 2pi, or 9.8 Hz.
constexpr float kDcBlockPole = 0.9986f;      // about 10 Hz
// Rise and fall time constants of the duck shape, which is built in RenderScore from the
// difference of two decays.
constexpr double kDuckAttack = 0.004;        // seconds
constexpr double kDuckRelease = 0.11;        // seconds

// ---------------------------------------------------------------- voices

enum class Stage : uint8_t { Attack, Decay, Release, Done };

// Envelope state that AdsrNext advances by one sample per call. level is the output, and stage
// picks the update rule.
struct Adsr {
  float level = 0;
  Stage stage = Stage::Attack;
  float attackStep = 1;
  float decayCoef = 0;
  float sustain = 1;
  float releaseCoef = 0;
};

// Attack is linear; decay approaches the sustain level with the time
// constant `decay`; release takes the level from full to silence in
// `release` seconds.
void AdsrSetup(Adsr& e, double attack, double decay, float sustain, double release) {
  e.level = 0;
  e.stage = Stage::Attack;
  // At least one sample, so an attack of zero reaches full level on the first sample. For example,
  // 0.6 s gives 26460 steps of about 3.78e-5.
  e.attackStep = static_cast<float>(1.0 / std::max(1.0, attack * kSampleRate));
  e.decayCoef = DecayCoef(decay);
  e.sustain = sustain;
  // FadeCoef runs from 1 to kSilence in release seconds. A release that starts below full level,
  // such as from a sustain of 0.7, therefore reaches silence a little sooner.
  e.releaseCoef = FadeCoef(release);
}

inline float AdsrNext(Adsr& e, bool gateOn) {
  // Letting go during Attack or Decay starts the release from the current level, with no jump.
  // Once Done, the stage never changes again.
  if (!gateOn && e.stage != Stage::Release && e.stage != Stage::Done) e.stage = Stage::Release;
  switch (e.stage) {
    case Stage::Attack:
      e.level += e.attackStep;
      if (e.level >= 1.0f) {
        e.level = 1.0f;
        e.stage = Stage::Decay;
      }
      break;
    case Stage::Decay:
      // Exponential approach to the sustain level. With sustain 1 the level simply stays at 1,
      // which the pad, choir, blip and sub voices use as a plain hold.
      e.level = e.sustain + (e.level - e.sustain) * e.decayCoef;
      break;
    case Stage::Release:
      e.level *= e.releaseCoef;
      // Done is the stage that the envelope-driven voices test to set v.done.
      if (e.level < kSilence) e.stage = Stage::Done;
      break;
    case Stage::Done:
      e.level = 0;
      break;
  }
  return e.level;
}

// The note's own attack or release when it sets one, else the instrument's.
double Or(float noteValue, double instrumentDefault) {
  // A zero or negative note value counts as unset.
  return noteValue > 0 ? noteValue : instrumentDefault;
}

constexpr int kMaxOscillators = 6;
constexpr int kFormants = 3;

// Per-note synthesis state. Each instrument's Start and Render pair uses its own subset of these
// fields, and RenderScore drops the voice once done is set.
struct Voice {
  // Points into score.notes, so the score and its notes must stay in place until rendering ends.
  const Note* note = nullptr;
  int64_t startSample = 0;
  int64_t age = 0;     // samples rendered
  // StartVoice makes this at least one sample. The envelope gate stays on while age < gate.
  int64_t gate = 0;    // samples the note is held
  bool done = false;
  double phase[kMaxOscillators] = {};             // turns, for polyBLEP and sine oscillators
  double increment[kMaxOscillators] = {};
  uint32_t fixedPhase[kMaxOscillators] = {};      // 32-bit phases: wavetables, metal
  uint32_t fixedIncrement[kMaxOscillators] = {};
  const float* table = nullptr;                   // band-limited saw for the fundamental
  double baseHz = 0;
  Adsr env;
  float amp = 0, ampCoef = 0;                     // percussive amplitude decay
  float sweep = 0, sweepCoef = 0;                 // pitch sweep, burst or body decay
  float sweepRatio = 0;                           // kick: start frequency over end frequency
  float filterEnv = 0, filterCoef = 0;            // filter (or FM index) envelope
  float tail = 0, tailCoef = 0;                   // click, clap tail, bell release
  float cutoffBase = 0;                           // Hz
  float gainLeft = 0.7071f, gainRight = 0.7071f;
  Svf filter[kFormants];
  // StartVoice replaces this with a per-note seed. The initial 1 only keeps the xorshift state
  // non-zero.
  Rng rng{1};
};

void SetPan(Voice& v, float pan) {
  // Equal-power pan: the angle runs over [0, pi/2]. Pan 0 gives pi/4, so both gains are 0.7071
  // (the defaults); pan -1 gives left 1 and right 0.
  const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * kPi * 0.25;
  v.gainLeft = static_cast<float>(Cos(angle));
  v.gainRight = static_cast<float>(Sin(angle));
}

// Progress through the held part of the note, 0..1.
inline float HeldFraction(const Voice& v) {
  // Past the gate the fraction stays at 1, so glides hold their end value while the voice rings
  // out.
  return v.gate > 0 ? std::min(1.0f, static_cast<float>(v.age) / static_cast<float>(v.gate)) : 1.0f;
}

// Rise to a peak at `shape` of the length, then fall, both quadratic.
inline float SwellEnvelope(float x, float shape) {
  // For example, with shape 0.25: x = 0.125 gives (0.5)^2 = 0.25, the peak of 1 comes at x = 0.25,
  // and x = 0.625 gives (0.375/0.75)^2 = 0.25.
  if (x >= 1.0f) return 0.0f;
  if (x < shape) {
    const float r = x / shape;
    return r * r;
  }
  const float f = (1.0f - x) / (1.0f - shape);
  return f * f;
}

// A linear fade-in over the first `samples` samples against clicks.
inline float OnsetRamp(int64_t age, int64_t samples) {
  // Used with kOnsetSamples (88 samples, about 2 ms) and with the kick's 66-sample attack.
  return age < samples ? static_cast<float>(age) / static_cast<float>(samples) : 1.0f;
}

// Adds rather than overwrites, because every voice of an instrument sums into the same bus.
inline void Emit(const Voice& v, float s, float* __restrict left, float* __restrict right, int n) {
  left[n] += s * v.gainLeft;
  right[n] += s * v.gainRight;
}

// Turns a detune in cents into a frequency ratio: 1200 cents doubles, and 7 cents gives about
// 1.00405.
double CentsRatio(double cents) { return Exp2(cents / 1200.0); }

constexpr int64_t kOnsetSamples = 88;  // 2 ms
constexpr double kSemitonesPerOctave = 12.0;

// ------------------------------------------------ drums

constexpr double kKickPitchSweep = 0.03;    // seconds, time constant of the drop
constexpr double kKickSweepRatio = 3.0;     // start over end frequency at tone 0
constexpr double kKickSweepPerTone = 3.0;   // added at tone 1
constexpr double kKickAttack = 0.0015;      // seconds
constexpr double kKickClick = 0.0015;       // seconds, time constant
constexpr float kKickClickLevel = 0.6f;     // at tone 1
constexpr double kKickFadeShort = 0.45;     // seconds to silence at tone 1
constexpr double kKickFadePerDullness = 0.9;  // added at tone 0
constexpr double kKickMaxLength = 1.2;      // seconds
constexpr float kKickDrive = 1.5f;

// At tone 1 the kick starts at six times its base frequency, adds a 0.6 noise click and fades out
// in 0.45 s. At tone 0 it starts at three times, has no click, and its 1.35 s fade is cut short by
// the 1.2 s cap in RenderKick.
void StartKick(Voice& v) {
  const Note& n = *v.note;
  v.baseHz = PitchToHz(n.pitch);
  v.sweep = 1.0f;
  v.sweepCoef = DecayCoef(kKickPitchSweep);
  v.sweepRatio = static_cast<float>(kKickSweepRatio + kKickSweepPerTone * n.tone);
  v.amp = 1.0f;
  v.ampCoef = FadeCoef(kKickFadeShort + kKickFadePerDullness * (1.0 - n.tone));
  v.tail = kKickClickLevel * n.tone;
  v.tailCoef = DecayCoef(kKickClick);
}

void RenderKick(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* sine = SineTable();
  const int64_t attackSamples = static_cast<int64_t>(kKickAttack * kSampleRate);
  const int64_t maxSamples = static_cast<int64_t>(kKickMaxLength * kSampleRate);
  for (int n = 0; n < count; ++n, ++v.age) {
    // The pitch falls from sweepRatio times baseHz towards baseHz as sweep decays with the 30 ms
    // time constant.
    const double hz = v.baseHz * (1.0 + (v.sweepRatio - 1.0) * v.sweep);
    v.sweep *= v.sweepCoef;
    AdvancePhase(v.phase[0], hz * kSamplePeriod);
    // The onset ramp softens only the sine; the decaying noise click is added at full level so the
    // first milliseconds stay sharp.
    const float s = SineLookup(sine, v.phase[0]) * v.amp * OnsetRamp(v.age, attackSamples) +
                    RngSigned(v.rng) * v.tail;
    v.amp *= v.ampCoef;
    v.tail *= v.tailCoef;
    Emit(v, SoftClip(kKickDrive * s) * v.note->velocity, left, right, n);
  }
  // Checked once per block, so a finished voice still renders the rest of the block. The length
  // cap ends the long fades at low tone.
  if (v.amp < kSilence || v.age > maxSamples) v.done = true;
}

constexpr double kSnareBodyDecay = 0.05;      // seconds, time constant
constexpr double kSnareOvertone = 1.6;        // second drum-head mode over the first
constexpr float kSnareBodyMix[2] = {0.6f, 0.3f};
constexpr double kSnareNoiseHz = 3800.0;
constexpr double kSnareNoiseQ = 0.6;
constexpr float kSnareHighMix = 0.6f;         // of the high-pass part, beside the band
constexpr double kSnareNoiseDecay = 0.07;     // seconds, time constant at tone 0
constexpr double kSnareNoisePerTone = 0.25;   // added at tone 1
constexpr float kSnareDrive = 1.3f;

// The body is two sine modes, at the base pitch and at 1.6 times it, decaying with a 50 ms time
// constant. Band-passed noise decays more slowly, from 70 ms at tone 0 to 320 ms at tone 1, and
// its level decides when the voice ends.
void StartSnare(Voice& v) {
  const Note& n = *v.note;
  v.baseHz = PitchToHz(n.pitch);
  v.increment[0] = v.baseHz * kSamplePeriod;
  v.increment[1] = kSnareOvertone * v.baseHz * kSamplePeriod;
  v.sweep = 1.0f;
  v.sweepCoef = DecayCoef(kSnareBodyDecay);
  v.amp = 1.0f;
  v.ampCoef = DecayCoef(kSnareNoiseDecay + kSnareNoisePerTone * n.tone);
  SvfSetup(v.filter[0], kSnareNoiseHz, kSnareNoiseQ);
}

void RenderSnare(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* sine = SineTable();
  for (int n = 0; n < count; ++n, ++v.age) {
    AdvancePhase(v.phase[0], v.increment[0]);
    AdvancePhase(v.phase[1], v.increment[1]);
    const float body = (kSnareBodyMix[0] * SineLookup(sine, v.phase[0]) +
                        kSnareBodyMix[1] * SineLookup(sine, v.phase[1])) * v.sweep;
    const SvfOut f = SvfProcess(v.filter[0], RngSigned(v.rng));
    // Adding part of the high-pass output of the same filter makes the noise brighter than the
    // band output alone.
    const float noise = (f.band + kSnareHighMix * f.high) * v.amp;
    v.sweep *= v.sweepCoef;
    v.amp *= v.ampCoef;
    Emit(v, SoftClip(kSnareDrive * (body + noise)) * v.note->velocity, left, right, n);
  }
  if (v.amp < kSilence) v.done = true;
}

constexpr int kClapBursts = 3;                // hands not quite together
constexpr double kClapBurstSpacing = 0.0095;  // seconds
constexpr double kClapBurstDecay = 0.0025;    // seconds, time constant
constexpr double kClapTailDecay = 0.1;        // seconds, time constant at tone 0
constexpr double kClapTailPerTone = 0.2;      // added at tone 1
constexpr double kClapHz = 1300.0;
constexpr double kClapQ = 1.4;
constexpr float kClapGain = 2.2f;

// Starts with sweep at 0; the render loop raises it to full at each burst.
void StartClap(Voice& v) {
  v.sweep = 0;
  v.sweepCoef = DecayCoef(kClapBurstDecay);
  v.tail = 1.0f;
  v.tailCoef = DecayCoef(kClapTailDecay + kClapTailPerTone * v.note->tone);
  SvfSetup(v.filter[0], kClapHz, kClapQ);
}

void RenderClap(Voice& v, float* __restrict left, float* __restrict right, int count) {
  // 0.0095 s * 44100 truncates to 418 samples, so bursts start at ages 0, 418 and 836, and the
  // tail takes over at 1254.
  const int64_t spacing = static_cast<int64_t>(kClapBurstSpacing * kSampleRate);
  for (int n = 0; n < count; ++n, ++v.age) {
    float level;
    if (v.age < kClapBursts * spacing) {
      // Each burst restarts the fast 2.5 ms decay from full level.
      if (v.age % spacing == 0) v.sweep = 1.0f;
      level = v.sweep;
      v.sweep *= v.sweepCoef;
    } else {
      level = v.tail;
      v.tail *= v.tailCoef;
    }
    const float s = SvfProcess(v.filter[0], RngSigned(v.rng)).band * kClapGain * level;
    Emit(v, s * v.note->velocity, left, right, n);
  }
  // The burst phase must be over first, because tail sits at 1 until then.
  if (v.age > kClapBursts * spacing && v.tail < kSilence) v.done = true;
}

// Inharmonic square partials of a metal plate (Hz), scaled by 1.6 to 2.4
// with the tone.
constexpr double kMetalHz[kMaxOscillators] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
constexpr double kMetalSpread = 1.6;
constexpr double kMetalSpreadPerTone = 0.8;
constexpr float kMetalMix = 0.5f;
constexpr float kMetalNoiseMix = 0.7f;
constexpr double kMetalQ = 0.8;
struct MetalKind {
  double highpassHz;
  double fade;         // seconds to silence at tone 0
  double fadePerTone;  // added at tone 1
};
constexpr MetalKind kClosedHat{7500.0, 0.25, 0.25};
constexpr MetalKind kOpenHat{6500.0, 1.0, 1.0};
constexpr MetalKind kCrash{4200.0, 3.0, 2.5};

// ClosedHat and any other instrument routed here use the closed-hat settings. The kind sets the
// high-pass cutoff and the fade time.
void StartMetal(Voice& v) {
  const Note& n = *v.note;
  const MetalKind& kind = n.instrument == Instrument::OpenHat ? kOpenHat
                          : n.instrument == Instrument::Crash ? kCrash
                                                              : kClosedHat;
  // Spread goes from 1.6 to 2.4. At tone 1 the partials run from 205.3 * 2.4 = 492.7 Hz up to 1920
  // Hz.
  const double spread = kMetalSpread + kMetalSpreadPerTone * n.tone;
  for (int i = 0; i < kMaxOscillators; ++i) {
    v.fixedIncrement[i] = PhaseIncrement(kMetalHz[i] * spread);
    // Random start phases make each hit differ slightly from the last one of the same instrument.
    v.fixedPhase[i] = RngNext(v.rng);
  }
  v.amp = 1.0f;
  v.ampCoef = FadeCoef(kind.fade + kind.fadePerTone * n.tone);
  SvfSetup(v.filter[0], kind.highpassHz, kMetalQ);
}

void RenderMetal(Voice& v, float* __restrict left, float* __restrict right, int count) {
  // The loop works on local copies and writes them back afterwards, so no per-sample stores go
  // through the voice.
  uint32_t phase[kMaxOscillators];
  for (int i = 0; i < kMaxOscillators; ++i) phase[i] = v.fixedPhase[i];
  float amp = v.amp;
  const float ampCoef = v.ampCoef;
  const float gainLeft = v.gainLeft * v.note->velocity, gainRight = v.gainRight * v.note->velocity;
  Svf filter = v.filter[0];
  Rng rng = v.rng;
  for (int n = 0; n < count; ++n) {
    int high = 0;
    for (int i = 0; i < kMaxOscillators; ++i) {
      phase[i] += v.fixedIncrement[i];
      // The top bit of a 32-bit phase is a square wave: 0 in the first half of the turn and 1 in
      // the second.
      high += static_cast<int>(phase[i] >> 31);
    }
    // high counts the squares in their upper half: 0..6, centred on 3.
    const float metal = static_cast<float>(kMaxOscillators - 2 * high) * (kMetalMix / kMaxOscillators);
    // Only the high-pass output is kept, so the kind's cutoff decides how bright the metal sounds.
    const float s = SvfProcess(filter, metal + RngSigned(rng) * kMetalNoiseMix).high * amp;
    amp *= ampCoef;
    left[n] += s * gainLeft;
    right[n] += s * gainRight;
  }
  for (int i = 0; i < kMaxOscillators; ++i) v.fixedPhase[i] = phase[i];
  v.amp = amp;
  v.filter[0] = filter;
  v.rng = rng;
  // age advances once for the whole block because the loop itself never reads it.
  v.age += count;
  if (amp < kSilence) v.done = true;
}

// ------------------------------------------------ bass

struct BassKind {
  double cutoffFloorHz;
  double cutoffOctaves;   // opened by the note's tone
  double resonance;       // filter Q
  float envelopeAmount;   // cutoff multiplier at the start of the note, minus one
  double filterDecay;     // seconds, time constant
  double attack, decay;   // seconds
  float sustain;
  double release;         // seconds to silence
  float drive;
  float level;
};
// Two detuned saws over a sine at the fundamental.
constexpr BassKind kBass{90.0, 5.0, 1.0, 3.0f, 0.09, 0.003, 0.25, 0.7f, 0.06, 1.2f, 0.8f};
// One saw through a resonant filter whose sweep follows the note's accent.
constexpr BassKind kAcid{110.0, 5.5, 5.0, 5.0f, 0.12, 0.002, 0.3, 0.6f, 0.05, 2.0f, 0.6f};
constexpr double kBassDetuneCents = 7.0;
constexpr float kBassSubMix = 0.6f;

// Acid gets its own settings; Bass, and any other instrument routed here, get kBass.
const BassKind& KindOf(const Note& n) { return n.instrument == Instrument::Acid ? kAcid : kBass; }

void StartBass(Voice& v) {
  const Note& n = *v.note;
  const BassKind& kind = KindOf(n);
  v.baseHz = PitchToHz(n.pitch);
  v.increment[0] = v.baseHz * kSamplePeriod;
  // A second saw 7 cents sharp (ratio about 1.004). Acid advances this phase too, but renders only
  // phase[0].
  v.increment[1] = v.baseHz * CentsRatio(kBassDetuneCents) * kSamplePeriod;
  v.filterEnv = 1.0f;
  v.filterCoef = DecayCoef(kind.filterDecay);
  AdsrSetup(v.env, kind.attack, kind.decay, kind.sustain, Or(n.release, kind.release));
  // Tone opens the cutoff exponentially. For Bass at tone 0.5: 90 * 2^2.5 is about 509 Hz.
  v.cutoffBase = static_cast<float>(kind.cutoffFloorHz * Exp2(kind.cutoffOctaves * n.tone));
}

void RenderBass(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* sine = SineTable();
  const bool acid = v.note->instrument == Instrument::Acid;
  const BassKind& kind = KindOf(*v.note);
  // For Acid the envelope depth follows velocity, so accented notes sweep wider. At velocity 1 the
  // cutoff starts at 6 times cutoffBase, and at velocity 0.5 at 3.5 times.
  const float envAmount = acid ? kind.envelopeAmount * v.note->velocity : kind.envelopeAmount;
  for (int n = 0; n < count; ++n, ++v.age) {
    // Age 0 is a multiple of the interval, so the filter is set up before the first sample passes
    // through it; between updates the cutoff holds for 16 samples.
    if (v.age % kControlInterval == 0) {
      SvfSetup(v.filter[0], v.cutoffBase * (1.0f + envAmount * v.filterEnv), kind.resonance);
    }
    v.filterEnv *= v.filterCoef;
    const float level = AdsrNext(v.env, v.age < v.gate);
    float s;
    if (acid) {
      const float osc = SawBlep(v.phase[0], v.increment[0]);
      s = SvfProcess(v.filter[0], osc).low;
    } else {
      const float osc =
          0.5f * (SawBlep(v.phase[0], v.increment[0]) + SawBlep(v.phase[1], v.increment[1]));
      // The sine sub runs on phase[0] and bypasses the filter, so the fundamental stays full while
      // the cutoff closes.
      s = SvfProcess(v.filter[0], osc).low + kBassSubMix * SineLookup(sine, v.phase[0]);
    }
    // Phases advance after they are read, so the first sample is taken at phase 0.
    AdvancePhase(v.phase[0], v.increment[0]);
    AdvancePhase(v.phase[1], v.increment[1]);
    Emit(v, SoftClip(kind.drive * s) * kind.level * level * v.note->velocity, left, right, n);
  }
  if (v.env.stage == Stage::Done) v.done = true;
}

// ------------------------------------------------ pads and choir

constexpr int kPadSaws = 5;
constexpr double kPadDetuneCents[kPadSaws] = {-13.0, -6.0, 0.0, 6.5, 12.5};
constexpr float kPadSpread[kPadSaws] = {-0.9f, -0.45f, 0.0f, 0.45f, 0.9f};
constexpr float kPadLevel = 0.22f;
constexpr double kPadAttack = 0.6;   // seconds
constexpr double kPadRelease = 3.5;  // seconds to silence
// All pads share one low-pass on their bus, opened by Score::padBrightness.
constexpr double kPadCutoffFloorHz = 170.0;
constexpr double kPadCutoffOctaves = 6.5;
constexpr double kPadFilterQ = 0.8;
constexpr int kPadControlInterval = 64;  // samples between cutoff updates

// Gives each saw a random start phase and a 32-bit increment. The envelope's decay of 1 s towards
// sustain 1 makes it a plain hold.
void StartPad(Voice& v) {
  const Note& n = *v.note;
  v.baseHz = PitchToHz(n.pitch);
  for (int i = 0; i < kPadSaws; ++i) {
    v.fixedIncrement[i] = PhaseIncrement(v.baseHz * CentsRatio(kPadDetuneCents[i]));
    v.fixedPhase[i] = RngNext(v.rng);
  }
  // The table is picked for the sharpest saw of the stack (+12.5 cents), so its harmonic limit
  // also fits the four lower saws.
  v.table = SawTableFor(v.baseHz * CentsRatio(kPadDetuneCents[kPadSaws - 1]));
  AdsrSetup(v.env, Or(n.attack, kPadAttack), 1.0, 1.0f, Or(n.release, kPadRelease));
}

void RenderPad(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* table = v.table;
  uint32_t phase[kPadSaws];
  uint32_t increment[kPadSaws];
  float weightLeft[kPadSaws], weightRight[kPadSaws];
  const float level = v.note->velocity * kPadLevel;
  for (int i = 0; i < kPadSaws; ++i) {
    phase[i] = v.fixedPhase[i];
    increment[i] = v.fixedIncrement[i];
    // Spreads the saws across the stereo field. The outermost saw at -0.9 gets a weight of 1.9 on
    // the left and 0.1 on the right, before the voice's pan gains.
    weightLeft[i] = (1.0f - kPadSpread[i]) * level * v.gainLeft;
    weightRight[i] = (1.0f + kPadSpread[i]) * level * v.gainRight;
  }
  Adsr env = v.env;
  int64_t age = v.age;
  const int64_t gate = v.gate;
  for (int n = 0; n < count; ++n, ++age) {
    float sumLeft = 0, sumRight = 0;
    for (int i = 0; i < kPadSaws; ++i) {
      // Each saw is read before its phase advances; the 32-bit phase wraps by itself.
      const float s = WaveLookup(table, phase[i]);
      phase[i] += increment[i];
      sumLeft += s * weightLeft[i];
      sumRight += s * weightRight[i];
    }
    const float e = AdsrNext(env, age < gate);
    left[n] += sumLeft * e;
    right[n] += sumRight * e;
  }
  for (int i = 0; i < kPadSaws; ++i) v.fixedPhase[i] = phase[i];
  v.env = env;
  v.age = age;
  if (env.stage == Stage::Done) v.done = true;
}

constexpr int kChoirSaws = 3;
constexpr double kChoirDetuneCents[kChoirSaws] = {-9.0, 0.0, 8.0};
constexpr double kChoirVibratoHz = 5.2;
constexpr double kChoirVibratoSemitones = 0.12;
constexpr float kChoirLevel = 0.6f;
constexpr double kChoirAttack = 0.8;   // seconds
constexpr double kChoirRelease = 3.0;  // seconds to silence
// Formants of a sung "oo" and "ah" (Hz), their Q and weight; the tone
// moves from the first vowel to the second.
constexpr double kFormantOo[kFormants] = {350.0, 900.0, 2400.0};
constexpr double kFormantAh[kFormants] = {800.0, 1150.0, 2900.0};
constexpr double kFormantQ[kFormants] = {5.0, 7.0, 9.0};
constexpr float kFormantGain[kFormants] = {1.0f, 0.55f, 0.3f};

// Tone blends each formant from "oo" to "ah". At tone 0.5 the first formant is 350 + 450 * 0.5 =
// 575 Hz.
void StartChoir(Voice& v) {
  const Note& n = *v.note;
  v.baseHz = PitchToHz(n.pitch);
  // Increments are not set here; RenderChoir computes them at age 0, before the first oscillator
  // step.
  for (int i = 0; i < kChoirSaws; ++i) v.fixedPhase[i] = RngNext(v.rng);
  v.table = SawTableFor(v.baseHz * CentsRatio(kChoirDetuneCents[kChoirSaws - 1]));
  // A random vibrato start keeps stacked choir notes from wobbling in step.
  v.phase[0] = RngUnit(v.rng);  // vibrato
  for (int f = 0; f < kFormants; ++f) {
    SvfSetup(v.filter[f], kFormantOo[f] + (kFormantAh[f] - kFormantOo[f]) * n.tone, kFormantQ[f]);
  }
  AdsrSetup(v.env, Or(n.attack, kChoirAttack), 1.0, 1.0f, Or(n.release, kChoirRelease));
}

void RenderChoir(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* sine = SineTable();
  const float* table = v.table;
  uint32_t phase[kChoirSaws], increment[kChoirSaws];
  for (int i = 0; i < kChoirSaws; ++i) {
    phase[i] = v.fixedPhase[i];
    increment[i] = v.fixedIncrement[i];
  }
  Svf formant[kFormants] = {v.filter[0], v.filter[1], v.filter[2]};
  float weight[kFormants];
  // The band output peaks at Q; k = 1/Q brings each formant to unit gain.
  for (int f = 0; f < kFormants; ++f) weight[f] = formant[f].k * kFormantGain[f];
  Adsr env = v.env;
  int64_t age = v.age;
  double vibrato = v.phase[0];
  const float level = v.note->velocity * kChoirLevel;
  const float gainLeft = v.gainLeft * level, gainRight = v.gainRight * level;
  for (int n = 0; n < count; ++n, ++age) {
    // Every 16 samples the vibrato bends all three saws together. At full swing 0.12 semitone is a
    // ratio of 2^0.01, about 1.007.
    if (age % kControlInterval == 0) {
      const double bend = kChoirVibratoSemitones * SineLookup(sine, vibrato);
      const double hz = v.baseHz * Exp2(bend / kSemitonesPerOctave);
      for (int i = 0; i < kChoirSaws; ++i) {
        increment[i] = PhaseIncrement(hz * CentsRatio(kChoirDetuneCents[i]));
      }
    }
    AdvancePhase(vibrato, kChoirVibratoHz * kSamplePeriod);
    float osc = 0;
    for (int i = 0; i < kChoirSaws; ++i) {
      osc += WaveLookup(table, phase[i]);
      phase[i] += increment[i];
    }
    float s = 0;
    // The three formant band-passes run in parallel on the same oscillator sum, and their outputs
    // are added.
    for (int f = 0; f < kFormants; ++f) s += SvfProcess(formant[f], osc).band * weight[f];
    s *= AdsrNext(env, age < v.gate);
    left[n] += s * gainLeft;
    right[n] += s * gainRight;
  }
  // Increments are saved too, because the vibrato changes them from block to block.
  for (int i = 0; i < kChoirSaws; ++i) {
    v.fixedPhase[i] = phase[i];
    v.fixedIncrement[i] = increment[i];
  }
  for (int f = 0; f < kFormants; ++f) v.filter[f] = formant[f];
  v.env = env;
  v.age = age;
  v.phase[0] = vibrato;
  if (env.stage == Stage::Done) v.done = true;
}

// ------------------------------------------------ lead, pluck, bell, blip

constexpr double kLeadDetuneCents = 5.0;
constexpr float kLeadSawMix = 0.5f;
constexpr float kLeadSubSquareMix = 0.3f;   // a square an octave below
constexpr double kLeadCutoffFloorHz = 300.0;
constexpr double kLeadCutoffOctaves = 5.0;  // opened by the note's tone
constexpr float kLeadFilterAmount = 1.5f;   // extra opening at the start of a note
constexpr double kLeadFilterDecay = 0.25;   // seconds, time constant
constexpr double kLeadQ = 1.2;
constexpr double kLeadAttack = 0.005;       // seconds
constexpr double kLeadDecay = 0.4;          // seconds, time constant
constexpr float kLeadSustain = 0.75f;
constexpr double kLeadRelease = 0.35;       // seconds to silence
constexpr float kLeadLevel = 0.5f;
constexpr double kLeadVibratoDelay = 0.3;   // seconds before vibrato starts
constexpr double kLeadVibratoRamp = 0.4;    // seconds to full depth
constexpr double kLeadVibratoSemitones = 0.18;
constexpr double kLeadVibratoHz = 5.5;
constexpr int kLeadVibratoPhase = 3;        // index of the vibrato phase

// Oscillator increments and the filter are left to RenderLead, which sets them at age 0 before the
// first sample.
void StartLead(Voice& v) {
  const Note& n = *v.note;
  v.filterEnv = 1.0f;
  v.filterCoef = DecayCoef(kLeadFilterDecay);
  v.cutoffBase = static_cast<float>(kLeadCutoffFloorHz * Exp2(kLeadCutoffOctaves * n.tone));
  AdsrSetup(v.env, Or(n.attack, kLeadAttack), kLeadDecay, kLeadSustain, Or(n.release, kLeadRelease));
}

void RenderLead(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* sine = SineTable();
  const Note& note = *v.note;
  double& vibrato = v.phase[kLeadVibratoPhase];
  for (int n = 0; n < count; ++n, ++v.age) {
    if (v.age % kControlInterval == 0) {
      // Vibrato depth is zero for 0.3 s, then ramps up. At 0.5 s it is (0.5 - 0.3) / 0.4 = 0.5 of
      // 0.18, so 0.09 semitone.
      const double seconds = v.age * kSamplePeriod;
      const double depth =
          kLeadVibratoSemitones *
          std::clamp((seconds - kLeadVibratoDelay) / kLeadVibratoRamp, 0.0, 1.0);
      // Glides linearly from pitch to pitchEnd over the held part and stays at pitchEnd after it.
      const double pitch = note.pitch + (note.pitchEnd - note.pitch) * HeldFraction(v) +
                           depth * SineLookup(sine, vibrato);
      const double hz = PitchToHz(pitch);
      v.increment[0] = hz * CentsRatio(-kLeadDetuneCents) * kSamplePeriod;
      v.increment[1] = hz * CentsRatio(kLeadDetuneCents) * kSamplePeriod;
      // The square runs at half the frequency, an octave below the saws.
      v.increment[2] = 0.5 * hz * kSamplePeriod;
      SvfSetup(v.filter[0], v.cutoffBase * (1.0f + kLeadFilterAmount * v.filterEnv), kLeadQ);
    }
    AdvancePhase(vibrato, kLeadVibratoHz * kSamplePeriod);
    v.filterEnv *= v.filterCoef;
    const float osc = kLeadSawMix * (SawBlep(v.phase[0], v.increment[0]) +
                                     SawBlep(v.phase[1], v.increment[1])) +
                      kLeadSubSquareMix * SquareBlep(v.phase[2], v.increment[2]);
    // Advancing after the read keeps each polyBLEP correction on the phase it was computed for.
    for (int i = 0; i < 3; ++i) AdvancePhase(v.phase[i], v.increment[i]);
    const float level = AdsrNext(v.env, v.age < v.gate) * note.velocity * kLeadLevel;
    Emit(v, SvfProcess(v.filter[0], osc).low * level, left, right, n);
  }
  if (v.env.stage == Stage::Done) v.done = true;
}

constexpr double kPluckCutoffFloorHz = 250.0;
constexpr double kPluckCutoffOctaves = 5.0;  // opened by the note's tone
constexpr float kPluckFilterAmount = 6.0f;   // extra opening at the pluck
constexpr double kPluckFilterDecay = 0.07;   // seconds, time constant
constexpr double kPluckQ = 2.0;
constexpr float kPluckSquareMix = 0.5f;
constexpr double kPluckAttack = 0.001;       // seconds
constexpr double kPluckFade = 1.5;           // seconds to silence while held
constexpr double kPluckRelease = 0.1;        // seconds to silence once let go
constexpr float kPluckLevel = 0.45f;

// The held note is one long decay with no sustain; release applies only once the note is let go.
void StartPluck(Voice& v) {
  const Note& n = *v.note;
  v.baseHz = PitchToHz(n.pitch);
  v.increment[0] = v.baseHz * kSamplePeriod;
  v.filterEnv = 1.0f;
  v.filterCoef = DecayCoef(kPluckFilterDecay);
  v.cutoffBase = static_cast<float>(kPluckCutoffFloorHz * Exp2(kPluckCutoffOctaves * n.tone));
  AdsrSetup(v.env, kPluckAttack, 1.0, 0.0f, kPluckRelease);
  // Replaces the 1 s time constant from AdsrSetup with a fade from 1 to silence over the note's
  // release, or 1.5 s if unset.
  v.env.decayCoef = FadeCoef(Or(n.release, kPluckFade));  // no sustain: the decay is the note
}

void RenderPluck(Voice& v, float* __restrict left, float* __restrict right, int count) {
  for (int n = 0; n < count; ++n, ++v.age) {
    if (v.age % kControlInterval == 0) {
      SvfSetup(v.filter[0], v.cutoffBase * (1.0f + kPluckFilterAmount * v.filterEnv), kPluckQ);
    }
    v.filterEnv *= v.filterCoef;
    const float osc = SawBlep(v.phase[0], v.increment[0]) +
                      kPluckSquareMix * SquareBlep(v.phase[0], v.increment[0]);
    AdvancePhase(v.phase[0], v.increment[0]);
    const float level = AdsrNext(v.env, v.age < v.gate) * v.note->velocity * kPluckLevel;
    Emit(v, SvfProcess(v.filter[0], osc).low * level, left, right, n);
  }
  // With sustain 0 the Decay stage never reaches Done by itself, so silence during the decay also
  // ends the voice.
  if (v.env.stage == Stage::Done || (v.env.stage == Stage::Decay && v.env.level < kSilence)) {
    v.done = true;
  }
}

constexpr double kBellRatio = 3.5;          // inharmonic: struck metal
constexpr double kGlassRatio = 2.0;         // harmonic: glassy electric piano
constexpr double kBellIndexFloor = 0.3;     // modulation index that remains
constexpr double kBellIndexStrike = 2.2;    // added at the strike
constexpr double kBellIndexDecay = 0.6;     // seconds, time constant
constexpr double kBellDecay = 5.0;          // seconds to silence
constexpr double kBellGateRelease = 0.35;   // seconds, extra time constant once let go
constexpr float kBellLevel = 0.5f;

void StartBell(Voice& v) {
  const Note& n = *v.note;
  v.baseHz = PitchToHz(n.pitch);
  v.increment[0] = v.baseHz * kSamplePeriod;
  // Tone 0.5 or above picks the inharmonic 3.5 ratio for a bell; lower tones pick 2.0 for a
  // glassier sound.
  v.increment[1] = v.baseHz * (n.tone >= 0.5f ? kBellRatio : kGlassRatio) * kSamplePeriod;
  v.filterEnv = 1.0f;
  v.filterCoef = DecayCoef(kBellIndexDecay);
  v.amp = 1.0f;
  v.ampCoef = FadeCoef(Or(n.release, kBellDecay));
  v.tailCoef = DecayCoef(kBellGateRelease);
}

void RenderBell(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* sine = SineTable();
  constexpr double kRadiansToTurns = 1.0 / (2.0 * kPi);
  for (int n = 0; n < count; ++n, ++v.age) {
    // The index is in radians and the phase is in turns, hence the 1/(2pi). At the strike 2.5
    // radians is about 0.398 turns, decaying towards 0.3 radians.
    const double index = (kBellIndexFloor + kBellIndexStrike * v.filterEnv) * kRadiansToTurns;
    const float mod = SineLookup(sine, v.phase[1]);
    // The modulated phase can leave [0, 1), so the wrapping lookup is needed.
    const float s = SineLookupAny(sine, v.phase[0] + index * mod);
    AdvancePhase(v.phase[0], v.increment[0]);
    AdvancePhase(v.phase[1], v.increment[1]);
    v.filterEnv *= v.filterCoef;
    Emit(v, s * v.amp * OnsetRamp(v.age, kOnsetSamples) * v.note->velocity * kBellLevel, left,
         right, n);
    // After the gate closes, the extra 0.35 s decay multiplies in, shortening the ring without a
    // jump.
    v.amp *= v.age < v.gate ? v.ampCoef : v.ampCoef * v.tailCoef;
  }
  if (v.amp < kSilence) v.done = true;
}

constexpr double kBlipAttack = 0.002;   // seconds
constexpr double kBlipRelease = 0.08;   // seconds to silence
constexpr float kBlipOctaveMix = 0.15f; // a little second harmonic so small speakers carry it
constexpr float kBlipLevel = 0.5f;

void StartBlip(Voice& v) {
  // Decay 1 s towards sustain 1 is a plain hold; only the release shapes the end.
  AdsrSetup(v.env, kBlipAttack, 1.0, 1.0f, Or(v.note->release, kBlipRelease));
}

void RenderBlip(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* sine = SineTable();
  const Note& note = *v.note;
  for (int n = 0; n < count; ++n, ++v.age) {
    if (v.age % kControlInterval == 0) {
      const double pitch = note.pitch + (note.pitchEnd - note.pitch) * HeldFraction(v);
      v.increment[0] = PitchToHz(pitch) * kSamplePeriod;
    }
    // 2 * phase runs up to 2, so the octave partial uses the wrapping lookup.
    const float s = SineLookup(sine, v.phase[0]) + kBlipOctaveMix * SineLookupAny(sine, 2.0 * v.phase[0]);
    AdvancePhase(v.phase[0], v.increment[0]);
    Emit(v, s * AdsrNext(v.env, v.age < v.gate) * note.velocity * kBlipLevel, left, right, n);
  }
  if (v.env.stage == Stage::Done) v.done = true;
}

// ------------------------------------------------ effects instruments

constexpr double kNoiseQFloor = 0.7;
constexpr double kNoiseQPerTone = 6.0;

void RenderNoise(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const Note& note = *v.note;
  // For example, tone 0.5 gives Q = 3.7 and a gain of about 1.92.
  const double q = kNoiseQFloor + kNoiseQPerTone * note.tone;
  // Narrower bands pass less noise; sqrt(Q) keeps sweeps of any width about as loud.
  const float gain = static_cast<float>(std::sqrt(q));
  for (int n = 0; n < count; ++n, ++v.age) {
    const float x = HeldFraction(v);
    // At age 0 this runs before the first sample, so the filter and pan need no separate start.
    // Both then follow their glides every 16 samples.
    if (v.age % kControlInterval == 0) {
      SvfSetup(v.filter[0], PitchToHz(note.pitch + (note.pitchEnd - note.pitch) * x), q);
      SetPan(v, note.pan + (note.panEnd - note.pan) * x);
    }
    const SvfOut f = SvfProcess(v.filter[0], RngSigned(v.rng));
    // Scaling the band output by k brings the band's peak gain down to about unity.
    const float s = f.band * v.filter[0].k * gain * SwellEnvelope(x, note.shape);
    Emit(v, s * note.velocity, left, right, n);
  }
  // The swell is zero from the end of the gate onward, so samples rendered past it in the last
  // block are silent.
  if (v.age >= v.gate) v.done = true;
}

constexpr double kEngineDetuneCents = 15.0;
constexpr float kEngineNoiseMix = 0.5f;
constexpr double kEngineCutoffFloorHz = 250.0;
constexpr double kEngineCutoffOctaves = 4.0;  // opened by the note's tone
constexpr double kEngineCutoffAtRest = 0.4;   // of the full cutoff when the swell is silent
constexpr double kEngineQ = 1.5;
constexpr float kEngineLevel = 0.5f;

void RenderEngine(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const Note& note = *v.note;
  // For example, tone 0.5 gives 250 * 4 = 1000 Hz, so the cutoff moves between 400 Hz at rest and
  // 1400 Hz at the swell's peak.
  const double cutoff = kEngineCutoffFloorHz * Exp2(kEngineCutoffOctaves * note.tone);
  for (int n = 0; n < count; ++n, ++v.age) {
    const float x = HeldFraction(v);
    const float level = SwellEnvelope(x, note.shape);
    if (v.age % kControlInterval == 0) {
      const double hz = PitchToHz(note.pitch + (note.pitchEnd - note.pitch) * x);
      v.increment[0] = hz * CentsRatio(-kEngineDetuneCents) * kSamplePeriod;
      v.increment[1] = hz * CentsRatio(kEngineDetuneCents) * kSamplePeriod;
      // The cutoff opens and closes with the swell, so the engine brightens as it gets louder.
      SvfSetup(v.filter[0], cutoff * (kEngineCutoffAtRest + level), kEngineQ);
      SetPan(v, note.pan + (note.panEnd - note.pan) * x);
    }
    const float osc = SawBlep(v.phase[0], v.increment[0]) + SawBlep(v.phase[1], v.increment[1]) +
                      kEngineNoiseMix * RngSigned(v.rng);
    AdvancePhase(v.phase[0], v.increment[0]);
    AdvancePhase(v.phase[1], v.increment[1]);
    Emit(v, SvfProcess(v.filter[0], osc).low * level * note.velocity * kEngineLevel, left, right, n);
  }
  if (v.age >= v.gate) v.done = true;
}

constexpr double kBoomSweep = 0.12;          // seconds, time constant of the pitch drop
constexpr double kBoomDecayPerLength = 1.0 / 3.0;  // amplitude time constant over note length
constexpr double kBoomShortestDecay = 0.05;  // seconds
constexpr float kBoomDrive = 1.3f;

// The amplitude time constant is a third of the note length, but at least 50 ms.
void StartBoom(Voice& v) {
  const Note& n = *v.note;
  v.sweep = 1.0f;
  v.sweepCoef = DecayCoef(kBoomSweep);
  v.amp = 1.0f;
  // Reaching 1e-3 takes ln(1000), about 6.9, time constants, so a boom rings for about 2.3 times
  // its note length.
  v.ampCoef = DecayCoef(std::max(kBoomShortestDecay, n.length * kBoomDecayPerLength));
}

void RenderBoom(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* sine = SineTable();
  const Note& note = *v.note;
  for (int n = 0; n < count; ++n, ++v.age) {
    if (v.age % kControlInterval == 0) {
      // With sweep at 1 the pitch starts at note.pitch, then moves towards pitchEnd as sweep
      // decays with the 0.12 s time constant.
      v.increment[0] =
          PitchToHz(note.pitchEnd + (note.pitch - note.pitchEnd) * v.sweep) * kSamplePeriod;
    }
    v.sweep *= v.sweepCoef;
    const float s = SineLookup(sine, v.phase[0]) * v.amp * OnsetRamp(v.age, kOnsetSamples);
    AdvancePhase(v.phase[0], v.increment[0]);
    v.amp *= v.ampCoef;
    Emit(v, SoftClip(kBoomDrive * s) * note.velocity, left, right, n);
  }
  // Ends on amplitude alone; the gate plays no part.
  if (v.amp < kSilence) v.done = true;
}

constexpr double kSubAttack = 0.02;   // seconds
constexpr double kSubRelease = 0.6;   // seconds to silence

void StartSub(Voice& v) {
  const Note& n = *v.note;
  v.increment[0] = PitchToHz(n.pitch) * kSamplePeriod;
  // Decay 1 s towards sustain 1 is a plain hold; only attack and release shape the sine.
  AdsrSetup(v.env, Or(n.attack, kSubAttack), 1.0, 1.0f, Or(n.release, kSubRelease));
}

void RenderSub(Voice& v, float* __restrict left, float* __restrict right, int count) {
  const float* sine = SineTable();
  for (int n = 0; n < count; ++n, ++v.age) {
    const float s = SineLookup(sine, v.phase[0]) * AdsrNext(v.env, v.age < v.gate);
    AdvancePhase(v.phase[0], v.increment[0]);
    Emit(v, s * v.note->velocity, left, right, n);
  }
  if (v.env.stage == Stage::Done) v.done = true;
}

// ------------------------------------------------ dispatch

void StartVoice(Voice& v, const Note& note, int64_t startSample, uint32_t seed) {
  // Clears all state from any earlier use before each Start function fills in its own fields.
  v = Voice{};
  v.note = &note;
  v.startSample = startSample;
  // For example, a 0.5 s note holds for 22050 samples; very short notes still hold for one sample.
  v.gate = std::max<int64_t>(1, std::llround(note.length * kSampleRate));
  // Setting the low bit keeps the xorshift state non-zero, which it must be.
  v.rng.state = seed | 1u;
  SetPan(v, note.pan);
  switch (note.instrument) {
    case Instrument::Kick: StartKick(v); break;
    case Instrument::Snare: StartSnare(v); break;
    case Instrument::Clap: StartClap(v); break;
    case Instrument::ClosedHat:
    case Instrument::OpenHat:
    case Instrument::Crash: StartMetal(v); break;
    case Instrument::Bass:
    case Instrument::Acid: StartBass(v); break;
    case Instrument::Pad: StartPad(v); break;
    case Instrument::Choir: StartChoir(v); break;
    case Instrument::Lead: StartLead(v); break;
    case Instrument::Pluck: StartPluck(v); break;
    case Instrument::Bell: StartBell(v); break;
    case Instrument::Blip: StartBlip(v); break;
    case Instrument::Noise:
    case Instrument::Engine: break;  // everything follows the note as it plays
    case Instrument::Boom: StartBoom(v); break;
    case Instrument::Sub: StartSub(v); break;
    // Count is not a real instrument: such a voice is marked done at once and never sounds.
    case Instrument::Count: v.done = true; break;
  }
}

void RenderVoice(Voice& v, int offset, float* left, float* right,
                 int count) {
  // A voice that starts inside this block writes from its start frame; count has already been
  // reduced to match.
  left += offset;
  right += offset;
  switch (v.note->instrument) {
    case Instrument::Kick: RenderKick(v, left, right, count); break;
    case Instrument::Snare: RenderSnare(v, left, right, count); break;
    case Instrument::Clap: RenderClap(v, left, right, count); break;
    case Instrument::ClosedHat:
    case Instrument::OpenHat:
    case Instrument::Crash: RenderMetal(v, left, right, count); break;
    case Instrument::Bass:
    case Instrument::Acid: RenderBass(v, left, right, count); break;
    case Instrument::Pad: RenderPad(v, left, right, count); break;
    case Instrument::Choir: RenderChoir(v, left, right, count); break;
    case Instrument::Lead: RenderLead(v, left, right, count); break;
    case Instrument::Pluck: RenderPluck(v, left, right, count); break;
    case Instrument::Bell: RenderBell(v, left, right, count); break;
    case Instrument::Blip: RenderBlip(v, left, right, count); break;
    case Instrument::Noise: RenderNoise(v, left, right, count); break;
    case Instrument::Engine: RenderEngine(v, left, right, count); break;
    case Instrument::Boom: RenderBoom(v, left, right, count); break;
    case Instrument::Sub: RenderSub(v, left, right, count); break;
    case Instrument::Count: v.done = true; break;
  }
}

// Flushes denormals to zero while synthesizing: reverb tails and filter
// states decaying towards zero would otherwise take the slow path, and no
// result above the denormal range changes. The caller's mode is back in
// force while the sink runs and after rendering.
struct DenormalGuard {
#ifdef QB_SYNTH_HAS_MXCSR
  // Standard MXCSR bits: flush-to-zero is bit 15 and denormals-are-zero is bit 6.
  static constexpr unsigned kFlushToZero = 0x8000u;
  static constexpr unsigned kDenormalsAreZero = 0x0040u;
  // The default member initializer runs before the constructor body, so saved holds the caller's
  // mode.
  unsigned saved = _mm_getcsr();
  DenormalGuard() { Resume(); }
  ~DenormalGuard() { Pause(); }
  void Pause() { _mm_setcsr(saved); }
  void Resume() { _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero); }
#else
  void Pause() {}
  void Resume() {}
#endif
};

// The shared low-pass of the pad bus, following Score::padBrightness.
struct PadFilter {
  // One filter per channel keeps the two channels' states apart.
  Svf left, right;
};

void FilterPadBus(const Score& score, PadFilter& filter, int64_t blockStart, float* left,
                  float* right, int frames) {
  for (int n = 0; n < frames; ++n) {
    // Updates are keyed to the absolute sample index, so they come every 64 samples across block
    // edges.
    if ((blockStart + n) % kPadControlInterval == 0) {
      const float brightness = CurveAt(score.padBrightness, (blockStart + n) * kSamplePeriod);
      // For example, brightness 0.5 gives 170 * 2^3.25, about 1617 Hz.
      const double hz = kPadCutoffFloorHz * Exp2(kPadCutoffOctaves * brightness);
      SvfSetup(filter.left, hz, kPadFilterQ);
      SvfSetup(filter.right, hz, kPadFilterQ);
    }
    // Replaces the bus in place with its low-pass output.
    left[n] = SvfProcess(filter.left, left[n]).low;
    right[n] = SvfProcess(filter.right, right[n]).low;
  }
}

}  // namespace

// Returns false as soon as the sink returns false. Otherwise it returns true after the sink has
// received the full length of the score.
bool RenderScore(const Score& score, double seconds, const PcmSink& sink) {
  DenormalGuard denormals;
  // Length of the output in frames, e.g. 60 s gives 2646000 frames.
  const int64_t totalFrames = std::llround(seconds * kSampleRate);

  Reverb reverb;
  ReverbInit(reverb, kReverbSeconds, kReverbDampingHz, kReverbPredelay);
  PingPongDelay delay;
  PingPongInit(delay, kDelaySeconds, kDelayFeedback, kDelayToneHz);
  Limiter limiter;
  LimiterInit(limiter, kMasterCeiling, kLimiterLookahead, kLimiterRelease);
  // The limiter's output lags its input by this many samples.
  const int64_t latency = limiter.lookahead;

  std::vector<Voice> voices;
  // Reserved so that starting voices rarely reallocates; the vector still grows if needed.
  voices.reserve(512);
  PadFilter padFilter;
  size_t nextNote = 0;

  // One stereo bus per instrument, indexed by the Instrument value, so per-bus gain, ducking and
  // sends apply after all of that instrument's voices are summed.
  std::array<std::array<float, kBlockFrames>, kInstrumentCount> busLeft{}, busRight{};
  std::array<float, kBlockFrames> dryLeft{}, dryRight{}, reverbLeft{}, reverbRight{},
      delayLeft{}, delayRight{}, duck{};
  std::vector<float> interleaved(2 * kBlockFrames);
  // Two one-pole states whose difference forms the duck envelope.
  float duckAttack = 0, duckRelease = 0;
  const float duckAttackCoef = DecayCoef(kDuckAttack);
  const float duckReleaseCoef = DecayCoef(kDuckRelease);
  // Previous input and output of the DC blocker for each channel.
  float dcInLeft = 0, dcInRight = 0, dcOutLeft = 0, dcOutRight = 0;
  // The first latency output frames are delay-line fill from before time zero and are never sent.
  int64_t toSkip = latency;

  // Runs latency frames past the end so the last real samples get out of the limiter.
  for (int64_t blockStart = 0; blockStart < totalFrames + latency; blockStart += kBlockFrames) {
    const int frames = static_cast<int>(std::min<int64_t>(kBlockFrames, totalFrames + latency - blockStart));
    const int64_t blockEnd = blockStart + frames;
    const double blockTime = blockStart * kSamplePeriod;

    // Sums kick velocities at each start frame; two kicks on the same frame add.
    std::array<float, kBlockFrames> kickAt{};  // kick velocity starting at each frame
    while (nextNote < score.notes.size()) {
      const Note& note = score.notes[nextNote];
      // A note is clamped to this block's start if its time has passed. Notes must be in start
      // order to begin on time, because the loop stops at the first note not yet due.
      const int64_t start = std::max<int64_t>(blockStart, std::llround(note.start * kSampleRate));
      // Notes at or after the end never start, and neither do the notes after them in the list.
      if (start >= blockEnd || start >= totalFrames) break;
      voices.emplace_back();
      // The seed is the note's index plus one times the golden-ratio step.
      StartVoice(voices.back(), note, start, kVoiceSeedStep * static_cast<uint32_t>(nextNote + 1));
      if (note.instrument == Instrument::Kick) kickAt[start - blockStart] += note.velocity;
      ++nextNote;
    }

    for (auto& bus : busLeft) bus.fill(0.0f);
    for (auto& bus : busRight) bus.fill(0.0f);
    for (Voice& v : voices) {
      // Zero for voices that started in earlier blocks.
      const int offset = static_cast<int>(std::max<int64_t>(0, v.startSample - blockStart));
      const int bus = static_cast<int>(v.note->instrument);
      RenderVoice(v, offset, busLeft[bus].data(), busRight[bus].data(), frames - offset);
    }
    // The pad bus is filtered after all pad voices are summed and before mixing.
    FilterPadBus(score, padFilter, blockStart, busLeft[static_cast<int>(Instrument::Pad)].data(),
                 busRight[static_cast<int>(Instrument::Pad)].data(), frames);
    // Voices are dropped only after rendering, so each one finishes its final block.
    voices.erase(std::remove_if(voices.begin(), voices.end(), [](const Voice& v) { return v.done; }),
                 voices.end());

    for (int n = 0; n < frames; ++n) {
      // Each kick adds its velocity to both decays, and their difference rises over a few ms and
      // then falls over about 110 ms. For a single kick of velocity 1, after 10 ms this is about
      // 0.913 - 0.082 = 0.83.
      duckAttack = duckAttack * duckAttackCoef + kickAt[n];
      duckRelease = duckRelease * duckReleaseCoef + kickAt[n];
      duck[n] = std::clamp(duckRelease - duckAttack, 0.0f, 1.0f);
    }
    // Read once per block, so depth changes take effect in steps of 256 frames.
    const float duckDepthStart = CurveAt(score.duckDepth, blockTime);

    dryLeft.fill(0.0f);
    dryRight.fill(0.0f);
    reverbLeft.fill(0.0f);
    reverbRight.fill(0.0f);
    delayLeft.fill(0.0f);
    delayRight.fill(0.0f);
    for (int b = 0; b < kInstrumentCount; ++b) {
      const TrackMix& mix = kTrackMix[b];
      const float duckAmount = mix.duck * duckDepthStart;
      for (int n = 0; n < frames; ++n) {
        // For example, Bass with duck 0.8, a depth of 1 and a duck value of 0.83 keeps 1 - 0.664 =
        // 0.336 of its gain.
        const float g = mix.gain * (1.0f - duckAmount * duck[n]);
        const float l = busLeft[b][n] * g;
        const float r = busRight[b][n] * g;
        dryLeft[n] += l;
        dryRight[n] += r;
        reverbLeft[n] += l * mix.reverbSend;
        reverbRight[n] += r * mix.reverbSend;
        delayLeft[n] += l * mix.delaySend;
        delayRight[n] += r * mix.delaySend;
      }
    }

    std::array<float, kBlockFrames> wetLeft{}, wetRight{};
    // The delay sees only the delay sends. Its echoes then go both to the dry mix and to the
    // reverb input.
    PingPongProcess(delay, delayLeft.data(), delayRight.data(), wetLeft.data(), wetRight.data(), frames);
    for (int n = 0; n < frames; ++n) {
      reverbLeft[n] += kEchoReverbSend * wetLeft[n];
      reverbRight[n] += kEchoReverbSend * wetRight[n];
      dryLeft[n] += kDelayReturn * wetLeft[n];
      dryRight[n] += kDelayReturn * wetRight[n];
      // The wet buffers are cleared because ReverbProcess adds into its outputs rather than
      // writing them.
      wetLeft[n] = wetRight[n] = 0.0f;
    }
    ReverbProcess(reverb, reverbLeft.data(), reverbRight.data(), wetLeft.data(), wetRight.data(), frames);

    const float gainStart = CurveAt(score.masterGain, blockTime);
    // Gain is taken at both block edges and interpolated, so the master curve moves smoothly
    // within a block.
    const float gainEnd = CurveAt(score.masterGain, blockEnd * kSamplePeriod);
    for (int n = 0; n < frames; ++n) {
      const float l = dryLeft[n] + kReverbReturn * wetLeft[n];
      const float r = dryRight[n] + kReverbReturn * wetRight[n];
      // Removes DC and content below about 10 Hz before gain and limiting.
      dcOutLeft = l - dcInLeft + kDcBlockPole * dcOutLeft;
      dcOutRight = r - dcInRight + kDcBlockPole * dcOutRight;
      dcInLeft = l;
      dcInRight = r;
      // Moves from gainStart towards gainEnd; the next block starts at gainEnd, so there is no
      // step at the edge.
      const float gain = kMasterLevel * (gainStart + (gainEnd - gainStart) * n / frames);
      dryLeft[n] = dcOutLeft * gain;
      dryRight[n] = dcOutRight * gain;
    }
    // Limits in place. The output is latency frames late, which the skip below absorbs.
    LimiterProcess(limiter, dryLeft.data(), dryRight.data(), frames);

    // Skipping spreads across blocks if the latency exceeds a block; out may be zero.
    const int skip = static_cast<int>(std::min<int64_t>(toSkip, frames));
    toSkip -= skip;
    const int out = frames - skip;
    if (out > 0) {
      for (int n = 0; n < out; ++n) {
        interleaved[2 * n] = dryLeft[skip + n];
        interleaved[2 * n + 1] = dryRight[skip + n];
      }
      // The sink runs under the caller's floating-point mode, and flushing resumes afterwards.
      denormals.Pause();
      const bool more = sink(interleaved.data(), out);
      denormals.Resume();
      // The sink asked to stop, so rendering ends without sending the remaining frames.
      if (!more) return false;
    }
  }
  // Every frame from 0 to totalFrames has been sent.
  return true;
}

}  // namespace qb::mkdata::synth
