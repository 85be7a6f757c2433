// Scene: closing cube cluster. A second, larger cluster of lit, textured
// cubes (about half of them additive) in the credits' star sky, watched from a
// closer, faster orbit, as a red/blue pair; the credits without their overlay.
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

ClosingCubesState ClosingCubesScene;

namespace {

constexpr CubeBlendChoice kClosingBlend = {95, 2};  // one cube in two, on average, is additive

const OrbitCamera kClosingOrbit = {
    {0, 0, -10, 0},  // eye start
    {0, 0, 40, 0},   // target start
    {8, 12, 10},     // eye: T/8 about Z, T/12 about Y, T/10 about X
    {8, 9, 14},      // target
    2,
};

}  // namespace

Status PrepareCubeCluster2() {
  return PrepareCubeClusterMesh("data\\3d\\kocak2.ase", ClosingCubesScene.CubeCluster2, kClosingBlend);
}

void DrawClosingCubes() { DrawCubeClusterPair(ClosingCubesScene.CubeCluster2, kClosingOrbit, Show.Tick); }

}  // namespace qb
