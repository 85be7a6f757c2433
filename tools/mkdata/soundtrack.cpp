// The soundtrack: composed and synthesized here (synth_score, synth_render)
// and encoded to MP3 with LAME as the show's clock expects it: 44100 Hz
// stereo, running past the end of the script.
#include <lame/lame.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "mkdata.h"
#include "pack_files.h"
#include "synth_dsp.h"
#include "synth_render.h"
#include "synth_score.h"

namespace qb::mkdata {

namespace {

constexpr int kBitrateKbps = 160;  // constant bit rate: about 5.5 MB for the piece
constexpr int kLameQuality = 5;    // 0 slowest/best .. 9 fastest; LAME's own default
constexpr char kSoundFolder[] = "Sound";
constexpr char kSoundtrackFile[] = "QLB2-1.mp3";
// LAME's documented worst case for an output buffer: 1.25 x samples + 7200.
constexpr int kMp3BufferSlack = 7200;
constexpr int kLameTagCapacity = 2880;  // bytes: one frame at the highest rate

struct LameDeleter {
  void operator()(lame_global_flags* lame) const { lame_close(lame); }
};
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

Status WriteSoundtrack(const std::string& outDir) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(outDir) / kSoundFolder;
  const fs::path path = folder / kSoundtrackFile;
  const std::string name = path.string();

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return PackFailure(name + ": cannot create folder: " + ec.message());
  std::unique_ptr<FILE, FileCloser> file(std::fopen(name.c_str(), "wb"));
  if (!file) return PackFailure(name + ": cannot open for writing");

  std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
  if (!lame) return PackFailure(name + ": cannot start the MP3 encoder");
  lame_set_in_samplerate(lame.get(), synth::kSampleRate);
  lame_set_out_samplerate(lame.get(), synth::kSampleRate);
  lame_set_num_channels(lame.get(), 2);
  lame_set_mode(lame.get(), JOINT_STEREO);
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_brate(lame.get(), kBitrateKbps);
  lame_set_quality(lame.get(), kLameQuality);
  // The Info frame carries the encoder delay, so players can start exactly
  // at the first sample; no ID3 tags.
  lame_set_bWriteVbrTag(lame.get(), 1);
  lame_set_write_id3tag_automatic(lame.get(), 0);
  if (lame_init_params(lame.get()) < 0) return PackFailure(name + ": bad MP3 encoder settings");

  std::vector<unsigned char> mp3;
  bool writeFailed = false;
  const synth::Score score = synth::BuildScore();
  const bool rendered = synth::RenderScore(
      score, synth::kSoundtrackSeconds, [&](const float* pcm, int frames) {
        mp3.resize(frames + frames / 4 + kMp3BufferSlack);
        const int bytes = lame_encode_buffer_interleaved_ieee_float(
            lame.get(), pcm, frames, mp3.data(), static_cast<int>(mp3.size()));
        if (bytes < 0 || std::fwrite(mp3.data(), 1, bytes, file.get()) != static_cast<size_t>(bytes)) {
          writeFailed = true;
          return false;
        }
        return true;
      });
  if (!rendered || writeFailed) return PackFailure(name + ": write failed");

  mp3.resize(kMp3BufferSlack);
  const int tail = lame_encode_flush(lame.get(), mp3.data(), static_cast<int>(mp3.size()));
  if (tail < 0 || std::fwrite(mp3.data(), 1, tail, file.get()) != static_cast<size_t>(tail)) {
    return PackFailure(name + ": write failed");
  }
  unsigned char tag[kLameTagCapacity];
  const size_t tagSize = lame_get_lametag_frame(lame.get(), tag, sizeof tag);
  if (tagSize > 0 && tagSize <= sizeof tag) {
    if (std::fseek(file.get(), 0, SEEK_SET) != 0 ||
        std::fwrite(tag, 1, tagSize, file.get()) != tagSize) {
      return PackFailure(name + ": write failed");
    }
  }
  if (std::fclose(file.release()) != 0) return PackFailure(name + ": write failed");
  return Status{};
}

}  // namespace qb::mkdata
