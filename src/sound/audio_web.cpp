// The audio layer in the browser: the page streams the soundtrack and plays
// it through an AudioWorklet that decodes it with libmpg123 as it goes
// (soundtrack.js, sound-worklet.js); this side keeps the layer's handles,
// error codes and clock rules, and asks the page (Module.qbAudio) for the
// rest.
//
// The heard position counts the samples the worklet reports as played, each
// report taken as a device's callback at the time it came, less the
// context's output latency, through the same estimate as the native device's
// callbacks (smooth between them), so frames skip ticks rather than drift.
// Where the music has not arrived yet the worklet plays nothing and reports
// nothing more: the position waits. Without Web Audio, or when the context
// never starts, the output is silent and the position runs on real time, as
// the native layer does without a device.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sound/sound.h"

namespace qb {

namespace {

// The page's answers (page.js, WebAudioOutput).
EM_JS(int, qb_audio_open, (), {
  return Module.qbAudio ? Module.qbAudio.open() : 0;
});
EM_JS(void, qb_audio_reason, (char* out, int capacity), {
  const reason = Module.qbAudio ? Module.qbAudio.reason : "this page set up no audio output";
  stringToUTF8(reason || "", out, capacity);
});
EM_JS(int, qb_audio_decoded, (const char* path), {
  return Module.qbAudio ? Module.qbAudio.decoded(UTF8ToString(path)) : -1;
});
// Plays the file from `offset` seconds into it.
EM_JS(int, qb_audio_play, (const char* path, double offset), {
  return Module.qbAudio ? Module.qbAudio.play(UTF8ToString(path), offset) : 0;
});
// Seconds of music the page's player has played since the last play, as it
// last reported them, and how long ago (in milliseconds) that report came;
// the context's output latency in seconds (0 where not reported).
EM_JS(double, qb_audio_rendered, (), {
  return Module.qbAudio ? Module.qbAudio.rendered() : 0;
});
EM_JS(double, qb_audio_rendered_age, (), {
  return Module.qbAudio ? Module.qbAudio.renderedAge() : 0;
});
EM_JS(double, qb_audio_latency, (), {
  return Module.qbAudio ? Module.qbAudio.latency() : 0;
});
EM_JS(void, qb_audio_stop, (), {
  if (Module.qbAudio) Module.qbAudio.stop();
});
// The level of what the page plays (a gain node's value, 0 to 1).
EM_JS(void, qb_audio_gain, (double gain), {
  if (Module.qbAudio && Module.qbAudio.gain) Module.qbAudio.gain(gain);
});

constexpr uint32_t kFirstStreamHandle = 0x10000001u;
// The worklet reports every 1024 samples (23 ms); between reports the
// position runs on real time for at most this long, as natively between the
// device's callbacks (a worklet that stops playing stops the estimate).
constexpr uint64_t kMaxLeadBytes = kMusicBytesPerSecond / 20;  // 50 ms
constexpr int64_t kNsPerMs = 1000000;
constexpr int kReasonCapacity = 256;
// What the page reports about a soundtrack file: 1 decoded, 0 not
// decodable, -1 never given to the decoder.
constexpr int kDecoded = 1;

struct AudioState {
  AudioOutput Output = AudioOutput::Device;
  int32_t LastError = kAudioOk;
  bool Initialised = false;
  bool Device = false;  // false: silent real-time output
  std::string SilenceReason;

  uint32_t NextHandle = kFirstStreamHandle;
  uint32_t Stream = 0;
  std::string Path;
  bool Playing = false;
  // Paused (or placed by a seek before it plays): the position stands at
  // HeldBytes and the page plays nothing.
  bool Held = false;
  uint64_t HeldBytes = 0;
  uint64_t PlayedFrom = 0;  // music position of the page's last play

  RealTimeClock Silent;
  uint64_t ScheduledBytes = 0;
  PlaybackClock Clock;
};
AudioState A;

bool Fail(int32_t code) {
  A.LastError = code;
  return false;
}

std::string PageReason() {
  char reason[kReasonCapacity];
  qb_audio_reason(reason, sizeof reason);
  return reason;
}

}  // namespace

void AudioSelectOutput(AudioOutput output) { A.Output = output; }

const std::string& AudioSilenceReason() { return A.SilenceReason; }

bool AudioInit() {
  if (A.Initialised) return Fail(kAudioErrorAlready);
  A.Initialised = true;
  A.SilenceReason.clear();
  A.Device = false;
  if (A.Output == AudioOutput::Schedule) {
    A.LastError = kAudioOk;
    return true;
  }
  if (!qb_audio_open()) {
    A.SilenceReason = "no audio output: " + PageReason();
    return Fail(kAudioErrorDevice);
  }
  A.Device = true;
  A.LastError = kAudioOk;
  return true;
}

bool AudioStart() {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  A.LastError = kAudioOk;
  return true;
}

uint32_t AudioStreamCreateFile(const std::string& path) {
  if (!A.Initialised) return Fail(kAudioErrorInit), 0;
  A.Playing = false;
  A.Held = false;
  A.Stream = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Fail(kAudioErrorFileOpen), 0;
  std::fclose(f);
  // Without a context the page could not decode the file; as natively
  // without a device, the stream exists and plays silently.
  if (A.Device && qb_audio_decoded(path.c_str()) != kDecoded) return Fail(kAudioErrorFileFormat), 0;
  A.Path = path;
  A.Stream = A.NextHandle++;
  A.LastError = kAudioOk;
  return A.Stream;
}

namespace {

// The music from `bytes` on: the page's source starts there, the clock
// counts on from it.
void PlayFrom(uint64_t bytes) {
  const int64_t now = MonotonicNs();
  // No stall watch here: the browser moves a context whose output device
  // went away to the new default one itself, and a suspended context (a
  // hidden tab) is waited for rather than overtaken.
  PlaybackClockReset(A.Clock, 0, kMaxLeadBytes, INT64_MAX, now);
  PlaybackClockRestartAt(A.Clock, bytes, now);
  RealTimeClockStart(A.Silent, bytes, now);
  A.PlayedFrom = bytes;
  if (A.Device && !qb_audio_play(A.Path.c_str(), double(bytes) / double(kMusicBytesPerSecond))) {
    // The browser kept its output shut (no device, no gesture): real time.
    A.Device = false;
    A.SilenceReason = "no audio output: " + PageReason();
  }
}

uint64_t PlayingPosition() {
  if (!A.Device) return RealTimeClockPosition(A.Silent, MonotonicNs());
  // What the worklet has played stands for the bytes handed to a device:
  // each report is a callback of the native clock, at the time it came.
  const int64_t now = MonotonicNs();
  const double rendered = double(A.PlayedFrom) + qb_audio_rendered() * double(kMusicBytesPerSecond);
  if (rendered > double(A.Clock.BytesQueued)) {
    const int64_t at = now - int64_t(qb_audio_rendered_age() * double(kNsPerMs));
    PlaybackClockOnCallback(A.Clock, uint64_t(rendered) - A.Clock.BytesQueued, at < now ? at : now);
  }
  A.Clock.LatencyBytes = uint64_t(qb_audio_latency() * double(kMusicBytesPerSecond));
  return PlaybackClockPosition(A.Clock, now);
}

}  // namespace

bool AudioStreamPlay(uint32_t stream, bool flush) {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != A.Stream) return Fail(kAudioErrorHandle);
  if (flush || !A.Playing) {
    PlayFrom(0);
  } else if (A.Held) {
    PlayFrom(A.HeldBytes);  // paused or placed: the music goes on from there
  }
  A.Playing = true;
  A.Held = false;
  A.LastError = kAudioOk;
  return true;
}

bool AudioChannelPause(uint32_t stream) {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != A.Stream) return Fail(kAudioErrorHandle);
  if (A.Playing && !A.Held) {
    A.HeldBytes = PlayingPosition();
    if (A.Device) qb_audio_stop();
    A.Held = true;
  }
  A.LastError = kAudioOk;
  return true;
}

bool AudioChannelSetPosition(uint32_t stream, uint64_t bytes) {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != A.Stream) return Fail(kAudioErrorHandle);
  bytes -= bytes % kMusicBytesPerFrame;
  A.ScheduledBytes = bytes;
  if (A.Playing && !A.Held) {
    PlayFrom(bytes);
  } else {
    A.HeldBytes = bytes;  // placed, not started: a play goes on from here
    A.Held = true;
  }
  A.Playing = true;
  A.LastError = kAudioOk;
  return true;
}

uint64_t AudioChannelGetPosition(uint32_t stream) {
  if (!A.Initialised) return Fail(kAudioErrorInit), UINT64_MAX;
  if (stream == 0 || stream != A.Stream) return Fail(kAudioErrorHandle), UINT64_MAX;
  A.LastError = kAudioOk;
  if (A.Output == AudioOutput::Schedule) return A.ScheduledBytes;
  if (!A.Playing) return 0;
  if (A.Held) return A.HeldBytes;
  return PlayingPosition();
}

int32_t AudioErrorGetCode() { return A.LastError; }

bool AudioStop() {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  if (A.Device) qb_audio_stop();
  A.LastError = kAudioOk;
  return true;
}

void AudioFree() {
  if (A.Device) qb_audio_stop();
  A.Device = false;
  A.Playing = false;
  A.Held = false;
  A.Stream = 0;
  A.Path.clear();
  A.Initialised = false;
}

void AudioSetScheduledPosition(uint64_t bytes) { A.ScheduledBytes = bytes; }
uint64_t AudioScheduledPosition() { return A.ScheduledBytes; }
AudioOutput AudioSelectedOutput() { return A.Output; }

void AudioSetGain(uint32_t gain) { qb_audio_gain(double(std::min(gain, kUnityGain)) / double(kUnityGain)); }

AudioDeviceNews AudioWatchDevice(uint64_t* /*resumedAt*/) { return AudioDeviceNews::None; }
void AudioSimulateFault(AudioFault /*fault*/) {}

// The video capture is the only reader, and the browser build has none.
PcmReader* AudioStreamOpenReader(uint32_t) { return Fail(kAudioErrorUnknown), nullptr; }
size_t PcmReaderRead(PcmReader*, uint8_t*, size_t) { return 0; }
bool PcmReaderSeek(PcmReader*, uint64_t) { return false; }
void PcmReaderClose(PcmReader*) {}

}  // namespace qb
