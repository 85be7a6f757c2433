// Private to the 3D pipeline: the conversions every file of the module shares,
// count clamps for meshes whose counts come from file data, the vertex
// passes with their forms for each instruction set, and the allocation seam
// of MeshInit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render3d/render3d.h"

namespace qb {

// Low byte of RoundToInt32: the depth byte and the light adds wrap modulo 256.
inline uint8_t RoundToByteWrapped(double v) { return static_cast<uint8_t>(RoundToInt32(v)); }

// A count as the per-frame routines use it: within 0..kMeshCapacity whatever a
// loader stored, and 0 for an object without arrays.
inline int UsableCount(const MeshObject& m, int count) {
  if (m.Faces == nullptr || count < 0) return 0;
  return count < kMeshCapacity ? count : kMeshCapacity;
}

inline bool VertexIndexValid(int32_t index, int limit) {
  return static_cast<uint32_t>(index) < static_cast<uint32_t>(limit);
}

// All three corners name a vertex in 0..limit-1.
inline bool FaceIndicesValid(const MeshFace& face, int limit) {
  return VertexIndexValid(face.VertexA, limit) && VertexIndexValid(face.VertexB, limit) &&
         VertexIndexValid(face.VertexC, limit);
}

// TransformMesh's clipping of the first faceCount faces (Clipped set, clip
// faces and vertices appended) and the camera-space depth extremes of the
// faces it leaves drawn, hidden ones aside, starting from 0 at both ends.
// The reference takes each face through the general clip; the other is what
// TransformMesh runs.
struct DepthEnds {
  double Far, Near;
};
DepthEnds ClipAndMeasureFacesReference(MeshObject& m, int vertexCount, int faceCount);
DepthEnds ClipAndMeasureFaces(MeshObject& m, int vertexCount, int faceCount);

// ---------------------------------------------------------------------------
// Vertex passes
// ---------------------------------------------------------------------------

// The per-vertex loops of TransformMesh and DrawMesh, and the batch
// rotation, chosen as the raster chooses its pixel paths: one set of forms
// per instruction set, the scalar set the portable one and the reference
// the others are held to bit for bit, the best set the build has and the
// processor runs (base/cpu.h) installed by PipelineInit. The vector forms
// keep every product and sum of the scalar form in its order, each lane
// the arithmetic of one scalar value; the AVX forms are compiled without
// FMA, so that no multiply and add are fused.
enum class VertexPath : uint8_t { Scalar, Sse2, Avx };
constexpr int kVertexPathCount = 3;
const char* VertexPathName(VertexPath path);

struct VertexPassSet {
  // m.ViewVertices[i] := m.Vertices[i] through the view matrix, divided by
  // w where w is not exactly 1 (Flag left as it was), for i < count.
  void (*View)(MeshObject& m, const Matrix4& view, int count);
  // m.ScreenPoints[i] := m.ViewVertices[i], z + kProjectionZOffset, through
  // the projection, x and y divided by w and rounded by RoundToInt32.
  void (*Project)(MeshObject& m, const Matrix4& projection, int count);
  // The depth byte DrawMesh gives each of `count` vertices: the low byte of
  // the nearest integer to 255 * (z - nearDepth) / depthRange.
  void (*DepthBytes)(const MeshVector* vertices, int count, double nearDepth, double depthRange, uint8_t* bytes);
  // RotatePointsZYX.
  void (*RotateZYX)(const MeshVector* in, MeshVector* out, int count, const MeshVector& centre,
                    const RotationAngle& z, const RotationAngle& y, const RotationAngle& x);
};

// The set of the installed path.
extern VertexPassSet ActiveVertexPasses;
// Each set is all null where the build lacks its instructions.
extern const VertexPassSet ScalarVertexPasses;
extern const VertexPassSet Sse2VertexPasses;
extern const VertexPassSet AvxVertexPasses;
const VertexPassSet& VertexPassesOf(VertexPath path);

// Whether this build has the path's forms and this processor runs them.
bool VertexPathAvailable(VertexPath path);
VertexPath BestVertexPath();
// Installs an available path (an unavailable one is ignored) and returns the
// path in use afterwards.
VertexPath UseVertexPath(VertexPath path);
VertexPath CurrentVertexPath();

// Added to camera-space z before projecting, which keeps the divisor of
// clipped corners at 1.01 and above.
constexpr double kProjectionZOffset = 1.0;
constexpr double kDepthByteMax = 255.0;

// The scalar forms, for vector forms that leave part of a pass to them.
void DepthBytesScalar(const MeshVector* vertices, int count, double nearDepth, double depthRange, uint8_t* bytes);
void RotateZYXScalar(const MeshVector* in, MeshVector* out, int count, const MeshVector& centre,
                     const RotationAngle& z, const RotationAngle& y, const RotationAngle& x);

// MeshInit's allocator: a zeroed block or nullptr. Tests replace it to make
// an allocation fail; the default is calloc.
using MeshAllocator = void* (*)(std::size_t bytes);
extern MeshAllocator MeshAllocate;
void* DefaultMeshAllocate(std::size_t bytes);

}  // namespace qb
