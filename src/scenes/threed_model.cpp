// Scene: 3D model in front of the picture. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareThreeD() {}
void DrawThreeD() {}

}  // namespace qb
