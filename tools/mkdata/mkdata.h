// The data pack generator: every file the show reads, made from code.
// Output is deterministic: the same bytes on every run and machine.
#pragma once

#include <string>

#include "base/base.h"

namespace qb::mkdata {

// Each writer creates its folder under outDir (images/, 3d/, Sound/) and
// fails with a one-line message naming the file.
Status WritePictures(const std::string& outDir);
Status WriteModels(const std::string& outDir);
Status WriteSoundtrack(const std::string& outDir);

// WritePictures, and a PNG of every picture, as a viewer would show the
// file, into previewDir (left out when previewDir is empty).
Status WritePictures(const std::string& outDir, const std::string& previewDir);

}  // namespace qb::mkdata
