// Scene: 3D model in front of the picture. An unlit model textured with the
// logo picture stands over the start-up picture as a red/blue pair; a block
// of its vertices swings in depth, wider and wider as the scene goes on.
#include <cmath>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

ThreeDState ThreeDScene;

namespace {

constexpr float kModelDepth = 300;  // the reader leaves the model centred on z = -300
constexpr double kStandUp = 90;     // degrees about X: (x, y, z) -> (x, z, -y)
constexpr float kLift = -20;        // along Y after standing up

// The swinging block. The range is fixed whatever the file holds: with a
// smaller model the swing writes unused entries, still inside the capacity.
constexpr int kSwingFirst = 92;
constexpr int kSwingLast = 207;
static_assert(kSwingLast < kMeshCapacity);
constexpr int32_t kSwingStartTick = 7311;
constexpr double kSwingTicksPerUnit = 3;  // amplitude grows by 1 every 3 ticks

constexpr double kEyeShift = 2.0;
constexpr double kWindowScale = 0.04;
constexpr float kEyeZ = -0.3;

constexpr uint32_t kColourMask = 0x00FFFFFFu;

}  // namespace

Status PrepareThreeD() {
  MeshObject& m = ThreeDScene.ThreeDMesh;
  Status status = LoadAse("data\\3d\\3d.ase", m, {.Plain = true});
  if (!status.ok()) return status;
  m.ShadingMode = kShadeUnlit;
  // Mapped lying down, before the model is stood up.
  MeshPlanarMap(m, Texture(kSlotLogo));
  const MeshVector& o = Pipeline.Origin;
  const RotationAngle standUp = MakeRotationAngle(kStandUp);
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = m.BaseVertices[i];
    v.Z += kModelDepth;
    v = RotateX(v, o, standUp);
    v.Y += kLift;
    v.Z -= kModelDepth;
    m.BaseVertices[i] = v;
  }
  return {};
}

void DrawThreeD() {
  Pixel* work = Raster.WorkBuffer;
  CopyBuffer(work, Assets.AlakulPicture);
  SetDepthBytes(work, 255);
  for (int y = 0; y < kWorkHeight; ++y) work[y * kWorkWidth + kWorkWidth - 1] &= ~kColourMask;

  PipelineState& p = Pipeline;
  p.EyeShift = kEyeShift;
  p.WindowScaleX = p.WindowScaleY = kWindowScale;
  LookAtOrigin({0.4f, -0.9f, 10, 0}, {float(-p.EyeShift), 0, kEyeZ, 0});
  SetCamera();

  MeshObject& m = ThreeDScene.ThreeDMesh;
  MeshResetVertices(m);
  const int32_t tick = Show.Tick;
  const double swing = (tick - kSwingStartTick) / kSwingTicksPerUnit * std::sin(tick * kDegreesToRadians);
  for (int i = kSwingFirst; i <= kSwingLast; ++i) m.Vertices[i].Z = float(m.BaseVertices[i].Z + swing);
  TransformMesh(m);
  LightMesh(m);
  DrawMesh(m);

  StereoBeginSecondEye();
  p.ProjectionCentre.X = -p.ProjectionCentre.X;
  SetCamera();
  TransformMesh(m);
  DrawMesh(m);
  StereoFinish(StereoMerge::Masked);
}

}  // namespace qb
