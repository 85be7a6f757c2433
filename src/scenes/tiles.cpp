// Scene: breaking picture tiles. The last frame of the tunnel section, frozen
// in the ScreenTexture, sits on a wall of 16 x 10 tiles that break away one
// by one, the centre first and the corners last, each flying outwards and
// towards the viewer to reveal the new scene behind.
#include <cmath>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

TilesState Tiles;

namespace {

constexpr double kWallCentreX = 7.5;  // tile (c, r) has its lower-left corner at (c - 7.5, r - 4.5)
constexpr double kWallCentreY = 4.5;
constexpr int kTileCorners = 4;

constexpr int32_t kSceneStartTick = 7310;  // T = Tick - 7310
constexpr double kTicksPerDelayUnit = 10;  // a tile starts once T > 10 D - 10
constexpr double kStartLead = 10;
constexpr double kSpreadDivisor = 50;      // outward speed: offset from the centre / 50 per tick
constexpr double kApproachDivisor = 100;   // towards the viewer: 1 / 100 per tick

constexpr double kWindowScale = 0.35;
// The eye sits slightly off-axis in both x and y; the wall is drawn once.
constexpr float kEyeX = -0.51f, kEyeY = -0.51f, kEyeZ = -6;

}  // namespace

Status PrepareTileWall() {
  MeshObject& m = Tiles.Wall;
  if (Status s = MeshInit(m, kShadeUnlit, kFillDepthTested); !s.ok()) return s;
  for (int r = 0; r < kTileRows; ++r) {
    for (int c = 0; c < kTileColumns; ++c) {
      const double x = c - kWallCentreX, y = r - kWallCentreY;
      MeshAddVertex(m, x, y, 0);
      MeshAddVertex(m, x + 1, y, 0);
      MeshAddVertex(m, x + 1, y + 1, 0);
      MeshAddVertex(m, x, y + 1, 0);
      const int q = m.VertexCount - kTileCorners;
      MeshAddFace(m, int16_t(q), int16_t(q + 1), int16_t(q + 3));
      MeshAddFace(m, int16_t(q + 1), int16_t(q + 3), int16_t(q + 2));
    }
  }
  MeshPlanarMap(m, Texture(kSlotScreen));
  LightMesh(m);
  return Status{};
}

void PrepareTileDelay() {
  for (int r = 0; r < kTileRows; ++r)
    for (int c = 0; c < kTileColumns; ++c) {
      const double dx = c - kWallCentreX, dy = r - kWallCentreY;
      Tiles.Delay[r][c] = std::sqrt(dx * dx + dy * dy);
    }
}

void DrawTiles() {
  PipelineState& p = Pipeline;
  MeshObject& m = Tiles.Wall;
  const int32_t t = Show.Tick - kSceneStartTick;

  p.WindowScaleX = p.WindowScaleY = kWindowScale;
  LookAtOrigin(kFrontViewPoint, {kEyeX, kEyeY, kEyeZ, 0});
  SetCamera();

  // A tile that has not started keeps whatever its Vertices hold: its place
  // in the wall until its first move.
  for (int r = 0; r < kTileRows; ++r) {
    for (int c = 0; c < kTileColumns; ++c) {
      const double lead = kTicksPerDelayUnit * Tiles.Delay[r][c];
      if (!(t > lead - kStartLead)) continue;
      const double factor = t - lead + 1;
      const double dx = (c - kWallCentreX) / kSpreadDivisor * factor;
      const double dy = (r - kWallCentreY) / kSpreadDivisor * factor;
      const float z = float((t - lead) / kApproachDivisor);
      const int first = kTileCorners * (kTileColumns * r + c);
      for (int k = first; k < first + kTileCorners; ++k) {
        m.Vertices[k].X = float(double(m.BaseVertices[k].X) + dx);
        m.Vertices[k].Y = float(double(m.BaseVertices[k].Y) + dy);
        m.Vertices[k].Z = z;
      }
    }
  }
  TransformMesh(m);
  DrawMesh(m);
}

}  // namespace qb
