// Scene: fighter fly-by. The fighter model crosses the picture once on a
// diagonal, pitching up as it goes, in front of everything drawn before it
// in the frame; red/blue pair with the adding merge.
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

namespace {

constexpr int32_t kFlightStartTick = 3060;
constexpr double kEyeShift = 0.5;
constexpr double kWindowScale = 1.0;
constexpr float kEyeZ = -7;
constexpr double kStartPitch = 70;           // degrees, falling by 1 every 10 ticks
constexpr double kTicksPerUnitSideways = 10;  // X and Y grow by 1 every 10 ticks
constexpr double kTicksPerUnitAway = 20;      // Z falls by 1 every 20 ticks
constexpr double kStartShift = -18;           // X and Y at the first tick
constexpr double kTurnZ = 180, kTurnY = 20, kBankZ = 20;  // fixed part of the pose, degrees

struct PoseAngles {
  RotationAngle TurnZ, Pitch, BankZ, TurnY;
};

MeshVector Pose(const MeshVector& v, const PoseAngles& a) {
  const MeshVector& o = Pipeline.Origin;
  return RotateY(RotateZ(RotateX(RotateZ(v, o, a.TurnZ), o, a.Pitch), o, a.BankZ), o, a.TurnY);
}

}  // namespace

void DrawFighter() {
  MeshObject& m = Assets.FighterObject;
  PipelineState& p = Pipeline;
  const int32_t s = Show.Tick - kFlightStartTick;

  // Nothing drawn earlier in the frame may hide the fighter.
  SetDepthBytes(Raster.WorkBuffer, 255);
  p.EyeShift = kEyeShift;
  p.WindowScaleX = p.WindowScaleY = kWindowScale;
  LookAtOrigin(kFrontViewPoint, {float(-p.EyeShift), 0, kEyeZ, 0});
  SetCamera();

  const PoseAngles pose = {MakeRotationAngle(kTurnZ),
                           MakeRotationAngle(kStartPitch - s / kTicksPerUnitSideways),
                           MakeRotationAngle(kBankZ), MakeRotationAngle(kTurnY)};
  const double away = s / kTicksPerUnitAway;
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = Pose(m.BaseVertices[i], pose);
    m.Normals[i] = Pose(m.BaseNormals[i], pose);
    v.X = float(double(v.X) + kStartShift + s / kTicksPerUnitSideways);
    v.Y = float(double(v.Y) + kStartShift + s / kTicksPerUnitSideways);
    v.Z = float(double(v.Z) - away);
    m.Vertices[i] = v;
  }

  LightMesh(m);
  TransformMesh(m);
  DrawMesh(m);
  StereoBeginSecondEye();
  p.ProjectionCentre.X = float(p.EyeShift);
  SetCamera();
  TransformMesh(m);
  DrawMesh(m);
  StereoFinish(StereoMerge::Adding);
}

}  // namespace qb
