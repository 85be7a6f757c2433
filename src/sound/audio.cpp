// The audio layer: one SDL audio device at 44100 Hz 16-bit stereo, one
// soundtrack stream decoded by libmpg123 from memory inside the device's
// callback (the file is read once at creation, so the callback never touches
// the disk), and the heard-position estimate of playback_clock.cpp.
//
// A device can stall or go away in the middle of the show (a headset
// unplugged). The position then runs on in real time (the clock notices the
// stall, AudioWatchDevice the removal); a device that takes data again, or
// the default device opened again after a removal, plays from the clock's
// position.
//
// Threads: the callback runs on SDL's audio thread. The decoder and the
// playing flag are only changed under StreamLock, which the callback holds
// while it decodes; the position estimate has a mutex of its own so a
// position read never waits for a decode. Each device opened gets a new
// generation number as its callback's argument, so a device left behind
// (one whose thread never came back to be closed) can only ever write
// silence.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "sound/sound.h"

namespace qb {

namespace {

constexpr uint16_t kDeviceBufferFrames = 512;   // 11.6 ms per callback
// Heard = handed over - this many callback buffers: the one being filled and
// the one the device is playing.
constexpr uint64_t kLatencyBuffers = 2;
// Interpolation may run this many buffers past the last callback before it
// waits for the next one (absorbs callback jitter, stops on a stalled device).
constexpr uint64_t kMaxLeadBuffers = 2;
constexpr uint32_t kFirstStreamHandle = 0x10000001u;  // any non-zero value would do
constexpr int64_t kReopenPeriodNs = 1000000000;       // after a removal, how often the default device is tried

struct MemoryFile {
  std::vector<uint8_t> Bytes;
  size_t Offset = 0;
};

enum class DeviceHealth : uint8_t { Live, Stalled, Removed };

struct AudioState {
  AudioOutput Output = AudioOutput::Device;
  int32_t LastError = kAudioOk;
  bool Initialised = false;
  bool DeviceOutput = false;     // a device was opened at AudioInit (else: silent real-time output)
  SDL_AudioDeviceID Device = 0;  // 0: none (never opened, or removed)
  uint64_t DeviceBufferBytes = 0;
  std::string SilenceReason;
  std::atomic<uintptr_t> Generation{0};  // of the device whose callbacks count
  std::atomic<int64_t> LastCallbackNs{0};  // the device's thread was last with us then
  bool Paused = false;           // AudioStop: no callbacks, and none awaited
  bool LeftBehind = false;       // a device was not closed (CloseDevice)
  DeviceHealth Health = DeviceHealth::Live;
  int64_t NextOpenNs = 0;
  std::atomic<AudioFault> Fault{AudioFault::None};

  std::mutex StreamLock;
  uint32_t NextHandle = kFirstStreamHandle;
  uint32_t Stream = 0;
  mpg123_handle* Decoder = nullptr;
  MemoryFile File;
  bool Playing = false;  // played since created: the position counts
  bool Held = false;     // paused by the viewer: the device is fed silence
  bool Ended = false;

  RealTimeClock Silent{};  // the position without a device
  uint64_t ScheduledBytes = 0;

  std::atomic<uint32_t> Gain{kUnityGain};  // the listener's volume, read by the callback

  std::mutex ClockLock;
  PlaybackClock Clock;
  uint64_t ResumedBytes = 0;  // where a stalled device took up the stream again
};
AudioState Layer;

bool Fail(int32_t code) {
  Layer.LastError = code;
  return false;
}

// libmpg123 reads the soundtrack from memory through these.
mpg123_ssize_t ReadMemory(void* handle, void* buffer, size_t count) {
  auto* f = static_cast<MemoryFile*>(handle);
  const size_t n = std::min(count, f->Bytes.size() - f->Offset);
  if (n == 0) return 0;  // an empty file has no bytes to point at
  std::memcpy(buffer, f->Bytes.data() + f->Offset, n);
  f->Offset += n;
  return mpg123_ssize_t(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(handle);
  const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(f->Offset) : off_t(f->Bytes.size());
  const off_t to = base + offset;
  if (to < 0 || to > off_t(f->Bytes.size())) return -1;
  f->Offset = size_t(to);
  return to;
}

// The whole soundtrack, read once. Only a regular file: a folder or a device
// has no size to read, and a named pipe would hold the start-up for ever.
int32_t ReadSoundFile(const std::string& path, std::vector<uint8_t>& bytes) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return kAudioErrorFileOpen;
  try {
    bytes.resize(size_t(st.st_size));
  } catch (const std::exception&) {  // bad_alloc, or a size beyond any vector
    return kAudioErrorMemory;
  }
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kAudioErrorFileOpen;
    got += size_t(n);
  }
  return kAudioOk;
}

void CloseDecoder() {
  if (Layer.Decoder) {
    mpg123_close(Layer.Decoder);
    mpg123_delete(Layer.Decoder);
    Layer.Decoder = nullptr;
  }
  Layer.File = MemoryFile{};
  Layer.Stream = 0;
}

// The one decoding loop, shared by the device and the readers: `want` bytes
// of music, zeros after its end. Returns the bytes of music.
size_t Decode(mpg123_handle* decoder, bool& ended, uint8_t* out, size_t want) {
  size_t filled = 0;
  if (!ended && decoder) {
    while (filled < want) {
      size_t done = 0;
      const int r = mpg123_read(decoder, out + filled, want - filled, &done);
      filled += done;
      if (r == MPG123_NEW_FORMAT) continue;
      if (r != MPG123_OK && done == 0) {
        // End of the music (or a broken frame we cannot get past): the
        // position keeps counting in silence so the show runs to its end.
        ended = true;
        break;
      }
    }
  }
  std::memset(out + filled, 0, want - filled);
  return filled;
}

// The one decoder set-up, shared by the stream and the readers; nullptr (with
// the error code set) when the file is not a decodable MP3. `file` must stay
// where it is while the decoder lives.
mpg123_handle* NewDecoder(MemoryFile* file) {
  int err = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return Fail(kAudioErrorMemory), nullptr;
  // Only 44100 Hz 16-bit stereo may come out: libmpg123 resamples and turns
  // mono into stereo for any other file.
  mpg123_param(h, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO, 0.0);
  mpg123_param(h, MPG123_FORCE_RATE, long(kMusicRate), 0.0);
  mpg123_format_none(h);
  mpg123_format(h, long(kMusicRate), MPG123_STEREO, MPG123_ENC_SIGNED_16);
  long rate = 0;
  int channels = 0, encoding = 0;
  const bool decodable = mpg123_replace_reader_handle(h, ReadMemory, SeekMemory, nullptr) == MPG123_OK &&
                         mpg123_open_handle(h, file) == MPG123_OK &&
                         mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK &&
                         rate == long(kMusicRate) && channels == 2;
  if (!decodable) {
    mpg123_delete(h);
    return Fail(kAudioErrorFileFormat), nullptr;
  }
  return h;
}

// The stream from `bytes` on; past the end of the music, silence.
void SeekDecoder(uint64_t bytes) {
  if (!Layer.Decoder) return;
  Layer.Ended = mpg123_seek(Layer.Decoder, off_t(bytes / kMusicBytesPerFrame), SEEK_SET) < 0;
}

void FeedDevice(void* generation, Uint8* out, int length) {
  const size_t want = size_t(length);
  std::lock_guard<std::mutex> stream(Layer.StreamLock);
  if (uintptr_t(generation) != Layer.Generation.load()) {
    std::memset(out, 0, want);  // a device left behind
    return;
  }
  const int64_t now = MonotonicNs();
  Layer.LastCallbackNs = now;
  if (!Layer.Playing || Layer.Held || Layer.Fault == AudioFault::Stall) {
    std::memset(out, 0, want);
    return;
  }
  {
    // Back after a stall: the listener hears the music from where the
    // clock has got to meanwhile.
    std::lock_guard<std::mutex> lock(Layer.ClockLock);
    PlaybackClockPosition(Layer.Clock, now);
    if (Layer.Clock.FreeRunning) {
      Layer.ResumedBytes = PlaybackClockResume(Layer.Clock, now);
      SeekDecoder(Layer.ResumedBytes);
    }
  }
  Decode(Layer.Decoder, Layer.Ended, out, want);
  // Only what is heard is scaled: the position counts the same bytes.
  ScaleSamples(reinterpret_cast<int16_t*>(out), want / sizeof(int16_t), Layer.Gain.load());
  std::lock_guard<std::mutex> lock(Layer.ClockLock);
  PlaybackClockOnCallback(Layer.Clock, want, MonotonicNs());
}

// The default device, paused; false when none can be opened.
bool OpenDevice() {
  SDL_AudioSpec want{};
  want.freq = int(kMusicRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceBufferFrames;
  want.callback = FeedDevice;
  want.userdata = reinterpret_cast<void*>(++Layer.Generation);
  SDL_AudioSpec have{};
  Layer.Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (Layer.Device == 0) return false;
  Layer.DeviceBufferBytes = uint64_t(have.samples) * kMusicBytesPerFrame;
  Layer.LastCallbackNs = MonotonicNs();
  return true;
}

// Closing a device waits for its thread. One that has not come back to us
// for a stall's length may never come back (blocked in the system's audio
// stack), so it is left to the end of the process instead: its callbacks,
// if any, are of an old generation and write silence. Returns whether it
// was closed.
bool CloseDevice() {
  if (Layer.Device == 0) return true;
  const bool answering = Layer.Paused || MonotonicNs() - Layer.LastCallbackNs.load() <= kAudioStallNs;
  {
    std::lock_guard<std::mutex> stream(Layer.StreamLock);
    ++Layer.Generation;
  }
  if (answering) SDL_CloseAudioDevice(Layer.Device);
  Layer.LeftBehind = Layer.LeftBehind || !answering;
  Layer.Device = 0;
  return answering;
}

}  // namespace

void AudioSelectOutput(AudioOutput output) { Layer.Output = output; }

const std::string& AudioSilenceReason() { return Layer.SilenceReason; }

bool AudioInit() {
  if (Layer.Initialised) return Fail(kAudioErrorAlready);
  Layer.Initialised = true;
  Layer.SilenceReason.clear();
  if (Layer.Output == AudioOutput::Schedule) {
    Layer.LastError = kAudioOk;
    return true;
  }
  // From here a failure still leaves a working, silent output: the show then
  // runs on a real-time clock.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Layer.SilenceReason = std::string("no audio driver: ") + SDL_GetError();
    return Fail(kAudioErrorDriver);
  }
  if (!OpenDevice()) {
    Layer.SilenceReason = std::string("no audio device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Fail(kAudioErrorDevice);
  }
  Layer.DeviceOutput = true;
  Layer.Paused = true;  // until AudioStart
  Layer.Health = DeviceHealth::Live;
  Layer.LastError = kAudioOk;
  return true;
}

bool AudioStart() {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (Layer.Device) SDL_PauseAudioDevice(Layer.Device, 0);
  Layer.Paused = false;
  Layer.LastError = kAudioOk;
  return true;
}

uint32_t AudioStreamCreateFile(const std::string& path) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit), 0;
  {
    std::lock_guard<std::mutex> stream(Layer.StreamLock);
    Layer.Playing = false;
    Layer.Held = false;
    CloseDecoder();
  }

  MemoryFile file;
  if (const int32_t error = ReadSoundFile(path, file.Bytes); error != kAudioOk) return Fail(error), 0;

  std::lock_guard<std::mutex> stream(Layer.StreamLock);
  Layer.File = std::move(file);
  mpg123_handle* h = NewDecoder(&Layer.File);
  if (!h) {
    Layer.File = MemoryFile{};
    return 0;
  }
  Layer.Decoder = h;
  Layer.Stream = Layer.NextHandle++;
  Layer.Ended = false;
  Layer.LastError = kAudioOk;
  return Layer.Stream;
}

bool AudioStreamPlay(uint32_t stream, bool flush) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != Layer.Stream) return Fail(kAudioErrorHandle);
  std::lock_guard<std::mutex> streamLock(Layer.StreamLock);
  if (flush) {
    mpg123_seek(Layer.Decoder, 0, SEEK_SET);
    Layer.Ended = false;
  }
  const int64_t now = MonotonicNs();
  if (flush || !Layer.Playing) {
    std::lock_guard<std::mutex> lock(Layer.ClockLock);
    PlaybackClockReset(Layer.Clock, kLatencyBuffers * Layer.DeviceBufferBytes, kMaxLeadBuffers * Layer.DeviceBufferBytes,
                       kAudioStallNs, now);
    RealTimeClockStart(Layer.Silent, 0, now);
  } else if (Layer.Held) {
    // Paused: the music goes on from where it stopped.
    std::lock_guard<std::mutex> lock(Layer.ClockLock);
    PlaybackClockGoOn(Layer.Clock, now);
    RealTimeClockStart(Layer.Silent, RealTimeClockPosition(Layer.Silent, now), now);
  }
  Layer.Playing = true;
  Layer.Held = false;
  Layer.LastError = kAudioOk;
  return true;
}

uint64_t AudioChannelGetPosition(uint32_t stream) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit), UINT64_MAX;
  if (stream == 0 || stream != Layer.Stream) return Fail(kAudioErrorHandle), UINT64_MAX;
  Layer.LastError = kAudioOk;
  if (Layer.Output == AudioOutput::Schedule) return Layer.ScheduledBytes;
  if (!Layer.Playing) return 0;
  if (!Layer.DeviceOutput) return RealTimeClockPosition(Layer.Silent, MonotonicNs());
  std::lock_guard<std::mutex> lock(Layer.ClockLock);
  return PlaybackClockPosition(Layer.Clock, MonotonicNs());
}

AudioDeviceNews AudioWatchDevice(uint64_t* resumedAt) {
  if (!Layer.Initialised || !Layer.DeviceOutput || !Layer.Playing || Layer.Paused) return AudioDeviceNews::None;
  const int64_t now = MonotonicNs();
  if (Layer.Device) {
    if (Layer.Fault == AudioFault::Unplug || SDL_GetAudioDeviceStatus(Layer.Device) == SDL_AUDIO_STOPPED) {
      CloseDevice();
      {
        std::lock_guard<std::mutex> lock(Layer.ClockLock);
        PlaybackClockLose(Layer.Clock, now);
      }
      Layer.Health = DeviceHealth::Removed;
      Layer.NextOpenNs = now;
      return AudioDeviceNews::Removed;
    }
    bool free = false;
    {
      std::lock_guard<std::mutex> lock(Layer.ClockLock);
      PlaybackClockPosition(Layer.Clock, now);
      free = Layer.Clock.FreeRunning;
      *resumedAt = Layer.ResumedBytes;
    }
    if (free && Layer.Health == DeviceHealth::Live) {
      Layer.Health = DeviceHealth::Stalled;
      return AudioDeviceNews::Stalled;
    }
    if (!free && Layer.Health == DeviceHealth::Stalled) {
      Layer.Health = DeviceHealth::Live;
      return AudioDeviceNews::Back;
    }
    return AudioDeviceNews::None;
  }
  // Removed: the default device, once there is one again. It opens paused,
  // so the stream is set to the clock's position before it plays.
  if (now < Layer.NextOpenNs) return AudioDeviceNews::None;
  Layer.NextOpenNs = now + kReopenPeriodNs;
  if (Layer.Fault == AudioFault::Unplug || !OpenDevice()) return AudioDeviceNews::None;
  {
    std::lock_guard<std::mutex> stream(Layer.StreamLock);
    std::lock_guard<std::mutex> lock(Layer.ClockLock);
    Layer.Clock.LatencyBytes = kLatencyBuffers * Layer.DeviceBufferBytes;
    Layer.Clock.MaxLeadBytes = kMaxLeadBuffers * Layer.DeviceBufferBytes;
    Layer.ResumedBytes = PlaybackClockResume(Layer.Clock, MonotonicNs());
    SeekDecoder(Layer.ResumedBytes);
    *resumedAt = Layer.ResumedBytes;
  }
  SDL_PauseAudioDevice(Layer.Device, 0);
  Layer.Health = DeviceHealth::Live;
  return AudioDeviceNews::Back;
}

bool AudioChannelPause(uint32_t stream) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != Layer.Stream) return Fail(kAudioErrorHandle);
  std::lock_guard<std::mutex> streamLock(Layer.StreamLock);
  if (Layer.Playing && !Layer.Held) {
    const int64_t now = MonotonicNs();
    std::lock_guard<std::mutex> lock(Layer.ClockLock);
    PlaybackClockHold(Layer.Clock, now);
    RealTimeClockPause(Layer.Silent, now);
    Layer.Held = true;
  }
  Layer.LastError = kAudioOk;
  return true;
}

bool AudioChannelSetPosition(uint32_t stream, uint64_t bytes) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != Layer.Stream) return Fail(kAudioErrorHandle);
  bytes -= bytes % kMusicBytesPerFrame;
  std::lock_guard<std::mutex> streamLock(Layer.StreamLock);
  SeekDecoder(bytes);
  const int64_t now = MonotonicNs();
  {
    std::lock_guard<std::mutex> lock(Layer.ClockLock);
    if (!Layer.Playing) {
      PlaybackClockReset(Layer.Clock, kLatencyBuffers * Layer.DeviceBufferBytes,
                         kMaxLeadBuffers * Layer.DeviceBufferBytes, kAudioStallNs, now);
      Layer.Held = true;  // placed, not started: a play goes on from here
      Layer.Clock.Held = true;
    }
    PlaybackClockRestartAt(Layer.Clock, bytes, now);
  }
  RealTimeClockStart(Layer.Silent, bytes, now);
  if (Layer.Held) RealTimeClockPause(Layer.Silent, now);
  Layer.ScheduledBytes = bytes;
  Layer.Playing = true;
  Layer.LastError = kAudioOk;
  return true;
}

void AudioSimulateFault(AudioFault fault) { Layer.Fault = fault; }

void AudioSetGain(uint32_t gain) { Layer.Gain = gain; }

int32_t AudioErrorGetCode() { return Layer.LastError; }

bool AudioStop() {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (Layer.Device) SDL_PauseAudioDevice(Layer.Device, 1);
  Layer.Paused = true;
  Layer.LastError = kAudioOk;
  return true;
}

void AudioFree() {
  // The subsystem's end would close a device left behind, and wait for it.
  if (Layer.DeviceOutput && CloseDevice() && !Layer.LeftBehind) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  {
    std::lock_guard<std::mutex> stream(Layer.StreamLock);
    Layer.Playing = false;
    Layer.Held = false;
    CloseDecoder();
  }
  Layer.DeviceOutput = false;
  Layer.Initialised = false;
  Layer.DeviceBufferBytes = 0;
  Layer.Fault = AudioFault::None;
}

void AudioSetScheduledPosition(uint64_t bytes) { Layer.ScheduledBytes = bytes; }
uint64_t AudioScheduledPosition() { return Layer.ScheduledBytes; }
AudioOutput AudioSelectedOutput() { return Layer.Output; }

// ---------------------------------------------------------------------------
// Readers: the stream's samples for a writer (the video capture)
// ---------------------------------------------------------------------------

struct PcmReader {
  MemoryFile File;  // a copy: the reader outlives AudioFree
  mpg123_handle* Decoder;
  bool Ended;
};

PcmReader* AudioStreamOpenReader(uint32_t stream) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit), nullptr;
  if (stream == 0 || stream != Layer.Stream) return Fail(kAudioErrorHandle), nullptr;
  auto* reader = new PcmReader{};
  reader->File.Bytes = Layer.File.Bytes;
  reader->Decoder = NewDecoder(&reader->File);
  if (!reader->Decoder) {
    delete reader;
    return nullptr;
  }
  // Where AudioStreamPlay starts the stream, so the bytes are the ones the
  // position counts.
  mpg123_seek(reader->Decoder, 0, SEEK_SET);
  Layer.LastError = kAudioOk;
  return reader;
}

size_t PcmReaderRead(PcmReader* reader, uint8_t* out, size_t bytes) {
  return Decode(reader->Decoder, reader->Ended, out, bytes);
}

bool PcmReaderSeek(PcmReader* reader, uint64_t bytes) {
  if (!reader || mpg123_seek(reader->Decoder, off_t(bytes / kMusicBytesPerFrame), SEEK_SET) < 0) return false;
  reader->Ended = false;
  return true;
}

void PcmReaderClose(PcmReader* reader) {
  if (!reader) return;
  mpg123_close(reader->Decoder);
  mpg123_delete(reader->Decoder);
  delete reader;
}

}  // namespace qb
