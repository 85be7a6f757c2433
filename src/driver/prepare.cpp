// PrepareScenes: every scene's load-time preparation, in the one order that
// gives each its values from the shared random generator. Swapping two steps
// changes the geometry of every later preparation that draws random numbers.
#include <type_traits>

#include "driver/driver.h"
#include "scenes/scenes.h"

namespace qb {

namespace {

// A step is a loader or a scene preparation; those that read a file or build
// a mesh report a Status, the others cannot fail.
template <auto Routine>
Status Step() {
  if constexpr (std::is_same_v<decltype(Routine()), Status>) {
    return Routine();
  } else {
    Routine();
    return {};
  }
}

using StepRoutine = Status (*)();

constexpr StepRoutine kPrepareOrder[] = {
    Step<LoadGlyphStrip>,           // 1 font glyphs from text.tga
    Step<PrepareIntroCrawl>,        // 2 crawl pages and mesh
    Step<LoadPreparationPictures>,  // 3 picture list and the eleven textures,
    Step<PreparePlanetSphere>,      //   then the planet
    Step<PrepareStarSphere>,        // 4
    Step<PrepareStarSphere2>,
    Step<PrepareStarField>,         // 5
    Step<PrepareTunnels>,           // 6
    Step<PrepareRockTable>,         // 7
    Step<PrepareRockDistances>,     // 8
    Step<PrepareTileWall>,          // 9
    Step<PrepareTileDelay>,         // 10
    Step<PrepareThreeD>,            // 11
    Step<PrepareTerrainStones>,     // 12
    Step<PrepareStreaks>,           // 13
    Step<PrepareStarModel>,         // 14
    Step<PrepareKockaluk>,          // 15
    Step<PrepareCubeCluster>,       // 16
    Step<PrepareLogo>,              // 17
    Step<PrepareBelso2>,            // 18
    Step<PrepareBelso3>,            // 19
    Step<PrepareCubeCluster2>,      // 20
};

}  // namespace

Status PrepareScenes() {
  for (StepRoutine step : kPrepareOrder) {
    // The opening picture is on screen meanwhile: a close request there ends
    // the program between two steps (the caller sees CloseRequested).
    if (WatchForClose()) return {};
    Status status = step();
    if (!GoOnAfter(status)) return status;
  }
  Driver.PreparedNs = MonotonicNs();
  return {};
}

}  // namespace qb
