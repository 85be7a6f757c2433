// Scene: rock field. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareRockTable() {}
void PrepareRockDistances() {}
void DrawRockField() {}

}  // namespace qb
