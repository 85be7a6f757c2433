// Whole files of the pack: a folder with its parents, and bytes written in
// one go. Both fail with one line naming the path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::mkdata {

bool MakeFolder(const std::string& dir, std::string* error);

// Writes the bytes to path, replacing the file.
bool WriteFileBytes(const std::string& path, std::string_view bytes, std::string* error);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace qb::mkdata
