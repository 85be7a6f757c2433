// Scene: stereo tunnel. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareTunnels() {}
void DrawTunnels() {}

}  // namespace qb
