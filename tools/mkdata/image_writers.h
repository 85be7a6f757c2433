// The picture formats of the data pack, as byte encoders and file writers:
// 32-bit and 8-bit TGA with a real 18-byte header (bottom row first), raw
// grey bytes, binary PPM, and PNG for the previews.
//
// Images are held top row first; the encoders turn them into file order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack_files.h"
#include "raster/raster.h"

namespace qb::mkdata {

// One grey byte per pixel, row y at y * Width.
struct GreyImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

// One Pixel per pixel (memory bytes blue, green, red, fourth), row y at y * Width.
struct ColorImage {
  int Width = 0;
  int Height = 0;
  std::vector<Pixel> Pixels;
};

constexpr int kTgaHeaderBytes = 18;

// TGA image type 2 (true colour), 32 bits per pixel, 8 attribute bits,
// origin bottom left; pixels as blue, green, red, fourth byte.
std::vector<uint8_t> EncodeTga32(const ColorImage& image);
// TGA image type 3 (grey), 8 bits per pixel, origin bottom left.
std::vector<uint8_t> EncodeTga8(const GreyImage& image);
// The grey bytes as they are, top row first, no header.
std::vector<uint8_t> EncodeRaw(const GreyImage& image);
// "P6\n<w> <h>\n255\n" then red, green, blue per pixel, top row first: the
// one header spelling the show's PPM reader accepts (one space, line feeds).
std::vector<uint8_t> EncodePpm(const ColorImage& image);

// 8-bit grey or RGB PNG, top row first (previews only; not part of the pack).
Status WritePngGrey(const std::string& path, const GreyImage& image);
Status WritePngColor(const std::string& path, const ColorImage& image);

}  // namespace qb::mkdata
