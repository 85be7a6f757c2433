// What several model scenes share: the shifted mesh of the two
// model-over-picture scenes, the one-mesh stereo pair, the interior light set,
// and the cube clusters' set-up and orbit-camera stereo pair. Each scene keeps
// its own objects, camera and overlay.
#include "scenes/shared.h"

namespace qb {

namespace {

constexpr uint8_t kAxisGrey = 64;  // each of the six axis lights
constexpr double kClusterTextureScale = 0.25;
constexpr uint8_t kTexelMax = 255;
constexpr double kOrbitWindowScale = 0.1;
constexpr float kOrbitEyeZ = -1;

// Triangle 0 shows the whole texture over its side's square with triangle 1;
// cube 0 spreads this square onto all its sides.
constexpr uint8_t kSquareFirst[3][2] = {{0, 0}, {kTexelMax, 0}, {kTexelMax, kTexelMax}};
constexpr uint8_t kSquareSecond[3][2] = {{0, 0}, {kTexelMax, kTexelMax}, {0, kTexelMax}};

void SetTexCoords(MeshFace& face, const uint8_t coords[3][2]) {
  for (int k = 0; k < 3; ++k) {
    face.TexCoords[k][0] = coords[k][0];
    face.TexCoords[k][1] = coords[k][1];
  }
}

}  // namespace

void DrawMeshShifted(MeshObject& m, int32_t dx, int32_t dy) {
  SetCamera();
  TransformMesh(m);
  const int points = m.VertexCount + m.ClipVertexCount;
  for (int i = 0; i < points; ++i) {
    m.ScreenPoints[i].X += dx;
    m.ScreenPoints[i].Y += dy;
  }
  DrawMesh(m);
}

namespace {
// The eyes differ only in the projection centre's sideways place, so the
// second takes over what the first found that does not depend on it.
// Rewritten by every pair; carries nothing from one frame to the next.
SecondEyeRecord PairRecord;
}  // namespace

void DrawMeshStereoPair(MeshObject& m, double eyeOffset) {
  PipelineState& p = Pipeline;
  p.ProjectionCentre.X = float(-eyeOffset);
  SetCamera();
  TransformAndDrawFirstEye(m, PairRecord);
  p.ProjectionCentre.X = float(eyeOffset);
  SetCamera();
  StereoBeginSecondEye();
  TransformAndDrawSecondEye(m, PairRecord);
  StereoFinish(StereoMerge::Adding);
}

void AddGreyAxisLights(MeshObject& m) {
  const double axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& a : axes)
    MeshAddLight(m, a[0], a[1], a[2], kAxisGrey, kAxisGrey, kAxisGrey, kLightDirectional, kLightOn);
}

void AddInteriorLights(MeshObject& m) {
  AddGreyAxisLights(m);
  MeshAddLight(m, 0, 0, 0, 255, 255, 255, kLightPoint, kLightOn);
}

Status PrepareCubeClusterMesh(std::string_view showName, MeshObject& m, CubeBlendChoice blend) {
  Status status = LoadAse(showName, m);
  if (!status.ok()) return status;
  // The reader centres on (0, 0, -300); centring again brings it to the origin.
  MeshCenter(m);
  MeshResetVertices(m);
  m.ShadingMode = kShadeSmooth;
  AddInteriorLights(m);
  MeshPlanarMap(m, Texture(kSlotVolcrck), {.ScaleU = kClusterTextureScale, .ScaleV = kClusterTextureScale});

  static_assert(kCubesTextured * kCubeTriangles <= kMeshCapacity);
  SetTexCoords(m.Faces[0], kSquareFirst);
  SetTexCoords(m.Faces[1], kSquareSecond);
  for (int g = 0; g < kCubesTextured; ++g) {
    MeshFace* cube = &m.Faces[kCubeTriangles * g];
    for (int side = 2; side < kCubeTriangles; side += 2) {
      SetTexCoords(cube[side], cube[0].TexCoords);
      SetTexCoords(cube[side + 1], cube[1].TexCoords);
    }
  }

  // Every cube takes its draw, additive or not, so the generator advances by
  // exactly blend.Cubes steps whatever the file holds.
  for (int g = 0; g < blend.Cubes; ++g) {
    if (Random(blend.Choices) != 0) continue;
    for (int t = 0; t < kCubeTriangles; ++t) {
      const int f = kCubeTriangles * g + t;
      if (f < kMeshCapacity) m.Faces[f].Blend = 1;
    }
  }
  LightMesh(m);
  return {};
}

void SetOrbitView(const OrbitCamera& orbit, int32_t tick) {
  const MeshVector& o = Pipeline.Origin;
  const double t = tick - kOrbitTickBase;
  const double* e = orbit.EyeDivisors;
  const double* c = orbit.TargetDivisors;
  Pipeline.ViewPoint = RotateX(RotateY(RotateZ(orbit.Eye0, o, t / e[0]), o, t / e[1]), o, t / e[2]);
  Pipeline.ViewTarget = RotateX(RotateY(RotateZ(orbit.Target0, o, t / c[0]), o, t / c[1]), o, t / c[2]);
}

void DrawCubeClusterPair(MeshObject& cluster, const OrbitCamera& orbit, int32_t tick) {
  PipelineState& p = Pipeline;
  p.WindowScaleX = p.WindowScaleY = kOrbitWindowScale;
  SetOrbitView(orbit, tick);
  p.ViewUp = {0, -1, 0, 0};
  p.ProjectionCentre = {float(-orbit.EyeOffset), 0, kOrbitEyeZ, 0};
  SetCamera();

  MeshObject& sky = Shared.StarSphere2;
  MeshResetVertices(sky);
  TransformMesh(sky);
  PlotSkyStars(sky, kStarRed);
  MeshResetVertices(cluster);
  TransformMesh(cluster);
  DrawMesh(cluster);

  p.ProjectionCentre.X = float(orbit.EyeOffset);
  SetCamera();
  StereoBeginSecondEye();
  // The sky is not transformed again: its stars carry no parallax and land
  // red and blue on the same pixel.
  PlotSkyStars(sky, kStarRed);
  TransformMesh(cluster);
  DrawMesh(cluster);
  StereoFinish(StereoMerge::Adding);
}

}  // namespace qb
