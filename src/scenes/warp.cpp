// Scene: warp streaks and star model. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareStreaks() {}
void PrepareStarModel() {}
void DrawStreaks() {}
void DrawStarModel() {}

}  // namespace qb
