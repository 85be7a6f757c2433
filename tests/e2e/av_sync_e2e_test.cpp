// The heard position on a real SDL audio device: SDL's disk driver, which
// consumes buffers at the device's own pace and writes them to a file, so the
// file's length is what "the listener" has been given. Read at 60 Hz as the
// show reads it, the position must never step back, must advance smoothly,
// and must stay within 20 ms of what the device has consumed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "driver/console.h"
#include "sound/sound.h"

namespace qb {
namespace {

TEST(AvSync, HeardPositionTracksTheDeviceSmoothly) {
  const std::string sink = std::string(::testing::TempDir()) + "qb-disk-audio.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", sink.c_str(), 1);
  std::FILE* log = std::tmpfile();
  ConsoleInit(log, false);
  AudioSelectOutput(AudioOutput::Device);
  if (!AudioInit(-1, kMusicRate, 0)) GTEST_SKIP() << "no SDL disk audio: " << AudioSilenceReason();
  ASSERT_TRUE(AudioStart());
  const uint32_t stream = AudioStreamCreateFile(QB_E2E_DATA "/Sound/QLB2-1.mp3");
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(AudioStreamPlay(stream, true));

  constexpr int kReads = 180;  // three seconds at 60 Hz
  const int64_t period = 1000000000 / 60;
  std::vector<double> positionMs, consumedMs, wallMs;
  const int64_t start = MonotonicNs();
  for (int i = 0; i < kReads; ++i) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start + i * period)));
    const uint64_t p = AudioChannelGetPosition(stream);
    struct stat st {};
    stat(sink.c_str(), &st);
    positionMs.push_back(double(p) * 1000 / kMusicBytesPerSecond);
    consumedMs.push_back(double(st.st_size) * 1000 / kMusicBytesPerSecond);
    wallMs.push_back(double(MonotonicNs() - start) / 1e6);
  }
  AudioStop();
  AudioFree();
  std::fclose(log);

  double worstBehind = 0, worstAhead = 0, worstStepError = 0;
  for (int i = 30; i < kReads; ++i) {  // after the first half second
    ASSERT_GE(positionMs[i], positionMs[i - 1]) << "stepped back at read " << i;
    const double lag = consumedMs[i] - positionMs[i];
    worstBehind = std::max(worstBehind, lag);
    worstAhead = std::max(worstAhead, -lag);
    const double step = positionMs[i] - positionMs[i - 1];
    const double wallStep = wallMs[i] - wallMs[i - 1];
    worstStepError = std::max(worstStepError, std::abs(step - wallStep));
  }
  std::printf("heard position vs bytes the device consumed: up to %.1f ms behind, %.1f ms ahead; "
              "60 Hz steps off the wall clock by at most %.1f ms\n",
              worstBehind, worstAhead, worstStepError);
  EXPECT_LE(worstBehind, 20.0 + 11.6);  // the device takes a whole buffer at once: +1 buffer of granularity
  EXPECT_LE(worstAhead, 20.0);
  EXPECT_LE(worstStepError, 6.0);
  std::remove(sink.c_str());
}

}  // namespace
}  // namespace qb
