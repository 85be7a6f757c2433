// The audio layer: one SDL audio device at 44100 Hz 16-bit stereo, one
// soundtrack stream decoded by libmpg123 from memory inside the device's
// callback (the file is read once at creation, so the callback never touches
// the disk), and the heard-position estimate of playback_clock.cpp.
//
// Threads: the callback runs on SDL's audio thread. The decoder and the
// playing flag are only changed with the device locked; the position estimate
// has a mutex of its own so a position read never waits for a decode.
#include <SDL2/SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

struct MemoryFile {
  std::vector<uint8_t> Bytes;
  size_t Offset = 0;
};

struct AudioState {
  AudioOutput Output = AudioOutput::Device;
  int32_t LastError = kAudioOk;
  bool Initialised = false;
  SDL_AudioDeviceID Device = 0;  // 0: no device, silent real-time output
  uint64_t DeviceBufferBytes = 0;
  std::string SilenceReason;

  uint32_t NextHandle = kFirstStreamHandle;
  uint32_t Stream = 0;
  mpg123_handle* Decoder = nullptr;
  MemoryFile File;
  bool Playing = false;  // feeding music; written with the device locked
  bool Started = false;  // played since created: the position counts
  bool Ended = false;    // audio thread only, after Playing

  RealTimeClock Silent{};  // the position without a device
  uint64_t ScheduledBytes = 0;

  std::mutex ClockLock;
  PlaybackClock Clock;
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

void FeedDevice(void*, Uint8* out, int length) {
  const size_t want = size_t(length);
  if (Layer.Playing) Decode(Layer.Decoder, Layer.Ended, out, want);
  else std::memset(out, 0, want);
  if (Layer.Playing) {
    std::lock_guard<std::mutex> lock(Layer.ClockLock);
    PlaybackClockOnCallback(Layer.Clock, want, MonotonicNs());
  }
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
  SDL_AudioSpec want{};
  want.freq = int(kMusicRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceBufferFrames;
  want.callback = FeedDevice;
  SDL_AudioSpec have{};
  Layer.Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (Layer.Device == 0) {
    Layer.SilenceReason = std::string("no audio device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Fail(kAudioErrorDevice);
  }
  Layer.DeviceBufferBytes = uint64_t(have.samples) * kMusicBytesPerFrame;
  Layer.LastError = kAudioOk;
  return true;
}

bool AudioStart() {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (Layer.Device) SDL_PauseAudioDevice(Layer.Device, 0);
  Layer.LastError = kAudioOk;
  return true;
}

uint32_t AudioStreamCreateFile(const std::string& path) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit), 0;
  if (Layer.Device) SDL_LockAudioDevice(Layer.Device);
  Layer.Playing = false;
  Layer.Started = false;
  CloseDecoder();
  if (Layer.Device) SDL_UnlockAudioDevice(Layer.Device);

  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Fail(kAudioErrorFileOpen), 0;
  MemoryFile file;
  bool readOk = std::fseek(f, 0, SEEK_END) == 0;
  const long size = readOk ? std::ftell(f) : -1;
  readOk = readOk && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (readOk) {
    file.Bytes.resize(size_t(size));
    readOk = std::fread(file.Bytes.data(), 1, file.Bytes.size(), f) == file.Bytes.size();
  }
  std::fclose(f);
  if (!readOk) return Fail(kAudioErrorFileOpen), 0;

  Layer.File = std::move(file);
  mpg123_handle* h = NewDecoder(&Layer.File);
  if (!h) {
    Layer.File = MemoryFile{};
    return 0;
  }
  if (Layer.Device) SDL_LockAudioDevice(Layer.Device);
  Layer.Decoder = h;
  Layer.Stream = Layer.NextHandle++;
  Layer.Ended = false;
  if (Layer.Device) SDL_UnlockAudioDevice(Layer.Device);
  Layer.LastError = kAudioOk;
  return Layer.Stream;
}

bool AudioStreamPlay(uint32_t stream, bool flush) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != Layer.Stream) return Fail(kAudioErrorHandle);
  if (Layer.Device) SDL_LockAudioDevice(Layer.Device);
  if (flush) {
    mpg123_seek(Layer.Decoder, 0, SEEK_SET);
    Layer.Ended = false;
  }
  const int64_t now = MonotonicNs();
  if (flush || !Layer.Started) {
    std::lock_guard<std::mutex> lock(Layer.ClockLock);
    PlaybackClockReset(Layer.Clock, kLatencyBuffers * Layer.DeviceBufferBytes, kMaxLeadBuffers * Layer.DeviceBufferBytes);
    RealTimeClockStart(Layer.Silent, 0, now);
  } else if (!Layer.Playing) {
    // Resumed: the device clock goes on by itself (it stopped where the
    // music handed over ended); the silent one from where it stopped.
    RealTimeClockStart(Layer.Silent, RealTimeClockPosition(Layer.Silent, now), now);
  }
  Layer.Started = true;
  Layer.Playing = true;
  if (Layer.Device) SDL_UnlockAudioDevice(Layer.Device);
  Layer.LastError = kAudioOk;
  return true;
}

uint64_t AudioChannelGetPosition(uint32_t stream) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit), UINT64_MAX;
  if (stream == 0 || stream != Layer.Stream) return Fail(kAudioErrorHandle), UINT64_MAX;
  Layer.LastError = kAudioOk;
  if (Layer.Output == AudioOutput::Schedule) return Layer.ScheduledBytes;
  if (!Layer.Started) return 0;
  if (!Layer.Device) return RealTimeClockPosition(Layer.Silent, MonotonicNs());
  std::lock_guard<std::mutex> lock(Layer.ClockLock);
  return PlaybackClockPosition(Layer.Clock, MonotonicNs());
}

bool AudioChannelPause(uint32_t stream) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != Layer.Stream) return Fail(kAudioErrorHandle);
  if (Layer.Device) SDL_LockAudioDevice(Layer.Device);
  if (Layer.Playing) RealTimeClockPause(Layer.Silent, MonotonicNs());
  Layer.Playing = false;
  if (Layer.Device) SDL_UnlockAudioDevice(Layer.Device);
  Layer.LastError = kAudioOk;
  return true;
}

bool AudioChannelSetPosition(uint32_t stream, uint64_t bytes) {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != Layer.Stream) return Fail(kAudioErrorHandle);
  bytes -= bytes % kMusicBytesPerFrame;
  if (Layer.Device) SDL_LockAudioDevice(Layer.Device);
  // Past the end the decoder has nothing to give: silence, while the position counts on.
  Layer.Ended = mpg123_seek(Layer.Decoder, off_t(bytes / kMusicBytesPerFrame), SEEK_SET) < 0;
  const int64_t now = MonotonicNs();
  {
    std::lock_guard<std::mutex> lock(Layer.ClockLock);
    PlaybackClockRestartAt(Layer.Clock, bytes);
  }
  RealTimeClockStart(Layer.Silent, bytes, now);
  if (!Layer.Playing) RealTimeClockPause(Layer.Silent, now);
  Layer.ScheduledBytes = bytes;
  Layer.Started = true;
  if (Layer.Device) SDL_UnlockAudioDevice(Layer.Device);
  Layer.LastError = kAudioOk;
  return true;
}

int32_t AudioErrorGetCode() { return Layer.LastError; }

bool AudioStop() {
  if (!Layer.Initialised) return Fail(kAudioErrorInit);
  if (Layer.Device) SDL_PauseAudioDevice(Layer.Device, 1);
  Layer.LastError = kAudioOk;
  return true;
}

void AudioFree() {
  if (Layer.Device) {
    SDL_CloseAudioDevice(Layer.Device);  // waits for the callback to finish
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  Layer.Device = 0;
  Layer.Playing = false;
  Layer.Started = false;
  CloseDecoder();
  Layer.Initialised = false;
  Layer.DeviceBufferBytes = 0;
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
