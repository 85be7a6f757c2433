// The whole-frame passes: every path's forms against the reference (the
// scalar path) on random and edge-case frames, the one-pass folds against
// the steps they stand for, and the fold rules.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "raster/pixel_paths.h"
#include "raster/raster.h"

namespace qb {
namespace {

std::vector<PixelPath> AvailablePaths() {
  std::vector<PixelPath> paths;
  for (int p = 0; p < kPixelPathCount; ++p) {
    if (PixelPathAvailable(PixelPath(p))) paths.push_back(PixelPath(p));
  }
  return paths;
}

// The frames a pass reads and writes: three of 64000 pixels and a texture.
struct Frames {
  std::vector<Pixel> A, B, C, Texture;
  std::vector<Pixel> All() const {
    std::vector<Pixel> all(A);
    for (const std::vector<Pixel>* f : {&B, &C, &Texture}) all.insert(all.end(), f->begin(), f->end());
    return all;
  }
};

struct Input {
  const char* name;
  Frames frames;
};

// Random bytes; every pair of a byte 0 of A and a byte 2 of B (the adding
// fold saturates above 255); and bytes that are mostly 0, 255 or near the
// top (a rock byte of 0 lets the picture through, a depth byte of 255 is
// not covered), each byte on its own.
std::vector<Input> Inputs() {
  std::mt19937 rng(2026);
  auto frame = [](auto&& pixel) {
    std::vector<Pixel> f(kWorkPixels);
    for (int i = 0; i < kWorkPixels; ++i) f[size_t(i)] = pixel(i);
    return f;
  };
  auto random = [&rng](int) { return Pixel(rng()); };
  auto edge = [&rng](int) {
    Pixel p = 0;
    for (int b = 0; b < 4; ++b) {
      const uint32_t r = rng();
      const uint32_t kinds[] = {0, 0xFF, 0xF0 | (r >> 8 & 0xF), r >> 8 & 0xFF, 1, 0x7F, 0x80};
      p |= Pixel(kinds[r % 7]) << (8 * b);
    }
    return p;
  };
  std::vector<Input> inputs;
  inputs.push_back({"random", {frame(random), frame(random), frame(random), std::vector<Pixel>(kTexturePixels)}});
  inputs.push_back({"every blue and red pair",
                    {frame([&](int i) { return (Pixel(rng()) & ~0xFFu) | Pixel(i & 0xFF); }),
                     frame([&](int i) { return (Pixel(rng()) & ~MakePixel(0, 0, 0xFF, 0)) | MakePixel(0, 0, uint8_t(i >> 8), 0); }),
                     frame(random), std::vector<Pixel>(kTexturePixels)}});
  inputs.push_back({"edge bytes", {frame(edge), frame(edge), frame(edge), std::vector<Pixel>(kTexturePixels)}});
  return inputs;
}

struct PassCase {
  std::string name;
  std::function<void(Frames&)> run;
};

std::vector<PassCase> PassCases() {
  std::vector<PassCase> cases;
  for (const Pixel factor : {0x00CACACAu, 0xFF00FF01u, 0x80FF7F01u, 0xFFFFFFFFu, 0x00000000u, 0x5A3C9E11u}) {
    cases.push_back({"fade by " + std::to_string(factor), [factor](Frames& f) { FadeBuffer(f.A.data(), factor); }});
  }
  for (const int f : {0, 1, 77, 128, 255}) {
    const uint8_t u = uint8_t(f);
    cases.push_back({"crossfade " + std::to_string(f), [u](Frames& x) { CrossfadeBuffers(x.A.data(), x.B.data(), x.C.data(), u); }});
    cases.push_back({"crossfade into the first " + std::to_string(f),
                     [u](Frames& x) { CrossfadeBuffers(x.A.data(), x.B.data(), x.A.data(), u); }});
    cases.push_back({"crossfade into the second " + std::to_string(f),
                     [u](Frames& x) { CrossfadeBuffers(x.A.data(), x.B.data(), x.B.data(), u); }});
  }
  const StereoMerge merges[] = {StereoMerge::Adding, StereoMerge::Replacing, StereoMerge::ReplacingBlueAndGreen,
                                StereoMerge::Masked};
  for (const StereoMerge merge : merges) {
    cases.push_back({"fold eyes " + std::to_string(int(merge)), [merge](Frames& f) { FoldEyes(merge, f.B.data(), f.A.data()); }});
  }
  cases.push_back({"fold and paste rocks", [](Frames& f) { FoldAndPasteRocks(f.A.data(), f.B.data(), f.C.data()); }});
  cases.push_back({"refill the screen texture", [](Frames& f) { RefillScreenTexture(f.Texture.data(), f.A.data()); }});
  return cases;
}

std::vector<Pixel> RunOn(const PassCase& c, const Frames& input, PixelPath path) {
  EXPECT_EQ(UsePixelPath(path), path);
  Frames f = input;
  c.run(f);
  return f.All();
}

class FramePasses : public ::testing::Test {
 protected:
  void SetUp() override {
    RasterInit();
    CreateWorkBuffers();
  }
  void TearDown() override { UsePixelPath(BestPixelPath()); }
};

// Every form of every pass, on every path this build and processor have,
// against the scalar path's: a pass working on several pixels at once
// cannot mix up lanes or pixels, saturate where the rule wraps, or read a
// neighbour's byte.
TEST_F(FramePasses, EveryPathGivesTheReferencePixels) {
  const std::vector<PixelPath> paths = AvailablePaths();
  for (const Input& input : Inputs()) {
    for (const PassCase& c : PassCases()) {
      const std::vector<Pixel> reference = RunOn(c, input.frames, PixelPath::Scalar);
      for (const PixelPath path : paths) {
        const std::vector<Pixel> got = RunOn(c, input.frames, path);
        ASSERT_TRUE(got == reference) << c.name << " on " << input.name << " frames, " << PixelPathName(path) << " path";
      }
    }
  }
}

// The passes that do in one pass what several steps do: each against its
// steps, with the pixel rules one after another over whole frames.
TEST_F(FramePasses, OnePassFoldsAreTheirSteps) {
  const Input input = Inputs()[2];
  const std::vector<Pixel>& first = input.frames.A;
  const std::vector<Pixel>& second = input.frames.B;
  const std::vector<Pixel> black(kWorkPixels, kBlackFar);
  for (const PixelPath path : AvailablePaths()) {
    SCOPED_TRACE(PixelPathName(path));
    UsePixelPath(path);
    for (const StereoMerge merge : {StereoMerge::Adding, StereoMerge::Replacing, StereoMerge::ReplacingBlueAndGreen,
                                    StereoMerge::Masked}) {
      std::vector<Pixel> expected(kWorkPixels);  // folded into the first, then copied back
      for (int i = 0; i < kWorkPixels; ++i) expected[size_t(i)] = FoldedPixel(merge, first[size_t(i)], second[size_t(i)]);
      std::vector<Pixel> aside = first, work = second;
      FoldEyes(merge, work.data(), aside.data());
      EXPECT_TRUE(work == expected) << int(merge);
      EXPECT_TRUE(aside == black) << int(merge);
    }

    std::vector<Pixel> folded(kWorkPixels), expected(kWorkPixels);
    for (int i = 0; i < kWorkPixels; ++i) folded[size_t(i)] = FoldAddingPixel(first[size_t(i)], second[size_t(i)]);
    PasteRockLayer(folded.data(), input.frames.C.data(), expected.data());
    std::vector<Pixel> left = first, picture = input.frames.C;
    FoldAndPasteRocks(left.data(), second.data(), picture.data());
    EXPECT_TRUE(picture == expected);
    EXPECT_TRUE(left == black);

    std::vector<Pixel> frame = first, aside = second;
    MoveFrameAside(frame.data(), aside.data());
    EXPECT_TRUE(aside == first);
    EXPECT_TRUE(frame == black);
  }
}

TEST(FoldRules, EachMergeTakesWhatItSays) {
  struct Case {
    StereoMerge merge;
    Pixel first, second, folded;
  };
  const Case cases[] = {
      {StereoMerge::Adding, MakePixel(200, 1, 2, 3), MakePixel(0, 0, 100, 0), MakePixel(255, 1, 2, 3)},
      {StereoMerge::Adding, MakePixel(55, 1, 2, 3), MakePixel(9, 9, 200, 9), MakePixel(255, 1, 2, 3)},
      {StereoMerge::Adding, MakePixel(54, 1, 2, 3), MakePixel(9, 9, 200, 9), MakePixel(254, 1, 2, 3)},
      {StereoMerge::Replacing, MakePixel(200, 1, 2, 3), MakePixel(0, 0, 100, 0), MakePixel(100, 1, 2, 3)},
      {StereoMerge::ReplacingBlueAndGreen, MakePixel(1, 2, 3, 4), MakePixel(9, 8, 7, 6), MakePixel(7, 8, 3, 4)},
      // The masked fold: the second eye's coverage (byte 3 not 255) decides.
      {StereoMerge::Masked, MakePixel(1, 2, 3, 4), MakePixel(0, 0, 0, 255), MakePixel(1, 2, 3, 255)},  // not covered
      {StereoMerge::Masked, MakePixel(1, 2, 3, 4), MakePixel(9, 9, 200, 254), MakePixel(200, 0, 3, 255)},  // covered
      {StereoMerge::Masked, MakePixel(1, 2, 3, 4), MakePixel(50, 60, 0, 0), MakePixel(0, 0, 3, 255)},  // covered, red 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FoldedPixel(c.merge, c.first, c.second), c.folded)
        << int(c.merge) << ": " << std::hex << c.first << " with " << c.second;
  }
}

// The refill's definition, texel by texel, on every path.
TEST_F(FramePasses, ScreenTextureIsTheFrameScaledTo256AndTurnedHalfway) {
  std::vector<Pixel> work(kWorkPixels);
  for (int i = 0; i < kWorkPixels; ++i) work[size_t(i)] = Pixel(i);
  for (const PixelPath path : AvailablePaths()) {
    SCOPED_TRACE(PixelPathName(path));
    UsePixelPath(path);
    std::vector<Pixel> texture(kTexturePixels);
    RefillScreenTexture(texture.data(), work.data());
    EXPECT_EQ(texture[0], Pixel(199 * 320 + 319));       // texel (0,0): the bottom-right pixel
    EXPECT_EQ(texture[255 * 256 + 255], Pixel(0));       // texel (255,255): the top-left
    // texel (1, 1): column 319 - round(319/255 = 1.25) = 318, row 199 - round(0.78) = 198
    EXPECT_EQ(texture[1 * 256 + 1], Pixel(198 * 320 + 318));
    // texel (128, 128): column 319 - round(160.25) = 159, row 199 - round(99.89) = 99
    EXPECT_EQ(texture[128 * 256 + 128], Pixel(99 * 320 + 159));
    // Every texel: column 319 - round(u * 319 / 255), row 199 - round(v * 199 / 255).
    for (int v = 0; v < kTextureSide; ++v) {
      for (int u = 0; u < kTextureSide; ++u) {
        const int column = 319 - int(std::nearbyint(u * 319.0 / 255)), row = 199 - int(std::nearbyint(v * 199.0 / 255));
        ASSERT_EQ(texture[size_t(v * kTextureSide + u)], Pixel(row * kWorkWidth + column)) << u << "," << v;
      }
    }
  }
}

}  // namespace
}  // namespace qb
