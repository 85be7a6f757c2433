// Stored-block PNG: zlib with uncompressed deflate blocks, so no library is needed.
#include "preview_support.h"

#include <array>
#include <cstdio>

namespace qb::mkdata::preview {

namespace {

constexpr int kMaxStoredBlock = 65535;  // bytes in one uncompressed deflate block
constexpr int kFrameGap = 4;            // grey pixels between frames of a sheet
constexpr uint8_t kGapGrey = 96;

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBig32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBig32(png, Crc32(body.data(), body.size()));
}

}  // namespace

void Sheet::Grab() {
  const Pixel* w = Raster.WorkBuffer;
  Frames.emplace_back(w, w + kWorkPixels);
}

bool Sheet::Save(const std::string& path) const {
  const int count = static_cast<int>(Frames.size());
  const int rows = (count + Columns - 1) / Columns;
  const int width = Columns * kWorkWidth + (Columns - 1) * kFrameGap;
  const int height = rows * kWorkHeight + (rows - 1) * kFrameGap;
  std::vector<uint8_t> raw;  // filter byte, then RGB per row
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * width));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const int col = x / (kWorkWidth + kFrameGap), fx = x % (kWorkWidth + kFrameGap);
      const int row = y / (kWorkHeight + kFrameGap), fy = y % (kWorkHeight + kFrameGap);
      const int f = row * Columns + col;
      if (fx >= kWorkWidth || fy >= kWorkHeight || f >= count) {
        raw.insert(raw.end(), {kGapGrey, kGapGrey, kGapGrey});
        continue;
      }
      const Pixel p = Frames[f][fy * kWorkWidth + fx];
      raw.insert(raw.end(), {PixelRed(p), PixelGreen(p), PixelBlue(p)});
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;  // Adler-32
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t at = 0; at < raw.size(); at += kMaxStoredBlock) {
    const size_t n = std::min<size_t>(kMaxStoredBlock, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
  }
  PutBig32(z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace qb::mkdata::preview
