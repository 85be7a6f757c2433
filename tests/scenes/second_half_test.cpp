// Every second-half scene together: the preparations in the show's order on
// small model files, then each frame routine checked for two properties the
// show relies on: a frame depends only on its tick (no state carried from the
// frames before), and drawing it allocates nothing.
#include <atomic>
#include <cstdlib>
#include <new>

#include "second_half_support.h"

// Counts every allocation of the test program; the frame checks read the
// count around the frame routines only. The replacement pair is malloc/free,
// which the compiler cannot see matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t bytes) {
  ++gAllocations;
  if (void* p = std::malloc(bytes != 0 ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qb::test {
namespace {

void DrawWarp() {
  DrawStreaks();
  SetDepthBytes(Raster.WorkBuffer, 255);  // as the timeline does between the two layers
  DrawStarModel();
}

struct SceneCase {
  const char* Name;
  void (*Draw)();
  int32_t TickA, TickB;
};
const SceneCase kScenes[] = {
    {"threed", DrawThreeD, 7400, 8300},         {"warp", DrawWarp, 8400, 9200},
    {"kockaluk", DrawKockaluk, 9500, 11000},    {"belso2", DrawBelso2, 12000, 14000},
    {"credits", DrawCredits, 14700, 15300},     {"terrain", DrawTerrainStones, 16000, 18500},
    {"belso3", DrawBelso3, 20000, 22000},       {"closing cubes", DrawClosingCubes, 23500, 25000},
    {"logo", DrawLogo, 25700, 26500},
};

class SecondHalfFramesTest : public SecondHalfTest {
 protected:
  void SetUp() override {
    SecondHalfTest::SetUp();
    Write("3d/3d.ase", Strip(220, false));
    Write("3d/csillag.ase", CubeRow(3));
    Write("3d/kockaluk.ase", CubeRow(2));
    Write("3d/kocak.ase", CubeRow(60));
    Write("3d/kocak2.ase", CubeRow(100));
    Write("3d/zv.ase", CubeRow(10));
    Write("3d/belso2.ase", Strip(200));
    Write("3d/belso3.ase", Strip(960));
    Write("3d/stonhen.ase", CubeRow(2));
    const std::vector<std::array<float, 3>> ground = {{-30, -30, 0}, {30, -30, 0}, {30, 30, 0}, {-30, 30, 0}};
    Write("3d/naptar.3sb", Make3sb(ground, std::vector<Quad3sb>(600, Quad3sb{0, 1, 2, 3, 4})));
    FillBuffer(Assets.AlakulPicture, MakePixel(40, 50, 60, 0));
    std::memset(Assets.SzakadPicture, 30, sizeof Assets.SzakadPicture);
    std::memset(Assets.GreetzPicture, 90, sizeof Assets.GreetzPicture);
    for (auto& picture : Assets.CreditPictures) std::memset(picture, 70, kWorkPixels);

    PrepareStarSphere();
    PrepareStarSphere2();
    Status (*const prepare[])() = {PrepareThreeD,      PrepareTerrainStones, PrepareStarModel,
                                       PrepareKockaluk,    PrepareCubeCluster,   PrepareLogo,
                                       PrepareBelso2,      PrepareBelso3,        PrepareCubeCluster2};
    PrepareStreaks();  // between the terrain and the star model in the show; its draws do not matter here
    for (auto step : prepare) ASSERT_TRUE(step().ok());
  }

  // The frame as the timeline starts it (cleared), drawn, then fingerprinted
  // with the bar of the ScreenBuffer where credit lines go.
  uint64_t Frame(const SceneCase& s, int32_t tick) {
    FillBuffer(Raster.WorkBuffer, kBlackFar);
    Show.Tick = tick;
    const long before = gAllocations.load();
    s.Draw();
    allocated_ += gAllocations.load() - before;
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int i = 0; i < kWorkPixels; ++i) mix(Raster.WorkBuffer[i]);
    for (int i = 440 * kScreenWidth; i < kScreenPixels; ++i) mix(Raster.ScreenBuffer[i]);
    return h;
  }

  long allocated_ = 0;
};

TEST_F(SecondHalfFramesTest, FramesDependOnlyOnTheTickAndAllocateNothing) {
  for (const SceneCase& s : kScenes) {
    allocated_ = 0;
    const uint64_t a = Frame(s, s.TickA);
    const uint64_t b = Frame(s, s.TickB);
    EXPECT_NE(a, b) << s.Name << ": the scene should move between the two ticks";
    EXPECT_EQ(Frame(s, s.TickA), a) << s.Name;
    EXPECT_EQ(allocated_, 0) << s.Name;
    EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar)) << s.Name;
  }
}

// Failed model reads come back as the preparation's status.
TEST_F(SecondHalfTest, MissingModelIsReported) {
  struct Case {
    Status (*Prepare)();
    const char* File;
  };
  const Case cases[] = {{PrepareThreeD, "3d.ase"},       {PrepareTerrainStones, "naptar.3sb"},
                        {PrepareStarModel, "csillag.ase"}, {PrepareKockaluk, "kockaluk.ase"},
                        {PrepareCubeCluster, "kocak.ase"}, {PrepareLogo, "zv.ase"},
                        {PrepareBelso2, "belso2.ase"},     {PrepareBelso3, "belso3.ase"},
                        {PrepareCubeCluster2, "kocak2.ase"}};
  for (const Case& c : cases) {
    const Status status = c.Prepare();
    EXPECT_EQ(status.Code, kErrFileNotFound) << c.File;
    EXPECT_NE(status.Message.find(c.File), std::string::npos) << status.Message;
  }
  // The stones are read after the terrain.
  const std::vector<std::array<float, 3>> ground = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  Write("3d/naptar.3sb", Make3sb(ground, {}));
  const Status stones = PrepareTerrainStones();
  EXPECT_EQ(stones.Code, kErrFileNotFound);
  EXPECT_NE(stones.Message.find("stonhen.ase"), std::string::npos) << stones.Message;
}

}  // namespace
}  // namespace qb::test
