// Byte encoders and file writers for the pack's picture formats.
#include "image_writers.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qb::mkdata {

namespace {

// TGA header fields (offsets into the 18-byte header).
constexpr int kTgaImageType = 2;
constexpr int kTgaWidth = 12;
constexpr int kTgaHeight = 14;
constexpr int kTgaPixelDepth = 16;
constexpr int kTgaDescriptor = 17;
constexpr uint8_t kTgaTypeTrueColor = 2;
constexpr uint8_t kTgaTypeGrey = 3;
constexpr uint8_t kTgaAttributeBits32 = 8;  // the fourth byte, bottom-left origin (bit 5 clear)
constexpr int kBitsPerByte = 8;

// Builds the 18 header bytes all zero, so the ID, colour map and origin fields stay zero, and
// fills in type, size, depth and descriptor. Width and height go in little-endian, low byte first:
// width 640 (0x280) is stored as 0x80, 0x02. Only the low 16 bits of each are kept.
std::vector<uint8_t> TgaHeader(int width, int height, uint8_t type, uint8_t bitsPerPixel,
                               uint8_t descriptor) {
  std::vector<uint8_t> h(kTgaHeaderBytes, 0);
  h[kTgaImageType] = type;
  h[kTgaWidth] = uint8_t(width);
  h[kTgaWidth + 1] = uint8_t(width >> kBitsPerByte);
  h[kTgaHeight] = uint8_t(height);
  h[kTgaHeight + 1] = uint8_t(height >> kBitsPerByte);
  h[kTgaPixelDepth] = bitsPerPixel;
  h[kTgaDescriptor] = descriptor;
  return h;
}

// Carries libpng's error text from PngError back to WritePng through the error pointer passed to
// png_create_write_struct.
struct PngWriteState {
  std::string Message;
};

// libpng error handlers must not return, so this records the message and jumps back to the setjmp
// in WritePng, which turns it into a failure.
void PngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
  state->Message = message;
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors end the write.
void PngWarning(png_structp, png_const_charp) {}

// rows: top row first, stride bytes each.
Status WritePng(const std::string& path, int width, int height, int colorType, int stride,
                const uint8_t* data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return PackFailure(path + ": cannot create: " + std::strerror(errno));
  PngWriteState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return PackFailure(path + ": out of memory for the PNG encoder");
  }
  // setjmp returns zero when first set. It returns nonzero when PngError jumps back from any later
  // libpng call; that path frees the encoder, closes the file and reports the saved message.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return PackFailure(path + ": PNG encoder: " + state.Message);
  }
  png_init_io(png, f);
  // 8 bits per channel. colorType sets the channel count (1 for grey, 3 for RGB), so stride must
  // be at least width times that.
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kBitsPerByte, colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Row y starts y * stride bytes in: RGB with width 100 has stride 300, so row 2 starts at byte
    // 600.
    png_write_row(png, const_cast<png_bytep>(data + size_t(y) * size_t(stride)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes buffered bytes, so a write error can first show up here.
  if (std::fclose(f) != 0) return PackFailure(path + ": write failed: " + std::strerror(errno));
  return Status{};
}

}  // namespace

std::vector<uint8_t> EncodeTga32(const ColorImage& image) {
  std::vector<uint8_t> out = TgaHeader(image.Width, image.Height, kTgaTypeTrueColor, 32,
                                       kTgaAttributeBits32);
  out.reserve(out.size() + image.Pixels.size() * sizeof(Pixel));
  // TGA rows are stored from the bottom up to match the bottom-left origin, so the loop walks y
  // downward. Each pixel is written as blue, green, red, then the fourth byte.
  for (int y = image.Height - 1; y >= 0; --y) {
    for (int x = 0; x < image.Width; ++x) {
      const Pixel p = image.Pixels[size_t(y) * size_t(image.Width) + size_t(x)];
      out.push_back(PixelBlue(p));
      out.push_back(PixelGreen(p));
      out.push_back(PixelRed(p));
      out.push_back(PixelDepth(p));
    }
  }
  return out;
}

std::vector<uint8_t> EncodeTga8(const GreyImage& image) {
  std::vector<uint8_t> out = TgaHeader(image.Width, image.Height, kTgaTypeGrey, 8, 0);
  out.reserve(out.size() + image.Pixels.size());
  for (int y = image.Height - 1; y >= 0; --y) {
    // Grey rows are Width bytes with no padding, so each row is copied whole.
    const uint8_t* row = image.Pixels.data() + size_t(y) * size_t(image.Width);
    out.insert(out.end(), row, row + image.Width);
  }
  return out;
}

// Returns a copy of the pixel bytes unchanged.
std::vector<uint8_t> EncodeRaw(const GreyImage& image) { return image.Pixels; }

std::vector<uint8_t> EncodePpm(const ColorImage& image) {
  const std::string header =
      "P6\n" + std::to_string(image.Width) + " " + std::to_string(image.Height) + "\n255\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  // PPM rows stay top row first with no flip. Each pixel takes 3 bytes and its fourth byte is left
  // out.
  out.reserve(out.size() + image.Pixels.size() * 3);
  for (const Pixel p : image.Pixels) {
    out.push_back(PixelRed(p));
    out.push_back(PixelGreen(p));
    out.push_back(PixelBlue(p));
  }
  return out;
}

Status WritePngGrey(const std::string& path, const GreyImage& image) {
  // One byte per pixel, so the stride equals the width.
  return WritePng(path, image.Width, image.Height, PNG_COLOR_TYPE_GRAY, image.Width, image.Pixels.data());
}

Status WritePngColor(const std::string& path, const ColorImage& image) {
  // Pixel holds its bytes as blue, green, red, fourth, but PNG RGB needs red, green, blue. The
  // pixels are repacked into this buffer, which lives until WritePng returns.
  std::vector<uint8_t> rgb;
  rgb.reserve(image.Pixels.size() * 3);
  for (const Pixel p : image.Pixels) {
    rgb.push_back(PixelRed(p));
    rgb.push_back(PixelGreen(p));
    rgb.push_back(PixelBlue(p));
  }
  return WritePng(path, image.Width, image.Height, PNG_COLOR_TYPE_RGB, image.Width * 3, rgb.data());
}

}  // namespace qb::mkdata
