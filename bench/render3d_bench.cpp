// 3D pipeline costs per frame: the stereo fold of a 320x200 frame, the
// transform and drawing of a textured smooth mesh, and smooth normals.
#include <benchmark/benchmark.h>

#include <cmath>

#include "raster/raster.h"
#include "render3d/render3d.h"

namespace qb {
namespace {

constexpr double kPi = 3.14159265358979323846;

void StartPipeline() {
  StartEngine();
  FillBuffer(Raster.WorkBuffer, kBlackFar);
  FillBuffer(Raster.ScratchBuffer, kBlackFar);
}

// A latitude/longitude sphere: (rows + 1) * (columns + 1) vertices and
// 2 * rows * columns faces, seams and poles duplicated.
void BuildSphere(MeshObject& m, int rows, int columns, double radius, double centreZ) {
  MeshInit(m, kShadeSmooth, kFillDepthTested);
  for (int r = 0; r <= rows; ++r) {
    const double lat = kPi * r / rows;
    for (int c = 0; c <= columns; ++c) {
      const double lon = 2 * kPi * c / columns;
      MeshAddVertex(m, radius * std::sin(lat) * std::cos(lon), radius * std::cos(lat),
                    centreZ + radius * std::sin(lat) * std::sin(lon));
    }
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int a = r * (columns + 1) + c;
      const int b = a + columns + 1;
      MeshAddFace(m, int16_t(a), int16_t(b), int16_t(a + 1));
      MeshAddFace(m, int16_t(a + 1), int16_t(b), int16_t(b + 1));
    }
  }
}

MeshObject BenchMesh;  // lives as long as the program, as the show's meshes do
Pixel Checker[kTexturePixels];

void BM_StereoFinish(benchmark::State& state) {
  StartPipeline();
  const auto merge = state.range(0) == 0 ? StereoMerge::Adding : StereoMerge::Replacing;
  for (int i = 0; i < kWorkPixels; ++i) Raster.WorkBuffer[i] = Pixel(i * 2654435761u);
  for (auto _ : state) {
    StereoFinish(merge);
    benchmark::DoNotOptimize(Raster.WorkBuffer[0]);
  }
  state.SetItemsProcessed(state.iterations() * kWorkPixels);
  state.SetLabel(merge == StereoMerge::Adding ? "adding" : "replacing");
}
BENCHMARK(BM_StereoFinish)->Arg(0)->Arg(1);

// 20 x 25 grid: 1000 faces, 546 vertices; 6 units from the start-up camera's
// eye plane it covers about a fifth of the frame.
void BM_TransformDrawSmoothTextured(benchmark::State& state) {
  StartPipeline();
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) Checker[v * 256 + u] = ((u ^ v) & 32) ? 0xFFC08040u : 0xFF4080C0u;
  }
  BuildSphere(BenchMesh, 20, 25, 4.0, -19.0);
  MeshPlanarMap(BenchMesh, Checker, {.AssignToFaces = false});
  MeshAddLight(BenchMesh, -1, -1, 2, 255, 230, 200, kLightDirectional, kLightOn);
  MeshComputeNormals(BenchMesh);
  LightMesh(BenchMesh);
  // No clear between frames: equal depths pass the test, so every frame
  // writes the same pixels.
  for (auto _ : state) {
    TransformMesh(BenchMesh);
    DrawMesh(BenchMesh);
    benchmark::ClobberMemory();
  }
  int covered = 0;
  for (int i = 0; i < kWorkPixels; ++i) covered += PixelDepth(Raster.WorkBuffer[i]) != 255;
  state.counters["pixels"] = covered;
  state.SetItemsProcessed(state.iterations() * BenchMesh.FaceCount);
}
BENCHMARK(BM_TransformDrawSmoothTextured);

// The transform alone on the same mesh: the share of the pipeline before the spans.
void BM_TransformOnly(benchmark::State& state) {
  StartPipeline();
  BuildSphere(BenchMesh, 20, 25, 4.0, -19.0);
  for (auto _ : state) {
    TransformMesh(BenchMesh);
    benchmark::DoNotOptimize(BenchMesh.ScreenPoints[17]);
  }
  state.SetItemsProcessed(state.iterations() * BenchMesh.FaceCount);
}
BENCHMARK(BM_TransformOnly);

// 25 x 40 grid: 2000 faces, 1066 vertices, as the logo recomputes per frame.
void BM_ComputeNormalsSmooth(benchmark::State& state) {
  StartPipeline();
  BuildSphere(BenchMesh, 25, 40, 5.0, 0.0);
  for (auto _ : state) {
    MeshComputeNormals(BenchMesh);
    benchmark::DoNotOptimize(BenchMesh.Normals[17]);
  }
  state.SetItemsProcessed(state.iterations() * BenchMesh.FaceCount);
}
BENCHMARK(BM_ComputeNormalsSmooth);

}  // namespace
}  // namespace qb
