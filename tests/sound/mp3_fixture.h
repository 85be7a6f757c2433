// MP3 files made on the spot with libmp3lame: a tone of a given length, rate
// and channel count, and noise that never repeats.
#pragma once

#include <lame/lame.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qb::test {

// Interleaved 16-bit samples (frames x channels) encoded to path.
inline std::string WriteMp3(const std::string& path, int rate, int channels, int kbps, MPEG_mode mode,
                            const std::vector<short>& pcm) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, mode);
  lame_set_brate(lame, kbps);
  lame_init_params(lame);
  const int frames = int(pcm.size() / size_t(channels));
  std::vector<unsigned char> out(size_t(1.25 * frames) + 7200 + 16384);
  short* samples = const_cast<short*>(pcm.data());
  int n = channels == 1 ? lame_encode_buffer(lame, samples, samples, frames, out.data(), int(out.size()))
                        : lame_encode_buffer_interleaved(lame, samples, frames, out.data(), int(out.size()));
  n += lame_encode_flush(lame, out.data() + n, int(out.size()) - n);
  lame_close(lame);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(out.data(), 1, size_t(n), f);
  std::fclose(f);
  return path;
}

inline std::string WriteToneMp3(const std::string& path, int rate, int channels, double seconds) {
  const int frames = int(rate * seconds);
  std::vector<short> pcm(size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[size_t(i) * channels + c] = short(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
  return WriteMp3(path, rate, channels, 64, channels == 1 ? MONO : JOINT_STEREO, pcm);
}

// Noise with no repeats, so that any stretch of its decoded bytes is found
// at one place only: 44100 Hz stereo, each channel its own sequence.
inline std::string WriteNoiseMp3(const std::string& path, double seconds) {
  std::vector<short> pcm(size_t(44100 * seconds) * 2);
  uint32_t seed = 12345;
  for (short& v : pcm) {
    seed = seed * 1664525u + 1013904223u;
    v = short((int32_t(seed >> 16) - 32768) / 4);
  }
  return WriteMp3(path, 44100, 2, 128, STEREO, pcm);
}

}  // namespace qb::test
