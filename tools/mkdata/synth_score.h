// The soundtrack as data: every note of the piece with its instrument, and
// a few automation curves. BuildScore composes it; synth_render plays it.
#pragma once

#include <cstdint>
#include <vector>

namespace qb::mkdata::synth {

// ---------------------------------------------------------------- tempo

inline constexpr double kTempoBpm = 144.0;
inline constexpr int kBeatsPerBar = 4;
inline constexpr double kBeatSeconds = 60.0 / kTempoBpm;              // 0.41667 s
inline constexpr double kBarSeconds = kBeatsPerBar * kBeatSeconds;    // 1.6667 s
inline constexpr double kStepSeconds = kBeatSeconds / 4.0;            // one 16th

// At 144 beats per minute three bars last exactly five seconds: the show's
// cuts at 45, 55, 60, 70, 90, 145, 155 and 255 s fall on bar lines, the
// lyric lines (one every 5 s) on every third bar, and the remaining cuts
// within 0.7 s of a bar line.
inline constexpr double BarTime(double bar) { return bar * kBarSeconds; }

// Bars where the sections of the show begin (first bar of each section).
inline constexpr int kBarIntro = 0;             // text crawl over the still sky
inline constexpr int kBarStarSky = 17;          // 28.3 s: the sky starts turning
inline constexpr int kBarSkyWipe = 27;          // 45.0 s: green cross wipe
inline constexpr int kBarTarget = 28;           // 46.7 s: vector target display
inline constexpr int kBarBuild = 33;            // 55.0 s: star flight accelerates
inline constexpr int kBarFlight = 36;           // 60.0 s: full speed, tunnel, rocks
inline constexpr int kBarTunnel = 42;           // 70.0 s: tunnel alone
inline constexpr int kBarModel = 44;            // 73.3 s: tiles break, 3D model
inline constexpr int kBarWarp = 50;             // 83.3 s: warp streaks
inline constexpr int kBarGreetings = 56;        // 93.3 s: greetings
inline constexpr int kBarInterior = 68;         // 113.3 s: first interior orbit
inline constexpr int kBarInteriorBeat = 76;     // 126.7 s: its second half
inline constexpr int kBarInteriorBuild = 84;    // 140.0 s: lift into the credits
inline constexpr int kBarCredits = 87;          // 145.0 s
inline constexpr int kBarTerrain = 93;          // 155.0 s: terrain, lyric lines
inline constexpr int kBarFirstLyric = 95;       // 158.3 s: "strange..."
inline constexpr int kBarsPerLyric = 3;         // one line every 5 s
inline constexpr int kLyricLines = 6;
inline constexpr int kBarDimension = 110;       // 183.3 s: "dimension", build
inline constexpr int kBarClimax = 115;          // 191.7 s: second interior
inline constexpr int kBarClosingCubes = 139;    // 231.7 s: closing cube cluster
inline constexpr int kBarWindDown = 147;        // 245.0 s: drums leave
inline constexpr int kBarLogo = 153;            // 255.0 s: closing logo
inline constexpr int kBarEnd = 161;             // 268.3 s

// Picture events that are not on the bar grid, in seconds.
inline constexpr double kFighterStart = 30.60;
inline constexpr double kFighterClosest = 32.0;   // nearest the camera
inline constexpr double kFighterEnd = 37.00;
inline constexpr double kWipeStart = 45.0;
inline constexpr double kWipeEnd = 47.0;
inline constexpr double kMarkerFadeIn = 47.0;
inline constexpr double kBarGrows = 48.0;
inline constexpr double kCalloutIn = 49.0;
inline constexpr double kCalloutHold = 50.0;
inline constexpr double kCalloutOut = 53.0;
inline constexpr double kMarkerFadeOut = 54.0;
inline constexpr double kTilesStart = 73.11;
inline constexpr double kTilesEnd = 79.28;
inline constexpr double kClosingWords[3] = {259.58, 259.84, 260.10};
inline constexpr double kFinalFadeStart = 263.10;
inline constexpr double kFinalFadeEnd = 267.91;

// The MP3 runs past the end of the script so the clock always reaches it.
inline constexpr double kSoundtrackSeconds = 274.0;

// ---------------------------------------------------------------- notes

enum class Instrument : uint8_t {
  Kick,       // pitch: end pitch of the sweep; tone: punch
  Snare,      // tone: length of the noise tail
  Clap,
  ClosedHat,
  OpenHat,
  Crash,
  Bass,       // tone: filter opening
  Acid,       // resonant bass line; tone: filter opening
  Pad,        // detuned saw stack; brightness follows Score::padBrightness
  Choir,      // formant-filtered saws
  Lead,       // tone: filter opening
  Pluck,      // short filtered arpeggio notes; tone: filter opening
  Bell,       // two-operator FM; tone >= 0.5 inharmonic bell, else glassy piano
  Blip,       // pure sine with a glide, for the vector display
  Noise,      // filtered noise sweep; pitch is the filter cutoff as a note
  Engine,     // detuned saws and noise with a glide, for the fly-by
  Boom,       // deep sine drop for impacts
  Sub,        // plain sine bass
  Count
};

inline constexpr int kInstrumentCount = static_cast<int>(Instrument::Count);

struct Note {
  double start = 0;      // seconds from the start of the music
  double length = 0;     // seconds the note is held; its release follows
  Instrument instrument = Instrument::Pad;
  float pitch = 60;      // MIDI note number, fractions allowed
  float pitchEnd = 60;   // reached at the end of length (glides)
  float velocity = 1;    // 0..1, linear amplitude
  float pan = 0;         // -1 left .. +1 right
  float panEnd = 0;
  float tone = 0.5f;     // instrument-specific brightness 0..1
  float shape = 0;       // swells: where the peak sits, 0..1 of the length
  float attack = 0;      // seconds; 0 means the instrument's own
  float release = 0;     // seconds to fade to silence (bells, plucks: whole decay);
                         // 0 means the instrument's own
};

struct CurvePoint {
  double time;  // seconds
  float value;
};

// Piecewise linear in time, constant before the first and after the last point.
struct Curve {
  std::vector<CurvePoint> points;
};

float CurveAt(const Curve& curve, double time);

struct Score {
  std::vector<Note> notes;  // sorted by start
  Curve padBrightness;      // 0 dark .. 1 open
  Curve duckDepth;          // how far the kick pushes pads and bass down, 0..1
  Curve masterGain;         // linear
};

Score BuildScore();

}  // namespace qb::mkdata::synth
