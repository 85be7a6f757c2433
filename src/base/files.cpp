// What every module that names or writes files shares: the escaping of a
// name in a message, the owned descriptor, and the output folder's check.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/base.h"

namespace qb {

std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7f) {
      shown += ch;
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    }
  }
  return shown;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

Status CheckOutputFolder(const std::string& file) {
  const std::string folder = FolderOf(file);
  struct stat st {};
  const std::string name = Shown(file) + ": the folder " + Shown(folder);
  if (::stat(folder.c_str(), &st) != 0)
    return Status{kExitOutput, name + (errno == ENOENT ? " does not exist" : std::string(": ") + std::strerror(errno))};
  if (!S_ISDIR(st.st_mode)) return Status{kExitOutput, name + " is not a folder"};
  return Status{};
}

}  // namespace qb
