// The generated soundtrack as the show's player meets it: an MP3 that
// decodes to 44100 Hz stereo, outlasts the script, never clips, comes out
// the same every time, and whose loudness follows the sections of the show.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mkdata.h"
#include "synth_dsp.h"
#include "synth_math.h"
#include "synth_render.h"
#include "synth_score.h"
#include "../status_test_support.h"

namespace qb::mkdata {
namespace {

namespace fs = std::filesystem;
using namespace synth;

constexpr double kScriptEndSeconds = 267.92;  // the last tick of the show
constexpr double kRequiredSeconds = 272.0;    // the clock must run past the closing picture
constexpr double kFullScale = 32768.0;

struct Decoded {
  long rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
  std::string error;

  double Seconds() const { return channels ? double(samples.size()) / channels / rate : 0.0; }
};

Decoded DecodeMp3(const std::string& path) {
  Decoded out;
  int err = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) {
    out.error = "mpg123_new failed";
    return out;
  }
  int encoding = 0;
  if (mpg123_open(mh, path.c_str()) != MPG123_OK ||
      mpg123_getformat(mh, &out.rate, &out.channels, &encoding) != MPG123_OK) {
    out.error = mpg123_strerror(mh);
    mpg123_delete(mh);
    return out;
  }
  // Keep the stream's own rate and channels; only ask for 16-bit samples.
  mpg123_format_none(mh);
  mpg123_format(mh, out.rate, out.channels, MPG123_ENC_SIGNED_16);
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    size_t done = 0;
    const int rc = mpg123_read(mh, buffer.data(), buffer.size(), &done);
    const auto* pcm = reinterpret_cast<const int16_t*>(buffer.data());
    out.samples.insert(out.samples.end(), pcm, pcm + done / sizeof(int16_t));
    if (rc == MPG123_DONE) break;
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
      out.error = mpg123_strerror(mh);
      break;
    }
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return out;
}

std::vector<char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Per process: ctest may run the tests of this file side by side.
fs::path ScratchDir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("qb_mkdata_sound_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  return dir;
}

// One generation and decode shared by every test of the file.
class Soundtrack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(ScratchDir("main"));
    const Status written = WriteSoundtrack(dir_->string());
    written_ = written.ok();
    ASSERT_TRUE(written_) << written.Message;
    track_ = new Decoded(DecodeMp3((*dir_ / "Sound" / "QLB2-1.mp3").string()));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete track_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(written_);
    ASSERT_TRUE(track_->error.empty()) << track_->error;
  }

  // RMS level of both channels over [from, to) seconds, in dB of full scale.
  static double LevelDb(double from, double to) {
    const size_t begin = size_t(from * track_->rate) * track_->channels;
    const size_t end = std::min(track_->samples.size(), size_t(to * track_->rate) * track_->channels);
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += double(track_->samples[i]) * track_->samples[i];
    const double rms = std::sqrt(sum / std::max<size_t>(1, end - begin)) / kFullScale;
    return 20.0 * std::log10(rms + 1e-12);
  }

  static inline fs::path* dir_ = nullptr;
  static inline Decoded* track_ = nullptr;
  static inline bool written_ = false;
};

// Everything the show's player relies on, checked on one decode (ctest
// runs each test in its own process, and each generation costs seconds).
TEST_F(Soundtrack, DecodesToATrackThePlayerCanFollow) {
  EXPECT_EQ(track_->rate, 44100);
  EXPECT_EQ(track_->channels, 2);
  EXPECT_GE(track_->Seconds(), kRequiredSeconds);
  EXPECT_LT(track_->Seconds(), kSoundtrackSeconds + 1.0);  // encoder delay trimmed, no junk appended

  int peak = 0;
  for (int16_t s : track_->samples) peak = std::max(peak, std::abs(int(s)));
  EXPECT_LT(peak / kFullScale, 0.97) << "the limiter's headroom must survive the codec";
  EXPECT_GT(peak / kFullScale, 0.5) << "the piece is needlessly quiet";

  // Stretches of the show where the first must be clearly quieter than the second.
  struct Contrast {
    const char* what;
    double quietFrom, quietTo, loudFrom, loudTo;
    double minDb;
  };
  const Contrast contrasts[] = {
      {"text crawl vs star flight", 2, 25, 60, 73, 8},
      {"vector display vs star flight", 47, 54, 60, 73, 4},
      {"interior breakdown vs its beat", 114, 126, 127, 140, 3},
      {"lyric lines vs second interior", 156, 182, 192, 230, 4},
      {"wind-down vs closing groove", 246, 254, 232, 244, 4},
      {"after the fade vs the logo", kScriptEndSeconds + 0.5, kRequiredSeconds, 255, 262, 40},
  };
  for (const Contrast& c : contrasts) {
    const double quiet = LevelDb(c.quietFrom, c.quietTo);
    const double loud = LevelDb(c.loudFrom, c.loudTo);
    EXPECT_GE(loud - quiet, c.minDb) << c.what << ": " << quiet << " dB vs " << loud << " dB";
  }
  EXPECT_GT(LevelDb(2, 25), -35.0) << "the intro must still be heard";
}

TEST_F(Soundtrack, GeneratesTheSameBytesAgain) {
  const fs::path again = ScratchDir("again");
  ASSERT_TRUE(test::Ok(WriteSoundtrack(again.string())));
  const std::vector<char> first = ReadBytes(*dir_ / "Sound" / "QLB2-1.mp3");
  const std::vector<char> second = ReadBytes(again / "Sound" / "QLB2-1.mp3");
  fs::remove_all(again);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second);
}

TEST(SoundtrackErrors, UnwritableFolderIsReportedWithTheFileName) {
  const fs::path dir = ScratchDir("blocked");
  fs::create_directories(dir);
  std::ofstream(dir / "Sound") << "a file where the folder should be";
  const Status s = WriteSoundtrack(dir.string());
  EXPECT_EQ(s.Code, kExitOutput);
  EXPECT_NE(s.Message.find("QLB2-1.mp3"), std::string::npos) << s.Message;
  fs::remove_all(dir);
}

// The tempo is chosen so the music's bar lines meet the show's cuts; this
// pins the bars against the show's own times.
TEST(SoundtrackScore, SectionBarsMeetTheShowsCuts) {
  struct Cut {
    int bar;
    double showSeconds;
    double tolerance;
  };
  const Cut cuts[] = {
      {kBarSkyWipe, 45.0, 1e-9},  {kBarBuild, 55.0, 1e-9},    {kBarFlight, 60.0, 1e-9},
      {kBarTunnel, 70.0, 1e-9},   {kBarCredits, 145.0, 1e-9}, {kBarTerrain, 155.0, 1e-9},
      {kBarLogo, 255.0, 1e-9},    {kBarStarSky, 28.11, 0.25}, {kBarModel, 73.11, 0.25},
      {kBarWarp, 83.41, 0.25},    {kBarGreetings, 93.0, 0.35}, {kBarClimax, 191.0, 0.7},
  };
  for (const Cut& c : cuts) {
    EXPECT_NEAR(BarTime(c.bar), c.showSeconds, c.tolerance) << "bar " << c.bar;
  }
  for (int line = 0; line < kLyricLines; ++line) {
    EXPECT_NEAR(BarTime(kBarFirstLyric + line * kBarsPerLyric), 158.0 + 5.0 * line, 0.35)
        << "lyric line " << line;
  }
}

TEST(SoundtrackScore, EveryNoteIsPlayableAndInsideTheShow) {
  const Score score = BuildScore();
  ASSERT_FALSE(score.notes.empty());
  for (size_t i = 0; i < score.notes.size(); ++i) {
    const Note& n = score.notes[i];
    SCOPED_TRACE("note " + std::to_string(i) + " at " + std::to_string(n.start) + " s");
    EXPECT_GE(n.start, 0.0);
    EXPECT_GT(n.length, 0.0);
    EXPECT_LE(n.start + n.length, kScriptEndSeconds);
    EXPECT_GT(n.velocity, 0.0f);
    EXPECT_LE(n.velocity, 1.0f);
    EXPECT_LE(std::fabs(n.pan), 1.0f);
    EXPECT_LE(std::fabs(n.panEnd), 1.0f);
    if (i > 0) {
      EXPECT_GE(n.start, score.notes[i - 1].start) << "notes must be in time order";
    }
  }
}

// The synthesizer's own elementary functions stand in for the C library's;
// they must agree with it closely over the ranges the synthesizer feeds them.
TEST(SoundtrackMath, MatchesTheCLibraryOverTheRangesInUse) {
  double worst[5] = {};
  for (double x = -30.0; x < 30.0; x += 0.0137) {
    worst[0] = std::max(worst[0], std::fabs(Exp2(x) / std::exp2(x) - 1.0));
  }
  for (double x = 1e-6; x < 1e6; x *= 1.0137) {
    worst[1] = std::max(worst[1], std::fabs(Log2(x) - std::log2(x)));
  }
  for (double x = -20.0; x < 20.0; x += 0.00137) {
    worst[2] = std::max(worst[2], std::fabs(Sin(x) - std::sin(x)));
    worst[3] = std::max(worst[3], std::fabs(Cos(x) - std::cos(x)));
  }
  for (double x = 1e-4; x < 1.54; x += 0.00137) {  // filter cutoffs up to 0.49 of the rate
    worst[4] = std::max(worst[4], std::fabs(Tan(x) / std::tan(x) - 1.0));
  }
  const char* names[5] = {"Exp2 (relative)", "Log2", "Sin", "Cos", "Tan (relative)"};
  for (int i = 0; i < 5; ++i) EXPECT_LT(worst[i], 1e-13) << names[i];
}

TEST(SoundtrackLimiter, HoldsPeaksUnderTheCeilingAndPassesQuietSoundUnchanged) {
  constexpr float kCeiling = 0.5f;
  constexpr int kFrames = 4000;
  Limiter limiter;
  LimiterInit(limiter, kCeiling, 0.002, 0.05);
  std::vector<float> left(kFrames), right(kFrames);
  for (int n = 0; n < kFrames; ++n) {
    const float burst = (n >= 1000 && n < 1010) ? 2.0f : 0.1f;  // a 10-sample spike, 12 dB over
    left[n] = burst * (n % 2 ? 1.0f : -1.0f);
    right[n] = 0.05f;
  }
  const std::vector<float> inLeft = left;
  LimiterProcess(limiter, left.data(), right.data(), kFrames);
  const int latency = limiter.lookahead;
  for (int n = 0; n < kFrames; ++n) {
    EXPECT_LE(std::fabs(left[n]), kCeiling * 1.0001f) << "sample " << n;
  }
  // Well before the spike and long after its release, the signal is untouched.
  for (int n : {latency + 10, 500, 3900}) {
    EXPECT_FLOAT_EQ(left[n], inLeft[n - latency]) << "sample " << n;
  }
}

}  // namespace
}  // namespace qb::mkdata
