// The ASE scene reader. It walks the exporter's fixed line order and takes
// each line apart by scanning for blanks and tabs, without checking most
// keywords; a scan that runs out of line stops at its end, so a field of a
// malformed line is the rest of the line or empty, and converts to 0. A list
// that the end of the file cuts short ends there: the lines it lacks make up
// no vertices, faces or normals, and a count far beyond the file costs
// nothing.
//
// Indices come straight from the file: a face whose vertex (after the mesh's
// vertex base) falls outside the object's capacity is not stored, and a
// normal that would go to a face or vertex outside the capacity is not
// stored either. Faces may still name cleared vertices below the capacity.
#include <bitset>
#include <cstdint>
#include <cstring>

#include "assets/assets_local.h"

namespace qb {

namespace {

constexpr size_t kLineMax = 255;                  // characters kept of a line
constexpr size_t kVertexCountPrefix = 18;         // "\t\t*MESH_NUMVERTEX "
constexpr size_t kFaceCountPrefix = 17;           // "\t\t*MESH_NUMFACES "
constexpr int kFilesMaxFacesPerMesh = 1 << 15;    // a 16-bit count
constexpr float kShiftZ = 300.0f;                 // the models stand 300 units down -Z

constexpr std::string_view kGeomObjectLine = "*GEOMOBJECT {";
constexpr std::string_view kMeshLine = "\t*MESH {";
constexpr std::string_view kNormalsLine = "\t\t*MESH_NORMALS {";

// Lines end at CR, CR LF or LF; the two show files use CR LF, and a copy
// that went through a Unix tool keeps working with LF alone.
struct LineReader {
  const uint8_t* Data;
  size_t Size;
  size_t Position;
  // Where the next CR and the next LF at or after Position are (Size: none
  // left), each found by one memchr that is repeated only once Position has
  // passed it: every byte is searched at most once per character, whatever
  // the line ends.
  size_t NextCr = 0;
  size_t NextLf = 0;
  bool Searched = false;

  bool Eof() const { return Position >= Size; }

  size_t Find(uint8_t c, size_t& next) {
    if (Searched && next >= Position) return next;
    const void* at = std::memchr(Data + Position, c, Size - Position);
    next = at ? static_cast<size_t>(static_cast<const uint8_t*>(at) - Data) : Size;
    return next;
  }

  // Past the end every line reads empty.
  std::string_view Next() {
    if (Eof()) return {};
    const size_t start = Position;
    const size_t cr = Find('\r', NextCr);
    const size_t lf = Find('\n', NextLf);
    Searched = true;
    const size_t end = cr < lf ? cr : lf;
    Position = end;
    if (Position < Size) {
      if (Position == cr && Position + 1 == lf) ++Position;
      ++Position;
    }
    const size_t length = end - start;
    return std::string_view(reinterpret_cast<const char*>(Data + start),
                            length < kLineMax ? length : kLineMax);
  }

  void Skip(int lines) {
    for (int i = 0; i < lines; ++i) Next();
  }

  // Reads lines until one equals `wanted` or the file ends; true if found.
  bool SeekLine(std::string_view wanted) {
    std::string_view line;
    do {
      line = Next();
    } while (line != wanted && !Eof());
    return line == wanted;
  }
};

int16_t IntegerOrZero(std::string_view text) {
  int16_t v = 0;
  return ConvertInteger(text, &v) ? v : 0;
}

float RealOrZero(std::string_view text) {
  double v = 0.0;
  return ConvertReal(text, &v) ? static_cast<float>(v) : 0.0f;
}

// Scanning over one line; every step stops at the line's end.
struct LineScan {
  std::string_view Line;
  size_t Position = 0;

  void ScanTo(char c) {
    while (Position < Line.size() && Line[Position] != c) ++Position;
  }
  void SkipBlanks() {
    while (Position < Line.size() && Line[Position] == ' ') ++Position;
  }
  void Step() {
    if (Position < Line.size()) ++Position;
  }
  std::string_view FieldTo(char c) {
    const size_t start = Position;
    ScanTo(c);
    return Line.substr(start, Position - start);
  }
  std::string_view Rest() { return Line.substr(Position); }

  // "x TAB y TAB z" to the line's end, from here.
  MeshVector ThreeReals() {
    MeshVector v{};
    v.X = RealOrZero(FieldTo('\t'));
    Step();
    v.Y = RealOrZero(FieldTo('\t'));
    Step();
    v.Z = RealOrZero(Rest());
    return v;
  }
};

// x TAB y TAB z after the vertex number: "\t\t\t*MESH_VERTEX    0\t1.0\t2.0\t3.0".
MeshVector ReadVertexLine(std::string_view line) {
  LineScan s{line};
  s.ScanTo('*');
  s.ScanTo(' ');
  s.SkipBlanks();
  s.ScanTo('\t');
  s.Step();
  return s.ThreeReals();
}

// "\t\t\t*MESH_FACE    0:    A:    0 B:    1 C:    2 AB: ..."
void ReadFaceLine(std::string_view line, int16_t corners[3]) {
  LineScan s{line};
  s.ScanTo('*');
  s.ScanTo(' ');
  s.SkipBlanks();
  s.ScanTo(' ');  // past the face number
  s.SkipBlanks();
  for (int k = 0; k < 3; ++k) {
    if (k > 0) s.SkipBlanks();
    s.ScanTo(' ');  // past the corner label
    s.SkipBlanks();
    corners[k] = IntegerOrZero(s.FieldTo(' '));
  }
}

// "\t\t\t*MESH_FACENORMAL 0\t0.0\t0.0\t-1.0"
MeshVector ReadFaceNormalLine(std::string_view line) {
  LineScan s{line};
  s.ScanTo('*');
  s.ScanTo('\t');
  s.Step();
  return s.ThreeReals();
}

// "\t\t\t\t*MESH_VERTEXNORMAL 0\t0.0\t0.0\t-1.0"
MeshVector ReadVertexNormalLine(std::string_view line, int16_t* vertex) {
  LineScan s{line};
  s.ScanTo('*');
  s.ScanTo(' ');
  s.Step();
  *vertex = IntegerOrZero(s.FieldTo('\t'));
  s.Step();
  return s.ThreeReals();
}

bool InCapacity(int32_t index) { return index >= 0 && index < kMeshCapacity; }

}  // namespace

Status ParseAse(const uint8_t* data, size_t size, std::string_view displayName, MeshObject& m,
                AseReading reading) {
  const bool plain = reading.Plain;
  // An object without arrays has nothing to append to.
  if (!reading.Append || plain || m.BaseVertices == nullptr) {
    if (Status s = InitMesh(m, kShadeUnlit, displayName); !s.ok()) return s;
  }
  LineReader in{data, size, 0};
  // Which of the current mesh's faces were stored, so each normal line finds
  // its face even when faces before it were not stored.
  std::bitset<kFilesMaxFacesPerMesh> stored;

  for (;;) {
    const int32_t vertexBase = m.VertexCount;
    const int32_t faceBase = m.FaceCount;
    in.SeekLine(kGeomObjectLine);
    if (in.Eof()) break;  // also when that line was the last one
    in.SeekLine(kMeshLine);
    in.Skip(1);  // time value
    std::string_view line = in.Next();
    const int16_t vertexCount =
        line.size() > kVertexCountPrefix ? IntegerOrZero(line.substr(kVertexCountPrefix)) : 0;
    line = in.Next();
    const int16_t faceCount =
        line.size() > kFaceCountPrefix ? IntegerOrZero(line.substr(kFaceCountPrefix)) : 0;

    in.Skip(1);  // vertex list header
    for (int i = 0; i < vertexCount && !in.Eof(); ++i) {
      const MeshVector v = ReadVertexLine(in.Next());
      MeshAddVertex(m, -v.X, v.Y, v.Z);  // the exporter's x runs the other way
    }

    in.Skip(2);  // vertex list end, face list header
    for (int f = 0; f < faceCount && !in.Eof(); ++f) {
      int16_t corners[3];
      ReadFaceLine(in.Next(), corners);
      const int32_t a = corners[0] + vertexBase;
      const int32_t b = corners[1] + vertexBase;
      const int32_t c = corners[2] + vertexBase;
      const int16_t before = m.FaceCount;
      if (InCapacity(a) && InCapacity(b) && InCapacity(c)) {
        MeshAddFace(m, static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c));
      }
      stored[f] = m.FaceCount != before;
    }

    if (plain) {
      in.Skip(2);
      continue;
    }
    in.Skip(1);  // face list end
    if (!in.SeekLine(kNormalsLine)) break;  // no normals before the end: keep what was read
    // Found only if the face list was read to its end, so every stored[f] is set.
    int32_t face = faceBase;
    for (int f = 0; f < faceCount && !in.Eof(); ++f) {
      const MeshVector faceNormal = ReadFaceNormalLine(in.Next());
      if (stored[f]) {
        MeshVector& n = m.Faces[face++].Normal;
        n.X = faceNormal.X;
        n.Y = faceNormal.Y;
        n.Z = faceNormal.Z;
      }
      for (int k = 0; k < 3 && !in.Eof(); ++k) {
        int16_t number = 0;
        const MeshVector vn = ReadVertexNormalLine(in.Next(), &number);
        const int32_t v = vertexBase + number;
        if (!InCapacity(v)) continue;
        m.Normals[v].X = vn.X;
        m.Normals[v].Y = vn.Y;
        m.Normals[v].Z = vn.Z;
      }
    }
  }

  for (int i = 0; i < m.VertexCount; ++i) m.BaseNormals[i] = m.Normals[i];
  if (reading.Centre || plain) MeshCenter(m);
  for (int i = 0; i < m.VertexCount; ++i) m.BaseVertices[i].Z -= kShiftZ;
  MeshResetVertices(m);
  return StatusOk();
}

Status LoadAse(std::string_view showName, MeshObject& m, AseReading reading) {
  FileBytes file;
  if (Status s = ReadWholeFile(showName, file); !s.ok()) return s;
  const int before = reading.Append && !reading.Plain ? m.VertexCount : 0;
  if (Status s = ParseAse(file.Data.get(), file.Size, file.Path, m, reading); !s.ok()) return s;
  // The format reads a file without a mesh as an empty model, and the scene
  // is drawn without it: no failure, but a check names it.
  if (m.VertexCount == before)
    NoteDataWarning(Shown(file.Path) + ": holds no model (no vertices); the show draws the scene without it");
  return StatusOk();
}

}  // namespace qb
