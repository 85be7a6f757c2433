// Scene: flying star field. The StarField streams towards the viewer and
// wraps to the far end; each star is plotted twice, the -EyeShift view into
// blue and the +EyeShift view into red (the reverse of the stereo pair's
// channels), with no merge pass.
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

namespace {

constexpr int32_t kFlightStartTick = 5500;
constexpr float kWrapDepth = 255;      // a star that passes the near limit comes back this much farther
constexpr float kWrapHomeDepth = 256;  // ... and its home depth moves one unit more than that
constexpr float kFieldEyeZ = -1.5f;

void PlotField(float eyeX, uint8_t channel) {
  MeshObject& field = Shared.StarField;
  LookAtOrigin(kFrontViewPoint, {eyeX, 0, kFieldEyeZ, 0});
  SetCamera();
  TransformMesh(field);
  for (int n = 0; n < field.VertexCount; ++n) {
    const float z = field.BaseVertices[n].Z;
    if (!(z > kFieldNearZ)) continue;
    StarPixel(field.ScreenPoints[n].X, field.ScreenPoints[n].Y, FieldStarBrightness(z), channel);
  }
}

}  // namespace

void AdvanceStarFlight() {
  MeshObject& field = Shared.StarField;
  MeshVector* home = Shared.StarSphere.BaseVertices;  // home depths, set by the callout
  const double travelled = double(Show.Tick - kFlightStartTick) * Show.SceneSpeed;
  for (int n = 0; n < field.VertexCount; ++n) {
    float& z = field.BaseVertices[n].Z;
    z = float(double(home[n].Z) - travelled);
    // The wrapped depth is one unit short of what the moved home depth gives
    // from the next frame on.
    if (z < kFieldNearZ) {
      z += kWrapDepth;
      home[n].Z += kWrapHomeDepth;
    }
  }
}

void DrawStarFlight() {
  AdvanceStarFlight();
  MeshObject& field = Shared.StarField;
  MeshResetVertices(field);
  PlotField(float(-Pipeline.EyeShift), kStarBlue);
  PlotField(float(Pipeline.EyeShift), kStarRed);
}

}  // namespace qb
