// Mesh objects: allocation of the fixed-capacity arrays and the building
// operations models are made with at load time.
#include <cstdlib>
#include <cstring>
#include <string>

#include "render3d/render3d_local.h"

namespace qb {

namespace {

constexpr double kPlanarMapExtent = 250.0;  // texels the full model extent maps to (not 255 or 256)

// Reuses an existing array by zeroing count elements, or else takes a new one from MeshAllocate;
// false only when that allocation returns null, leaving the pointer null.
template <typename T>
bool AllocateArray(T*& array, int count) {
  const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(count);
  // A non-null pointer is taken as left by an earlier MeshInit at the same count, which is why a
  // MeshObject must start zeroed: a garbage pointer would be cleared instead of allocated.
  if (array != nullptr) {
    std::memset(static_cast<void*>(array), 0, bytes);
    return true;
  }
  array = static_cast<T*>(MeshAllocate(bytes));
  return array != nullptr;
}

template <typename T>
void ReleaseArray(T*& array) {
  // std::free of a null pointer does nothing, so arrays that were never obtained pass through here
  // harmlessly.
  std::free(array);
  array = nullptr;
}

// Runs after a partial allocation so that every pointer ends null; the builders test those
// pointers and then add nothing.
void ReleaseArrays(MeshObject& m) {
  ReleaseArray(m.BaseVertices);
  ReleaseArray(m.Vertices);
  ReleaseArray(m.Normals);
  ReleaseArray(m.BaseNormals);
  ReleaseArray(m.ViewVertices);
  ReleaseArray(m.ScreenPoints);
  ReleaseArray(m.Faces);
  ReleaseArray(m.Lights);
  ReleaseArray(m.Intensities);
}

// Five MeshVector arrays (base, current, normals, base normals, view) plus the rest; used only in
// the out-of-memory message.
constexpr std::size_t kMeshBytes =
    sizeof(MeshVector) * kMeshCapacity * 5 + sizeof(ScreenPoint) * kMeshCapacity +
    sizeof(MeshFace) * kMeshCapacity + sizeof(MeshLight) * kMeshLightCapacity +
    sizeof(double) * kMeshCapacity;

// Texture coordinate of one corner: its place in the widened extent scaled to
// 250 texels, low 8 bits kept so scales above 1 wrap. A model without extent
// on an axis (all X = 0 or all Y = 0) maps that axis to 0.
uint8_t PlanarCoordinate(float value, float low, float high, double scale) {
  const double extent = static_cast<double>(high) - low;
  if (extent == 0.0) return 0;
  // Example: low -10, high 10, value 0 gives 10/20 × 250 = 125 at scale 1. A value of 10 at scale
  // 2 gives 500, which wraps to 244.
  return RoundToByteWrapped((static_cast<double>(value) - low) / extent * kPlanarMapExtent * scale);
}

}  // namespace

// calloc zero-fills, so fresh arrays start in the same state as arrays cleared on reuse.
void* DefaultMeshAllocate(std::size_t bytes) { return std::calloc(1, bytes); }
MeshAllocator MeshAllocate = DefaultMeshAllocate;

Status MeshInit(MeshObject& m, uint8_t shadingMode, MeshFill fill) {
  // The && chain stops at the first failed allocation; the arrays obtained before it are released
  // below.
  const bool ok = AllocateArray(m.BaseVertices, kMeshCapacity) &&
                  AllocateArray(m.Vertices, kMeshCapacity) &&
                  AllocateArray(m.Normals, kMeshCapacity) &&
                  AllocateArray(m.BaseNormals, kMeshCapacity) &&
                  AllocateArray(m.ViewVertices, kMeshCapacity) &&
                  AllocateArray(m.ScreenPoints, kMeshCapacity) &&
                  AllocateArray(m.Faces, kMeshCapacity) &&
                  AllocateArray(m.Lights, kMeshLightCapacity) &&
                  AllocateArray(m.Intensities, kMeshCapacity);
  // Counts are reset before the failure check, so a failed MeshInit also leaves every count 0.
  m.FaceCount = 0;
  m.VertexCount = 0;
  m.LightCount = 0;
  m.HasTexture = 0;
  m.ClipVertexCount = 0;
  m.ClipFaceCount = 0;
  m.ShadingMode = shadingMode;
  m.FillFlag = fill;
  if (!ok) {
    ReleaseArrays(m);
    return OutOfMemory("a mesh object (" + std::to_string(kMeshBytes) + " bytes)");
  }
  return Status{};
}

void MeshAddVertex(MeshObject& m, double x, double y, double z) {
  // Only BaseVertices is checked; MeshInit gives Vertices the same fate, since it obtains both or
  // releases both.
  if (m.BaseVertices == nullptr || m.VertexCount >= kMeshCapacity) return;
  MeshVector& base = m.BaseVertices[m.VertexCount];
  base.X = static_cast<float>(x);
  base.Y = static_cast<float>(y);
  base.Z = static_cast<float>(z);
  // Flag is kept: a face added before its vertex has already marked it.
  m.Vertices[m.VertexCount] = base;
  ++m.VertexCount;
}

void MeshAddFace(MeshObject& m, int16_t a, int16_t b, int16_t c) {
  if (m.Faces == nullptr || m.FaceCount >= kMeshCapacity) return;
  MeshFace& face = m.Faces[m.FaceCount];
  face.VertexA = a;
  face.VertexB = b;
  face.VertexC = c;
  // Indices are not checked against VertexCount, but only entries inside the
  // array can carry the mark.
  for (const int16_t index : {a, b, c}) {
    // Negative indices or indices of 5000 and above are skipped, so a bad index never writes
    // outside the array.
    if (VertexIndexValid(index, kMeshCapacity)) m.BaseVertices[index].Flag = 1;
  }
  ++m.FaceCount;
}

void MeshAddLight(MeshObject& m, double x, double y, double z, uint8_t red, uint8_t green,
                  uint8_t blue, uint8_t kind, uint8_t enabled) {
  if (m.Lights == nullptr || m.LightCount >= kMeshLightCapacity) return;
  MeshLight& light = m.Lights[m.LightCount];
  // Flag keeps whatever the slot held, which is 0 after MeshInit.
  light.Position = MeshVector{static_cast<float>(x), static_cast<float>(y),
                              static_cast<float>(z), light.Position.Flag};
  // Directional lights are stored as unit vectors here because smooth lighting dots Position with
  // the normals without normalising again. A zero direction stays zero.
  if (kind == kLightDirectional) light.Position = NormalizeVector(light.Position);
  light.Color[0] = red;
  light.Color[1] = green;
  light.Color[2] = blue;
  light.Kind = kind;
  light.Enabled = enabled;
  ++m.LightCount;
}

void MeshPlanarMap(MeshObject& m, const Pixel* texture, PlanarMapping mapping) {
  m.HasTexture = 1;
  m.Texture = texture;
  const int vertexCount = UsableCount(m, m.VertexCount);
  const int faceCount = UsableCount(m, m.FaceCount);

  // The box starts at the origin, so it always contains it.
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  // Only base coordinates are used, so the mapping follows the model as built, not its current
  // rotation.
  for (int i = 0; i < vertexCount; ++i) {
    const MeshVector& v = m.BaseVertices[i];
    if (v.X > maxX) maxX = v.X;
    if (v.X < minX) minX = v.X;
    if (v.Y > maxY) maxY = v.Y;
    if (v.Y < minY) minY = v.Y;
  }

  for (int f = 0; f < faceCount; ++f) {
    MeshFace& face = m.Faces[f];
    const int32_t corners[3] = {face.VertexA, face.VertexB, face.VertexC};
    for (int k = 0; k < 3; ++k) {
      // A corner with an invalid index keeps the texture coordinates it already had.
      if (!VertexIndexValid(corners[k], vertexCount)) continue;
      const MeshVector& v = m.BaseVertices[corners[k]];
      face.TexCoords[k][0] = PlanarCoordinate(v.X, minX, maxX, mapping.ScaleU);
      face.TexCoords[k][1] = PlanarCoordinate(v.Y, minY, maxY, mapping.ScaleV);
    }
    if (mapping.AssignToFaces) {
      face.FaceTexture = texture;
      face.HasFaceTexture = 1;
    }
  }
}

void MeshCenter(MeshObject& m) {
  const int vertexCount = UsableCount(m, m.VertexCount);
  // Returning here avoids dividing by zero for an empty mesh.
  if (vertexCount == 0) return;
  // The sums are kept in double so that large models lose less precision before the mean is taken.
  double sumX = 0, sumY = 0, sumZ = 0;
  for (int i = 0; i < vertexCount; ++i) {
    sumX += m.BaseVertices[i].X;
    sumY += m.BaseVertices[i].Y;
    sumZ += m.BaseVertices[i].Z;
  }
  const double meanX = sumX / vertexCount;
  const double meanY = sumY / vertexCount;
  const double meanZ = sumZ / vertexCount;
  // Example: X values 1, 3 and 8 have mean 4 and become -3, -1 and 4. Only BaseVertices moves;
  // Vertices keeps its old values until MeshResetVertices.
  for (int i = 0; i < vertexCount; ++i) {
    MeshVector& v = m.BaseVertices[i];
    v.X = static_cast<float>(v.X - meanX);
    v.Y = static_cast<float>(v.Y - meanY);
    v.Z = static_cast<float>(v.Z - meanZ);
  }
}

void MeshResetVertices(MeshObject& m) {
  const int vertexCount = UsableCount(m, m.VertexCount);
  if (vertexCount == 0) return;
  // Flags are copied too; entries past the count are left as they were.
  std::memcpy(m.Vertices, m.BaseVertices, sizeof(MeshVector) * static_cast<std::size_t>(vertexCount));
}

}  // namespace qb
