// Objects of the second half's scenes, from the model in front of the
// picture to the closing logo: one state instance per scene file, rebuilt by
// that scene's preparation and declared here so that tests can read it.
//
// Below them, the pieces several of them share: the masked merge, the
// interior lights, and the cube clusters' set-up and orbit-camera stereo pair.
#pragma once

#include <cstdint>
#include <string_view>

#include "assets/assets.h"
#include "render3d/render3d.h"

namespace qb {

// ---------------------------------------------------------------------------
// Scene state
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

// The fold of the scenes that draw a model over a picture: where the second
// eye drew (WorkBuffer depth byte not 255) the ScratchBuffer pixel takes the
// WorkBuffer's red as its blue and loses its green; every other pixel keeps
// the first image, picture included.
void MaskedMerge();

// Six grey directional lights along the axes, then a white point light at the
// model's centre: the light set of the two interiors and the cube clusters.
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
LoadStatus PrepareCubeClusterMesh(std::string_view showName, MeshObject& m, CubeBlendChoice blend);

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
