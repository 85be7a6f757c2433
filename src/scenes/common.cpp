// Scene values the timeline drives, the shared objects, and the drawing
// operations several scenes use.
#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

ShowState Show;
SharedObjects Shared;

void StarPixel(int32_t, int32_t, uint8_t, uint8_t) {}
void DrawLine(int16_t, int16_t, int16_t, int16_t, Pixel, Pixel*) {}
void GreenGlow(Pixel*) {}

}  // namespace qb
