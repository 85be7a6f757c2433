// Pixel conversions of the presentation, the 2x doubling and the display
// mode order. Plain memory work, no platform calls; loops run over whole rows
// with no per-pixel branches.
#include <cstring>

#include "display/display.h"

namespace qb {

namespace {

// ChooseDisplayMode maps a probed depth to a writer only when it is exactly one of these three
// values.
constexpr int kBitsTrueColour = 32;
constexpr int kBitsPacked24 = 24;
constexpr int kBitsHighColour = 16;
// Each failed probe lowers the depth by this much, so a first depth of 32 tries 32, then 24, then
// 16, and the loop stops below 16.
constexpr int kModeStepBits = 8;            // 32 -> 24 -> 16
// The probe reports the 16-bit mode's red mask. 5-6-5 puts red in bits 11 to 15, while 5-5-5 puts
// it in bits 10 to 14 with bit 15 clear, so this one bit tells them apart.
constexpr uint32_t kMaskBit15 = 0x8000;     // set in a 5-6-5 mode's red mask

// Goes through memcpy so that a 16-bit store at a byte offset needs no alignment. It writes in the
// machine's byte order.
inline void Store16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, sizeof v); }

}  // namespace

// Truncating: the low bits of each byte are dropped, no rounding, no dither.
uint16_t Pixel565(Pixel p) {
  // Example: red 0xFF, green 0x80, blue 0 gives 31 << 11 | 32 << 5 | 0 = 0xFC00.
  return uint16_t((PixelRed(p) >> 3) << 11 | (PixelGreen(p) >> 2) << 5 | PixelBlue(p) >> 3);
}

// Green keeps 5 bits like red and blue, and bit 15 stays 0.
uint16_t Pixel555(Pixel p) {
  return uint16_t((PixelRed(p) >> 3) << 10 | (PixelGreen(p) >> 3) << 5 | PixelBlue(p) >> 3);
}

// Copies row by row because the surface's pitch may be wider than width * 4 bytes.
void Present32(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitch) {
  for (int y = 0; y < kScreenHeight; ++y)
    std::memcpy(surface + size_t(y) * size_t(pitch), picture + size_t(y) * size_t(width), size_t(width) * sizeof(Pixel));
}

void PresentRgba(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitch) {
  for (int y = 0; y < kScreenHeight; ++y) {
    const Pixel* src = picture + size_t(y) * size_t(width);
    uint8_t* dst = surface + size_t(y) * size_t(pitch);
    for (int x = 0; x < width; ++x) {
      const Pixel p = src[x];
      // Swaps bytes 0 and 2 and puts 0xFF in the top byte where the depth byte was.
      const uint32_t rgba = (p >> 16 & 0xFFu) | (p & 0xFF00u) | (p & 0xFFu) << 16 | 0xFF000000u;
      std::memcpy(dst + 4 * x, &rgba, sizeof rgba);  // little-endian: R first
    }
  }
}

void Present24(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitch) {
  for (int y = 0; y < kScreenHeight; ++y) {
    const Pixel* src = picture + size_t(y) * size_t(width);
    uint8_t* dst = surface + size_t(y) * size_t(pitch);
    for (int x = 0; x < width; ++x) {
      dst[3 * x + 0] = PixelBlue(src[x]);
      dst[3 * x + 1] = PixelGreen(src[x]);
      dst[3 * x + 2] = PixelRed(src[x]);
    }
  }
}

void Present565(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitch) {
  for (int y = 0; y < kScreenHeight; ++y) {
    const Pixel* src = picture + size_t(y) * size_t(width);
    uint8_t* dst = surface + size_t(y) * size_t(pitch);
    for (int x = 0; x < width; ++x) Store16(dst + 2 * x, Pixel565(src[x]));
  }
}

void Present555(const Pixel* picture, int32_t width, uint8_t* surface, int32_t pitch) {
  for (int y = 0; y < kScreenHeight; ++y) {
    const Pixel* src = picture + size_t(y) * size_t(width);
    uint8_t* dst = surface + size_t(y) * size_t(pitch);
    for (int x = 0; x < width; ++x) Store16(dst + 2 * x, Pixel555(src[x]));
  }
}

// Chosen for a depth no writer handles and set before any mode is open, so presenting then writes
// nothing.
void PresentNone(const Pixel*, int32_t, uint8_t*, int32_t) {}

// Both copies of a row are written from the same loads, in one pass.
void DoubleToScreen(const Pixel* source, Pixel* destination) {
  // Each work pixel becomes a 2x2 block of kScreenWidth-wide rows, starting kScreenBarRows rows
  // down. Rows outside that span keep what the destination already held.
  Pixel* row = destination + kScreenBarRows * kScreenWidth;
  for (int y = 0; y < kWorkHeight; ++y) {
    // The restrict pointers promise the compiler that source and destination never overlap.
    // Callers must pass separate buffers.
    const Pixel* __restrict src = source + y * kWorkWidth;
    Pixel* __restrict upper = row;
    Pixel* __restrict lower = row + kScreenWidth;
    for (int x = 0; x < kWorkWidth; ++x) {
      const Pixel p = src[x];
      upper[2 * x] = p;
      upper[2 * x + 1] = p;
      lower[2 * x] = p;
      lower[2 * x + 1] = p;
    }
    row += 2 * kScreenWidth;
  }
}

// Takes the first depth the probe accepts. If every probe fails, depth 0 is returned and nothing
// is presented.
DisplayMode ChooseDisplayMode(int32_t firstBits, ModeProbe tryMode, void* context) {
  // Starts at 0, so a 16-bit probe that leaves the mask unset gets 5-5-5.
  uint32_t mask = 0;
  for (int32_t bits = firstBits; bits >= kBitsHighColour; bits -= kModeStepBits) {
    if (!tryMode(bits, &mask, context)) continue;
    switch (bits) {
      case kBitsTrueColour: return {bits, Present32};
      case kBitsPacked24: return {bits, Present24};
      case kBitsHighColour: return {bits, (mask & kMaskBit15) ? Present565 : Present555};
      default: return {bits, PresentNone};
    }
  }
  return {0, PresentNone};
}

}  // namespace qb
