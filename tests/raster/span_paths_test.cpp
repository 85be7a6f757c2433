// The vector span kernels against the scalar reference: every path this
// build and processor can run draws exactly the reference's pixels, for each
// pixel rule, on hand-picked triangles, on random ones and on random halves
// given to the kernels directly; passing over triangles that draw nothing
// leaves the frame drawing them in full gives; the edge and gradient set-up DrawTriangle
// runs equals its one-lane-at-a-time reference; and the table-free colour
// multiply equals MulTable for all 65536 entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "raster/edge_setup.h"
#include "raster/raster.h"
#include "raster/span_kernels.h"

namespace qb {
namespace {

struct Rule {
  const char* name;
  uint8_t shadingMode, depthFlag, blend;
  HalfKernel SpanKernelSet::*kernel;
};
const Rule kRules[] = {
    {"texture", 0, 0, 0, &SpanKernelSet::Texture},
    {"shaded", 1, 0, 0, &SpanKernelSet::Shaded},
    {"shaded depth", 2, 1, 0, &SpanKernelSet::ShadedDepth},
    {"shaded add", 1, 1, 1, &SpanKernelSet::ShadedAdd},
};

std::vector<PixelPath> FastPaths() {
  std::vector<PixelPath> paths;
  for (const PixelPath p : {PixelPath::Sse2, PixelPath::Avx2, PixelPath::Simd128}) {
    if (PixelPathAvailable(p)) paths.push_back(p);
  }
  return paths;
}

ScreenVertex V(int32_t x, int32_t y, uint8_t u, uint8_t v, uint8_t r, uint8_t g, uint8_t b, uint8_t d) {
  return ScreenVertex{x, y, u, v, 0, 0, r, g, b, d};
}

struct Triangle {
  ScreenVertex a, b, c;
};

struct Case {
  const char* name;
  std::vector<Triangle> triangles;
};

// Triangles chosen for their edge cases; each case is drawn on its own.
std::vector<Case> HandPickedCases() {
  std::vector<Case> cases;
  cases.push_back({"single pixel", {{V(10, 10, 5, 6, 200, 100, 50, 10), V(11, 10, 9, 9, 9, 9, 9, 9),
                                     V(10, 11, 1, 2, 3, 4, 5, 6)}}});
  // Rows of every width from 1 to 40: every tail length after whole steps.
  Case widths{"row widths 1..40", {}};
  for (int w = 1; w <= 40; ++w) {
    const int y = 2 * w;
    widths.triangles.push_back({V(w, y, 0, 0, 255, 128, 7, 0), V(w + w, y, 255, 255, 1, 2, 3, 255),
                                V(w, y + 1, 17, 200, 90, 91, 92, 93)});
  }
  cases.push_back(widths);
  cases.push_back({"whole frame", {{V(-20, -20, 0, 0, 255, 255, 255, 0), V(700, -20, 255, 0, 0, 128, 255, 255),
                                    V(-20, 450, 0, 255, 128, 0, 64, 128)}}});
  cases.push_back({"huge beyond 16 bits", {{V(-70000, -90000, 3, 4, 5, 6, 7, 8),
                                            V(90000, 100, 250, 251, 252, 253, 254, 255),
                                            V(160, 300000, 128, 129, 130, 131, 132, 133)}}});
  cases.push_back({"slivers", {{V(0, 0, 0, 0, 255, 255, 255, 0), V(319, 1, 255, 255, 0, 0, 0, 255),
                                V(0, 2, 128, 0, 10, 20, 30, 40)},
                               {V(100, 0, 0, 0, 99, 98, 97, 96), V(101, 199, 255, 7, 1, 2, 3, 4),
                                V(100, 199, 3, 200, 250, 240, 230, 220)},
                               {V(5, 50, 10, 10, 255, 0, 255, 9), V(314, 51, 240, 10, 0, 255, 0, 9),
                                V(6, 52, 10, 240, 128, 128, 128, 9)}}});
  cases.push_back({"partly off every edge", {{V(-50, 20, 0, 0, 255, 200, 150, 5), V(40, -30, 255, 0, 100, 50, 0, 60),
                                              V(20, 90, 0, 255, 0, 50, 100, 250)},
                                             {V(280, 150, 0, 0, 255, 255, 255, 0), V(400, 180, 255, 255, 0, 0, 0, 255),
                                              V(300, 260, 60, 70, 80, 90, 100, 110)}}});
  cases.push_back({"off-screen", {{V(-100, 10, 0, 0, 1, 1, 1, 1), V(-10, 10, 9, 9, 9, 9, 9, 9),
                                   V(-50, 80, 5, 5, 5, 5, 5, 5)},
                                  {V(330, 10, 0, 0, 1, 1, 1, 1), V(400, 30, 9, 9, 9, 9, 9, 9),
                                   V(350, 80, 5, 5, 5, 5, 5, 5)},
                                  {V(10, -80, 0, 0, 1, 1, 1, 1), V(90, -30, 9, 9, 9, 9, 9, 9),
                                   V(50, -1, 5, 5, 5, 5, 5, 5)}}});
  // Lanes that cross 255 -> 0 within a row, steps near +-128 per pixel (the
  // 16-bit gradient wraps), and texture coordinates repeating many times.
  cases.push_back({"lane wrap", {{V(0, 100, 250, 5, 250, 5, 250, 250), V(60, 100, 10, 250, 10, 250, 10, 5),
                                  V(0, 101, 250, 5, 250, 5, 250, 250)},
                                 {V(0, 110, 0, 255, 0, 255, 0, 255), V(2, 110, 255, 0, 255, 0, 255, 0),
                                  V(0, 140, 0, 255, 0, 255, 0, 255)},
                                 {V(0, 150, 0, 0, 0, 0, 0, 0), V(319, 151, 255, 255, 255, 255, 255, 255),
                                  V(3, 190, 255, 0, 255, 0, 255, 0)}}});
  cases.push_back({"extreme shades and depths", {{V(10, 10, 0, 0, 0, 0, 0, 0), V(200, 10, 255, 0, 0, 0, 0, 0),
                                                  V(10, 60, 0, 255, 0, 0, 0, 0)},
                                                 {V(10, 70, 0, 0, 255, 255, 255, 255),
                                                  V(200, 70, 255, 0, 255, 255, 255, 255),
                                                  V(10, 120, 0, 255, 255, 255, 255, 255)}}});
  return cases;
}

class SpanPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    RasterInit();
    CreateWorkBuffers();
    std::mt19937 rng(4242);
    texture_.resize(kTexturePixels);
    for (Pixel& t : texture_) t = Pixel(rng());
    background_.resize(kWorkPixels);
    for (Pixel& p : background_) p = Pixel(rng());
  }

  // The frame a list of triangles gives on `path`, from a fresh rasteriser
  // (so both paths start from the same gradient history).
  std::vector<Pixel> Draw(PixelPath path, const Rule& rule, const std::vector<Triangle>& triangles,
                          bool scan = true) {
    RasterInit();
    ScanTrianglesForPixels(scan);
    EXPECT_EQ(UsePixelPath(path), path);
    SetRenderTarget(kWorkWidth, kWorkHeight, Raster.WorkBuffer);
    Raster.CurrentTexture = texture_.data();
    SelectSpanMode(rule.shadingMode, 0, rule.depthFlag, rule.blend);
    std::copy(background_.begin(), background_.end(), Raster.WorkBuffer);
    for (const Triangle& t : triangles) DrawTriangle(t.a, t.b, t.c);
    return std::vector<Pixel>(Raster.WorkBuffer, Raster.WorkBuffer + kWorkPixels);
  }

  void ExpectSameFrames(const std::vector<Triangle>& triangles, const std::string& what) {
    for (const Rule& rule : kRules) {
      const std::vector<Pixel> reference = Draw(PixelPath::Scalar, rule, triangles);
      ASSERT_NE(reference, background_) << what << ", " << rule.name << ": the case draws nothing";
      for (const PixelPath path : FastPaths()) {
        const std::vector<Pixel> fast = Draw(path, rule, triangles);
        for (int i = 0; i < kWorkPixels; ++i) {
          ASSERT_EQ(fast[i], reference[i]) << what << ", " << rule.name << ", " << PixelPathName(path)
                                           << " path, pixel " << i % kWorkWidth << "," << i / kWorkWidth;
        }
      }
    }
  }

  std::vector<Pixel> texture_;
  std::vector<Pixel> background_;
};

TEST_F(SpanPaths, TheBuildOffersAVectorPathWhereItCan) {
#if defined(__SSE2__) || defined(__wasm_simd128__)
  EXPECT_NE(BestPixelPath(), PixelPath::Scalar);
#endif
  RasterInit();
  EXPECT_EQ(CurrentPixelPath(), BestPixelPath());
  for (const PixelPath p : FastPaths()) std::printf("span path available: %s\n", PixelPathName(p));
}

TEST_F(SpanPaths, HandPickedTrianglesMatchTheReference) {
  for (const Case& c : HandPickedCases()) {
    // A case that draws nothing visible would prove nothing; "off-screen"
    // is drawn together with a visible triangle for that reason.
    std::vector<Triangle> triangles = c.triangles;
    triangles.push_back({V(150, 150, 1, 2, 200, 201, 202, 3), V(170, 150, 40, 50, 60, 70, 80, 90),
                         V(150, 170, 200, 100, 0, 50, 100, 150)});
    ExpectSameFrames(triangles, c.name);
  }
}

TEST_F(SpanPaths, RandomTrianglesMatchTheReference) {
  std::mt19937 rng(777);
  for (int batch = 0; batch < 8; ++batch) {
    std::vector<Triangle> triangles(250);
    for (Triangle& t : triangles) {
      // Mostly around the frame, some small, a few far outside it.
      const int spread = batch % 3 == 0 ? 12 : batch % 3 == 1 ? 120 : 900;
      const int cx = int(rng() % 400) - 40, cy = int(rng() % 280) - 40;
      for (ScreenVertex* v : {&t.a, &t.b, &t.c}) {
        v->X = cx + int(rng() % uint32_t(2 * spread + 1)) - spread;
        v->Y = cy + int(rng() % uint32_t(2 * spread + 1)) - spread;
        uint8_t* bytes = &v->U;
        for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(rng());
      }
    }
    ExpectSameFrames(triangles, "random batch " + std::to_string(batch));
  }
}

// DrawTriangle passes over a triangle of a few rows that draws no pixel
// after a walk of its columns, and works out the gradients it leaves only
// when a later half draws with them. Tiny triangles around and across the
// frame's edges, most of which draw nothing, mixed with tall thin ones whose
// x steps are equal, which draw with the gradients left before them: on
// every path, the frame is the one that setting up and drawing every
// triangle in full gives.
TEST_F(SpanPaths, PassingOverTrianglesThatDrawNothingLeavesTheSameFrame) {
  std::mt19937 rng(2024);
  std::vector<Triangle> triangles(3000);
  for (size_t i = 0; i < triangles.size(); ++i) {
    Triangle& t = triangles[i];
    const int x = int(rng() % 330) - 5, y = int(rng() % 210) - 5;
    if (i % 7 == 0) {
      // 300000 rows: both x steps truncate to 0, so the triangle keeps the
      // gradients of the last half that had them.
      t.a = V(x, y, 0, 0, 0, 0, 0, 0);
      t.b = V(x + 1 + int(rng() % 3), y, 0, 0, 0, 0, 0, 0);
      t.c = V(x, y + 300000, 0, 0, 0, 0, 0, 0);
    } else {
      for (ScreenVertex* v : {&t.a, &t.b, &t.c}) {
        v->X = x + int(rng() % 5) - 2;
        v->Y = y + int(rng() % 4);
      }
    }
    for (ScreenVertex* v : {&t.a, &t.b, &t.c}) {
      uint8_t* bytes = &v->U;
      for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(rng());
    }
  }
  for (const Rule& rule : kRules) {
    for (const PixelPath path : FastPaths()) {
      const std::vector<Pixel> scanned = Draw(path, rule, triangles);
      ASSERT_NE(scanned, background_) << rule.name;
      const std::vector<Pixel> full = Draw(path, rule, triangles, /*scan=*/false);
      for (int i = 0; i < kWorkPixels; ++i) {
        ASSERT_EQ(scanned[i], full[i]) << rule.name << ", " << PixelPathName(path) << " path, pixel "
                                       << i % kWorkWidth << "," << i / kWorkWidth;
      }
    }
  }
}

// A triangle whose corners share a column (in their low 16 bits) is passed
// over from the corners' columns alone: the same frame (gradients left to
// the triangles after it included) as setting up and drawing every triangle
// in full gives, whether a caller asks first (as DrawFace does) or leaves it
// to DrawTriangle. One-column triangles of every height, across the frame's
// edges and far outside it, mixed with others that draw; with the scan off
// the shortcut must decline.
TEST_F(SpanPaths, OneColumnTrianglesArePassedOverFromTheirPlacesAlone) {
  std::mt19937 rng(4711);
  std::vector<Triangle> triangles(2000);
  for (size_t i = 0; i < triangles.size(); ++i) {
    Triangle& t = triangles[i];
    const int x = int(rng() % 340) - 10, y = int(rng() % 600) - 200;
    for (ScreenVertex* v : {&t.a, &t.b, &t.c}) {
      const bool column = i % 4 != 0;
      v->X = column ? x + (rng() % 9 == 0 ? 65536 : 0) : x + int(rng() % 9) - 4;
      v->Y = y + int(rng() % uint32_t(i % 3 == 0 ? 400 : 4));
      uint8_t* bytes = &v->U;
      for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(rng());
    }
  }
  // Ends at the frame's first and last rows, each after a taller one.
  const int32_t ends[][2] = {{-5, 0}, {-5, 1}, {0, 1}, {0, 2}, {-1, 199}, {198, 199}, {198, 200},
                             {199, 200}, {199, 201}, {200, 201}, {-3, 250}};
  for (const auto& e : ends) {
    triangles.push_back({V(30, 10, 0, 0, 0, 0, 0, 0), V(30, 40, 0, 0, 0, 0, 0, 0), V(30, 77, 0, 0, 0, 0, 0, 0)});
    triangles.push_back({V(31, e[0], 0, 0, 0, 0, 0, 0), V(31, e[1], 0, 0, 0, 0, 0, 0), V(31, e[0], 0, 0, 0, 0, 0, 0)});
  }
  // Arm 0 has the scan off: the shortcut declines and every triangle is
  // drawn in full. With the scan on, arm 1 asks the shortcut first and arm 2
  // calls DrawTriangle alone.
  struct Arm {
    bool scan, askFirst;
  };
  const Arm arms[] = {{false, true}, {true, true}, {true, false}};
  std::vector<Pixel> frames[3];
  for (int k = 0; k < 3; ++k) {
    int passedOver = 0;
    RasterInit();
    ScanTrianglesForPixels(arms[k].scan);
    SetRenderTarget(kWorkWidth, kWorkHeight, Raster.WorkBuffer);
    Raster.CurrentTexture = texture_.data();
    SelectSpanMode(2, 0, 1, 0);  // smooth shading, depth tested
    std::copy(background_.begin(), background_.end(), Raster.WorkBuffer);
    for (const Triangle& t : triangles) {
      if (arms[k].askFirst && PassOverColumnTriangle(t.a.X, t.b.X, t.c.X)) {
        ++passedOver;
      } else {
        DrawTriangle(t.a, t.b, t.c);
      }
    }
    frames[k].assign(Raster.WorkBuffer, Raster.WorkBuffer + kWorkPixels);
    SCOPED_TRACE(k);
    if (arms[k].askFirst) {
      EXPECT_EQ(passedOver > 1000, arms[k].scan) << passedOver;
    }
  }
  ASSERT_NE(frames[0], background_);
  for (int k = 1; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(frames[k] == frames[0]);
  }
}

// The half kernels alone on random halves of a small target with a guard
// band: edges anywhere from far left to far right of it, crossing or not,
// random lanes, steps and gradients, rows of every width. Every start and
// step value's wrap, independent of DrawTriangle's set-up.
TEST_F(SpanPaths, RandomHalvesMatchTheReference) {
  std::mt19937 rng(31337);
  constexpr int kWidth = 75, kHeight = 24, kGuard = 64;
  std::vector<Pixel> before(kWidth * kHeight + 2 * kGuard), reference, fast;
  auto randomX = [&] {
    // Columns -100..174 with a random fraction; a few far beyond 16 bits.
    if (rng() % 16 == 0) return int32_t(rng());
    return int32_t((int(rng() % 275) - 100) * 65536 + int(rng() % 65536));
  };
  auto randomXStep = [&] {
    switch (rng() % 4) {
      case 0: return int32_t(rng());                              // anything
      case 1: return int32_t(int(rng() % 20001) - 10000) * 16;    // a few columns per row
      default: return int32_t(int(rng() % 131073) - 65536);       // within a column per row
    }
  };
  for (int trial = 0; trial < 4000; ++trial) {
    HalfSpans h{};
    h.Buffer = nullptr;
    h.Width = kWidth;
    h.Texture = texture_.data();
    h.FirstRow = int32_t(rng() % kHeight);
    h.EndRow = h.FirstRow + 1 + int32_t(rng() % uint32_t(kHeight - h.FirstRow));
    for (EdgeLanes* e : {&h.Short, &h.Long}) {
      e->X = randomX();
      e->XStep = randomXStep();
      e->T = uint32_t(rng());
      e->TStep = uint32_t(rng());
      e->S = uint64_t(rng()) << 32 | uint32_t(rng());
      e->SStep = uint64_t(rng()) << 32 | uint32_t(rng());
    }
    h.GradientT = uint32_t(rng());
    h.GradientS = uint64_t(rng()) << 32 | uint32_t(rng());
    // Now and then small depth steps, up or down, so that the depth test
    // flips within a row.
    if (trial % 4 == 0) h.GradientS = (h.GradientS & 0x0000FFFFFFFFFFFFu) | uint64_t(int64_t(rng() % 64) - 32) << 48;
    for (Pixel& p : before) p = Pixel(rng());
    for (const Rule& rule : kRules) {
      reference = before;
      h.Buffer = reference.data() + kGuard;
      (ScalarSpanKernels.*rule.kernel)(h);
      ASSERT_TRUE(std::equal(before.begin(), before.begin() + kGuard, reference.begin()) &&
                  std::equal(before.end() - kGuard, before.end(), reference.end() - kGuard))
          << "the reference wrote outside the target";
      for (const PixelPath path : FastPaths()) {
        fast = before;
        h.Buffer = fast.data() + kGuard;
        (SpanKernelsOf(path).*rule.kernel)(h);
        ASSERT_EQ(fast, reference) << rule.name << ", " << PixelPathName(path) << " path, trial " << trial << ", rows "
                                   << h.FirstRow << ".." << h.EndRow;
      }
    }
  }
}

// A target that holds its own texture: rows that overlap the texture read
// texels the same row wrote a moment before, as the reference does.
TEST_F(SpanPaths, ARowOverItsOwnTextureReadsWhatItWrote) {
  constexpr int kWidth = 256, kHeight = 320;
  for (const Rule& rule : kRules) {
    std::vector<std::vector<Pixel>> frames;
    for (const PixelPath path : {PixelPath::Scalar, BestPixelPath()}) {
      std::vector<Pixel> target(kWidth * kHeight);
      std::mt19937 rng(5);
      for (Pixel& p : target) p = Pixel(rng());
      RasterInit();
      UsePixelPath(path);
      SetRenderTarget(kWidth, kHeight, target.data());
      Raster.CurrentTexture = target.data() + 32 * kWidth;  // rows 32..287
      SelectSpanMode(rule.shadingMode, 0, rule.depthFlag, rule.blend);
      // Every pixel of the first triangle samples texel 0, the first pixel
      // of row 32, which that row overwrites before its other pixels sample it.
      DrawTriangle(V(0, 0, 0, 0, 255, 255, 255, 0), V(256, 0, 0, 0, 255, 255, 255, 0),
                   V(0, 300, 0, 0, 255, 255, 255, 0));
      DrawTriangle(V(1, 30, 0, 0, 200, 100, 50, 0), V(250, 30, 249, 0, 200, 100, 50, 0),
                   V(1, 40, 0, 0, 200, 100, 50, 0));
      frames.push_back(target);
    }
    EXPECT_EQ(frames[0], frames[1]) << rule.name;
  }
}

::testing::AssertionResult SameEdge(const Edge& fast, const Edge& reference) {
  if (fast.X != reference.X || fast.XStep != reference.XStep)
    return ::testing::AssertionFailure() << "x " << fast.X << " step " << fast.XStep << ", reference x "
                                         << reference.X << " step " << reference.XStep;
  for (int k = 0; k < kLaneCount; ++k) {
    if (fast.Lanes[k] != reference.Lanes[k] || fast.LaneSteps[k] != reference.LaneSteps[k])
      return ::testing::AssertionFailure() << "lane " << k << ": " << fast.Lanes[k] << " step " << fast.LaneSteps[k]
                                           << ", reference " << reference.Lanes[k] << " step "
                                           << reference.LaneSteps[k];
  }
  return ::testing::AssertionSuccess();
}

ScreenVertex EdgeEnd(int32_t x, int32_t y, uint8_t lanes) {
  return ScreenVertex{x, y, lanes, lanes, lanes, lanes, lanes, lanes, lanes, lanes};
}

// Every lane difference (-255..255) over every edge of 1..2048 rows and over
// rows of 2^24 and beyond, where single-precision divisors stop being exact;
// column differences across the 16-bit range, densest around 256, where the
// x step stops being divided in single precision; then random edges, each
// also advanced by a random number of rows.
TEST(EdgeSetUp, EveryDifferenceAndRowCountMatchesTheReference) {
  std::vector<int64_t> rows;
  for (int64_t r = 1; r <= 2048; ++r) rows.push_back(r);
  for (int64_t r : {65535, 65536, 65537, 1 << 23, (1 << 24) - 1, 1 << 24, (1 << 24) + 1, (1 << 24) + 3, 1 << 30})
    rows.push_back(r);
  rows.push_back(int64_t(1) << 31);
  rows.push_back((int64_t(1) << 32) - 1);
  std::vector<int32_t> columns;
  for (int32_t dx = -32768; dx <= 32767; dx += 257) columns.push_back(dx);
  for (int32_t dx = -300; dx <= 300; ++dx) columns.push_back(dx);
  columns.push_back(32767);
  for (const int64_t r : rows) {
    const int32_t fromY = r > 2147483647 ? -2147483647 - 1 : 0;
    auto same = [&](int32_t dx, int diff) {
      const uint8_t from = uint8_t(diff < 0 ? -diff : 0);
      const ScreenVertex a = EdgeEnd(7, fromY, from);
      const ScreenVertex b = EdgeEnd(7 + dx, int32_t(fromY + r), uint8_t(from + diff));
      Edge fast, reference;
      SetupEdge(fast, a, b);
      SetupEdgeReference(reference, a, b);
      const ::testing::AssertionResult result = SameEdge(fast, reference);
      if (!result) ADD_FAILURE() << result.message() << ": " << dx << " columns, lane difference " << diff << ", " << r << " rows";
      return bool(result);
    };
    for (int diff = -255; diff <= 255; ++diff) ASSERT_TRUE(same(0, diff));
    for (size_t i = 0; i < columns.size(); ++i) ASSERT_TRUE(same(columns[i], int(i % 511) - 255));
  }
  std::mt19937 rng(99);
  for (int trial = 0; trial < 200000; ++trial) {
    ScreenVertex a{}, b{};
    for (ScreenVertex* v : {&a, &b}) {
      v->X = trial % 2 ? int32_t(rng()) : int32_t(rng() % 800) - 240;
      uint8_t* bytes = &v->U;
      for (int k = 0; k < 8; ++k) bytes[k] = uint8_t(rng());
    }
    a.Y = int32_t(rng() % 400) - 100;
    const int64_t span = trial % 3 == 0 ? int64_t(rng() % (1u << 26)) : int64_t(rng() % 300);
    b.Y = int32_t(a.Y + 1 + span);
    Edge fast, reference;
    SetupEdge(fast, a, b);
    SetupEdgeReference(reference, a, b);
    ASSERT_TRUE(SameEdge(fast, reference)) << "trial " << trial;
    // Then many rows on at once, past 16 bits of rows now and then.
    const uint64_t rows = trial % 5 == 0 ? uint64_t(rng()) << 8 | rng() % 256 : rng() % 400;
    AdvanceEdge(fast, rows);
    AdvanceEdgeReference(reference, rows);
    ASSERT_TRUE(SameEdge(fast, reference)) << "trial " << trial << ", advanced " << rows << " rows";
  }
}

// Gradients from edges of random slopes and steps, equal x steps among them
// (which keep the gradients as they were).
TEST(EdgeSetUp, GradientsMatchTheReference) {
  std::mt19937 rng(2024);
  Lane88 fast[kLaneCount], reference[kLaneCount];
  for (Lane88& g : fast) g = Lane88(rng());
  std::copy(std::begin(fast), std::end(fast), std::begin(reference));
  int kept = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    Edge shortEdge{}, longEdge{};
    for (Edge* e : {&shortEdge, &longEdge}) {
      switch (trial % 4) {
        case 0: e->XStep = int32_t(rng()); break;                       // anything, up to 2^33 apart
        case 1: e->XStep = int32_t(rng() % 4) * 65536; break;           // whole columns, often equal
        default: e->XStep = int32_t(rng() % 2000001) - 1000000; break;  // a few columns per row
      }
      for (int k = 0; k < kLaneCount; ++k) e->LaneSteps[k] = MovingLane(k) ? Lane88(rng()) : 0;
    }
    if (trial % 7 == 0) longEdge.XStep = shortEdge.XStep;
    const bool fastComputed = Gradients(shortEdge, longEdge, fast);
    ASSERT_EQ(fastComputed, GradientsReference(shortEdge, longEdge, reference)) << "trial " << trial;
    kept += !fastComputed;
    for (int k = 0; k < kLaneCount; ++k) ASSERT_EQ(fast[k], reference[k]) << "trial " << trial << ", lane " << k;
  }
  EXPECT_GT(kept, 0) << "no case kept its gradients";
}

TEST(SpanArithmetic, DivideBy255FormsEqualMulTableForEveryEntry) {
  RasterInit();
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t b = 0; b < 256; ++b) {
      ASSERT_EQ(MulDiv255(a, b), MulTable[a * 256 + b]) << a << "*" << b;
      ASSERT_EQ(MulDiv255High(a, b), MulTable[a * 256 + b]) << a << "*" << b;
    }
  }
}

}  // namespace
}  // namespace qb
