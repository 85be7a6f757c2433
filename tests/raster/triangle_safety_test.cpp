// DrawTriangle must neither fault nor write outside its target for any
// vertex values. Random and extreme triples in every span mode, into targets
// with a guard band on both sides; meant to run under the sanitizers too.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "raster/raster.h"

namespace qb {
namespace {

constexpr Pixel kGuard = 0xDEADBEEFu;
constexpr int kGuardPixels = 4096;

const int32_t kExtremes[] = {
    INT32_MIN, INT32_MIN + 1, -65537, -65536, -32769, -32768, -32767, -1, 0, 1, 199, 200,
    319,       320,           32767,  32768,  65535,  65536,  65537,  INT32_MAX - 1, INT32_MAX};

struct Target {
  int32_t width, height;
  std::vector<Pixel> storage;
  Pixel* pixels() { return storage.data() + kGuardPixels; }
};

Target MakeTarget(int32_t width, int32_t height) {
  Target t{width, height, std::vector<Pixel>(size_t(width) * height + 2 * kGuardPixels, kGuard)};
  for (int i = 0; i < width * height; ++i) t.pixels()[i] = MakePixel(1, 2, 3, uint8_t(i * 37));
  return t;
}

void ExpectGuardsIntact(const Target& t) {
  const size_t inside = size_t(t.width) * t.height;
  for (size_t i = 0; i < kGuardPixels; ++i) {
    ASSERT_EQ(t.storage[i], kGuard) << "before the target, " << kGuardPixels - i;
    ASSERT_EQ(t.storage[kGuardPixels + inside + i], kGuard) << "after the target, " << i;
  }
}

class TriangleSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    RasterInit();
    texture_.resize(kTexturePixels);  // exactly 256x256: a stray texel read trips the sanitizer
    for (int i = 0; i < kTexturePixels; ++i) texture_[i] = Pixel(i) * 2654435761u;
    Raster.CurrentTexture = texture_.data();
  }

  int32_t Coordinate(int32_t extent) {
    switch (rng_() % 5) {
      case 0: return int32_t(rng_() % uint32_t(extent + 128)) - 64;  // around the target
      case 1: return int32_t(rng_() % 80001) - 40000;                 // beyond 16 bits
      case 2: return kExtremes[rng_() % std::size(kExtremes)];
      case 3: return int32_t(rng_());                                 // anything
      default: return int32_t(rng_() % 131073) - 65536;
    }
  }

  ScreenVertex RandomVertex(const Target& t) {
    ScreenVertex v{};
    v.X = Coordinate(t.width);
    v.Y = Coordinate(t.height);
    uint8_t* bytes = &v.U;
    for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(rng_());
    return v;
  }

  void RandomSpanMode() {
    const uint8_t mode = rng_() % 8 == 0 ? uint8_t(rng_()) : uint8_t(rng_() % 3);
    SelectSpanMode(mode, rng_() & 1, rng_() & 1, rng_() & 1);
  }

  std::mt19937 rng_{20240517u};
  std::vector<Pixel> texture_;
};

TEST_F(TriangleSafety, RandomAndExtremeTriplesStayInsideTheTarget) {
  struct Size { int32_t width, height, triangles; };
  const Size sizes[] = {{320, 200, 3000}, {61, 37, 30000}, {1, 1, 3000}, {7, 300, 5000}};
  for (const Size& s : sizes) {
    Target t = MakeTarget(s.width, s.height);
    SetRenderTarget(s.width, s.height, t.pixels());
    for (int i = 0; i < s.triangles; ++i) {
      RandomSpanMode();
      ScreenVertex p = RandomVertex(t), q = RandomVertex(t), r = RandomVertex(t);
      // Some slivers and shared coordinates: nearly parallel edges give huge gradients.
      if (i % 7 == 0) {
        q.X = int32_t(uint32_t(p.X) + rng_() % 3 - 1);
        r.Y = int32_t(uint32_t(p.Y) + rng_() % 70000);
      }
      if (i % 11 == 0) r.Y = q.Y;
      DrawTriangle(p, q, r);
    }
    ExpectGuardsIntact(t);
  }
}

// Triples chosen for the arithmetic corners: x steps of -2^31, row counts
// that a 16-bit difference would turn into 0 or -1, x-step differences of 0
// and +-1, the most negative coordinates.
TEST_F(TriangleSafety, ArithmeticCornerCasesStayInsideTheTarget) {
  auto v = [](int32_t x, int32_t y, uint8_t u = 0) {
    return ScreenVertex{x, y, u, uint8_t(~u), 0, 0, 255, 128, 0, 0};
  };
  struct Case { ScreenVertex p, q, r; };
  const Case cases[] = {
      {v(0, 0), v(-32768, 1), v(32767, 1)},
      {v(32767, 0), v(-32768, 1, 255), v(0, 2)},
      {v(0, 0), v(-32768, 65535), v(100, 65535)},
      {v(10, 0), v(20, 65536), v(10, 65536)},
      {v(10, -65536), v(300, 0), v(10, 65536)},
      {v(0, 0, 0), v(1, 65536, 255), v(0, 65537, 128)},  // x steps 0 and 0 or -1 apart
      {v(0, 0, 255), v(-1, 65536, 0), v(0, 65536)},
      {v(5, INT32_MIN), v(300, INT32_MIN), v(5, INT32_MAX)},
      {v(INT32_MIN, INT32_MIN), v(INT32_MAX, 0), v(INT32_MIN, INT32_MAX)},
      {v(-32768, -1), v(32767, 0), v(-32768, 1)},
      {v(0, 199), v(319, 199), v(160, 200)},
      {v(160, -1), v(0, 0), v(319, 0)},
  };
  Target t = MakeTarget(320, 200);
  SetRenderTarget(320, 200, t.pixels());
  for (uint8_t mode = 0; mode < 24; ++mode) {
    SelectSpanMode(mode / 8, mode & 4, mode & 2, mode & 1);
    for (const Case& c : cases) {
      DrawTriangle(c.p, c.q, c.r);
      DrawTriangle(c.r, c.q, c.p);
      DrawTriangle(c.q, c.p, c.r);
    }
  }
  ExpectGuardsIntact(t);
}

TEST_F(TriangleSafety, NothingDrawnWithoutATargetOrTexture) {
  ScreenVertex p{}, q{}, r{};
  q.X = 100, r.Y = 100;
  DrawTriangle(p, q, r);  // RasterInit leaves no target
  Target t = MakeTarget(320, 200);
  const std::vector<Pixel> before = t.storage;
  SetRenderTarget(320, 200, t.pixels());
  Raster.CurrentTexture = nullptr;
  DrawTriangle(p, q, r);
  EXPECT_EQ(t.storage, before);
}

}  // namespace
}  // namespace qb
