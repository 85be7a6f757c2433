// 3D pipeline: mesh objects and their builders, the camera and point
// rotations, the transform with near clipping, drawing, normals and lighting,
// and the red/blue stereo pair.
//
// Module state (camera inputs and matrices, the depth range, EyeShift) lives
// in the single `Pipeline` instance; PipelineInit() resets it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/base.h"
#include "raster/raster.h"

namespace qb {

// ---------------------------------------------------------------------------
// Mesh records
// ---------------------------------------------------------------------------

constexpr int kMeshCapacity = 5000;      // vertices and faces, clip geometry included
constexpr int kMeshLightCapacity = 10;

struct MeshVector {
  float X, Y, Z;
  uint8_t Flag;  // in BaseVertices: 1 when a face uses the vertex
};

struct ScreenPoint {
  int32_t X, Y;
};

struct MeshFace {
  int32_t VertexA, VertexB, VertexC;
  uint8_t Hidden;
  MeshVector Normal;
  uint8_t CornerColors[3][3];  // corner A, B, C; each red, green, blue
  uint8_t TexCoords[3][2];     // corner A, B, C; each U, V
  const Pixel* FaceTexture;
  uint8_t HasFaceTexture;
  uint8_t Blend;    // non-zero: second pass, additive span
  uint8_t Clipped;  // set per frame by TransformMesh
};

enum LightKind : uint8_t { kLightPoint = 1, kLightDirectional = 2 };
enum LightSwitch : uint8_t { kLightOff = 0, kLightOn = 1 };

struct MeshLight {
  MeshVector Position;  // point position, or unit direction
  uint8_t Color[3];     // red, green, blue
  uint8_t Kind;     // a LightKind
  uint8_t Enabled;  // a LightSwitch
};

enum ShadingMode : uint8_t { kShadeUnlit = 0, kShadeFlat = 1, kShadeSmooth = 2 };
// Whether the object's faces are drawn with the depth test (every object of
// the show is) or over whatever the frame holds.
enum MeshFill : uint8_t { kFillNoDepthTest = 0, kFillDepthTested = 1 };

// Arrays are allocated at full capacity by the first MeshInit and reused
// (cleared) by later ones; they are never freed. An object must start zeroed
// (a global, or `MeshObject m{}`) so that MeshInit can tell the two apart.
struct MeshObject {
  MeshVector* BaseVertices;
  MeshVector* Vertices;
  MeshVector* Normals;
  MeshVector* BaseNormals;
  MeshVector* ViewVertices;
  ScreenPoint* ScreenPoints;
  MeshFace* Faces;
  MeshLight* Lights;
  double* Intensities;
  int16_t FaceCount;
  int16_t VertexCount;
  int16_t LightCount;
  uint8_t ShadingMode;
  uint8_t FillFlag;  // a MeshFill
  uint8_t HasTexture;
  const Pixel* Texture;
  int16_t ClipVertexCount;
  int16_t ClipFaceCount;
};

// ---------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------

struct Matrix4 {
  double M[16];  // row-major, element [r][c] at r*4 + c; points are column vectors
};

struct Vector3d {
  double x, y, z;
};

// Matrix and vector primitives of the camera construction, all in double.
// Results may alias inputs: every input is read before the result is written.
void MatrixIdentity(Matrix4& out);
void MatrixZero(Matrix4& out);
void MatrixMultiply(const Matrix4& a, const Matrix4& b, Matrix4& out);  // out = a * b
// out[r] = sum over c of m[r][c] * v[c], summed in column order.
void MatrixTransform(const Matrix4& m, const double v[4], double out[4]);
void MatrixScale(double sx, double sy, double sz, Matrix4& out);
void MatrixTranslation(double tx, double ty, double tz, Matrix4& out);
// Inverse of the upper-left 3x3 by cofactors, column 3 = -(inverse * column 3),
// row 3 = (0, 0, 0, 1). A determinant of exactly 0 gives the zero matrix.
void MatrixAffineInverse(const Matrix4& m, Matrix4& out);
Vector3d Cross3(const Vector3d& a, const Vector3d& b);
double Length3(const Vector3d& a);
// a / |a|; a vector of length exactly 0 comes back unchanged.
Vector3d Normalize3(const Vector3d& a);

struct PipelineState {
  // Camera inputs read by SetCamera.
  MeshVector ViewPoint;
  MeshVector ViewTarget;
  MeshVector ViewUp;
  MeshVector ProjectionCentre;  // eye relative to ViewPoint, camera axes; z < 0
  double WindowScaleX;          // view window width = 16 * WindowScaleX
  double WindowScaleY;          // view window height = 10 * WindowScaleY
  Matrix4 ViewMatrix;
  Matrix4 ProjectionMatrix;
  double NearDepth;  // camera-space z of depth byte 0 (last TransformMesh)
  double FarDepth;   // camera-space z of depth byte 255
  double EyeShift;   // stereo eye offset, 0.1 at start
  MeshVector Origin; // zero; the centre of every point rotation
};
extern PipelineState Pipeline;

// Start-up defaults: Origin zero, the default camera, depth range (0, 0),
// EyeShift 0.1. The camera inputs are set to describe the default camera too,
// so a SetCamera before any scene sets them rebuilds the same matrices.
// Reads Raster.Viewport: RasterInit runs first.
void PipelineInit();

// The engine's start, as the show, the tests and the benchmarks run it: the
// raster core (RasterInit: tables, generator, glyphs, the 320x200 viewport),
// the three 320x200 frames zeroed (CreateWorkBuffers), the WorkBuffer as the
// render target, then the pipeline's start-up state (PipelineInit).
void StartEngine();

// ---------------------------------------------------------------------------
// Mesh building
// ---------------------------------------------------------------------------

// Allocates (first call) or clears (later calls) the nine arrays at full
// capacity; counts, clip counts and HasTexture to 0. When the allocation
// fails: the out-of-memory status naming the object's size, and the object
// left empty (no arrays, every count 0), so that the builders add nothing.
Status MeshInit(MeshObject& m, uint8_t shadingMode, MeshFill fill);
void MeshAddVertex(MeshObject& m, double x, double y, double z);
void MeshAddFace(MeshObject& m, int16_t a, int16_t b, int16_t c);
void MeshAddLight(MeshObject& m, double x, double y, double z, uint8_t red, uint8_t green,
                  uint8_t blue, uint8_t kind, uint8_t enabled);
// How MeshPlanarMap lays a texture over an object: the object's X and Y
// extent spans the texture Scale times (coordinates wrap above 1).
struct PlanarMapping {
  bool AssignToFaces = true;  // every face takes the texture as its own; else only the object's Texture is set
  double ScaleU = 1, ScaleV = 1;
};
void MeshPlanarMap(MeshObject& m, const Pixel* texture, PlanarMapping mapping = {});
void MeshCenter(MeshObject& m);
void MeshResetVertices(MeshObject& m);

// ---------------------------------------------------------------------------
// Camera and point operations (angles in degrees)
// ---------------------------------------------------------------------------

void BuildCamera(Vector3d position, Vector3d direction, Vector3d up, Vector3d centre,
                 double windowWidth, double windowHeight, double nearPlane, double farPlane);
// BuildCamera from Pipeline.ViewPoint/ViewTarget/ViewUp/ProjectionCentre and the window scales.
void SetCamera();

// Single-precision results, each component evaluated in double from the
// single operands and rounded once; Flag is copied from the first operand
// (0 for CrossProduct). Sine and cosine are taken in long double and rounded
// to single.
MeshVector RotateX(const MeshVector& p, const MeshVector& centre, double degrees);
MeshVector RotateY(const MeshVector& p, const MeshVector& centre, double degrees);
MeshVector RotateZ(const MeshVector& p, const MeshVector& centre, double degrees);

// An angle with its sine and cosine already taken, stored as singles exactly
// as the rotations above take them: turning many points by one angle with
// these gives the same bits without a sine and cosine per point.
struct RotationAngle {
  float Sine, Cosine;
};
RotationAngle MakeRotationAngle(double degrees);
inline MeshVector RotateX(const MeshVector& p, const MeshVector& centre, const RotationAngle& a);
inline MeshVector RotateY(const MeshVector& p, const MeshVector& centre, const RotationAngle& a);
inline MeshVector RotateZ(const MeshVector& p, const MeshVector& centre, const RotationAngle& a);
// out[i] = RotateX(RotateY(RotateZ(in[i], centre, z), centre, y), centre, x)
// for i < count, bit for bit, four points at a time where the processor has
// AVX (the vertex paths, render3d_local.h). out may be in.
void RotatePointsZYX(const MeshVector* in, MeshVector* out, int count, const MeshVector& centre,
                     const RotationAngle& z, const RotationAngle& y, const RotationAngle& x);
float DotProduct(const MeshVector& a, const MeshVector& b);
// a / |a|, the length taken in double. The zero vector comes back unchanged
// rather than as NaNs.
MeshVector NormalizeVector(const MeshVector& a);
inline MeshVector SubtractVectors(const MeshVector& a, const MeshVector& b);
MeshVector CrossProduct(const MeshVector& u, const MeshVector& w);

// ---------------------------------------------------------------------------
// Transform, drawing, lighting
// ---------------------------------------------------------------------------

// Faces that name a vertex outside 0..VertexCount-1, that have a corner with
// a non-finite camera-space z, or whose clip geometry would not fit the spare
// capacity are left Clipped (not drawn) this frame.
void TransformMesh(MeshObject& m);
// Draws nothing for a face whose indices fall outside the transformed
// vertices, or when no texture is current.
void DrawMesh(MeshObject& m);

// A stereo pair whose eyes differ only by a sideways shift of the projection
// centre (the rock field's, DrawMeshStereoPair's) gives every vertex the same
// camera-space z and the same screen row in both eyes. So the clipping, the
// depth range, the depth bytes and the faces that reach the rasteriser are
// the same too: the first eye records them and the second takes them over,
// after checking vertex by vertex that z and row did come out the same; where
// one did not, the second eye does the whole work. Either way the pictures
// are those of TransformMesh then DrawMesh for each eye.
struct SecondEyeRecord {
  const MeshObject* Mesh;  // nullptr: nothing recorded
  int VertexCount, FaceCount;
  int32_t TargetHeight;
  double NearDepth, FarDepth;
  int DrawnCount;                // entries of DrawnFaces
  uint32_t ZBits[kMeshCapacity];  // camera-space z, bit for bit
  int32_t Rows[kMeshCapacity];
  uint8_t Depths[kMeshCapacity];
  // The faces DrawMesh acted on, in its order: those that reached the
  // rasteriser and those that chose a span routine or a texture.
  int16_t DrawnFaces[kMeshCapacity];
};
// TransformMesh then DrawMesh, recorded for the second eye. A mesh that has
// clip geometry this frame is not recorded: its clip vertices differ between
// the eyes.
void TransformAndDrawFirstEye(MeshObject& m, SecondEyeRecord& record);
// TransformMesh then DrawMesh for the second eye of a mesh the first eye
// recorded, with the vertices and faces it had then (corner colours aside).
void TransformAndDrawSecondEye(MeshObject& m, const SecondEyeRecord& record);
MeshVector TriangleNormal(const MeshVector& a, const MeshVector& b, const MeshVector& c);
// Smooth vertex normals are summed in one pass over the faces (linear time,
// fixed scratch), with the same float additions in the same order as the
// per-vertex definition. A face naming a vertex outside 0..VertexCount-1 gets
// a zero normal.
void MeshComputeNormals(MeshObject& m);
// Intensities below 0, and NaN from degenerate input, count as 0; the add
// per light is the nearest integer to intensity x colour, modulo 256.
void LightMesh(MeshObject& m);

// ---------------------------------------------------------------------------
// Stereo pair
// ---------------------------------------------------------------------------

// The merge rules (StereoMerge) and the folds themselves are the raster's.

// Eye offset -e into the WorkBuffer, keep it in the ScratchBuffer, eye +e on
// black, fold the second image into the first by the merge rule.
void StereoPair(void (*drawContent)(), double e, StereoMerge merge);
// The pieces of StereoPair for scenes that order their eyes themselves:
// the WorkBuffer set aside into the ScratchBuffer, and the WorkBuffer
// cleared to kBlackFar (MoveFrameAside).
void StereoBeginSecondEye();
// WorkBuffer := the ScratchBuffer folded with it by the merge rule, and the
// ScratchBuffer cleared to kBlackFar (FoldEyes).
void StereoFinish(StereoMerge merge);

// ---------------------------------------------------------------------------
// The per-point rotations, inline: scenes turn every vertex of a model with
// them each frame.
// ---------------------------------------------------------------------------

inline MeshVector SubtractVectors(const MeshVector& a, const MeshVector& b) {
  return MeshVector{a.X - b.X, a.Y - b.Y, a.Z - b.Z, a.Flag};
}

inline MeshVector RotateX(const MeshVector& p, const MeshVector& centre, const RotationAngle& a) {
  const MeshVector d = SubtractVectors(p, centre);
  const double s = a.Sine, c = a.Cosine;
  return MeshVector{static_cast<float>(static_cast<double>(d.X) + centre.X),
                    static_cast<float>(d.Y * c + d.Z * s + centre.Y),
                    static_cast<float>(-d.Y * s + d.Z * c + centre.Z), p.Flag};
}

inline MeshVector RotateY(const MeshVector& p, const MeshVector& centre, const RotationAngle& a) {
  const MeshVector d = SubtractVectors(p, centre);
  const double s = a.Sine, c = a.Cosine;
  return MeshVector{static_cast<float>(d.X * c - d.Z * s + centre.X),
                    static_cast<float>(static_cast<double>(d.Y) + centre.Y),
                    static_cast<float>(d.X * s + d.Z * c + centre.Z), p.Flag};
}

inline MeshVector RotateZ(const MeshVector& p, const MeshVector& centre, const RotationAngle& a) {
  const MeshVector d = SubtractVectors(p, centre);
  const double s = a.Sine, c = a.Cosine;
  return MeshVector{static_cast<float>(d.X * c + d.Y * s + centre.X),
                    static_cast<float>(-d.X * s + d.Y * c + centre.Y),
                    static_cast<float>(static_cast<double>(d.Z) + centre.Z), p.Flag};
}

}  // namespace qb
