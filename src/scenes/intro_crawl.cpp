// Scene: intro stereo text crawl. Not drawn yet.
#include "scenes/scenes.h"

namespace qb {

void PrepareIntroCrawl() {}
void DrawIntroCrawl() {}

}  // namespace qb
