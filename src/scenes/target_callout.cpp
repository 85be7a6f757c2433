// Scene: target marker and planet callout, drawn like a green vector display
// over the StarField. A marker fades in, a bar grows out of it, a diagonal
// grows down from the bar while three callout lines and the turning planet
// (a red/blue pair) slide in from the lower right; all holds, slides out and
// fades. A glow softens every green line.
#include <cmath>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

TargetCalloutState TargetCallout;

namespace {

constexpr int32_t kSceneStartTick = 4700;  // l = Tick - 4700 runs 1..800

// Phase boundaries in scene ticks l.
constexpr int32_t kMarkerInEnd = 100;
constexpr int32_t kBarGrowEnd = 200;
constexpr int32_t kSlideInEnd = 300;
constexpr int32_t kSlideOutStart = 600;
constexpr int32_t kSlideOutEnd = 699;
constexpr int32_t kFadeOutStart = 700;
constexpr int32_t kSceneEnd = 800;
constexpr double kFadeTicks = 100;

constexpr int32_t kMarkerLeft = 145, kMarkerTop = 85;  // 30x30 sprite in the green bytes
constexpr int32_t kBarLeft = 168, kBarRight = 201, kBarRow = 100;
constexpr int32_t kBarTicksPerPixel = 3;
constexpr int32_t kDiagonalLeft = 201, kDiagonalTop = 100;
constexpr int32_t kDiagonalSteps = 100;  // i = 0..100, each position written four times
constexpr int32_t kDiagonalStepsPerPixel = 4;

constexpr Pixel kCalloutColour = 0x0000FF00u;  // full green, depth 0
constexpr double kSlideDistance = 100;         // pixels, along both axes
constexpr double kSlideDegreesPerTick = 0.9;   // S = 100 sin(0.9 k degrees)
constexpr double kPlanetHomeX = 210, kPlanetHomeY = 160;  // screen shift at S = 0

constexpr double kEyeShift = 0.3;
constexpr double kWindowScale = 1.1;
constexpr float kFieldEyeZ = -1.5f;
constexpr float kPlanetEyeZ = -3;

void SetGreenByte(int32_t x, int32_t y, uint8_t green) {
  if (x < 0 || x >= kWorkWidth || y < 0 || y >= kWorkHeight) return;
  PixelBytes(&Raster.WorkBuffer[y * kWorkWidth + x])[1] = green;
}

// brightness / 100 of each sprite byte, rounded to nearest (ties to even).
void DrawMarker(int32_t brightness) {
  for (int32_t r = 0; r < kTargetSpriteSide; ++r)
    for (int32_t c = 0; c < kTargetSpriteSide; ++c) {
      const uint8_t byte = Assets.TargetSprite[r * kTargetSpriteSide + c];
      SetGreenByte(kMarkerLeft + c, kMarkerTop + r,
                   uint8_t(std::lrint(byte * brightness / kFadeTicks)));
    }
}

void DrawBar(int32_t right, uint8_t green) {
  for (int32_t x = kBarLeft; x <= right; ++x) SetGreenByte(x, kBarRow, green);
}

void DrawDiagonal(int32_t last, uint8_t green) {
  for (int32_t i = 0; i <= last; ++i)
    SetGreenByte(kDiagonalLeft + i / kDiagonalStepsPerPixel, kDiagonalTop + i / kDiagonalStepsPerPixel,
                 green);
}

double SlideOffset(int32_t k) {
  return kSlideDistance * std::sin(k * kSlideDegreesPerTick * kDegreesToRadians);
}

void DrawCalloutLines(double s) {
  auto at = [s](double c) { return int16_t(std::lrint(c - s)); };
  Pixel* w = Raster.WorkBuffer;
  DrawLine(at(296), at(255), at(356), at(195), kCalloutColour, w);
  DrawLine(at(296), at(255), at(296), at(299), kCalloutColour, w);
  DrawLine(at(356), at(195), at(419), at(195), kCalloutColour, w);
}

void DrawShiftedPlanetEye() {
  DrawMeshShifted(Shared.PlanetSphere, TargetCallout.PlanetShiftX, TargetCallout.PlanetShiftY);
}

void DrawPlanetPair(double s) {
  PipelineState& p = Pipeline;
  TargetCallout.PlanetShiftX = int32_t(std::lrint(kPlanetHomeX - s));
  TargetCallout.PlanetShiftY = int32_t(std::lrint(kPlanetHomeY - s));
  LookAtOrigin(kFrontViewPoint, {0, 0, kPlanetEyeZ, 0});
  StereoPair(DrawShiftedPlanetEye, p.EyeShift, StereoMerge::Adding);
}

}  // namespace

void AdvanceTargetCallout() {
  // The flying star field takes its home depths from here.
  for (int n = 0; n < kStarCount; ++n) Shared.StarSphere.BaseVertices[n] = Shared.StarField.BaseVertices[n];
  Shared.PlanetSphere.Lights[0].Enabled = kLightOn;
  // The star flight sets no window of its own: its first frames keep this one.
  Pipeline.EyeShift = kEyeShift;
  Pipeline.WindowScaleX = Pipeline.WindowScaleY = kWindowScale;
}

void DrawTargetCallout() {
  const int32_t l = Show.Tick - kSceneStartTick;
  MeshObject& field = Shared.StarField;
  MeshObject& planet = Shared.PlanetSphere;
  PipelineState& p = Pipeline;

  AdvanceTargetCallout();

  const MeshVector& o = p.Origin;
  const RotationAngle turn = MakeRotationAngle(Show.Tick);
  for (int n = 0; n < planet.VertexCount; ++n) {
    planet.Vertices[n] = RotateY(planet.BaseVertices[n], o, turn);
    planet.Normals[n] = NormalizeVector(planet.Vertices[n]);
  }
  LightMesh(planet);

  LookAtOrigin(kFrontViewPoint, {float(-p.EyeShift), 0, kFieldEyeZ, 0});
  SetCamera();
  MeshResetVertices(field);
  TransformMesh(field);
  for (int n = 0; n < field.VertexCount; ++n)
    StarPixel(field.ScreenPoints[n].X, field.ScreenPoints[n].Y,
              FieldStarBrightness(field.BaseVertices[n].Z), kStarRed | kStarBlue);

  if (l >= 1 && l <= kMarkerInEnd) {
    DrawMarker(l);
  } else if (l > kMarkerInEnd && l <= kBarGrowEnd) {
    DrawBar(kBarLeft + (l - kMarkerInEnd) / kBarTicksPerPixel, 255);
  } else if (l > kBarGrowEnd && l <= kSlideInEnd) {
    const int32_t k = l - kBarGrowEnd;
    DrawDiagonal(k, 255);
    DrawCalloutLines(SlideOffset(k));
    DrawPlanetPair(SlideOffset(k));
  } else if (l > kSlideInEnd && l < kSlideOutStart) {
    // the hold is drawn by the steady parts below
  } else if (l >= kSlideOutStart && l <= kSlideOutEnd) {
    // k runs -300..-399: S goes from 100 back towards 0.
    const int32_t k = kSlideInEnd - l;
    DrawDiagonal(kDiagonalSteps, 255);
    DrawCalloutLines(SlideOffset(k));
    DrawPlanetPair(SlideOffset(k));
  } else if (l >= kFadeOutStart && l <= kSceneEnd) {
    const int32_t f = kSceneEnd - l;
    const uint8_t green = uint8_t(std::lrint(255 * f / kFadeTicks));
    DrawMarker(f);
    DrawBar(kBarRight, green);
    DrawDiagonal(kDiagonalSteps, green);
  }

  if (l > kMarkerInEnd && l < kFadeOutStart) DrawMarker(int32_t(kFadeTicks));
  if (l > kBarGrowEnd && l < kFadeOutStart) DrawBar(kBarRight, 255);
  if (l > kSlideInEnd && l < kSlideOutStart) {
    DrawDiagonal(kDiagonalSteps, 255);
    DrawCalloutLines(kSlideDistance);
    DrawPlanetPair(kSlideDistance);
  }

  GreenGlow(Raster.WorkBuffer);
}

}  // namespace qb
