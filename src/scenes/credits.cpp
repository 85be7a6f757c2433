// Scene: credits over the cube cluster. Lit, textured cubes (a third of them
// additive) float in a second star sky, watched by a camera on a slowly
// tumbling orbit, as a red/blue pair. Over it a group member's picture is
// stamped into the green channel and the matching credit line is written into
// the bar below the picture.
#include <iterator>
#include <string_view>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

CreditsState CreditsScene;

namespace {

constexpr CubeBlendChoice kCreditsBlend = {55, 3};  // one cube in three, on average, is additive

const OrbitCamera kCreditsOrbit = {
    {0, 0, -40, 0},  // eye start
    {0, 0, 3, 0},    // target start
    {18, 12, 30},    // eye: T/18 about Z, T/12 about Y, T/30 about X
    {8, 9, 14},      // target
    1.5,
};

constexpr int32_t kCreditsTickBase = 14500;  // r = Tick - 14500
constexpr int32_t kCreditTicks = 270;        // each credit holds 2.7 s

struct Credit {
  int Picture;  // index into CreditPictures (vartul7, kolbet, zint, pyra)
  std::string_view Text;
};
// In show order; the texts keep their exact runs of blanks.
constexpr Credit kCredits[] = {
    {2, "code,     gfx"},
    {0, "music,     gfx"},
    {3, "gfx"},
    {1, "code"},
};

constexpr int16_t kTextSpacing = 5;

}  // namespace

// Built like the first star sky, with the draws that follow it.
Status PrepareStarSphere2() { return BuildStarSky(Shared.StarSphere2); }

Status PrepareCubeCluster() {
  return PrepareCubeClusterMesh("data\\3d\\kocak.ase", CreditsScene.CubeCluster, kCreditsBlend);
}

void DrawCredits() {
  DrawCubeClusterPair(CreditsScene.CubeCluster, kCreditsOrbit, Show.Tick);

  const int32_t r = Show.Tick - kCreditsTickBase;
  if (r < 1 || r > kCreditTicks * int32_t(std::size(kCredits))) return;
  const Credit& credit = kCredits[(r - 1) / kCreditTicks];
  StampGreen(Assets.CreditPictures[credit.Picture], Raster.WorkBuffer);
  WriteText(credit.Text, kTextLineCentreX, kTextLineTop, kTextSpacing);
}

}  // namespace qb
