// The object pipeline: world to camera space, near-plane clipping into the
// mesh's spare capacity, projection to WorkBuffer pixels, the depth range of
// the drawn faces, and the two drawing passes through the rasteriser.
#include <algorithm>
#include <cmath>
#include <limits>

#include "render3d/render3d_local.h"

namespace qb {

namespace {

// Camera-space z of the near plane. A corner is in front only when strictly
// beyond it, so a corner exactly on it counts as behind.
constexpr double kNearPlaneZ = 0.01;
// The depth range is widened by one unit at each end.
constexpr double kDepthMargin = 1.0;

struct ClipCorner {
  MeshVector P;  // camera space
  uint8_t U, V;
  int32_t Vertex;
};

void SortFarthestFirst(ClipCorner (&c)[3]) {
  // Compare-and-swap passes until one swaps nothing; equal z keeps corner
  // order, which decides the winding of the clip faces.
  bool swapped;
  do {
    swapped = false;
    for (int i = 0; i < 2; ++i) {
      if (c[i].P.Z < c[i + 1].P.Z) {
        const ClipCorner t = c[i];
        c[i] = c[i + 1];
        c[i + 1] = t;
        swapped = true;
      }
    }
  } while (swapped);
}

// Appends the vertex where edge behind -> front crosses the near plane; the
// parent face's normal goes with it for smooth shading. Returns its index.
int32_t AppendClipVertex(MeshObject& m, int vertexCount, const ClipCorner& behind,
                         const ClipCorner& front, const MeshVector& normal, uint8_t uv[2]) {
  const double bz = behind.P.Z;
  const double t = (bz - kNearPlaneZ) / (bz - front.P.Z);
  MeshVector q;
  q.X = static_cast<float>(behind.P.X + t * (static_cast<double>(front.P.X) - behind.P.X));
  q.Y = static_cast<float>(behind.P.Y + t * (static_cast<double>(front.P.Y) - behind.P.Y));
  q.Z = static_cast<float>(kNearPlaneZ);
  q.Flag = 0;
  uv[0] = RoundToByteWrapped(behind.U + t * (front.U - behind.U));
  uv[1] = RoundToByteWrapped(behind.V + t * (front.V - behind.V));
  ++m.ClipVertexCount;
  const int32_t index = vertexCount - 1 + m.ClipVertexCount;
  m.ViewVertices[index] = q;
  m.Normals[index] = normal;
  return index;
}

struct ClipFaceCorner {
  int32_t Vertex;
  const uint8_t* UV;
};

// A copy of the parent with new corners. CornerColors keep the parent's
// corner order even though the corners were re-ordered by depth: kept as the
// show draws it.
void AppendClipFace(MeshObject& m, int faceCount, const MeshFace& parent, ClipFaceCorner a,
                    ClipFaceCorner b, ClipFaceCorner c) {
  ++m.ClipFaceCount;
  MeshFace& face = m.Faces[faceCount - 1 + m.ClipFaceCount];
  face = parent;
  face.Clipped = 0;
  const ClipFaceCorner corners[3] = {a, b, c};
  face.VertexA = a.Vertex;
  face.VertexB = b.Vertex;
  face.VertexC = c.Vertex;
  for (int k = 0; k < 3; ++k) {
    face.TexCoords[k][0] = corners[k].UV[0];
    face.TexCoords[k][1] = corners[k].UV[1];
  }
}

constexpr int kClipVerticesPerFace = 2;

void ClipFace(MeshObject& m, int vertexCount, int faceCount, int f) {
  MeshFace& face = m.Faces[f];
  face.Clipped = 0;
  const int32_t indices[3] = {face.VertexA, face.VertexB, face.VertexC};
  int inFront = 0;
  for (int k = 0; k < 3; ++k) {
    if (!VertexIndexValid(indices[k], vertexCount)) {
      face.Clipped = 1;  // names a vertex the mesh does not have
      return;
    }
    const float z = m.ViewVertices[indices[k]].Z;
    if (!std::isfinite(z)) {
      face.Clipped = 1;  // no meaningful place in front of or behind the eye
      return;
    }
    inFront += z > kNearPlaneZ ? 1 : 0;
  }
  if (inFront == 3) return;  // the common case; the corners only matter for clipping

  ClipCorner c[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = ClipCorner{m.ViewVertices[indices[k]], face.TexCoords[k][0], face.TexCoords[k][1], indices[k]};
  }
  SortFarthestFirst(c);
  face.Clipped = 1;
  if (inFront == 0) return;

  // Room check: one or two faces and two vertices, all or nothing. A face
  // whose clip geometry does not fit stays Clipped and is not drawn.
  const int facesNeeded = inFront == 1 ? 1 : 2;
  if (vertexCount + m.ClipVertexCount + kClipVerticesPerFace > kMeshCapacity ||
      faceCount + m.ClipFaceCount + facesNeeded > kMeshCapacity) {
    return;
  }

  const MeshFace parent = face;
  const uint8_t uv0[2] = {c[0].U, c[0].V};
  const uint8_t uv1[2] = {c[1].U, c[1].V};
  uint8_t uvQ1[2], uvQ2[2];
  if (inFront == 1) {
    const int32_t q1 = AppendClipVertex(m, vertexCount, c[1], c[0], parent.Normal, uvQ1);
    const int32_t q2 = AppendClipVertex(m, vertexCount, c[2], c[0], parent.Normal, uvQ2);
    AppendClipFace(m, faceCount, parent, {c[0].Vertex, uv0}, {q2, uvQ2}, {q1, uvQ1});
  } else {
    const int32_t q1 = AppendClipVertex(m, vertexCount, c[2], c[0], parent.Normal, uvQ1);
    const int32_t q2 = AppendClipVertex(m, vertexCount, c[2], c[1], parent.Normal, uvQ2);
    AppendClipFace(m, faceCount, parent, {c[1].Vertex, uv1}, {q2, uvQ2}, {q1, uvQ1});
    AppendClipFace(m, faceCount, parent, {c[0].Vertex, uv0}, {c[1].Vertex, uv1}, {q1, uvQ1});
  }
}

// The drawn faces' depth extremes, in camera space: takes the corners of a
// face that is neither hidden nor clipped. NaN fails every comparison.
void TakeDepths(const MeshObject& m, const MeshFace& face, DepthEnds& ends) {
  if (face.Hidden != 0 || face.Clipped != 0) return;
  double faceFar = -std::numeric_limits<double>::infinity();
  double faceNear = std::numeric_limits<double>::infinity();
  for (const int32_t index : {face.VertexA, face.VertexB, face.VertexC}) {
    const double z = m.ViewVertices[index].Z;
    if (z > faceFar) faceFar = z;
    if (z < faceNear) faceNear = z;
  }
  if (faceFar > ends.Far) ends.Far = faceFar;
  if (faceNear < ends.Near) ends.Near = faceNear;
}

}  // namespace

// Both ends start at 0, so the range always includes the eye plane. Each
// drawn face's extremes meet the running ends right after its clipping,
// while its corners are in cache, then the clip faces' do: the same ends as
// one pass over all faces, corner by corner, in face order (clipping never
// changes a face or a vertex already looked at).
DepthEnds ClipAndMeasureFacesReference(MeshObject& m, int vertexCount, int faceCount) {
  DepthEnds ends{0.0, 0.0};
  for (int f = 0; f < faceCount; ++f) {
    ClipFace(m, vertexCount, faceCount, f);
    TakeDepths(m, m.Faces[f], ends);
  }
  for (int f = faceCount; f < faceCount + m.ClipFaceCount; ++f) TakeDepths(m, m.Faces[f], ends);
  return ends;
}

// A single z is beyond the near plane exactly when it is beyond the single
// nearest to it: 0.01f lies just below 0.01 and the next single above, so
// no single falls between the two.
constexpr float kNearPlaneZSingle = 0.01f;
static_assert(double(kNearPlaneZSingle) < kNearPlaneZ &&
              double(__builtin_bit_cast(float, __builtin_bit_cast(uint32_t, kNearPlaneZSingle) + 1)) > kNearPlaneZ);

DepthEnds ClipAndMeasureFaces(MeshObject& m, int vertexCount, int faceCount) {
  DepthEnds ends{0.0, 0.0};
  const MeshVector* view = m.ViewVertices;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  for (int f = 0; f < faceCount; ++f) {
    MeshFace& face = m.Faces[f];
    const int32_t a = face.VertexA, b = face.VertexB, c = face.VertexC;
    if (VertexIndexValid(a, vertexCount) && VertexIndexValid(b, vertexCount) && VertexIndexValid(c, vertexCount)) {
      // The common face, decided as ClipFace and TakeDepths decide it but
      // with each corner read once: every corner finite and in front. Its
      // extremes are finite, so max and min compare as TakeDepths does.
      const float za = view[a].Z, zb = view[b].Z, zc = view[c].Z;
      if (za > kNearPlaneZSingle && zb > kNearPlaneZSingle && zc > kNearPlaneZSingle && za < kInfinity &&
          zb < kInfinity && zc < kInfinity) {
        face.Clipped = 0;
        if (face.Hidden == 0) {
          ends.Far = std::max(ends.Far, double(std::max(za, std::max(zb, zc))));
          ends.Near = std::min(ends.Near, double(std::min(za, std::min(zb, zc))));
        }
        continue;
      }
    }
    ClipFace(m, vertexCount, faceCount, f);
    TakeDepths(m, face, ends);
  }
  for (int f = faceCount; f < faceCount + m.ClipFaceCount; ++f) TakeDepths(m, m.Faces[f], ends);
  return ends;
}

namespace {

// Depth bytes of the vertices DrawMesh draws from, one division per vertex
// rather than one per face corner; rewritten by every DrawMesh.
struct DepthScratch {
  uint8_t Bytes[kMeshCapacity];
};
DepthScratch Depths;

// The span routine of a face depends on the mesh and on two of the face's
// flags; it is selected again only when those flags change from face to face.
struct SpanChoice {
  int Flags = -1;  // none selected yet
  // Whether it selected one.
  bool For(const MeshObject& m, const MeshFace& face) {
    const int flags = (face.HasFaceTexture != 0 ? 2 : 0) | (face.Blend != 0 ? 1 : 0);
    if (flags == Flags) return false;
    Flags = flags;
    SelectSpanMode(m.ShadingMode, face.HasFaceTexture, m.FillFlag, face.Blend);
    return true;
  }
};

// Whether the face did anything: reached the rasteriser, selected a span
// routine or changed the current texture. A face that did none of these can
// be left out of a second eye that sees the same rows.
[[gnu::always_inline]] inline bool DrawFace(const MeshObject& m, const MeshFace& face, const uint8_t* depthBytes,
                                            SpanChoice& span) {
  bool setsState = span.For(m, face);
  // Not restored afterwards: later faces without their own texture keep it.
  if (face.HasFaceTexture != 0) {
    setsState = setsState || Raster.CurrentTexture != face.FaceTexture;
    Raster.CurrentTexture = face.FaceTexture;
  }
  if (Raster.CurrentTexture == nullptr) return setsState;  // nothing to sample

  const int32_t indices[3] = {face.VertexA, face.VertexB, face.VertexC};
  // Most faces of a distant object lie on one row, or in one column, and
  // draw nothing. The rasteriser would turn them away from their places
  // alone; here they are turned away before their corners are put together.
  const ScreenPoint& pa = m.ScreenPoints[indices[0]];
  const ScreenPoint& pb = m.ScreenPoints[indices[1]];
  const ScreenPoint& pc = m.ScreenPoints[indices[2]];
  const int32_t top = std::min(pa.Y, std::min(pb.Y, pc.Y)), bottom = std::max(pa.Y, std::max(pb.Y, pc.Y));
  if (top == bottom || top >= Raster.Target.Height || bottom < 0) return setsState;
  // Passed over here, but in the other eye its corners may not share a column.
  if (PassOverColumnTriangle(pa.X, pb.X, pc.X)) return true;
  ScreenVertex corners[3];
  for (int k = 0; k < 3; ++k) {
    const ScreenPoint& sp = m.ScreenPoints[indices[k]];
    ScreenVertex& v = corners[k];
    v.X = sp.X;
    v.Y = sp.Y;
    v.U = face.TexCoords[k][0];
    v.V = face.TexCoords[k][1];
    v.A2 = 0;  // interpolated but read by no span routine
    v.A3 = 0;
    v.ShadeRed = face.CornerColors[k][0];
    v.ShadeGreen = face.CornerColors[k][1];
    v.ShadeBlue = face.CornerColors[k][2];
    v.Depth = depthBytes[indices[k]];
  }
  DrawTriangle(corners[0], corners[1], corners[2]);
  return true;
}

// World to camera space, divided by w where w is not exactly 1.
void ViewVertices(MeshObject& m, const Matrix4& view, int vertexCount) { ActiveVertexPasses.View(m, view, vertexCount); }

// Camera space to WorkBuffer pixels.
void ProjectVertices(MeshObject& m, const Matrix4& projection, int count) {
  ActiveVertexPasses.Project(m, projection, count);
}

// TransformMesh after the view pass.
void ClipAndProject(MeshObject& m, int vertexCount, int faceCount) {
  const DepthEnds ends = ClipAndMeasureFaces(m, vertexCount, faceCount);

  ProjectVertices(m, Pipeline.ProjectionMatrix, vertexCount + m.ClipVertexCount);

  Pipeline.FarDepth = ends.Far + kDepthMargin;
  Pipeline.NearDepth = ends.Near - kDepthMargin;
}

}  // namespace

void TransformMesh(MeshObject& m) {
  m.ClipVertexCount = 0;
  m.ClipFaceCount = 0;
  const int vertexCount = UsableCount(m, m.VertexCount);
  ViewVertices(m, Pipeline.ViewMatrix, vertexCount);
  ClipAndProject(m, vertexCount, UsableCount(m, m.FaceCount));
}

namespace {

// DrawMesh, and with a record the faces that did anything and the depth
// bytes, for the second eye.
void DrawMeshFaces(MeshObject& m, SecondEyeRecord* record) {
  const int vertexCount = UsableCount(m, m.VertexCount);
  const int faceCount = UsableCount(m, m.FaceCount);
  // Clip counts as the last transform left them, never past the arrays.
  const int vertexLimit = UsableCount(m, vertexCount + m.ClipVertexCount);
  const int faceLimit = UsableCount(m, faceCount + m.ClipFaceCount);

  // Low byte: a mesh drawn with another mesh's range wraps, as in the show.
  const double nearDepth = Pipeline.NearDepth;
  const double depthRange = Pipeline.FarDepth - nearDepth;
  uint8_t* depthBytes = record != nullptr ? record->Depths : Depths.Bytes;
  ActiveVertexPasses.DepthBytes(m.ViewVertices, vertexLimit, nearDepth, depthRange, depthBytes);

  if (m.HasTexture != 0) Raster.CurrentTexture = m.Texture;
  // Pass 1 opaque faces, pass 2 additive faces on top of all of them; the
  // second pass only when the first met an additive face.
  bool additive = false;
  SpanChoice span;
  int drawn = 0;
  for (const bool blendPass : {false, true}) {
    if (blendPass && !additive) break;
    for (int f = 0; f < faceLimit; ++f) {
      const MeshFace& face = m.Faces[f];
      if (face.Hidden != 0 || face.Clipped != 0) continue;
      if ((face.Blend != 0) != blendPass) {
        additive = additive || face.Blend != 0;
        continue;
      }
      if (!FaceIndicesValid(face, vertexLimit)) continue;
      if (DrawFace(m, face, depthBytes, span) && record != nullptr) record->DrawnFaces[drawn++] = int16_t(f);
    }
  }
  if (record != nullptr) record->DrawnCount = drawn;
}

inline uint32_t FloatBits(float f) { return __builtin_bit_cast(uint32_t, f); }

}  // namespace

void DrawMesh(MeshObject& m) { DrawMeshFaces(m, nullptr); }

void TransformAndDrawFirstEye(MeshObject& m, SecondEyeRecord& record) {
  TransformMesh(m);
  record.Mesh = nullptr;
  if (m.Faces == nullptr || m.ClipVertexCount != 0 || m.ClipFaceCount != 0) return DrawMesh(m);
  const int vertexCount = UsableCount(m, m.VertexCount);
  record.VertexCount = vertexCount;
  record.FaceCount = UsableCount(m, m.FaceCount);
  record.TargetHeight = Raster.Target.Height;
  record.NearDepth = Pipeline.NearDepth;
  record.FarDepth = Pipeline.FarDepth;
  for (int i = 0; i < vertexCount; ++i) {
    record.ZBits[i] = FloatBits(m.ViewVertices[i].Z);
    record.Rows[i] = m.ScreenPoints[i].Y;
  }
  DrawMeshFaces(m, &record);
  record.Mesh = &m;
}

void TransformAndDrawSecondEye(MeshObject& m, const SecondEyeRecord& record) {
  const int vertexCount = UsableCount(m, m.VertexCount);
  const int faceCount = UsableCount(m, m.FaceCount);
  const bool recorded = record.Mesh == &m && record.VertexCount == vertexCount && record.FaceCount == faceCount &&
                        record.TargetHeight == Raster.Target.Height;
  if (!recorded) {
    TransformMesh(m);
    return DrawMesh(m);
  }
  m.ClipVertexCount = 0;
  m.ClipFaceCount = 0;
  ViewVertices(m, Pipeline.ViewMatrix, vertexCount);
  ProjectVertices(m, Pipeline.ProjectionMatrix, vertexCount);
  bool same = true;
  for (int i = 0; i < vertexCount; ++i) {
    same &= FloatBits(m.ViewVertices[i].Z) == record.ZBits[i] && m.ScreenPoints[i].Y == record.Rows[i];
  }
  if (same) {
    // The faces' Clipped marks are left as they are: only DrawMesh reads
    // them, and the next TransformMesh sets them all again.
    Pipeline.NearDepth = record.NearDepth;
    Pipeline.FarDepth = record.FarDepth;
    if (m.HasTexture != 0) Raster.CurrentTexture = m.Texture;
    SpanChoice span;
    for (int k = 0; k < record.DrawnCount; ++k) DrawFace(m, m.Faces[record.DrawnFaces[k]], record.Depths, span);
    return;
  }
  // The view pass is done; the rest of TransformMesh (the projection again,
  // with any clip vertices), then the whole drawing.
  ClipAndProject(m, vertexCount, faceCount);
  DrawMesh(m);
}

}  // namespace qb
