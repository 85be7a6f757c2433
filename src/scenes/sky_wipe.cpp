// Scene: sky wipe transition. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareStarField() {}
void DrawSkyWipe() {}

}  // namespace qb
