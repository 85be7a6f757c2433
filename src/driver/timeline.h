// The show's script: five layers of tick-range rows and the text rows,
// evaluated once per frame. Every drawing call of the script goes through the
// `Timeline` table so a test can watch which scenes ran and which fade was
// applied without drawing anything.
#pragma once

#include <cstdint>
#include <string_view>

#include "raster/raster.h"

namespace qb {

// The scenes, one row each: the id, the name (what the tests' spies record),
// the frame routine (scenes.h), and what a frame that is not drawn does in
// its place (seek.cpp): the state the scene carries to later frames brought
// forward (its advance routine, or the tunnels' summed scroll), or Nothing.
// A new scene is one row here; the ids, the names, the draw table and the
// dry table are made from it.
#define QB_SCENES(X)                                                                \
  X(kSceneIntroCrawl,    "intro crawl",    DrawIntroCrawl,    Nothing)              \
  X(kSceneStarSky,       "star sky",       DrawStarSky,       Nothing)              \
  X(kScenePlanet,        "planet",         DrawPlanet,        Nothing)              \
  X(kSceneFighter,       "fighter",        DrawFighter,       Nothing)              \
  X(kSceneSkyWipe,       "sky wipe",       DrawSkyWipe,       AdvanceSkyWipe)       \
  X(kSceneTargetCallout, "target callout", DrawTargetCallout, AdvanceTargetCallout) \
  X(kSceneStarFlight,    "star flight",    DrawStarFlight,    AdvanceStarFlight)    \
  X(kSceneTunnels,       "tunnels",        DrawTunnels,       DryTunnels)           \
  X(kSceneRockField,     "rock field",     DrawRockField,     AdvanceRockField)     \
  X(kSceneTiles,         "tiles",          DrawTiles,         Nothing)              \
  X(kSceneThreeD,        "threed model",   DrawThreeD,        Nothing)              \
  X(kSceneStreaks,       "streaks",        DrawStreaks,       Nothing)              \
  X(kSceneStarModel,     "star model",     DrawStarModel,     Nothing)              \
  X(kSceneKockaluk,      "kockaluk",       DrawKockaluk,      Nothing)              \
  X(kSceneBelso2,        "belso2",         DrawBelso2,        Nothing)              \
  X(kSceneCredits,       "credits",        DrawCredits,       Nothing)              \
  X(kSceneTerrainStones, "terrain",        DrawTerrainStones, Nothing)              \
  X(kSceneBelso3,        "belso3",         DrawBelso3,        Nothing)              \
  X(kSceneClosingCubes,  "closing cubes",  DrawClosingCubes,  Nothing)              \
  X(kSceneLogo,          "logo",           DrawLogo,          Nothing)

#define QB_SCENE_ID(id, name, draw, dry) id,
enum SceneId : uint8_t { QB_SCENES(QB_SCENE_ID) kSceneCount };
#undef QB_SCENE_ID
const char* SceneName(SceneId scene);

struct TimelineOps {
  void (*Scenes[kSceneCount])();
  void (*FillBuffer)(Pixel* buffer, Pixel value);
  void (*FadeBuffer)(Pixel* buffer, Pixel factor);
  void (*CrossfadeBuffers)(const Pixel* first, const Pixel* second, Pixel* dest, uint8_t f);
  void (*CopyBuffer)(Pixel* dest, const Pixel* source);
  void (*SetDepthBytes)(Pixel* buffer, uint8_t depth);
  void (*WriteText)(std::string_view text, int16_t centreX, int16_t y, int16_t spacing);
  void (*ClearScreenBuffer)();
  void (*RefillScreenTexture)();
};
extern TimelineOps Timeline;
// The real routines: the scenes' frame routines and the raster passes.
TimelineOps DefaultTimelineOps();

constexpr int32_t kLastScriptTick = 26791;      // the last frame of the script
constexpr int32_t kEndPhaseLastTick = 27300;    // the end phase repeats while Tick <= this
constexpr int kLayerCount = 5;

// Layers 1 to 5, then the text rows, for tick t.
void RunTimeline(int32_t t);

// Fade levels and crossfade factors: (t - start) x 255 as an unsigned 32-bit
// product, the rest in double, rounded half to even.
int16_t FadeOutLevel(int32_t t, int32_t start, int32_t length);
int16_t FadeInLevel(int32_t t, int32_t start, int32_t length);
uint8_t CrossfadeFactor(int32_t t, int32_t start, int32_t length);  // the low byte
// The grey factor Pixel for a fade level: L x 65793, depth byte 0.
constexpr Pixel FadeFactor(int16_t level) { return Pixel(int32_t(level) * 65793); }
// The word list's line for ticks 19441..25199.
uint32_t WordListLine(int32_t t);
extern const char* const kWordList[6];

// What a frame at t takes from the frames before it, beyond the carried
// state the scenes advance themselves (see scenes.h): the picture so far,
// darkened rather than cleared; and the ScreenTexture, refilled from the
// finished picture by some frames and shown on the tiles by later ones.
bool FrameKeepsWorkBuffer(int32_t t);
bool FrameRefillsScreenTexture(int32_t t);
bool FrameShowsScreenTexture(int32_t t);

// The scenes for a viewer: where each starts (the first row of a run of one
// layer's rows showing one scene) and its name (the run's longest row, as
// the bench's table names it); runs starting on one tick share a mark, their
// names joined by ", ". In tick order. Chapters of a video and the keys that
// jump between scenes use them.
constexpr int kMaxSceneMarks = 32;
constexpr int kSceneTitleCapacity = 80;
struct SceneMark {
  int32_t Tick;
  const char* Title;
};
int TimelineSceneMarks(const SceneMark** marks);
// The tick a name starts at, ignoring case: a mark's title, one of its
// scenes' names, or any row's name from the bench's table.
bool TimelineTickOfName(std::string_view name, int32_t& tick);
// The tick just after the named scene is over (the last tick of its rows,
// plus one; for a mark's title, of the longest of its scenes): where a clip
// that runs to that scene's end stops.
bool TimelineEndOfName(std::string_view name, int32_t& tick);

// For the bench: which row of each layer acts at t (-1: none), and its name.
void TimelineRowsAt(int32_t t, int8_t rows[kLayerCount]);
const char* TimelineRowName(int layer, int row);

}  // namespace qb
