// Picture sheets for looking at the pack's models: frames rendered with the
// real readers and the real 3D pipeline, laid out in a grid and saved as a
// PNG that any viewer opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace qb::mkdata::preview {

struct Sheet {
  int Columns;
  std::vector<std::vector<Pixel>> Frames;  // 320x200 each

  // Copies the WorkBuffer in as the next frame.
  void Grab();
  // Writes the frames as one RGB PNG, frames in reading order.
  bool Save(const std::string& path) const;
};

}  // namespace qb::mkdata::preview
