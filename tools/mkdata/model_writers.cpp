// PDO, ASE and 3SB encoders. Binary numbers are little-endian whatever the
// host; text numbers go through std::to_chars, which ignores the locale.
#include "model_writers.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qb::mkdata {

namespace {

// ---------------------------------------------------------------------------
// Little-endian fields
// ---------------------------------------------------------------------------

void PutU8(Bytes& b, size_t at, uint8_t v) { b[at] = v; }

// Writes the low byte first, so 0x0304 becomes 04 03. The caller must already have sized the
// buffer; each encoder does so with assign before any Put call.
void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Byte i takes bits 8i to 8i+7, so 0x11223344 is stored as 44 33 22 11 on any host.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The conversion to unsigned is modular, so -1 is written as FF FF FF FF, which is the
// two's-complement pattern.
void PutI32(Bytes& b, size_t at, int32_t v) { PutU32(b, at, static_cast<uint32_t>(v)); }

// Rounded to the nearest single, as every reader stores it.
void PutF32(Bytes& b, size_t at, double v) {
  // The double is first rounded to float. Its bit pattern is then copied out with memcpy and
  // stored through PutU32, so the byte order follows PutU32 rather than the host.
  const float f = static_cast<float>(v);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutU32(b, at, bits);
}

void PutText(Bytes& b, size_t at, std::string_view text) {
  // Only the characters are copied, with no terminator. The zero-filled buffer supplies the
  // trailing zeros, and the text must fit the space the layout gives it.
  std::memcpy(b.data() + at, text.data(), text.size());
}

// ---------------------------------------------------------------------------
// PDO layout
// ---------------------------------------------------------------------------

constexpr uint32_t kPdoFirstRecord = kPdoHeaderOffset + kPdoPreambleBytes;
// Records follow each other back to back: the scene record comes after the preamble, the object
// record after that, and the vertex records after the object record.
constexpr uint32_t kPdoObjectRecord = kPdoFirstRecord + kPdoObjectRecordBytes;
constexpr uint32_t kPdoVertexStart = kPdoObjectRecord + kPdoObjectRecordBytes;
constexpr uint32_t kPdoNameField = 0;  // a name at the start of each object record
constexpr std::string_view kPdoSignature = "PDO object file, quellbrand data pack";
constexpr std::string_view kPdoSceneName = "scene";
constexpr std::string_view kPdoObjectName = "object";
constexpr uint32_t kPdoObjectCount = 2;  // the scene record and the model record

// Vertex record fields (byte offsets).
constexpr size_t kPdoVertexPosition = 0;
// The position fills bytes 0 to 11 and the normal 12 to 23. Bytes 24 to 27 are never written, so
// they stay zero, and U and V follow.
constexpr size_t kPdoVertexNormal = 12;
constexpr size_t kPdoVertexU = 28;
constexpr size_t kPdoVertexV = 32;
// Face record fields.
constexpr size_t kPdoFaceSlot = 0;
// The slot is at 0, the normal at 4 to 15, bytes 16 to 19 stay zero, and the corners A, B and C
// are at 20, 24 and 28.
constexpr size_t kPdoFaceNormal = 4;
constexpr size_t kPdoFaceCorners = 20;

// These are the only texture slots EncodePdo lets a face name, checked through
// PdoSlotFilledAtLoad.
constexpr std::array<int, 6> kPdoFilledSlots = {7, 8, 19, 20, 134, 135};

// ---------------------------------------------------------------------------
// ASE text
// ---------------------------------------------------------------------------

constexpr std::string_view kCrLf = "\r\n";
constexpr int kAseDecimals = 4;
constexpr int kAseIndexWidth = 5;  // the exporter's %5d; indices stay below 10000

// Appends to a string the caller owns; every operator returns the writer so output can be chained.
struct AseText {
  std::string* Out;

  AseText& operator<<(std::string_view s) {
    Out->append(s);
    return *this;
  }
  // std::to_string of an int gives plain digits with no grouping.
  AseText& operator<<(int v) {
    Out->append(std::to_string(v));
    return *this;
  }
  // Fixed four decimals; a rounded negative zero is written without its sign.
  AseText& Real(double v) {
    char buf[64];
    // Fixed format with four decimals, so 1.23456 becomes "1.2346" and -0.00003 rounds to
    // "-0.0000".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, kAseDecimals);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    if (s == "-0.0000") s.remove_prefix(1);
    Out->append(s);
    return *this;
  }
  AseText& Triple(Vec3 v) {
    Real(v.x) << "\t";
    Real(v.y) << "\t";
    return Real(v.z);
  }
  // Right-aligns in five columns, so 7 becomes "    7". Numbers with five or more digits are
  // written in full without padding.
  AseText& Padded(int v) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < kAseIndexWidth) s.insert(0, kAseIndexWidth - s.size(), ' ');
    Out->append(s);
    return *this;
  }
  // Every line ends in CR LF, the same as the counts and vertex lines written with kCrLf.
  void Line(std::string_view s) { Out->append(s).append(kCrLf); }
};

void WriteAseHeader(AseText& t) {
  t.Line("*3DSMAX_ASCIIEXPORT\t200");
  t.Line("*COMMENT \"quellbrand data pack\"");
  t.Line("*SCENE {");
  t.Line("\t*SCENE_FIRSTFRAME 0");
  t.Line("\t*SCENE_LASTFRAME 100");
  t.Line("\t*SCENE_FRAMESPEED 30");
  t.Line("\t*SCENE_TICKSPERFRAME 160");
  t.Line("\t*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000");
  t.Line("\t*SCENE_AMBIENT_STATIC 0.0000\t0.0000\t0.0000");
  t.Line("}");
}

// The transform is a fixed identity with zero position and unit scale, so an object's placement
// comes from its vertex coordinates alone.
void WriteNodeTransform(AseText& t, const std::string& name) {
  t << "\t*NODE_NAME \"" << name << "\"" << kCrLf;
  t.Line("\t*NODE_TM {");
  t << "\t\t*NODE_NAME \"" << name << "\"" << kCrLf;
  t.Line("\t\t*INHERIT_POS 0 0 0");
  t.Line("\t\t*INHERIT_ROT 0 0 0");
  t.Line("\t\t*INHERIT_SCL 0 0 0");
  t.Line("\t\t*TM_ROW0 1.0000\t0.0000\t0.0000");
  t.Line("\t\t*TM_ROW1 0.0000\t1.0000\t0.0000");
  t.Line("\t\t*TM_ROW2 0.0000\t0.0000\t1.0000");
  t.Line("\t\t*TM_ROW3 0.0000\t0.0000\t0.0000");
  t.Line("\t\t*TM_POS 0.0000\t0.0000\t0.0000");
  t.Line("\t\t*TM_ROTAXIS 0.0000\t0.0000\t0.0000");
  t.Line("\t\t*TM_ROTANGLE 0.0000");
  t.Line("\t\t*TM_SCALE 1.0000\t1.0000\t1.0000");
  t.Line("\t\t*TM_SCALEAXIS 0.0000\t0.0000\t0.0000");
  t.Line("\t\t*TM_SCALEAXISANG 0.0000");
  t.Line("\t}");
}

// The reader takes the count after an 18-character prefix for vertices and a
// 17-character prefix for faces; the exporter's keywords give exactly that.
constexpr std::string_view kNumVertexPrefix = "\t\t*MESH_NUMVERTEX ";
constexpr std::string_view kNumFacesPrefix = "\t\t*MESH_NUMFACES ";
static_assert(kNumVertexPrefix.size() == 18 && kNumFacesPrefix.size() == 17);

void WriteMesh(AseText& t, const ModelMesh& m, bool withNormals) {
  t.Line("\t*MESH {");
  t.Line("\t\t*TIMEVALUE 0");
  // The counts are written without padding, straight after the prefixes checked above.
  t << kNumVertexPrefix << static_cast<int>(m.Vertices.size()) << kCrLf;
  t << kNumFacesPrefix << static_cast<int>(m.Faces.size()) << kCrLf;
  t.Line("\t\t*MESH_VERTEX_LIST {");
  for (size_t i = 0; i < m.Vertices.size(); ++i) {
    const Vec3 p = m.Vertices[i].Position;
    t << "\t\t\t*MESH_VERTEX";
    t.Padded(static_cast<int>(i)) << "\t";
    // x is negated on the way out while y and z keep their values; the face corner order below is
    // written unchanged.
    t.Triple({-p.x, p.y, p.z}) << kCrLf;
  }
  t.Line("\t\t}");
  t.Line("\t\t*MESH_FACE_LIST {");
  for (size_t i = 0; i < m.Faces.size(); ++i) {
    const ModelFace& f = m.Faces[i];
    t << "\t\t\t*MESH_FACE";
    // Every face gets the same edge flags, smoothing group 1 and material 0; only the indices
    // vary.
    t.Padded(static_cast<int>(i)) << ":    A:";
    t.Padded(f.A) << " B:";
    t.Padded(f.B) << " C:";
    t.Padded(f.C) << " AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0" << kCrLf;
  }
  t.Line("\t\t}");
  // No texture coordinates are written, whatever the mesh holds.
  t.Line("\t\t*MESH_NUMTVERTEX 0");
  if (withNormals) {
    // Each face normal is followed by the normals of its corners in A, B, C order, so a vertex
    // shared by several faces appears once per face. Normals are written as stored, without the x
    // negation applied to positions.
    t.Line("\t\t*MESH_NORMALS {");
    for (size_t i = 0; i < m.Faces.size(); ++i) {
      const ModelFace& f = m.Faces[i];
      t << "\t\t\t*MESH_FACENORMAL " << static_cast<int>(i) << "\t";
      t.Triple(f.Normal) << kCrLf;
      for (int v : {f.A, f.B, f.C}) {
        t << "\t\t\t\t*MESH_VERTEXNORMAL " << v << "\t";
        t.Triple(m.Vertices[v].Normal) << kCrLf;
      }
    }
    t.Line("\t\t}");
  }
  t.Line("\t}");
}

}  // namespace

// ---------------------------------------------------------------------------
// PDO
// ---------------------------------------------------------------------------

bool PdoSlotFilledAtLoad(int slot) {
  // A linear search over the six filled slots.
  for (int s : kPdoFilledSlots)
    if (s == slot) return true;
  return false;
}

Status EncodePdo(const ModelMesh& mesh, Bytes* out) {
  // Everything is checked before *out is touched, so a failed call leaves it unchanged. The checks
  // cover both counts against kPdoMaxRecords, each face's slot against the filled slots, and each
  // corner index against the vertex count.
  const int vertices = static_cast<int>(mesh.Vertices.size());
  const int faces = static_cast<int>(mesh.Faces.size());
  if (vertices > kPdoMaxRecords || faces > kPdoMaxRecords) {
    return PackFailure("PDO model has " + std::to_string(vertices) + " vertices and " + std::to_string(faces) +
                       " faces, at most " + std::to_string(kPdoMaxRecords) + " of each fit");
  }
  for (const ModelFace& f : mesh.Faces) {
    if (!PdoSlotFilledAtLoad(f.Texture)) {
      return PackFailure("PDO face names texture slot " + std::to_string(f.Texture) + ", empty when the model loads");
    }
    for (int v : {f.A, f.B, f.C}) {
      if (v < 0 || v >= vertices) {
        return PackFailure("PDO face names vertex " + std::to_string(v) + " of " + std::to_string(vertices));
      }
    }
  }
  // Face records begin right after the last vertex record: vertex start plus vertices times the
  // vertex record size.
  const uint32_t faceStart = kPdoVertexStart + static_cast<uint32_t>(vertices) * kPdoVertexRecordBytes;
  Bytes& b = *out;
  // assign zero-fills the whole file, so every field not written below reads as zero. That
  // includes the rest of the scene record, which gets only its name.
  b.assign(faceStart + static_cast<size_t>(faces) * kPdoFaceRecordBytes, 0);

  PutText(b, 0, kPdoSignature);
  PutU32(b, kPdoHeaderOffset, kPdoObjectCount);
  PutText(b, kPdoFirstRecord + kPdoNameField, kPdoSceneName);
  const uint32_t rec = kPdoObjectRecord;
  PutText(b, rec + kPdoNameField, kPdoObjectName);
  PutI32(b, rec + kPdoVertexTotalField, vertices);
  PutI32(b, rec + kPdoFaceTotalField, faces);
  PutU32(b, rec + kPdoVertexOffsetField, kPdoVertexStart);
  PutU32(b, rec + kPdoFaceOffsetField, faceStart);

  for (int i = 0; i < vertices; ++i) {
    const ModelVertex& v = mesh.Vertices[i];
    const size_t at = kPdoVertexStart + static_cast<size_t>(i) * kPdoVertexRecordBytes;
    PutF32(b, at + kPdoVertexPosition + 0, v.Position.x);
    PutF32(b, at + kPdoVertexPosition + 4, v.Position.y);
    PutF32(b, at + kPdoVertexPosition + 8, v.Position.z);
    PutF32(b, at + kPdoVertexNormal + 0, v.Normal.x);
    PutF32(b, at + kPdoVertexNormal + 4, v.Normal.y);
    PutF32(b, at + kPdoVertexNormal + 8, v.Normal.z);
    // UVs are divided by kPdoUvScale before they are stored.
    PutF32(b, at + kPdoVertexU, v.Uv.u / kPdoUvScale);
    PutF32(b, at + kPdoVertexV, v.Uv.v / kPdoUvScale);
  }
  for (int i = 0; i < faces; ++i) {
    const ModelFace& f = mesh.Faces[i];
    const size_t at = faceStart + static_cast<size_t>(i) * kPdoFaceRecordBytes;
    PutI32(b, at + kPdoFaceSlot, f.Texture);
    PutF32(b, at + kPdoFaceNormal + 0, f.Normal.x);
    PutF32(b, at + kPdoFaceNormal + 4, f.Normal.y);
    PutF32(b, at + kPdoFaceNormal + 8, f.Normal.z);
    PutI32(b, at + kPdoFaceCorners + 0, f.A);
    PutI32(b, at + kPdoFaceCorners + 4, f.B);
    PutI32(b, at + kPdoFaceCorners + 8, f.C);
  }
  return Status{};
}

// ---------------------------------------------------------------------------
// ASE
// ---------------------------------------------------------------------------

Status EncodeAse(const std::vector<AseObject>& objects, bool withNormals, std::string* out) {
  // Corner indices are checked against each object's own vertex count, because every object's face
  // list counts from 0. The limit kAseMaxCount applies to the totals over all objects.
  int vertices = 0, faces = 0;
  for (const AseObject& o : objects) {
    const int n = static_cast<int>(o.Mesh->Vertices.size());
    for (const ModelFace& f : o.Mesh->Faces) {
      for (int v : {f.A, f.B, f.C}) {
        if (v < 0 || v >= n) {
          return PackFailure("ASE object \"" + o.Name + "\" names vertex " + std::to_string(v) + " of " +
                             std::to_string(n));
        }
      }
    }
    vertices += n;
    faces += static_cast<int>(o.Mesh->Faces.size());
  }
  if (vertices > kAseMaxCount || faces > kAseMaxCount) {
    return PackFailure("ASE scene has " + std::to_string(vertices) + " vertices and " + std::to_string(faces) +
                       " faces, at most " + std::to_string(kAseMaxCount) + " of each fit");
  }
  // Cleared only after validation passes, so a failure keeps the previous text.
  out->clear();
  AseText t{out};
  WriteAseHeader(t);
  // Each object becomes one GEOMOBJECT with its own identity transform and mesh block, in the
  // order given.
  for (const AseObject& o : objects) {
    t.Line("*GEOMOBJECT {");
    WriteNodeTransform(t, o.Name);
    WriteMesh(t, *o.Mesh, withNormals);
    t.Line("\t*PROP_MOTIONBLUR 0");
    t.Line("\t*PROP_CASTSHADOW 1");
    t.Line("\t*PROP_RECVSHADOW 1");
    t.Line("}");
  }
  return Status{};
}

// ---------------------------------------------------------------------------
// 3SB
// ---------------------------------------------------------------------------

Status EncodeTerrain3sb(const TerrainModel& terrain, Bytes* out) {
  // The file has a fixed size whatever the counts. A vertex table with room for kTerrainRecords
  // entries comes first, and the quad count and quads follow it.
  const int vertices = static_cast<int>(terrain.Vertices.size());
  const int quads = static_cast<int>(terrain.Quads.size());
  if (vertices > kTerrainRecords || quads > kTerrainRecords) {
    return PackFailure("3SB terrain has " + std::to_string(vertices) + " vertices and " + std::to_string(quads) +
                       " quads, at most " + std::to_string(kTerrainRecords) + " of each fit");
  }
  for (const TerrainQuad& q : terrain.Quads) {
    if (q.Texture < 0 || q.Texture >= kTerrainTextureCount) {
      return PackFailure("3SB quad has texture number " + std::to_string(q.Texture));
    }
    for (int v : {q.A, q.B, q.C, q.D}) {
      if (v < 0 || v >= vertices) {
        return PackFailure("3SB quad names vertex " + std::to_string(v) + " of " + std::to_string(vertices));
      }
    }
  }
  // The quad count sits after the full vertex table rather than after the last vertex written, so
  // quads always start at the same offset.
  constexpr size_t kQuadCountAt = 2 + kTerrainRecords * kTerrainVertexRecordBytes;
  constexpr size_t kQuadStart = kQuadCountAt + 2;
  Bytes& b = *out;
  b.assign(kTerrainFileBytes, 0);
  // Stored as count minus one: BuildTerrain's 31 × 31 grid gives 961 vertices, written as 960. An
  // empty list would wrap to 0xFFFF.
  PutU16(b, 0, static_cast<uint16_t>(vertices - 1));
  for (int i = 0; i < vertices; ++i) {
    const size_t at = 2 + static_cast<size_t>(i) * kTerrainVertexRecordBytes;
    PutF32(b, at + 0, terrain.Vertices[i].x);
    PutF32(b, at + 4, terrain.Vertices[i].y);
    PutF32(b, at + 8, terrain.Vertices[i].z);
  }
  // Stored the same way: 30 × 30 = 900 cells are written as 899.
  PutU16(b, kQuadCountAt, static_cast<uint16_t>(quads - 1));
  for (int j = 0; j < quads; ++j) {
    const TerrainQuad& q = terrain.Quads[j];
    const size_t at = kQuadStart + static_cast<size_t>(j) * kTerrainQuadRecordBytes;
    // Each corner is an unsigned 16-bit index, already checked to be below the vertex count. The
    // texture number follows in one byte after its range check.
    PutU16(b, at + 0, static_cast<uint16_t>(q.A));
    PutU16(b, at + 2, static_cast<uint16_t>(q.B));
    PutU16(b, at + 4, static_cast<uint16_t>(q.C));
    PutU16(b, at + 6, static_cast<uint16_t>(q.D));
    PutU8(b, at + 8, static_cast<uint8_t>(q.Texture));
  }
  return Status{};
}

}  // namespace qb::mkdata
