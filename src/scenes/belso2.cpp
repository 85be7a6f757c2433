// Scene: orbit around the first interior model. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareBelso2() {}
void DrawBelso2() {}

}  // namespace qb
