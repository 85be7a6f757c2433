// Scene: terrain and stones. A textured landscape from the 3SB file carries a
// small circle of stones; the camera travels along x at eye height while the
// whole view turns about the vertical (z) axis, as a red/blue pair with the
// adding merge. The lyric lines run in the bar below.
#include <cmath>
#include <utility>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

TerrainState TerrainScene;

namespace {

// The terrain file's faces whose corners run the wrong way round, as ranges
// of face indices (inclusive), swapped in this order. Some faces are listed
// twice and so end as they were; that is kept as the file needs it.
struct FaceRange {
  int First, Last;
};
constexpr FaceRange kFaceFixes[] = {
    {568, 757}, {686, 687}, {830, 831}, {902, 903}, {914, 915}, {916, 967},
    {926, 927}, {976, 985}, {1058, 1111}, {1070, 1071}, {1130, 1191},
};

constexpr float kReaderDepth = 300;  // LoadAse moves every vertex by -300 along z
constexpr double kStoneShrink = 13;
constexpr double kStoneDrop = 2.7;   // below the terrain's zero (z flipped)

constexpr int32_t kSceneStartTick = 15500;
constexpr double kTravelStartX = -20;
constexpr double kTicksPerUnit = 100;  // travel speed along x
constexpr float kEyeHeight = -2.1f;
constexpr int32_t kSwayTick = 15501;
constexpr double kSwayRadius = 10;
constexpr int32_t kTurnTick = 5500;
constexpr double kTurnTicksPerDegree = 10;
constexpr double kTargetTurnOffset = -90;  // degrees
constexpr double kEyeTurnOffset = -30;

constexpr double kWindowScale = 0.02;
constexpr float kEyeOffset = 0.2;
constexpr float kEyeZ = -0.2;

// The grey axis lights and a white one from (1, 0, 1).
void AddTerrainLights(MeshObject& m) {
  AddGreyAxisLights(m);
  MeshAddLight(m, 1, 0, 1, 255, 255, 255, kLightDirectional, kLightOn);
}

}  // namespace

Status PrepareTerrainStones() {
  TerrainState& s = TerrainScene;
  MeshObject& m = s.TerrainStonesMesh;
  Status status = LoadTerrain3sb(m, "data\\3d\\naptar.3sb");
  if (!status.ok()) return status;
  const int terrainVertices = m.VertexCount;
  s.TerrainVertexCount = m.VertexCount;

  // A terrain file with fewer faces than the fixes name only gets the fixes
  // that land on its own faces.
  for (const FaceRange& r : kFaceFixes) {
    for (int f = r.First; f <= r.Last && f < m.FaceCount; ++f) std::swap(m.Faces[f].VertexA, m.Faces[f].VertexB);
  }
  MeshComputeNormals(m);

  status = LoadAse("data\\3d\\stonhen.ase", m, {.Append = true, .Centre = false});
  if (!status.ok()) return status;
  for (int i = 0; i < terrainVertices; ++i) m.BaseVertices[i].Z += kReaderDepth;

  // The stones: centred on their own mean, normals turned outwards, shrunk,
  // flipped upright and set down on the ground.
  const int stones = m.VertexCount - terrainVertices;
  if (stones > 0) {
    double sum[3] = {0, 0, 0};
    for (int i = terrainVertices; i < m.VertexCount; ++i) {
      sum[0] += m.BaseVertices[i].X;
      sum[1] += m.BaseVertices[i].Y;
      sum[2] += m.BaseVertices[i].Z;
    }
    const double mean[3] = {sum[0] / stones, sum[1] / stones, sum[2] / stones};
    for (int i = terrainVertices; i < m.VertexCount; ++i) {
      MeshVector& v = m.BaseVertices[i];
      v.X = float(v.X - mean[0]);
      v.Y = float(v.Y - mean[1]);
      v.Z = float(v.Z - mean[2]);
      MeshVector& n = m.Normals[i];
      n.X = -n.X;
      n.Y = -n.Y;
      n.Z = -n.Z;
      v.X = float(v.X / kStoneShrink);
      v.Y = float(v.Y / kStoneShrink);
      v.Z = float(-v.Z / kStoneShrink - kStoneDrop);
    }
  }
  MeshResetVertices(m);
  AddTerrainLights(m);
  LightMesh(m);
  return {};
}

void DrawTerrainStones() {
  PipelineState& p = Pipeline;
  const MeshVector& o = p.Origin;
  const int32_t tick = Show.Tick;
  const MeshVector eye = {float(kTravelStartX + (tick - kSceneStartTick) / kTicksPerUnit), 0, kEyeHeight, 0};
  // The target sways along x by (15501 - Tick) x 0.36 degrees, a full swing
  // every 1000 ticks; the factors are applied in this order.
  const double sway = (kSwayTick - tick) * kDegreesToRadians / 10 * 180 / 3600 * 36 * 2;
  MeshVector target = eye;
  target.X = float(kSwayRadius * std::cos(sway));
  const double turn = (kTurnTick - tick) / kTurnTicksPerDegree;
  p.ViewTarget = RotateZ(target, o, turn + kTargetTurnOffset);
  p.ViewPoint = RotateZ(eye, o, turn + kEyeTurnOffset);
  p.WindowScaleX = p.WindowScaleY = kWindowScale;
  p.ViewUp = {0, 0, 1, 0};
  p.ProjectionCentre = {-kEyeOffset, 0, kEyeZ, 0};

  MeshObject& m = TerrainScene.TerrainStonesMesh;
  DrawMeshStereoPair(m, kEyeOffset);
}

}  // namespace qb
