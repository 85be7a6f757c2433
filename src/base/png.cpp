// PNG writer: signature, IHDR, one IDAT, IEND.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/base.h"

namespace qb {

namespace {

constexpr int kBytesPerRgb = 3;
constexpr size_t kRawBytes = (1 + size_t(kPngMaxWidth) * kBytesPerRgb) * kPngMaxHeight;  // filter byte + RGB per row
constexpr uint8_t kFilterSub = 1;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Deflate at level 1 never grows data by more than this (zlib's own bound,
// generous here so it needs no call at start-up).
constexpr size_t kCompressedCapacity = kRawBytes + kRawBytes / 1000 + 4096;

uint8_t Raw[kRawBytes];
uint8_t Compressed[kCompressedCapacity];
z_stream Stream;
bool StreamReady = false;

void PutBig32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v >> 24);
  at[1] = uint8_t(v >> 16);
  at[2] = uint8_t(v >> 8);
  at[3] = uint8_t(v);
}

bool WriteAll(int fd, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

bool WriteChunk(int fd, const char type[4], const uint8_t* data, uint32_t length) {
  uint8_t head[8];
  PutBig32(head, length);
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  if (length) crc = crc32(crc, data, length);
  uint8_t tail[4];
  PutBig32(tail, uint32_t(crc));
  return WriteAll(fd, head, 8) && (length == 0 || WriteAll(fd, data, length)) && WriteAll(fd, tail, 4);
}

// Rows with the Sub filter: each byte minus the same channel one pixel left.
// Returns the bytes written.
size_t FilterRows(const uint32_t* picture, int width, int height) {
  uint8_t* out = Raw;
  for (int y = 0; y < height; ++y) {
    *out++ = kFilterSub;
    uint8_t left[3] = {0, 0, 0};
    const uint32_t* row = picture + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const uint8_t rgb[3] = {uint8_t(row[x] >> 16), uint8_t(row[x] >> 8), uint8_t(row[x])};
      for (int c = 0; c < kBytesPerRgb; ++c) {
        *out++ = uint8_t(rgb[c] - left[c]);
        left[c] = rgb[c];
      }
    }
  }
  return size_t(out - Raw);
}

Status Failed(const char* path, const std::string& what) { return Status{kExitOutput, Shown(path) + ": " + what}; }

}  // namespace

Status WritePng(const uint32_t* picture, int width, int height, const char* path) {
  if (width < 1 || height < 1 || width > kPngMaxWidth || height > kPngMaxHeight) {
    return Failed(path, "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                            " pixels; the writer takes 1x1 to " + std::to_string(kPngMaxWidth) + "x" +
                            std::to_string(kPngMaxHeight));
  }
  if (!StreamReady) {
    if (deflateInit(&Stream, Z_BEST_SPEED) != Z_OK) return Failed(path, "cannot start zlib");
    StreamReady = true;
  } else {
    deflateReset(&Stream);
  }
  Stream.next_in = Raw;
  Stream.avail_in = uInt(FilterRows(picture, width, height));
  Stream.next_out = Compressed;
  Stream.avail_out = uInt(kCompressedCapacity);
  if (deflate(&Stream, Z_FINISH) != Z_STREAM_END) return Failed(path, "compression failed");
  const uint32_t compressedBytes = uint32_t(kCompressedCapacity - Stream.avail_out);

  uint8_t header[13];
  PutBig32(header, uint32_t(width));
  PutBig32(header + 4, uint32_t(height));
  header[8] = 8;  // bits per channel
  header[9] = kColourTypeRgb;
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace

  // A file is written beside its name and renamed when complete, so that a
  // full disk or a killed program never leaves a cut picture under the name,
  // nor costs the file it was to replace. What is not a plain file (a
  // device, a pipe, a link) is written in place.
  struct stat st {};
  const bool inPlace = ::lstat(path, &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT;
  const std::string part = inPlace ? std::string(path) : std::string(path) + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 && inPlace) return Failed(path, std::string("cannot create: ") + std::strerror(errno));
  if (fd < 0) return Failed(path, "cannot create " + Shown(part) + " to write it in: " + std::strerror(errno));
  bool ok = WriteAll(fd, kSignature, sizeof kSignature) && WriteChunk(fd, "IHDR", header, sizeof header) &&
            WriteChunk(fd, "IDAT", Compressed, compressedBytes) && WriteChunk(fd, "IEND", nullptr, 0);
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && !inPlace && ::rename(part.c_str(), path) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    if (!inPlace) ::unlink(part.c_str());
    return Failed(path, std::string("cannot write: ") + std::strerror(error));
  }
  return Status{};
}

}  // namespace qb
