// Scene values the timeline drives, the shared objects, and the drawing
// operations several scenes use: star points, clipped lines and the green glow.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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

void AddStarLayer(const Pixel* stars, Pixel* picture) {
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel s = stars[i];
    uint8_t* p = PixelBytes(&picture[i]);
    if (PixelDepth(s) == 255) p[3] = 255;
    p[2] = SatAdd(PixelRed(s), p[2]);
    p[0] = SatAdd(PixelBlue(s), p[0]);
  }
}

uint8_t SkyStarBrightness(const MeshObject& sky, int n) {
  const float dimness = sky.Normals[n].X;
#if defined(__SSE2__)
  // The conversion instruction rounds as lrint does under the default mode,
  // without a library call for each of the sky's 3001 stars every frame; its
  // range is int32's, which covers every dimness the sky is built with.
  constexpr float kInt32Limit = 2147483648.0f;
  if (std::fabs(dimness) < kInt32Limit) return uint8_t(255 - _mm_cvtss_si32(_mm_set_ss(dimness)));
#endif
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

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Pixel colour, Pixel* buffer) {
  // The buffer is 320 pixels wide whatever the viewport says; clip to both.
  const int32_t width = std::min<int32_t>(Raster.Viewport.Width, kWorkWidth);
  const int32_t height = std::min<int32_t>(Raster.Viewport.Height, kWorkHeight);
  const int32_t dx = int32_t(x2) - x1;
  const int32_t dy = int32_t(y2) - y1;
  const int32_t sx = (dx > 0) - (dx < 0);
  const int32_t sy = (dy > 0) - (dy < 0);
  const bool steep = std::abs(dy) >= std::abs(dx);
  const int32_t longSide = steep ? std::abs(dy) : std::abs(dx);
  const int32_t shortSide = steep ? std::abs(dx) : std::abs(dy);
  // The long axis moves one pixel every step, so the steps whose pixel lies
  // inside along it form one range, found here instead of walked: a line
  // from far outside (a streak passing the viewer) costs only its visible
  // part. At step k the short axis has moved floor((longSide / 2 + k *
  // shortSide) / longSide) times and acc holds the remainder.
  const int32_t longStart = steep ? y1 : x1;
  const int32_t longStep = steep ? sy : sx;
  const int32_t longEnd = steep ? height : width;  // inside: 0 <= coordinate < longEnd
  int64_t first = 0, last = longSide;
  if (longStep > 0) {
    first = std::max<int64_t>(first, -int64_t(longStart));
    last = std::min<int64_t>(last, int64_t(longEnd) - 1 - longStart);
  } else if (longStep < 0) {
    first = std::max<int64_t>(first, int64_t(longStart) - (int64_t(longEnd) - 1));
    last = std::min<int64_t>(last, longStart);
  }
  if (first > last) return;
  const int64_t total = longSide / 2 + first * shortSide;
  const int64_t moves = longSide > 0 ? total / longSide : 0;
  int32_t acc = int32_t(total - moves * longSide);
  int32_t x = x1 + int32_t(steep ? moves * sx : first * sx);
  int32_t y = y1 + int32_t(steep ? first * sy : moves * sy);
  for (int64_t step = first; step <= last; ++step) {
    if (x >= 0 && x < width && y >= 0 && y < height) buffer[y * kWorkWidth + x] = colour;
    acc += shortSide;
    if (acc >= longSide) {
      acc -= longSide;
      x += sx;
      y += sy;
    } else if (steep) {
      y += sy;
    } else {
      x += sx;
    }
  }
}

void GreenGlow(Pixel* buffer) {
  // In place and in reading order: the neighbours above and to the left are
  // already glowed when a pixel is computed, which smears the glow down-right.
  // Per row, the seven neighbours that are not to the left are summed first
  // (the row above is done, the rest not yet touched), which vectorises; what
  // is left is the chain through the left neighbour, carried in a register
  // instead of stored and read back pixel by pixel.
  uint32_t others[kWorkWidth];
  for (int32_t y = 1; y < kWorkHeight - 1; ++y) {
    const Pixel* above = buffer + (y - 1) * kWorkWidth;
    Pixel* row = buffer + y * kWorkWidth;
    const Pixel* below = row + kWorkWidth;
    for (int32_t x = 1; x < kWorkWidth - 1; ++x) {
      others[x] = PixelGreen(above[x - 1]) + PixelGreen(above[x]) + PixelGreen(above[x + 1]) +
                  PixelGreen(row[x + 1]) + PixelGreen(below[x - 1]) + PixelGreen(below[x]) +
                  PixelGreen(below[x + 1]);
    }
    uint32_t left = PixelGreen(row[0]);
    for (int32_t x = 1; x < kWorkWidth - 1; ++x) {
      left = (others[x] + left) / 8;
      PixelBytes(&row[x])[1] = uint8_t(left);
    }
  }
}

}  // namespace qb
