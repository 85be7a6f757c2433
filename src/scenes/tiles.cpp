// Scene: breaking picture tiles. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareTileWall() {}
void PrepareTileDelay() {}
void DrawTiles() {}

}  // namespace qb
