// Objects and drawing operations that several scenes share. Each object is
// built by the preparation of the scene that introduces it.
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

}  // namespace qb
