// Folders and whole-file writes for every part of the pack.
#include "pack_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qb::mkdata {

Status MakeFolder(const std::string& dir) {
  std::error_code ec;
  // Existing folders are not an error, and missing parents are created too; failures come back
  // through ec instead of an exception.
  std::filesystem::create_directories(dir, ec);
  if (ec) return PackFailure(dir + ": cannot create the folder: " + ec.message());
  return Status{};
}

Status WriteFileBytes(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return PackFailure(path + ": cannot create: " + std::strerror(errno));
  // An empty input skips fwrite but still leaves an empty file, because fopen with "wb" has
  // already created or truncated it.
  const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  // fclose is called even after a short write so the handle is never leaked; its result counts
  // because buffered bytes are only flushed at close.
  const bool closed = std::fclose(f) == 0;
  if (written != bytes.size() || !closed) {
    return PackFailure(path + ": write failed after " + std::to_string(written) + " of " +
                       std::to_string(bytes.size()) + " bytes: " + std::strerror(errno));
  }
  return Status{};
}

Status WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The vector's bytes are viewed as chars in place, and the string_view overload does the
  // writing.
  return WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace qb::mkdata
