// Writers of the three model formats the show reads: PDO object files, ASE
// scene text and the 3SB terrain. Each encoder returns the file's bytes.
// The encoders check the limits the readers rely on and fail with a message
// instead of writing a file the show cannot use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model_geometry.h"
#include "pack_files.h"

namespace qb::mkdata {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// PDO
// ---------------------------------------------------------------------------

// The object record sits 140 bytes after the header offset the show passes.
constexpr uint32_t kPdoHeaderOffset = 128;
constexpr uint32_t kPdoFileHeaderBytes = 68;
constexpr uint32_t kPdoPreambleBytes = 16;
constexpr uint32_t kPdoObjectRecordBytes = 124;
constexpr uint32_t kPdoVertexRecordBytes = 36;
constexpr uint32_t kPdoFaceRecordBytes = 36;
constexpr uint32_t kPdoVertexTotalField = 52;   // offsets inside the object record
constexpr uint32_t kPdoFaceTotalField = 56;
constexpr uint32_t kPdoVertexOffsetField = 100;
constexpr uint32_t kPdoFaceOffsetField = 104;
constexpr double kPdoUvScale = 127.0;  // the reader turns U, V into texels with this factor
constexpr int kPdoMaxRecords = 5000;   // the mesh capacity

// Texture slots that hold a texture when the PDO files are read.
bool PdoSlotFilledAtLoad(int slot);

// Vertex positions, normals and Uv (in texels) as given; face slot = Texture.
Status EncodePdo(const ModelMesh& mesh, Bytes* out);

// ---------------------------------------------------------------------------
// ASE
// ---------------------------------------------------------------------------

struct AseObject {
  std::string Name;
  const ModelMesh* Mesh;
};

constexpr int kAseMaxCount = 5000;  // vertices or faces of one file, the mesh capacity

// Meshes are given as the reader will store them: the exporter's x axis is
// mirrored on reading, so the file gets -x for every vertex while normals
// are written unchanged. withNormals adds the MESH_NORMALS block that the
// full reader expects after every face list. Lines end in CR LF.
Status EncodeAse(const std::vector<AseObject>& objects, bool withNormals, std::string* out);

// ---------------------------------------------------------------------------
// 3SB
// ---------------------------------------------------------------------------

constexpr int kTerrainRecords = 1001;  // room for vertices and for quads
constexpr size_t kTerrainVertexRecordBytes = 12;
constexpr size_t kTerrainQuadRecordBytes = 9;
constexpr size_t kTerrainFileBytes =
    2 + kTerrainRecords * kTerrainVertexRecordBytes + 2 + kTerrainRecords * kTerrainQuadRecordBytes;
constexpr int kTerrainTextureCount = 7;  // stone2, fu, stone, runa, new1, new2, new3

struct TerrainQuad {
  int A, B, C, D;  // becomes the faces (A, B, C) and (A, C, D)
  int Texture;     // 0..6
};

struct TerrainModel {
  std::vector<Vec3> Vertices;
  std::vector<TerrainQuad> Quads;
};

Status EncodeTerrain3sb(const TerrainModel& terrain, Bytes* out);

}  // namespace qb::mkdata
