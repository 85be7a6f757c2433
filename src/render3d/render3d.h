// 3D pipeline: mesh objects and their builders, the camera and point
// rotations, the transform with near clipping, drawing, normals and lighting,
// and the red/blue stereo pair.
//
// Module state (camera inputs and matrices, the depth range, EyeShift) lives
// in the single `Pipeline` instance; PipelineInit() resets it.
#pragma once

#include <cstdint>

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

struct MeshLight {
  MeshVector Position;  // point position, or unit direction
  uint8_t Color[3];     // red, green, blue
  uint8_t Kind;
  uint8_t Enabled;
};

enum ShadingMode : uint8_t { kShadeUnlit = 0, kShadeFlat = 1, kShadeSmooth = 2 };

// Arrays are allocated at full capacity by the first MeshInit and reused
// (cleared) by later ones; they are never freed.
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
  uint8_t FillFlag;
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

// Start-up defaults: Origin zero, the default camera, depth range (0, 0), EyeShift 0.1.
void PipelineInit();

// ---------------------------------------------------------------------------
// Mesh building
// ---------------------------------------------------------------------------

void MeshInit(MeshObject& m, uint8_t shadingMode, uint8_t fillFlag);
void MeshAddVertex(MeshObject& m, double x, double y, double z);
void MeshAddFace(MeshObject& m, int16_t a, int16_t b, int16_t c);
void MeshAddLight(MeshObject& m, double x, double y, double z, uint8_t red, uint8_t green,
                  uint8_t blue, uint8_t kind, uint8_t enabled);
void MeshPlanarMap(MeshObject& m, const Pixel* texture, uint8_t assignToFaces, double scaleU,
                   double scaleV);
void MeshCenter(MeshObject& m);
void MeshResetVertices(MeshObject& m);

// ---------------------------------------------------------------------------
// Camera and point operations (angles in degrees)
// ---------------------------------------------------------------------------

void BuildCamera(Vector3d position, Vector3d direction, Vector3d up, Vector3d centre,
                 double windowWidth, double windowHeight, double nearPlane, double farPlane);
// BuildCamera from Pipeline.ViewPoint/ViewTarget/ViewUp/ProjectionCentre and the window scales.
void SetCamera();

MeshVector RotateX(const MeshVector& p, const MeshVector& centre, double degrees);
MeshVector RotateY(const MeshVector& p, const MeshVector& centre, double degrees);
MeshVector RotateZ(const MeshVector& p, const MeshVector& centre, double degrees);
float DotProduct(const MeshVector& a, const MeshVector& b);
MeshVector NormalizeVector(const MeshVector& a);
MeshVector SubtractVectors(const MeshVector& a, const MeshVector& b);
MeshVector CrossProduct(const MeshVector& u, const MeshVector& w);

// ---------------------------------------------------------------------------
// Transform, drawing, lighting
// ---------------------------------------------------------------------------

void TransformMesh(MeshObject& m);
void DrawMesh(MeshObject& m);
MeshVector TriangleNormal(const MeshVector& a, const MeshVector& b, const MeshVector& c);
void MeshComputeNormals(MeshObject& m);
void LightMesh(MeshObject& m);

// ---------------------------------------------------------------------------
// Stereo pair
// ---------------------------------------------------------------------------

enum class StereoMerge { Adding, Replacing };

// Eye offset -e into the WorkBuffer, keep it in the ScratchBuffer, eye +e on
// black, fold the second image's red into the first image's blue.
void StereoPair(void (*drawContent)(), double e, StereoMerge merge);
// The pieces of StereoPair for scenes that order their eyes themselves:
// copy WorkBuffer to ScratchBuffer, then clear the WorkBuffer to kBlackFar.
void StereoBeginSecondEye();
// ScratchBuffer blue := merge(its blue, WorkBuffer red); copy back; clear ScratchBuffer.
void StereoFinish(StereoMerge merge);

}  // namespace qb
