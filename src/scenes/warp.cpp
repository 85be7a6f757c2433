// Scene: warp streaks and star model. 501 thin red streaks rush towards the
// viewer and turn about the line of sight, drawn as lines for each eye and
// folded with the adding merge; over them a lit, textured star model spins in
// the lower left, drawn for each eye and folded with the masked merge.
#include <cmath>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

WarpState WarpScene;

namespace {

constexpr int kStreakCount = 501;
constexpr uint32_t kStreakSpread = 1001;  // Random(1001): x, y in -500..500, z in -1000..0
constexpr int32_t kStreakHalfSpread = 500;
constexpr uint32_t kStreakAxes = 2;       // Random(2): 0 along x, 1 along y
constexpr uint32_t kStreakLengths = 500;  // Random(500): length 0..499

constexpr int32_t kWarpTickBase = 8340;  // T = Tick - 8340
constexpr float kStreakSpeed = 7;        // units per tick towards the viewer
constexpr float kFieldDepth = 1000;      // the field repeats every 1000 along z
constexpr float kStreakNearZ = -30;      // streaks whose start is at or above this are not drawn
constexpr double kStreakRedPerUnit = 4;  // red = (Z + 1000) / 4
constexpr int kRedShift = 16;
constexpr double kStreakEyeShift = 6.0;
constexpr double kStreakWindowScale = 0.02;
constexpr float kStreakEyeZ = -0.3;

constexpr float kModelDepth = 300;  // the model turns about its own centre at z = -300
constexpr double kModelTilt = 20;   // degrees about X
constexpr double kModelRoll = 50;   // degrees about Z, after the spin about Y
constexpr double kModelWindowScale = 0.1;
constexpr float kModelEyeOffset = 3;
constexpr float kModelEyeZ = -2;
constexpr int32_t kModelShiftX = -133;  // screen pixels: the model sits in the lower left
constexpr int32_t kModelShiftY = 73;

// The model's turn for one frame: each angle's sine and cosine taken once.
struct ModelTurn {
  RotationAngle Tilt, Spin, Roll;
};

MeshVector TurnModel(const MeshVector& v, const ModelTurn& turn) {
  const MeshVector& o = Pipeline.Origin;
  return RotateZ(RotateY(RotateX(v, o, turn.Tilt), o, turn.Spin), o, turn.Roll);
}

void DrawStreakLines() {
  const MeshObject& m = WarpScene.Streaks;
  for (int s = 0; 2 * s + 1 < m.VertexCount; ++s) {
    const float z = m.Vertices[2 * s].Z;
    if (!(z < kStreakNearZ)) continue;
    const Pixel colour = Pixel(std::lrint((z + kFieldDepth) / kStreakRedPerUnit)) << kRedShift;
    const ScreenPoint& a = m.ScreenPoints[2 * s];
    const ScreenPoint& b = m.ScreenPoints[2 * s + 1];
    DrawLine(int16_t(a.X), int16_t(a.Y), int16_t(b.X), int16_t(b.Y), colour, Raster.WorkBuffer);
  }
}

}  // namespace

Status PrepareStreaks() {
  MeshObject& m = WarpScene.Streaks;
  if (Status s = MeshInit(m, kShadeUnlit, kFillDepthTested); !s.ok()) return s;
  for (int s = 0; s < kStreakCount; ++s) {
    const int32_t x = int32_t(Random(kStreakSpread)) - kStreakHalfSpread;
    const int32_t y = int32_t(Random(kStreakSpread)) - kStreakHalfSpread;
    const int32_t z = -int32_t(Random(kStreakSpread));
    MeshAddVertex(m, x, y, z);
    const uint32_t alongY = Random(kStreakAxes);  // drawn before the length
    const int32_t length = int32_t(Random(kStreakLengths));
    if (alongY == 0) {
      MeshAddVertex(m, x + length, y, z);
    } else {
      MeshAddVertex(m, x, y + length, z);
    }
  }
  return Status{};
}

Status PrepareStarModel() {
  MeshObject& m = WarpScene.StarModel;
  Status status = LoadAse("data\\3d\\csillag.ase", m, {.Plain = true});
  if (!status.ok()) return status;
  m.ShadingMode = kShadeSmooth;
  MeshPlanarMap(m, Texture(kSlotLogo));
  MeshComputeNormals(m);
  // The unturned normals; every frame turns them into Normals.
  for (int i = 0; i < m.VertexCount; ++i) m.BaseNormals[i] = m.Normals[i];
  MeshAddLight(m, 1, -1, -1, 255, 255, 255, kLightDirectional, kLightOn);
  LightMesh(m);
  return {};
}

void DrawStreaks() {
  PipelineState& p = Pipeline;
  p.EyeShift = kStreakEyeShift;
  p.WindowScaleX = p.WindowScaleY = kStreakWindowScale;
  LookAtOrigin(kFrontViewPoint, {float(-p.EyeShift), 0, kStreakEyeZ, 0});
  SetCamera();

  MeshObject& m = WarpScene.Streaks;
  const int32_t t = Show.Tick - kWarpTickBase;
  const RotationAngle roll = MakeRotationAngle(t);  // the field turns one degree per tick
  MeshResetVertices(m);
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector& v = m.Vertices[i];
    v.Z = m.BaseVertices[i].Z + kStreakSpeed * float(t);
    while (v.Z > 0) v.Z -= kFieldDepth;
    v = RotateZ(v, p.Origin, roll);
  }

  TransformMesh(m);
  DrawStreakLines();
  StereoBeginSecondEye();
  p.ProjectionCentre.X = -p.ProjectionCentre.X;
  SetCamera();
  TransformMesh(m);
  DrawStreakLines();
  StereoFinish(StereoMerge::Adding);
}

void DrawStarModel() {
  MeshObject& m = WarpScene.StarModel;
  // The spin about Y is one degree per tick.
  const ModelTurn turn = {MakeRotationAngle(kModelTilt), MakeRotationAngle(Show.Tick), MakeRotationAngle(kModelRoll)};
  MeshResetVertices(m);
  for (int i = 0; i < m.VertexCount; ++i) {
    m.Normals[i] = TurnModel(m.BaseNormals[i], turn);
    MeshVector v = m.Vertices[i];
    v.Z += kModelDepth;
    v = TurnModel(v, turn);
    v.Z -= kModelDepth;
    m.Vertices[i] = v;
  }
  LightMesh(m);

  PipelineState& p = Pipeline;
  p.WindowScaleX = p.WindowScaleY = kModelWindowScale;
  LookAtOrigin({0, 0, 1, 0}, {-kModelEyeOffset, 0, kModelEyeZ, 0});
  DrawMeshShifted(m, kModelShiftX, kModelShiftY);

  StereoBeginSecondEye();
  p.ProjectionCentre.X = kModelEyeOffset;
  DrawMeshShifted(m, kModelShiftX, kModelShiftY);
  StereoFinish(StereoMerge::Masked);
}

}  // namespace qb
