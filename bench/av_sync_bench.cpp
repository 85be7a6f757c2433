// How closely the heard position follows a real SDL audio device (Google
// Benchmark): SDL's disk driver consumes buffers at the device's own pace and
// writes them to a file, so the file's length is what "the listener" has been
// given. The position is read at 60 Hz for three seconds, as the show reads
// it, from the start of the soundtrack and after a seek, and the figures are
// reported as counters (they measure the machine as much as the clock: a
// loaded machine wakes this loop and the device late):
//   pace        the device's consumption against real time
//   lag_ms      the position's median distance behind the device's played
//               timeline (the latency compensation for two device buffers,
//               23 ms, which the disk device, having no output stage, lacks)
//   spread_ms   how far that distance wanders: 5th to 95th percentile
//   step_ms     95th percentile of how far a 60 Hz step of the position is
//               off the wall clock's step
// On an idle machine the spread stays under 20 ms and the steps under 8 ms.
// The soundtrack is read from QB_BENCH_DATA, else from the build tree's
// end-to-end pack.
//
//   build/bench/qb_av_sync_bench
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/base.h"
#include "sound/sound.h"

namespace qb {
namespace {

constexpr int kReads = 180;         // three seconds at 60 Hz
constexpr int kSettleReads = 30;    // the first half second is left out
constexpr uint64_t kSeekTo = 100 * kMusicBytesPerSecond + 4 * 441;  // 100.01 s

off_t FileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[size_t(q * double(v.size() - 1))];
}

// Reads the position at 60 Hz beside what the device has consumed since
// `consumedFrom` (file bytes) and played from music position `playedFrom`.
void Track(benchmark::State& state, uint32_t stream, const std::string& sink, off_t consumedFrom,
           uint64_t playedFrom) {
  const int64_t period = 1000000000 / 60;
  std::vector<double> positionMs, consumedMs, wallMs;
  const int64_t start = MonotonicNs();
  for (int i = 0; i < kReads; ++i) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start + i * period)));
    const uint64_t p = AudioChannelGetPosition(stream);
    positionMs.push_back(double(p - playedFrom) * 1000 / kMusicBytesPerSecond);
    consumedMs.push_back(double(FileBytes(sink) - consumedFrom) * 1000 / kMusicBytesPerSecond);
    wallMs.push_back(double(MonotonicNs() - start) / 1e6);
  }
  // The disk device takes a whole buffer at once, so the bytes it has taken
  // form a staircase; its straight-line fit over the run is the smooth
  // timeline of what is being played.
  double sw = 0, sc = 0, sww = 0, swc = 0;
  const int n = kReads - kSettleReads;
  for (int i = kSettleReads; i < kReads; ++i) {
    sw += wallMs[i];
    sc += consumedMs[i];
    sww += wallMs[i] * wallMs[i];
    swc += wallMs[i] * consumedMs[i];
  }
  const double slope = (n * swc - sw * sc) / (n * sww - sw * sw);
  const double offset = (sc - slope * sw) / n;
  std::vector<double> lags, stepErrors;
  for (int i = kSettleReads; i < kReads; ++i) {
    lags.push_back(offset + slope * wallMs[i] - positionMs[i]);
    stepErrors.push_back(std::abs((positionMs[i] - positionMs[i - 1]) - (wallMs[i] - wallMs[i - 1])));
  }
  state.counters["pace"] = slope;
  state.counters["lag_ms"] = Percentile(lags, 0.5);
  state.counters["spread_ms"] = Percentile(lags, 0.95) - Percentile(lags, 0.05);
  state.counters["step_ms"] = Percentile(stepErrors, 0.95);
}

// Argument 0: from the start of the soundtrack; 1: after a seek to 100.01 s.
void BM_HeardPosition(benchmark::State& state) {
  const char* dir = std::getenv("QB_BENCH_DATA");
  const std::string soundtrack = std::string(dir ? dir : QB_BENCH_DATA) + "/Sound/QLB2-1.mp3";
  const std::string sink = "/tmp/qb-av-sync-bench-" + std::to_string(::getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", sink.c_str(), 1);
  std::FILE* log = std::tmpfile();
  ConsoleInit(log, false);
  AudioSelectOutput(AudioOutput::Device);
  uint32_t stream = 0;
  if (!AudioInit() || !AudioStart() || (stream = AudioStreamCreateFile(soundtrack.c_str())) == 0) {
    state.SkipWithError(("no SDL disk audio or no soundtrack (set QB_BENCH_DATA): " + AudioSilenceReason()).c_str());
  } else {
    for (auto _ : state) {
      const bool seek = state.range(0) != 0;
      // The device has been writing silence since AudioStart; count from here.
      AudioStreamPlay(stream, true);
      if (seek) AudioChannelSetPosition(stream, kSeekTo);
      Track(state, stream, sink, FileBytes(sink), seek ? kSeekTo : 0);
    }
    AudioStop();
  }
  AudioFree();
  std::fclose(log);
  std::remove(sink.c_str());
}
BENCHMARK(BM_HeardPosition)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qb
