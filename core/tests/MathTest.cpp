// Tests of the scalar math functions, vectors, colours, quaternions and matrices.
#include "ZEL/Core/Math.h"

#include "ExpectNear.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace ZEL::Core;

namespace {

void ExpectRotationNear(const Matrix& expected, const Matrix& actual)
{
  // Matrices are stored by columns, so these nine indices are the upper 3x3 part. Elements 3, 7
  // and 11 of the bottom row and the last column with the translation are left out, which lets
  // matrices with different translations be compared by rotation alone.
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
    EXPECT_NEAR(expected.m[i], actual.m[i], TOLERANCE) << "element " << i;
}

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b)
{
  // The sign of the dot product tells whether b has to be negated before the components are
  // compared. For a = (0, 0, 0, 1) and b = (0, 0, 0, -1) it is -1, so b is flipped and the two
  // agree.
  float sign = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(a.x, sign * b.x, TOLERANCE);
  EXPECT_NEAR(a.y, sign * b.y, TOLERANCE);
  EXPECT_NEAR(a.z, sign * b.z, TOLERANCE);
  EXPECT_NEAR(a.w, sign * b.w, TOLERANCE);
}

// Angles in radians about the x, y and z axes.
struct EulerCase {
  float x, y, z;
};

// The set holds no rotation, single axes, quarter and half turns and mixed signs. The half turn
// about y matters for reading a quaternion back from a matrix: its diagonal is about (-1, 1, -1)
// with sum -1, while no rotation gives sum 3, so both signs of the trace occur.
const EulerCase EULER_CASES[] = {
  {0, 0, 0},      {0.5f, 0, 0},     {0, 0.5f, 0},      {0, 0, 0.5f},      {0.3f, -1.2f, 2.1f},
  {-2.5f, 0.7f, -0.4f}, {3.0f, 1.4f, -3.0f}, {1.5707964f, 0, 0}, {0, 3.1415927f, 0}, {-0.1f, -0.2f, 2.9f},
};

}

TEST(MathTest, Constants)
{
  EXPECT_EQ(3.14159274f, Math::PI);
  EXPECT_EQ(1.57079637f, Math::PI_BY_TWO);
  EXPECT_EQ(6.28318548f, Math::TWO_PI);
  // Both names hold three quarters of a turn, 4.712 radians, and must stay equal.
  EXPECT_EQ(4.71238899f, Math::TWO_PI_BY_THREE);
  EXPECT_EQ(Math::TWO_PI_BY_THREE, Math::THREE_PI_BY_TWO);
}

TEST(MathTest, Rounding)
{
  // Round takes halves away from zero (2.5 to 3, -2.5 to -3), RoundUp goes towards positive
  // infinity (-2.5 to -2), RoundDown towards negative infinity (-0.4 to -1), and RealToInteger
  // drops the fraction (-1.9 to -1). The negative cases are the ones that tell the four apart.
  struct {
    float x;
    int round, up, down, truncated;
  } cases[] = {
    {2.5f, 3, 3, 2, 2},     {-2.5f, -3, -2, -3, -2}, {0.0f, 0, 0, 0, 0},  {-0.4f, 0, 0, -1, 0},
    {-1.5f, -2, -1, -2, -1}, {-1.9f, -2, -1, -2, -1}, {1.49f, 1, 2, 1, 1},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.round, Math::Round(c.x)) << c.x;
    EXPECT_EQ(c.up, Math::RoundUp(c.x)) << c.x;
    EXPECT_EQ(c.down, Math::RoundDown(c.x)) << c.x;
    EXPECT_EQ(c.truncated, Math::RealToInteger(c.x)) << c.x;
  }
}

// Out-of-range and NaN conversions are undefined in C++; they must saturate instead.
TEST(MathTest, RealToIntegerClampsOutOfRange)
{
  EXPECT_EQ(0, Math::RealToInteger(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(INT_MAX, Math::RealToInteger(1e20f));
  EXPECT_EQ(INT_MIN, Math::RealToInteger(-1e20f));
  EXPECT_EQ(INT_MAX, Math::RealToInteger(std::numeric_limits<float>::infinity()));
  // The rounding functions keep the same limits: 3e9 is above INT_MAX, 2147483647.
  EXPECT_EQ(INT_MAX, Math::Round(3e9f));
  EXPECT_EQ(INT_MIN, Math::RoundDown(-3e9f));
}

TEST(MathTest, ToPowerOfTwo)
{
  // A power of two returns itself and other positive numbers go up to the next one, so 65 gives
  // 128. Above 0x40000000 the next power is 2^31, which does not fit a positive int and comes out
  // as INT_MIN. Negative input ends at INT_MIN as well, and 0 stays 0.
  struct {
    int n, expected;
  } cases[] = {
    {0, 0}, {1, 1}, {3, 4}, {64, 64}, {65, 128}, {1000, 1024}, {0x20000001, 0x40000000},
    {0x40000000, 0x40000000}, {0x40000001, INT_MIN}, {-5, INT_MIN}, {INT_MIN, INT_MIN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, Math::ToPowerOfTwo(c.n)) << c.n;
}

TEST(MathTest, HexToDecimal)
{
  const char* digits = "0123456789abcdef";
  for (int i = 0; i < 16; ++i)
  {
    EXPECT_EQ(i, Math::HexToDecimal(digits[i]));
    EXPECT_EQ(i, Math::HexToDecimal(char(toupper(digits[i]))));
  }
  // These are mostly the direct neighbours of the accepted ranges in ASCII: '/' and ':' enclose
  // the digits, '@' and 'G' the capitals, '`' and 'g' the small letters. A range check that is off
  // by one accepts one of them.
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'})
    EXPECT_EQ(-1, Math::HexToDecimal(c)) << int(c);
}

TEST(MathTest, AnglesAndComparisons)
{
  // One full turn is added or taken away, and the result may be negative: -7 + 6.2831853 =
  // -0.7168147. The angle is not moved into the range from 0 to a full turn.
  EXPECT_NEAR(-0.7168147f, Math::NormaliseAngle(-7.0f), 1e-5f);
  EXPECT_NEAR(0.7168147f, Math::NormaliseAngle(7.0f), 1e-5f);
  EXPECT_FLOAT_EQ(180.0f, Math::RadiansToDegrees(Math::PI));
  EXPECT_FLOAT_EQ(0.0174532930f, Math::DegreesToRadians(1.0f));
  // The tolerance itself no longer counts as zero; a value has to lie below it on either side.
  EXPECT_FALSE(Math::IsZero(0.0001f));
  EXPECT_TRUE(Math::IsZero(0.00009f));
  EXPECT_TRUE(Math::IsZero(-0.00009f));
  EXPECT_TRUE(Math::AreEqual(1.0f, 1.00009f));
  EXPECT_FALSE(Math::AreEqual(1.0f, 1.0002f));
}

TEST(MathTest, RandomFunctionsStayInRange)
{
  srand(12345);
  for (int i = 0; i < 2000; ++i)
  {
    float r = Math::RandomReal(10.0f);
    EXPECT_GE(r, 0.0f);
    EXPECT_LE(r, 10.0f);
    int n = Math::RandomInteger(7);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 7);
  }
  // RandomReal may return its limit, but RandomInteger has to stay below it. A limit of zero or
  // less leaves no valid integer, and the answer is then 0.
  EXPECT_EQ(0, Math::RandomInteger(0));
  EXPECT_EQ(0, Math::RandomInteger(-3));
}

TEST(MathTest, VectorOperations)
{
  // A vector this short comes back unchanged instead of being stretched to length 1, so callers
  // can't rely on a unit result for tiny input.
  EXPECT_EQ(Vector3f(0, 0, 0.005f), Vector3f(0, 0, 0.005f).Normalise());
  EXPECT_EQ(Vector3f(0, 0, 0.009f), Vector3f(0, 0, 0.009f).Normalise());
  ExpectNear(Vector3f(0.6f, 0, 0.8f), Vector3f(3, 0, 4).Normalise());
  Vector2f n = Vector2f(0, -5).Normalise();
  EXPECT_FLOAT_EQ(0.0f, n.x);
  EXPECT_FLOAT_EQ(-1.0f, n.y);

  // A positive angle turns the x axis towards the y axis. The float value of a quarter turn is not
  // exact, hence the tolerance.
  Vector2f r = Vector2f(1, 0).Rotate(Math::PI / 2);
  EXPECT_NEAR(0.0f, r.x, TOLERANCE);
  EXPECT_NEAR(1.0f, r.y, TOLERANCE);

  // With the scalar on the left no member operator can apply, so these lines exercise the free
  // operators, which have to exist for each vector type.
  EXPECT_EQ(Vector2i(6, -4), 2 * Vector2i(3, -2));
  EXPECT_EQ(Vector3i(3, 6, 9), 3 * Vector3i(1, 2, 3));
  EXPECT_EQ(Vector4i(-1, -2, -3, -4), -1 * Vector4i(1, 2, 3, 4));
  EXPECT_EQ(Vector2f(1, 2), 0.5f * Vector2f(2, 4));
  EXPECT_EQ(Vector3f(2, 4, 6), 2.0f * Vector3f(1, 2, 3));
  EXPECT_EQ(Vector4f(2, 4, 6, 8), 2.0f * Vector4f(1, 2, 3, 4));
}

TEST(MathTest, ColourProducts)
{
  Colourb a(255, 128, 0, 255), b(128, 128, 128, 255);
  // Bytes act as fractions of 255: 255 leaves the other factor as it is, and 128 * 128 / 255 =
  // 64.25 is stored as 64. Dividing by 256 instead would turn 255 * 128 into 127 and fail here.
  EXPECT_EQ(Colourb(128, 64, 0, 255), a * b);
  a *= b;
  EXPECT_EQ(Colourb(128, 64, 0, 255), a);

  Colourf f(0.5f, 1.0f, 0.25f, 1.0f);
  // Alpha is multiplied like the other channels, so 1.0 * 0.5 gives 0.5.
  EXPECT_EQ(Colourf(0.25f, 0.5f, 0.0625f, 0.5f), f * Colourf(0.5f, 0.5f, 0.25f, 0.5f));
  f *= Colourf(0, 1, 1, 1);
  EXPECT_EQ(Colourf(0, 1, 0.25f, 1), f);
}

// The Euler matrix and the Euler quaternion must describe the same rotation Rz Ry Rx.
TEST(MathTest, EulerMatrixMatchesQuaternionForm)
{
  for (const auto& c : EULER_CASES)
  {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
    Matrix euler = Matrix::ConstructFromEulerAngles(c.x, c.y, c.z, Vector3f(0, 0, 0));
    Quaternion q = Quaternion::ConstructFromEulerAngles(c.x, c.y, c.z);
    ExpectRotationNear(euler, Matrix::ConstructFromQuaternion(q, Vector3f(0, 0, 0)));

    // Composition of the single-axis rotations, X applied first.
    Matrix rx = Matrix::ConstructFromAxisAngle(Vector3f(1, 0, 0), c.x, Vector3f(0, 0, 0));
    Matrix ry = Matrix::ConstructFromAxisAngle(Vector3f(0, 1, 0), c.y, Vector3f(0, 0, 0));
    Matrix rz = Matrix::ConstructFromAxisAngle(Vector3f(0, 0, 1), c.z, Vector3f(0, 0, 0));
    ExpectRotationNear(rz * ry * rx, euler);

    Quaternion qx = Quaternion::ConstructFromAxisAngle(Vector3f(1, 0, 0), c.x);
    Quaternion qy = Quaternion::ConstructFromAxisAngle(Vector3f(0, 1, 0), c.y);
    Quaternion qz = Quaternion::ConstructFromAxisAngle(Vector3f(0, 0, 1), c.z);
    ExpectSameRotation(qz * qy * qx, q);

    // Back from the matrix, through both branches of the trace method.
    ExpectSameRotation(q, Quaternion::ConstructFromMatrix(euler));

    // Three different components with mixed signs, so a swapped axis or a wrong sign in either
    // form moves the point somewhere else.
    Vector3f p(0.3f, -1.7f, 2.2f);
    ExpectNear(euler * p, q * p);
  }
}

TEST(MathTest, AxisAngleMatchesQuaternion)
{
  Matrix m = Matrix::ConstructFromAxisAngle(Vector3f(1, 0, 0), Math::PI / 2, Vector3f(0, 0, 0));
  // Fixes the direction of rotation: a quarter turn about x takes y to z. Comparing matrix and
  // quaternion alone would also pass if both turned the wrong way.
  ExpectNear(Vector3f(0, 0, 1), m * Vector3f(0, 1, 0));
  Quaternion q = Quaternion::ConstructFromAxisAngle(Vector3f(1, 0, 0), Math::PI / 2);
  ExpectNear(Vector3f(0, 0, 1), Matrix::ConstructFromQuaternion(q, Vector3f(0, 0, 0)) * Vector3f(0, 1, 0));

  // The axis is scaled from length 3 to length 1 first, because the usual axis-angle formulas give
  // a pure rotation only for a unit axis.
  Vector3f axis = Vector3f(1, 2, -2).Normalise();
  ExpectRotationNear(Matrix::ConstructFromQuaternion(Quaternion::ConstructFromAxisAngle(axis, 2.3f), Vector3f(0, 0, 0)),
                     Matrix::ConstructFromAxisAngle(axis, 2.3f, Vector3f(0, 0, 0)));

  Quaternion z = Quaternion::ConstructFromAxisAngle(Vector3f(0, 0, 1), Math::PI / 2);
  ExpectNear(Vector3f(0, 1, 0), z * Vector3f(1, 0, 0));
  Vector2f v = z * Vector2f(1, 0);
  EXPECT_NEAR(0.0f, v.x, TOLERANCE);
  EXPECT_NEAR(1.0f, v.y, TOLERANCE);
}

TEST(MathTest, InverseTransformsUndoTransforms)
{
  for (const auto& c : EULER_CASES)
  {
    Matrix m = Matrix::ConstructFromEulerAngles(c.x, c.y, c.z, Vector3f(4, -3, 7));
    Vector3f p(1.5f, -2.0f, 0.25f);
    ExpectNear(p, m.InverseTransformVector(m.TransformVector(p)));
    ExpectNear(p, m.InverseRotateVector(m.RotateVector(p)));
    ExpectNear(p, m.InverseTranslateVector(m.TranslateVector(p)));
  }
  // Rotation and translation together: R^T (p - t), not R^T p - t.
  Matrix m = Matrix::ConstructFromAxisAngle(Vector3f(0, 0, 1), Math::PI / 2, Vector3f(1, 0, 0));
  // Here p equals t, so the difference is zero and the result is the origin. Rotating first would
  // give (0, -1, 0) and, after the subtraction, (-1, -1, 0).
  ExpectNear(Vector3f(0, 0, 0), m.InverseTransformVector(Vector3f(1, 0, 0)));
}

TEST(MathTest, MatrixProducts)
{
  Matrix m = Matrix::ConstructFromTranslation(Vector3f(1, 2, 3)) * Matrix::ConstructFromScale(Vector3f(2, 3, 4));
  // The right-hand matrix acts first: (1, 1, 1) is scaled to (2, 3, 4) and then moved to (3, 5,
  // 7). In the other order the result would be (4, 9, 16).
  ExpectNear(Vector3f(3, 5, 7), m * Vector3f(1, 1, 1));
  Vector2f p = m * Vector2f(1, 1);
  EXPECT_FLOAT_EQ(3.0f, p.x);
  EXPECT_FLOAT_EQ(5.0f, p.y);

  // Full 4x4 product, last rows included.
  Matrix a, b;
  for (int i = 0; i < 16; ++i)
  {
    a.m[i] = float(i + 1);
    b.m[i] = float(16 - i) * 0.5f;
  }
  Matrix product = a * b;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
    {
      // Row r, column c is stored at 4 * c + r, so the sum runs along a row of a and down a column
      // of b. For r = c = 0 it is 1 * 8 + 5 * 7.5 + 9 * 7 + 13 * 6.5 = 193.
      float expected = 0;
      for (int k = 0; k < 4; ++k)
        expected += a.m[4 * k + r] * b.m[4 * c + k];
      EXPECT_FLOAT_EQ(expected, product.m[4 * c + r]);
    }
  // The in-place form multiplies from the right, giving a * b and not b * a.
  a *= b;
  EXPECT_EQ(product, a);

  Matrix copy = product;
  EXPECT_TRUE(copy == product);
  Matrix zero = Matrix::Identity(), negativeZero = Matrix::Identity();
  // As floats, -0.0 and 0.0 compare equal, yet the matrices must differ: matrix equality goes by
  // the stored representation, not by numeric value.
  negativeZero.m[1] = -0.0f;
  EXPECT_FALSE(zero == negativeZero);
  EXPECT_TRUE(zero != negativeZero);
}

TEST(MathTest, QuaternionOperations)
{
  Quaternion q(1, 2, 3, 4);
  // Unary minus negates x, y and z but keeps w. That is the conjugate, which for a unit quaternion
  // is the opposite rotation, not the same rotation with all signs flipped.
  EXPECT_EQ(Quaternion(-1, -2, -3, 4), -q);
  EXPECT_FLOAT_EQ(std::sqrt(30.0f), q.Magnitude());
  EXPECT_NEAR(1.0f, q.Normalise().Magnitude(), TOLERANCE);
  Quaternion tiny(0, 0, 0.001f, 0);
  // Too short to scale, so it is returned unchanged, and Magnitude reports 0 although the true
  // length is 0.001.
  EXPECT_EQ(tiny, tiny.Normalise());
  EXPECT_EQ(0.0f, tiny.Magnitude());

  Quaternion product = Quaternion::Identity();
  product *= q;
  EXPECT_EQ(q, product);

  // (0,0,0,1) is the identity of the Hamilton product; i * j = k.
  EXPECT_EQ(Quaternion(0, 0, 1, 0), Quaternion(1, 0, 0, 0) * Quaternion(0, 1, 0, 0));
}

TEST(MathTest, Slerp)
{
  Quaternion q = Quaternion::ConstructFromEulerAngles(0.3f, 0.2f, -1.0f);
  // Equal ends enclose no angle, and the usual slerp formula would divide by its sine, which is
  // zero.
  ExpectSameRotation(q, q.Slerp(q, 0.7f));
  for (float t : {0.0f, 0.3f, 1.0f})
  {
    // The target is the same rotation with the opposite sign. The result has to stay at q for each
    // t, even at t = 1, where plain interpolation would arrive at -q.
    Quaternion r = q.Slerp(Quaternion(-q.x, -q.y, -q.z, -q.w), t);
    EXPECT_NEAR(q.x, r.x, TOLERANCE);
    EXPECT_NEAR(q.w, r.w, TOLERANCE);
  }
  Quaternion half(0, 0, 1, 0);
  // (0, 0, 1, 0) is a half turn about z, so halfway from the identity lies the quarter turn, with
  // z and w both about 0.7071.
  Quaternion quarter = Quaternion::Identity().Slerp(half, 0.5f);
  ExpectSameRotation(Quaternion::ConstructFromAxisAngle(Vector3f(0, 0, 1), Math::PI / 2), quarter);
}
