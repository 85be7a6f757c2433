// RGB to limited-range YUV 4:2:0 with whole-number nearest-neighbour scaling
// (and a GIF's RGB at half size and its multiples),
// done here rather than by ffmpeg's scaler so the chroma of every 2x2 block
// is that block's own mean (no filter reaches into the neighbours, which
// would smear the anaglyph's red and blue edges) and a frame crosses the pipe
// at 1.5 bytes a pixel instead of 4.
#include <algorithm>

#include "capture/capture_local.h"

namespace qb {

namespace {

constexpr int kFracBits = 16;  // coefficients are 16.16
constexpr int32_t kOne = 1 << kFracBits;
constexpr int kMaxWidth = kMaxPictureWidth * kMaxCaptureScale;

// Coefficients of R, G, B in 16.16 for Y (scaled to 219 levels) and for Cb
// and Cr (224 levels). G is what makes each row's sum exact, so white gives
// Y 235 and every grey gives Cb = Cr = 128 with no rounding left over.
struct Coefficients {
  int32_t Y[3], Cb[3], Cr[3];
};

constexpr int32_t Fixed(double v) { return int32_t(v * kOne + (v < 0 ? -0.5 : 0.5)); }

constexpr Coefficients Make(double kr, double kb) {
  const double ys = 219.0 / 255, cs = 224.0 / 255;
  Coefficients c{};
  c.Y[0] = Fixed(ys * kr);
  c.Y[2] = Fixed(ys * kb);
  c.Y[1] = Fixed(ys) - c.Y[0] - c.Y[2];
  c.Cb[0] = Fixed(-cs * kr / (2 * (1 - kb)));
  c.Cb[2] = Fixed(cs / 2);
  c.Cb[1] = -c.Cb[0] - c.Cb[2];
  c.Cr[0] = Fixed(cs / 2);
  c.Cr[2] = Fixed(-cs * kb / (2 * (1 - kr)));
  c.Cr[1] = -c.Cr[0] - c.Cr[2];
  return c;
}

constexpr Coefficients kBt601 = Make(0.299, 0.114);
constexpr Coefficients kBt709 = Make(0.2126, 0.0722);

inline uint8_t LumaOf(const Coefficients& c, Pixel p) {
  const int32_t v = c.Y[0] * PixelRed(p) + c.Y[1] * PixelGreen(p) + c.Y[2] * PixelBlue(p);
  return uint8_t((v + (16 << kFracBits) + (kOne >> 1)) >> kFracBits);
}

// Chroma of four pixels: sums of four, so two more fraction bits.
inline uint8_t ChromaOf(const int32_t k[3], int32_t r, int32_t g, int32_t b) {
  constexpr int kShift = kFracBits + 2;
  const int32_t v = k[0] * r + k[1] * g + k[2] * b;
  return uint8_t((v + (128 << kShift) + (1 << (kShift - 1))) >> kShift);
}

}  // namespace

YuvMatrix MatrixForHeight(int32_t height) { return height < 720 ? YuvMatrix::Bt601 : YuvMatrix::Bt709; }

void PictureToYuv420(const Pixel* picture, int32_t scale, YuvMatrix matrix, uint8_t* out, int32_t pictureWidth) {
  const Coefficients& c = matrix == YuvMatrix::Bt709 ? kBt709 : kBt601;
  const int width = pictureWidth * scale, height = kScreenHeight * scale;
  uint8_t* yPlane = out;
  uint8_t* cbPlane = out + size_t(width) * size_t(height);
  uint8_t* crPlane = cbPlane + size_t(width / 2) * size_t(height / 2);

  // Luma: one source row converted and widened once, then copied to the
  // other rows of its band.
  for (int sy = 0; sy < kScreenHeight; ++sy) {
    const Pixel* src = picture + sy * pictureWidth;
    uint8_t* row = yPlane + size_t(sy) * size_t(scale) * size_t(width);
    if (scale == 1) {
      for (int x = 0; x < pictureWidth; ++x) row[x] = LumaOf(c, src[x]);
      continue;
    }
    for (int x = 0; x < pictureWidth; ++x) {
      const uint8_t v = LumaOf(c, src[x]);
      for (int i = 0; i < scale; ++i) row[x * scale + i] = v;
    }
    for (int i = 1; i < scale; ++i) std::copy(row, row + width, row + size_t(i) * size_t(width));
  }

  // Chroma: each sample covers output pixels 2x..2x+1, 2y..2y+1, which are
  // source pixels x/scale; with an odd scale a block can straddle two.
  uint16_t left[kMaxWidth / 2], right[kMaxWidth / 2];
  for (int x = 0; x < width / 2; ++x) {
    left[x] = uint16_t(2 * x / scale);
    right[x] = uint16_t((2 * x + 1) / scale);
  }
  for (int y = 0; y < height / 2; ++y) {
    const Pixel* top = picture + (2 * y / scale) * pictureWidth;
    const Pixel* bottom = picture + ((2 * y + 1) / scale) * pictureWidth;
    uint8_t* cb = cbPlane + size_t(y) * size_t(width / 2);
    uint8_t* cr = crPlane + size_t(y) * size_t(width / 2);
    for (int x = 0; x < width / 2; ++x) {
      const Pixel a = top[left[x]], b = top[right[x]], d = bottom[left[x]], e = bottom[right[x]];
      const int32_t r = PixelRed(a) + PixelRed(b) + PixelRed(d) + PixelRed(e);
      const int32_t g = PixelGreen(a) + PixelGreen(b) + PixelGreen(d) + PixelGreen(e);
      const int32_t bl = PixelBlue(a) + PixelBlue(b) + PixelBlue(d) + PixelBlue(e);
      cb[x] = ChromaOf(c.Cb, r, g, bl);
      cr[x] = ChromaOf(c.Cr, r, g, bl);
    }
  }
}

void PictureToRgb24(const Pixel* picture, int32_t scale, uint8_t* out, int32_t pictureWidth) {
  const int width = GifWidth(scale, pictureWidth), height = GifHeight(scale);
  if (scale == 1) {
    // Half size: each pixel the mean of its 2x2 block, rounding half up.
    for (int y = 0; y < height; ++y) {
      const Pixel* top = picture + 2 * y * pictureWidth;
      const Pixel* bottom = top + pictureWidth;
      for (int x = 0; x < width; ++x, out += 3) {
        const Pixel a = top[2 * x], b = top[2 * x + 1], d = bottom[2 * x], e = bottom[2 * x + 1];
        out[0] = uint8_t((PixelRed(a) + PixelRed(b) + PixelRed(d) + PixelRed(e) + 2) >> 2);
        out[1] = uint8_t((PixelGreen(a) + PixelGreen(b) + PixelGreen(d) + PixelGreen(e) + 2) >> 2);
        out[2] = uint8_t((PixelBlue(a) + PixelBlue(b) + PixelBlue(d) + PixelBlue(e) + 2) >> 2);
      }
    }
    return;
  }
  // Output pixel x of the half-size picture enlarged `scale` times is source
  // pixel 2x/scale.
  for (int y = 0; y < height; ++y) {
    const Pixel* row = picture + (2 * y / scale) * pictureWidth;
    for (int x = 0; x < width; ++x, out += 3) {
      const Pixel p = row[2 * x / scale];
      out[0] = PixelRed(p);
      out[1] = PixelGreen(p);
      out[2] = PixelBlue(p);
    }
  }
}

}  // namespace qb
