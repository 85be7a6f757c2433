// Scene: fighter fly-by. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void DrawFighter() {}

}  // namespace qb
