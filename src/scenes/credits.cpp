// Scene: credits over the cube cluster. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareStarSphere2() {}
void PrepareCubeCluster() {}
void DrawCredits() {}

}  // namespace qb
