// Scene values the timeline drives, the shared objects, and the star points
// several scenes plot.
#include <cmath>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

ShowState Show;
SharedObjects Shared;

namespace {

constexpr float kSkyRadius = 256;
constexpr uint32_t kAngleDraws = 361;    // Random(361): whole degrees 0..360
constexpr uint32_t kDimnessDraws = 256;  // Random(256): dimness 0..255

}  // namespace

Status BuildStarSky(MeshObject& sky) {
  const MeshVector& o = Pipeline.Origin;
  float* a = Show.SceneAngles;
  if (Status s = MeshInit(sky, kShadeSmooth, kFillDepthTested); !s.ok()) return s;
  for (int n = 0; n < kStarCount; ++n) {
    a[0] = float(Random(kAngleDraws));
    a[1] = float(Random(kAngleDraws));
    a[2] = float(Random(kAngleDraws));
    const uint32_t dimness = Random(kDimnessDraws);
    MeshAddVertex(sky, kSkyRadius, 0, 0);
    const int v = sky.VertexCount - 1;
    sky.BaseVertices[v] = RotateX(RotateY(RotateZ(sky.BaseVertices[v], o, a[2]), o, a[1]), o, a[0]);
    sky.Normals[v].X = float(dimness);
  }
  return Status{};
}

void StartScenes() {
  StartEngine();
  AssetsInit();
  Show = ShowState{};
}

void LookAtOrigin(const MeshVector& viewPoint, const MeshVector& centre) {
  PipelineState& p = Pipeline;
  p.ViewPoint = viewPoint;
  p.ViewTarget = {0, 0, 0, 0};
  p.ViewUp = {0, -1, 0, 0};
  p.ProjectionCentre = centre;
}

void StarPixel(int32_t x, int32_t y, uint8_t brightness, uint8_t channels) {
  if (x < 0 || x >= kWorkWidth || y < 0 || y >= kWorkHeight) return;
  uint8_t* p = PixelBytes(&Raster.WorkBuffer[y * kWorkWidth + x]);
  p[3] = 255;
  if (channels & kStarRed) p[2] = SatAdd(brightness, p[2]);
  if (channels & kStarBlue) p[0] = SatAdd(brightness, p[0]);
}

uint8_t SkyStarBrightness(const MeshObject& sky, int n) {
  const float dimness = sky.Normals[n].X;
  // RoundToInt32 rounds as lrint does, without a library call for each of
  // the sky's 3001 stars every frame; its range is int32's, which covers
  // every dimness the sky is built with.
  constexpr float kInt32Limit = 2147483648.0f;
  if (std::fabs(dimness) < kInt32Limit) return uint8_t(255 - RoundToInt32(dimness));
  return uint8_t(255 - std::lrint(dimness));
}

void PlotSkyStars(const MeshObject& sky, uint8_t channels) {
  for (int n = 0; n < sky.VertexCount; ++n) {
    if (!(sky.ViewVertices[n].Z > kSkyNearZ)) continue;
    StarPixel(sky.ScreenPoints[n].X, sky.ScreenPoints[n].Y, SkyStarBrightness(sky, n), channels);
  }
}

uint8_t FieldStarBrightness(float z) {
  long b = std::lrint(255.0 - (double(z) - 30.0));
  if (b < 0) return 0;
  if (b > 255) return 255;
  return uint8_t(b);
}

}  // namespace qb
