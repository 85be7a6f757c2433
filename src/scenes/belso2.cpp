// Scene: orbit around the first interior model. The camera circles the model,
// which is lit by six grey axis lights and a white light at its centre, and
// the picture is a red/blue pair with the adding merge.
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

Belso2State Belso2Scene;

namespace {

constexpr int kVenusFaces = 192;  // faces 0..191 wear the Venus picture, the rest the tunnel's
constexpr double kWindowScale = 0.1;
constexpr float kEyeOffset = 1.5;
constexpr float kEyeZ = -1;
constexpr MeshVector kOrbitStart = {-40, -40, -40, 0};
constexpr double kTicksPerDegree = 10;

}  // namespace

Status PrepareBelso2() {
  MeshObject& m = Belso2Scene.Belso2Mesh;
  Status status = LoadAse("data\\3d\\belso2.ase", m);
  if (!status.ok()) return status;
  // The reader leaves the model centred on (0, 0, -300); the camera circles the origin.
  MeshCenter(m);
  MeshResetVertices(m);
  m.ShadingMode = kShadeSmooth;
  AddInteriorLights(m);
  MeshPlanarMap(m, Texture(kSlotTunnel));
  static_assert(kVenusFaces <= kMeshCapacity);
  for (int f = 0; f < kVenusFaces; ++f) m.Faces[f].FaceTexture = Texture(kSlotVenus);
  LightMesh(m);
  return {};
}

void DrawBelso2() {
  PipelineState& p = Pipeline;
  const MeshVector& o = p.Origin;
  const double a = Show.Tick / kTicksPerDegree;
  p.WindowScaleX = p.WindowScaleY = kWindowScale;
  LookAtOrigin(RotateX(RotateY(RotateZ(kOrbitStart, o, a), o, a), o, a), {-kEyeOffset, 0, kEyeZ, 0});

  MeshObject& m = Belso2Scene.Belso2Mesh;
  DrawMeshStereoPair(m, kEyeOffset);
}

}  // namespace qb
