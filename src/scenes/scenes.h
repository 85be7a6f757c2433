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

}  // namespace qb
