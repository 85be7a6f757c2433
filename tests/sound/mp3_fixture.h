// MP3 files made on the spot with libmp3lame: a tone of a given length, rate
// and channel count.
#pragma once

#include <lame/lame.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qb::test {

inline std::string WriteToneMp3(const std::string& path, int rate, int channels, double seconds) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, 64);
  lame_init_params(lame);
  const int frames = int(rate * seconds);
  std::vector<short> pcm(size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[size_t(i) * channels + c] = short(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
  std::vector<unsigned char> out(size_t(1.25 * frames) + 7200 + 16384);
  int n = channels == 1 ? lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, out.data(), int(out.size()))
                        : lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), int(out.size()));
  n += lame_encode_flush(lame, out.data() + n, int(out.size()) - n);
  lame_close(lame);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(out.data(), 1, size_t(n), f);
  std::fclose(f);
  return path;
}

// Noise with no repeats, so that any stretch of its decoded bytes is found
// at one place only: 44100 Hz stereo, each channel its own sequence.
inline std::string WriteNoiseMp3(const std::string& path, double seconds) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, 44100);
  lame_set_out_samplerate(lame, 44100);
  lame_set_num_channels(lame, 2);
  lame_set_mode(lame, STEREO);
  lame_set_brate(lame, 128);
  lame_init_params(lame);
  const int frames = int(44100 * seconds);
  std::vector<short> pcm(size_t(frames) * 2);
  uint32_t seed = 12345;
  for (short& v : pcm) {
    seed = seed * 1664525u + 1013904223u;
    v = short(int32_t(seed >> 16) - 32768) / 4;
  }
  std::vector<unsigned char> out(size_t(1.25 * frames) + 7200 + 16384);
  int n = lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), int(out.size()));
  n += lame_encode_flush(lame, out.data() + n, int(out.size()) - n);
  lame_close(lame);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(out.data(), 1, size_t(n), f);
  std::fclose(f);
  return path;
}

}  // namespace qb::test
