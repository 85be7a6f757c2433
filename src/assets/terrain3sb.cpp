// The 3SB terrain file: a fixed 21025-byte image of two record blocks, each
// with room for 1001 records and the index of the last one in use. Each quad
// becomes two triangles split along its A-C diagonal, showing its whole
// texture once.
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/assets_local.h"

namespace qb {

namespace {

constexpr int kRecordsMax = 1001;  // room in each block
constexpr size_t kLastVertexAt = 0;
constexpr size_t kVerticesAt = 2;
constexpr size_t kVertexBytes = 12;  // X, Y, Z floats
constexpr size_t kLastQuadAt = kVerticesAt + kRecordsMax * kVertexBytes;  // 12014
constexpr size_t kQuadsAt = kLastQuadAt + 2;                              // 12016
constexpr size_t kQuadBytes = 9;  // A, B, C, D as int16, then the texture number
constexpr size_t kQuadTextureAt = 8;
constexpr size_t kFileBytes = kQuadsAt + kRecordsMax * kQuadBytes;  // 21025
static_assert(kFileBytes == 21025);

constexpr uint8_t kTexelMax = 255;  // the far edge of a 256x256 texture

struct TerrainTexture {
  int Slot;
  const char* File;  // for messages
};
// The terrain texture list, indexed by a quad's texture number.
constexpr TerrainTexture kTerrainTextures[] = {
    {kSlotStone2, "stone2.tga"}, {kSlotFu, "fu.tga"},     {kSlotStone, "stone.tga"},
    {kSlotRuna, "runa.tga"},     {kSlotNew1, "new1.tga"}, {kSlotNew2, "new2.tga"},
    {kSlotNew3, "new3.tga"},
};
constexpr int kTerrainTextureCount = sizeof kTerrainTextures / sizeof kTerrainTextures[0];

// Marks the face as textured and stores the texture pointer, then copies the three (u, v) pairs in
// the order of the face's corners, so uv[0] belongs to the face's first vertex.
void SetFaceTexture(MeshFace& f, const Pixel* texture, const uint8_t uv[3][2]) {
  f.HasFaceTexture = 1;
  f.FaceTexture = texture;
  for (int k = 0; k < 3; ++k) {
    f.TexCoords[k][0] = uv[k][0];
    f.TexCoords[k][1] = uv[k][1];
  }
}

// Accepts -1 to 1000. A last index of -1 means the block is empty, and the loops below then run
// zero times. A value of 1001 would run the vertex loop into the LastQuad field at 12014.
Status CheckLast(std::string_view file, const char* name, int16_t last) {
  if (last < -1 || last >= kRecordsMax) {
    return StatusBadData(file, std::string(name) + " is " + std::to_string(last) + "; the file has room for -1 to " +
                                   std::to_string(kRecordsMax - 1));
  }
  return StatusOk();
}

}  // namespace

Status ParseTerrain3sb(const uint8_t* data, size_t size, std::string_view displayName,
                           MeshObject& m) {
  // base is the vertex count after InitMesh. The file's corner numbers count from zero and are
  // shifted by base so that they name the vertices this call adds.
  if (Status s = InitMesh(m, kShadeSmooth, displayName); !s.ok()) return s;
  const int base = m.VertexCount;
  // The size is checked before any read. A longer input passes, since only the first 21025 bytes
  // are ever looked at.
  if (size < kFileBytes) return StatusShortRead(displayName, size, kFileBytes, 0, "");
  const int16_t lastVertex = ReadInt16(data + kLastVertexAt);
  const int16_t lastQuad = ReadInt16(data + kLastQuadAt);
  if (Status s = CheckLast(displayName, "LastVertex", lastVertex); !s.ok()) return s;
  if (Status s = CheckLast(displayName, "LastQuad", lastQuad); !s.ok()) return s;

  // Vertex i is read at 2 + 12 * i, so vertex 3 sits at byte 38. The last one, 1000, ends at
  // 12014, where LastQuad begins.
  for (int i = 0; i <= lastVertex; ++i) {
    const uint8_t* r = data + kVerticesAt + i * kVertexBytes;
    const float x = ReadFloat32(r), y = ReadFloat32(r + 4), z = ReadFloat32(r + 8);
    // The first coordinate that is NaN or infinite fails the whole file.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
      return StatusBadData(displayName, "vertex " + std::to_string(i) +
                                            " holds a coordinate that is not a finite number");
    }
    MeshAddVertex(m, x, y, z);
  }

  // Triangle A-B-C takes the square's corners (0,0), (255,0), (255,255), and A-C-D takes (0,0),
  // (255,255), (0,255). A and C keep the same texel in both, so the halves meet along the diagonal
  // and cover the texture once.
  static constexpr uint8_t kFirstHalf[3][2] = {{0, 0}, {kTexelMax, 0}, {kTexelMax, kTexelMax}};
  static constexpr uint8_t kSecondHalf[3][2] = {{0, 0}, {kTexelMax, kTexelMax}, {0, kTexelMax}};
  for (int j = 0; j <= lastQuad; ++j) {
    // Quad j is read at 12016 + 9 * j, so quad 2 sits at byte 12034.
    const uint8_t* r = data + kQuadsAt + j * kQuadBytes;
    const int16_t corner[4] = {ReadInt16(r), ReadInt16(r + 2), ReadInt16(r + 4), ReadInt16(r + 6)};
    const uint8_t textureNumber = r[kQuadTextureAt];
    for (int16_t k : corner) {
      // Each corner must name a vertex read from this file, 0 to lastVertex. With no vertices
      // (lastVertex -1), any quad fails here.
      if (k < 0 || k > lastVertex) {
        return StatusBadData(displayName, "quad " + std::to_string(j) + " names vertex " +
                                              std::to_string(k) + "; the file has " +
                                              std::to_string(lastVertex + 1) + " vertices");
      }
    }
    // The texture number is an unsigned byte, so only the upper bound needs checking. The list
    // holds seven entries, so valid numbers are 0 to 6.
    if (textureNumber >= kTerrainTextureCount) {
      return StatusBadData(displayName, "quad " + std::to_string(j) + " has texture number " +
                                            std::to_string(textureNumber) + "; the terrain textures are 0 to " +
                                            std::to_string(kTerrainTextureCount - 1));
    }
    const TerrainTexture& t = kTerrainTextures[textureNumber];
    // The texture has to be in the table before the terrain is parsed; a null entry fails the
    // file.
    const Pixel* texture = Assets.TextureTable[t.Slot];
    if (texture == nullptr) {
      return StatusBadData(displayName, "quad " + std::to_string(j) + " uses " + t.File +
                                            ", which is not loaded yet");
    }
    const int16_t a = static_cast<int16_t>(corner[0] + base);
    const int16_t b = static_cast<int16_t>(corner[1] + base);
    const int16_t c = static_cast<int16_t>(corner[2] + base);
    const int16_t d = static_cast<int16_t>(corner[3] + base);
    // Each SetFaceTexture writes to the face added just before it, Faces[FaceCount - 1], so the
    // two calls must stay paired in this order.
    MeshAddFace(m, a, b, c);
    SetFaceTexture(m.Faces[m.FaceCount - 1], texture, kFirstHalf);
    MeshAddFace(m, a, c, d);
    SetFaceTexture(m.Faces[m.FaceCount - 1], texture, kSecondHalf);
  }
  return StatusOk();
}

Status LoadTerrain3sb(MeshObject& m, std::string_view showName) {
  DataFile file;
  if (Status s = OpenDataFile(showName, file); !s.ok()) return s;
  // The file's fixed image; whatever a longer file holds after it is never read.
  FileWindow window;
  ByteCursor c = FileCursor(file, window);
  // A 30000-byte file reads 21025 bytes; a 100-byte file reads 100, and ParseTerrain3sb then
  // reports the short read.
  const size_t bytes = size_t(std::min<uint64_t>(file.Size, kFileBytes));
  const uint8_t* image = nullptr;
  if (Status s = CursorRead(c, bytes, &image, ""); !s.ok()) return s;
  return ParseTerrain3sb(image, bytes, file.Path, m);
}

}  // namespace qb
