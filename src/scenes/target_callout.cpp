// Scene: target marker and planet callout. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void DrawTargetCallout() {}

}  // namespace qb
