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
AudioState A;

bool Fail(int32_t code) {
  A.LastError = code;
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
  if (A.Decoder) {
    mpg123_close(A.Decoder);
    mpg123_delete(A.Decoder);
    A.Decoder = nullptr;
  }
  A.File = MemoryFile{};
  A.Stream = 0;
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
  if (A.Playing) Decode(A.Decoder, A.Ended, out, want);
  else std::memset(out, 0, want);
  if (A.Playing) {
    std::lock_guard<std::mutex> lock(A.ClockLock);
    PlaybackClockOnCallback(A.Clock, want, MonotonicNs());
  }
}

}  // namespace

void AudioSelectOutput(AudioOutput output) { A.Output = output; }

const std::string& AudioSilenceReason() { return A.SilenceReason; }

bool AudioInit() {
  if (A.Initialised) return Fail(kAudioErrorAlready);
  A.Initialised = true;
  A.SilenceReason.clear();
  if (A.Output == AudioOutput::Schedule) {
    A.LastError = kAudioOk;
    return true;
  }
  // From here a failure still leaves a working, silent output: the show then
  // runs on a real-time clock.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    A.SilenceReason = std::string("no audio driver: ") + SDL_GetError();
    return Fail(kAudioErrorDriver);
  }
  SDL_AudioSpec want{};
  want.freq = int(kMusicRate);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceBufferFrames;
  want.callback = FeedDevice;
  SDL_AudioSpec have{};
  A.Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (A.Device == 0) {
    A.SilenceReason = std::string("no audio device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Fail(kAudioErrorDevice);
  }
  A.DeviceBufferBytes = uint64_t(have.samples) * kMusicBytesPerFrame;
  A.LastError = kAudioOk;
  return true;
}

bool AudioStart() {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  if (A.Device) SDL_PauseAudioDevice(A.Device, 0);
  A.LastError = kAudioOk;
  return true;
}

uint32_t AudioStreamCreateFile(const std::string& path) {
  if (!A.Initialised) return Fail(kAudioErrorInit), 0;
  if (A.Device) SDL_LockAudioDevice(A.Device);
  A.Playing = false;
  A.Started = false;
  CloseDecoder();
  if (A.Device) SDL_UnlockAudioDevice(A.Device);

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

  A.File = std::move(file);
  mpg123_handle* h = NewDecoder(&A.File);
  if (!h) {
    A.File = MemoryFile{};
    return 0;
  }
  if (A.Device) SDL_LockAudioDevice(A.Device);
  A.Decoder = h;
  A.Stream = A.NextHandle++;
  A.Ended = false;
  if (A.Device) SDL_UnlockAudioDevice(A.Device);
  A.LastError = kAudioOk;
  return A.Stream;
}

bool AudioStreamPlay(uint32_t stream, bool flush) {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != A.Stream) return Fail(kAudioErrorHandle);
  if (A.Device) SDL_LockAudioDevice(A.Device);
  if (flush) {
    mpg123_seek(A.Decoder, 0, SEEK_SET);
    A.Ended = false;
  }
  const int64_t now = MonotonicNs();
  if (flush || !A.Started) {
    std::lock_guard<std::mutex> lock(A.ClockLock);
    PlaybackClockReset(A.Clock, kLatencyBuffers * A.DeviceBufferBytes, kMaxLeadBuffers * A.DeviceBufferBytes);
    RealTimeClockStart(A.Silent, 0, now);
  } else if (!A.Playing) {
    // Resumed: the device clock goes on by itself (it stopped where the
    // music handed over ended); the silent one from where it stopped.
    RealTimeClockStart(A.Silent, RealTimeClockPosition(A.Silent, now), now);
  }
  A.Started = true;
  A.Playing = true;
  if (A.Device) SDL_UnlockAudioDevice(A.Device);
  A.LastError = kAudioOk;
  return true;
}

uint64_t AudioChannelGetPosition(uint32_t stream) {
  if (!A.Initialised) return Fail(kAudioErrorInit), UINT64_MAX;
  if (stream == 0 || stream != A.Stream) return Fail(kAudioErrorHandle), UINT64_MAX;
  A.LastError = kAudioOk;
  if (A.Output == AudioOutput::Schedule) return A.ScheduledBytes;
  if (!A.Started) return 0;
  if (!A.Device) return RealTimeClockPosition(A.Silent, MonotonicNs());
  std::lock_guard<std::mutex> lock(A.ClockLock);
  return PlaybackClockPosition(A.Clock, MonotonicNs());
}

bool AudioChannelPause(uint32_t stream) {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != A.Stream) return Fail(kAudioErrorHandle);
  if (A.Device) SDL_LockAudioDevice(A.Device);
  if (A.Playing) RealTimeClockPause(A.Silent, MonotonicNs());
  A.Playing = false;
  if (A.Device) SDL_UnlockAudioDevice(A.Device);
  A.LastError = kAudioOk;
  return true;
}

bool AudioChannelSetPosition(uint32_t stream, uint64_t bytes) {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  if (stream == 0 || stream != A.Stream) return Fail(kAudioErrorHandle);
  bytes -= bytes % kMusicBytesPerFrame;
  if (A.Device) SDL_LockAudioDevice(A.Device);
  // Past the end the decoder has nothing to give: silence, while the position counts on.
  A.Ended = mpg123_seek(A.Decoder, off_t(bytes / kMusicBytesPerFrame), SEEK_SET) < 0;
  const int64_t now = MonotonicNs();
  {
    std::lock_guard<std::mutex> lock(A.ClockLock);
    PlaybackClockRestartAt(A.Clock, bytes);
  }
  RealTimeClockStart(A.Silent, bytes, now);
  if (!A.Playing) RealTimeClockPause(A.Silent, now);
  A.ScheduledBytes = bytes;
  A.Started = true;
  if (A.Device) SDL_UnlockAudioDevice(A.Device);
  A.LastError = kAudioOk;
  return true;
}

int32_t AudioErrorGetCode() { return A.LastError; }

bool AudioStop() {
  if (!A.Initialised) return Fail(kAudioErrorInit);
  if (A.Device) SDL_PauseAudioDevice(A.Device, 1);
  A.LastError = kAudioOk;
  return true;
}

void AudioFree() {
  if (A.Device) {
    SDL_CloseAudioDevice(A.Device);  // waits for the callback to finish
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  A.Device = 0;
  A.Playing = false;
  A.Started = false;
  CloseDecoder();
  A.Initialised = false;
  A.DeviceBufferBytes = 0;
}

void AudioSetScheduledPosition(uint64_t bytes) { A.ScheduledBytes = bytes; }
uint64_t AudioScheduledPosition() { return A.ScheduledBytes; }
AudioOutput AudioSelectedOutput() { return A.Output; }

// ---------------------------------------------------------------------------
// Readers: the stream's samples for a writer (the video capture)
// ---------------------------------------------------------------------------

struct PcmReader {
  MemoryFile File;  // a copy: the reader outlives AudioFree
  mpg123_handle* Decoder;
  bool Ended;
};

PcmReader* AudioStreamOpenReader(uint32_t stream) {
  if (!A.Initialised) return Fail(kAudioErrorInit), nullptr;
  if (stream == 0 || stream != A.Stream) return Fail(kAudioErrorHandle), nullptr;
  auto* reader = new PcmReader{};
  reader->File.Bytes = A.File.Bytes;
  reader->Decoder = NewDecoder(&reader->File);
  if (!reader->Decoder) {
    delete reader;
    return nullptr;
  }
  // Where AudioStreamPlay starts the stream, so the bytes are the ones the
  // position counts.
  mpg123_seek(reader->Decoder, 0, SEEK_SET);
  A.LastError = kAudioOk;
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
