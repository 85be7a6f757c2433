// Scene: star sphere and planet overlay. A sky of 3001 points on a sphere of
// radius 256 around the camera, still during the intro and turned by the
// timeline's SceneAngles afterwards, and the textured planet off-centre,
// spinning about its tilted axis, as a red/blue pair with the adding merge.
#include <cmath>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

namespace {

// Camera settings shared by DrawStarSky and DrawPlanet, so the planet is projected through the
// same window as the sky behind it.
constexpr double kSkyEyeShift = 0.3;
constexpr double kSkyWindowScale = 0.3;
constexpr float kSkyEyeZ = -3;

constexpr int kPlanetRings = 16;     // rings of 16 vertices, poles repeated
constexpr int kPlanetSegments = 16;  // segment 15 repeats segment 0
// The sphere is built at radius 7.5 and scaled by 6.378 / 7.5 ≈ 0.85 so it ends at radius 6.378.
constexpr double kPlanetBuildRadius = 7.5;
constexpr double kPlanetRadius = 6.378;
constexpr int kPlanetTexelStep = 17;  // 17 x 15 = 255: the picture wraps once each way
constexpr double kPlanetFineTimePerDegree = 100;  // 16 degrees per second
constexpr double kPlanetTilt = -23.5;             // degrees about Z
constexpr float kPlanetShift = -18;               // X and Y before the sky's turn

// Passed to StereoPair as the per-eye draw; SetCamera runs first so each eye projects from the
// camera state current at that call.
void DrawPlanetEye() {
  SetCamera();
  TransformMesh(Shared.PlanetSphere);
  DrawMesh(Shared.PlanetSphere);
}

}  // namespace

// Rotates BaseVertices into Vertices each frame, so SceneAngles act as absolute angles and the
// base sky is never altered.
void SpinStarSphere() {
  MeshObject& sky = Shared.StarSphere;
  const MeshVector& o = Pipeline.Origin;
  const RotationAngle x = MakeRotationAngle(Show.SceneAngles[0]);
  const RotationAngle y = MakeRotationAngle(Show.SceneAngles[1]);
  const RotationAngle z = MakeRotationAngle(Show.SceneAngles[2]);
  RotatePointsZYX(sky.BaseVertices, sky.Vertices, sky.VertexCount, o, z, y, x);
}

Status PrepareStarSphere() { return BuildStarSky(Shared.StarSphere); }

// Vertex index is ring * 16 + segment; the face and texture loops below rely on that layout.
Status PreparePlanetSphere() {
  MeshObject& m = Shared.PlanetSphere;
  if (Status s = MeshInit(m, kShadeSmooth, kFillDepthTested); !s.ok()) return s;
  const double scale = kPlanetRadius / kPlanetBuildRadius;
  for (int i = 0; i < kPlanetRings; ++i) {
    const double height = i - kPlanetBuildRadius;
    const double ring = std::sqrt(kPlanetBuildRadius * kPlanetBuildRadius - height * height);
    for (int j = 0; j < kPlanetSegments; ++j) {
      // Dividing by 15 makes j = 15 land on 360 degrees, the same point as j = 0, so the seam
      // closes.
      const double a = j * 360.0 / (kPlanetSegments - 1) * kDegreesToRadians;
      MeshAddVertex(m, std::sin(a) * ring * scale, height * scale, std::cos(a) * ring * scale);
    }
  }
  for (int i = 0; i < kPlanetRings - 1; ++i) {
    for (int j = 0; j < kPlanetSegments - 1; ++j) {
      const int v = kPlanetSegments * i + j;
      MeshAddFace(m, int16_t(v), int16_t(v + kPlanetSegments), int16_t(v + kPlanetSegments + 1));
      MeshAddFace(m, int16_t(v), int16_t(v + 1), int16_t(v + kPlanetSegments + 1));
    }
  }
  MeshPlanarMap(m, Texture(kSlotEarth));
  for (int i = 0; i < kPlanetRings - 1; ++i) {
    for (int j = 0; j < kPlanetSegments - 1; ++j) {
      // 17 x 15 = 255, so j + 1 and i + 1 never exceed 15 and the coordinates fit in uint8_t.
      const uint8_t u0 = uint8_t(kPlanetTexelStep * j), u1 = uint8_t(kPlanetTexelStep * (j + 1));
      const uint8_t v0 = uint8_t(kPlanetTexelStep * i), v1 = uint8_t(kPlanetTexelStep * (i + 1));
      MeshFace* cell = &m.Faces[2 * ((kPlanetSegments - 1) * i + j)];
      const uint8_t first[3][2] = {{u0, v0}, {u0, v1}, {u1, v1}};
      const uint8_t second[3][2] = {{u0, v0}, {u1, v0}, {u1, v1}};
      for (int k = 0; k < 3; ++k) {
        cell[0].TexCoords[k][0] = first[k][0];
        cell[0].TexCoords[k][1] = first[k][1];
        cell[1].TexCoords[k][0] = second[k][0];
        cell[1].TexCoords[k][1] = second[k][1];
      }
    }
  }
  // The first light is the callout's, switched on there.
  MeshAddLight(m, -1, -1, 1, 255, 255, 255, kLightDirectional, kLightOff);
  MeshAddLight(m, 1, 1, 0, 255, 255, 255, kLightDirectional, kLightOn);
  MeshAddLight(m, 1, 0, 0, 64, 64, 64, kLightDirectional, kLightOn);
  MeshAddLight(m, -1, 0, 0, 64, 64, 64, kLightDirectional, kLightOn);
  MeshAddLight(m, 0, 1, 0, 64, 64, 64, kLightDirectional, kLightOn);
  MeshAddLight(m, 0, -1, 0, 64, 64, 64, kLightDirectional, kLightOn);
  // The sphere is centred on the origin, so each normalised position is its outward normal.
  for (int v = 0; v < m.VertexCount; ++v) m.Normals[v] = NormalizeVector(m.BaseVertices[v]);
  LightMesh(m);
  return Status{};
}

void DrawStarSky() {
  PipelineState& p = Pipeline;
  p.EyeShift = kSkyEyeShift;
  p.WindowScaleX = p.WindowScaleY = kSkyWindowScale;
  LookAtOrigin(kFrontViewPoint, {0, 0, kSkyEyeZ, 0});
  SetCamera();

  MeshObject& sky = Shared.StarSphere;
  SpinStarSphere();
  TransformMesh(sky);
  PlotSkyStars(sky, kStarRed | kStarBlue);
}

void DrawPlanet() {
  PipelineState& p = Pipeline;
  p.WindowScaleX = p.WindowScaleY = kSkyWindowScale;
  p.EyeShift = kSkyEyeShift;

  MeshObject& m = Shared.PlanetSphere;
  const MeshVector& o = p.Origin;
  // FineTime / 100 degrees: a FineTime of 4500 gives a 45 degree spin.
  const RotationAngle spin = MakeRotationAngle(Show.FineTime / kPlanetFineTimePerDegree);
  const RotationAngle tilt = MakeRotationAngle(kPlanetTilt);
  const RotationAngle x = MakeRotationAngle(Show.SceneAngles[0]);
  const RotationAngle y = MakeRotationAngle(Show.SceneAngles[1]);
  const RotationAngle z = MakeRotationAngle(Show.SceneAngles[2]);
  for (int n = 0; n < m.VertexCount; ++n) {
    MeshVector v = RotateZ(RotateY(m.BaseVertices[n], o, spin), o, tilt);
    m.Normals[n] = NormalizeVector(v);
    v.X += kPlanetShift;
    v.Y += kPlanetShift;
    m.Vertices[n] = v;
  }
  // Source and destination are the same array; turning the shifted points with SceneAngles keeps
  // the planet in place among the sky's stars.
  RotatePointsZYX(m.Vertices, m.Vertices, m.VertexCount, o, z, y, x);
  LightMesh(m);

  LookAtOrigin(kFrontViewPoint, {0, 0, kSkyEyeZ, 0});
  StereoPair(DrawPlanetEye, p.EyeShift, StereoMerge::Adding);
}

}  // namespace qb
