// Scene: intro stereo text crawl. Four pages of text lie end to end on a
// strip that recedes towards the horizon and slides away from the viewer; an
// opaque floor quad crossing the strip swallows the text once it has passed.
// Red/blue pair with the replacing merge.
#include <vector>

#include "scenes/scenes.h"
#include "scenes/shared.h"

namespace qb {

IntroCrawlState IntroCrawl;

namespace {

constexpr const char* kPageFile = "data\\images\\swscroll.raw";
constexpr uint32_t kPageFileBytes = kCrawlPageCount * kTexturePixels;  // four 256x256 grey planes

constexpr int kGridSide = 9;                              // 9x9 vertices, 8x8 cells per page
constexpr int kGridVertices = kGridSide * kGridSide;      // 81
constexpr int kGridCount = 5;                             // four pages and one unused grid
constexpr int kPageTriangles = 2 * (kGridSide - 1) * (kGridSide - 1);  // 128
constexpr int kFloorVertex = kGridCount * kGridVertices;  // 405: first floor vertex
constexpr float kPageOffsetY[kCrawlPageCount] = {-6, 2, 10, 18};  // world units along the strip
constexpr float kFloorY = -5;
constexpr float kFloorHalfSide = 10;
constexpr uint8_t kFloorTexel = 1;  // the floor takes the single colour of page 0's texel (1, 1)

constexpr double kEyeShift = 0.1;
constexpr double kWindowScaleX = 0.1;
constexpr double kWindowScaleY = 0.5;
constexpr double kFineTimePerUnit = 3000;  // FineTime per world unit of slide (1600 FineTime/s)
constexpr double kStripLift = 11;          // the strip starts this much above its built height

void DrawCrawlEye() {
  SetCamera();
  TransformMesh(IntroCrawl.Mesh);
  DrawMesh(IntroCrawl.Mesh);
}

}  // namespace

Status PrepareIntroCrawl() {
  for (int k = 0; k < kCrawlPageCount; ++k) IntroCrawl.Pages[k] = AllocateTexture(kSlotCrawlPage0 + k);
  std::vector<uint8_t> file(kPageFileBytes);
  Status status = ReadBlock(kPageFile, 0, kPageFileBytes, file.data());
  if (!status.ok()) return status;

  // The pages are mirrored left to right: texel (255 - c, r) gets file byte
  // (k, r, c), as red only.
  for (int k = 0; k < kCrawlPageCount; ++k) {
    const uint8_t* plane = file.data() + k * kTexturePixels;
    for (int r = 0; r < kTextureSide; ++r)
      for (int c = 0; c < kTextureSide; ++c)
        IntroCrawl.Pages[k][r * kTextureSide + (kTextureSide - 1 - c)] =
            MakePixel(0, 0, plane[r * kTextureSide + c], 0);
  }

  MeshObject& m = IntroCrawl.Mesh;
  if (Status s = MeshInit(m, kShadeUnlit, kFillDepthTested); !s.ok()) return s;
  for (int k = 0; k < kGridCount; ++k)
    for (int j = 0; j < kGridSide; ++j)
      for (int i = 0; i < kGridSide; ++i) MeshAddVertex(m, i - 4, j - 4, 0);
  for (int i = 0; i < kGridSide - 1; ++i) {
    for (int j = 0; j < kGridSide - 1; ++j) {
      const int v = kGridSide * j + i;
      MeshAddFace(m, int16_t(v), int16_t(v + 1), int16_t(v + 1 + kGridSide));
      MeshAddFace(m, int16_t(v), int16_t(v + 1 + kGridSide), int16_t(v + kGridSide));
    }
  }
  // Mapped while every grid still lies in the square -4..4, so all pages share
  // page 0's coordinates.
  MeshPlanarMap(m, IntroCrawl.Pages[0]);
  // The copies are written straight into the face array: their vertices keep
  // Flag 0, which nothing of an unlit mesh reads.
  for (int k = 1; k < kCrawlPageCount; ++k) {
    for (int t = 0; t < kPageTriangles; ++t) {
      MeshFace& copy = m.Faces[kPageTriangles * k + t];
      copy = m.Faces[t];
      copy.VertexA += kGridVertices * k;
      copy.VertexB += kGridVertices * k;
      copy.VertexC += kGridVertices * k;
      copy.FaceTexture = IntroCrawl.Pages[k];
    }
  }
  m.FaceCount = kCrawlPageCount * kPageTriangles;
  for (int k = 0; k < kCrawlPageCount; ++k)
    for (int n = kGridVertices * k; n < kGridVertices * (k + 1); ++n)
      m.BaseVertices[n].Y += kPageOffsetY[k];
  for (int f = 0; f < m.FaceCount; ++f) m.Faces[f].Blend = 1;

  MeshAddVertex(m, -kFloorHalfSide, kFloorY, -kFloorHalfSide);
  MeshAddVertex(m, kFloorHalfSide, kFloorY, -kFloorHalfSide);
  MeshAddVertex(m, kFloorHalfSide, kFloorY, kFloorHalfSide);
  MeshAddVertex(m, -kFloorHalfSide, kFloorY, kFloorHalfSide);
  const int floorFace = m.FaceCount;
  MeshAddFace(m, kFloorVertex, kFloorVertex + 1, kFloorVertex + 2);
  MeshAddFace(m, kFloorVertex, kFloorVertex + 2, kFloorVertex + 3);
  for (int f = floorFace; f < m.FaceCount; ++f) {
    for (auto& uv : m.Faces[f].TexCoords) uv[0] = uv[1] = kFloorTexel;
    m.Faces[f].FaceTexture = IntroCrawl.Pages[0];
  }

  MeshResetVertices(m);
  MeshComputeNormals(m);
  LightMesh(m);
  return status;
}

void DrawIntroCrawl() {
  PipelineState& p = Pipeline;
  p.EyeShift = kEyeShift;
  p.WindowScaleX = kWindowScaleX;
  p.WindowScaleY = kWindowScaleY;

  MeshObject& m = IntroCrawl.Mesh;
  for (int n = 0; n < kFloorVertex; ++n)
    m.Vertices[n].Y = float(double(m.BaseVertices[n].Y) - Show.FineTime / kFineTimePerUnit + kStripLift);

  p.ViewPoint = {0, 0, -10, 0};
  p.ViewTarget = {0, -50, 0, 0};
  p.ViewUp = {0, 1, 0, 0};
  p.ProjectionCentre = {0, 0, -0.5f, 0};
  StereoPair(DrawCrawlEye, p.EyeShift, StereoMerge::Replacing);
}

}  // namespace qb
