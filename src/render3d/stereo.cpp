// The red/blue stereo pair: two renders of the same content from eyes offset
// sideways, folded so the first image keeps red and green and the second
// image's red becomes blue. The passes over the frames are the raster's.
#include "render3d/render3d_local.h"

namespace qb {

void StereoBeginSecondEye() {
  if (Raster.WorkBuffer == nullptr || Raster.ScratchBuffer == nullptr) return;
  MoveFrameAside(Raster.WorkBuffer, Raster.ScratchBuffer);
}

void StereoFinish(StereoMerge merge) {
  if (Raster.WorkBuffer == nullptr || Raster.ScratchBuffer == nullptr) return;
  FoldEyes(merge, Raster.WorkBuffer, Raster.ScratchBuffer);
}

void StereoPair(void (*drawContent)(), double e, StereoMerge merge) {
  Pipeline.ProjectionCentre.X = static_cast<float>(-e);
  if (drawContent != nullptr) drawContent();
  StereoBeginSecondEye();
  Pipeline.ProjectionCentre.X = static_cast<float>(e);
  if (drawContent != nullptr) drawContent();
  StereoFinish(merge);
}

}  // namespace qb
