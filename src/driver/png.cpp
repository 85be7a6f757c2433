// PNG writer: signature, IHDR, one IDAT, IEND.
#include "driver/png.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace qb {

namespace {

constexpr int kBytesPerRgb = 3;
// Each row holds one filter-type byte and then three bytes per pixel, so a width of 640 gives 1 +
// 640 * 3 = 1921 bytes per row.
constexpr size_t kRowBytes = 1 + kScreenWidth * kBytesPerRgb;  // filter byte + RGB
constexpr size_t kRawBytes = kRowBytes * kScreenHeight;
constexpr uint8_t kFilterSub = 1;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Deflate at level 1 never grows data by more than this (zlib's own bound,
// generous here so it needs no call at start-up).
constexpr size_t kCompressedCapacity = kRawBytes + kRawBytes / 1000 + 4096;

// Raw, Compressed and Stream are shared by every call, so WritePng is not reentrant. StreamReady
// records that deflateInit succeeded, so that later calls only reset the stream.
uint8_t Raw[kRawBytes];
uint8_t Compressed[kCompressedCapacity];
z_stream Stream;
bool StreamReady = false;

// PNG stores lengths, sizes and CRCs most significant byte first. For example, 640 becomes 00 00
// 02 80.
void PutBig32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v >> 24);
  at[1] = uint8_t(v >> 16);
  at[2] = uint8_t(v >> 8);
  at[3] = uint8_t(v);
}

// Loops because write may accept fewer bytes than asked for. On EINTR it retries. Any other error,
// or a write of zero bytes, returns false and leaves errno as that write set it.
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
  // The CRC covers the four type bytes and the data but not the length. An empty chunk such as
  // IEND gets the CRC of its type alone.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  if (length) crc = crc32(crc, data, length);
  uint8_t tail[4];
  PutBig32(tail, uint32_t(crc));
  return WriteAll(fd, head, 8) && (length == 0 || WriteAll(fd, data, length)) && WriteAll(fd, tail, 4);
}

// Rows with the Sub filter: each byte minus the same channel one pixel left.
void FilterRows(const Pixel* picture) {
  for (int y = 0; y < kScreenHeight; ++y) {
    uint8_t* out = Raw + size_t(y) * kRowBytes;
    *out++ = kFilterSub;
    // Left starts at zero on every row, so the first pixel's bytes are stored unchanged.
    // Differences wrap modulo 256: reds 5 then 3 store 5 then 254.
    uint8_t left[3] = {0, 0, 0};
    const Pixel* row = picture + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t rgb[3] = {PixelRed(row[x]), PixelGreen(row[x]), PixelBlue(row[x])};
      for (int c = 0; c < kBytesPerRgb; ++c) {
        *out++ = uint8_t(rgb[c] - left[c]);
        left[c] = rgb[c];
      }
    }
  }
}

}  // namespace

bool WritePng(const Pixel* picture, const char* path, std::string& error) {
  if (!StreamReady) {
    if (deflateInit(&Stream, Z_BEST_SPEED) != Z_OK) {
      error = "cannot start zlib";
      return false;
    }
    StreamReady = true;
  } else {
    deflateReset(&Stream);
  }
  FilterRows(picture);
  Stream.next_in = Raw;
  Stream.avail_in = uInt(kRawBytes);
  Stream.next_out = Compressed;
  Stream.avail_out = uInt(kCompressedCapacity);
  // The whole input and the whole output buffer go in one Z_FINISH call. Any result other than
  // Z_STREAM_END fails before a file is created.
  if (deflate(&Stream, Z_FINISH) != Z_STREAM_END) {
    error = std::string(path) + ": compression failed";
    return false;
  }
  const uint32_t compressedBytes = uint32_t(kCompressedCapacity - Stream.avail_out);

  uint8_t header[13];
  PutBig32(header, kScreenWidth);
  PutBig32(header + 4, kScreenHeight);
  header[8] = 8;  // bits per channel
  header[9] = kColourTypeRgb;
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace

  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::string(path) + ": cannot create: " + std::strerror(errno);
    return false;
  }
  const bool ok = WriteAll(fd, kSignature, sizeof kSignature) && WriteChunk(fd, "IHDR", header, sizeof header) &&
                  WriteChunk(fd, "IDAT", Compressed, compressedBytes) && WriteChunk(fd, "IEND", nullptr, 0);
  // Errno is saved before close can change it. A failed close after good writes reports close's
  // errno, and a failed write reports the saved one.
  const int saved = errno;
  if (::close(fd) != 0 || !ok) {
    error = std::string(path) + ": cannot write: " + std::strerror(ok ? errno : saved);
    return false;
  }
  return true;
}

}  // namespace qb
