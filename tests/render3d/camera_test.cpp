// Matrices, the camera and the single-precision vector toolkit.
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "render3d/render3d_local.h"
#include "render3d_test_support.h"

namespace qb::test {
namespace {

using Camera = PipelineTest;

// Camera space and pixel of one world point through the current camera.
struct Projected {
  MeshVector view;
  ScreenPoint screen;
};
Projected ProjectPoint(float x, float y, float z) {
  MeshObject& m = TestMesh(2);
  MeshInit(m, kShadeUnlit, kFillDepthTested);
  MeshAddVertex(m, x, y, z);
  TransformMesh(m);
  return Projected{m.ViewVertices[0], m.ScreenPoints[0]};
}

TEST_F(Camera, StartupCameraPutsTheOriginAtDepth25InTheMiddle) {
  const Projected origin = ProjectPoint(0, 0, 0);
  EXPECT_EQ(origin.view.X, 0.0f);
  EXPECT_EQ(origin.view.Y, 0.0f);
  EXPECT_EQ(origin.view.Z, 25.0f);
  EXPECT_EQ(origin.screen.X, 160);
  EXPECT_EQ(origin.screen.Y, 100);
  // Axes X = (1, 0, 0) and Y = (0, -1, 0): screen y grows downward.
  const Projected right = ProjectPoint(1, 0, 0);
  EXPECT_EQ(right.view.X, 1.0f);
  EXPECT_EQ(right.view.Z, 25.0f);
  const Projected up = ProjectPoint(0, 1, 0);
  EXPECT_EQ(up.view.Y, -1.0f);
  // 160 + 320 * 15 * x / (40 * (z + 1)) with x = 1, z = 25: 164.6.
  EXPECT_EQ(right.screen.X, 165);
  EXPECT_EQ(up.screen.Y, 95);  // 100 - 200 * 15 / (25 * 26) = 95.38
}

TEST_F(Camera, SetCameraReadsTheInputsAndTheWindowScales) {
  PipelineState& p = Pipeline;
  p.ViewPoint = MeshVector{0, 0, 10, 0};
  p.ViewTarget = MeshVector{0, 0, 0, 0};
  p.ViewUp = MeshVector{0, -1, 0, 0};
  p.ProjectionCentre = MeshVector{-0.5f, 0, -3, 0};
  p.WindowScaleX = 1.0;  // window 16 wide
  p.WindowScaleY = 2.0;  // window 20 high
  SetCamera();
  // Looking back along -z: world x turns into camera -x; the left eye
  // (centre x -0.5) sees everything 0.5 further right.
  const Projected origin = ProjectPoint(0, 0, 0);
  EXPECT_EQ(origin.view.X, 0.5f);
  EXPECT_EQ(origin.view.Y, 0.0f);
  EXPECT_EQ(origin.view.Z, 13.0f);
  const Projected p1 = ProjectPoint(1, 1, 0);
  EXPECT_EQ(p1.view.X, -0.5f);
  EXPECT_EQ(p1.view.Y, -1.0f);
  EXPECT_EQ(p1.screen.X, 158);  // 160 + 320 * 3 * -0.5 / (16 * 14) = 157.86
  EXPECT_EQ(p1.screen.Y, 98);   // 100 + 200 * 3 * -1 / (20 * 14) = 97.86
}

TEST_F(Camera, ProjectionFollowsTheViewportAtBuildTime) {
  Raster.Viewport.Width = 640;
  Raster.Viewport.Height = 400;
  PipelineInit();
  const Projected origin = ProjectPoint(0, 0, 0);
  EXPECT_EQ(origin.screen.X, 320);
  EXPECT_EQ(origin.screen.Y, 200);
}

TEST(Matrix, AffineInverseOfASingularMatrixIsZero) {
  Matrix4 m;
  MatrixIdentity(m);
  m.M[0] = 0;    // first column zero: determinant 0
  m.M[3] = 5;    // a translation does not help
  m.M[15] = 7;
  Matrix4 inverse;
  MatrixAffineInverse(m, inverse);
  for (double e : inverse.M) EXPECT_EQ(e, 0.0);
}

TEST(Matrix, AffineInverseUndoesARotatedScaledTranslation) {
  Matrix4 m{{0, -2, 0, 3,   //
             2, 0, 0, -4,   //
             0, 0, 0.5, 5,  //
             9, 9, 9, 9}};  // row 3 is ignored and comes back as (0, 0, 0, 1)
  Matrix4 inverse, product;
  MatrixAffineInverse(m, inverse);
  m.M[12] = m.M[13] = m.M[14] = 0;
  m.M[15] = 1;
  MatrixMultiply(inverse, m, product);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(product.M[r * 4 + c], r == c ? 1.0 : 0.0);
  }
  // In place: the result may alias the input.
  Matrix4 alias = m;
  MatrixAffineInverse(alias, alias);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(alias.M[i], inverse.M[i]);
}

TEST(Matrix, MultiplyAppliesTheRightOperandFirst) {
  Matrix4 scale, shift, both;
  MatrixScale(2, 3, 4, scale);
  MatrixTranslation(1, 1, 1, shift);
  MatrixMultiply(shift, scale, both);  // scale, then shift
  const double p[4] = {1, 1, 1, 1};
  double q[4];
  MatrixTransform(both, p, q);
  EXPECT_EQ(q[0], 3.0);
  EXPECT_EQ(q[1], 4.0);
  EXPECT_EQ(q[2], 5.0);
  EXPECT_EQ(q[3], 1.0);
  MatrixMultiply(both, both, both);  // aliasing all three
  MatrixTransform(both, p, q);
  EXPECT_EQ(q[0], 2.0 * 3 + 1);
}

TEST(Vector3d, NormaliseLeavesTheZeroVectorAlone) {
  const Vector3d zero = Normalize3(Vector3d{0, 0, 0});
  EXPECT_EQ(zero.x, 0.0);
  EXPECT_EQ(zero.z, 0.0);
  const Vector3d n = Normalize3(Vector3d{3, 0, 4});
  EXPECT_EQ(n.x, 0.6);
  EXPECT_EQ(n.z, 0.8);
}

struct RotationCase {
  const char* name;
  MeshVector (*rotate)(const MeshVector&, const MeshVector&, double);
  MeshVector in;
  double degrees;
  MeshVector out;
};

TEST(PointRotation, QuarterTurnsOfUnitVectors) {
  const RotationCase cases[] = {
      {"Y turns x into z", RotateY, {1, 0, 0, 0}, 90, {0, 0, 1, 0}},
      {"Z turns x into -y", RotateZ, {1, 0, 0, 0}, 90, {0, -1, 0, 0}},
      {"X turns y into -z", RotateX, {0, 1, 0, 0}, 90, {0, 0, -1, 0}},
      {"X keeps x", RotateX, {1, 0, 0, 0}, 37, {1, 0, 0, 0}},
      {"Y half turn", RotateY, {0, 0, 2, 0}, 180, {0, 0, -2, 0}},
      {"Z negative angle", RotateZ, {1, 0, 0, 0}, -90, {0, 1, 0, 0}},
  };
  const MeshVector origin{0, 0, 0, 0};
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshVector r = c.rotate(c.in, origin, c.degrees);
    EXPECT_NEAR(r.X, c.out.X, 1e-6);
    EXPECT_NEAR(r.Y, c.out.Y, 1e-6);
    EXPECT_NEAR(r.Z, c.out.Z, 1e-6);
  }
}

TEST(PointRotation, UsesTheShowsPiAndSingleSine) {
  // 3.141592654 overshoots pi by 4.1e-10: half a turn leaves that much
  // behind, where the true pi would leave about 1e-16.
  const MeshVector r = RotateZ(MeshVector{1, 0, 0, 0}, MeshVector{0, 0, 0, 0}, 180);
  EXPECT_EQ(r.X, -1.0f);
  EXPECT_NEAR(r.Y, 4.1020694e-10, 1e-15);
  // The centre is subtracted and added back.
  const MeshVector c = RotateZ(MeshVector{3, 2, 7, 1}, MeshVector{2, 2, 0, 0}, 90);
  EXPECT_NEAR(c.X, 2.0f, 1e-6);
  EXPECT_NEAR(c.Y, 1.0f, 1e-6);
  EXPECT_EQ(c.Z, 7.0f);
  EXPECT_EQ(c.Flag, 1) << "the point's Flag travels with it";
}

// The batch form of every vertex path gives the bits of the three scalar rotations for every
// point (a NaN for a NaN): random points and angles, signed zeros, huge and tiny values,
// infinities and NaNs, counts that leave a remainder, and in place.
TEST(PointRotation, BatchRotationMatchesTheScalarRotationsBitForBit) {
  std::mt19937 rng(5150);
  const float specials[] = {0.0f, -0.0f, 1e-40f, -3e38f, 3e38f, INFINITY, -INFINITY, NAN, 1.0f, -7.25f};
  auto value = [&]() -> float {
    if (rng() % 6 == 0) return specials[rng() % std::size(specials)];
    return std::uniform_real_distribution<float>(-500.0f, 500.0f)(rng);
  };
  // A NaN's sign and payload depend on which operand of an addition the
  // compiler put first, which nothing downstream can tell apart.
  auto same = [](float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
  };
  for (int trial = 0; trial < 200; ++trial) {
    const int count = int(rng() % 23);
    std::vector<MeshVector> in(static_cast<size_t>(count)), out(static_cast<size_t>(count));
    for (MeshVector& p : in) p = MeshVector{value(), value(), value(), uint8_t(rng())};
    const MeshVector centre = trial % 2 == 0 ? MeshVector{0, 0, 0, 0} : MeshVector{value(), value(), value(), 0};
    const RotationAngle z = MakeRotationAngle(std::uniform_real_distribution<double>(-720, 720)(rng));
    const RotationAngle y = MakeRotationAngle(trial % 5 == 0 ? 90.0 : double(rng() % 360));
    const RotationAngle x = MakeRotationAngle(-double(rng() % 1000) / 7);
    for (int p = 0; p < kVertexPathCount; ++p) {
      const VertexPath path = VertexPath(p);
      if (!VertexPathAvailable(path)) continue;
      const auto rotate = VertexPassesOf(path).RotateZYX;
      rotate(in.data(), out.data(), count, centre, z, y, x);
      std::vector<MeshVector> inPlace = in;
      rotate(inPlace.data(), inPlace.data(), count, centre, z, y, x);
      for (int i = 0; i < count; ++i) {
        const MeshVector want = RotateX(RotateY(RotateZ(in[size_t(i)], centre, z), centre, y), centre, x);
        for (const MeshVector* got : {&out[size_t(i)], &inPlace[size_t(i)]}) {
          ASSERT_TRUE(same(got->X, want.X) && same(got->Y, want.Y) && same(got->Z, want.Z))
              << VertexPathName(path) << " path, trial " << trial << ", point " << i << ": " << got->X << ","
              << got->Y << "," << got->Z << " for " << want.X << "," << want.Y << "," << want.Z;
          ASSERT_EQ(got->Flag, in[size_t(i)].Flag);
        }
      }
    }
  }
}

TEST(VectorToolkit, NormalizeDotSubtractCross) {
  const MeshVector n = NormalizeVector(MeshVector{0, 3, 4, 1});
  EXPECT_EQ(n.Y, 0.6f);
  EXPECT_EQ(n.Z, 0.8f);
  const MeshVector zero = NormalizeVector(MeshVector{0, 0, 0, 0});
  EXPECT_EQ(zero.X, 0.0f);
  EXPECT_FALSE(std::isnan(zero.Y));
  // Tiny vectors do not underflow: the length is taken in double.
  const MeshVector tiny = NormalizeVector(MeshVector{1e-30f, 0, 0, 0});
  EXPECT_EQ(tiny.X, 1.0f);
  EXPECT_EQ(DotProduct(MeshVector{1, 2, 3, 0}, MeshVector{4, -5, 6, 0}), 12.0f);
  const MeshVector d = SubtractVectors(MeshVector{1, 2, 3, 0}, MeshVector{3, 2, 1, 0});
  EXPECT_EQ(d.X, -2.0f);
  EXPECT_EQ(d.Z, 2.0f);
  const MeshVector x = CrossProduct(MeshVector{1, 0, 0, 0}, MeshVector{0, 1, 0, 0});
  EXPECT_EQ(x.Z, 1.0f);
  EXPECT_EQ(x.X, 0.0f);
}

}  // namespace
}  // namespace qb::test
