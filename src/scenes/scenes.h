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

// ---- preparations, in the order the driver runs them ----
// Reads swscroll.raw; the only preparation of the first half that reads a file.
LoadStatus PrepareIntroCrawl();  // pages from swscroll.raw and the crawl mesh
void PreparePlanetSphere();    // after the preparation pictures are loaded
void PrepareStarSphere();
void PrepareStarSphere2();
void PrepareStarField();
void PrepareTunnels();
void PrepareRockTable();       // the eleven RockTable entries
void PrepareRockDistances();   // the six RockBaseZ start distances
void PrepareTileWall();
void PrepareTileDelay();
// The second half's preparations that read a model report its LoadStatus.
LoadStatus PrepareThreeD();
LoadStatus PrepareTerrainStones();
void PrepareStreaks();
LoadStatus PrepareStarModel();
LoadStatus PrepareKockaluk();
LoadStatus PrepareCubeCluster();
LoadStatus PrepareLogo();
LoadStatus PrepareBelso2();
LoadStatus PrepareBelso3();
LoadStatus PrepareCubeCluster2();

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

}  // namespace qb
