// Scenes: each scene's load-time preparation and frame routine. The driver's
// timeline is the only caller of the frame routines and PrepareScenes'
// order is the only order of the preparations; scenes never call each other.
#pragma once

#include <cstdint>

#include "assets/assets.h"

namespace qb {

// Values the timeline drives and every scene reads.
struct ShowState {
  int32_t Tick;          // 100 per second of music
  double FineTime;       // 1600 per second of music
  float SceneAngles[3];  // X, Y, Z in degrees
  double SceneSpeed;
};
extern ShowState Show;

// Where every preparation starts from, in the show and in the tests:
// StartEngine, the asset tables and pictures emptied (AssetsInit), and the
// show's values zeroed.
void StartScenes();

// ---- preparations, in the order the driver runs them ----
// Reads swscroll.raw; the only preparation of the first half that reads a file.
Status PrepareIntroCrawl();  // pages from swscroll.raw and the crawl mesh
// The preparations that build a mesh report when it cannot be allocated.
Status PreparePlanetSphere();  // after the preparation pictures are loaded
Status PrepareStarSphere();
Status PrepareStarSphere2();
Status PrepareStarField();
Status PrepareTunnels();
void PrepareRockTable();       // the eleven RockTable entries
void PrepareRockDistances();   // the six RockBaseZ start distances
Status PrepareTileWall();
void PrepareTileDelay();
// The second half's preparations that read a model report its Status.
Status PrepareThreeD();
Status PrepareTerrainStones();
Status PrepareStreaks();
Status PrepareStarModel();
Status PrepareKockaluk();
Status PrepareCubeCluster();
Status PrepareLogo();
Status PrepareBelso2();
Status PrepareBelso3();
Status PrepareCubeCluster2();

// ---- frame routines ----
void DrawIntroCrawl();
void DrawStarSky();
void DrawPlanet();
void DrawFighter();
void DrawSkyWipe();
void DrawTargetCallout();
void DrawStarFlight();
void DrawTunnels();
void DrawRockField();
void DrawTiles();
void DrawThreeD();
void DrawStreaks();
void DrawStarModel();
void DrawKockaluk();
void DrawBelso2();
void DrawCredits();
void DrawTerrainStones();
void DrawBelso3();
void DrawClosingCubes();
void DrawLogo();

// ---------------------------------------------------------------------------
// Frame-to-frame state
// ---------------------------------------------------------------------------
//
// Most frames depend on their tick alone. A few read what earlier frames left
// behind: the sky angles the sky wipe keeps turning from, the star flight's
// speed, eye shift, window and wrapped depths, the rock field's recycling and
// the generator it draws from, the tunnel texture's accumulated scroll (which
// the first interior wears too), the tiles still in the wall, the planet's
// picture and callout light, and the depth range the tunnels draw with. The
// advance routines below change that state exactly as their frame routines do,
// without drawing, so that a seek can bring the show to any frame cheaply.

// The state above (not the frames and not the pictures drawn from them),
// saved into or restored from one of two fixed slots.
enum CarriedSlot : uint8_t { kCarriedAtStart, kCarriedBeforeFrame, kCarriedSlots };
void SaveCarriedState(CarriedSlot slot);
void RestoreCarriedState(CarriedSlot slot);

void AdvanceSkyWipe();        // the planet takes its second picture
void AdvanceTargetCallout();  // home depths, the callout light, the star flight's window
void AdvanceStarFlight();     // the wraps of the flying field (reads SceneSpeed and Tick)
void AdvanceRockField();      // recycling (draws from Random), the rocks' eye shift and window

// Two scenes draw over the picture they are given instead of clearing it:
// the star flight adds its stars, the rock field pastes its rocks (its last
// pass folds the eyes and pastes them: FoldAndPasteRocks). Drawn over an
// all-zero picture each gives a layer, and the raster's AddStarLayer and
// PasteRockLayer put a layer over any picture exactly as drawing over that
// picture would; a seek follows two pictures through one drawing with them.

// The tunnel texture's scroll: each frame of the tunnels shifts the texture
// as it stands by TunnelScrollAt(Tick), so shifts add up (modulo the side).
struct TunnelScroll {
  uint32_t Columns, Rows;  // texels, 0..255
};
TunnelScroll TunnelScrollAt(int32_t tick);
void ScrollTunnelTexture(TunnelScroll scroll);

}  // namespace qb
