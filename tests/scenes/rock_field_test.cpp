// Rock field: the RockTable draws, recycling on the frame schedule, the paste.
#include <random>
#include <vector>

#include "first_half_support.h"

namespace qb::test {
namespace {

class RockFieldTest : public SceneTest {
 protected:
  // A one-triangle rock around its origin, lit like the show's.
  void SetUp() override {
    SceneTest::SetUp();
    MeshObject& m = Assets.RockObject;
    MeshInit(m, kShadeSmooth, kFillDepthTested);
    MeshAddVertex(m, 1, 0, 0);
    MeshAddVertex(m, -1, 1, 0);
    MeshAddVertex(m, -1, -1, 0);
    MeshAddFace(m, 0, 1, 2);
    m.Faces[0].HasFaceTexture = 1;
    m.Faces[0].FaceTexture = AllocateTexture(kSlotTac01);
    FillTexture(AllocateTexture(kSlotTac01), MakePixel(200, 200, 200, 0));
    MeshAddLight(m, 0, 0, 1, 255, 255, 255, kLightDirectional, kLightOn);
    for (int v = 0; v < 3; ++v) m.BaseNormals[v] = MeshVector{0, 0, 1, 0};
    PrepareRockTable();
    PrepareRockDistances();
  }
};

// Every entry, the centre rock's cleared drift and the generator state pin
// the repeat loops' draws: one more or one fewer draw changes all of them.
TEST_F(RockFieldTest, TableTakesItsDrawsInOrder) {
  const RockEntry expected[kRockTableSize] = {
      {-20.0f, -18.8f, 0.73f, -0.60f, -0.46f}, {-16.8f, -17.2f, 0.69f, -0.88f, -0.42f},
      {16.7f, 19.1f, -0.02f, 0.78f, 0.66f},    {-19.2f, -19.2f, 0.19f, -0.99f, 0.55f},
      {18.3f, 20.0f, -0.52f, 0.35f, -0.41f},   {0, 0, 0.37f, -0.32f, -0.99f},
      {19.6f, 16.6f, 0.57f, 0.18f, 0.73f},     {-16.3f, 18.5f, -0.65f, -0.69f, -0.47f},
      {-16.8f, -17.0f, -0.88f, -0.79f, 0.59f}, {-16.3f, -17.4f, -0.88f, -0.62f, 0.35f},
      {16.2f, -17.9f, 0.10f, 0.35f, -0.84f},
  };
  for (int i = 0; i < kRockTableSize; ++i) {
    const RockEntry& e = RockField.Table[i];
    EXPECT_EQ(e.DriftX, expected[i].DriftX) << i;
    EXPECT_EQ(e.DriftY, expected[i].DriftY) << i;
    EXPECT_EQ(e.SpinX, expected[i].SpinX) << i;
    EXPECT_EQ(e.SpinY, expected[i].SpinY) << i;
    EXPECT_EQ(e.SpinZ, expected[i].SpinZ) << i;
  }
  EXPECT_EQ(Raster.RandomSeed, 346739451u);
  for (int k = 0; k < kRockSlots; ++k) EXPECT_EQ(RockField.BaseZ[k], 300 + 100 * k) << k;
}

// Rock 0 passes the viewer when u exceeds 320: on the frame schedule of one
// frame per tick it is recycled exactly at tick 6321, and only the right eye
// sees its new distance.
TEST_F(RockFieldTest, RockZeroIsRecycledAtTick6321) {
  for (Show.Tick = 6000; Show.Tick <= 6320; ++Show.Tick) DrawRockField();
  EXPECT_EQ(Raster.RandomSeed, 346739451u);
  EXPECT_EQ(RockField.BaseZ[0], 300);
  EXPECT_EQ(RockField.Z[0], -20);

  Show.Tick = 6321;
  DrawRockField();
  EXPECT_EQ(RockField.BaseZ[0], 300 + 200 + 46);
  EXPECT_EQ(RockField.Z[0], 546 - 321);
  const RockEntry& e = RockField.Table[0];
  EXPECT_EQ(e.DriftX, 17.1f);
  EXPECT_EQ(e.DriftY, 17.9f);
  EXPECT_EQ(e.SpinZ, 0.98f);
  EXPECT_EQ(Raster.RandomSeed, 4238758306u);
  for (int k = 1; k < kRockSlots; ++k) EXPECT_EQ(RockField.BaseZ[k], 300 + 100 * k) << k;
}

TEST_F(RockFieldTest, SpinAngleRestartsAtTick7000) {
  // The sixth rock (drift 0, never recycled) is the last one placed.
  Show.Tick = 7000;
  DrawRockField();
  const MeshVector& v = Assets.RockObject.Vertices[0];
  EXPECT_EQ(v.X, 1);
  EXPECT_EQ(v.Y, 0);
  EXPECT_EQ(v.Z, -500 - (800 - 1000));
  Show.Tick = 6999;
  DrawRockField();
  EXPECT_NE(Assets.RockObject.Vertices[0].X, 1);
}

// Rocks keep the lower layers' green and only replace red and blue where
// they drew something; the ScratchBuffer is left empty and the WorkBuffer
// the target.
TEST_F(RockFieldTest, RocksArePastedOverTheLowerLayers) {
  const Pixel below = MakePixel(0, 77, 0, 9);
  FillBuffer(Raster.WorkBuffer, below);
  Show.Tick = 6300;  // rock 0 at the viewer's plane, 20 to the side
  DrawRockField();
  int rockPixels = 0;
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = Raster.WorkBuffer[i];
    EXPECT_EQ(PixelGreen(p), 77) << i;
    EXPECT_EQ(PixelDepth(p), 9) << i;
    rockPixels += p != below;
  }
  EXPECT_GT(rockPixels, 0);
  EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
  EXPECT_EQ(Raster.Target.Buffer, Raster.WorkBuffer) << "the next scenes draw where they expect to";
}

// The rocks drawn over an all-zero picture are a layer that, pasted over any
// picture, gives what drawing the rocks over that picture gives; both ways
// recycle the same rocks (a seek draws once and pastes over two pictures).
TEST_F(RockFieldTest, TheRockLayerPastedOverAPictureIsTheRocksDrawnOverIt) {
  std::vector<Pixel> picture(kWorkPixels);
  for (int i = 0; i < kWorkPixels; ++i) picture[i] = Pixel(i * 2654435761u);
  for (const int32_t tick : {6300, 6321, 7100}) {
    Show.Tick = tick;
    SaveCarriedState(kCarriedBeforeFrame);
    std::copy(picture.begin(), picture.end(), Raster.WorkBuffer);
    DrawRockField();
    const std::vector<Pixel> drawn(Raster.WorkBuffer, Raster.WorkBuffer + kWorkPixels);
    const uint32_t seed = Raster.RandomSeed;

    RestoreCarriedState(kCarriedBeforeFrame);
    FillBuffer(Raster.WorkBuffer, 0);
    DrawRockField();
    std::vector<Pixel> pasted(kWorkPixels);
    PasteRockLayer(Raster.WorkBuffer, picture.data(), pasted.data());
    EXPECT_EQ(pasted, drawn) << tick;
    EXPECT_EQ(Raster.RandomSeed, seed) << tick;
  }
}

}  // namespace
}  // namespace qb::test
