// The vertex passes' scalar forms (the portable path and the reference of
// the vector forms in vertex_x86.cpp) and the choice of vertex path.
#include "base/cpu.h"
#include "render3d/render3d_local.h"

namespace qb {

namespace {

// MatrixTransform of (x, y, z, w) with the same products summed in the same
// order, inlined into the per-vertex loops.
inline void TransformPoint(const Matrix4& m, double x, double y, double z, double w, double out[4]) {
  const double* e = m.M;
  for (int r = 0; r < 4; ++r) out[r] = e[4 * r] * x + e[4 * r + 1] * y + e[4 * r + 2] * z + e[4 * r + 3] * w;
}

void ViewVerticesScalar(MeshObject& m, const Matrix4& view, int count) {
  for (int i = 0; i < count; ++i) {
    const MeshVector& v = m.Vertices[i];
    double q[4];
    TransformPoint(view, v.X, v.Y, v.Z, 1.0, q);
    MeshVector& out = m.ViewVertices[i];  // Flag is left as it was
    if (q[3] == 1.0) {
      // What the view matrix gives every finite point; dividing by exactly
      // 1 changes nothing, so the three divisions are skipped.
      out.X = static_cast<float>(q[0]);
      out.Y = static_cast<float>(q[1]);
      out.Z = static_cast<float>(q[2]);
    } else {
      out.X = static_cast<float>(q[0] / q[3]);
      out.Y = static_cast<float>(q[1] / q[3]);
      out.Z = static_cast<float>(q[2] / q[3]);
    }
  }
}

// Row 2 of the product is not needed.
void ProjectVerticesScalar(MeshObject& m, const Matrix4& projection, int count) {
  for (int i = 0; i < count; ++i) {
    const MeshVector& v = m.ViewVertices[i];
    double q[4];
    TransformPoint(projection, v.X, v.Y, v.Z + kProjectionZOffset, 1.0, q);
    m.ScreenPoints[i] = ScreenPoint{RoundToInt32(q[0] / q[3]), RoundToInt32(q[1] / q[3])};
  }
}

constexpr const char* kPathNames[kVertexPathCount] = {"scalar", "sse2", "avx"};

bool ProcessorRuns(VertexPath path) {
  const ProcessorFeatures& cpu = Processor();
  switch (path) {
    case VertexPath::Sse2: return cpu.Sse2;
    case VertexPath::Avx: return cpu.Avx;
    case VertexPath::Scalar: break;
  }
  return true;
}

VertexPath InstalledPath = VertexPath::Scalar;

}  // namespace

void DepthBytesScalar(const MeshVector* vertices, int count, double nearDepth, double depthRange, uint8_t* bytes) {
  for (int i = 0; i < count; ++i) {
    const double z = vertices[i].Z;
    bytes[i] = RoundToByteWrapped(kDepthByteMax * (z - nearDepth) / depthRange);
  }
}

void RotateZYXScalar(const MeshVector* in, MeshVector* out, int count, const MeshVector& centre,
                     const RotationAngle& z, const RotationAngle& y, const RotationAngle& x) {
  for (int i = 0; i < count; ++i) out[i] = RotateX(RotateY(RotateZ(in[i], centre, z), centre, y), centre, x);
}

const VertexPassSet ScalarVertexPasses = {ViewVerticesScalar, ProjectVerticesScalar, DepthBytesScalar,
                                          RotateZYXScalar};
VertexPassSet ActiveVertexPasses = ScalarVertexPasses;

const VertexPassSet& VertexPassesOf(VertexPath path) {
  switch (path) {
    case VertexPath::Sse2: return Sse2VertexPasses;
    case VertexPath::Avx: return AvxVertexPasses;
    case VertexPath::Scalar: break;
  }
  return ScalarVertexPasses;
}

const char* VertexPathName(VertexPath path) {
  const int index = int(path);
  return index >= 0 && index < kVertexPathCount ? kPathNames[index] : "?";
}

bool VertexPathAvailable(VertexPath path) { return VertexPassesOf(path).View != nullptr && ProcessorRuns(path); }

VertexPath BestVertexPath() {
  for (const VertexPath path : {VertexPath::Avx, VertexPath::Sse2}) {
    if (VertexPathAvailable(path)) return path;
  }
  return VertexPath::Scalar;
}

VertexPath UseVertexPath(VertexPath path) {
  if (VertexPathAvailable(path)) {
    InstalledPath = path;
    ActiveVertexPasses = VertexPassesOf(path);
  }
  return InstalledPath;
}

VertexPath CurrentVertexPath() { return InstalledPath; }

}  // namespace qb
