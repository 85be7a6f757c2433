// Private to the 3D pipeline: the conversions every file of the module shares,
// count clamps for meshes whose counts come from file data, and the
// allocation seam of MeshInit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define QB_X86_CONVERT 1
#include <emmintrin.h>
#endif

#include "render3d/render3d.h"

namespace qb {

// Nearest integer, ties to even (std::nearbyint under the default rounding
// mode). NaN and anything outside int32 give INT32_MIN, the "integer
// indefinite" the x86 conversion instructions produce: garbage input lands
// far off-screen instead of being undefined behaviour.
inline int32_t RoundToInt32(double v) {
#if defined(QB_X86_CONVERT)
  // The conversion instruction itself: it rounds by the current mode as
  // nearbyint does and answers INT32_MIN for NaN and out-of-range values,
  // without the library call.
  return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
#endif
}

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

// MeshInit's allocator: a zeroed block or nullptr. Tests replace it to make
// an allocation fail; the default is calloc.
using MeshAllocator = void* (*)(std::size_t bytes);
extern MeshAllocator MeshAllocate;
void* DefaultMeshAllocate(std::size_t bytes);

}  // namespace qb
