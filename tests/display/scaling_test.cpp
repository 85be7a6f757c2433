// Scaling: where the picture lands in a window of any size, and the picture
// pixel under a point of the window.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"

namespace qb {

// Prints a rect as WxH+X+Y, so a failing expectation on a plan's Dest shows the rect it got.
std::ostream& operator<<(std::ostream& o, const OutputRect& r) {
  return o << r.W << "x" << r.H << "+" << r.X << "+" << r.Y;
}

namespace {

TEST(Scaling, PlansForTheSizesThatMatter) {
  struct Case {
    Scaling Mode;
    int32_t OutW, OutH, PictureW;
    OutputRect Dest;
    int32_t Prescale;
    bool Smooth;
    const char* What;
  };
  // Dest is {X, Y, W, H}. For 1920x1080 and a 640-wide picture the height limits the scale to
  // 1080/480 = 2.25, so W = 1440, X = (1920 - 1440) / 2 = 240, and sharp enlarges 3x first. At
  // 1067x800 the scale is 1.667, W = 1066.67 cut to 1066, and the spare pixel leaves X at 0.
  const Case cases[] = {
      {Scaling::Sharp, 640, 480, 640, {0, 0, 640, 480}, 1, false, "1x: the picture as it is"},
      {Scaling::Sharp, 1280, 960, 640, {0, 0, 1280, 960}, 1, false, "2x: a whole multiple needs no smoothing"},
      {Scaling::Sharp, 1067, 800, 640, {0, 0, 1066, 800}, 2, true, "1.667x: 2x, then smoothed down"},
      {Scaling::Sharp, 1920, 1080, 640, {240, 0, 1440, 1080}, 3, true, "2.25x: 3x, then smoothed down"},
      {Scaling::Sharp, 1280, 800, 1280, {0, 160, 1280, 480}, 1, false, "side by side at 1x"},
      {Scaling::Sharp, 640, 480, 1280, {0, 120, 640, 240}, 1, true, "side by side in a small window: shrunk smoothly"},
      {Scaling::Nearest, 1920, 1080, 640, {240, 0, 1440, 1080}, 1, false, "the letterbox, nearest neighbour"},
      {Scaling::Nearest, 1067, 800, 640, {0, 0, 1066, 800}, 1, false, "the letterbox, nearest neighbour"},
      {Scaling::Integer, 1920, 1080, 640, {320, 60, 1280, 960}, 1, false, "2x with borders"},
      {Scaling::Integer, 1067, 800, 640, {213, 160, 640, 480}, 1, false, "1x with borders"},
      {Scaling::Integer, 1920, 1080, 1280, {320, 300, 1280, 480}, 1, false, "side by side at 1x"},
      {Scaling::Integer, 320, 240, 640, {0, 0, 320, 240}, 1, true, "below 1x: as sharp"},
      {Scaling::Sharp, 0, 0, 640, {0, 0, 1, 0}, 1, true, "an output of no size: nothing divides by zero"},
  };
  for (const Case& c : cases) {
    const ScalingPlan plan = PlanScaling(c.Mode, c.OutW, c.OutH, c.PictureW);
    SCOPED_TRACE(std::string(ScalingName(c.Mode)) + " " + std::to_string(c.OutW) + "x" + std::to_string(c.OutH) +
                 ": " + c.What);
    EXPECT_EQ(plan.Dest, c.Dest);
    EXPECT_EQ(plan.Prescale, c.Prescale);
    EXPECT_EQ(plan.Smooth, c.Smooth);
  }
}

// Over every output size in a range: the picture lies inside the output, in
// its middle, in its own shape; integer scaling is a whole multiple; sharp
// scaling's enlargement is the next whole number above the scale, and it
// smooths exactly where the picture is not a whole multiple.
TEST(Scaling, EveryPlanFitsCentredInItsShape) {
  for (const int32_t pw : {640, 1280}) {
    // The odd steps of 37 and 41 give sizes that are mostly not whole multiples of the picture.
    for (int32_t ow = 200; ow <= 2600; ow += 37) {
      for (int32_t oh = 150; oh <= 1700; oh += 41) {
        for (int mode = 0; mode < kScalingModes; ++mode) {
          const ScalingPlan p = PlanScaling(Scaling(mode), ow, oh, pw);
          const OutputRect& d = p.Dest;
          SCOPED_TRACE(std::to_string(ow) + "x" + std::to_string(oh) + " " + ScalingName(Scaling(mode)));
          ASSERT_TRUE(d.X >= 0 && d.Y >= 0 && d.X + d.W <= ow && d.Y + d.H <= oh) << d;
          // The picture is centred to within one pixel: for ow = 1067, W = 1066 and X = 0, 2X + W
          // - ow is -1.
          ASSERT_LE(std::abs(2 * d.X + d.W - ow), 1) << d;
          ASSERT_LE(std::abs(2 * d.Y + d.H - oh), 1) << d;
          // Cross-multiplying W/H against pw/480; a tolerance of pw lets W be off the exact shape
          // by one pixel of rounding.
          ASSERT_LE(std::abs(int64_t(d.W) * kScreenHeight - int64_t(d.H) * pw), pw) << d;
          // Sharp and nearest touch two opposite edges; integer may leave borders on all four
          // sides.
          ASSERT_TRUE(d.W == ow || d.H == oh || Scaling(mode) == Scaling::Integer) << d << ": fills one way";
          // Once the window holds at least 1x, integer takes the largest whole multiple that fits,
          // so the next one up overflows a side.
          if (Scaling(mode) == Scaling::Integer && ow >= pw && oh >= kScreenHeight) {
            ASSERT_EQ(d.W % pw, 0) << d;
            ASSERT_EQ(d.H, d.W / pw * kScreenHeight) << d;
            ASSERT_TRUE(ow < d.W + pw || oh < d.H + kScreenHeight) << d << ": the largest multiple";
          }
          ASSERT_GE(p.Prescale, 1);
          // Enlarging smoothly prescales by the next whole number above the scale: W = 1440, pw =
          // 640 gives 3, since 1920 > 1440 > 1280. Shrinking, or not smoothing, keeps Prescale at
          // 1.
          if (p.Smooth && d.W > pw) {
            ASSERT_TRUE(p.Prescale * pw > d.W && (p.Prescale - 1) * pw < d.W) << p.Prescale;
          } else {
            ASSERT_EQ(p.Prescale, 1);
          }
          // W > 0 keeps the empty rect out of "whole", so a zero-sized output still smooths.
          // Nearest never smooths; the others smooth exactly when the rect is not a whole
          // multiple.
          const bool whole = d.W % pw == 0 && d.H == d.W / pw * kScreenHeight && d.W > 0;
          ASSERT_EQ(p.Smooth, Scaling(mode) != Scaling::Nearest && !whole) << d;
        }
      }
    }
  }
}

TEST(Scaling, OutputPointsMapToThePicturePixelUnderThem) {
  const OutputRect dest{240, 0, 1440, 1080};  // 2.25x in 1920x1080
  struct Case {
    int32_t X, Y;
    PicturePoint Want;
  };
  // The mapping floors (point - origin) / 2.25: 244 gives 1.78, so 1; 239 gives -0.44, so -1 and
  // outside; 0,1500 gives -106.67 and 666.67, so -107,666.
  const Case cases[] = {
      {240, 0, {0, 0, true}},         {239, 0, {-1, 0, false}},       {1679, 1079, {639, 479, true}},
      {1680, 5, {640, 2, false}},     {960, 540, {320, 240, true}},   {244, 4, {1, 1, true}},
      {243, 3, {1, 1, true}},         {242, 2, {0, 0, true}},         {0, 1500, {-107, 666, false}},
  };
  for (const Case& c : cases) {
    const PicturePoint p = OutputToPicture(dest, kScreenWidth, c.X, c.Y);
    EXPECT_TRUE(p.X == c.Want.X && p.Y == c.Want.Y && p.Inside == c.Want.Inside)
        << c.X << "," << c.Y << " -> " << p.X << "," << p.Y << (p.Inside ? " inside" : " outside");
  }
  // A default rect has no area, so no point lands inside it.
  EXPECT_FALSE(OutputToPicture(OutputRect{}, kScreenWidth, 0, 0).Inside) << "before anything was shown";
}

TEST(Scaling, NamesRoundTrip) {
  for (int i = 0; i < kScalingModes; ++i) {
    Scaling s{};
    ASSERT_TRUE(ParseScaling(ScalingName(Scaling(i)), s));
    EXPECT_EQ(s, Scaling(i));
  }
  // A failed parse leaves the mode as it was: s stays Integer through both refused names below.
  Scaling s = Scaling::Nearest;
  EXPECT_TRUE(ParseScaling("Integer", s) && s == Scaling::Integer) << "in any case, as --glasses";
  EXPECT_FALSE(ParseScaling("bilinear", s));
  EXPECT_FALSE(ParseScaling("sharp ", s));
  EXPECT_EQ(s, Scaling::Integer);
  EXPECT_STREQ(ScalingNameList(), "sharp, nearest or integer");
}

}  // namespace
}  // namespace qb
