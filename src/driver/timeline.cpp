// The show's script. Rows are listed with their effective ranges (inclusive
// at both ends); within a layer the first row containing t acts. Layers
// compare t as a signed number, the text rows as unsigned (kept as in the
// original: a negative tick would count as a very late one there).
#include "driver/timeline.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "assets/assets.h"
#include "render3d/render3d.h"
#include "scenes/scenes.h"

namespace qb {

// The table every row reaches through, starting as the drawing table from DefaultTimelineOps;
// seek.cpp swaps in its dry and two-track tables for a frame and puts its saved copy back after,
// so the rows below stay unchanged.
TimelineOps Timeline = DefaultTimelineOps();

namespace {

// Used by layer 1's darken row (6001..7000), the only row FrameKeepsWorkBuffer reports as keeping
// the previous picture.
constexpr Pixel kDarkenFactor = 0x00CACACA;  // 202/256 per colour byte, depth to 0
constexpr uint32_t kFadeProductScale = 255;
constexpr int16_t kLyricSpacing = 1;
constexpr int16_t kTextSpacing = 5;
constexpr double kWordListTicksPerLine = 75.025;
constexpr uint32_t kWordListFirst = 19441;  // the word list's text row begins here
constexpr int32_t kWordListStart = int32_t(kWordListFirst) - 1;  // its lines count from here
constexpr int kWordCount = 6;
// At the star sky row's first tick, 2811, one tick has passed since its start, so the angles are
// -0.07 and 0.07.
constexpr double kStarSkySpeed = 0.07;        // degrees per tick about X and Y
// At t = 6000 the ramp row (start 5500) has run 500 ticks: SceneSpeed is 500/800 = 0.625 and
// EyeShift 500/3000 × 200 ≈ 33.3.
constexpr double kStarFlightTicksPerSpeed = 800;
constexpr double kStarFlightEyeRampTicks = 3000;  // EyeShift grows by kStarFlightEyeRamp over these
constexpr double kStarFlightEyeRamp = 200;

// ---------------------------------------------------------------------------
// Row actions
// ---------------------------------------------------------------------------

enum FadeKind : uint8_t { kNoFade, kFadeIn, kFadeOut };

// A row acts at every tick from First to Last. What moves over a row counts
// from the tick before its first: a fade in starts at level 0 there and ends
// at 255 on its last tick, a fade out the other way round. A crossfade counts
// from the row's first tick (factor 0) to its last (255).
struct LayerRow {
  // First and Last are inclusive. Scene is kSceneCount for rows that draw no scene of their own;
  // SceneMarks skips those rows. Name is what the name lookups below match.
  int32_t First, Last;
  void (*Act)(int32_t t, const LayerRow& row);
  SceneId Scene;
  FadeKind Fade;
  const char* Name;
};

// The tick before First, so a fade's level has already moved one step on the row's first tick. For
// "kockaluk fade out" (11301..11400) the start is 11300 and the length 100: t = 11301 gives level
// 255 - 2.55, rounded to 252, and t = 11400 gives 0.
int32_t RowStart(const LayerRow& row) { return row.First - 1; }
int32_t RowLength(const LayerRow& row) { return row.Last - RowStart(row); }
// Unlike the fades this counts from First: "tunnels crossfade" (6000..7000) has length 1000,
// factor 0 at 6000 and 255 at 7000.
uint8_t RowCrossfade(int32_t t, const LayerRow& row) { return CrossfadeFactor(t, row.First, row.Last - row.First); }

// Goes through Timeline, so a swapped table decides what a scene does on this frame.
void Draw(SceneId s) { Timeline.Scenes[s](); }
Pixel* Work() { return Raster.WorkBuffer; }

void ClearWork(int32_t, const LayerRow&) { Timeline.FillBuffer(Work(), kBlackFar); }
void DarkenWork(int32_t, const LayerRow&) { Timeline.FadeBuffer(Work(), kDarkenFactor); }

// A scene, then its fade (if the row has one).
void SceneRow(int32_t t, const LayerRow& row) {
  Draw(row.Scene);
  if (row.Fade == kFadeOut) Timeline.FadeBuffer(Work(), FadeFactor(FadeOutLevel(t, RowStart(row), RowLength(row))));
  if (row.Fade == kFadeIn) Timeline.FadeBuffer(Work(), FadeFactor(FadeInLevel(t, RowStart(row), RowLength(row))));
}

// Only sets the angles; nothing is drawn here, since layer 4's star sky row draws the sky up to
// 4500.
void StarSkyAngles(int32_t t, const LayerRow& row) {
  Show.SceneSpeed = kStarSkySpeed;
  Show.SceneAngles[0] = float(-Show.SceneSpeed * (t - RowStart(row)));
  Show.SceneAngles[1] = float(Show.SceneSpeed * (t - RowStart(row)));
}

void TargetCallout(int32_t, const LayerRow&) {
  Draw(kSceneTargetCallout);
  Show.SceneSpeed = 0;
}

void StarFlightRamp(int32_t t, const LayerRow& row) {
  const int32_t since = t - RowStart(row);
  Show.SceneSpeed = since / kStarFlightTicksPerSpeed;
  Pipeline.EyeShift = since / kStarFlightEyeRampTicks * kStarFlightEyeRamp;
  Draw(kSceneStarFlight);
}

// Every depth byte of the streaked picture is set to 255 before the star model is drawn over it.
void Warp(int32_t, const LayerRow&) {
  Draw(kSceneStreaks);
  Timeline.SetDepthBytes(Work(), 255);
  Draw(kSceneStarModel);
}

// One level a tick, down to 0 on the row's last tick.
void IntroFadeOut(int32_t t, const LayerRow& row) { Timeline.FadeBuffer(Work(), FadeFactor(int16_t(row.Last - t))); }

// Hold the finished first layer, draw the second into the WorkBuffer, blend.
void TunnelCrossfade(int32_t t, const LayerRow& row) {
  Timeline.CopyBuffer(Raster.BlendBuffer, Work());
  Timeline.FillBuffer(Work(), kBlackFar);
  Draw(kSceneTunnels);
  Timeline.CrossfadeBuffers(Raster.BlendBuffer, Work(), Work(), RowCrossfade(t, row));
}

// The second layer is drawn over the first without a clear.
void KockalukCrossfade(int32_t t, const LayerRow& row) {
  Timeline.CopyBuffer(Raster.BlendBuffer, Work());
  Draw(kSceneKockaluk);
  Timeline.CrossfadeBuffers(Raster.BlendBuffer, Work(), Work(), RowCrossfade(t, row));
}

// seek.cpp's dry frames rely on this call reaching the table on every frame of the row, so the
// text bar is cleared whatever the frames before it wrote.
void TerrainFadeIn(int32_t t, const LayerRow& row) {
  Timeline.WriteText("", kTextLineCentreX, kTextLineTop, kTextSpacing);  // only clears the bar
  SceneRow(t, row);
}

void StarSkyAndPlanet(int32_t, const LayerRow&) {
  Draw(kSceneStarSky);
  Draw(kScenePlanet);
}

// The refill comes after the rock field, so the ScreenTexture takes the WorkBuffer as layers 1 to
// 4 leave it on that tick; FrameRefillsScreenTexture finds these frames by this routine.
void RocksAndCapture(int32_t, const LayerRow&) {
  Draw(kSceneRockField);
  Timeline.RefillScreenTexture();
}

// ---------------------------------------------------------------------------
// The script
// ---------------------------------------------------------------------------

constexpr LayerRow kLayer1[] = {
    {0, 6000, ClearWork, kSceneCount, kNoFade, "clear"},
    {6001, 7000, DarkenWork, kSceneCount, kNoFade, "darken"},
    {7001, 70000, ClearWork, kSceneCount, kNoFade, "clear"},
};

// Its rows follow each other without a gap from 0 to 9300, so layer 2 acts on every tick in that
// range.
constexpr LayerRow kLayer2[] = {
    {0, 2810, SceneRow, kSceneIntroCrawl, kNoFade, "intro crawl"},
    {2811, 4500, StarSkyAngles, kSceneCount, kNoFade, "star sky angles"},
    {4501, 4700, SceneRow, kSceneSkyWipe, kNoFade, "sky wipe"},
    {4701, 5500, TargetCallout, kSceneTargetCallout, kNoFade, "target callout"},
    {5501, 6000, StarFlightRamp, kSceneStarFlight, kNoFade, "star flight ramp"},
    {6001, 7000, SceneRow, kSceneStarFlight, kNoFade, "star flight"},
    {7001, 7310, SceneRow, kSceneTunnels, kNoFade, "tunnels"},
    {7311, 8340, SceneRow, kSceneThreeD, kNoFade, "threed model"},
    {8341, 9300, Warp, kSceneStreaks, kNoFade, "warp"},
};

// This layer overlaps layer 2 at 6000..7000 and 9000..9300, where its crossfades read what layer 2
// drew on the same tick.
constexpr LayerRow kLayer3[] = {
    {2556, 2811, IntroFadeOut, kSceneCount, kNoFade, "fade"},
    {6000, 7000, TunnelCrossfade, kSceneTunnels, kNoFade, "tunnels crossfade"},
    {9000, 9300, KockalukCrossfade, kSceneKockaluk, kNoFade, "kockaluk crossfade"},
    {9301, 11300, SceneRow, kSceneKockaluk, kNoFade, "kockaluk"},
    {11301, 11400, SceneRow, kSceneKockaluk, kFadeOut, "kockaluk fade out"},
    {11401, 11500, SceneRow, kSceneBelso2, kFadeIn, "belso2 fade in"},
    {11501, 14400, SceneRow, kSceneBelso2, kNoFade, "belso2"},
    {14401, 14500, SceneRow, kSceneBelso2, kFadeOut, "belso2 fade out"},
    {14501, 14600, SceneRow, kSceneCredits, kFadeIn, "credits fade in"},
    {14601, 15400, SceneRow, kSceneCredits, kNoFade, "credits"},
    {15401, 15500, SceneRow, kSceneCredits, kFadeOut, "credits fade out"},
    {15501, 15600, TerrainFadeIn, kSceneTerrainStones, kFadeIn, "terrain fade in"},
    {15601, 19000, SceneRow, kSceneTerrainStones, kNoFade, "terrain"},
    {19001, 19100, SceneRow, kSceneTerrainStones, kFadeOut, "terrain fade out"},
    {19101, 19200, SceneRow, kSceneBelso3, kFadeIn, "belso3 fade in"},
    {19201, 23000, SceneRow, kSceneBelso3, kNoFade, "belso3"},
    {23001, 23100, SceneRow, kSceneBelso3, kFadeOut, "belso3 fade out"},
    {23101, 23200, SceneRow, kSceneClosingCubes, kFadeIn, "closing cubes fade in"},
    {23201, 25400, SceneRow, kSceneClosingCubes, kNoFade, "closing cubes"},
    {25401, 25500, SceneRow, kSceneClosingCubes, kFadeOut, "closing cubes fade out"},
    {25501, 25600, SceneRow, kSceneLogo, kFadeIn, "logo fade in"},
    {25601, 26310, SceneRow, kSceneLogo, kNoFade, "logo"},
    {26311, kLastScriptTick, SceneRow, kSceneLogo, kFadeOut, "logo fade out"},
};

// No row covers 4501..5999, so the layer does nothing there.
constexpr LayerRow kLayer4[] = {
    {0, 4500, StarSkyAndPlanet, kSceneStarSky, kNoFade, "star sky + planet"},
    {6000, 7310, RocksAndCapture, kSceneRockField, kNoFade, "rock field"},
    {7311, 7928, SceneRow, kSceneTiles, kNoFade, "tiles"},
};

constexpr LayerRow kLayer5[] = {
    {3060, 3700, SceneRow, kSceneFighter, kNoFade, "fighter"},
};

struct Layer {
  const LayerRow* Rows;
  int Count;
};
// Each frame runs the layers in this order; FrameKeepsWorkBuffer and the ScreenTexture checks
// index layers 0 and 3 by their place here.
constexpr Layer kLayers[kLayerCount] = {
    {kLayer1, int(std::size(kLayer1))}, {kLayer2, int(std::size(kLayer2))}, {kLayer3, int(std::size(kLayer3))},
    {kLayer4, int(std::size(kLayer4))}, {kLayer5, int(std::size(kLayer5))},
};

// A linear scan with signed compares; the first containing row wins, and -1 means the layer is
// idle on that tick.
int RowAt(const Layer& layer, int32_t t) {
  for (int i = 0; i < layer.Count; ++i)
    if (t >= layer.Rows[i].First && t <= layer.Rows[i].Last) return i;
  return -1;
}

// Text rows, each acting on its own, in this order.
enum TextKind : uint8_t { kFixedText, kWordListText, kClearBar };
// The unsigned compare in RunTextRows never passes this, so rows ending here act on every later
// tick.
constexpr uint32_t kForever = 0xFFFFFFFFu;
struct TextRow {
  uint32_t First, Last;
  TextKind Kind;
  int16_t Spacing;
  const char* Text;
};
// Every matching row acts, in this order: from 25958 the names are written after the kClearBar row
// clears the bar, and on shared ticks such as 25984 two fixed rows both write. No row matches tick
// 25200.
constexpr TextRow kTextRows[] = {
    {15800, 16300, kFixedText, kLyricSpacing, "strange..."},
    {16300, 16800, kFixedText, kLyricSpacing, "i   feel   that   i   have   seen   this   once..."},
    {16800, 17300, kFixedText, kLyricSpacing, "somewhere..."},
    {17300, 17800, kFixedText, kLyricSpacing, "although   i   have   never   been   here   before..."},
    {17800, 18300, kFixedText, kLyricSpacing, "this   is   a   different..."},
    {18300, 18800, kFixedText, kLyricSpacing, "dimension"},
    {18800, 19440, kFixedText, kLyricSpacing, ""},
    {kWordListFirst, 25199, kWordListText, kTextSpacing, nullptr},
    {25201, kForever, kClearBar, 0, nullptr},
    {25958, 25984, kFixedText, kTextSpacing, "zentrik"},
    {25984, 26010, kFixedText, kTextSpacing, "zentrik  volkaroo"},
    {26010, kForever, kFixedText, kTextSpacing, "zentrik  volkaroo  2oo1"},
};

// The cast makes a negative t a very large u, which only the kForever rows still cover.
void RunTextRows(int32_t t) {
  const uint32_t u = uint32_t(t);
  for (const TextRow& row : kTextRows) {
    if (u < row.First || u > row.Last) continue;
    switch (row.Kind) {
      case kFixedText: Timeline.WriteText(row.Text, kTextLineCentreX, kTextLineTop, row.Spacing); break;
      case kWordListText: Timeline.WriteText(kWordList[WordListLine(t)], kTextLineCentreX, kTextLineTop, row.Spacing); break;
      case kClearBar: Timeline.ClearScreenBuffer(); break;
    }
  }
}

// Skips the refill when the screen slot holds no texture.
void RefillCurrentScreenTexture() {
  if (Pixel* texture = Assets.TextureTable[kSlotScreen]) RefillScreenTexture(texture, Raster.WorkBuffer);
}

}  // namespace

const char* const kWordList[kWordCount] = {
    "new  worlds", "new  places", "new  xperiences", "this  new  dimension", "is  destroying  your  mind",
    "nothing  left  behind",
};

// An id at or past kSceneCount gives an empty name.
const char* SceneName(SceneId scene) {
#define QB_SCENE_NAME(id, name, draw, dry) name,
  static const char* const kNames[kSceneCount] = {QB_SCENES(QB_SCENE_NAME)};
#undef QB_SCENE_NAME
  return scene < kSceneCount ? kNames[scene] : "";
}

// The QB_SCENES X-macro lists every scene in SceneId order, so Scenes[id] is that scene's draw
// routine; seek.cpp builds its dry table from the same list with the dry column.
TimelineOps DefaultTimelineOps() {
#define QB_SCENE_DRAW(id, name, draw, dry) draw,
  return TimelineOps{
      .Scenes = {QB_SCENES(QB_SCENE_DRAW)},
      .FillBuffer = FillBuffer,
      .FadeBuffer = FadeBuffer,
      .CrossfadeBuffers = CrossfadeBuffers,
      .CopyBuffer = CopyBuffer,
      .SetDepthBytes = SetDepthBytes,
      .WriteText = WriteText,
      .ClearScreenBuffer = ClearScreenBuffer,
      .RefillScreenTexture = RefillCurrentScreenTexture,
  };
#undef QB_SCENE_DRAW
}

// t - start is cast to unsigned before the multiply, so t is expected to be at or past start.
int16_t FadeOutLevel(int32_t t, int32_t start, int32_t length) {
  const uint32_t product = uint32_t(t - start) * kFadeProductScale;
  return int16_t(int32_t(std::nearbyint(255.0 - double(product) / length)));
}

int16_t FadeInLevel(int32_t t, int32_t start, int32_t length) {
  const uint32_t product = uint32_t(t - start) * kFadeProductScale;
  return int16_t(int32_t(std::nearbyint(double(product) / length)));
}

uint8_t CrossfadeFactor(int32_t t, int32_t start, int32_t length) {
  const uint32_t product = uint32_t(t - start) * kFadeProductScale;
  return uint8_t(int64_t(std::nearbyint(double(product) / length)));
}

// The cast makes a tick before 19440 wrap to a very large count, whose line still falls within the
// six.
uint32_t WordListLine(int32_t t) {
  const uint32_t since = uint32_t(t - kWordListStart);
  return uint32_t(int64_t(std::nearbyint(double(since) / kWordListTicksPerLine))) % kWordCount;
}

// At most one row per layer acts, layers in kLayers order, then the text rows after every layer.
void RunTimeline(int32_t t) {
  for (const Layer& layer : kLayers) {
    const int i = RowAt(layer, t);
    if (i >= 0) layer.Rows[i].Act(t, layer.Rows[i]);
  }
  RunTextRows(t);
}

// Fills rows[l] with -1 where layer l has no row at t.
void TimelineRowsAt(int32_t t, int8_t rows[kLayerCount]) {
  for (int l = 0; l < kLayerCount; ++l) rows[l] = int8_t(RowAt(kLayers[l], t));
}

// True only for ticks 6001..7000; seek.cpp walks back over these ticks to find the frame that last
// cleared the picture.
bool FrameKeepsWorkBuffer(int32_t t) {
  const int i = RowAt(kLayers[0], t);
  return i >= 0 && kLayers[0].Rows[i].Act == DarkenWork;
}

// True for ticks 6000..7310, the rock field row.
bool FrameRefillsScreenTexture(int32_t t) {
  const int i = RowAt(kLayers[3], t);
  return i >= 0 && kLayers[3].Rows[i].Act == RocksAndCapture;
}

// True for ticks 7311..7928, where the tiles show the ScreenTexture.
bool FrameShowsScreenTexture(int32_t t) {
  const int i = RowAt(kLayers[3], t);
  return i >= 0 && kLayers[3].Rows[i].Scene == kSceneTiles;
}

namespace {

// The scenes: runs of adjacent rows of one layer showing one scene, named by
// their longest row, started where the run starts; runs that start on the
// same tick share a mark.
struct SceneMarks {
  // Marks point into Titles, so both live together for the program's run.
  SceneMark Marks[kMaxSceneMarks];
  char Titles[kMaxSceneMarks][kSceneTitleCapacity];
  struct Run {
    int32_t First, Last;
    const char* Name;
  } Runs[kMaxSceneMarks];
  int Count = 0;
  int RunCount = 0;

  // A run grows while the next row shows the same scene and starts right after the previous one
  // ends. Layer 2's ramp (5501..6000) and "star flight" (6001..7000) form one run 5501..7000 named
  // "star flight", the longer row. Rows without a scene never start a run.
  SceneMarks() {
    for (const Layer& layer : kLayers) {
      for (int i = 0; i < layer.Count;) {
        const LayerRow& first = layer.Rows[i];
        const LayerRow* longest = &first;
        int j = i + 1;
        for (; j < layer.Count && first.Scene != kSceneCount && layer.Rows[j].Scene == first.Scene &&
               layer.Rows[j].First == layer.Rows[j - 1].Last + 1;
             ++j) {
          if (layer.Rows[j].Last - layer.Rows[j].First > longest->Last - longest->First) longest = &layer.Rows[j];
        }
        if (first.Scene != kSceneCount && RunCount < kMaxSceneMarks)
          Runs[RunCount++] = {first.First, layer.Rows[j - 1].Last, longest->Name};
        i = j;
      }
    }
    // Stable, so runs starting on one tick keep their layer order.
    std::stable_sort(Runs, Runs + RunCount, [](const Run& a, const Run& b) { return a.First < b.First; });
    for (int r = 0; r < RunCount; ++r) {
      // At tick 0, layer 2's "intro crawl" and layer 4's "star sky + planet" share one mark titled
      // "intro crawl, star sky + planet".
      if (Count > 0 && Marks[Count - 1].Tick == Runs[r].First) {
        char* title = Titles[Count - 1];
        // Each append is bounded by the room left, so a long joined title is cut short.
        std::strncat(title, ", ", kSceneTitleCapacity - std::strlen(title) - 1);
        std::strncat(title, Runs[r].Name, kSceneTitleCapacity - std::strlen(title) - 1);
        continue;
      }
      std::snprintf(Titles[Count], kSceneTitleCapacity, "%s", Runs[r].Name);
      Marks[Count] = {Runs[r].First, Titles[Count]};
      ++Count;
    }
  }
};
const SceneMarks kSceneMarks;

// Compares byte by byte ignoring ASCII case; names of different length never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

}  // namespace

// The array is static, so the pointer stays valid for the program's run.
int TimelineSceneMarks(const SceneMark** marks) {
  *marks = kSceneMarks.Marks;
  return kSceneMarks.Count;
}

namespace {

// The ticks a name covers, looked up as TimelineTickOfName says. A mark
// lasts as long as the longest of the runs that share it.
bool SpanOfName(std::string_view name, int32_t& first, int32_t& last) {
  // A joined mark title matches first and spans to the latest end among its runs, so "intro crawl,
  // star sky + planet" covers 0..4500; run names, then row names, are tried after.
  for (int m = 0; m < kSceneMarks.Count; ++m) {
    if (!SameName(name, kSceneMarks.Marks[m].Title)) continue;
    first = kSceneMarks.Marks[m].Tick;
    last = first;
    for (int r = 0; r < kSceneMarks.RunCount; ++r)
      if (kSceneMarks.Runs[r].First == first) last = std::max(last, kSceneMarks.Runs[r].Last);
    return true;
  }
  for (int r = 0; r < kSceneMarks.RunCount; ++r) {
    if (SameName(name, kSceneMarks.Runs[r].Name))
      return first = kSceneMarks.Runs[r].First, last = kSceneMarks.Runs[r].Last, true;
  }
  for (const Layer& layer : kLayers) {
    for (int i = 0; i < layer.Count; ++i)
      if (SameName(name, layer.Rows[i].Name)) return first = layer.Rows[i].First, last = layer.Rows[i].Last, true;
  }
  return false;
}

}  // namespace

// "star sky + planet" matches no mark title but matches a run name, giving tick 0.
bool TimelineTickOfName(std::string_view name, int32_t& tick) {
  int32_t first = 0, last = 0;
  if (!SpanOfName(name, first, last)) return false;
  tick = first;
  return true;
}

// One past the span's last tick: "star sky + planet" gives 4501.
bool TimelineEndOfName(std::string_view name, int32_t& tick) {
  int32_t first = 0, last = 0;
  if (!SpanOfName(name, first, last)) return false;
  tick = last + 1;
  return true;
}

const char* TimelineRowName(int layer, int row) {
  // An out-of-range layer or row gives an empty name.
  if (layer < 0 || layer >= kLayerCount || row < 0 || row >= kLayers[layer].Count) return "";
  return kLayers[layer].Rows[row].Name;
}

}  // namespace qb
