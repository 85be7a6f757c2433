// The camera: matrix primitives, the view and projection matrices built from
// the camera inputs, the module's start-up state, and the single-precision
// vector toolkit scenes animate vertices with.
#include <cmath>

#include "render3d/render3d_local.h"

namespace qb {

// Shared by the whole module: SetCamera reads the view fields here and writes ViewMatrix and
// ProjectionMatrix back into it, and PipelineInit resets all of it.
PipelineState Pipeline;

namespace {

// Degrees to radians with the show's own value of pi, applied in long double.
constexpr long double kDegreesToRadians = 3.141592654L / 180.0L;

// Applied after the centre shift, so the near plane lies 0.1 beyond the projection centre, not
// beyond the view point.
constexpr double kNearPlane = 0.1;      // camera-space distance, fixed in SetCamera
constexpr double kFarPlane = 300.0;
constexpr double kWindowUnitsX = 16.0;  // view window width per WindowScaleX
constexpr double kWindowUnitsY = 10.0;  // view window height per WindowScaleY
// Row 0 and row 1 of the perspective matrix add half of w, so after the divide a point on the view
// axis lands at half the viewport's width and height.
constexpr double kPerspectiveHalf = 0.5;

// The start-up camera: eye 15 units behind a view point at z = -10, looking
// along +z with y down the screen, a 40 x 25 window. All exact in single
// precision, so SetCamera builds the same matrices from them.
constexpr MeshVector kDefaultViewPoint{0, 0, -10, 0};
// One unit beyond the view point, so the direction SetCamera derives is (0, 0, 1), already of unit
// length.
constexpr MeshVector kDefaultViewTarget{0, 0, -9, 0};
// With direction (0, 0, 1), BuildCamera gets axisX = (1, 0, 0) and axisY = (0, -1, 0).
constexpr MeshVector kDefaultUp{0, -1, 0, 0};
constexpr MeshVector kDefaultCentre{0, 0, -15, 0};
constexpr double kDefaultWindowScale = 2.5;  // 16 * 2.5 = 40, 10 * 2.5 = 25
constexpr double kDefaultEyeShift = 0.1;

// Row-major: element (r, c) is M[r * 4 + c]; matrices act on column vectors, so translations sit
// in column 3.
double& At(Matrix4& m, int r, int c) { return m.M[r * 4 + c]; }
double At(const Matrix4& m, int r, int c) { return m.M[r * 4 + c]; }

// The fourth component is dropped.
Vector3d ToVector3d(const MeshVector& v) { return Vector3d{v.X, v.Y, v.Z}; }

}  // namespace

// ---------------------------------------------------------------------------
// Matrix primitives
// ---------------------------------------------------------------------------

void MatrixZero(Matrix4& out) {
  for (double& e : out.M) e = 0.0;
}

void MatrixIdentity(Matrix4& out) {
  MatrixZero(out);
  for (int i = 0; i < 4; ++i) At(out, i, i) = 1.0;
}

// The product is built in a local and copied out last, so out may be the same matrix as a or b.
void MatrixMultiply(const Matrix4& a, const Matrix4& b, Matrix4& out) {
  Matrix4 d;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      At(d, r, c) = At(a, r, 0) * At(b, 0, c) + At(a, r, 1) * At(b, 1, c) +
                    At(a, r, 2) * At(b, 2, c) + At(a, r, 3) * At(b, 3, c);
    }
  }
  out = d;
}

// Same aliasing rule as MatrixMultiply: out may be v.
void MatrixTransform(const Matrix4& m, const double v[4], double out[4]) {
  double w[4];
  for (int r = 0; r < 4; ++r) {
    w[r] = At(m, r, 0) * v[0] + At(m, r, 1) * v[1] + At(m, r, 2) * v[2] + At(m, r, 3) * v[3];
  }
  for (int r = 0; r < 4; ++r) out[r] = w[r];
}

void MatrixScale(double sx, double sy, double sz, Matrix4& out) {
  MatrixIdentity(out);
  At(out, 0, 0) = sx;
  At(out, 1, 1) = sy;
  At(out, 2, 2) = sz;
}

void MatrixTranslation(double tx, double ty, double tz, Matrix4& out) {
  MatrixIdentity(out);
  At(out, 0, 3) = tx;
  At(out, 1, 3) = ty;
  At(out, 2, 3) = tz;
}

// The bottom row of m is never read and is taken to be 0, 0, 0, 1; the 3x3 part is inverted by its
// adjugate (cofactors transposed) over the determinant expanded along row 0, and the translation
// becomes minus the inverse times t.
void MatrixAffineInverse(const Matrix4& m, Matrix4& out) {
  const double a00 = At(m, 0, 0), a01 = At(m, 0, 1), a02 = At(m, 0, 2);
  const double a10 = At(m, 1, 0), a11 = At(m, 1, 1), a12 = At(m, 1, 2);
  const double a20 = At(m, 2, 0), a21 = At(m, 2, 1), a22 = At(m, 2, 2);
  const double t0 = At(m, 0, 3), t1 = At(m, 1, 3), t2 = At(m, 2, 3);

  const double c00 = a11 * a22 - a12 * a21;
  const double c01 = a12 * a20 - a10 * a22;
  const double c02 = a10 * a21 - a11 * a20;
  const double det = a00 * c00 + a01 * c01 + a02 * c02;
  Matrix4 r;
  // Only an exactly zero determinant is caught; it makes the whole result zero, and a nearly
  // singular matrix is still divided through.
  if (det == 0.0) {
    MatrixZero(out);
    return;
  }
  At(r, 0, 0) = c00 / det;
  At(r, 0, 1) = (a02 * a21 - a01 * a22) / det;
  At(r, 0, 2) = (a01 * a12 - a02 * a11) / det;
  At(r, 1, 0) = c01 / det;
  At(r, 1, 1) = (a00 * a22 - a02 * a20) / det;
  At(r, 1, 2) = (a02 * a10 - a00 * a12) / det;
  At(r, 2, 0) = c02 / det;
  At(r, 2, 1) = (a01 * a20 - a00 * a21) / det;
  At(r, 2, 2) = (a00 * a11 - a01 * a10) / det;
  for (int row = 0; row < 3; ++row) {
    At(r, row, 3) = -(At(r, row, 0) * t0 + At(r, row, 1) * t1 + At(r, row, 2) * t2);
  }
  At(r, 3, 0) = 0.0;
  At(r, 3, 1) = 0.0;
  At(r, 3, 2) = 0.0;
  At(r, 3, 3) = 1.0;
  out = r;
}

Vector3d Cross3(const Vector3d& a, const Vector3d& b) {
  return Vector3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Length3(const Vector3d& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

Vector3d Normalize3(const Vector3d& a) {
  const double length = Length3(a);
  // A zero vector is returned as it is rather than divided by zero.
  if (length == 0.0) return a;
  return Vector3d{a.x / length, a.y / length, a.z / length};
}

// ---------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------

void BuildCamera(Vector3d position, Vector3d direction, Vector3d up, Vector3d centre,
                 double windowWidth, double windowHeight, double nearPlane, double farPlane) {
  const Vector3d axisN = Normalize3(direction);
  const Vector3d axisX = Normalize3(Cross3(axisN, up));
  // If direction is parallel to up, axisX is zero, axisY is zero too, the inverse below is
  // singular and ViewMatrix comes out all zero.
  const Vector3d axisY = Cross3(axisX, axisN);  // unit already when the view is valid

  Matrix4 cameraToWorld;
  MatrixIdentity(cameraToWorld);
  // Camera axes as columns and position as translation map camera space to world space; its
  // inverse is the view.
  const Vector3d columns[4] = {axisX, axisY, axisN, position};
  for (int c = 0; c < 4; ++c) {
    At(cameraToWorld, 0, c) = columns[c].x;
    At(cameraToWorld, 1, c) = columns[c].y;
    At(cameraToWorld, 2, c) = columns[c].z;
  }
  Matrix4 worldToCamera, shift;
  MatrixAffineInverse(cameraToWorld, worldToCamera);
  MatrixTranslation(-centre.x, -centre.y, -centre.z, shift);
  // The centre is subtracted after the world-to-camera transform, so it is a camera-space point
  // that becomes the origin of projection.
  MatrixMultiply(shift, worldToCamera, Pipeline.ViewMatrix);

  // Traced through the matrices, screen x is Width * (0.5 - centre.z * x / (windowWidth * z));
  // with the defaults (centre.z = -15, width 40) x / z = 4/3 reaches the right edge: a 40-unit
  // window at distance 15 fills the viewport.
  const double sx = -2.0 * centre.z / (windowWidth * farPlane);
  const double sy = -2.0 * centre.z / (windowHeight * farPlane);
  const double sz = 1.0 / farPlane;
  Matrix4 perspective;
  MatrixZero(perspective);
  At(perspective, 0, 0) = kPerspectiveHalf;
  At(perspective, 0, 2) = kPerspectiveHalf;
  At(perspective, 1, 1) = kPerspectiveHalf;
  At(perspective, 1, 2) = kPerspectiveHalf;
  // With z scaled by 1 / far, depth becomes (z - near) / (far - near) and w becomes z / far; after
  // the divide, z = near gives 0 and z = far gives 1.
  At(perspective, 2, 2) = farPlane / (farPlane - nearPlane);
  At(perspective, 2, 3) = -nearPlane / (farPlane - nearPlane);
  At(perspective, 3, 2) = 1.0;

  Matrix4 screenScale, viewScale;
  MatrixScale(Raster.Viewport.Width, Raster.Viewport.Height, 1.0, screenScale);
  MatrixScale(sx, sy, sz, viewScale);
  Matrix4 screenPerspective;
  MatrixMultiply(screenScale, perspective, screenPerspective);
  // The vector is scaled first, then projected, then stretched to viewport pixels.
  MatrixMultiply(screenPerspective, viewScale, Pipeline.ProjectionMatrix);
}

void SetCamera() {
  // The view direction is target minus point; its length does not matter, since BuildCamera
  // normalises it.
  const PipelineState& p = Pipeline;
  BuildCamera(ToVector3d(p.ViewPoint),
              ToVector3d(SubtractVectors(p.ViewTarget, p.ViewPoint)),
              ToVector3d(p.ViewUp), ToVector3d(p.ProjectionCentre),
              kWindowUnitsX * p.WindowScaleX, kWindowUnitsY * p.WindowScaleY, kNearPlane,
              kFarPlane);
}

// The view fields must be set before SetCamera, which reads them.
void PipelineInit() {
  PipelineState& p = Pipeline;
  p = PipelineState{};
  p.Origin = MeshVector{0, 0, 0, 0};
  p.ViewPoint = kDefaultViewPoint;
  p.ViewTarget = kDefaultViewTarget;
  p.ViewUp = kDefaultUp;
  p.ProjectionCentre = kDefaultCentre;
  p.WindowScaleX = kDefaultWindowScale;
  p.WindowScaleY = kDefaultWindowScale;
  SetCamera();
  p.NearDepth = 0.0;
  p.FarDepth = 0.0;
  p.EyeShift = kDefaultEyeShift;
  UseVertexPath(BestVertexPath());
}

// SetRenderTarget reads Raster.WorkBuffer, so it comes after CreateWorkBuffers; it also resets the
// span rule to ShadedDepth.
void StartEngine() {
  RasterInit();
  CreateWorkBuffers();
  SetRenderTarget(kWorkWidth, kWorkHeight, Raster.WorkBuffer);
  PipelineInit();
}

// ---------------------------------------------------------------------------
// Single-precision vector toolkit
// ---------------------------------------------------------------------------

RotationAngle MakeRotationAngle(double degrees) {
  // The angle is converted and its sine and cosine are taken in long double, and only these are
  // rounded to float.
  const long double radians = static_cast<long double>(degrees) * kDegreesToRadians;
  return RotationAngle{static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians))};
}

// The degree forms build a RotationAngle and use the RotationAngle overloads.
MeshVector RotateX(const MeshVector& p, const MeshVector& centre, double degrees) {
  return RotateX(p, centre, MakeRotationAngle(degrees));
}
MeshVector RotateY(const MeshVector& p, const MeshVector& centre, double degrees) {
  return RotateY(p, centre, MakeRotationAngle(degrees));
}
MeshVector RotateZ(const MeshVector& p, const MeshVector& centre, double degrees) {
  return RotateZ(p, centre, MakeRotationAngle(degrees));
}

void RotatePointsZYX(const MeshVector* in, MeshVector* out, int count, const MeshVector& centre,
                     const RotationAngle& z, const RotationAngle& y, const RotationAngle& x) {
  // The installed vertex passes do the work, so results follow whichever path ActiveVertexPasses
  // holds.
  ActiveVertexPasses.RotateZYX(in, out, count, centre, z, y, x);
}

// Summed in double and rounded to float once; the fourth component takes no part.
float DotProduct(const MeshVector& a, const MeshVector& b) {
  return static_cast<float>(static_cast<double>(a.X) * b.X + static_cast<double>(a.Y) * b.Y +
                            static_cast<double>(a.Z) * b.Z);
}

MeshVector NormalizeVector(const MeshVector& a) {
  // Computed in double; a zero vector is returned unchanged, and the result keeps the input's
  // Flag.
  const double length = std::sqrt(static_cast<double>(a.X) * a.X +
                                  static_cast<double>(a.Y) * a.Y +
                                  static_cast<double>(a.Z) * a.Z);
  if (length == 0.0) return a;
  return MeshVector{static_cast<float>(a.X / length), static_cast<float>(a.Y / length),
                    static_cast<float>(a.Z / length), a.Flag};
}

MeshVector CrossProduct(const MeshVector& u, const MeshVector& w) {
  // Products are taken in double; the result's fourth component is 0.
  const double ux = u.X, uy = u.Y, uz = u.Z;
  return MeshVector{static_cast<float>(uy * w.Z - uz * w.Y),
                    static_cast<float>(uz * w.X - ux * w.Z),
                    static_cast<float>(ux * w.Y - uy * w.X), 0};
}

}  // namespace qb
