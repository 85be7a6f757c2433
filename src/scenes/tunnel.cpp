// Scene: stereo tunnel. Two copies of one tube, each projected once at load
// time for its eye, are redrawn every frame; the motion is the tube's texture
// scrolling in place. Dark at the mouth and at the far end, brightest half-way.
// Red/blue pair with the adding merge.
#include <cmath>
#include <cstring>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

TunnelState Tunnels;

namespace {

constexpr int kAngleSteps = 16;  // index 15 repeats index 0
constexpr int kDepthSteps = 16;
constexpr double kTubeRadius = 20;
constexpr double kRingSpacing = 20;  // along -z; the tube is 300 long
constexpr double kTubeLength = 300;
constexpr int kTexelStep = 17;
constexpr double kFullShade = 255;

constexpr double kWindowScale = 0.3;
constexpr float kEyeX = 5, kEyeZ = -5;

constexpr double kTicksPerColumn = 1000;  // per-frame scroll: round(Tick / 1000) columns ...
constexpr double kTicksPerRow = 10000;    // ... and round(Tick / 10000) rows

Status BuildTube(MeshObject& m) {
  if (Status s = MeshInit(m, kShadeUnlit, kFillDepthTested); !s.ok()) return s;
  for (int i = 0; i < kAngleSteps; ++i) {
    const double a = i * 360.0 / (kAngleSteps - 1) * kDegreesToRadians;
    for (int j = 0; j < kDepthSteps; ++j)
      MeshAddVertex(m, kTubeRadius * std::sin(a), kTubeRadius * std::cos(a), -kRingSpacing * j);
  }
  for (int i = 0; i < kAngleSteps - 1; ++i) {
    for (int j = 0; j < kDepthSteps - 1; ++j) {
      const int v = kDepthSteps * i + j;
      MeshAddFace(m, int16_t(v), int16_t(v + kDepthSteps), int16_t(v + kDepthSteps + 1));
      MeshAddFace(m, int16_t(v), int16_t(v + 1), int16_t(v + kDepthSteps + 1));
    }
  }
  MeshPlanarMap(m, Texture(kSlotTunnel));
  // Red shade only, by depth: 255 sin^2(-z * 180 / 300 degrees).
  for (int f = 0; f < m.FaceCount; ++f) {
    MeshFace& face = m.Faces[f];
    const int32_t corners[3] = {face.VertexA, face.VertexB, face.VertexC};
    for (int k = 0; k < 3; ++k) {
      const double z = m.BaseVertices[corners[k]].Z;
      const double s = std::sin(-z * 180 / kTubeLength * kDegreesToRadians);
      face.CornerColors[k][0] = uint8_t(std::lrint(kFullShade * s * s));
      face.CornerColors[k][1] = 0;
      face.CornerColors[k][2] = 0;
    }
  }
  for (int f = 0; f < m.FaceCount; ++f) {
    MeshFace& face = m.Faces[f];
    const int32_t corners[3] = {face.VertexA, face.VertexB, face.VertexC};
    for (int k = 0; k < 3; ++k) {
      face.TexCoords[k][0] = uint8_t(kTexelStep * (corners[k] % kDepthSteps));
      face.TexCoords[k][1] = uint8_t(kTexelStep * (corners[k] / kDepthSteps));
    }
  }
  return Status{};
}

}  // namespace

Status PrepareTunnels() {
  PipelineState& p = Pipeline;
  p.WindowScaleX = p.WindowScaleY = kWindowScale;
  LookAtOrigin(kFrontViewPoint, {-kEyeX, 0, kEyeZ, 0});
  SetCamera();
  if (Status s = BuildTube(Tunnels.Left); !s.ok()) return s;
  TransformMesh(Tunnels.Left);
  if (Status s = BuildTube(Tunnels.Right); !s.ok()) return s;
  p.ProjectionCentre.X = kEyeX;
  SetCamera();
  TransformMesh(Tunnels.Right);
  return Status{};
}

TunnelScroll TunnelScrollAt(int32_t tick) {
  return {uint32_t(std::lrint(tick / kTicksPerColumn)) % kTextureSide,
          uint32_t(std::lrint(tick / kTicksPerRow)) % kTextureSide};
}

void ScrollTunnelTexture(TunnelScroll scroll) {
  Pixel* tunnel = Texture(kSlotTunnel);
  Pixel* spare = Texture(kSlotSpare);
  if (!tunnel || !spare) return;
  // Row v becomes row v + rows rotated left by `columns`, in place in one
  // pass: row v is written after the rows it needs below it were read, and
  // the first `rows` rows, which the last ones need after they are written,
  // wait in the spare texture. Without a row shift each row goes through the
  // spare instead. Two copies a row either way.
  const uint32_t columns = scroll.Columns % kTextureSide;
  const uint32_t rows = scroll.Rows % kTextureSide;
  const size_t rowBytes = kTextureSide * sizeof(Pixel);
  auto rotated = [columns](Pixel* to, const Pixel* from) {
    std::memcpy(to, from + columns, (kTextureSide - columns) * sizeof(Pixel));
    std::memcpy(to + (kTextureSide - columns), from, columns * sizeof(Pixel));
  };
  if (rows == 0) {
    for (uint32_t v = 0; v < kTextureSide; ++v) {
      Pixel* row = tunnel + v * kTextureSide;
      std::memcpy(spare, row, rowBytes);
      rotated(row, spare);
    }
    return;
  }
  std::memcpy(spare, tunnel, rows * rowBytes);
  for (uint32_t v = 0; v < kTextureSide; ++v) {
    const uint32_t from = v + rows;
    rotated(tunnel + v * kTextureSide,
            from < kTextureSide ? tunnel + from * kTextureSide : spare + (from - kTextureSide) * kTextureSide);
  }
}

void DrawTunnels() {
  // The shift is applied to the already shifted texture, so the scroll
  // accumulates from frame to frame and depends on the frame schedule.
  ScrollTunnelTexture(TunnelScrollAt(Show.Tick));

  DrawMesh(Tunnels.Left);
  StereoBeginSecondEye();
  DrawMesh(Tunnels.Right);
  StereoFinish(StereoMerge::Adding);
}

}  // namespace qb
