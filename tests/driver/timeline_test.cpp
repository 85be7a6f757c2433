// The script, watched through the Timeline table: which scenes ran, in which
// order, and with which fade, crossfade and text at the ticks where the rows
// meet.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/timeline.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"

namespace qb {
namespace {

// Every scene stub and Timeline operation appends to this log in the order RunTimeline makes its
// calls; At clears it first, so no case sees another's calls.
std::vector<std::string> Calls;

// One stub per scene slot, logging the scene's name so the order of scenes shows in Calls; N is a
// template argument, so each slot gets its own function.
template <int N>
void Scene() {
  Calls.push_back(SceneName(SceneId(N)));
}

// Formats a pixel as eight upper-case hex digits, so an opaque black fill logs as "FF000000" and
// expectations compare as plain text.
std::string Hex(Pixel v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// Replaces every Timeline operation with a recorder; the real table is kept in saved_ and put back
// in TearDown, so other tests see it unchanged.
class TimelineSpy : public ::testing::Test {
 protected:
  // RasterInit runs before the recorders are used because they compare their arguments with the
  // Raster buffer pointers.
  void SetUp() override {
    saved_ = Timeline;
    Calls.clear();
    RasterInit();
    // The immediately called template lambda expands over 0 to kSceneCount - 1, storing Scene<I>
    // in slot I, which a runtime loop could not do with a template argument.
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((Timeline.Scenes[I] = Scene<int(I)>), ...);
    }(std::make_index_sequence<kSceneCount>());
    Timeline.FillBuffer = [](Pixel*, Pixel v) { Calls.push_back("fill " + Hex(v)); };
    Timeline.FadeBuffer = [](Pixel*, Pixel f) { Calls.push_back("fade " + Hex(f)); };
    // A crossfade must blend the held picture in BlendBuffer into WorkBuffer in place; other
    // buffers fail the test, though the call is still logged.
    Timeline.CrossfadeBuffers = [](const Pixel* a, const Pixel* b, Pixel* d, uint8_t f) {
      EXPECT_EQ(a, Raster.BlendBuffer);
      EXPECT_EQ(b, Raster.WorkBuffer);
      EXPECT_EQ(d, Raster.WorkBuffer);
      Calls.push_back("crossfade " + std::to_string(f));
    };
    // Logged as "hold": the copy saves the work picture into BlendBuffer, where a later crossfade
    // in the same tick reads it.
    Timeline.CopyBuffer = [](Pixel* d, const Pixel* s) {
      EXPECT_EQ(d, Raster.BlendBuffer);
      EXPECT_EQ(s, Raster.WorkBuffer);
      Calls.push_back("hold");
    };
    Timeline.SetDepthBytes = [](Pixel*, uint8_t d) { Calls.push_back("depth " + std::to_string(d)); };
    // Text is always placed at 320, 435; only the string and the last argument vary, and only they
    // are logged.
    Timeline.WriteText = [](std::string_view t, int16_t x, int16_t y, int16_t s) {
      EXPECT_EQ(x, 320);
      EXPECT_EQ(y, 435);
      Calls.push_back("text \"" + std::string(t) + "\" " + std::to_string(s));
    };
    Timeline.ClearScreenBuffer = [] { Calls.push_back("clear bar"); };
    Timeline.RefillScreenTexture = [] { Calls.push_back("capture"); };
  }
  void TearDown() override { Timeline = saved_; }
  // Runs the script for a single tick and returns just that tick's calls.
  std::vector<std::string> At(int32_t t) {
    Calls.clear();
    RunTimeline(t);
    return Calls;
  }
  TimelineOps saved_;
};

using V = std::vector<std::string>;

// Each case is a tick where rows start or stop, and the whole call list must match in order, so a
// missing, extra or reordered call fails the case.
TEST_F(TimelineSpy, EdgeTicksOfTheScript) {
  struct Case {
    int32_t Tick;
    V Expected;
  };
  const Case cases[] = {
      {2810, {"fill FF000000", "intro crawl", "fade 00010101", "star sky", "planet"}},
      {2811, {"fill FF000000", "fade 00000000", "star sky", "planet"}},
      {3060, {"fill FF000000", "star sky", "planet", "fighter"}},
      {6000, {"fill FF000000", "star flight", "hold", "fill FF000000", "tunnels", "crossfade 0", "rock field", "capture"}},
      {6001, {"fade 00CACACA", "star flight", "hold", "fill FF000000", "tunnels", "crossfade 0", "rock field", "capture"}},
      {7000, {"fade 00CACACA", "star flight", "hold", "fill FF000000", "tunnels", "crossfade 255", "rock field", "capture"}},
      {7311, {"fill FF000000", "threed model", "tiles"}},
      {8341, {"fill FF000000", "streaks", "depth 255", "star model"}},
      {9000, {"fill FF000000", "streaks", "depth 255", "star model", "hold", "kockaluk", "crossfade 0"}},
      {9300, {"fill FF000000", "streaks", "depth 255", "star model", "hold", "kockaluk", "crossfade 255"}},
      {11350, {"fill FF000000", "kockaluk", "fade 00808080"}},  // 255 - 127.5 -> 128 (ties to even)
      {15550, {"fill FF000000", "text \"\" 5", "terrain", "fade 00808080"}},
      {16300, {"fill FF000000", "terrain", "text \"strange...\" 1",
               "text \"i   feel   that   i   have   seen   this   once...\" 1"}},
      {19441, {"fill FF000000", "belso3", "text \"new  worlds\" 5"}},
      {25200, {"fill FF000000", "closing cubes"}},  // no text row: the bar keeps its word
      {25201, {"fill FF000000", "closing cubes", "clear bar"}},
      {25984, {"fill FF000000", "logo", "clear bar", "text \"zentrik\" 5", "text \"zentrik  volkaroo\" 5"}},
      {26791, {"fill FF000000", "logo", "fade 00000000", "clear bar", "text \"zentrik  volkaroo  2oo1\" 5"}},
      {26792, {"fill FF000000", "clear bar", "text \"zentrik  volkaroo  2oo1\" 5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(At(c.Tick), c.Expected) << "tick " << c.Tick;
}

// Shared values set by the script are read back from Show and Pipeline after each tick.
TEST_F(TimelineSpy, SharedValuesDrivenByTheScript) {
  // EyeShift and SceneSpeed are preset so the values read afterwards can only have come from the
  // script.
  Pipeline.EyeShift = 0.1;
  Show.SceneSpeed = 0;
  At(2811);
  EXPECT_DOUBLE_EQ(Show.SceneSpeed, 0.07);
  EXPECT_FLOAT_EQ(Show.SceneAngles[0], -0.07f);
  EXPECT_FLOAT_EQ(Show.SceneAngles[1], 0.07f);
  At(6000);
  EXPECT_DOUBLE_EQ(Show.SceneSpeed, 0.625);
  // 500 / 3000 * 200 is about 33.3, set by the row running at tick 6000.
  EXPECT_DOUBLE_EQ(Pipeline.EyeShift, 500 / 3000.0 * 200);
  // Running an earlier tick after a later one shows the speed is written by the run at 5500, not
  // left over from 6000.
  At(5500);
  EXPECT_EQ(Show.SceneSpeed, 0.0);  // set after the target callout
}

// A tick of -1 read unsigned is past every text row, so it gives the closing bar, the same calls
// as tick 26792 without its fill.
TEST_F(TimelineSpy, NegativeTicksMissEveryLayerButCountAsLateForTheText) {
  // Layers compare signed, the text rows unsigned.
  EXPECT_EQ(At(-1), (V{"clear bar", "text \"zentrik  volkaroo  2oo1\" 5"}));
}

// Levels are 255 times elapsed over length, counted up for fade-in and down for fade-out, then
// rounded half to even; for 9002 with start 9000 and length 300, 255 * 2 / 300 is 1.7, giving 2.
TEST(TimelineLevels, FadesCrossfadesAndWordsRoundHalfToEven) {
  EXPECT_EQ(FadeOutLevel(11301, 11300, 100), 252);  // 255 - 2.55 = 252.45
  EXPECT_EQ(FadeOutLevel(11400, 11300, 100), 0);
  EXPECT_EQ(FadeInLevel(11401, 11400, 100), 3);     // 2.55
  EXPECT_EQ(FadeInLevel(11402, 11400, 100), 5);     // 5.1
  EXPECT_EQ(FadeInLevel(25502, 25500, 100), 5);
  EXPECT_EQ(FadeOutLevel(26311, 26310, 481), 254);  // 255 - 0.53
  EXPECT_EQ(FadeOutLevel(26791, 26310, 481), 0);
  EXPECT_EQ(CrossfadeFactor(6002, 6000, 1000), 1);  // 0.51
  EXPECT_EQ(CrossfadeFactor(6500, 6000, 1000), 128);  // 127.5 -> 128
  EXPECT_EQ(CrossfadeFactor(9150, 9000, 300), 128);   // 127.5 -> 128
  EXPECT_EQ(CrossfadeFactor(9002, 9000, 300), 2);     // 1.7
  EXPECT_EQ(FadeFactor(202), 0x00CACACAu);
  // The word lines advance every 75.025 ticks, rounded half to even.
  EXPECT_EQ(WordListLine(19441), 0u);
  EXPECT_EQ(WordListLine(19440 + 38), 1u);  // 0.506
  EXPECT_EQ(WordListLine(19440 + 37), 0u);  // 0.493
  EXPECT_EQ(WordListLine(19440 + 450), 0u);  // 5.998: back to the first line
  // The expectation redoes the rule: offset from 19440, divided by 75.025, rounded by nearbyint,
  // then taken modulo the six lines.
  EXPECT_EQ(WordListLine(25199), uint32_t(std::nearbyint(5759 / 75.025)) % 6);
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

// The scenes a viewer jumps between and a video's chapters: runs of one
// scene's rows with their fades, named by the longest row; runs that start
// together share a mark.
TEST(SceneMarks, ScenesStartWhereTheirRunsOfRowsStart) {
  // The count must match exactly, so an added or dropped mark fails before any tick or title is
  // compared.
  const std::pair<int32_t, std::string> expected[] = {
      {0, "intro crawl, star sky + planet"},
      {3060, "fighter"},
      {4501, "sky wipe"},
      {4701, "target callout"},
      {5501, "star flight"},
      {6000, "tunnels crossfade, rock field"},
      {7001, "tunnels"},
      {7311, "threed model, tiles"},
      {8341, "warp"},
      {9000, "kockaluk"},
      {11401, "belso2"},
      {14501, "credits"},
      {15501, "terrain"},
      {19101, "belso3"},
      {23101, "closing cubes"},
      {25501, "logo"},
  };
  // TimelineSceneMarks hands back its table through the out pointer and returns how many marks it
  // holds.
  const SceneMark* marks = nullptr;
  const int count = TimelineSceneMarks(&marks);
  ASSERT_EQ(count, int(std::size(expected)));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(marks[i].Tick, expected[i].first) << i;
    EXPECT_EQ(std::string(marks[i].Title), expected[i].second) << i;
  }
}

// Matching ignores case but is otherwise exact: a prefix such as "credit" or a trailing space
// finds nothing.
TEST(SceneMarks, NamesGiveTheirStartIgnoringCase) {
  const std::pair<const char*, int32_t> cases[] = {
      {"credits", 14501},  // the scene, from its fade-in
      {"CREDITS", 14501},
      {"belso2", 11401},
      {"belso2 fade out", 14401},  // a row of the bench's table
      {"rock field", 6000},
      {"tiles", 7311},
      {"threed model, tiles", 7311},
      {"star flight ramp", 5501},
      {"logo", 25501},
  };
  for (const auto& [name, tick] : cases) {
    int32_t got = -1;
    EXPECT_TRUE(TimelineTickOfName(name, got)) << name;
    EXPECT_EQ(got, tick) << name;
  }
  // A failed lookup must leave the out value as it was, checked here with 7.
  int32_t untouched = 7;
  for (const char* bad : {"", "credit", "nonsense", "credits "}) {
    EXPECT_FALSE(TimelineTickOfName(bad, untouched)) << bad;
    EXPECT_EQ(untouched, 7);
  }
}

}  // namespace
}  // namespace qb
