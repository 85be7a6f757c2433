// Scene: sky wipe transition. A green cross sweeps from the top-left corner
// to the bottom-right in two seconds; left of its vertical line the flat
// StarField shows through a wider lens, right of it the turning star sky.
// Also builds the StarField and hands the planet its second picture.
#include <cmath>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

namespace {

constexpr uint32_t kFieldSideDraws = 1001;  // Random(1001) - 500: x and y in -500..500
constexpr int32_t kFieldSideOffset = 500;
constexpr uint32_t kFieldDepthDraws = 256;  // Random(256) + 30: z in 30..285

constexpr int32_t kWipeStartTick = 4500;
constexpr double kWipeTicks = 200;
constexpr double kWipeRight = 319;   // last column the vertical line reaches
constexpr double kWipeBottom = 199;  // last row the horizontal line reaches

constexpr double kEyeShift = 0.3;
constexpr double kSkyWindowScale = 0.3;
constexpr float kSkyEyeZ = -3;
constexpr double kFieldWindowScale = 1.1;
constexpr float kFieldEyeZ = -1.5f;

void SetWipeCamera(double windowScale, float eyeZ) {
  PipelineState& p = Pipeline;
  p.EyeShift = kEyeShift;
  p.WindowScaleX = p.WindowScaleY = windowScale;
  LookAtOrigin(kFrontViewPoint, {0, 0, eyeZ, 0});
  SetCamera();
}

void SetGreen(int32_t x, int32_t y) {
  if (x < 0 || x >= kWorkWidth || y < 0 || y >= kWorkHeight) return;
  PixelBytes(&Raster.WorkBuffer[y * kWorkWidth + x])[1] = 255;
}

}  // namespace

Status PrepareStarField() {
  MeshObject& m = Shared.StarField;
  if (Status s = MeshInit(m, kShadeSmooth, kFillDepthTested); !s.ok()) return s;
  for (int n = 0; n < kStarCount; ++n) {
    const int32_t x = int32_t(Random(kFieldSideDraws)) - kFieldSideOffset;
    const int32_t y = int32_t(Random(kFieldSideDraws)) - kFieldSideOffset;
    const int32_t z = int32_t(Random(kFieldDepthDraws)) + int32_t(kFieldNearZ);
    MeshAddVertex(m, x, y, z);
  }
  return Status{};
}

void AdvanceSkyWipe() {
  MeshObject& planet = Shared.PlanetSphere;
  for (int f = 0; f < planet.FaceCount; ++f) planet.Faces[f].FaceTexture = Texture(kSlotVenus);
}

void DrawSkyWipe() {
  AdvanceSkyWipe();

  const double progress = (Show.Tick - kWipeStartTick) / kWipeTicks;
  const double wipeX = progress * kWipeRight;
  const double wipeY = progress * kWipeBottom;

  // Old sky, right of the line.
  SetWipeCamera(kSkyWindowScale, kSkyEyeZ);
  MeshObject& sky = Shared.StarSphere;
  SpinStarSphere();
  TransformMesh(sky);
  for (int n = 0; n < sky.VertexCount; ++n) {
    const ScreenPoint& s = sky.ScreenPoints[n];
    if (!(sky.ViewVertices[n].Z > kSkyNearZ) || !(s.X > wipeX)) continue;
    StarPixel(s.X, s.Y, SkyStarBrightness(sky, n), kStarRed | kStarBlue);
  }

  // New field, left of the line; its depth is not tested.
  SetWipeCamera(kFieldWindowScale, kFieldEyeZ);
  MeshObject& field = Shared.StarField;
  MeshResetVertices(field);
  TransformMesh(field);
  for (int n = 0; n < field.VertexCount; ++n) {
    const ScreenPoint& s = field.ScreenPoints[n];
    if (s.X < 0 || !(s.X < wipeX)) continue;
    StarPixel(s.X, s.Y, FieldStarBrightness(field.BaseVertices[n].Z), kStarRed | kStarBlue);
  }

  // The cross: green only, so the stars under it keep their red and blue.
  const int32_t crossX = int32_t(std::lrint(wipeX));
  const int32_t crossY = int32_t(std::lrint(wipeY));
  for (int32_t y = 0; y < kWorkHeight; ++y) SetGreen(crossX, y);
  for (int32_t x = 0; x < kWorkWidth; ++x) SetGreen(x, crossY);
}

}  // namespace qb
