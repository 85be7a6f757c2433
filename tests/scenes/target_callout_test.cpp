// Target callout: what the scene leaves behind.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "first_half_support.h"

namespace qb::test {
namespace {

using TargetCalloutTest = SceneTest;

// The lasting effects later scenes rely on: the star homes in StarSphere,
// the planet's first light on, and the lens the star flight inherits.
TEST_F(TargetCalloutTest, LeavesStarHomesLightAndLensForTheFlight) {
  FillTexture(AllocateTexture(kSlotEarth), MakePixel(0, 0, 100, 0));
  PreparePlanetSphere();
  PrepareStarSphere();
  PrepareStarField();
  Show.Tick = 4701;
  DrawTargetCallout();
  for (int n : {0, 1500, kStarCount - 1}) {
    EXPECT_EQ(Shared.StarSphere.BaseVertices[n].X, Shared.StarField.BaseVertices[n].X);
    EXPECT_EQ(Shared.StarSphere.BaseVertices[n].Z, Shared.StarField.BaseVertices[n].Z);
  }
  EXPECT_EQ(Shared.PlanetSphere.Lights[0].Enabled, 1);
  EXPECT_EQ(Pipeline.EyeShift, 0.3);
  EXPECT_EQ(Pipeline.WindowScaleX, 1.1);
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
}

}  // namespace
}  // namespace qb::test
