// The window's control bar: its layout and hit-testing, what the mouse asks
// of the viewer over it, when it shows, and where it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "display/display.h"

namespace qb {
namespace {

constexpr int32_t kLast = 26791;
constexpr int64_t kSecond = 1000000000;

struct NamedRect {
  BarRect Rect;
  BarPart Part;
  const char* Name;
};
std::vector<NamedRect> Parts() {
  const BarLayout& l = TheBarLayout();
  return {{l.Timeline, BarPart::Timeline, "timeline"}, {l.Play, BarPart::Play, "play"},
          {l.Mute, BarPart::Mute, "mute"},             {l.Volume, BarPart::Volume, "volume"},
          {l.Glasses, BarPart::Glasses, "glasses"},    {l.Help, BarPart::Help, "help"},
          {l.Fullscreen, BarPart::Fullscreen, "fullscreen"}};
}

// Every part lies in the bottom of a 640-wide half, none overlaps another,
// each answers for its own middle and corners, and the tracks lie in their
// parts.
TEST(ControlBar, PartsAreApartInsideTheBottomOfAHalf) {
  const BarLayout& l = TheBarLayout();
  const std::vector<NamedRect> parts = Parts();
  for (size_t i = 0; i < parts.size(); ++i) {
    const BarRect& r = parts[i].Rect;
    SCOPED_TRACE(parts[i].Name);
    EXPECT_TRUE(r.X >= 0 && r.X + r.W <= kScreenWidth && r.Y + r.H <= kScreenHeight && r.Y >= 400);
    for (const auto& [x, y] : {std::pair{r.X + r.W / 2, r.Y + r.H / 2}, std::pair{r.X, r.Y},
                               std::pair{r.X + r.W - 1, r.Y + r.H - 1}})
      EXPECT_EQ(BarPartAt(x, y), parts[i].Part) << x << "," << y;
    for (size_t j = i + 1; j < parts.size(); ++j) {
      const BarRect& o = parts[j].Rect;
      EXPECT_TRUE(r.X + r.W <= o.X || o.X + o.W <= r.X || r.Y + r.H <= o.Y || o.Y + o.H <= r.Y)
          << "overlaps " << parts[j].Name;
    }
  }
  EXPECT_TRUE(l.Timeline.Holds(l.Track.X, l.Track.Y) && l.Timeline.Holds(l.Track.X + l.Track.W - 1, l.Track.Y));
  EXPECT_TRUE(l.Volume.Holds(l.VolumeTrack.X, l.VolumeTrack.Y) &&
              l.Volume.Holds(l.VolumeTrack.X + l.VolumeTrack.W - 1, l.VolumeTrack.Y));
  EXPECT_EQ(BarPartAt(320, 200), BarPart::None) << "the picture";
  EXPECT_EQ(BarPartAt(l.Mute.X - 2, l.Mute.Y + 5), BarPart::None) << "between two buttons";
  // The time and the scene's name fit between the volume and the glasses.
  EXPECT_GT(l.TextX, l.Volume.X + l.Volume.W);
  EXPECT_LT(l.TextX + 40 * 6, l.Glasses.X);
}

// The timeline's first column is tick 0 and its last the show's end; every
// column's tick draws at that column, and ticks grow with the columns. The
// volume's track likewise from 0 to 100%.
TEST(ControlBar, TimelineAndVolumeColumnsRoundTrip) {
  const BarLayout& l = TheBarLayout();
  EXPECT_EQ(TimelineTickAt(l.Track.X, kLast), 0);
  EXPECT_EQ(TimelineTickAt(l.Track.X + l.Track.W - 1, kLast), kLast);
  EXPECT_EQ(TimelineTickAt(-50, kLast), 0) << "off the left: clamped";
  EXPECT_EQ(TimelineTickAt(5000, kLast), kLast) << "off the right: clamped";
  int32_t before = -1;
  for (int32_t x = l.Track.X; x < l.Track.X + l.Track.W; ++x) {
    const int32_t tick = TimelineTickAt(x, kLast);
    ASSERT_GT(tick, before) << x;
    ASSERT_EQ(TimelineColumn(tick, kLast), x) << tick;
    before = tick;
  }
  EXPECT_EQ(TimelineColumn(-5, kLast), l.Track.X);
  EXPECT_EQ(TimelineColumn(kLast + 500, kLast), l.Track.X + l.Track.W - 1);
  EXPECT_EQ(TimelineColumn(100, 0), l.Track.X) << "no length yet";
  EXPECT_EQ(VolumeAt(l.VolumeTrack.X), 0);
  EXPECT_EQ(VolumeAt(l.VolumeTrack.X + l.VolumeTrack.W - 1), 100);
  for (int32_t v = 0; v <= 100; v += 10) EXPECT_NEAR(VolumeAt(VolumeColumn(v)), v, 1) << v;
}

class BarMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    Display = DisplayState{};
    Display.Status.LastTick = kLast;
  }
  void TearDown() override { Display = DisplayState{}; }
  static int32_t Mid(const BarRect& r) { return r.X + r.W / 2; }
  static int32_t MidY(const BarRect& r) { return r.Y + r.H / 2; }
  // A press and release at (x, y), the mouse moved there first.
  static BarAction Click(int32_t x, int32_t y, int32_t clicks = 1) {
    BarMouseMove(x, y, true, kSecond);
    const BarAction a = BarMousePress(x, y, true, clicks, kSecond);
    BarMouseRelease(kSecond);
    return a;
  }
};

// Each button asks the viewer for its command, in either half of the
// picture side by side; a click on the picture pauses, a double click
// switches fullscreen and leaves the pause as it was; between the bar's
// buttons nothing happens.
TEST_F(BarMouse, ButtonsAndClicksAskForTheirCommands) {
  const BarLayout& l = TheBarLayout();
  for (const int32_t half : {0, kScreenWidth}) {
    SCOPED_TRACE(half ? "right half" : "left half");
    Display.Input = ViewerInput{};
    EXPECT_EQ(Click(half + Mid(l.Play), MidY(l.Play)), BarAction::None);
    EXPECT_EQ(Click(half + Mid(l.Mute), MidY(l.Mute)), BarAction::None);
    EXPECT_EQ(Click(half + Mid(l.Help), MidY(l.Help)), BarAction::None);
    EXPECT_EQ(Click(half + Mid(l.Fullscreen), MidY(l.Fullscreen)), BarAction::Fullscreen);
    EXPECT_EQ(Click(half + l.Mute.X - 2, MidY(l.Mute)), BarAction::None);  // between buttons
    const ViewerInput in = TakeViewerInput();
    EXPECT_EQ(in.Pauses, 1);
    EXPECT_EQ(in.Mutes, 1);
    EXPECT_EQ(in.Helps, 1);

    const Glasses before = Display.View;
    Click(half + Mid(l.Glasses), MidY(l.Glasses));
    EXPECT_EQ(Display.View, NextGlasses(before));

    EXPECT_EQ(Click(half + 300, 200), BarAction::None);
    EXPECT_EQ(TakeViewerInput().Pauses, 1) << "a click on the picture";
    EXPECT_EQ(Click(half + 300, 200, 2), BarAction::Fullscreen);
    EXPECT_EQ(TakeViewerInput().Pauses, 1) << "the double click's second undoes the first's pause";
  }
}

// Pressing the timeline starts a drag: the viewer is asked for the tick under
// the mouse as it moves (the pictures follow, the music waits), and the drag
// ends with the button, off the track too; the volume's slider likewise.
TEST_F(BarMouse, DraggingTheTimelineAndTheVolume) {
  const BarLayout& l = TheBarLayout();
  const int32_t y = MidY(l.Timeline);
  BarMouseMove(l.Track.X + 100, y, true, kSecond);
  BarMousePress(l.Track.X + 100, y, true, 1, kSecond);
  ViewerInput in = TakeViewerInput();
  EXPECT_TRUE(in.Scrubbing && in.Scrubbed);
  EXPECT_EQ(in.SeekTo, TimelineTickAt(l.Track.X + 100, kLast));
  BarMouseMove(l.Track.X + 300, 100, true, kSecond);  // off the bar, still dragging
  BarMouseMove(kScreenWidth + l.Track.X + 400, y, true, kSecond);  // into the other half: its timeline
  in = TakeViewerInput();
  EXPECT_TRUE(in.Scrubbing) << "still under way";
  EXPECT_FALSE(in.Scrubbed) << "begun before the last take";
  EXPECT_EQ(in.SeekTo, TimelineTickAt(l.Track.X + 400, kLast));
  EXPECT_EQ(Display.Bar.DragTick, in.SeekTo);
  BarMouseMove(kScreenWidth + l.Track.X + 400, y, true, kSecond);
  EXPECT_EQ(TakeViewerInput().SeekTo, kNotAsked) << "the same tick is not asked for again";
  BarMouseRelease(kSecond);
  in = TakeViewerInput();
  EXPECT_FALSE(in.Scrubbing);
  EXPECT_EQ(Display.Bar.Drag, BarPart::None);

  // A quick click on the timeline: begun and ended before the take.
  Click(l.Track.X, y);
  in = TakeViewerInput();
  EXPECT_TRUE(in.Scrubbed && !in.Scrubbing);
  EXPECT_EQ(in.SeekTo, 0);

  BarMouseMove(VolumeColumn(70), MidY(l.Volume), true, kSecond);
  BarMousePress(VolumeColumn(70), MidY(l.Volume), true, 1, kSecond);
  EXPECT_NEAR(TakeViewerInput().Volume, 70, 1);
  BarMouseMove(-20, 300, false, kSecond);  // far off to the left, outside the picture
  EXPECT_EQ(TakeViewerInput().Volume, 0);
  BarMouseRelease(kSecond);
  BarMouseMove(VolumeColumn(70), MidY(l.Volume), true, kSecond);
  EXPECT_EQ(TakeViewerInput().Volume, kNotAsked) << "released: moving over it sets nothing";
}

// Shown on movement for kBarShowNs while playing; all along while paused,
// while dragging, or with the mouse resting over it; a press where the
// hidden bar would be only shows it.
TEST_F(BarMouse, ShowsOnMovementAndStaysWhilePausedDraggingOrHovered) {
  const BarLayout& l = TheBarLayout();
  EXPECT_FALSE(BarUpdate(kSecond)) << "never moved";
  BarMouseMove(300, 200, true, kSecond);
  EXPECT_TRUE(BarUpdate(kSecond + kBarShowNs - 1));
  EXPECT_FALSE(BarUpdate(kSecond + kBarShowNs));
  Display.Status.Paused = true;
  EXPECT_TRUE(BarUpdate(kSecond + 100 * kBarShowNs));
  Display.Status.Paused = false;

  BarMouseMove(Mid(l.Play), MidY(l.Play), true, kSecond);
  EXPECT_TRUE(BarUpdate(kSecond + 10 * kBarShowNs)) << "the mouse rests on the bar";
  BarMouseLeave();
  EXPECT_FALSE(BarUpdate(kSecond + 10 * kBarShowNs)) << "the mouse left the window";

  BarMouseMove(l.Track.X, MidY(l.Timeline), true, kSecond);
  BarMousePress(l.Track.X, MidY(l.Timeline), true, 1, kSecond);
  BarMouseMove(l.Track.X + 10, 100, true, kSecond);
  EXPECT_TRUE(BarUpdate(kSecond + 10 * kBarShowNs)) << "dragging";
  BarMouseRelease(kSecond);
  EXPECT_FALSE(BarUpdate(kSecond + 10 * kBarShowNs));
  TakeViewerInput();

  EXPECT_EQ(BarMousePress(Mid(l.Fullscreen), MidY(l.Fullscreen), true, 1, 20 * kBarShowNs), BarAction::None);
  EXPECT_EQ(TakeViewerInput().Pauses, 0);
  EXPECT_TRUE(BarUpdate(20 * kBarShowNs)) << "the press showed it";
  EXPECT_EQ(BarMousePress(Mid(l.Fullscreen), MidY(l.Fullscreen), true, 1, 20 * kBarShowNs), BarAction::Fullscreen);
}

// The bar draws in the band under the frame and its tooltip just above,
// the same in both halves side by side, the played part up to the status's
// tick; hidden, it draws nothing.
TEST_F(BarMouse, DrawsInTheBandTheSameInBothHalves) {
  const BarLayout& l = TheBarLayout();
  constexpr Pixel kBack = 0x00806040;
  const int32_t width = 2 * kScreenWidth;
  std::vector<Pixel> picture(size_t(width) * kScreenHeight, kBack);
  Display.Status.Tick = kLast / 2;
  DrawBar(picture.data(), width, false);
  EXPECT_EQ(picture, std::vector<Pixel>(picture.size(), kBack)) << "hidden";

  BarMouseMove(Mid(l.Timeline) + 100, MidY(l.Timeline), true, kSecond);  // a tooltip over the timeline
  ASSERT_TRUE(BarUpdate(kSecond));
  DrawBar(picture.data(), width, false);
  int32_t top = kScreenHeight;
  for (int32_t y = 0; y < kScreenHeight; ++y) {
    for (int32_t x = 0; x < kScreenWidth; ++x) {
      const Pixel left = picture[size_t(y) * width + x], right = picture[size_t(y) * width + kScreenWidth + x];
      ASSERT_EQ(left, right) << x << "," << y;
      if (left != kBack) top = std::min(top, y);
    }
  }
  EXPECT_GE(top, l.Timeline.Y - kOverlayLinePitch - 4) << "drawn above the bar and its tooltip";
  EXPECT_LT(top, l.Timeline.Y) << "the tooltip";
  const int32_t played = TimelineColumn(kLast / 2, kLast);
  const int32_t trackY = l.Track.Y + l.Track.H / 2;
  EXPECT_EQ(picture[size_t(trackY) * width + played - 8], 0x00FFFFFFu) << "played";
  EXPECT_NE(picture[size_t(trackY) * width + played + 8 + 100], 0x00FFFFFFu) << "ahead";
}

}  // namespace
}  // namespace qb
