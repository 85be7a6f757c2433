// File access for every reader: where a show name such as
// "data\images\open.tga" leads on this machine, the opening of a data file,
// the block read of the pictures, the cursor the record formats are parsed
// through, the whole-file read of the text format, and the one-line messages
// that name the file, what was expected and what was found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// What a name that is not a regular file leads to, for the refusal.
const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

// A name that leads nowhere: the file is missing, or the whole data folder.
Status Missing(const std::string& path) {
  struct stat st {};
  const std::string& dir = Assets.DataDir;
  const std::string named = Shown(dir) + ": the data folder";
  if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT)
    return Status{kErrFileNotFound, named + " does not exist (--data DIR names another)"};
  if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    return Status{kErrFileNotFound, named + " is not a folder (--data DIR names another)"};
  return StatusNotFound(path);
}

// Reads count bytes at offset; false (with *got the bytes there were) when
// the file ends first or cannot be read.
bool ReadAt(int fd, uint64_t offset, uint8_t* to, size_t count, size_t* got) {
  *got = 0;
  while (*got < count) {
    const ssize_t n = ::pread(fd, to + *got, count - *got, off_t(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    *got += size_t(n);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

Status StatusOk() { return Status{}; }

Status StatusNotFound(std::string_view file) { return Status{kErrFileNotFound, Shown(file) + ": file not found"}; }

Status StatusOpenFailed(std::string_view file, std::string_view reason) {
  return Status{kErrFileNotFound, Shown(file) + ": cannot be opened: " + std::string(reason)};
}

Status StatusShortRead(std::string_view file, uint64_t size, uint64_t count, uint64_t offset,
                           std::string_view what) {
  std::string m = Shown(file) + ": short read: the file holds " + std::to_string(size) +
                  " bytes where " + std::to_string(count) + " were needed from offset " +
                  std::to_string(offset);
  if (!what.empty()) m += " (" + std::string(what) + ")";
  return Status{kErrShortRead, std::move(m)};
}

Status StatusSeekFailed(std::string_view file, int64_t offset, uint64_t size,
                            std::string_view what) {
  std::string m = Shown(file) + ": failed seek: offset " + std::to_string(offset);
  if (!what.empty()) m += " (" + std::string(what) + ")";
  if (offset < 0) {
    m += " lies before the start of the file";
  } else {
    m += " lies beyond the end of the file, which holds " + std::to_string(size) + " bytes";
  }
  return Status{kErrSeekFailed, std::move(m)};
}

Status StatusOutOfMemory(std::string_view file, std::string_view what) {
  Status s = OutOfMemory(what);
  s.Message = Shown(file) + ": " + s.Message;
  return s;
}

Status InitMesh(MeshObject& m, uint8_t shadingMode, std::string_view file) {
  Status s = MeshInit(m, shadingMode, kFillDepthTested);
  if (!s.ok()) s.Message = Shown(file) + ": " + s.Message;
  return s;
}

Status StatusBadData(std::string_view file, std::string_view problem) {
  return Status{kErrBadData, Shown(file) + ": bad data: " + std::string(problem)};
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

Status OpenDataFile(std::string_view showName, DataFile& out) {
  ++Assets.FilesRead;
  ResolvedName r = ResolveShowName(showName);
  if (r.Path.empty()) return Status{kErrFileNotFound, Shown(showName) + ": " + r.Reason};
  out.Path = std::move(r.Path);
  // Not blocking: a named pipe opens at once, and is refused below.
  out.Fd = UniqueFd(::open(out.Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!out.Fd.Valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return Missing(out.Path);
    return StatusOpenFailed(out.Path, std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(out.Fd.Get(), &st) != 0) return StatusOpenFailed(out.Path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return StatusOpenFailed(out.Path, KindOfFile(st.st_mode));
  out.Size = uint64_t(st.st_size);
  return StatusOk();
}

Status ReadBlock(std::string_view showName, uint32_t skip, uint32_t count, void* dest) {
  DataFile file;
  if (Status s = OpenDataFile(showName, file); !s.ok()) return s;
  if (skip > file.Size) return StatusSeekFailed(file.Path, skip, file.Size, "");
  if (file.Size - skip < count) return StatusShortRead(file.Path, file.Size, count, skip, "");
  // Only the block: the rest of a file however large is never read.
  size_t got = 0;
  if (!ReadAt(file.Fd.Get(), skip, static_cast<uint8_t*>(dest), count, &got))
    return StatusShortRead(file.Path, skip + got, count, skip, "");
  return StatusOk();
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
  DataFile file;
  if (Status s = OpenDataFile(showName, file); !s.ok()) return s;
  out.Path = file.Path;
  const std::string what = std::to_string(file.Size) + " bytes to hold the file";
  if (file.Size > SIZE_MAX - 1) return StatusOutOfMemory(out.Path, what);
  // One spare byte so an empty file still gets a buffer.
  out.Data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(file.Size) + 1]);
  if (!out.Data) return StatusOutOfMemory(out.Path, what);
  ReadAt(file.Fd.Get(), 0, out.Data.get(), static_cast<size_t>(file.Size), &out.Size);
  if (out.Size != file.Size) return StatusShortRead(out.Path, out.Size, file.Size, 0, "");
  return StatusOk();
}

// ---------------------------------------------------------------------------
// Cursor and record fields
// ---------------------------------------------------------------------------

ByteCursor FileCursor(const DataFile& file, FileWindow& window) {
  window = FileWindow{file.Fd.Get(), 0, {}};
  return ByteCursor{nullptr, size_t(std::min<uint64_t>(file.Size, SIZE_MAX)), 0, file.Path, &window};
}

Status CursorSeek(ByteCursor& c, int64_t offset, std::string_view what) {
  if (offset < 0 || static_cast<uint64_t>(offset) > c.Size) {
    return StatusSeekFailed(c.File, offset, c.Size, what);
  }
  c.Position = static_cast<size_t>(offset);
  return StatusOk();
}

namespace {

// Has the window hold `count` bytes from `position` on (the caller has
// checked that the file does); false when the file gave fewer.
bool FillWindow(FileWindow& w, size_t fileSize, size_t position, size_t count) {
  if (position >= w.Start && position - w.Start + count <= w.Bytes.size()) return true;
  const size_t take = std::max(count, std::min(kCursorWindowBytes, fileSize - position));
  w.Bytes.resize(take);
  w.Start = position;
  size_t got = 0;
  ReadAt(w.Fd, w.Start, w.Bytes.data(), take, &got);
  w.Bytes.resize(got);
  return got >= count;
}

}  // namespace

Status CursorRead(ByteCursor& c, size_t count, const uint8_t** bytes, std::string_view what) {
  if (c.Size - c.Position < count) return StatusShortRead(c.File, c.Size, count, c.Position, what);
  if (c.Window) {
    FileWindow& w = *c.Window;
    // A file that shrank after it was opened.
    if (!FillWindow(w, c.Size, c.Position, count)) return StatusShortRead(c.File, w.Start + w.Bytes.size(), count, c.Position, what);
    *bytes = w.Bytes.data() + (c.Position - w.Start);
  } else {
    *bytes = c.Data + c.Position;
  }
  c.Position += count;
  return StatusOk();
}

bool CursorFind(ByteCursor& c, uint8_t terminator, size_t limit, size_t* length) {
  const size_t span = std::min(limit, c.Size - c.Position);
  size_t looked = 0;
  while (looked < span) {
    const size_t at = c.Position + looked;
    const size_t piece = std::min(span - looked, kCursorWindowBytes);
    const uint8_t* bytes = c.Data + at;
    if (c.Window) {
      if (!FillWindow(*c.Window, c.Size, at, piece)) break;
      bytes = c.Window->Bytes.data() + (at - c.Window->Start);
    }
    if (const void* found = std::memchr(bytes, terminator, piece)) {
      *length = looked + size_t(static_cast<const uint8_t*>(found) - bytes);
      return true;
    }
    looked += piece;
  }
  *length = looked;
  return false;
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
