// Scene: rock field. Five, later six, copies of the rock model tumble out of
// the depth towards the viewer, each with its own sideways drift and spin,
// and are pasted as a red/blue pair over what the lower layers drew. A rock
// that has passed the viewer is sent back with a new random drift and spin.
#include <algorithm>
#include <cstring>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

RockFieldState RockField;

namespace {

constexpr uint32_t kDriftDraws = 401;  // (Random(401) - 200) / 10: -20..20
constexpr int32_t kDriftCentre = 200;
constexpr double kDriftUnits = 10;
constexpr float kMinDrift = 16;        // redrawn until |drift| > 16, so no rock flies through the middle
constexpr uint32_t kSpinDraws = 201;   // (Random(201) - 100) / 100: -1..1 degrees per tick
constexpr int32_t kSpinCentre = 100;
constexpr double kSpinUnits = 100;
constexpr int kCentreRock = 5;         // the sixth rock flies straight down the middle, never recycled

constexpr float kFirstBaseZ = 300;     // RockBaseZ[k] = 300 + 100 k
constexpr float kBaseZSpacing = 100;
constexpr int32_t kSceneStartTick = 6000;  // rocks approach by 1 per tick from here
constexpr int32_t kSpinZeroTick = 7000;    // spin angle s = Tick - 7000 as unsigned 32 bits
constexpr int32_t kSixthRockTick = 6500;
constexpr int kRecycledRocks = 5;          // rocks 0..4 are recycled
constexpr float kRecycleDepth = -20;       // recycled when RockZ < -20 - 100 k
constexpr float kRecycleBack = 200;        // pushed back by 200 + Random(50)
constexpr uint32_t kRecycleBackDraws = 50;

constexpr double kEyeShift = 3.0;
constexpr double kWindowScale = 2.0;
constexpr float kEyeZ = -6;

// One table entry: the exact draws and their order fix every later Random value.
void DrawRockEntry(int i) {
  RockEntry& e = RockField.Table[i];
  auto drift = [] {
    float d;
    do {
      d = float((int32_t(Random(kDriftDraws)) - kDriftCentre) / kDriftUnits);
    } while (!(d < -kMinDrift || d > kMinDrift));
    return d;
  };
  auto spin = [] { return float((int32_t(Random(kSpinDraws)) - kSpinCentre) / kSpinUnits); };
  e.DriftX = drift();
  e.DriftY = drift();
  e.SpinX = spin();
  e.SpinY = spin();
  e.SpinZ = spin();
}

void PlaceRock(MeshObject& m, int k, double s, float z) {
  const RockEntry& e = RockField.Table[k];
  const MeshVector& o = Pipeline.Origin;
  const RotationAngle ax = MakeRotationAngle(s * e.SpinX);
  const RotationAngle ay = MakeRotationAngle(s * e.SpinY);
  const RotationAngle az = MakeRotationAngle(s * e.SpinZ);
  RotatePointsZYX(m.BaseVertices, m.Vertices, m.VertexCount, o, az, ay, ax);
  RotatePointsZYX(m.BaseNormals, m.Normals, m.VertexCount, o, az, ay, ax);
  for (int j = 0; j < m.VertexCount; ++j) {
    MeshVector& v = m.Vertices[j];
    v.X = float(double(v.X) + e.DriftX);
    v.Y = float(double(v.Y) + e.DriftY);
    v.Z = float(double(v.Z) - kBaseZSpacing * k - double(z));
  }
}

// Five rocks, the sixth from tick 6500 on.
int RockCount() { return Show.Tick < kSixthRockTick ? kRockSlots - 1 : kRockSlots; }

// One camera per eye: every rock of that eye is seen from it.
void SetRockEye(float eyeX) {
  LookAtOrigin(kFrontViewPoint, {eyeX, 0, kEyeZ, 0});
  SetCamera();
}

// The left eye's rocks as placed and lit, for the right eye: a rock at the
// same distance for both eyes (every rock but one just recycled) is placed
// and lit the same, so the right eye copies its vertices and corner colours
// back instead of working them out again, and takes over what the left eye
// found that does not depend on the eye's sideways place (the eyes differ
// only in it). Rewritten every frame; carries nothing from one frame to the
// next.
struct PlacedRocks {
  MeshVector Vertices[kRockSlots][kMeshCapacity];
  uint8_t CornerColors[kRockSlots][kMeshCapacity][3][3];
  SecondEyeRecord LeftEye[kRockSlots];
};
PlacedRocks Placed;

int Clamped(int16_t count) { return std::clamp<int>(count, 0, kMeshCapacity); }

void KeepPlacedRock(const MeshObject& m, int k) {
  const size_t vertexBytes = sizeof(MeshVector) * size_t(Clamped(m.VertexCount));
  std::memcpy(Placed.Vertices[k], m.Vertices, vertexBytes);
  for (int f = 0; f < Clamped(m.FaceCount); ++f) {
    std::memcpy(Placed.CornerColors[k][f], m.Faces[f].CornerColors, sizeof m.Faces[f].CornerColors);
  }
}

void TakePlacedRock(MeshObject& m, int k) {
  const size_t vertexBytes = sizeof(MeshVector) * size_t(Clamped(m.VertexCount));
  std::memcpy(m.Vertices, Placed.Vertices[k], vertexBytes);
  for (int f = 0; f < Clamped(m.FaceCount); ++f) {
    std::memcpy(m.Faces[f].CornerColors, Placed.CornerColors[k][f], sizeof m.Faces[f].CornerColors);
  }
}

}  // namespace

void PrepareRockTable() {
  for (int i = 0; i < kRockTableSize; ++i) DrawRockEntry(i);
  RockField.Table[kCentreRock].DriftX = 0;
  RockField.Table[kCentreRock].DriftY = 0;
}

void PrepareRockDistances() {
  for (int k = 0; k < kRockSlots; ++k) {
    RockField.BaseZ[k] = kFirstBaseZ + kBaseZSpacing * k;
    RockField.LeftZ[k] = RockField.Z[k] = 0;
  }
}

void AdvanceRockField() {
  PipelineState& p = Pipeline;
  p.EyeShift = kEyeShift;
  p.WindowScaleX = p.WindowScaleY = kWindowScale;
  const double u = Show.Tick - kSceneStartTick;
  for (int k = 0; k < RockCount(); ++k) {
    RockField.LeftZ[k] = float(double(RockField.BaseZ[k]) - u);
    // A recycled rock keeps this frame's left-eye distance; only the right
    // eye sees its new one.
    if (k < kRecycledRocks && RockField.LeftZ[k] < kRecycleDepth - kBaseZSpacing * k) {
      RockField.BaseZ[k] += kRecycleBack + float(Random(kRecycleBackDraws));
      DrawRockEntry(k);
    }
    RockField.Z[k] = float(double(RockField.BaseZ[k]) - u);
  }
}

void DrawRockField() {
  MeshObject& m = Assets.RockObject;
  PipelineState& p = Pipeline;
  Pixel* work = Raster.WorkBuffer;
  Pixel* blend = Raster.BlendBuffer;
  // Unsigned on purpose: before tick 7000 the spin angle is near 2^32 ticks,
  // so every rock's orientation jumps once between ticks 6999 and 7000.
  const double s = double(uint32_t(Show.Tick - kSpinZeroTick));

  AdvanceRockField();
  // The picture so far stays in the WorkBuffer. The left eye is drawn into
  // the ScratchBuffer and the right eye into the BlendBuffer, both cleared
  // here; one pass then folds the two and pastes them over the picture.
  FillBuffer(blend, kBlackFar);
  FillBuffer(Raster.ScratchBuffer, kBlackFar);
  const int rocks = RockCount();

  const bool keep = m.Vertices != nullptr;
  SetRenderTarget(kWorkWidth, kWorkHeight, Raster.ScratchBuffer);
  SetRockEye(float(-p.EyeShift));
  for (int k = 0; k < rocks; ++k) {
    PlaceRock(m, k, s, RockField.LeftZ[k]);
    LightMesh(m);
    if (keep) KeepPlacedRock(m, k);
    TransformAndDrawFirstEye(m, Placed.LeftEye[k]);
  }
  SetRenderTarget(kWorkWidth, kWorkHeight, blend);
  SetRockEye(float(p.EyeShift));
  for (int k = 0; k < rocks; ++k) {
    if (keep && RockField.Z[k] == RockField.LeftZ[k]) {
      TakePlacedRock(m, k);
      TransformAndDrawSecondEye(m, Placed.LeftEye[k]);
    } else {
      PlaceRock(m, k, s, RockField.Z[k]);
      LightMesh(m);
      TransformMesh(m);
      DrawMesh(m);
    }
  }
  // Later scenes draw into the WorkBuffer without setting the target again;
  // the span routine and row the right eye left stay as they are.
  Raster.Target.Buffer = work;
  FoldAndPasteRocks(Raster.ScratchBuffer, blend, work);
}

}  // namespace qb
