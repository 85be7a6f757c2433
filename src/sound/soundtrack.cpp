// The soundtrack's rows of the loading log, its start and stop, and the
// music clock every frame reads.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "base/base.h"
#include "sound/sound.h"

namespace qb {

// Shared by the whole soundtrack: a SoundStream of 0 means no stream was created, and StartMusic
// then switches reads to the Silent clock.
SoundState Sound;
MusicClock Music;

void SoundReset() { Sound = SoundState{}; }

void ReportBassError() {
  char row[40];
  // The code is printed unsigned, so kAudioErrorUnknown (-1) reads as 4294967295.
  std::snprintf(row, sizeof row, "bass error: %" PRIu32, uint32_t(AudioErrorGetCode()));
  LogRow(row);
}

void InitSound(const std::string& path) {
  LogRow("");
  // The show looked for its console window to hand it to the audio library;
  // SDL needs no window, so the row is written and marked done at once.
  LogRow("Finding Console Window Handle");
  LogDone();

  LogRow("Bass Init");
  // Each failed call writes its own error row under the same heading.
  if (!AudioInit()) ReportBassError();
  if (!AudioStart()) ReportBassError();
  LogDone();

  LogRow("Loading Music");
  Sound.SoundStream = AudioStreamCreateFile(path);
  if (Sound.SoundStream == 0) {
    LogError();
    ReportBassError();
  }
  LogDone();
}

void StartMusic() {
  if (Sound.SoundStream == 0) {
    // The Schedule output reads whatever position the caller set, so it needs no silent clock.
    if (AudioSelectedOutput() == AudioOutput::Schedule) return;
    // Nothing to play (the error rows were written while loading): run on a
    // silent real-time clock rather than on the position of stream 0, which
    // never moves and would hold the show at tick 0.
    Sound.SilentClock = true;
    RealTimeClockStart(Sound.Silent, 0, MonotonicNs());
    return;
  }
  if (!AudioStreamPlay(Sound.SoundStream, true)) ReportBassError();
}

void StopSound() {
  if (!AudioStop()) {
    LogError();
    ReportBassError();
  }
  AudioFree();
}

void WatchSoundDevice() {
  uint64_t at = 0;
  char row[80];
  switch (AudioWatchDevice(&at)) {
    case AudioDeviceNews::None: return;
    case AudioDeviceNews::Stalled: LogRow("sound device stalled: the show goes on silently"); break;
    case AudioDeviceNews::Removed: LogRow("sound device removed: the show goes on silently"); break;
    case AudioDeviceNews::Back: {
      // The resumed byte position becomes a tick: 10760400 bytes is 61 s, tick 6100, shown as
      // 1:01.00.
      std::snprintf(row, sizeof row, "sound device back: the music goes on at %s", TickClockText(PositionTick(at)).Text);
      LogRow(row);
      break;
    }
  }
  ConsoleFlush();
}

void PauseMusic() {
  if (AudioSelectedOutput() == AudioOutput::Schedule) return;
  if (Sound.SilentClock) RealTimeClockPause(Sound.Silent, MonotonicNs());
  else AudioChannelPause(Sound.SoundStream);
}

void ResumeMusic() {
  if (AudioSelectedOutput() == AudioOutput::Schedule) return;
  const int64_t now = MonotonicNs();
  // A paused silent clock's position is its StartBytes, so restarting from it at now leaves the
  // paused time uncounted; a running one is left alone.
  if (!Sound.SilentClock) AudioStreamPlay(Sound.SoundStream, false);
  else if (Sound.Silent.Paused) RealTimeClockStart(Sound.Silent, RealTimeClockPosition(Sound.Silent, now), now);
}

void SeekMusic(uint64_t bytes) {
  if (AudioSelectedOutput() == AudioOutput::Schedule) {
    AudioSetScheduledPosition(bytes);
  } else if (Sound.SilentClock) {
    const int64_t now = MonotonicNs();
    const bool paused = Sound.Silent.Paused;
    // Restarting and then pausing at the same now makes a paused clock read exactly `bytes` and
    // stay paused.
    RealTimeClockStart(Sound.Silent, bytes, now);
    if (paused) RealTimeClockPause(Sound.Silent, now);
  } else {
    AudioChannelSetPosition(Sound.SoundStream, bytes);
  }
}

void SetMusicVolume(int32_t percent, bool muted) { AudioSetGain(VolumeGain(percent, muted)); }

uint32_t VolumeGain(int32_t percent, bool muted) {
  if (muted) return 0;
  const uint32_t p = uint32_t(std::clamp(percent, 0, kMaxVolume));
  constexpr uint32_t kWhole = uint32_t(kMaxVolume * kMaxVolume);
  // Squared percentage scaled to 1.15, rounded: 50% gives (2500 x 32768 + 5000) / 10000 = 8192, a
  // quarter of unity; 100% gives 32768. The product is at most 327680000, so it fits in 32 bits.
  return (p * p * kUnityGain + kWhole / 2) / kWhole;
}

void ScaleSamples(int16_t* samples, size_t count, uint32_t gain) {
  // At or above unity the samples are left as they are.
  if (gain >= kUnityGain) return;
  const int32_t g = int32_t(gain);
  constexpr int32_t kHalf = int32_t(kUnityGain / 2);
  // Adding half before the shift rounds halves up: 1001 at gain 8192 gives (8200192 + 16384) >> 15
  // = 250.
  for (size_t i = 0; i < count; ++i) samples[i] = int16_t((int32_t(samples[i]) * g + kHalf) >> 15);
}

// Only the low 32 bits are kept, so the value wraps after 4294967296 bytes, about 24348 seconds of
// music.
uint32_t MusicPosition() {
  if (AudioSelectedOutput() == AudioOutput::Schedule) return uint32_t(AudioScheduledPosition());
  if (Sound.SilentClock) return uint32_t(RealTimeClockPosition(Sound.Silent, MonotonicNs()));
  return uint32_t(AudioChannelGetPosition(Sound.SoundStream));
}

// ---------------------------------------------------------------------------
// Music clock. position / 441 is taken in floating point; every conversion to
// an integer truncates toward zero.
// ---------------------------------------------------------------------------

int32_t ClockTickAt(const MusicClock& clock, uint32_t position) {
  // With 100 ticks per second, TicksPerStep is 0.25: position 1764 from StartSteps 0 is 4 steps,
  // tick 1.
  return int32_t(std::trunc((double(position) / kPositionStepBytes - clock.StartSteps) * clock.TicksPerStep));
}

double ClockFineTimeAt(const MusicClock& clock, uint32_t position) {
  return (double(position) / kPositionStepBytes - clock.StartSteps) / clock.TicksPerStep;
}

void ClockInit(MusicClock& clock, double ticksPerSecond) {
  clock.TicksPerStep = ticksPerSecond / kStepsPerSecond;
  ClockRestart(clock);
}

void ClockRestart(MusicClock& clock) {
  // MusicPosition is read here, so ClockInit and ClockRestart give the right start only once the
  // music (or silent clock) runs; position 882 gives StartSteps 2.
  clock.StartSteps = int32_t(std::trunc(double(MusicPosition()) / kPositionStepBytes));
}

uint64_t ClockTickPosition(const MusicClock& clock, int32_t tick) {
  // Inverse of the tick: StartSteps x 441 plus tick x 1764, so StartSteps 2 and tick 1 give 2646.
  return uint64_t(uint32_t(clock.StartSteps)) * uint64_t(kPositionStepBytes) + TickPosition(tick);
}

ClockText TickClockText(int32_t tick) {
  constexpr int32_t kTicksPerMinute = 60 * kTicksPerSecond;
  // Negative ticks show as 0:00.00; 6125 gives 1:01.25.
  const int32_t t = tick < 0 ? 0 : tick;
  ClockText text;
  std::snprintf(text.Text, sizeof text.Text, "%d:%02d.%02d", t / kTicksPerMinute, t % kTicksPerMinute / kTicksPerSecond,
                t % kTicksPerSecond);
  return text;
}

// Each update reads the position afresh, so Tick and FineTime may come from different readings.
void UpdateTick(MusicClock& clock) { clock.Tick = ClockTickAt(clock, MusicPosition()); }

void UpdateFineTime(MusicClock& clock) { clock.FineTime = ClockFineTimeAt(clock, MusicPosition()); }

}  // namespace qb
