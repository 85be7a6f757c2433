// Intro text crawl: pages from the raw file, the crawl mesh, the slide.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "first_half_support.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

uint8_t FileByte(int k, int r, int c) { return uint8_t(c + 3 * r + 50 * k); }

class IntroCrawlTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // ctest runs each test in its own process, several at once: one folder each.
    dir_ = fs::path(::testing::TempDir()) / ("qb_intro_crawl_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "images");
    std::vector<char> bytes(4 * 65536);
    for (int k = 0; k < 4; ++k)
      for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) bytes[k * 65536 + r * 256 + c] = char(FileByte(k, r, c));
    std::ofstream(dir_ / "images" / "swscroll.raw", std::ios::binary).write(bytes.data(), bytes.size());
    SetDataDir(dir_.string());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(IntroCrawlTest, PagesAreMirroredIntoRedOnly) {
  ASSERT_TRUE(PrepareIntroCrawl().ok());
  for (int k = 0; k < 4; ++k) {
    const Pixel* page = Texture(kSlotCrawlPage0 + k);
    ASSERT_EQ(page, IntroCrawl.Pages[k]);
    for (int r : {0, 17, 255}) {
      EXPECT_EQ(page[r * 256 + 0], MakePixel(0, 0, FileByte(k, r, 255), 0)) << k << " " << r;
      EXPECT_EQ(page[r * 256 + 255], MakePixel(0, 0, FileByte(k, r, 0), 0)) << k << " " << r;
    }
  }
}

TEST_F(IntroCrawlTest, MeshHoldsFourOffsetPagesAndAnOpaqueFloor) {
  ASSERT_TRUE(PrepareIntroCrawl().ok());
  const MeshObject& m = IntroCrawl.Mesh;
  ASSERT_EQ(m.VertexCount, 409);
  ASSERT_EQ(m.FaceCount, 514);
  const float pageOffset[4] = {-6, 2, 10, 18};
  for (int k = 0; k < 4; ++k) {
    // Grid corner (i, j) = (0, 0) and (8, 8) of page k.
    EXPECT_EQ(m.BaseVertices[81 * k].Y, -4 + pageOffset[k]);
    EXPECT_EQ(m.BaseVertices[81 * k + 80].Y, 4 + pageOffset[k]);
    for (int t : {0, 77, 127}) {
      const MeshFace& f = m.Faces[128 * k + t];
      const MeshFace& source = m.Faces[t];
      EXPECT_EQ(f.VertexA, source.VertexA + 81 * k);
      EXPECT_EQ(f.VertexC, source.VertexC + 81 * k);
      EXPECT_EQ(std::memcmp(f.TexCoords, source.TexCoords, sizeof f.TexCoords), 0);
      EXPECT_EQ(f.FaceTexture, IntroCrawl.Pages[k]);
      EXPECT_EQ(f.Blend, 1);
      EXPECT_EQ(f.HasFaceTexture, 1);
    }
  }
  EXPECT_EQ(m.BaseVertices[324].Y, -4);  // the unused fifth grid is not moved
  // Planar map over -4..4: the first triangle of cell (0, 0) starts at U, V 0
  // and its second corner (1, 0) sits at 250 / 8 = 31.25 -> 31.
  EXPECT_EQ(m.Faces[0].TexCoords[0][0], 0);
  EXPECT_EQ(m.Faces[0].TexCoords[1][0], 31);
  for (int f : {512, 513}) {
    EXPECT_EQ(m.Faces[f].Blend, 0);
    EXPECT_EQ(m.Faces[f].HasFaceTexture, 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(m.Faces[f].TexCoords[k][0], 1);
      EXPECT_EQ(m.Faces[f].TexCoords[k][1], 1);
      EXPECT_EQ(m.Faces[f].CornerColors[k][0], 255);
    }
  }
  EXPECT_EQ(m.BaseVertices[405].Y, -5);
  EXPECT_EQ(m.Texture, IntroCrawl.Pages[0]);
}

TEST_F(IntroCrawlTest, MissingPageFileIsReported) {
  std::filesystem::create_directories(dir_ / "empty");  // a data folder without the file
  SetDataDir((dir_ / "empty").string());
  const Status s = PrepareIntroCrawl();
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.Message.find("swscroll.raw"), std::string::npos) << s.Message;
}

TEST_F(IntroCrawlTest, StripSlidesWithFineTimeAndTheFloorStays) {
  ASSERT_TRUE(PrepareIntroCrawl().ok());
  const MeshObject& m = IntroCrawl.Mesh;
  struct Case {
    double fineTime;
    float offset;
  };
  for (const Case c : {Case{0, 11}, Case{33000, 0}, Case{44960, -3.98667f}}) {
    Show.FineTime = c.fineTime;
    DrawIntroCrawl();
    for (int n : {0, 200, 404})
      EXPECT_NEAR(m.Vertices[n].Y, m.BaseVertices[n].Y + c.offset, 1e-4) << c.fineTime << " " << n;
    EXPECT_EQ(m.Vertices[405].Y, -5);
    EXPECT_TRUE(AllPixelsAre(Raster.ScratchBuffer, kBlackFar));
  }
}

// Left eye into red (and green), right eye's red into blue, first image's
// blue discarded: with red-only pages no pixel keeps green, and both eyes show.
TEST_F(IntroCrawlTest, FrameIsARedBluePair) {
  ASSERT_TRUE(PrepareIntroCrawl().ok());
  for (int k = 0; k < 4; ++k) FillTexture(IntroCrawl.Pages[k], MakePixel(200, 0, 180, 0));
  DrawIntroCrawl();
  int red = 0, blue = 0, blueOnly = 0;
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = Raster.WorkBuffer[i];
    red += PixelRed(p) != 0;
    blue += PixelBlue(p) != 0;
    blueOnly += PixelBlue(p) != 0 && PixelRed(p) == 0;
    // The pages' own blue (200) never survives: blue is the right eye's red.
    EXPECT_NE(PixelBlue(p), 200) << i;
  }
  EXPECT_GT(red, 1000);
  EXPECT_GT(blue, 1000);
  EXPECT_GT(blueOnly, 0);
}

}  // namespace
}  // namespace qb::test
