// Objects and drawing operations that several scenes share. Each object is
// built by the preparation of the scene that introduces it.
//
// Below them, the frame-to-frame state of the first half's scenes: one
// instance per scene file, rebuilt by that scene's preparation, declared here
// so that tests can read it.
#pragma once

#include <cstdint>

#include "raster/raster.h"
#include "render3d/render3d.h"

namespace qb {

struct SharedObjects {
  MeshObject StarSphere;    // star sky: 3001 points, dimness in Normals[n].X
  MeshObject PlanetSphere;  // the turning planet
  MeshObject StarField;     // flat field of 3001 points, z 30..285
  MeshObject StarSphere2;   // second star sky of the credits and closing cubes
};
extern SharedObjects Shared;

enum StarChannels : uint8_t { kStarRed = 1, kStarBlue = 2 };

// Sets the pixel's depth byte to 255, then saturating-adds brightness into the
// chosen colour channels (red first). Points outside 320x200 are skipped.
void StarPixel(int32_t x, int32_t y, uint8_t brightness, uint8_t channels);
// Bresenham line of a whole Pixel value, clipped to the viewport.
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Pixel colour, Pixel* buffer);
// Green byte of every inner pixel := sum of its eight neighbours' green div 8, in place.
void GreenGlow(Pixel* buffer);

// ---------------------------------------------------------------------------
// Shared numbers
// ---------------------------------------------------------------------------

// Degrees to radians for the scenes' own sines (sphere and tube rings, the
// callout slide): the same factor as the point rotations use.
constexpr double kDegreesToRadians = 3.141592654 / 180.0;

constexpr int kStarCount = 3001;     // points of StarSphere and StarField
constexpr float kSkyNearZ = 30;      // sky stars at or nearer than this camera-space z are skipped
constexpr float kFieldNearZ = 30;    // field depth of the brightest star; a flying star below it wraps

// StarSphere's Vertices := its BaseVertices turned about the Origin by the
// SceneAngles, Z first, then Y, then X.
void SpinStarSphere();

// Brightness of a field star at depth z (30 brightest .. 285 darkest):
// 255 - (z - 30) to the nearest integer (ties to even), held inside 0..255 so
// that a star that has just wrapped past 285 never reaches StarPixel negative.
uint8_t FieldStarBrightness(float z);

// ---------------------------------------------------------------------------
// First-half scene state
// ---------------------------------------------------------------------------

constexpr int kCrawlPageCount = 4;

struct IntroCrawlState {
  Pixel* Pages[kCrawlPageCount];  // TextureTable slots 0..3, red = brightness, mirrored
  MeshObject Mesh;                // 5 grids of 81 vertices, 512 page triangles, the floor quad
};
extern IntroCrawlState IntroCrawl;

// The planet pair of the callout is drawn shifted on screen; the stereo
// content callback reads the shift from here.
struct TargetCalloutState {
  int32_t PlanetShiftX;  // pixels
  int32_t PlanetShiftY;
};
extern TargetCalloutState TargetCallout;

struct TunnelState {
  MeshObject Left;   // transformed once at load time with the left-eye camera
  MeshObject Right;  // the same tube, right-eye camera
};
extern TunnelState Tunnels;

constexpr int kRockTableSize = 11;  // entries drawn at load time; 0..5 are used
constexpr int kRockSlots = 6;       // rocks on screen (five, six from tick 6500)

struct RockEntry {
  float DriftX, DriftY;       // sideways offset of the rock
  float SpinX, SpinY, SpinZ;  // degrees per tick
};

struct RockFieldState {
  RockEntry Table[kRockTableSize];
  float BaseZ[kRockSlots];  // start distance, pushed back on every recycling
  float Z[kRockSlots];      // distance in the current frame
};
extern RockFieldState RockField;

constexpr int kTileColumns = 16;
constexpr int kTileRows = 10;

struct TilesState {
  MeshObject Wall;                          // 160 unit tiles textured with the ScreenTexture
  double Delay[kTileRows][kTileColumns];    // distance of each tile from the wall's centre
};
extern TilesState Tiles;

}  // namespace qb
