// Shared by the asset tests: a throw-away data folder per test, and builders
// for small PDO, 3SB, ASE and PPM files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/assets.h"

namespace qb::test {

using Bytes = std::vector<uint8_t>;

// Objects live for the whole run, as the show's do: MeshInit keeps their
// arrays, so a test never leaks them.
inline MeshObject& TestMesh() {
  // A function-local static, so every call returns the same object, zero-initialised on first use
  // and kept until the program ends; tests that share it see what an earlier test left there
  // unless they initialise it again.
  static MeshObject m{};
  return m;
}

// A fresh data folder for every test; Assets reset and pointed at it.
class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter numbers folders within one process and the process id separates concurrent runs,
    // so the roots go qb_assets_<pid>_0, then qb_assets_<pid>_1, and so on.
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("qb_assets_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    // Removes any leftover folder of the same name first, so a test never sees files from an
    // earlier run.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "data");
    // AssetsInit resets the data folder to its default, as the default-folder test relies on, so
    // SetDataDir must come after it or the reset would undo the folder just set.
    AssetsInit();
    SetDataDir(Data());
  }
  void TearDown() override {
    // The error_code overload keeps TearDown from throwing when the folder cannot be removed; a
    // leftover folder is simply left behind.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The folder given to SetDataDir, and the prefix the tests expect resolved paths to start with.
  std::string Data() const { return (root_ / "data").string(); }

  // Writes data/<relative> ('/'-separated), creating its folders.
  void Write(const std::string& relative, const Bytes& bytes) const {
    // The '/'-separated relative name becomes path components under data; create_directories makes
    // any missing folders and does nothing when they already exist.
    const auto path = root_ / "data" / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode writes the bytes unchanged, with no line-end translation; the stream flushes and
    // closes when out leaves scope.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& relative, const std::string& text) const {
    // The text is copied byte for byte, so "\r\n" line ends reach the file exactly as written.
    Write(relative, Bytes(text.begin(), text.end()));
  }

  std::filesystem::path root_;
};

// ---------------------------------------------------------------------------
// Little-endian fields
// ---------------------------------------------------------------------------

inline void PutInt16(Bytes& b, size_t at, int16_t v) {
  // Low byte first. The value is cast to uint16_t before shifting, so the shift is logical: -2
  // (0xFFFE) is stored as FE FF.
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
inline void PutInt32(Bytes& b, size_t at, int32_t v) {
  // Byte i takes bits 8i to 8i+7 of the unsigned value, so 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
inline void PutFloat(Bytes& b, size_t at, float f) {
  uint32_t bits;
  // memcpy copies the float's bit pattern, which is then stored like an int: 1.0f (0x3F800000)
  // becomes 00 00 80 3F.
  std::memcpy(&bits, &f, 4);
  PutInt32(b, at, static_cast<int32_t>(bits));
}

// ---------------------------------------------------------------------------
// PDO
// ---------------------------------------------------------------------------

struct PdoVertex {
  float X, Y, Z, NX, NY, NZ, U, V;
};
struct PdoFace {
  // Stored as a 36-byte record: Slot at 0, the three floats at 4, 8 and 12, A, B and C at 20, 24
  // and 28; bytes 16 to 19 and 32 to 35 keep the filler.
  int32_t Slot;
  float NX, NY, NZ;
  int32_t A, B, C;
};

constexpr uint32_t kPdoHeader = 128;
// 128 + 16 + 124 = 268. The vertex records start right after this record's 124 bytes, at 392.
constexpr size_t kPdoObjectRecord = kPdoHeader + 16 + 124;  // the second record
constexpr size_t kPdoVerticesAt = kPdoObjectRecord + 124;

// Vertex records right after the object record, then the face records.
inline Bytes MakePdo(const std::vector<PdoVertex>& vs, const std::vector<PdoFace>& fs) {
  // With three vertices and one face, the faces start at 392 + 108 = 500 and the buffer is 536
  // bytes long.
  const size_t facesAt = kPdoVerticesAt + 36 * vs.size();
  Bytes b(facesAt + 36 * fs.size(), 0xA5);  // filler the reader must not care about
  // The counts go at offsets 52 and 56 of the object record. The absolute offsets of the two
  // arrays go at 100 and 104, so a reader that follows those offsets finds the records.
  PutInt32(b, kPdoObjectRecord + 52, static_cast<int32_t>(vs.size()));
  PutInt32(b, kPdoObjectRecord + 56, static_cast<int32_t>(fs.size()));
  PutInt32(b, kPdoObjectRecord + 100, static_cast<int32_t>(kPdoVerticesAt));
  PutInt32(b, kPdoObjectRecord + 104, static_cast<int32_t>(facesAt));
  for (size_t i = 0; i < vs.size(); ++i) {
    const PdoVertex& v = vs[i];
    // Nine floats per vertex: the seventh is always written as 0, and U and V fill the last two.
    const float f[9] = {v.X, v.Y, v.Z, v.NX, v.NY, v.NZ, 0, v.U, v.V};
    for (int k = 0; k < 9; ++k) PutFloat(b, kPdoVerticesAt + 36 * i + 4 * k, f[k]);
  }
  for (size_t j = 0; j < fs.size(); ++j) {
    const PdoFace& f = fs[j];
    const size_t at = facesAt + 36 * j;
    PutInt32(b, at, f.Slot);
    PutFloat(b, at + 4, f.NX);
    PutFloat(b, at + 8, f.NY);
    PutFloat(b, at + 12, f.NZ);
    PutInt32(b, at + 20, f.A);
    PutInt32(b, at + 24, f.B);
    PutInt32(b, at + 28, f.C);
  }
  return b;
}

// A small valid object: a triangle on texture slot 134.
inline Bytes SmallPdo(int slot = kSlotTac01) {
  return MakePdo({{1, 2, 3, 0, 1, 0, 0, 0}, {4, 5, 6, 0, 0, 1, 1, 0}, {7, 8, 9, 1, 0, 0, 1, 1}},
                 {{slot, 0, 0, -1, 0, 1, 2}});
}

// ---------------------------------------------------------------------------
// 3SB
// ---------------------------------------------------------------------------

constexpr size_t k3sbBytes = 21025;
constexpr size_t k3sbLastQuadAt = 12014;
constexpr size_t k3sbQuadsAt = 12016;

struct Quad3sb {
  int16_t A, B, C, D;
  uint8_t Texture;
};

inline Bytes Make3sb(const std::vector<std::array<float, 3>>& vs, const std::vector<Quad3sb>& qs) {
  Bytes b(k3sbBytes, 0x5A);  // unused records hold filler
  // Stores the last index, size minus one, rather than the count: three vertices store 2.
  PutInt16(b, 0, static_cast<int16_t>(vs.size() - 1));
  for (size_t i = 0; i < vs.size(); ++i) {
    // Vertex i occupies 12 bytes starting at 2 + 12i, as three floats.
    for (int k = 0; k < 3; ++k) PutFloat(b, 2 + 12 * i + 4 * k, vs[i][k]);
  }
  PutInt16(b, k3sbLastQuadAt, static_cast<int16_t>(qs.size() - 1));
  for (size_t j = 0; j < qs.size(); ++j) {
    // Quads are 9-byte records: four 16-bit corner indices followed by one texture byte.
    const size_t at = k3sbQuadsAt + 9 * j;
    PutInt16(b, at, qs[j].A);
    PutInt16(b, at + 2, qs[j].B);
    PutInt16(b, at + 4, qs[j].C);
    PutInt16(b, at + 6, qs[j].D);
    b[at + 8] = qs[j].Texture;
  }
  return b;
}

// ---------------------------------------------------------------------------
// ASE
// ---------------------------------------------------------------------------

struct AseFace {
  int A, B, C;
};

// One GEOMOBJECT block as the exporter writes it, CR LF line ends. Face f
// gets the normal (f, 0, 1); each corner's vertex normal is (v, 1, 0).
inline std::string AseMesh(const std::vector<std::array<float, 3>>& vs,
                           const std::vector<AseFace>& fs, bool normals = true) {
  // Every number is written with four decimals, so tests can Replace exact lines such as a vertex
  // line ending in 0.0000.
  auto num = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return std::string(buf);
  };
  std::string s;
  s += "*GEOMOBJECT {\r\n";
  s += "\t*NODE_NAME \"Box01\"\r\n";
  s += "\t*NODE_TM {\r\n\t\t*NODE_NAME \"Box01\"\r\n\t}\r\n";
  s += "\t*MESH {\r\n";
  s += "\t\t*TIMEVALUE 0\r\n";
  // Both counts come from the vector sizes; tests rewrite these lines to make them disagree with
  // the lists.
  s += "\t\t*MESH_NUMVERTEX " + std::to_string(vs.size()) + "\r\n";
  s += "\t\t*MESH_NUMFACES " + std::to_string(fs.size()) + "\r\n";
  s += "\t\t*MESH_VERTEX_LIST {\r\n";
  for (size_t i = 0; i < vs.size(); ++i) {
    s += "\t\t\t*MESH_VERTEX    " + std::to_string(i) + "\t" + num(vs[i][0]) + "\t" +
         num(vs[i][1]) + "\t" + num(vs[i][2]) + "\r\n";
  }
  s += "\t\t}\r\n";
  s += "\t\t*MESH_FACE_LIST {\r\n";
  for (size_t f = 0; f < fs.size(); ++f) {
    // The AB, BC, CA, smoothing and material fields are fixed text; only the face number and the
    // three indices vary.
    s += "\t\t\t*MESH_FACE    " + std::to_string(f) + ":    A:    " + std::to_string(fs[f].A) +
         " B:    " + std::to_string(fs[f].B) + " C:    " + std::to_string(fs[f].C) +
         " AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0\r\n";
  }
  s += "\t\t}\r\n";
  // With normals false, the MESH_NUMTVERTEX line and the whole normals section are left out, and
  // the block goes straight to the closing of MESH.
  if (normals) {
    s += "\t\t*MESH_NUMTVERTEX 0\r\n";
    s += "\t\t*MESH_NORMALS {\r\n";
    for (size_t f = 0; f < fs.size(); ++f) {
      s += "\t\t\t*MESH_FACENORMAL " + std::to_string(f) + "\t" + num(double(f)) +
           "\t0.0000\t1.0000\r\n";
      // Corners are written in A, B, C order. A vertex shared by several faces is named once per
      // use, each time with the same normal (v, 1, 0).
      for (int v : {fs[f].A, fs[f].B, fs[f].C}) {
        s += "\t\t\t\t*MESH_VERTEXNORMAL " + std::to_string(v) + "\t" + num(v) +
             "\t1.0000\t0.0000\r\n";
      }
    }
    s += "\t\t}\r\n";
  }
  s += "\t}\r\n";
  s += "\t*PROP_MOTIONBLUR 0\r\n";
  s += "}\r\n";
  return s;
}

inline std::vector<std::array<float, 3>> CubeCorners(float offset = 0) {
  std::vector<std::array<float, 3>> v;
  for (int i = 0; i < 8; ++i) {
    // Bit 0 of i gives x, bit 1 gives y and bit 2 gives z, so corner 5 (binary 101) is (offset +
    // 1, 0, 1).
    v.push_back({offset + float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
  }
  return v;
}

inline std::vector<AseFace> CubeFaces() {
  // Two triangles per side, in pairs: z = 0, z = 1, y = 0, y = 1, x = 0 and x = 1, each made of
  // the four corners whose bit matches.
  return {{0, 1, 3}, {0, 3, 2}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
          {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 3, 7}, {1, 7, 5}};
}

// ---------------------------------------------------------------------------
// PPM
// ---------------------------------------------------------------------------

inline Bytes MakePpm(const std::string& header, int pixels, uint8_t r, uint8_t g, uint8_t b) {
  // The header is copied exactly as given and then followed by pixels identical RGB triples;
  // nothing checks the header's own numbers against pixels.
  Bytes out(header.begin(), header.end());
  for (int i = 0; i < pixels; ++i) {
    out.push_back(r);
    out.push_back(g);
    out.push_back(b);
  }
  return out;
}

}  // namespace qb::test
