// Normals and lighting: face normals from the current vertices, smooth vertex
// normals, and the baking of lights into the corner colours the span
// routines multiply into the texels.
#include <cstring>

#include "render3d/render3d_local.h"

namespace qb {

namespace {

constexpr uint8_t kUnlitColor = 255;  // unlit meshes show their texels at full intensity

// Per-vertex normal sums of MeshComputeNormals and per-vertex colour adds of
// smooth lighting; rewritten by every call, so they carry nothing between
// calls.
struct NormalScratch {
  MeshVector Sums[kMeshCapacity];
  uint8_t Adds[kMeshCapacity][3];
};
NormalScratch Scratch;

void AddNormal(MeshVector& sum, const MeshVector& n) {
  sum.X += n.X;
  sum.Y += n.Y;
  sum.Z += n.Z;
}

// Intensity below 0 (or NaN from degenerate input) contributes nothing.
double ClampIntensity(float intensity) { return intensity >= 0.0f ? intensity : 0.0; }

// The first light's adds land on corners that all hold 0, where SatAdd(add,
// 0) is the add itself: that light writes the corners instead of adding to
// them, and the clear before it is left out.
enum class CornerWrite { Add, First };

void LightFacesFlat(MeshObject& m, int vertexCount, int faceCount, const MeshLight& light, CornerWrite write) {
  if (light.Kind == kLightDirectional) {
    const MeshVector direction = NormalizeVector(light.Position);
    for (int f = 0; f < faceCount; ++f) {
      m.Intensities[f] = ClampIntensity(DotProduct(direction, m.Faces[f].Normal));
    }
  } else {
    for (int f = 0; f < faceCount; ++f) {
      const MeshFace& face = m.Faces[f];
      if (!FaceIndicesValid(face, vertexCount)) {
        m.Intensities[f] = 0.0;
        continue;
      }
      const MeshVector& a = m.Vertices[face.VertexA];
      const MeshVector& b = m.Vertices[face.VertexB];
      const MeshVector& c = m.Vertices[face.VertexC];
      const MeshVector centre{
          static_cast<float>((static_cast<double>(a.X) + b.X + c.X) / 3.0),
          static_cast<float>((static_cast<double>(a.Y) + b.Y + c.Y) / 3.0),
          static_cast<float>((static_cast<double>(a.Z) + b.Z + c.Z) / 3.0), 0};
      m.Intensities[f] = ClampIntensity(
          DotProduct(NormalizeVector(face.Normal),
                     NormalizeVector(SubtractVectors(centre, light.Position))));
    }
  }
  for (int f = 0; f < faceCount; ++f) {
    uint8_t(&colors)[3][3] = m.Faces[f].CornerColors;
    for (int ch = 0; ch < 3; ++ch) {
      const uint8_t add = RoundToByteWrapped(m.Intensities[f] * light.Color[ch]);
      colors[0][ch] = write == CornerWrite::First ? add : SatAdd(add, colors[0][ch]);
    }
    std::memcpy(colors[1], colors[0], sizeof colors[0]);
    std::memcpy(colors[2], colors[0], sizeof colors[0]);
  }
}

void LightFacesSmooth(MeshObject& m, int vertexCount, int faceCount, const MeshLight& light, CornerWrite write) {
  if (light.Kind == kLightDirectional) {
    // Only vertices a face uses; the rest keep the last light's intensity.
    for (int v = 0; v < vertexCount; ++v) {
      if (m.BaseVertices[v].Flag == 0) continue;
      m.Intensities[v] = ClampIntensity(DotProduct(light.Position, m.Normals[v]));
    }
  } else {
    for (int v = 0; v < vertexCount; ++v) {
      m.Intensities[v] = ClampIntensity(
          DotProduct(NormalizeVector(m.Normals[v]),
                     NormalizeVector(SubtractVectors(m.Vertices[v], light.Position))));
    }
  }
  // A corner's add depends on its vertex alone: worked out once per vertex
  // rather than once per corner of every face around it.
  uint8_t(*adds)[3] = Scratch.Adds;
  for (int v = 0; v < vertexCount; ++v) {
    for (int ch = 0; ch < 3; ++ch) adds[v][ch] = RoundToByteWrapped(m.Intensities[v] * light.Color[ch]);
  }
  for (int f = 0; f < faceCount; ++f) {
    MeshFace& face = m.Faces[f];
    const int32_t corners[3] = {face.VertexA, face.VertexB, face.VertexC};
    for (int k = 0; k < 3; ++k) {
      uint8_t* color = face.CornerColors[k];
      if (!VertexIndexValid(corners[k], vertexCount)) {
        if (write == CornerWrite::First) std::memset(color, 0, sizeof face.CornerColors[k]);
        continue;
      }
      const uint8_t* add = adds[corners[k]];
      if (write == CornerWrite::First) {
        std::memcpy(color, add, sizeof face.CornerColors[k]);
      } else {
        for (int ch = 0; ch < 3; ++ch) color[ch] = SatAdd(add[ch], color[ch]);
      }
    }
  }
}

bool LightApplies(const MeshLight& light) {
  return light.Enabled != kLightOff && (light.Kind == kLightPoint || light.Kind == kLightDirectional);
}

}  // namespace

MeshVector TriangleNormal(const MeshVector& a, const MeshVector& b, const MeshVector& c) {
  // Not normalised again: its length is the sine of the angle at C.
  return CrossProduct(NormalizeVector(SubtractVectors(c, a)),
                      NormalizeVector(SubtractVectors(c, b)));
}

void MeshComputeNormals(MeshObject& m) {
  if (m.ShadingMode == kShadeUnlit) return;
  const int vertexCount = UsableCount(m, m.VertexCount);
  const int faceCount = UsableCount(m, m.FaceCount);

  for (int f = 0; f < faceCount; ++f) {
    MeshFace& face = m.Faces[f];
    if (FaceIndicesValid(face, vertexCount)) {
      face.Normal = TriangleNormal(m.Vertices[face.VertexA], m.Vertices[face.VertexB],
                                   m.Vertices[face.VertexC]);
    } else {
      face.Normal = MeshVector{0, 0, 0, 0};
    }
  }
  if (m.ShadingMode != kShadeSmooth) return;

  // Each vertex's sum gets the normals of its faces in face order, every face
  // once even when it names the vertex twice: the same float additions as
  // summing over all faces per vertex, in one pass.
  MeshVector* sums = Scratch.Sums;
  std::memset(static_cast<void*>(sums), 0, sizeof(MeshVector) * static_cast<std::size_t>(vertexCount));
  for (int f = 0; f < faceCount; ++f) {
    const MeshFace& face = m.Faces[f];
    const int32_t a = face.VertexA, b = face.VertexB, c = face.VertexC;
    if (VertexIndexValid(a, vertexCount)) AddNormal(sums[a], face.Normal);
    if (b != a && VertexIndexValid(b, vertexCount)) AddNormal(sums[b], face.Normal);
    if (c != a && c != b && VertexIndexValid(c, vertexCount)) AddNormal(sums[c], face.Normal);
  }
  for (int v = 0; v < vertexCount; ++v) {
    if (m.BaseVertices[v].Flag != 0) m.Normals[v] = NormalizeVector(sums[v]);
  }
}

void LightMesh(MeshObject& m) {
  const int vertexCount = UsableCount(m, m.VertexCount);
  const int faceCount = UsableCount(m, m.FaceCount);
  const bool lit = m.ShadingMode == kShadeFlat || m.ShadingMode == kShadeSmooth;
  const int lightCount = !lit || m.Lights == nullptr || m.LightCount < 0 ? 0
                         : m.LightCount > kMeshLightCapacity             ? kMeshLightCapacity
                                                                         : m.LightCount;
  int first = 0;
  while (first < lightCount && !LightApplies(m.Lights[first])) ++first;
  if (first == lightCount) {
    const uint8_t start = m.ShadingMode == kShadeUnlit ? kUnlitColor : 0;
    for (int f = 0; f < faceCount; ++f) {
      std::memset(m.Faces[f].CornerColors, start, sizeof m.Faces[f].CornerColors);
    }
    return;
  }
  for (int i = first; i < lightCount; ++i) {
    const MeshLight& light = m.Lights[i];
    if (!LightApplies(light)) continue;
    const CornerWrite write = i == first ? CornerWrite::First : CornerWrite::Add;
    if (m.ShadingMode == kShadeFlat) {
      LightFacesFlat(m, vertexCount, faceCount, light, write);
    } else {
      LightFacesSmooth(m, vertexCount, faceCount, light, write);
    }
  }
}

}  // namespace qb
