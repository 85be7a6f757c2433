// Scene: tumbling model over turning floors. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareKockaluk() {}
void DrawKockaluk() {}

}  // namespace qb
