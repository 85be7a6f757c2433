// Scene: orbit around the second interior model. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareBelso3() {}
void DrawBelso3() {}

}  // namespace qb
