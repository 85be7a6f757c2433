// Seek time on the generated pack (Google Benchmark): bringing the show to a
// moment as if it had played there on the 60 Hz schedule, without
// presenting anything. The pack is read from QB_BENCH_DATA, else from the
// build tree's end-to-end pack.
//
//   build/bench/qb_seek_bench                               # the targets below
//   build/bench/qb_seek_bench --benchmark_filter=Sweep      # every 10th tick: the worst seek
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../tests/e2e/headless_show.h"
#include "driver/seek.h"
#include "driver/timeline.h"
#include "sound/sound.h"

namespace qb {
namespace {

constexpr int32_t kFps = 60;

bool Ready(benchmark::State& state) {
  static const bool ready = [] {
    const char* dir = std::getenv("QB_BENCH_DATA");
    std::string why;
    const bool ok = test::StartHeadlessShow(dir ? dir : QB_BENCH_DATA, why);
    if (ok) SeekRememberStart();
    return ok;
  }();
  if (!ready) state.SkipWithError("no data pack (set QB_BENCH_DATA)");
  return ready;
}

void SetSeekCounters(benchmark::State& state, const SeekReport& r) {
  state.counters["dry"] = r.DryFrames;
  state.counters["drawn"] = r.DrawnFrames;
  state.counters["kept"] = r.KeptFrames;
  state.counters["attempts"] = r.Attempts;
}

// A seek to a tick: scene starts, the kept picture where it settles slowest,
// the tiles, the end.
void BM_Seek(benchmark::State& state) {
  if (!Ready(state)) return;
  SeekReport r{};
  for (auto _ : state) r = SeekShow(TickPosition(int32_t(state.range(0))), kFps);
  SetSeekCounters(state, r);
}
BENCHMARK(BM_Seek)
    ->ArgName("tick")
    ->Arg(0)
    ->Arg(4501)
    ->Arg(5501)
    ->Arg(6001)
    ->Arg(6150)
    ->Arg(6250)
    ->Arg(6500)
    ->Arg(7000)
    ->Arg(7500)
    ->Arg(11500)
    ->Arg(20000)
    ->Arg(26791)
    ->Unit(benchmark::kMillisecond);

// Every 10th tick of the script once: the worst seek and where it is, by
// this thread's processor time (a busy machine's scheduling left out) and by
// the wall clock.
double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_SeekSweep(benchmark::State& state) {
  if (!Ready(state)) return;
  double worstMs = 0, worstWallMs = 0, sumMs = 0;
  int32_t worstTick = 0, worstWallTick = 0, seeks = 0;
  for (auto _ : state) {
    for (int32_t t = 0; t <= kLastScriptTick; t += 10) {
      const double cpu = ThreadMs();
      const auto wall = std::chrono::steady_clock::now();
      SeekShow(TickPosition(t), kFps);
      const double ms = ThreadMs() - cpu;
      const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
      sumMs += ms;
      ++seeks;
      if (ms > worstMs) worstMs = ms, worstTick = t;
      if (wallMs > worstWallMs) worstWallMs = wallMs, worstWallTick = t;
    }
  }
  state.counters["worst_cpu_ms"] = worstMs;
  state.counters["worst_tick"] = worstTick;
  state.counters["mean_cpu_ms"] = sumMs / seeks;
  state.counters["worst_wall_ms"] = worstWallMs;
  state.counters["worst_wall_tick"] = worstWallTick;
}
BENCHMARK(BM_SeekSweep)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace qb
