// Scene: spinning logo. The closing 3D logo turns about its vertical axis
// under a fixed tilt, relit every frame by one white directional light so
// the light stays put while the logo turns; a red/blue pair with the adding
// merge.
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

LogoState LogoScene;

namespace {

constexpr float kModelDepth = 300;  // the logo turns about its centre at z = -300
constexpr double kStandUp = 90;     // degrees about X at load time
constexpr double kFaceTurn = 45;    // degrees about Y at load time
constexpr double kTilt = -30;       // degrees about X after the spin

constexpr double kWindowScale = 0.001;
constexpr float kEyeOffset = 3;
constexpr float kEyeZ = -0.02;
constexpr float kViewPointZ = 0.01;

}  // namespace

Status PrepareLogo() {
  MeshObject& m = LogoScene.LogoMesh;
  Status status = LoadAse("data\\3d\\zv.ase", m);
  if (!status.ok()) return status;
  const MeshVector& o = Pipeline.Origin;
  const RotationAngle standUp = MakeRotationAngle(kStandUp), faceTurn = MakeRotationAngle(kFaceTurn);
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = m.BaseVertices[i];
    v.Z += kModelDepth;
    v = RotateY(RotateX(v, o, standUp), o, faceTurn);
    v.Z -= kModelDepth;
    m.BaseVertices[i] = v;
  }
  m.ShadingMode = kShadeSmooth;
  MeshPlanarMap(m, Texture(kSlotVenus));  // on the turned positions
  MeshAddLight(m, 10, 3, -1, 255, 255, 255, kLightDirectional, kLightOn);
  LightMesh(m);
  return {};
}

void DrawLogo() {
  PipelineState& p = Pipeline;
  p.WindowScaleX = p.WindowScaleY = kWindowScale;
  LookAtOrigin({0, 0, kViewPointZ, 0}, {-kEyeOffset, 0, kEyeZ, 0});

  MeshObject& m = LogoScene.LogoMesh;
  const MeshVector& o = p.Origin;
  const RotationAngle spin = MakeRotationAngle(Show.Tick);  // one degree per tick: a turn every 3.6 s
  const RotationAngle tilt = MakeRotationAngle(kTilt);
  MeshResetVertices(m);
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = m.Vertices[i];
    v.Z += kModelDepth;
    v = RotateX(RotateY(v, o, spin), o, tilt);
    v.Z -= kModelDepth;
    m.Vertices[i] = v;
  }
  // The file's normals are replaced by computed ones from the first frame on.
  MeshComputeNormals(m);
  LightMesh(m);

  DrawMeshStereoPair(m, kEyeOffset);
}

}  // namespace qb
