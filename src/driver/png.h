// A small PNG writer for the presented 640x480 pictures: 8-bit RGB, the Sub
// filter, zlib at its fastest level. All its buffers are static and the zlib
// stream is reset, not rebuilt, between pictures, so writing a frame
// allocates nothing.
#pragma once

#include <string>

#include "raster/raster.h"

namespace qb {

// Writes picture (depth bytes dropped) to path; false with a one-line message.
bool WritePng(const Pixel* picture, const char* path, std::string& error);

}  // namespace qb
