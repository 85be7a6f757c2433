// The data pack generator: every file the show reads, made from code.
// Output is deterministic: the same bytes on every run and machine.
#pragma once

#include <string>

namespace qb::mkdata {

// Each writer creates its folder under outDir (images/, 3d/, Sound/) and
// returns false with a one-line message naming the file on failure.
bool WritePictures(const std::string& outDir, std::string* error);
bool WriteModels(const std::string& outDir, std::string* error);
bool WriteSoundtrack(const std::string& outDir, std::string* error);

// WritePictures, and a PNG of every picture, as a viewer would show the
// file, into previewDir (left out when previewDir is empty).
bool WritePictures(const std::string& outDir, const std::string& previewDir, std::string* error);

}  // namespace qb::mkdata
