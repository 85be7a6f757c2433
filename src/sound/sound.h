// Soundtrack and clock: a small audio layer of our own with the operations the
// show was written against (init, start, stream from file, play, byte
// position, error code, stop, free), the soundtrack's start-up rows of the
// loading log, and the music clock that turns the heard position into Tick
// and FineTime.
//
// The layer has three outputs, chosen before AudioInit:
//   Device   - an SDL audio device fed by libmpg123; the position is what the
//              listener hears (device buffering subtracted, interpolated
//              between the device's callbacks with a monotonic clock).
//   Schedule - no device at all; the position is whatever the caller set last
//              (headless rendering: frame k shows k/N seconds).
// A Device output whose device cannot be opened falls back to a silent
// real-time clock, and so does a show whose soundtrack cannot be decoded, so
// the show never freezes at tick 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/base.h"

namespace qb {

// ---------------------------------------------------------------------------
// Audio layer
// ---------------------------------------------------------------------------

constexpr uint32_t kMusicRate = 44100;          // Hz; every position is on this scale
constexpr uint32_t kMusicBytesPerFrame = 4;     // 16-bit stereo
constexpr uint32_t kMusicBytesPerSecond = kMusicRate * kMusicBytesPerFrame;  // 176400

// Error codes, numbered as the show's original audio library numbered them so
// that the "bass error: " rows read the same.
enum AudioError : int32_t {
  kAudioOk = 0,
  kAudioErrorMemory = 1,
  kAudioErrorFileOpen = 2,    // the file cannot be opened or read
  kAudioErrorDriver = 3,      // no audio driver at all
  kAudioErrorHandle = 5,      // not a stream of ours
  kAudioErrorInit = 8,        // AudioInit has not succeeded
  kAudioErrorAlready = 14,    // initialised twice
  kAudioErrorDevice = 23,     // the device cannot be opened
  kAudioErrorFileFormat = 41, // not a decodable MP3
  kAudioErrorUnknown = -1,
};

enum class AudioOutput : uint8_t { Device, Schedule };

// Chooses the output for the next AudioInit (Device unless told otherwise).
void AudioSelectOutput(AudioOutput output);

// The operations; each sets the code AudioErrorGetCode returns. The device
// is the system's default one, at kMusicRate; its volume is the listener's
// mixer's, the stream plays at full volume.
bool AudioInit();
bool AudioStart();
// Reads and checks the whole file; 0 on failure. One stream at a time.
uint32_t AudioStreamCreateFile(const std::string& path);
// flush: from the start. Otherwise a paused stream goes on where it was
// paused (a stream that plays already just keeps playing).
bool AudioStreamPlay(uint32_t stream, bool flush);
// Stops feeding the music: what was handed to the device plays out and the
// position stops there, where AudioStreamPlay(stream, false) goes on.
bool AudioChannelPause(uint32_t stream);
// Moves the stream to a position (bytes of 44100 Hz 16-bit stereo, rounded
// down to the sample), playing or paused. The position reads `bytes` until
// the music from there reaches the listener, then counts on from it.
bool AudioChannelSetPosition(uint32_t stream, uint64_t bytes);
// Bytes of 44100 Hz 16-bit stereo heard since the stream started playing;
// UINT64_MAX (with kAudioErrorHandle) for a handle that is not ours. Keeps
// counting in silence past the end of the music.
uint64_t AudioChannelGetPosition(uint32_t stream);
int32_t AudioErrorGetCode();
bool AudioStop();
void AudioFree();

// ---------------------------------------------------------------------------
// Volume: the level of what is played, never the music clock. Gains are 1.15
// fixed point (kUnityGain plays the samples as they are).
// ---------------------------------------------------------------------------

constexpr int32_t kMaxVolume = 100;         // percent
constexpr uint32_t kUnityGain = 1u << 15;
// The gain of a volume (percent, clamped to 0..100): the square of its
// fraction, so that equal steps sound about equally far apart; 0 muted.
// Rounded to nearest.
uint32_t VolumeGain(int32_t percent, bool muted);
// Samples (16-bit) times gain / 32768, rounded to nearest (halves up); gains
// above unity count as unity, so a sample never overflows.
void ScaleSamples(int16_t* samples, size_t count, uint32_t gain);
// The gain of everything played from now on (the device's samples; in the
// browser the page's gain node). Kept across AudioInit and AudioFree.
void AudioSetGain(uint32_t gain);

// What became of the device output while the stream plays, for the log.
enum class AudioDeviceNews : uint8_t { None, Stalled, Removed, Back };

// Once a frame while playing: notices a device that has stalled (no callback
// for kAudioStallNs) or been removed (SDL marks it stopped when it posts
// SDL_AUDIODEVICEREMOVED), while the position runs on in real time from the
// last heard one; tries the default device again at most once a second after
// a removal; and says when sound is back, with the position it resumed at.
AudioDeviceNews AudioWatchDevice(uint64_t* resumedAt);

constexpr int64_t kAudioStallNs = 250000000;

// Fault seam for tests: a device that stalls (it stops taking the stream's
// data) or is unplugged (SDL reports it removed, and no default device can
// be opened until the fault is cleared with None).
enum class AudioFault : uint8_t { None, Stall, Unplug };
void AudioSimulateFault(AudioFault fault);

AudioOutput AudioSelectedOutput();
// Schedule output: the position every later read returns.
void AudioSetScheduledPosition(uint64_t bytes);
uint64_t AudioScheduledPosition();
// Why the device output is silent, for one line on stderr; empty when it is not.
const std::string& AudioSilenceReason();

// A decoder of its own over a stream's file, set up and started exactly as
// the stream is, so its bytes are the ones the position counts (the video
// capture writes them beside the frames). It has its own copy of the file
// and may be read on any thread, also after AudioFree. nullptr when the
// handle is not ours.
struct PcmReader;
PcmReader* AudioStreamOpenReader(uint32_t stream);
// Fills `bytes` of 44100 Hz 16-bit stereo from where the last read ended,
// with zeros after the end of the music; returns the bytes of music.
size_t PcmReaderRead(PcmReader* reader, uint8_t* out, size_t bytes);
// The next read starts at `bytes` (rounded down to the sample); false when
// the decoder cannot go there.
bool PcmReaderSeek(PcmReader* reader, uint64_t bytes);
void PcmReaderClose(PcmReader* reader);

// ---------------------------------------------------------------------------
// Heard-position estimate of the Device output (pure, so it can be tested
// with made-up callback timings)
//
// Between the device's callbacks the position runs on the monotonic clock,
// at most MaxLeadBytes past the last one. A device that has not called back
// for StallNs has stalled (or gone): from then the position runs on real
// time from where the listener last heard it, so the show goes on silently,
// and when the device takes data again it plays from that position.
// ---------------------------------------------------------------------------

struct PlaybackClock {
  uint64_t BytesPerSecond;  // 176400
  uint64_t LatencyBytes;    // queued between the callback and the listener
  uint64_t MaxLeadBytes;    // how far interpolation may run past the last callback
  int64_t StallNs;          // no callback for this long: the device has stalled
  uint64_t BytesQueued;     // music position of the next byte handed to the device
  int64_t StartNs;          // when the bytes began to be counted (the first callback is awaited from here)
  int64_t AnchorNs;         // monotonic time of the last callback; -1: none since StartNs
  uint64_t AnchorBytes;     // BytesQueued at AnchorNs
  uint64_t LastReported;    // the position never steps backwards
  // Without the device: the position runs on real time from FreeBytes at FreeNs.
  bool FreeRunning;
  int64_t FreeNs;
  uint64_t FreeBytes;
  // Paused by the viewer: no callbacks are awaited (no stall), the position
  // runs out what was handed over and stops there.
  bool Held;
};

// Starts counting from position 0 at nowNs.
void PlaybackClockReset(PlaybackClock& c, uint64_t latencyBytes, uint64_t maxLeadBytes, int64_t stallNs,
                        int64_t nowNs);
// The device asked for `bytes` more at monotonic time nowNs.
void PlaybackClockOnCallback(PlaybackClock& c, uint64_t bytes, int64_t nowNs);
// Heard position at nowNs, a multiple of 4 bytes; notices a stall.
uint64_t PlaybackClockPosition(PlaybackClock& c, int64_t nowNs);
// The device is gone (removed): from nowNs the position runs on real time.
void PlaybackClockLose(PlaybackClock& c, int64_t nowNs);
// The device takes data again: returns the position it must play from (the
// clock's at nowNs), from which the bytes handed over count again.
uint64_t PlaybackClockResume(PlaybackClock& c, int64_t nowNs);
// The viewer's pause and its end: the stream stops being fed at nowNs and
// goes on from the music handed over (or, running free, from where it stood).
void PlaybackClockHold(PlaybackClock& c, int64_t nowNs);
void PlaybackClockGoOn(PlaybackClock& c, int64_t nowNs);
// A seek: the stream goes on from music position `bytes`, which the position
// reads until more than the queue has been handed over from there.
void PlaybackClockRestartAt(PlaybackClock& c, uint64_t bytes, int64_t nowNs);

// Bytes of music in the real time since startNs (0 before it), a multiple of
// 4 bytes: the position of a silent clock started then.
uint64_t RealTimePosition(int64_t startNs);

// A silent clock: real time from a position, stopped while paused.
struct RealTimeClock {
  int64_t StartNs;
  uint64_t StartBytes;
  bool Paused;
};
void RealTimeClockStart(RealTimeClock& c, uint64_t bytes, int64_t nowNs);
void RealTimeClockPause(RealTimeClock& c, int64_t nowNs);
uint64_t RealTimeClockPosition(const RealTimeClock& c, int64_t nowNs);

// ---------------------------------------------------------------------------
// Soundtrack
// ---------------------------------------------------------------------------

struct SoundState {
  uint32_t SoundStream;  // 0 when creation failed
  // Set by StartMusic when there is no stream to play: the show then runs on
  // a silent real-time clock instead of freezing (the original kept reading
  // the position of stream 0, which never moves).
  bool SilentClock;
  RealTimeClock Silent;
};
extern SoundState Sound;

void SoundReset();
// The three start-up rows of the loading log (path already resolved).
void InitSound(const std::string& path);
void StartMusic();
void StopSound();
// The viewer's controls: the soundtrack, or the silent clock, stops and goes
// on, or moves (bytes of music); the music clock reads the new position.
void PauseMusic();
void ResumeMusic();
void SeekMusic(uint64_t bytes);
// The level the soundtrack plays at (percent), or silence while muted; the
// music clock runs on either way.
void SetMusicVolume(int32_t percent, bool muted);
void ReportBassError();
// Once a frame while the music plays: a row of the log when the sound
// device stalls, is removed, or plays again (AudioWatchDevice).
void WatchSoundDevice();
// Low 32 bits of the heard position, the value the clock divides.
uint32_t MusicPosition();

// ---------------------------------------------------------------------------
// Music clock
// ---------------------------------------------------------------------------

constexpr double kPositionStepBytes = 441;  // one step is 1/400 s at 176400 bytes/s
constexpr double kStepsPerSecond = 400;

struct MusicClock {
  int32_t StartSteps;   // trunc(position / 441) at the start
  double FineTime;      // (position / 441 - StartSteps) / TicksPerStep
  int32_t Tick;         // trunc((position / 441 - StartSteps) * TicksPerStep)
  double TicksPerStep;  // ticks per second / 400
};
extern MusicClock Music;

void ClockInit(MusicClock& clock, double ticksPerSecond);
void ClockRestart(MusicClock& clock);
void UpdateTick(MusicClock& clock);
void UpdateFineTime(MusicClock& clock);
// The arithmetic of the two updates for a given position.
int32_t ClockTickAt(const MusicClock& clock, uint32_t position);
double ClockFineTimeAt(const MusicClock& clock, uint32_t position);
// The position at which a clock of kTicksPerSecond reads exactly `tick`.
uint64_t ClockTickPosition(const MusicClock& clock, int32_t tick);

// ---------------------------------------------------------------------------
// Show time: the script's ticks, the music's positions (bytes of 44100 Hz
// 16-bit stereo), seconds, and the frames of an N-per-second schedule (the
// headless modes' and the seeks'; frame k at k/N seconds). Every conversion
// between them is here; each whole-number result is rounded down.
// ---------------------------------------------------------------------------

constexpr int32_t kTicksPerSecond = 100;
constexpr uint32_t kBytesPerTick = kMusicBytesPerSecond / kTicksPerSecond;  // 1764: four steps of 441
static_assert(kBytesPerTick * kTicksPerSecond == kMusicBytesPerSecond);

// The position at which a clock started at 0 reads exactly `tick` (a negative
// tick as the unsigned number the text rows compare it as).
constexpr uint64_t TickPosition(int32_t tick) { return uint64_t(uint32_t(tick)) * kBytesPerTick; }
// The tick a clock started at 0 reads at `position`.
constexpr int32_t PositionTick(uint64_t position) { return int32_t(position / kBytesPerTick); }
// Seconds of music in `bytes` (negative: before).
constexpr double MusicSeconds(int64_t bytes) { return double(bytes) / kMusicBytesPerSecond; }
// The position `seconds` + fraction/scale seconds in, rounded down to the sample.
constexpr uint64_t SecondsPosition(uint64_t seconds, uint64_t fraction, uint64_t scale) {
  return (seconds * kMusicRate + fraction * kMusicRate / scale) * kMusicBytesPerFrame;
}
// The position of frame k of an N-per-second schedule.
constexpr uint64_t SchedulePosition(uint64_t frame, int32_t fps) {
  return frame * kMusicBytesPerSecond / uint64_t(fps);
}
// The first frame of the N-per-second schedule at or after `position`:
// SchedulePosition rounds down, so frame k is at or after P when k x 176400 >= P x N.
constexpr uint64_t FirstFrameAtOrAfter(uint64_t position, int32_t fps) {
  return (position * uint64_t(fps) + kMusicBytesPerSecond - 1) / kMusicBytesPerSecond;
}
// Seconds of `frames` frames of an N-per-second schedule.
constexpr double ScheduleSeconds(uint64_t frames, int32_t fps) { return double(frames) / fps; }
// The tick of the frame `steps` frames of the N-per-second schedule after
// (negative: before) the moment `tick`: forward from the last frame at or
// before it, back from the first frame at or after it (so a moment between
// two frames steps to either neighbour). Never before frame 0.
constexpr int32_t ScheduleStepTick(int32_t tick, int32_t steps, int32_t fps) {
  const int64_t next = int64_t(FirstFrameAtOrAfter(TickPosition(tick + 1), fps));  // the first frame after tick
  const int64_t first = int64_t(FirstFrameAtOrAfter(TickPosition(tick), fps));     // the first frame at or after it
  int64_t frame = steps >= 0 ? next - 1 + steps : first + steps;
  if (frame < 0) frame = 0;
  return PositionTick(SchedulePosition(uint64_t(frame), fps));
}

// A tick as m:ss.cc (ticks before 0 as 0:00.00), for messages and overlays.
struct ClockText {
  char Text[24];
};
ClockText TickClockText(int32_t tick);

}  // namespace qb
