// Flying star field: the depth update with its wrap, the two channel passes.
#include <vector>

#include "first_half_support.h"

namespace qb::test {
namespace {

class StarFlightTest : public SceneTest {
 protected:
  // Stars on the view axis at the given home depths; the callout normally
  // copies the homes into StarSphere.
  void MakeField(std::initializer_list<float> homes) {
    MeshInit(Shared.StarField, kShadeSmooth, kFillDepthTested);
    MeshInit(Shared.StarSphere, kShadeSmooth, kFillDepthTested);
    for (float h : homes) {
      MeshAddVertex(Shared.StarField, 0, 0, h);
      MeshAddVertex(Shared.StarSphere, 0, 0, h);
    }
    Pipeline.WindowScaleX = Pipeline.WindowScaleY = 1.1;
  }
};

TEST_F(StarFlightTest, StarsBelowDepth30WrapToTheFarEnd) {
  MakeField({30.5f, 31, 100});
  Show.Tick = 5501;
  Show.SceneSpeed = 1;
  DrawStarFlight();
  const MeshVector* z = Shared.StarField.BaseVertices;
  const MeshVector* home = Shared.StarSphere.BaseVertices;
  EXPECT_EQ(z[0].Z, 284.5f);  // 29.5 wraps
  EXPECT_EQ(home[0].Z, 286.5f);
  EXPECT_EQ(z[1].Z, 30);  // exactly 30: no wrap, not drawn
  EXPECT_EQ(home[1].Z, 31);
  EXPECT_EQ(z[2].Z, 99);

  // From the next frame on the wrapped star follows its new home.
  Show.Tick = 5502;
  DrawStarFlight();
  EXPECT_EQ(z[0].Z, 284.5f);
  EXPECT_EQ(home[0].Z, 286.5f);
}

// With no eye offset both passes land on the same pixel: blue from the
// first, red from the second, at the star's brightness 255 - (z - 30).
TEST_F(StarFlightTest, BothPassesMeetWithoutEyeOffset) {
  MakeField({100});
  Show.Tick = 5500;
  Pipeline.EyeShift = 0;
  DrawStarFlight();
  EXPECT_EQ(WorkPixel(160, 100), MakePixel(185, 0, 185, 255));
  EXPECT_EQ(CountLit(Raster.WorkBuffer, 0), 1);

  // A star at exactly depth 30 draws nothing.
  FillBuffer(Raster.WorkBuffer, kBlackFar);
  MakeField({30});
  DrawStarFlight();
  EXPECT_TRUE(AllPixelsAre(Raster.WorkBuffer, kBlackFar));
}

TEST_F(StarFlightTest, EyeOffsetSeparatesTheChannels) {
  MakeField({100});
  Show.Tick = 5500;
  Pipeline.EyeShift = 10;
  DrawStarFlight();
  int blueOnly = 0, redOnly = 0;
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = Raster.WorkBuffer[i];
    blueOnly += PixelBlue(p) != 0 && PixelRed(p) == 0;
    redOnly += PixelRed(p) != 0 && PixelBlue(p) == 0;
  }
  EXPECT_EQ(blueOnly, 1);
  EXPECT_EQ(redOnly, 1);
}

TEST(FieldStarBrightnessTest, RoundsAndStaysInsideAByte) {
  struct Case {
    float z;
    int brightness;
  };
  for (const Case c : {Case{30.4f, 255}, Case{30.5f, 254}, Case{31.5f, 254}, Case{285, 0},
                       Case{285.6f, 0}, Case{29, 255}}) {
    EXPECT_EQ(FieldStarBrightness(c.z), c.brightness) << c.z;
  }
}

// The flight drawn over an all-zero picture is a layer that, added to any
// picture, gives what flying over that picture gives: colours saturate, the
// stars' pixels take depth 255, green and the other depths stay.
TEST_F(StarFlightTest, TheStarLayerAddedToAPictureIsTheFlightDrawnOverIt) {
  MakeField({31, 60, 100, 200, 285});
  Shared.StarField.BaseVertices[1].X = 1;  // off-centre, so that the eyes split it
  Shared.StarSphere.BaseVertices[1].X = 1;
  Show.SceneSpeed = 0.5;
  const Pixel pictures[] = {0, kBlackFar, MakePixel(250, 7, 250, 3), MakePixel(1, 200, 128, 254)};
  for (const Pixel below : pictures) {
    Show.Tick = 5600;
    SaveCarriedState(kCarriedBeforeFrame);
    FillBuffer(Raster.WorkBuffer, below);
    DrawStarFlight();
    const std::vector<Pixel> drawn(Raster.WorkBuffer, Raster.WorkBuffer + kWorkPixels);

    RestoreCarriedState(kCarriedBeforeFrame);
    FillBuffer(Raster.WorkBuffer, 0);
    DrawStarFlight();
    std::vector<Pixel> layered(kWorkPixels, below);
    AddStarLayer(Raster.WorkBuffer, layered.data());
    EXPECT_EQ(layered, drawn) << std::hex << below;
    RestoreCarriedState(kCarriedBeforeFrame);
  }
}

}  // namespace
}  // namespace qb::test
