// Whole files of the pack: a folder with its parents, and bytes written in
// one go. Both fail with kExitOutput and one line naming the path; the
// generator's other steps fail the same way (PackFailure).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"

namespace qb::mkdata {

// A failure of the generator: the pack cannot be written as it should be.
inline Status PackFailure(std::string message) { return Status{kExitOutput, std::move(message)}; }

Status MakeFolder(const std::string& dir);

// Writes the bytes to path, replacing the file.
Status WriteFileBytes(const std::string& path, std::string_view bytes);
Status WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qb::mkdata
