// Scene: tumbling model over turning floors. A lit, textured model tumbles in
// front of two checkerboard floors that turn in opposite directions, all as a
// red/blue pair; over the result the torn picture is stamped, the greetings
// scroll up the right-hand side and ten wavy lines run down the right half.
#include <cmath>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

KockalukState KockalukScene;

namespace {

// Floors: the even squares of a 21 x 21 layout of unit squares at z = -101.
constexpr int kFloorSide = 21;
constexpr int kFloorHalf = 10;
constexpr float kFloorZ = -101;
constexpr double kModelTextureScale = 0.25;

constexpr float kModelDepth = 300;         // the model tumbles about its centre at z = -300
constexpr double kModelTicksPerDegree = 3;  // about Z, Y and X alike
constexpr double kFloorATicksPerDegree = -5;
constexpr double kFloorBTicksPerDegree = 8;

constexpr double kFloorWindowScale = 0.001;
constexpr double kModelWindowScale = 0.1;
constexpr float kFloorBEyeOffset = 0.3;
constexpr float kFloorAEyeOffset = 0.2;
constexpr float kFloorEyeZ = -0.2;
constexpr float kModelEyeOffset = 3;
constexpr float kModelEyeZ = -2;
constexpr int32_t kModelShiftX = -35;  // pixels: the model sits left of centre

// Overlays.
constexpr int32_t kScrollStartTick = 9300;
constexpr double kScrollTicksPerRow = 3;
constexpr double kScrollStartRow = 320;
constexpr int kGreetzColumn = 249;  // left edge of the scroller band
constexpr int kWaveLines = 10;
constexpr int kWaveSpacing = 10;     // pixels between lines
constexpr double kWaveCentre = 230;  // x of the first line's centre
constexpr double kWaveAmplitude = 30;
constexpr double kWaveTicksPerRow = 1.3;  // phase lag down the picture
constexpr double kWaveSlowdown = 1.5;     // period 540 ticks
constexpr int kWaveBlueOffset = -5;

Status BuildFloor(MeshObject& m) {
  if (Status s = MeshInit(m, kShadeUnlit, kFillDepthTested); !s.ok()) return s;
  int k = 0;
  for (int i = 0; i < kFloorSide; ++i) {
    for (int j = 0; j < kFloorSide; ++j) {
      if (++k % 2 != 0) continue;
      const int a = m.VertexCount;
      const float x = float(i - kFloorHalf), y = float(j - kFloorHalf);
      MeshAddVertex(m, x, y, kFloorZ);
      MeshAddVertex(m, x + 1, y, kFloorZ);
      MeshAddVertex(m, x + 1, y + 1, kFloorZ);
      MeshAddVertex(m, x, y + 1, kFloorZ);
      const int16_t b = int16_t(a + 1), c = int16_t(a + 2), d = int16_t(a + 3);
      MeshAddFace(m, int16_t(a), b, d);
      MeshAddFace(m, b, d, c);
    }
  }
  return Status{};
}

void PrepareFloorLook(MeshObject& m) {
  MeshPlanarMap(m, Texture(kSlotVenus));
  MeshComputeNormals(m);
  LightMesh(m);  // unlit: every corner colour 255
}

// One eye: the two floors (each made see-through to the next by resetting the
// depth bytes), then the model, shifted on screen.
void DrawEye(float side) {
  PipelineState& p = Pipeline;
  KockalukState& s = KockalukScene;
  p.WindowScaleX = p.WindowScaleY = kFloorWindowScale;
  LookAtOrigin({0, 0, 1, 0}, {side * kFloorBEyeOffset, 0, kFloorEyeZ, 0});
  SetCamera();
  TransformMesh(s.FloorGridB);
  DrawMesh(s.FloorGridB);
  SetDepthBytes(Raster.WorkBuffer, 255);
  p.ProjectionCentre = {side * kFloorAEyeOffset, 0, kFloorEyeZ, 0};
  SetCamera();
  TransformMesh(s.FloorGridA);
  DrawMesh(s.FloorGridA);
  SetDepthBytes(Raster.WorkBuffer, 255);

  p.WindowScaleX = p.WindowScaleY = kModelWindowScale;
  p.ProjectionCentre = {-side * kModelEyeOffset, 0, kModelEyeZ, 0};
  SetCamera();
  MeshObject& m = s.KockalukMesh;
  TransformMesh(m);
  for (int i = 0; i < m.VertexCount; ++i) m.ScreenPoints[i].X += kModelShiftX;
  DrawMesh(m);
}

// The greetings band moves up one row every 3 ticks: green takes the picture,
// red and blue are dimmed by it.
void ScrollGreetings(int32_t tick) {
  const int32_t offset = int32_t(std::lrint(kScrollStartRow - (tick - kScrollStartTick) / kScrollTicksPerRow));
  for (int j = 0; j < kGreetzHeight; ++j) {
    const int32_t y = offset + j;
    if (y < 0 || y >= kWorkHeight) continue;
    const uint8_t* row = Assets.GreetzPicture + (kGreetzHeight - 1 - j) * kGreetzWidth;
    Pixel* out = Raster.WorkBuffer + y * kWorkWidth + kGreetzColumn;
    for (int i = 0; i < kGreetzWidth; ++i) {
      const uint8_t g = row[i];
      uint8_t* p = PixelBytes(&out[i]);
      p[1] = g;
      p[2] = uint8_t(std::lrint(p[2] * (255.0 - g) / 255.0));
      p[0] = uint8_t(std::lrint(p[0] * (255.0 - g) / 255.0));
    }
  }
}

void DrawWavyLines(int32_t tick) {
  Pixel* work = Raster.WorkBuffer;
  for (int y = 0; y < kWorkHeight; ++y) {
    const double phase = (tick + kWaveTicksPerRow * y) * kDegreesToRadians / kWaveSlowdown;
    const int32_t wave = int32_t(std::lrint(kWaveCentre + kWaveAmplitude * std::sin(phase)));
    for (int k = 0; k < kWaveLines; ++k) {
      const int32_t x = kWaveSpacing * k + wave;
      if (x >= kWorkWidth) continue;
      PixelBytes(&work[y * kWorkWidth + x])[2] = 255;
      PixelBytes(&work[y * kWorkWidth + x + kWaveBlueOffset])[0] = 255;
    }
  }
}

}  // namespace

Status PrepareKockaluk() {
  KockalukState& s = KockalukScene;
  Status status = LoadAse("data\\3d\\kockaluk.ase", s.KockalukMesh);
  if (!status.ok()) return status;
  if (status = BuildFloor(s.FloorGridA); !status.ok()) return status;
  if (status = BuildFloor(s.FloorGridB); !status.ok()) return status;

  MeshObject& m = s.KockalukMesh;
  m.ShadingMode = kShadeSmooth;
  MeshPlanarMap(m, Texture(kSlotVolcrck), {.ScaleU = kModelTextureScale, .ScaleV = kModelTextureScale});
  MeshAddLight(m, 0, 0, 1, 255, 255, 255, kLightDirectional, kLightOn);
  MeshAddLight(m, 0, 0, -1, 255, 255, 255, kLightDirectional, kLightOn);
  LightMesh(m);  // with the normals read from the file
  PrepareFloorLook(s.FloorGridA);
  PrepareFloorLook(s.FloorGridB);
  return {};
}

void DrawKockaluk() {
  KockalukState& s = KockalukScene;
  const MeshVector& o = Pipeline.Origin;
  const int32_t tick = Show.Tick;
  MeshResetVertices(s.KockalukMesh);
  MeshResetVertices(s.FloorGridA);
  MeshResetVertices(s.FloorGridB);

  const RotationAngle tumble = MakeRotationAngle(tick / kModelTicksPerDegree);
  MeshObject& m = s.KockalukMesh;
  for (int i = 0; i < m.VertexCount; ++i) {
    MeshVector v = m.Vertices[i];
    v.Z += kModelDepth;
    v = RotateX(RotateY(RotateZ(v, o, tumble), o, tumble), o, tumble);
    v.Z -= kModelDepth;
    m.Vertices[i] = v;
  }
  const RotationAngle turnA = MakeRotationAngle(tick / kFloorATicksPerDegree);
  for (int i = 0; i < s.FloorGridA.VertexCount; ++i) s.FloorGridA.Vertices[i] = RotateZ(s.FloorGridA.Vertices[i], o, turnA);
  const RotationAngle turnB = MakeRotationAngle(tick / kFloorBTicksPerDegree);
  for (int i = 0; i < s.FloorGridB.VertexCount; ++i) s.FloorGridB.Vertices[i] = RotateZ(s.FloorGridB.Vertices[i], o, turnB);

  // Floors' first image from the right (+x), the model's from the left.
  DrawEye(+1);
  StereoBeginSecondEye();
  DrawEye(-1);
  StereoFinish(StereoMerge::ReplacingBlueAndGreen);

  StampRedAndBlue(Assets.SzakadPicture, Raster.WorkBuffer);  // the torn picture
  ScrollGreetings(tick);
  DrawWavyLines(tick);
}

}  // namespace qb
