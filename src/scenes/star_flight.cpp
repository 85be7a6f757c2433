// Scene: flying star field. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void DrawStarFlight() {}

}  // namespace qb
