// The soundtrack's composition: A minor, 144 beats per minute, one
// section per part of the show. Each Compose* function writes the notes of
// one section; the helpers above them turn chord lists, step patterns and
// melody strings into notes.
#include "synth_score.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "synth_dsp.h"
#include "synth_math.h"

namespace qb::mkdata::synth {

float CurveAt(const Curve& curve, double time) {
  const std::vector<CurvePoint>& p = curve.points;
  if (p.empty()) return 0.0f;
  if (time <= p.front().time) return p.front().value;
  if (time >= p.back().time) return p.back().value;
  const auto next = std::upper_bound(p.begin(), p.end(), time,
                                     [](double t, const CurvePoint& q) { return t < q.time; });
  const CurvePoint& b = *next;
  const CurvePoint& a = *(next - 1);
  const double x = (time - a.time) / (b.time - a.time);
  return static_cast<float>(a.value + (b.value - a.value) * x);
}

namespace {

constexpr int kStepsPerBar = 16;
constexpr uint32_t kScoreSeed = 0x51A7B0D5u;
constexpr float kHumanize = 0.06f;  // velocity spread of repeated drum hits
constexpr float kGateFraction = 0.85f;  // of a step, for detached bass notes
// Reverse swells peak just before the downbeat they lead into and fall in
// the last few percent, so the cut does not click.
constexpr float kReverseSwellPeak = 0.96f;

// ---------------------------------------------------------------- chords

struct Chord {
  int bass;                 // root for the bass instruments (octave 1-2)
  std::vector<int> tones;   // pad voicing, low to high
};

const Chord kAm{33, {57, 60, 64, 69}};
const Chord kAm9{33, {52, 57, 60, 64, 71}};
const Chord kAm7{33, {55, 57, 60, 64}};
const Chord kF{29, {53, 57, 60, 65}};
const Chord kFmaj7{29, {53, 57, 60, 64}};
const Chord kFmaj7Sharp11{29, {57, 60, 64, 71}};
const Chord kC{36, {55, 60, 64, 67}};
const Chord kG{31, {55, 59, 62, 67}};
const Chord kEm{28, {55, 59, 64, 67}};
const Chord kEm7{28, {55, 59, 62, 64}};
const Chord kDm{38, {53, 57, 62, 65}};
const Chord kDm9{38, {53, 57, 60, 64}};
const Chord kD9{38, {54, 57, 60, 64}};
const Chord kEsus4{28, {57, 59, 64, 69}};
const Chord kE{28, {56, 59, 64, 68}};
const Chord kBbmaj7{34, {58, 62, 65, 69}};
const Chord kFmAdd9{29, {56, 60, 65, 67}};

struct Span {
  double bar;    // first bar
  double bars;   // length in bars
  const Chord* chord;
};

// Chords one after another, each `barsEach` long, from `firstBar`.
std::vector<Span> Progression(double firstBar, double barsEach,
                              std::initializer_list<const Chord*> chords) {
  std::vector<Span> spans;
  double bar = firstBar;
  for (const Chord* c : chords) {
    spans.push_back({bar, barsEach, c});
    bar += barsEach;
  }
  return spans;
}

// ---------------------------------------------------------------- builder

struct Builder {
  Score score;
  Rng rng{kScoreSeed};
};

Note& Add(Builder& b, Instrument instrument, double start, double length, float pitch,
          float velocity, float pan = 0.0f, float tone = 0.5f) {
  Note n;
  n.start = start;
  n.length = length;
  n.instrument = instrument;
  n.pitch = n.pitchEnd = pitch;
  n.velocity = velocity;
  n.pan = n.panEnd = pan;
  n.tone = tone;
  b.score.notes.push_back(n);
  return b.score.notes.back();
}

float Humanize(Builder& b, float velocity) {
  return std::clamp(velocity * (1.0f + kHumanize * RngSigned(b.rng)), 0.0f, 1.0f);
}

float Lerp(float a, float b, float x) { return a + (b - a) * x; }

double StepTime(double bar, int step) { return BarTime(bar) + step * kStepSeconds; }

// A sweep of filtered noise (or an engine) from `start` to `end`.
Note& AddSwell(Builder& b, Instrument instrument, double start, double end, float pitchFrom,
               float pitchTo, float peakAt, float velocity, float panFrom = 0.0f,
               float panTo = 0.0f, float tone = 0.2f) {
  Note& n = Add(b, instrument, start, end - start, pitchFrom, velocity, panFrom, tone);
  n.pitchEnd = pitchTo;
  n.panEnd = panTo;
  n.shape = peakAt;
  return n;
}

// Noise rising to a peak right at `end`: the lift into a downbeat.
void AddRiser(Builder& b, double start, double end, float velocity) {
  AddSwell(b, Instrument::Noise, start, end, 55.0f, 112.0f, 0.97f, velocity, -0.3f, 0.3f, 0.35f);
}

// Noise falling away after a section: the reverse of a riser.
void AddDownlifter(Builder& b, double start, double end, float velocity) {
  AddSwell(b, Instrument::Noise, start, end, 106.0f, 60.0f, 0.04f, velocity, 0.3f, -0.3f, 0.2f);
}

// Cymbal, deep boom and kick together on a section's first beat.
void AddImpact(Builder& b, double time, float velocity) {
  Add(b, Instrument::Crash, time, 0.1, 60.0f, velocity, 0.0f, 0.7f);
  Note& boom = Add(b, Instrument::Boom, time, 2.4, 50.0f, 0.8f * velocity);
  boom.pitchEnd = 28.0f;
  Add(b, Instrument::Kick, time, 0.1, 31.0f, velocity, 0.0f, 0.6f);
}

// ---------------------------------------------------------------- layers

void AddPads(Builder& b, const std::vector<Span>& spans, float velocity, float attack = 0,
             float release = 0) {
  constexpr double kLegato = 0.08;  // seconds of overlap into the next chord
  for (const Span& s : spans) {
    const size_t count = s.chord->tones.size();
    for (size_t i = 0; i < count; ++i) {
      // Spread the voicing so low notes lean left and high notes right.
      const float pan = count > 1 ? -0.35f + 0.7f * static_cast<float>(i) / (count - 1) : 0.0f;
      Note& n = Add(b, Instrument::Pad, BarTime(s.bar), s.bars * kBarSeconds + kLegato,
                    static_cast<float>(s.chord->tones[i]), velocity, pan);
      n.attack = attack;
      n.release = release;
    }
  }
}

// The upper notes of each chord sung, lowest to the left.
void AddChoir(Builder& b, const std::vector<Span>& spans, float velocity, float vowel,
              float attack = 0, float release = 0) {
  for (const Span& s : spans) {
    const std::vector<int>& t = s.chord->tones;
    const size_t first = t.size() > 3 ? t.size() - 3 : 0;
    for (size_t i = first; i < t.size(); ++i) {
      const float pan = -0.5f + 0.5f * static_cast<float>(i - first);
      Note& n = Add(b, Instrument::Choir, BarTime(s.bar), s.bars * kBarSeconds,
                    static_cast<float>(t[i]), velocity, pan, vowel);
      n.attack = attack;
      n.release = release;
    }
  }
}

void AddSub(Builder& b, const std::vector<Span>& spans, float velocity, float attack = 0, float release = 0) {
  for (const Span& s : spans) {
    Note& n = Add(b, Instrument::Sub, BarTime(s.bar), s.bars * kBarSeconds, static_cast<float>(s.chord->bass), velocity);
    n.attack = attack;
    n.release = release;
  }
}

// One bar of bass per 16 characters: 'x' root, 'X' accented root, 'o' an
// octave up, 'f' the fifth, '-' holds the previous note, '.' rest. The
// pattern repeats over every bar of every span. Tone moves from toneFrom to
// toneTo across the spans; `swing` delays every second 16th by that
// fraction of a step.
void AddBassLine(Builder& b, Instrument instrument, const std::vector<Span>& spans,
                 std::string_view pattern, float velocity, float toneFrom, float toneTo,
                 int octave = 0, float swing = 0.0f) {
  const double first = spans.front().bar;
  const double last = spans.back().bar + spans.back().bars;
  const int size = static_cast<int>(pattern.size());
  for (const Span& s : spans) {
    for (double bar = s.bar; bar < s.bar + s.bars - 1e-9; bar += 1.0) {
      const int barIndex = static_cast<int>(std::lround(bar - first));
      for (int step = 0; step < kStepsPerBar; ++step) {
        const int p = (barIndex * kStepsPerBar + step) % size;
        const char c = pattern[p];
        if (c == '.' || c == '-') continue;
        int hold = 1;
        while (step + hold < kStepsPerBar && pattern[(p + hold) % size] == '-') ++hold;
        int pitch = s.chord->bass + 12 * octave;
        if (c == 'o') pitch += 12;
        if (c == 'f') pitch += 7;
        const float accent = c == 'X' ? 1.0f : 0.8f;
        const float x = static_cast<float>((bar - first) / (last - first));
        const double late = (step % 2 == 1) ? swing * kStepSeconds : 0.0;
        Add(b, instrument, StepTime(bar, step) + late, (hold - 1 + kGateFraction) * kStepSeconds,
            static_cast<float>(pitch), velocity * accent, 0.0f, Lerp(toneFrom, toneTo, x));
      }
    }
  }
}

// One bar per 16 characters of velocities: '1'..'9' play at n/9, '.' rests.
// `swing` delays every second 16th by that fraction of a step.
void AddDrums(Builder& b, Instrument instrument, double firstBar, int bars,
              std::string_view pattern, float velocity, float pitch = 60.0f, float tone = 0.5f,
              float pan = 0.0f, float swing = 0.0f) {
  const int steps = static_cast<int>(pattern.size());
  for (int bar = 0; bar < bars; ++bar) {
    for (int step = 0; step < kStepsPerBar; ++step) {
      const char c = pattern[(bar * kStepsPerBar + step) % steps];
      if (c < '1' || c > '9') continue;
      const double late = (step % 2 == 1) ? swing * kStepSeconds : 0.0;
      Add(b, instrument, StepTime(firstBar + bar, step) + late, 0.05, pitch,
          Humanize(b, velocity * static_cast<float>(c - '0') / 9.0f), pan, tone);
    }
  }
}

// Arpeggio over each chord's tones raised by `octave` octaves and that set
// again an octave higher: pattern characters '0'..'7' pick a tone, '.'
// rests; one character per `stepLength` 16ths. Notes alternate left and right.
void AddArp(Builder& b, const std::vector<Span>& spans, std::string_view pattern, int stepLength,
            float velocity, float toneFrom, float toneTo, int octave = 1, float width = 0.5f) {
  const double first = spans.front().bar;
  const double last = spans.back().bar + spans.back().bars;
  int index = 0;
  for (const Span& s : spans) {
    std::vector<int> tones;
    for (int t : s.chord->tones) tones.push_back(t + 12 * octave);
    const size_t base = tones.size();
    for (size_t i = 0; i < base; ++i) tones.push_back(tones[i] + 12);
    const int steps = static_cast<int>(std::lround(s.bars * kStepsPerBar));
    for (int step = 0; step < steps; step += stepLength, ++index) {
      const char c = pattern[index % pattern.size()];
      if (c < '0' || c > '7') continue;
      const int pick = std::min<int>(c - '0', static_cast<int>(tones.size()) - 1);
      const double t = BarTime(s.bar) + step * kStepSeconds;
      const float x = static_cast<float>((t - BarTime(first)) / (BarTime(last) - BarTime(first)));
      const float accent = (step % 4 == 2) ? 1.0f : 0.75f;  // lean on the off-beat
      const float pan = (index % 2 == 0) ? -width : width;
      Add(b, Instrument::Pluck, t, stepLength * kStepSeconds * 0.9, static_cast<float>(tones[pick]),
          Humanize(b, velocity * accent), pan, Lerp(toneFrom, toneTo, x));
    }
  }
}

// Note names as in "C#5" or "Bb4" to MIDI numbers (C4 = 60).
int ParsePitch(std::string_view name) {
  static constexpr int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int pitch = kLetter[name[0] - 'A'];
  size_t i = 1;
  if (i < name.size() && name[i] == '#') { ++pitch; ++i; }
  else if (i < name.size() && name[i] == 'b') { --pitch; ++i; }
  const int octave = std::atoi(std::string(name.substr(i)).c_str());
  return pitch + 12 * (octave + 1);
}

// A melody written as space-separated "E5:4" tokens (pitch and length in
// 16ths; "r:4" rests) starting at `bar`. Returns the bar where it ends.
double AddMelody(Builder& b, Instrument instrument, double bar, std::string_view melody,
                 float velocity, float tone, int transpose = 0, float pan = 0.0f,
                 float release = 0.0f) {
  double step = 0;
  size_t pos = 0;
  while (pos < melody.size()) {
    while (pos < melody.size() && melody[pos] == ' ') ++pos;
    if (pos >= melody.size()) break;
    size_t end = melody.find(' ', pos);
    if (end == std::string_view::npos) end = melody.size();
    const std::string_view token = melody.substr(pos, end - pos);
    pos = end;
    const size_t colon = token.find(':');
    const double length = std::atof(std::string(token.substr(colon + 1)).c_str());
    if (token[0] != 'r') {
      const double t = BarTime(bar) + step * kStepSeconds;
      Note& n = Add(b, instrument, t, length * kStepSeconds * 0.95,
                    static_cast<float>(ParsePitch(token.substr(0, colon)) + transpose), velocity, pan,
                    tone);
      n.release = release;
    }
    step += length;
  }
  return bar + step / kStepsPerBar;
}

// A roll that speeds up from `divisionsFrom` to `divisionsTo` hits per beat
// while it swells from velocityFrom to velocityTo.
void AddRoll(Builder& b, Instrument instrument, double fromBar, double toBar, float divisionsFrom,
             float divisionsTo, float velocityFrom, float velocityTo, float tone = 0.3f) {
  const double beats = (toBar - fromBar) * kBeatsPerBar;
  for (int beat = 0; beat < static_cast<int>(std::lround(beats)); ++beat) {
    const float x = static_cast<float>(beat / beats);
    const float divisions = divisionsFrom * Pow(divisionsTo / divisionsFrom, x);
    const int hits = std::max(1, static_cast<int>(std::lround(divisions)));
    for (int h = 0; h < hits; ++h) {
      const double t = BarTime(fromBar) + (beat + static_cast<double>(h) / hits) * kBeatSeconds;
      const float y = static_cast<float>((beat + static_cast<double>(h) / hits) / beats);
      Add(b, instrument, t, 0.05, 55.0f, Humanize(b, Lerp(velocityFrom, velocityTo, y)), 0.0f, tone);
    }
  }
}

// The full four-on-the-floor kit: kick on the beats, clap on two and four,
// open hats on the off-beats, closed hats between, a snare fill in the last
// bar when `fill` is set.
void AddDanceKit(Builder& b, double firstBar, int bars, float velocity, bool clap = true,
                 bool fill = true) {
  AddDrums(b, Instrument::Kick, firstBar, bars, "9...9...9...9...", velocity, 31.0f, 0.55f);
  if (clap) AddDrums(b, Instrument::Clap, firstBar, bars, "....9.......9...", 0.85f * velocity);
  AddDrums(b, Instrument::OpenHat, firstBar, bars, "..7...7...7...7.", velocity, 60.0f, 0.4f, 0.15f);
  AddDrums(b, Instrument::ClosedHat, firstBar, bars, ".4.5.4.6.4.5.4.6", velocity, 60.0f, 0.5f, -0.2f);
  if (fill) {
    AddDrums(b, Instrument::Snare, firstBar + bars - 1, 1, "............5677", velocity, 55.0f, 0.3f);
  }
}

// ---------------------------------------------------------------- melodies

// The main theme, two bars per chord of Am F C G.
constexpr std::string_view kThemeA =
    "E5:4 A5:4 G5:2 A5:2 B5:4 C6:6 B5:2 A5:4 E5:4 "
    "F5:4 A5:4 G5:2 F5:2 E5:4 F5:8 C5:8 "
    "E5:4 G5:4 F5:2 E5:2 D5:4 E5:6 G5:2 C6:8 "
    "B5:6 A5:2 G5:4 A5:4 B5:12 r:4";
constexpr std::string_view kThemeAFirstHalf =
    "E5:4 A5:4 G5:2 A5:2 B5:4 C6:6 B5:2 A5:4 E5:4 "
    "F5:4 A5:4 G5:2 F5:2 E5:4 F5:8 C5:8";
// Its answer over F G Em Am.
constexpr std::string_view kThemeB =
    "A5:4 C6:4 A5:4 G5:4 F5:8 A5:8 "
    "G5:4 B5:4 D6:4 B5:4 A5:8 G5:8 "
    "G5:4 E5:4 B4:4 E5:4 G5:6 A5:2 B5:8 "
    "C6:6 B5:2 A5:8 A5:12 r:4";

// ---------------------------------------------------------------- sections

// 0-28 s: the text crawl over a still star sky. Pads breathe in, a bell
// states the opening of the theme, stars twinkle; E major at the end of the
// crawl's fade pulls towards the sky starting to turn.
void ComposeIntro(Builder& b) {
  const std::vector<Span> chords = {{0, 4, &kAm9}, {4, 4, &kFmaj7}, {8, 4, &kDm9},
                                    {12, 3, &kEsus4}, {15, 2, &kE}};
  AddPads(b, chords, 0.5f, 2.5f, 6.0f);
  AddSub(b, chords, 0.28f, 2.0f, 4.8f);
  AddMelody(b, Instrument::Bell, 1,
            "E5:8 A5:8 B5:4 C6:12 B5:8 E5:8 "
            "A5:8 C6:8 B5:4 A5:12 G5:8 E5:8 r:16 "
            "F5:8 A5:8 C6:4 E6:12 D6:8 A5:8 r:16 "
            "B5:8 A5:8 E5:16 r:16 G#5:16 B5:16",
            0.6f, 0.6f, 0, 0.1f, 6.0f);
  AddSwell(b, Instrument::Noise, 0.0, 15.0, 60.0f, 74.0f, 0.55f, 0.35f, -0.5f, 0.4f, 0.1f);
  AddSwell(b, Instrument::Noise, 12.0, BarTime(kBarStarSky) + 1.0, 72.0f, 58.0f, 0.45f, 0.3f, 0.5f,
           -0.4f, 0.1f);
  // Twinkling stars: soft high pings from the pentatonic scale.
  static constexpr int kTwinkle[] = {81, 84, 86, 88, 91, 93, 96, 98, 100};
  for (double t = 2.0; t < 25.0; t += 0.7 + 1.2 * RngUnit(b.rng)) {
    const int pitch = kTwinkle[RngNext(b.rng) % std::size(kTwinkle)];
    Note& n = Add(b, Instrument::Blip, t, 0.04, static_cast<float>(pitch),
                  0.1f + 0.12f * static_cast<float>(RngUnit(b.rng)), RngSigned(b.rng) * 0.8f);
    n.release = 1.5f;
  }
  AddArp(b, Progression(8, 4, {&kDm9}), "0.1.2.3.4.3.2.1.", 2, 0.3f, 0.1f, 0.25f, 1, 0.6f);
  AddArp(b, {{12, 3, &kEsus4}, {15, 2, &kE}}, "0.1.2.3.4.3.2.1.", 2, 0.32f, 0.25f, 0.4f, 1, 0.6f);
  AddSwell(b, Instrument::Noise, BarTime(15.5), BarTime(kBarStarSky), 70.0f, 100.0f, kReverseSwellPeak, 0.45f,
           0.0f, 0.0f, 0.2f);
}

// 28-45 s: the sky turns and the globe spins; a fighter passes from 30.6 to
// 37 s. A pulse starts: bass in eighths, a half-time kick, a widening arp.
void ComposeStarSky(Builder& b) {
  const std::vector<Span> chords = {{17, 2, &kAm}, {19, 2, &kF}, {21, 2, &kC},
                                    {23, 2, &kG},  {25, 1, &kF}, {26, 1, &kG}};
  Add(b, Instrument::Crash, BarTime(kBarStarSky), 0.1, 60.0f, 0.45f, 0.0f, 0.6f);
  AddPads(b, chords, 0.6f, 0.5f, 2.9f);
  AddBassLine(b, Instrument::Bass, chords, "x.x.x.x.x.x.x.x.", 0.6f, 0.12f, 0.35f);
  AddDrums(b, Instrument::Kick, 19, 8, "7.......7.......", 0.85f, 31.0f, 0.4f);
  AddDrums(b, Instrument::ClosedHat, 21, 6, ".3.3.3.4.3.3.3.4", 0.9f, 60.0f, 0.4f, -0.2f);
  AddDrums(b, Instrument::Snare, 23, 4, "....4.......4...", 0.6f, 55.0f, 0.5f);
  AddArp(b, chords, "0123432101234321", 1, 0.3f, 0.2f, 0.5f);
  AddRoll(b, Instrument::Snare, 26.5, 27, 2.0f, 4.0f, 0.25f, 0.6f);

  // The fly-by: an engine and its air rush, loudest where the craft is
  // nearest, sliding down in pitch as it moves away, left to right.
  const float peak = static_cast<float>((kFighterClosest - kFighterStart) / (kFighterEnd - kFighterStart));
  AddSwell(b, Instrument::Engine, kFighterStart, kFighterEnd, 52.0f, 40.0f, peak, 0.9f, -0.85f, 0.85f, 0.55f);
  AddSwell(b, Instrument::Noise, kFighterStart, kFighterEnd, 96.0f, 74.0f, peak, 0.7f, -0.85f, 0.85f, 0.1f);
}

// 45-55 s: the green cross wipes the sky away (45-47 s) and the vector
// display runs: marker, growing bar, callout sliding in, data, sliding out.
void ComposeWipeAndTarget(Builder& b) {
  AddPads(b, {{27, 1, &kAm}}, 0.55f, 0.1f, 2.4f);
  Add(b, Instrument::Bass, BarTime(kBarSkyWipe), kBarSeconds, 33.0f, 0.55f, 0.0f, 0.2f);
  Add(b, Instrument::Crash, kWipeStart, 0.1, 60.0f, 0.5f, 0.0f, 0.5f);
  AddSwell(b, Instrument::Noise, kWipeStart, kWipeEnd, 60.0f, 108.0f, 0.85f, 0.75f, -0.8f, 0.8f, 0.35f);

  const std::vector<Span> chords = {{28, 2, &kDm9}, {30, 2, &kFmaj7}, {32, 1, &kEsus4}};
  AddPads(b, chords, 0.55f, 0.8f, 2.9f);
  AddSub(b, chords, 0.5f, 0.3f, 1.2f);
  AddDrums(b, Instrument::ClosedHat, 28, 5, "2121212121212121", 0.9f, 60.0f, 0.7f, 0.25f);
  AddDrums(b, Instrument::Kick, 28, 5, "6.......6.......", 0.8f, 31.0f, 0.3f);

  Note& ping = Add(b, Instrument::Blip, kMarkerFadeIn, 0.08, 81.0f, 0.55f);
  ping.release = 3.0f;
  // The bar grows: a run of ticks climbing with it.
  constexpr int kTicks = 12;
  for (int i = 0; i < kTicks; ++i) {
    const double t = kBarGrows + i * (1.0 / kTicks);
    Note& n = Add(b, Instrument::Blip, t, 0.035, 84.0f + i, 0.32f, -0.2f + 0.05f * i);
    n.release = 0.15f;
  }
  Note& in = Add(b, Instrument::Blip, kCalloutIn, kCalloutHold - kCalloutIn, 100.0f, 0.28f, 0.5f);
  in.pitchEnd = 76.0f;
  AddSwell(b, Instrument::Noise, kCalloutIn, kCalloutHold, 100.0f, 80.0f, 0.3f, 0.35f, 0.8f, 0.3f, 0.3f);
  // Readout while the callout holds: a seeded pattern of pentatonic blips.
  static constexpr int kReadout[] = {81, 84, 86, 88, 91, 93, 96};
  for (int step = 0; BarTime(30) + step * kStepSeconds < kCalloutOut - 0.05; ++step) {
    if (RngNext(b.rng) % 2 == 0) continue;
    const int pitch = kReadout[RngNext(b.rng) % std::size(kReadout)];
    Note& n = Add(b, Instrument::Blip, StepTime(30, step), 0.03, static_cast<float>(pitch),
                  0.14f + 0.1f * static_cast<float>(RngUnit(b.rng)), RngSigned(b.rng) * 0.6f);
    n.release = 0.12f;
  }
  Note& out = Add(b, Instrument::Blip, kCalloutOut, kMarkerFadeOut - kCalloutOut, 76.0f, 0.28f, 0.3f);
  out.pitchEnd = 100.0f;
  AddSwell(b, Instrument::Noise, kCalloutOut, kMarkerFadeOut, 80.0f, 100.0f, 0.7f, 0.35f, 0.3f, 0.8f, 0.3f);
  static constexpr int kPowerDown[] = {93, 88, 81};
  for (int i = 0; i < 3; ++i) {
    Note& n = Add(b, Instrument::Blip, kMarkerFadeOut + 0.2 * i, 0.06, static_cast<float>(kPowerDown[i]), 0.3f);
    n.release = 1.0f;
  }
}

// 55-60 s: the star flight accelerates. Everything speeds up and rises
// on E major, then one beat of near silence before the drop.
void ComposeBuild(Builder& b) {
  const std::vector<Span> chords = {{33, 3, &kE}};
  AddPads(b, chords, 0.6f, 1.5f, 0.7f);
  AddChoir(b, chords, 0.3f, 0.9f, 4.0f, 0.7f);
  AddBassLine(b, Instrument::Bass, chords, "xxxxxxxxxxxxxxxx", 0.6f, 0.12f, 0.55f, 1);
  AddDrums(b, Instrument::Kick, 33, 3, "7...8...8...9...8...9...9...9...8...9...9.......", 0.9f, 31.0f, 0.5f);
  AddRoll(b, Instrument::Snare, 33, 35.75, 1.0f, 8.0f, 0.2f, 0.85f);
  AddArp(b, chords, "0123456701234567", 1, 0.3f, 0.3f, 0.85f);
  AddRiser(b, BarTime(kBarBuild), BarTime(kBarFlight), 0.6f);
  AddSwell(b, Instrument::Noise, BarTime(35), BarTime(kBarFlight), 90.0f, 116.0f, kReverseSwellPeak, 0.35f, 0.0f, 0.0f, 0.1f);
}

// 60-73 s: full speed through the stars, then the tunnel with rocks; the
// theme arrives on the lead over the whole groove.
void ComposeFlight(Builder& b) {
  const std::vector<Span> chords = Progression(kBarFlight, 2, {&kAm, &kF, &kC, &kG});
  AddImpact(b, BarTime(kBarFlight), 0.95f);
  Add(b, Instrument::Crash, BarTime(kBarTunnel), 0.1, 60.0f, 0.7f, 0.0f, 0.6f);
  AddDanceKit(b, kBarFlight, 8, 0.95f);
  AddBassLine(b, Instrument::Bass, chords, ".xxx.xxx.xxx.xxx", 0.85f, 0.3f, 0.42f, 1);
  AddPads(b, chords, 0.55f, 0.05f, 1.9f);
  AddMelody(b, Instrument::Lead, kBarFlight, kThemeA, 0.7f, 0.55f);
  AddArp(b, chords, "0123432101234321", 1, 0.3f, 0.45f, 0.6f);
  // Rocks tumbling past.
  for (int i = 0; i < 6; ++i) {
    const double t = BarTime(kBarFlight + 1 + 2 * i) + kBeatSeconds * (RngNext(b.rng) % 4);
    const float pan = RngSigned(b.rng) * 0.8f;
    AddSwell(b, Instrument::Noise, t, t + 0.7, 70.0f, 50.0f, 0.35f, 0.3f, pan, -pan, 0.15f);
  }
  AddRiser(b, BarTime(kBarModel - 1), BarTime(kBarModel), 0.45f);
}

// 73-83 s: the frozen picture breaks into tiles (73.1-79.3 s) and the
// swinging 3D model appears; a resonant bass line opens up as the swing grows.
void ComposeModel(Builder& b) {
  // Glass: one tinkle per tile, the first ones densest and loudest.
  constexpr int kTiles = 160;
  for (int i = 0; i < kTiles; ++i) {
    const double u = (i + RngUnit(b.rng)) / kTiles;
    const double t = kTilesStart + (kTilesEnd - kTilesStart) * Pow(u, 1.4);
    const float fade = static_cast<float>(1.0 - 0.6 * u);
    const float pan = RngSigned(b.rng) * 0.9f;
    Note& n = Add(b, Instrument::Bell, t, 0.02, 86.0f + static_cast<float>(RngNext(b.rng) % 14),
                  0.16f * fade, pan, 0.8f);
    n.release = 0.5f + 0.8f * static_cast<float>(RngUnit(b.rng));
    if (i % 4 == 0) {
      AddSwell(b, Instrument::Noise, t, t + 0.07, 104.0f, 96.0f, 0.05f, 0.3f * fade, pan, pan, 0.5f);
    }
  }
  Add(b, Instrument::Crash, kTilesStart, 0.1, 60.0f, 0.6f, 0.0f, 0.8f);
  AddImpact(b, BarTime(kBarModel), 0.8f);

  const std::vector<Span> chords = Progression(kBarModel, 2, {&kF, &kG, &kAm});
  AddDanceKit(b, kBarModel, 6, 0.9f);
  AddBassLine(b, Instrument::Acid, chords, "X.xo.xx.xo.X.xfo", 0.9f, 0.1f, 0.62f, 1);
  AddSub(b, chords, 0.45f);
  AddPads(b, chords, 0.45f, 0.3f, 1.9f);
  AddMelody(b, Instrument::Bell, kBarModel + 2, "B5:4 D6:4 G6:8 r:16 C6:4 E6:4 A6:8 r:16", 0.35f,
            0.3f, 0, 0.3f);
  AddRiser(b, BarTime(kBarWarp - 1), BarTime(kBarWarp), 0.6f);
}

// 83-93 s: warp streaks rush past; the fastest part of the first half,
// falling away from 90 s into the crossfade to the greetings.
void ComposeWarp(Builder& b) {
  const std::vector<Span> chords = {{50, 2, &kAm}, {52, 2, &kF}, {54, 1, &kDm}, {55, 1, &kE}};
  AddImpact(b, BarTime(kBarWarp), 0.9f);
  AddDanceKit(b, kBarWarp, 4, 1.0f, true, false);
  AddDrums(b, Instrument::Kick, 54, 2, "9...9...9...9...9...9.......8...", 0.9f, 31.0f, 0.55f);
  AddDrums(b, Instrument::ClosedHat, 54, 2, "4545454545454545", 0.8f, 60.0f, 0.5f, -0.2f);
  AddBassLine(b, Instrument::Bass, {chords[0], chords[1]}, ".xxx.xxx.xxx.xxx", 0.9f, 0.4f, 0.5f, 1);
  AddBassLine(b, Instrument::Bass, {chords[2], chords[3]}, "x.x.x.x.x.x.x.x.", 0.8f, 0.45f, 0.2f, 1);
  AddPads(b, chords, 0.55f, 0.05f, 3.6f);
  const double end = AddMelody(b, Instrument::Lead, kBarWarp, kThemeAFirstHalf, 0.72f, 0.65f);
  AddMelody(b, Instrument::Lead, end, "A5:8 F5:4 D5:4 E5:4 G#5:4 B5:8", 0.65f, 0.5f);
  AddArp(b, chords, "0246135702461357", 1, 0.3f, 0.6f, 0.35f);
  for (int i = 0; i < 8; ++i) {
    const double t = BarTime(kBarWarp + 0.5 * i);
    const float pan = (i % 2 == 0) ? -0.75f : 0.75f;
    AddSwell(b, Instrument::Noise, t, t + 0.4, 98.0f, 84.0f, 0.2f, 0.25f, pan, -0.3f * pan, 0.3f);
  }
  AddDownlifter(b, 90.0, BarTime(kBarGreetings), 0.5f);
}

// 93-113 s: the greetings scroll and the lines wave: a swung break, a
// funky bass riff in A dorian and chord stabs whose filter waves along.
void ComposeGreetings(Builder& b) {
  constexpr float kSwing = 0.18f;  // of a 16th
  const std::vector<Span> chords = {{56, 2, &kAm7}, {58, 2, &kD9},   {60, 2, &kAm7},
                                    {62, 2, &kD9},  {64, 1, &kFmaj7}, {65, 1, &kG},
                                    {66, 1, &kEm7}, {67, 1, &kAm7}};
  Add(b, Instrument::Crash, BarTime(kBarGreetings), 0.1, 60.0f, 0.6f, 0.0f, 0.6f);
  AddDrums(b, Instrument::Kick, 56, 11, "9.....7...9.....9.....7.7.....6.", 0.95f, 31.0f, 0.55f);
  AddDrums(b, Instrument::Snare, 56, 11, "....8..3....8..3", 0.8f, 55.0f, 0.35f, 0.1f, kSwing);
  AddDrums(b, Instrument::Clap, 56, 11, "....6.......6...", 0.6f);
  AddDrums(b, Instrument::ClosedHat, 56, 11, "5353535353535353", 0.9f, 60.0f, 0.6f, -0.25f, kSwing);
  AddDrums(b, Instrument::OpenHat, 56, 11, "..............6.", 0.9f, 60.0f, 0.4f, 0.25f);
  AddDrums(b, Instrument::Kick, 67, 1, "9.....7.........", 0.9f, 31.0f, 0.55f);
  AddDrums(b, Instrument::Snare, 67, 1, "....8...........", 0.8f, 55.0f, 0.5f);

  AddBassLine(b, Instrument::Bass, chords, "X..x..o.x..x.o.xX..x..x.o.x..o..", 0.85f, 0.45f, 0.45f, 1,
              kSwing);
  AddPads(b, chords, 0.32f, 0.3f, 2.4f);
  // Stabs: the whole chord an octave up, its brightness waving every two bars.
  for (const Span& s : chords) {
    for (double bar = s.bar; bar < s.bar + s.bars; bar += 1.0) {
      for (int step : {2, 5, 10, 13}) {
        const double t = StepTime(bar, step) + (step % 2 ? kSwing * kStepSeconds : 0.0);
        const float wave = 0.5f + 0.5f * static_cast<float>(Sin(2.0 * kPi * t / (2.0 * kBarSeconds)));
        for (size_t i = 0; i < s.chord->tones.size(); ++i) {
          const float pan = -0.4f + 0.8f * static_cast<float>(i) / (s.chord->tones.size() - 1);
          Add(b, Instrument::Pluck, t, kStepSeconds * 1.5, static_cast<float>(s.chord->tones[i] + 12),
              0.2f, pan, 0.25f + 0.35f * wave);
        }
      }
    }
  }
  constexpr std::string_view kHook = "A5:2 C6:2 D6:2 E6:4 D6:2 C6:2 A5:2";
  AddMelody(b, Instrument::Lead, 59, kHook, 0.55f, 0.7f);
  AddMelody(b, Instrument::Lead, 63, kHook, 0.55f, 0.7f);
  AddMelody(b, Instrument::Lead, 66, "G5:2 A5:2 B5:2 D6:4 B5:2 A5:2 G5:2 A5:12 r:4", 0.55f, 0.7f);
  AddMelody(b, Instrument::Bell, 60, kHook, 0.25f, 0.3f, 12, 0.4f);
  AddDownlifter(b, BarTime(67.5), BarTime(kBarInterior) + 0.5, 0.4f);
}

// 113-145 s: the camera circles the first interior. A breakdown with the
// answer theme on bells, then the beat comes back, then a lift.
void ComposeInterior(Builder& b) {
  const std::vector<Span> calm = Progression(kBarInterior, 2, {&kF, &kG, &kEm, &kAm});
  AddPads(b, calm, 0.65f, 1.2f, 3.6f);
  AddChoir(b, calm, 0.32f, 0.1f, 1.5f, 3.6f);
  AddSub(b, calm, 0.5f, 0.5f, 1.9f);
  AddMelody(b, Instrument::Bell, kBarInterior, kThemeB, 0.42f, 0.3f, 0, 0.2f);
  AddArp(b, calm, "0.2.1.3.2.4.3.5.", 2, 0.25f, 0.15f, 0.35f);
  AddDrums(b, Instrument::ClosedHat, 72, 4, ".2.2.2.3.2.2.2.3", 0.9f, 60.0f, 0.5f, 0.2f);

  const std::vector<Span> beat = Progression(kBarInteriorBeat, 2, {&kAm, &kF, &kC, &kG});
  Add(b, Instrument::Crash, BarTime(kBarInteriorBeat), 0.1, 60.0f, 0.5f, 0.0f, 0.5f);
  AddDrums(b, Instrument::Kick, kBarInteriorBeat, 8, "8...8...8...8...", 0.95f, 31.0f, 0.5f);
  AddDrums(b, Instrument::ClosedHat, kBarInteriorBeat, 8, ".4.4.4.5.4.4.4.5", 0.9f, 60.0f, 0.5f, -0.2f);
  AddDrums(b, Instrument::OpenHat, 80, 4, "..6...6...6...6.", 0.9f, 60.0f, 0.4f, 0.15f);
  AddDrums(b, Instrument::Clap, 80, 4, "....8.......8...", 0.8f);
  AddBassLine(b, Instrument::Bass, beat, "..x...x...x...x.", 0.8f, 0.25f, 0.45f, 1);
  AddPads(b, beat, 0.5f, 0.3f, 2.4f);
  AddArp(b, beat, "0123432101234321", 1, 0.28f, 0.3f, 0.55f);
  AddMelody(b, Instrument::Bell, kBarInteriorBeat, kThemeA, 0.38f, 0.3f, 0, -0.2f);

  const std::vector<Span> lift = {{84, 1, &kF}, {85, 1, &kG}, {86, 1, &kE}};
  AddPads(b, lift, 0.55f, 0.2f, 1.0f);
  AddChoir(b, lift, 0.28f, 0.8f, 0.5f, 0.7f);
  AddBassLine(b, Instrument::Bass, lift, "x.x.x.x.x.x.x.x.", 0.75f, 0.3f, 0.55f, 1);
  AddDrums(b, Instrument::Kick, 84, 3, "8...8...8...8...8...8...8...8...8.8.8.8.9.......", 0.9f, 31.0f, 0.5f);
  AddRoll(b, Instrument::Snare, 84, 86.75, 1.0f, 8.0f, 0.2f, 0.8f);
  AddArp(b, lift, "0123456701234567", 1, 0.3f, 0.4f, 0.8f);
  AddRiser(b, BarTime(kBarInteriorBuild), BarTime(kBarCredits), 0.7f);
}

// 145-155 s: the credits over the cube cluster: the theme in full voice,
// thinning out in the last bar for the fade.
void ComposeCredits(Builder& b) {
  const std::vector<Span> chords = {{87, 2, &kAm}, {89, 2, &kF}, {91, 1, &kC}, {92, 1, &kG}};
  AddImpact(b, BarTime(kBarCredits), 0.9f);
  AddDanceKit(b, kBarCredits, 5, 0.95f, true, false);
  AddDrums(b, Instrument::Kick, 92, 1, "9...9...........", 0.9f, 31.0f, 0.55f);
  AddDrums(b, Instrument::ClosedHat, 92, 1, ".4.4.4.4.3.3.2.2", 0.9f, 60.0f, 0.5f, -0.2f);
  AddBassLine(b, Instrument::Bass, {chords[0], chords[1], chords[2]}, ".xxx.xxx.xxx.xxx", 0.85f, 0.38f, 0.45f, 1);
  Add(b, Instrument::Bass, BarTime(92), kBarSeconds * 0.5, 43.0f, 0.7f, 0.0f, 0.3f);
  AddPads(b, chords, 0.55f, 0.05f, 3.6f);
  const double end = AddMelody(b, Instrument::Lead, kBarCredits, kThemeAFirstHalf, 0.72f, 0.6f);
  AddMelody(b, Instrument::Lead, end, "E5:4 G5:4 C6:8 B5:4 D6:4 B5:8", 0.65f, 0.55f);
  AddArp(b, chords, "0123432101234321", 1, 0.3f, 0.55f, 0.4f);
  AddDownlifter(b, BarTime(92), BarTime(kBarTerrain), 0.4f);
}

// 155-191 s: the terrain and its stones while the lyric lines appear every
// five seconds. A heartbeat, sung chords that turn stranger line by line,
// a bell answering each line; "dimension" lands on E major and lifts
// everything into the second interior.
void ComposeTerrain(Builder& b) {
  const std::vector<Span> opening = {{93, 2, &kAm9}};
  AddPads(b, opening, 0.6f, 1.5f, 4.8f);
  AddSub(b, opening, 0.45f, 1.0f, 3.6f);

  struct Line {
    const Chord* chord;
    std::string_view motif;
  };
  const Line lines[kLyricLines] = {
      {&kFmaj7Sharp11, "E5:4 A5:4 B5:8"},     // strange...
      {&kEm7, "D5:4 G5:4 B5:4 A5:4"},         // i feel that i have seen this once...
      {&kDm9, "C5:4 F5:4 A5:8"},              // somewhere...
      {&kBbmaj7, "D5:4 F5:4 A5:4 Bb5:4"},     // although i have never been here before...
      {&kFmAdd9, "C5:4 Ab5:4 G5:8"},          // this is a different...
      {&kE, "E5:4 G#5:4 B5:4 E6:4"},          // dimension
  };
  for (int i = 0; i < kLyricLines; ++i) {
    const double bar = kBarFirstLyric + i * kBarsPerLyric;
    const bool last = i == kLyricLines - 1;
    const double bars = last ? kBarClimax - bar : kBarsPerLyric;
    const std::vector<Span> span = {{bar, bars, lines[i].chord}};
    AddPads(b, span, 0.55f, 1.2f, 4.8f);
    AddChoir(b, span, last ? 0.5f : 0.36f, last ? 0.9f : 0.15f, last ? 0.4f : 1.2f, 3.6f);
    AddSub(b, span, 0.45f, 0.6f, 2.4f);
    AddMelody(b, Instrument::Bell, bar, lines[i].motif, last ? 0.5f : 0.4f, 0.6f, 0, 0.25f, 6.0f);
    AddSwell(b, Instrument::Noise, BarTime(bar) - 1.3, BarTime(bar), 70.0f, 96.0f, kReverseSwellPeak, 0.3f,
             -0.3f, 0.3f, 0.2f);
  }

  // Heartbeat at 72 a minute: "lub" on the beat, a softer "dub" an eighth later.
  AddDrums(b, Instrument::Kick, kBarTerrain, kBarDimension - kBarTerrain, "8.5.....8.5.....", 0.45f,
           29.0f, 0.1f);
  AddArp(b, {{101, 3, &kDm9}, {104, 3, &kBbmaj7}, {107, 3, &kFmAdd9}}, "0.2.1.3.", 2, 0.18f, 0.2f,
         0.35f, 2, 0.7f);
  AddDrums(b, Instrument::ClosedHat, 104, 6, ".2.2.2.2.2.2.2.3", 0.8f, 60.0f, 0.5f, 0.25f);

  // "dimension": impact, then the climb to the second interior.
  AddImpact(b, BarTime(kBarDimension), 0.75f);
  AddDrums(b, Instrument::Kick, kBarDimension, 2, "7...7...7...7...", 0.7f, 30.0f, 0.3f);
  AddDrums(b, Instrument::Kick, 112, 3, "8...8...8...9...8...9...9...9...8.8.9.9.9.......", 0.9f, 31.0f, 0.5f);
  AddRoll(b, Instrument::Snare, 112, 114.75, 1.0f, 8.0f, 0.2f, 0.75f);
  AddBassLine(b, Instrument::Bass, {{112, 3, &kE}}, "xxxxxxxxxxxxxxxx", 0.65f, 0.15f, 0.55f, 1);
  AddArp(b, {{112, 3, &kE}}, "0123456701234567", 1, 0.3f, 0.3f, 0.85f);
  AddRiser(b, BarTime(112), BarTime(kBarClimax), 0.6f);
  AddSwell(b, Instrument::Noise, BarTime(114), BarTime(kBarClimax), 90.0f, 116.0f, kReverseSwellPeak, 0.35f,
           0.0f, 0.0f, 0.1f);
}

// 191-231 s: the second interior while the word list cycles: the climax.
// Theme, answer with an acid line and choir, theme again an octave doubled.
void ComposeClimax(Builder& b) {
  const std::vector<Span> first = Progression(115, 2, {&kAm, &kF, &kC, &kG});
  const std::vector<Span> answer = Progression(123, 2, {&kF, &kG, &kEm, &kAm});
  const std::vector<Span> last = Progression(131, 2, {&kAm, &kF, &kC, &kG});
  AddImpact(b, BarTime(kBarClimax), 1.0f);
  AddImpact(b, BarTime(123), 0.8f);
  AddImpact(b, BarTime(131), 0.9f);
  Add(b, Instrument::Crash, BarTime(135), 0.1, 60.0f, 0.7f, 0.0f, 0.6f);
  AddDanceKit(b, 115, 8, 1.0f);
  AddDanceKit(b, 123, 8, 1.0f);
  AddDanceKit(b, 131, 8, 1.0f);

  AddBassLine(b, Instrument::Bass, first, ".xxx.xxx.xxx.xxx", 0.9f, 0.4f, 0.48f, 1);
  AddBassLine(b, Instrument::Bass, answer, "..x...x...x...x.", 0.85f, 0.4f, 0.45f, 1);
  AddBassLine(b, Instrument::Acid, answer, "x.xo.xx.xo.X.xfo", 0.7f, 0.25f, 0.7f, 2);
  AddBassLine(b, Instrument::Bass, last, ".xxx.xxx.xxx.xxx", 0.9f, 0.45f, 0.5f, 1);

  AddPads(b, first, 0.55f, 0.05f, 1.9f);
  AddPads(b, answer, 0.55f, 0.05f, 1.9f);
  AddPads(b, last, 0.6f, 0.05f, 3.6f);
  AddChoir(b, answer, 0.3f, 0.85f, 0.5f, 1.9f);
  AddChoir(b, last, 0.3f, 0.85f, 0.5f, 3.6f);

  AddMelody(b, Instrument::Lead, 115, kThemeA, 0.72f, 0.6f);
  AddMelody(b, Instrument::Lead, 123, kThemeB, 0.72f, 0.6f);
  AddMelody(b, Instrument::Lead, 131, kThemeA, 0.7f, 0.65f);
  AddMelody(b, Instrument::Lead, 131, kThemeA, 0.35f, 0.55f, -12, -0.3f);
  AddMelody(b, Instrument::Bell, 131, kThemeA, 0.3f, 0.6f, 12, 0.35f);

  AddArp(b, first, "0123432101234321", 1, 0.3f, 0.5f, 0.65f);
  AddArp(b, answer, "0246135702461357", 1, 0.28f, 0.55f, 0.7f);
  AddArp(b, last, "0123432101234321", 1, 0.32f, 0.6f, 0.75f);
}

// 231-255 s: the closing cube cluster: the groove without the lead while
// bells recall the theme, then the drums leave and the harmony settles.
void ComposeClosing(Builder& b) {
  const std::vector<Span> groove = Progression(kBarClosingCubes, 2, {&kAm, &kF, &kC, &kG});
  Add(b, Instrument::Crash, BarTime(kBarClosingCubes), 0.1, 60.0f, 0.75f, 0.0f, 0.7f);
  AddDanceKit(b, kBarClosingCubes, 4, 0.9f, true, false);
  AddDanceKit(b, 143, 4, 0.85f, false, false);
  AddBassLine(b, Instrument::Bass, groove, "..x...x...x...x.", 0.8f, 0.4f, 0.3f, 1);
  AddPads(b, groove, 0.55f, 0.3f, 2.4f);
  AddArp(b, groove, "0123432101234321", 1, 0.28f, 0.5f, 0.3f);
  AddMelody(b, Instrument::Bell, kBarClosingCubes, kThemeA, 0.42f, 0.3f, 0, 0.2f);

  const std::vector<Span> settle = {{147, 2, &kF}, {149, 2, &kG}, {151, 1, &kEsus4}, {152, 1, &kE}};
  AddPads(b, settle, 0.55f, 1.0f, 3.6f);
  AddChoir(b, settle, 0.3f, 0.15f, 1.5f, 3.6f);
  AddSub(b, settle, 0.45f, 0.5f, 2.4f);
  AddDrums(b, Instrument::ClosedHat, 147, 4, ".3.3.3.3.2.2.2.2", 0.8f, 60.0f, 0.5f, 0.2f);
  AddMelody(b, Instrument::Bell, 147, "E5:8 A5:8 B5:4 C6:12 r:32 B5:8 A5:8 E5:16", 0.35f,
            0.6f, 0, -0.2f, 6.0f);
  AddArp(b, settle, "0.1.2.3.4.3.2.1.", 2, 0.22f, 0.3f, 0.15f);
  AddDownlifter(b, BarTime(152), BarTime(kBarLogo), 0.3f);
}

// 255-268 s: the logo. A short lift, three hits on the three closing
// words, the final A minor chord, and the fade with the picture.
void ComposeLogo(Builder& b) {
  const std::vector<Span> lift = {{153, 1, &kFmaj7}, {154, 1, &kG}};
  AddPads(b, lift, 0.55f, 0.8f, 1.2f);
  AddSub(b, lift, 0.4f, 0.5f, 1.2f);
  const double suspend = kClosingWords[0] - BarTime(155);
  AddPads(b, {{155, suspend / kBarSeconds, &kEsus4}}, 0.6f, 0.2f, 0.5f);
  AddChoir(b, {{153, 2, &kFmaj7}}, 0.25f, 0.2f, 1.0f, 1.2f);
  AddArp(b, {{153, 1, &kFmaj7}, {154, 1, &kG}}, "0123432101234321", 1, 0.22f, 0.2f, 0.5f);
  AddRiser(b, BarTime(154), kClosingWords[0], 0.55f);

  // Two stabs on E major, the second voiced higher, then the landing.
  constexpr int kStabs[2][4] = {{64, 68, 71, 76}, {68, 71, 76, 80}};
  for (int i = 0; i < 2; ++i) {
    const double t = kClosingWords[i];
    for (int pitch : kStabs[i]) {
      Add(b, Instrument::Pluck, t, 0.2, static_cast<float>(pitch), 0.45f, -0.3f + 0.6f * i, 0.7f);
    }
    Add(b, Instrument::Clap, t, 0.05, 60.0f, 0.7f);
    Add(b, Instrument::Kick, t, 0.05, 31.0f, 0.8f, 0.0f, 0.6f);
    Add(b, Instrument::Bass, t, 0.2, 40.0f, 0.7f, 0.0f, 0.4f);
  }
  const double land = kClosingWords[2];
  AddImpact(b, land, 1.0f);
  const double ring = kFinalFadeEnd - land;
  for (size_t i = 0; i < kAm9.tones.size(); ++i) {
    Note& n = Add(b, Instrument::Pad, land, ring, static_cast<float>(kAm9.tones[i]), 0.7f,
                  -0.4f + 0.2f * i);
    n.attack = 0.02f;
    n.release = 5.0f;
  }
  for (int pitch : {64, 69, 72}) {
    Note& n = Add(b, Instrument::Choir, land, ring, static_cast<float>(pitch), 0.4f, 0.0f, 0.9f);
    n.attack = 0.3f;
  }
  Note& sub = Add(b, Instrument::Sub, land, ring, 33.0f, 0.5f);
  sub.release = 4.0f;
  Note& lead = Add(b, Instrument::Lead, land, 2.5, 81.0f, 0.55f, 0.0f, 0.6f);
  lead.release = 2.5f;
  AddMelody(b, Instrument::Bell, (land + 1.0) / kBarSeconds, "E5:4 A5:4 B5:4 C6:12 B5:8 A5:16",
            0.38f, 0.6f, 0, 0.1f, 6.0f);
}

// ---------------------------------------------------------------- curves

void ShapeCurves(Score& s) {
  s.padBrightness.points = {
      {0.0, 0.22f},   {26.0, 0.45f},  {28.3, 0.5f},   {45.0, 0.6f},   {46.7, 0.45f},
      {55.0, 0.45f},  {60.0, 0.8f},   {73.3, 0.72f},  {83.3, 0.85f},  {93.3, 0.6f},
      {113.3, 0.45f}, {126.7, 0.55f}, {140.0, 0.72f}, {145.0, 0.8f},  {155.0, 0.35f},
      {183.3, 0.5f},  {191.6, 0.85f}, {231.7, 0.75f}, {245.0, 0.5f},  {255.0, 0.42f},
      {260.1, 0.7f},  {268.0, 0.4f}};
  s.duckDepth.points = {{0.0, 0.5f}, {60.0, 1.0f}, {155.0, 0.35f}, {186.0, 0.35f}, {191.6, 1.0f}};
  s.masterGain.points = {{0.0, 1.0f},    {kFinalFadeStart, 1.0f}, {265.0, 0.55f},
                         {267.0, 0.15f}, {268.2, 0.0f},           {kSoundtrackSeconds, 0.0f}};
}

}  // namespace

Score BuildScore() {
  Builder b;
  ComposeIntro(b);
  ComposeStarSky(b);
  ComposeWipeAndTarget(b);
  ComposeBuild(b);
  ComposeFlight(b);
  ComposeModel(b);
  ComposeWarp(b);
  ComposeGreetings(b);
  ComposeInterior(b);
  ComposeCredits(b);
  ComposeTerrain(b);
  ComposeClimax(b);
  ComposeClosing(b);
  ComposeLogo(b);
  ShapeCurves(b.score);
  std::stable_sort(b.score.notes.begin(), b.score.notes.end(),
                   [](const Note& x, const Note& y) { return x.start < y.start; });
  return std::move(b.score);
}

}  // namespace qb::mkdata::synth
