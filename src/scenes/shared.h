// Objects and drawing operations that several scenes share. Each object is
// built by the preparation of the scene that introduces it.
//
// Below them, the frame-to-frame state of every scene: one instance per
// scene file, rebuilt by that scene's preparation, declared here so that
// tests can read it; and the pieces several model scenes share.
#pragma once

#include <cstdint>
#include <string_view>

#include "assets/assets.h"
#include "raster/raster.h"
#include "render3d/render3d.h"

namespace qb {

struct SharedObjects {
  MeshObject StarSphere;    // star sky: 3001 points, dimness in Normals[n].X
  MeshObject PlanetSphere;  // the turning planet
  MeshObject StarField;     // flat field of 3001 points, z 30..285
  MeshObject StarSphere2;   // second star sky of the credits and closing cubes
};
extern SharedObjects Shared;

enum StarChannels : uint8_t { kStarRed = 1, kStarBlue = 2 };

// Sets the pixel's depth byte to 255, then saturating-adds brightness into the
// chosen colour channels (red first). Points outside 320x200 are skipped.
void StarPixel(int32_t x, int32_t y, uint8_t brightness, uint8_t channels);
// The camera of most scenes: ViewPoint as given, looking at the origin with
// up along -Y, the eye at `centre` (the ProjectionCentre). SetCamera is left
// to the caller.
void LookAtOrigin(const MeshVector& viewPoint, const MeshVector& centre);
constexpr MeshVector kFrontViewPoint = {0, 0, 10, 0};  // on the +Z axis, 10 out

// ---------------------------------------------------------------------------
// Shared numbers
// ---------------------------------------------------------------------------

// Degrees to radians for the scenes' own sines (sphere and tube rings, the
// callout slide): the same factor as the point rotations use.
constexpr double kDegreesToRadians = 3.141592654 / 180.0;

constexpr int kStarCount = 3001;     // points of StarSphere and StarField
constexpr float kSkyNearZ = 30;      // sky stars at or nearer than this camera-space z are skipped
constexpr float kFieldNearZ = 30;    // field depth of the brightest star; a flying star below it wraps

// A star sky of kStarCount points at distance 256 from the origin in random
// directions, each with a random dimness 0..255 in the X of its Normals entry.
// Four draws of Random per star (angles about X, Y, Z, then the dimness); the
// angles pass through SceneAngles as scratch, which the timeline zeroes
// before the show.
Status BuildStarSky(MeshObject& sky);

// StarSphere's Vertices := its BaseVertices turned about the Origin by the
// SceneAngles, Z first, then Y, then X.
void SpinStarSphere();

// Brightness of a sky star: 255 - its dimness (Normals[n].X).
uint8_t SkyStarBrightness(const MeshObject& sky, int n);

// Every star of a transformed sky farther than kSkyNearZ, at its brightness
// into the chosen channels.
void PlotSkyStars(const MeshObject& sky, uint8_t channels);

// Brightness of a field star at depth z (30 brightest .. 285 darkest):
// 255 - (z - 30) to the nearest integer (ties to even), held inside 0..255 so
// that a star that has just wrapped past 285 never reaches StarPixel negative.
uint8_t FieldStarBrightness(float z);

// ---------------------------------------------------------------------------
// First-half scene state
// ---------------------------------------------------------------------------

constexpr int kCrawlPageCount = 4;

struct IntroCrawlState {
  Pixel* Pages[kCrawlPageCount];  // TextureTable slots 0..3, red = brightness, mirrored
  MeshObject Mesh;                // 5 grids of 81 vertices, 512 page triangles, the floor quad
};
extern IntroCrawlState IntroCrawl;

// The planet pair of the callout is drawn shifted on screen; the stereo
// content callback reads the shift from here.
struct TargetCalloutState {
  int32_t PlanetShiftX;  // pixels
  int32_t PlanetShiftY;
};
extern TargetCalloutState TargetCallout;

struct TunnelState {
  MeshObject Left;   // transformed once at load time with the left-eye camera
  MeshObject Right;  // the same tube, right-eye camera
};
extern TunnelState Tunnels;

constexpr int kRockTableSize = 11;  // entries drawn at load time; 0..5 are used
constexpr int kRockSlots = 6;       // rocks on screen (five, six from tick 6500)

struct RockEntry {
  float DriftX, DriftY;       // sideways offset of the rock
  float SpinX, SpinY, SpinZ;  // degrees per tick
};

struct RockFieldState {
  RockEntry Table[kRockTableSize];
  float BaseZ[kRockSlots];  // start distance, pushed back on every recycling
  float LeftZ[kRockSlots];  // distance the left eye sees this frame (before a recycling)
  float Z[kRockSlots];      // distance the right eye sees this frame
};
extern RockFieldState RockField;

constexpr int kTileColumns = 16;
constexpr int kTileRows = 10;

struct TilesState {
  MeshObject Wall;                          // 160 unit tiles textured with the ScreenTexture
  double Delay[kTileRows][kTileColumns];    // distance of each tile from the wall's centre
};
extern TilesState Tiles;


// ---------------------------------------------------------------------------
// Second-half scene state
// ---------------------------------------------------------------------------

struct ThreeDState {
  MeshObject ThreeDMesh;  // unlit, LogoTexture on every face; vertices 92..207 swing
};
extern ThreeDState ThreeDScene;

struct WarpState {
  MeshObject Streaks;    // 501 streaks: vertex 2s the start, 2s + 1 the end; no faces
  MeshObject StarModel;  // lit star model; BaseNormals hold its unturned normals
};
extern WarpState WarpScene;

struct KockalukState {
  MeshObject KockalukMesh;  // the tumbling model, two white lights
  MeshObject FloorGridA;    // checkerboards of 220 unit squares at z = -101
  MeshObject FloorGridB;
};
extern KockalukState KockalukScene;

struct Belso2State {
  MeshObject Belso2Mesh;
};
extern Belso2State Belso2Scene;

struct CreditsState {
  MeshObject CubeCluster;  // StarSphere2, the sky around it, is a shared object
};
extern CreditsState CreditsScene;

struct TerrainState {
  MeshObject TerrainStonesMesh;  // 3SB terrain, then the stones appended behind it
  int16_t TerrainVertexCount;    // the stones' vertices start here
};
extern TerrainState TerrainScene;

struct Belso3State {
  MeshObject Belso3Mesh;
};
extern Belso3State Belso3Scene;

struct ClosingCubesState {
  MeshObject CubeCluster2;
};
extern ClosingCubesState ClosingCubesScene;

struct LogoState {
  MeshObject LogoMesh;
};
extern LogoState LogoScene;

// ---------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------

// The stereo pair of the interiors, the terrain and the logo: the mesh drawn
// with the camera inputs as set, from -eyeOffset then +eyeOffset, folded with
// the adding merge.
void DrawMeshStereoPair(MeshObject& m, double eyeOffset);

// One eye of a mesh drawn off-centre: SetCamera, TransformMesh, every screen
// point (clip points included) moved by (dx, dy) pixels, DrawMesh.
void DrawMeshShifted(MeshObject& m, int32_t dx, int32_t dy);

// Six grey (64) directional lights along +X, -X, +Y, -Y, +Z, -Z: the base of
// the interiors', the cube clusters' and the terrain's light sets.
void AddGreyAxisLights(MeshObject& m);
// The grey axis lights, then a white point light at the model's centre: the
// light set of the two interiors and the cube clusters.
void AddInteriorLights(MeshObject& m);

// ---------------------------------------------------------------------------
// Cube clusters
// ---------------------------------------------------------------------------

constexpr int kCubeTriangles = 12;    // two per side, stored cube after cube
constexpr int kCubesTextured = 55;    // cubes whose sides get the first side's coordinates

// How a cluster picks its additive cubes: one Random(Choices) per cube for
// the first Cubes cubes, in cube order; a draw of 0 makes the cube additive.
struct CubeBlendChoice {
  int Cubes;
  uint32_t Choices;
};

// Reads the cluster, centres it on the origin, lights and maps it with the
// VolcrckTexture, spreads one square of texture coordinates over every side
// and draws the blending choices. The loops cover the cube counts the show's
// files hold even if a file has fewer: the extra entries lie beyond FaceCount
// (never drawn) and inside the capacity.
Status PrepareCubeClusterMesh(std::string_view showName, MeshObject& m, CubeBlendChoice blend);

// The cluster's camera orbits the origin: each frame the eye and the target
// are turned from their start points by angles T / divisor degrees, T = Tick -
// kOrbitTickBase, about Z, then Y, then X.
constexpr int32_t kOrbitTickBase = 9100;

struct OrbitCamera {
  MeshVector Eye0;
  MeshVector Target0;
  double EyeDivisors[3];     // Z, Y, X
  double TargetDivisors[3];  // Z, Y, X
  double EyeOffset;          // ProjectionCentre.x is -EyeOffset, then +EyeOffset
};

// Sets ViewPoint and ViewTarget for the tick.
void SetOrbitView(const OrbitCamera& orbit, int32_t tick);

// Stars of StarSphere2 (red, the same screen positions for both eyes) and the
// cluster for each eye, folded with the adding merge, into the cleared
// WorkBuffer.
void DrawCubeClusterPair(MeshObject& cluster, const OrbitCamera& orbit, int32_t tick);

}  // namespace qb
