// Presentation passes per frame: the 2x doubling of the 320x200 frame into
// the 640x480 ScreenBuffer, and the conversion to a 32-bit surface.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/display.h"
#include "raster/raster.h"

namespace qb {
namespace {

void BM_DoubleToScreen(benchmark::State& state) {
  RasterInit();
  CreateWorkBuffers();
  for (int i = 0; i < kWorkPixels; ++i) Raster.WorkBuffer[i] = Random(0xFFFFFFFFu);
  for (auto _ : state) {
    DoubleToScreen(Raster.WorkBuffer, Raster.ScreenBuffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWorkPixels);
  state.SetBytesProcessed(state.iterations() * int64_t(sizeof(Pixel)) * 4 * kWorkPixels);  // written
}
BENCHMARK(BM_DoubleToScreen);

void BM_ClearScreenBuffer(benchmark::State& state) {
  RasterInit();
  for (auto _ : state) {
    ClearScreenBuffer();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(sizeof(Pixel)) * kScreenPixels);
}
BENCHMARK(BM_ClearScreenBuffer);

}  // namespace
}  // namespace qb
