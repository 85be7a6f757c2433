// Sheets laid out frame by frame and written with the pack's PNG writer.
#include "preview_support.h"

#include <algorithm>

#include "image_writers.h"

namespace qb::mkdata::preview {

namespace {

constexpr int kFrameGap = 4;  // grey pixels between frames of a sheet
constexpr uint8_t kGapGrey = 96;

}  // namespace

// Grab copies kWorkPixels pixels out of Raster.WorkBuffer, so frames already grabbed keep their
// picture when the next one is rendered.
void Sheet::Grab() {
  const Pixel* w = Raster.WorkBuffer;
  Frames.emplace_back(w, w + kWorkPixels);
}

bool Sheet::Save(const std::string& path) const {
  const int count = static_cast<int>(Frames.size());
  // Rounds up: 5 frames in 4 columns need 2 rows.
  const int rows = (count + Columns - 1) / Columns;
  ColorImage sheet;
  sheet.Width = Columns * kWorkWidth + (Columns - 1) * kFrameGap;
  sheet.Height = rows * kWorkHeight + (rows - 1) * kFrameGap;
  // Everything starts grey, so the gaps and any empty cells in the last row stay grey.
  sheet.Pixels.assign(static_cast<size_t>(sheet.Width) * sheet.Height,
                      MakePixel(kGapGrey, kGapGrey, kGapGrey, 0));
  for (int f = 0; f < count; ++f) {
    // With 4 columns, frame 5 lands in column 1 of row 1; each step spans one frame plus a gap.
    const int left = (f % Columns) * (kWorkWidth + kFrameGap);
    const int top = (f / Columns) * (kWorkHeight + kFrameGap);
    for (int y = 0; y < kWorkHeight; ++y) {
      const Pixel* row = Frames[f].data() + y * kWorkWidth;
      std::copy(row, row + kWorkWidth, sheet.Pixels.begin() + (top + y) * sheet.Width + left);
    }
  }
  return WritePngColor(path, sheet).ok();
}

}  // namespace qb::mkdata::preview
