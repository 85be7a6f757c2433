// Scene: star sky and planet overlay. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareStarSphere() {}
void PreparePlanetSphere() {}
void DrawStarSky() {}
void DrawPlanet() {}

}  // namespace qb
