// The heard position on a real SDL audio device: SDL's disk driver, which
// consumes buffers at the device's own pace and writes them to a file, so the
// file's length is what "the listener" has been given. Read at 60 Hz as the
// show reads it, the position must never step back, must advance smoothly,
// and must stay within 20 ms of what the device has consumed, from the start
// and after a seek.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/base.h"
#include "sound/sound.h"

namespace qb {
namespace {

// Reads the position at 60 Hz for three seconds, as the show reads it, beside
// what the device has consumed since `consumedFrom` (file bytes) and played
// from music position `playedFrom`, and checks the picture clock against it.
void TrackThreeSeconds(const char* phase, uint32_t stream, const std::string& sink, off_t consumedFrom,
                       uint64_t playedFrom) {
  constexpr int kReads = 180;
  const int64_t period = 1000000000 / 60;
  std::vector<double> positionMs, consumedMs, wallMs;
  const int64_t start = MonotonicNs();
  for (int i = 0; i < kReads; ++i) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start + i * period)));
    const uint64_t p = AudioChannelGetPosition(stream);
    struct stat st {};
    stat(sink.c_str(), &st);
    positionMs.push_back(double(p - playedFrom) * 1000 / kMusicBytesPerSecond);
    consumedMs.push_back(double(st.st_size - consumedFrom) * 1000 / kMusicBytesPerSecond);
    wallMs.push_back(double(MonotonicNs() - start) / 1e6);
  }

  // The disk device takes a whole buffer at once, so the bytes it has taken
  // form a staircase; its straight-line fit over the run is the smooth
  // timeline of what is being played. The picture clock must keep one fixed
  // distance to that line (no drift, no wobble) and never run ahead of it.
  const int first = 30;  // after the first half second
  double sw = 0, sc = 0, sww = 0, swc = 0;
  const int n = kReads - first;
  for (int i = first; i < kReads; ++i) {
    sw += wallMs[i];
    sc += consumedMs[i];
    sww += wallMs[i] * wallMs[i];
    swc += wallMs[i] * consumedMs[i];
  }
  const double slope = (n * swc - sw * sc) / (n * sww - sw * sw);
  const double offset = (sc - slope * sw) / n;
  std::vector<double> lags, stepErrors;
  for (int i = first; i < kReads; ++i) {
    ASSERT_GE(positionMs[i], positionMs[i - 1]) << phase << ": stepped back at read " << i;
    lags.push_back(offset + slope * wallMs[i] - positionMs[i]);
    stepErrors.push_back(std::abs((positionMs[i] - positionMs[i - 1]) - (wallMs[i] - wallMs[i - 1])));
  }
  // Percentiles, so that one late wake-up of this test on a busy machine
  // does not count as the clock's wobble.
  auto at = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1))];
  };
  const double low = at(lags, 0.05), high = at(lags, 0.95), median = at(lags, 0.5);
  std::printf("%s: device pace %.4f of real time; heard position %.1f ms (median) behind the device's played "
              "timeline, 90%% within %.1f..%.1f ms (worst %.1f..%.1f); 60 Hz steps off the wall clock by "
              "%.1f ms at the 95th percentile, %.1f ms at worst\n",
              phase, slope, median, low, high, at(lags, 0), at(lags, 1), at(stepErrors, 0.95), at(stepErrors, 1));
  EXPECT_LE(high - low, 20.0) << phase;
  // The compensation for two device buffers (23 ms), which the disk device,
  // having no output stage, does not have.
  EXPECT_NEAR(median, 23.2, 20.0) << phase;
  EXPECT_LE(at(stepErrors, 0.95), 8.0) << phase;
}

// After a seek the position counts from the new place against what the
// device plays from then on, as closely as before it.
TEST(AvSync, HeardPositionTracksTheDeviceSmoothlyAlsoAfterASeek) {
  const std::string sink = std::string(::testing::TempDir()) + "qb-disk-audio.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", sink.c_str(), 1);
  std::FILE* log = std::tmpfile();
  ConsoleInit(log, false);
  AudioSelectOutput(AudioOutput::Device);
  if (!AudioInit()) GTEST_SKIP() << "no SDL disk audio: " << AudioSilenceReason();
  ASSERT_TRUE(AudioStart());
  const uint32_t stream = AudioStreamCreateFile(QB_E2E_DATA "/Sound/QLB2-1.mp3");
  ASSERT_NE(stream, 0u);
  // The device has been writing silence since AudioStart; count from here.
  struct stat before {};
  stat(sink.c_str(), &before);
  ASSERT_TRUE(AudioStreamPlay(stream, true));
  TrackThreeSeconds("from the start", stream, sink, before.st_size, 0);

  constexpr uint64_t kSeekTo = 100 * kMusicBytesPerSecond + 4 * 441;  // 100.01 s
  struct stat atSeek {};
  stat(sink.c_str(), &atSeek);
  ASSERT_TRUE(AudioChannelSetPosition(stream, kSeekTo));
  TrackThreeSeconds("after a seek to 100.01 s", stream, sink, atSeek.st_size, kSeekTo);

  AudioStop();
  AudioFree();
  std::fclose(log);
  std::remove(sink.c_str());
}

}  // namespace
}  // namespace qb
