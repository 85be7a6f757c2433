// Scene: spinning logo. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareLogo() {}
void DrawLogo() {}

}  // namespace qb
