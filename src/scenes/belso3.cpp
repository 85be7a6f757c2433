// Scene: orbit around the second interior model. Five parts of 192 faces,
// each in its own texture, seen from a camera that circles the model while its
// line of sight wanders on its own; a red/blue pair with the adding merge.
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

Belso3State Belso3Scene;

namespace {

constexpr int kPartFaces = 192;
constexpr int kParts = 5;
// Part 0 keeps the planar map's VenusTexture.
constexpr int kPartTextures[kParts] = {kSlotVenus, kSlotStone, kSlotNew1, kSlotNew2, kSlotNew3};

constexpr double kWindowScale = 0.1;
constexpr float kEyeOffset = 1.5;
constexpr float kEyeZ = -1;
constexpr MeshVector kOrbitStart = {-40, -40, -40, 0};
constexpr int32_t kTickBase = 9100;  // t = Tick - 9100
constexpr double kEyeTicksPerDegree = 10;
constexpr double kTargetDivisors[3] = {8, 9, 14};  // about Z, Y, X

}  // namespace

Status PrepareBelso3() {
  MeshObject& m = Belso3Scene.Belso3Mesh;
  Status status = LoadAse("data\\3d\\belso3.ase", m);
  if (!status.ok()) return status;
  MeshCenter(m);  // back from (0, 0, -300) to the origin
  MeshResetVertices(m);
  m.ShadingMode = kShadeSmooth;
  AddInteriorLights(m);
  MeshPlanarMap(m, Texture(kSlotVenus));
  static_assert(kPartFaces * kParts <= kMeshCapacity);
  // Parts 1..4 change texture but wear part 0's mapping.
  for (int k = 1; k < kParts; ++k) {
    for (int i = 0; i < kPartFaces; ++i) {
      MeshFace& face = m.Faces[kPartFaces * k + i];
      face.FaceTexture = Texture(kPartTextures[k]);
      for (int c = 0; c < 3; ++c) {
        face.TexCoords[c][0] = m.Faces[i].TexCoords[c][0];
        face.TexCoords[c][1] = m.Faces[i].TexCoords[c][1];
      }
    }
  }
  LightMesh(m);
  return {};
}

void DrawBelso3() {
  PipelineState& p = Pipeline;
  const MeshVector& o = p.Origin;
  const double t = Show.Tick - kTickBase;
  const double a = t / kEyeTicksPerDegree;
  p.ViewPoint = RotateX(RotateY(RotateZ(kOrbitStart, o, a), o, a), o, a);
  const double* d = kTargetDivisors;
  p.ViewTarget = RotateX(RotateY(RotateZ(p.ViewPoint, o, t / d[0]), o, t / d[1]), o, t / d[2]);
  p.WindowScaleX = p.WindowScaleY = kWindowScale;
  p.ViewUp = {0, -1, 0, 0};
  p.ProjectionCentre = {-kEyeOffset, 0, kEyeZ, 0};

  MeshObject& m = Belso3Scene.Belso3Mesh;
  MeshResetVertices(m);
  DrawMeshStereoPair(m, kEyeOffset);
}

}  // namespace qb
