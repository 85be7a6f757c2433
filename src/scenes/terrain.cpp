// Scene: terrain and stones. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareTerrainStones() {}
void DrawTerrainStones() {}

}  // namespace qb
