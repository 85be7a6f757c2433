// Scene: closing cube cluster. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareCubeCluster2() {}
void DrawClosingCubes() {}

}  // namespace qb
