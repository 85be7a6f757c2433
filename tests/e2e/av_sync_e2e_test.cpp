// The heard position on a real SDL audio device: SDL's disk driver, which
// consumes buffers at the device's own pace and writes them to a file. Read
// as the show reads it, the position never steps back, moves on, never runs
// ahead of real time, and after a seek counts from the new place. That much
// holds however busy the machine is; how closely the position follows the
// device (the spread of its distance to what was played, the smoothness of
// its steps) is a figure of the machine as much as of the clock, and
// bench/av_sync_bench.cpp reports it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "../scratch_support.h"
#include "base/base.h"
#include "sound/sound.h"

namespace qb {
namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kListenBoundNs = 30 * kNsPerSecond;  // a device that takes no data for this long has stopped
// What the position may be ahead of real time since it was set: the device
// buffers handed over at once when it starts.
constexpr uint64_t kStartLeadBytes = kMusicBytesPerSecond / 2;

uint64_t BytesIn(int64_t ns) { return uint64_t(double(ns) * kMusicBytesPerSecond / kNsPerSecond); }

// Reads the position, as often as the show does, until it has moved a second
// past `from` (set at `sinceNs`), checking each read.
void ListenForASecond(const char* phase, uint32_t stream, uint64_t from, int64_t sinceNs) {
  uint64_t last = from;
  for (;;) {
    const uint64_t p = AudioChannelGetPosition(stream);
    const int64_t now = MonotonicNs();
    ASSERT_GE(p, last) << phase << ": stepped back";
    ASSERT_LE(p - from, BytesIn(now - sinceNs) + kStartLeadBytes) << phase << ": ahead of real time";
    last = p;
    if (p >= from + kMusicBytesPerSecond) return;
    ASSERT_LT(now - sinceNs, kListenBoundNs) << phase << ": the position stood at " << p;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

TEST(AvSync, HeardPositionMovesOnFromTheStartAndFromASeek) {
  const std::string sink = test::ScratchPath("disk-audio.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", sink.c_str(), 1);
  std::FILE* log = std::tmpfile();
  ConsoleInit(log, false);
  AudioSelectOutput(AudioOutput::Device);
  if (!AudioInit()) GTEST_SKIP() << "no SDL disk audio: " << AudioSilenceReason();
  ASSERT_TRUE(AudioStart());
  const uint32_t stream = AudioStreamCreateFile(QB_E2E_DATA "/Sound/QLB2-1.mp3");
  ASSERT_NE(stream, 0u);
  const int64_t played = MonotonicNs();
  ASSERT_TRUE(AudioStreamPlay(stream, true));
  ListenForASecond("from the start", stream, 0, played);

  constexpr uint64_t kSeekTo = 100 * kMusicBytesPerSecond + 4 * 441;  // 100.01 s
  const int64_t sought = MonotonicNs();
  ASSERT_TRUE(AudioChannelSetPosition(stream, kSeekTo));
  ListenForASecond("after a seek to 100.01 s", stream, kSeekTo, sought);

  AudioStop();
  AudioFree();
  std::fclose(log);
  std::remove(sink.c_str());
}

}  // namespace
}  // namespace qb
