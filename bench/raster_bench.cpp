// Raster core throughput: the textured, shaded, depth-tested fill rate on
// mid-sized triangles and the whole-frame passes on one 320x200 frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "raster/raster.h"

namespace qb {
namespace {

constexpr int kBatchTriangles = 256;
constexpr double kMinSide = 30.0, kMaxSide = 60.0;  // pixels
constexpr double kPi = 3.14159265358979323846;

struct Scene {
  std::vector<Pixel> texture = std::vector<Pixel>(kTexturePixels);
  std::vector<ScreenVertex> vertices;
  int64_t pixelsPerBatch = 0;
};

ScreenVertex RandomVertex(std::mt19937& rng, double x, double y) {
  ScreenVertex v{};
  v.X = int32_t(std::lround(x));
  v.Y = int32_t(std::lround(y));
  uint8_t* bytes = &v.U;
  for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(rng());
  return v;
}

// Triangles with two sides of 30..60 pixels at 40..100 degrees, all inside
// the frame; the pixel count comes from drawing each one alone.
Scene& GetScene() {
  static Scene scene = [] {
    Scene s;
    std::mt19937 rng(1234);
    for (int i = 0; i < kTexturePixels; ++i) s.texture[i] = Pixel(rng());
    std::uniform_real_distribution<double> side(kMinSide, kMaxSide), angle(0, 2 * kPi),
        opening(40 * kPi / 180, 100 * kPi / 180), px(60, 260), py(60, 140);
    RasterInit();
    CreateWorkBuffers();
    SetRenderTarget(kWorkWidth, kWorkHeight, Raster.WorkBuffer);
    Raster.CurrentTexture = s.texture.data();
    SelectSpanMode(0, 0, 0, 0);
    for (int t = 0; t < kBatchTriangles; ++t) {
      const double x = px(rng), y = py(rng), a = angle(rng), b = a + opening(rng);
      const double l1 = side(rng), l2 = side(rng);
      s.vertices.push_back(RandomVertex(rng, x, y));
      s.vertices.push_back(RandomVertex(rng, x + l1 * std::cos(a), y + l1 * std::sin(a)));
      s.vertices.push_back(RandomVertex(rng, x + l2 * std::cos(b), y + l2 * std::sin(b)));
      FillBuffer(Raster.WorkBuffer, 0);
      DrawTriangle(s.vertices[3 * t], s.vertices[3 * t + 1], s.vertices[3 * t + 2]);
      for (int i = 0; i < kWorkPixels; ++i) s.pixelsPerBatch += Raster.WorkBuffer[i] != 0;
    }
    return s;
  }();
  return scene;
}

void BM_TexturedShadedDepthFill(benchmark::State& state) {
  Scene& s = GetScene();
  Raster.CurrentTexture = s.texture.data();
  SelectSpanMode(1, 0, 1, 0);
  for (auto _ : state) {
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    for (int t = 0; t < kBatchTriangles; ++t) {
      DrawTriangle(s.vertices[3 * t], s.vertices[3 * t + 1], s.vertices[3 * t + 2]);
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(
      double(s.pixelsPerBatch) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles/s"] = benchmark::Counter(
      double(kBatchTriangles) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedShadedDepthFill);

void SetUpFrames() {
  RasterInit();
  CreateWorkBuffers();
  for (int i = 0; i < kWorkPixels; ++i) {
    Raster.WorkBuffer[i] = Random(0xFFFFFFFFu);
    Raster.BlendBuffer[i] = Random(0xFFFFFFFFu);
  }
}

void SetFrameCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kWorkPixels);
  state.SetBytesProcessed(state.iterations() * kWorkPixels * int64_t(sizeof(Pixel)));
}

void BM_FillBuffer(benchmark::State& state) {
  SetUpFrames();
  for (auto _ : state) {
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state);
}
BENCHMARK(BM_FillBuffer);

void BM_FadeBuffer(benchmark::State& state) {
  SetUpFrames();
  for (auto _ : state) {
    FadeBuffer(Raster.WorkBuffer, 0x00FFFFFFu);  // grey 255: the mildest fade, never reaches 0 fast
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state);
}
BENCHMARK(BM_FadeBuffer);

void BM_CrossfadeBuffers(benchmark::State& state) {
  SetUpFrames();
  for (auto _ : state) {
    CrossfadeBuffers(Raster.BlendBuffer, Raster.WorkBuffer, Raster.ScratchBuffer, 100);
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state);
}
BENCHMARK(BM_CrossfadeBuffers);

}  // namespace
}  // namespace qb
