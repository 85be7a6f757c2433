// Raster core throughput: the fill rate of each span routine on each kernel
// path, on small and mid-sized triangles, and the whole-frame passes on one
// 320x200 frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "raster/raster.h"
#include "raster/span_kernels.h"

namespace qb {
namespace {

constexpr int kBatchTriangles = 256;
constexpr double kPi = 3.14159265358979323846;

// Triangle sizes: sides of 2..5 pixels, as the faces of distant models are
// (there the set-up of each triangle costs more than its pixels), of 6..14
// pixels, as most faces of the show's meshes are, and of 30..60 pixels.
struct SizeClass {
  const char* name;
  double minSide, maxSide;
};
constexpr SizeClass kSizes[] = {{"tiny", 2.0, 5.0}, {"small", 6.0, 14.0}, {"mid", 30.0, 60.0}};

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

// Triangles with two sides of the size class at 40..100 degrees, all inside
// the frame; the pixel count comes from drawing each one alone.
Scene MakeScene(const SizeClass& size) {
  Scene s;
  std::mt19937 rng(1234);
  for (int i = 0; i < kTexturePixels; ++i) s.texture[i] = Pixel(rng());
  std::uniform_real_distribution<double> side(size.minSide, size.maxSide), angle(0, 2 * kPi),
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
}

Scene& GetScene(int sizeIndex) {
  static Scene scenes[] = {MakeScene(kSizes[0]), MakeScene(kSizes[1]), MakeScene(kSizes[2])};
  return scenes[sizeIndex];
}

struct SpanRule {
  const char* name;
  uint8_t shadingMode, depthFlag, blend;
};
constexpr SpanRule kRules[] = {
    {"texture", 0, 0, 0}, {"shaded", 1, 0, 0}, {"shaded depth", 1, 1, 0}, {"shaded add", 1, 1, 1}};

// One batch of triangles through one span routine on one kernel path, drawn
// again and again over the frame the batch before left (the depth test then
// passes some pixels and rejects others). Pixels are those the triangles
// cover, drawn or rejected alike.
void BM_Span(benchmark::State& state) {
  const SpanRule& rule = kRules[state.range(0)];
  const SizeClass& size = kSizes[state.range(1)];
  const auto path = PixelPath(state.range(2));
  Scene& s = GetScene(int(state.range(1)));
  RasterInit();
  CreateWorkBuffers();
  SetRenderTarget(kWorkWidth, kWorkHeight, Raster.WorkBuffer);
  if (UsePixelPath(path) != path) {
    state.SkipWithError("path not available here");
    return;
  }
  Raster.CurrentTexture = s.texture.data();
  SelectSpanMode(rule.shadingMode, 0, rule.depthFlag, rule.blend);
  FillBuffer(Raster.WorkBuffer, kBlackFar);
  for (auto _ : state) {
    for (int t = 0; t < kBatchTriangles; ++t) {
      DrawTriangle(s.vertices[3 * t], s.vertices[3 * t + 1], s.vertices[3 * t + 2]);
    }
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(
      double(s.pixelsPerBatch) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles/s"] = benchmark::Counter(
      double(kBatchTriangles) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(rule.name) + ", " + size.name + ", " + PixelPathName(path));
}

void SpanArguments(benchmark::internal::Benchmark* b) {
  for (int rule = 0; rule < int(std::size(kRules)); ++rule) {
    for (int size = 0; size < int(std::size(kSizes)); ++size) {
      for (const PixelPath path : {PixelPath::Scalar, PixelPath::Sse2, PixelPath::Avx2, PixelPath::Simd128}) {
        if (PixelPathAvailable(path)) b->Args({rule, size, int(path)});
      }
    }
  }
}
BENCHMARK(BM_Span)->Apply(SpanArguments);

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

// Each whole-frame pass with several forms, on every path this processor
// runs: what each vector form buys over the scalar one.
struct FramePass {
  const char* name;
  void (*run)();
};
constexpr FramePass kFramePasses[] = {
    {"fade", [] { FadeBuffer(Raster.WorkBuffer, 0x00FFFFFFu); }},
    {"crossfade", [] { CrossfadeBuffers(Raster.BlendBuffer, Raster.WorkBuffer, Raster.ScratchBuffer, 100); }},
    {"adding fold", [] { FoldEyes(StereoMerge::Adding, Raster.WorkBuffer, Raster.ScratchBuffer); }},
    {"masked fold", [] { FoldEyes(StereoMerge::Masked, Raster.WorkBuffer, Raster.ScratchBuffer); }},
    {"rock fold and paste", [] { FoldAndPasteRocks(Raster.ScratchBuffer, Raster.BlendBuffer, Raster.WorkBuffer); }},
    {"texture refill", [] { RefillScreenTexture(Raster.ScreenBuffer, Raster.WorkBuffer); }},
};

void BM_FramePass(benchmark::State& state) {
  const FramePass& pass = kFramePasses[state.range(0)];
  const auto path = PixelPath(state.range(1));
  SetUpFrames();
  if (UsePixelPath(path) != path) {
    state.SkipWithError("path not available");
    return;
  }
  for (auto _ : state) {
    pass.run();
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state);
  state.SetLabel(std::string(pass.name) + ", " + PixelPathName(path));
}
void FramePassArguments(benchmark::internal::Benchmark* b) {
  for (int pass = 0; pass < int(std::size(kFramePasses)); ++pass) {
    for (int path = 0; path < kPixelPathCount; ++path) {
      if (PixelPathAvailable(PixelPath(path))) b->Args({pass, path});
    }
  }
}
BENCHMARK(BM_FramePass)->Apply(FramePassArguments);

}  // namespace
}  // namespace qb
