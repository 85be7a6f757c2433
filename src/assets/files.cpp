// File access for every reader: where a show name such as
// "data\images\open.tga" leads on this machine, the whole-file read every
// reader starts with, the block read of the pictures, the in-memory cursor,
// and the one-line messages that name the file, what was expected and what
// was found.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "assets/assets_local.h"

namespace qb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDataComponent = "data";  // the show's name for the data folder
constexpr size_t kQuotedTextMax = 24;                // characters of file text shown in a message

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` named `component`: the exact name when it exists, else
// the first (in byte order, so the choice never depends on the directory's
// listing order) whose name matches ignoring ASCII case, else the exact name.
std::string MatchComponent(const std::string& dir, const std::string& component) {
  std::error_code ec;
  const fs::path exact = fs::path(dir) / component;
  if (fs::exists(fs::symlink_status(exact, ec))) return component;
  std::string best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (EqualsIgnoreCase(name, component) && (best.empty() || name < best)) best = std::move(name);
  }
  return best.empty() ? component : best;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Size of an open file, or -1.
int64_t FileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return size;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a resolved name for reading; a folder or a missing file is reported
// as not found, anything else with the system's reason.
Status OpenForReading(const std::string& path, FileHandle& out, int64_t* size) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (!fs::exists(st)) return StatusNotFound(path);
  if (fs::is_directory(st)) return StatusOpenFailed(path, "it is a folder, not a file");
  errno = 0;
  out.reset(std::fopen(path.c_str(), "rb"));
  if (!out) {
    if (errno == ENOENT) return StatusNotFound(path);
    return StatusOpenFailed(path, errno ? std::strerror(errno) : "unknown error");
  }
  *size = FileSize(out.get());
  if (*size < 0) return StatusOpenFailed(path, "its size cannot be read");
  return StatusOk();
}

Status OpenShowFile(std::string_view showName, std::string* path, FileHandle& out,
                        int64_t* size) {
  ResolvedName r = ResolveShowName(showName);
  if (r.Path.empty()) {
    return Status{kErrFileNotFound, std::string(showName) + ": " + r.Reason};
  }
  *path = std::move(r.Path);
  return OpenForReading(*path, out, size);
}

}  // namespace

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

Status StatusOk() { return Status{}; }

Status StatusNotFound(std::string_view file) {
  return Status{kErrFileNotFound, std::string(file) + ": file not found"};
}

Status StatusOpenFailed(std::string_view file, std::string_view reason) {
  return Status{kErrFileNotFound,
                    std::string(file) + ": cannot be opened: " + std::string(reason)};
}

Status StatusShortRead(std::string_view file, uint64_t size, uint64_t count, uint64_t offset,
                           std::string_view what) {
  std::string m = std::string(file) + ": short read: the file holds " + std::to_string(size) +
                  " bytes where " + std::to_string(count) + " were needed from offset " +
                  std::to_string(offset);
  if (!what.empty()) m += " (" + std::string(what) + ")";
  return Status{kErrShortRead, std::move(m)};
}

Status StatusSeekFailed(std::string_view file, int64_t offset, uint64_t size,
                            std::string_view what) {
  std::string m = std::string(file) + ": failed seek: offset " + std::to_string(offset);
  if (!what.empty()) m += " (" + std::string(what) + ")";
  m += offset < 0 ? " is negative" : " lies beyond the end of the file";
  m += ", which holds " + std::to_string(size) + " bytes";
  return Status{kErrSeekFailed, std::move(m)};
}

Status StatusOutOfMemory(std::string_view file, std::string_view what) {
  Status s = OutOfMemory(what);
  s.Message = std::string(file) + ": " + s.Message;
  return s;
}

Status InitMesh(MeshObject& m, uint8_t shadingMode, std::string_view file) {
  Status s = MeshInit(m, shadingMode, kFillDepthTested);
  if (!s.ok()) s.Message = std::string(file) + ": " + s.Message;
  return s;
}

Status StatusBadData(std::string_view file, std::string_view problem) {
  return Status{kErrBadData, std::string(file) + ": bad data: " + std::string(problem)};
}

std::string QuoteFileText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string q = "\"";
  for (size_t i = 0; i < text.size() && i < kQuotedTextMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      q += static_cast<char>(c);
    } else {
      q += "\\x";
      q += kHex[c >> 4];
      q += kHex[c & 15];
    }
  }
  if (text.size() > kQuotedTextMax) q += "...";
  q += '"';
  return q;
}

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------

void SetDataDir(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  Assets.DataDir = dir.empty() ? std::string(".") : std::move(dir);
}

ResolvedName ResolveShowName(std::string_view showName) {
  // Split at both separators; empty and "." components say nothing.
  std::vector<std::string> parts;
  if (showName.empty()) return {"", "an empty name, not a name inside the data folder"};
  if (showName.front() == '\\' || showName.front() == '/') {
    return {"", "an absolute name, not a name inside the data folder"};
  }
  size_t start = 0;
  while (start <= showName.size()) {
    size_t end = showName.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = showName.size();
    const std::string_view part = showName.substr(start, end - start);
    if (part == "..") return {"", "a name that leaves the data folder (\"..\")"};
    if (part.find(':') != std::string_view::npos) {
      return {"", "a drive or stream name, not a name inside the data folder"};
    }
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (parts.size() < 2 || !EqualsIgnoreCase(parts.front(), kDataComponent)) {
    return {"", "not a name inside the data folder (data\\...)"};
  }
  std::string path = Assets.DataDir;
  for (size_t i = 1; i < parts.size(); ++i) path = Join(path, MatchComponent(path, parts[i]));
  return {path, ""};
}

std::string ResolveDataPath(std::string_view showName) { return ResolveShowName(showName).Path; }

// ---------------------------------------------------------------------------
// Reads
// ---------------------------------------------------------------------------

Status ReadBlock(std::string_view showName, uint32_t skip, uint32_t count, void* dest) {
  FileBytes file;
  if (Status s = ReadWholeFile(showName, file); !s.ok()) return s;
  return ParseBlock(file.Data.get(), file.Size, file.Path, skip, count, dest);
}

Status ParseBlock(const uint8_t* data, size_t size, std::string_view displayName, uint32_t skip,
                  uint32_t count, void* dest) {
  ByteCursor c{data, size, 0, displayName};
  const uint8_t* bytes = nullptr;
  if (Status s = CursorSeek(c, skip, ""); !s.ok()) return s;
  if (Status s = CursorRead(c, count, &bytes, ""); !s.ok()) return s;
  if (count > 0) std::memcpy(dest, bytes, count);
  return StatusOk();
}

Status ReadWholeFile(std::string_view showName, FileBytes& out) {
  FileHandle f;
  int64_t size = 0;
  Status s = OpenShowFile(showName, &out.Path, f, &size);
  if (!s.ok()) return s;
  const uint64_t bytes = static_cast<uint64_t>(size);
  const std::string what = std::to_string(bytes) + " bytes to hold the file";
  if (bytes > SIZE_MAX - 1) return StatusOutOfMemory(out.Path, what);
  // One spare byte so an empty file still gets a buffer.
  out.Data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes) + 1]);
  if (!out.Data) return StatusOutOfMemory(out.Path, what);
  out.Size = std::fread(out.Data.get(), 1, static_cast<size_t>(bytes), f.get());
  if (out.Size != bytes) return StatusShortRead(out.Path, out.Size, bytes, 0, "");
  return StatusOk();
}

// ---------------------------------------------------------------------------
// In-memory cursor and record fields
// ---------------------------------------------------------------------------

Status CursorSeek(ByteCursor& c, int64_t offset, std::string_view what) {
  if (offset < 0 || static_cast<uint64_t>(offset) > c.Size) {
    return StatusSeekFailed(c.File, offset, c.Size, what);
  }
  c.Position = static_cast<size_t>(offset);
  return StatusOk();
}

Status CursorRead(ByteCursor& c, size_t count, const uint8_t** bytes, std::string_view what) {
  if (c.Size - c.Position < count) return StatusShortRead(c.File, c.Size, count, c.Position, what);
  *bytes = c.Data + c.Position;
  c.Position += count;
  return StatusOk();
}

int16_t ReadInt16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

float ReadFloat32(const uint8_t* p) {
  const uint32_t bits = static_cast<uint32_t>(ReadInt32(p));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace qb
