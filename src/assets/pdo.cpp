// The PDO object file: fixed-layout little-endian records read at absolute
// offsets. The file names its counts, record offsets, vertex indices and
// texture slots itself, so every one of them is checked before it is used.
#include <cmath>
#include <string>

#include "assets/assets_local.h"

namespace qb {

namespace {

constexpr size_t kFileHeaderBytes = 68;     // read, not used
constexpr size_t kObjectLeadBytes = 16;     // at the header offset, not used
constexpr size_t kObjectRecordBytes = 124;  // the first record is not used, the second is
constexpr size_t kVertexTotalAt = 52;
constexpr size_t kFaceTotalAt = 56;
constexpr size_t kVertexOffsetAt = 100;
constexpr size_t kFaceOffsetAt = 104;

constexpr size_t kVertexRecordBytes = 36;   // nine floats
constexpr size_t kVertexNormalAt = 12;
constexpr size_t kVertexUAt = 28;
constexpr size_t kVertexVAt = 32;

constexpr size_t kFaceRecordBytes = 36;
constexpr size_t kFaceSlotAt = 0;
constexpr size_t kFaceNormalAt = 4;
constexpr size_t kFaceCornersAt = 20;       // A, B, C as 32-bit ints

constexpr double kTexCoordScale = 127.0;    // U, V of 1.0 -> coordinate byte 127
constexpr double kByteWrap = 256.0;

bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// Low byte of round-half-even(value * 127); value is finite. fmod is exact,
// so the wrap of a negative or very large coordinate is that of the integer.
uint8_t CoordinateByte(float value) {
  const double r = std::nearbyint(static_cast<double>(value) * kTexCoordScale);
  double low = std::fmod(r, kByteWrap);
  if (low < 0) low += kByteWrap;
  return static_cast<uint8_t>(low);
}

std::string Ordinal(const char* what, long i) { return std::string(what) + " " + std::to_string(i); }

// The object through a cursor: from memory or straight from the file, where
// only the records it names are read.
Status ReadPdo(ByteCursor& c, uint32_t headerOffset, MeshObject& m) {
  const std::string_view displayName = c.File;
  if (Status s = InitMesh(m, kShadeSmooth, displayName); !s.ok()) return s;
  const uint8_t* rec = nullptr;
  if (Status s = CursorRead(c, kFileHeaderBytes, &rec, "the file header"); !s.ok()) return s;
  if (Status s = CursorSeek(c, headerOffset, "the object header"); !s.ok()) return s;
  if (Status s = CursorRead(c, kObjectLeadBytes, &rec, "the object header"); !s.ok()) return s;
  if (Status s = CursorRead(c, kObjectRecordBytes, &rec, "the first object record"); !s.ok()) {
    return s;
  }
  if (Status s = CursorRead(c, kObjectRecordBytes, &rec, "the object record"); !s.ok()) {
    return s;
  }
  const int32_t vertexTotal = ReadInt32(rec + kVertexTotalAt);
  const int32_t faceTotal = ReadInt32(rec + kFaceTotalAt);
  const int32_t vertexOffset = ReadInt32(rec + kVertexOffsetAt);
  const int32_t faceOffset = ReadInt32(rec + kFaceOffsetAt);
  if (vertexTotal < 0 || vertexTotal > kMeshCapacity) {
    return StatusBadData(displayName, "VertexTotal is " + std::to_string(vertexTotal) + "; a mesh holds 0 to " +
                                          std::to_string(kMeshCapacity) + " vertices");
  }
  if (faceTotal < 0 || faceTotal > kMeshCapacity) {
    return StatusBadData(displayName, "FaceTotal is " + std::to_string(faceTotal) + "; a mesh holds 0 to " +
                                          std::to_string(kMeshCapacity) + " faces");
  }

  if (Status s = CursorSeek(c, vertexOffset, "VertexOffset"); !s.ok()) return s;
  for (int32_t i = 0; i < vertexTotal; ++i) {
    if (Status s = CursorRead(c, kVertexRecordBytes, &rec, Ordinal("vertex record", i));
        !s.ok()) {
      return s;
    }
    const float p[3] = {ReadFloat32(rec), ReadFloat32(rec + 4), ReadFloat32(rec + 8)};
    const float n[3] = {ReadFloat32(rec + kVertexNormalAt), ReadFloat32(rec + kVertexNormalAt + 4),
                        ReadFloat32(rec + kVertexNormalAt + 8)};
    const float uv[2] = {ReadFloat32(rec + kVertexUAt), ReadFloat32(rec + kVertexVAt)};
    if (!AllFinite(p, 3) || !AllFinite(n, 3) || !AllFinite(uv, 2)) {
      return StatusBadData(displayName, Ordinal("vertex record", i) +
                                            " holds a value that is not a finite number");
    }
    MeshAddVertex(m, p[0], p[1], p[2]);
    const int v = m.VertexCount - 1;
    m.Normals[v].X = n[0];
    m.Normals[v].Y = n[1];
    m.Normals[v].Z = n[2];
    // U and V wait in BaseNormals until the faces are read; the caller then
    // replaces them with the normals.
    m.BaseNormals[v].X = uv[0];
    m.BaseNormals[v].Y = uv[1];
  }

  if (Status s = CursorSeek(c, faceOffset, "FaceOffset"); !s.ok()) return s;
  const int d = m.VertexCount - vertexTotal;
  for (int32_t j = 0; j < faceTotal; ++j) {
    if (Status s = CursorRead(c, kFaceRecordBytes, &rec, Ordinal("face record", j)); !s.ok()) {
      return s;
    }
    const int32_t slot = ReadInt32(rec + kFaceSlotAt);
    const float n[3] = {ReadFloat32(rec + kFaceNormalAt), ReadFloat32(rec + kFaceNormalAt + 4),
                        ReadFloat32(rec + kFaceNormalAt + 8)};
    const int32_t corner[3] = {ReadInt32(rec + kFaceCornersAt), ReadInt32(rec + kFaceCornersAt + 4),
                               ReadInt32(rec + kFaceCornersAt + 8)};
    for (int32_t k : corner) {
      if (k < 0 || k >= vertexTotal) {
        return StatusBadData(displayName, Ordinal("face record", j) + " names vertex " +
                                              std::to_string(k) + "; the file has " +
                                              std::to_string(vertexTotal) + " vertices");
      }
    }
    if (slot < 0 || slot >= kTextureSlots || Assets.TextureTable[slot] == nullptr) {
      return StatusBadData(displayName, Ordinal("face record", j) + " uses texture slot " +
                                            std::to_string(slot) +
                                            ", which holds no texture at this point of loading");
    }
    if (!AllFinite(n, 3)) {
      return StatusBadData(displayName, Ordinal("face record", j) +
                                            " holds a normal that is not a finite number");
    }
    MeshAddFace(m, static_cast<int16_t>(corner[0] + d), static_cast<int16_t>(corner[1] + d),
                static_cast<int16_t>(corner[2] + d));
    MeshFace& f = m.Faces[m.FaceCount - 1];
    f.FaceTexture = Assets.TextureTable[slot];
    for (int k = 0; k < 3; ++k) {
      const MeshVector& uv = m.BaseNormals[corner[k] + d];
      f.TexCoords[k][0] = CoordinateByte(uv.X);
      f.TexCoords[k][1] = CoordinateByte(uv.Y);
    }
    f.Normal.X = n[0];
    f.Normal.Y = n[1];
    f.Normal.Z = n[2];
    f.HasFaceTexture = 1;
  }
  return StatusOk();
}

}  // namespace

Status ParsePdo(const uint8_t* data, size_t size, std::string_view displayName,
                    uint32_t headerOffset, MeshObject& m) {
  ByteCursor c{data, size, 0, displayName};
  return ReadPdo(c, headerOffset, m);
}

Status LoadPdo(std::string_view showName, uint32_t headerOffset, MeshObject& m) {
  DataFile file;
  if (Status s = OpenDataFile(showName, file); !s.ok()) return s;
  FileWindow window;
  ByteCursor c = FileCursor(file, window);
  return ReadPdo(c, headerOffset, m);
}

}  // namespace qb
