// Scalar math functions and the library's vector, colour, quaternion and matrix operations.
#include "ZEL/Core/Math.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ZEL {
namespace Core {

namespace Math {

// The threshold below which a value counts as zero.
static const float EPSILON = 0.0001f;

// The random functions assume the 15-bit range of the original generator.
static int NextRandom()
{
  return rand() & 0x7FFF;
}

float AbsoluteValue(float x)
{
  return std::fabs(x);
}

float Cos(float angle)
{
  return float(std::cos(double(angle)));
}

float Sin(float angle)
{
  return float(std::sin(double(angle)));
}

float Tan(float angle)
{
  return float(std::tan(double(angle)));
}

float ACos(float x)
{
  return float(std::acos(double(x)));
}

float ASin(float x)
{
  return float(std::asin(double(x)));
}

float ATan2(float y, float x)
{
  return float(std::atan2(double(y), double(x)));
}

float RadiansToDegrees(float x)
{
  return x * 180.0f / PI;
}

float DegreesToRadians(float x)
{
  return x * PI / 180.0f;
}

float NormaliseAngle(float x)
{
  // The remainder keeps the sign of x, so a negative angle stays negative instead of being moved
  // into the range from 0 to TWO_PI.
  return std::fmod(x, TWO_PI);
}

float SquareRoot(float x)
{
  return std::sqrt(x);
}

int RealToInteger(float x)
{
  // Converting NaN or an out-of-range float to int is undefined in C++, so these cases are settled
  // before the cast, which then truncates towards zero.
  if (std::isnan(x))
    return 0;
  // The bound is 2^31, which a float holds exactly; INT_MAX itself has no exact float form.
  if (x >= 2147483648.0f)
    return INT_MAX;
  if (x <= -2147483648.0f)
    return INT_MIN;
  return int(x);
}

int Round(float x)
{
  // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3, as the cast drops the fraction
  // after the shift by 0.5.
  return x > 0 ? RealToInteger(x + 0.5f) : RealToInteger(x - 0.5f);
}

int RoundUp(float x)
{
  return RealToInteger(std::ceil(x));
}

int RoundDown(float x)
{
  return RealToInteger(std::floor(x));
}

int ToPowerOfTwo(int n)
{
  unsigned int u = unsigned(n);
  // A power of two has a single bit set, so clearing its lowest bit leaves 0. Zero passes this
  // test too and is returned as it is.
  if ((u & (u - 1)) == 0)
    return n;
  // Here the next power would be 2^31 or more, which an int cannot hold; negative inputs land here
  // too. Without this exit, an input with the top bit set would shift p to 0 and loop for ever.
  if (u & 0xC0000000u)
    return INT_MIN;
  unsigned int p = 1;
  // Doubles until p exceeds u: 5 passes 1, 2 and 4 and ends at 8.
  while (p <= u)
    p <<= 1;
  return int(p);
}

int HexToDecimal(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

float RandomReal(float max)
{
  // Dividing by the largest random value makes both ends reachable: 0 gives 0 and 32767 gives max.
  return float(NextRandom()) / 32767.0f * max;
}

int RandomInteger(int n)
{
  // Also keeps the remainder below from dividing by zero.
  if (n <= 0)
    return 0;
  // The result is below n but also at most 32767, so a larger n does not widen the range.
  return NextRandom() % n;
}

bool RandomBool()
{
  return (NextRandom() & 1) != 0;
}

bool IsZero(float x)
{
  return AbsoluteValue(x) < EPSILON;
}

bool AreEqual(float a, float b)
{
  // The tolerance is absolute, not relative: near 10000 neighbouring floats are about 0.001 apart,
  // so there just identical values compare equal.
  return IsZero(b - a);
}

}

// Vectors

template <>
Vector2f Vector2f::Rotate(float angle) const
{
  float c = Math::Cos(angle), s = Math::Sin(angle);
  // Turns the x axis towards the y axis: (1, 0) rotated by a quarter turn becomes (0, 1), up to
  // rounding.
  return Vector2f(x * c - y * s, x * s + y * c);
}

// Length taken as 0 when the squared length counts as zero.
static float LengthOf(float squared)
{
  // The threshold applies to the square, so lengths below about 0.01 become 0, not just those
  // below 0.0001.
  return Math::IsZero(squared) ? 0.0f : Math::SquareRoot(squared);
}

template <>
Vector2f Vector2f::Normalise() const
{
  float length = LengthOf(x * x + y * y);
  // A vector too short to divide by comes back unchanged, so callers cannot count on unit length:
  // (0.005, 0) has the square 0.000025 and stays as it is.
  if (Math::IsZero(length))
    return *this;
  return Vector2f(x / length, y / length);
}

template <>
Vector3f Vector3f::Normalise() const
{
  float length = LengthOf(x * x + y * y + z * z);
  if (Math::IsZero(length))
    return *this;
  return Vector3f(x / length, y / length, z / length);
}

Vector2i operator*(int k, const Vector2i& v)
{
  return v * k;
}

Vector3i operator*(int k, const Vector3i& v)
{
  return v * k;
}

Vector4i operator*(int k, const Vector4i& v)
{
  return v * k;
}

Vector2f operator*(float k, const Vector2f& v)
{
  return v * k;
}

Vector3f operator*(float k, const Vector3f& v)
{
  return v * k;
}

Vector4f operator*(float k, const Vector4f& v)
{
  return v * k;
}

// Colours

template <>
Colourf Colourf::operator*(const Colourf& o) const
{
  return Colourf(red * o.red, green * o.green, blue * o.blue, alpha * o.alpha);
}

template <>
Colourf& Colourf::operator*=(const Colourf& o)
{
  return *this = *this * o;
}

template <>
Colourb Colourb::operator*(const Colourb& o) const
{
  // The products are computed as int, so 255 * 255 does not wrap. 255 acts as one, and the
  // division truncates: 128 * 128 / 255 gives 64.
  return Colourb((unsigned char)(red * o.red / 255), (unsigned char)(green * o.green / 255),
                 (unsigned char)(blue * o.blue / 255), (unsigned char)(alpha * o.alpha / 255));
}

template <>
Colourb& Colourb::operator*=(const Colourb& o)
{
  return *this = *this * o;
}

// Quaternion

Quaternion Quaternion::Identity()
{
  return Quaternion(0, 0, 0, 1);
}

Quaternion Quaternion::ConstructFromAxisAngle(const Vector3f& axis, float angle)
{
  // The axis is used as given; it must have unit length for the result to be a unit quaternion.
  float s = Math::Sin(angle * 0.5f);
  return Quaternion(axis.x * s, axis.y * s, axis.z * s, Math::Cos(angle * 0.5f));
}

Quaternion Quaternion::ConstructFromEulerAngles(float x, float y, float z)
{
  float cx = Math::Cos(x * 0.5f), sx = Math::Sin(x * 0.5f);
  float cy = Math::Cos(y * 0.5f), sy = Math::Sin(y * 0.5f);
  float cz = Math::Cos(z * 0.5f), sz = Math::Sin(z * 0.5f);
  // Equals the product of the z, y and x rotations, so x is applied first and z last, the same
  // order as Matrix::SetRotation with three angles.
  return Quaternion(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                    cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz);
}

Quaternion Quaternion::ConstructFromMatrix(const Matrix& matrix)
{
  const float* m = matrix.m;
  Quaternion q;
  float trace = m[0] + m[5] + m[10];
  // For a pure rotation the trace is 4w² - 1, so a positive trace means w is above 0.5 and safe to
  // divide by. The differences below are 4wx, 4wy and 4wz, and s becomes 1 / (4w).
  if (trace > 0)
  {
    float s = Math::SquareRoot(trace + 1.0f);
    q.w = s * 0.5f;
    s = 0.5f / s;
    q.x = (m[6] - m[9]) * s;
    q.y = (m[8] - m[2]) * s;
    q.z = (m[1] - m[4]) * s;
    return q;
  }

  // R(r, c) is m[4c + r].
  auto R = [m](int r, int c) { return m[4 * c + r]; };
  // With a small w, the largest diagonal element picks the largest of x, y and z instead, which
  // keeps the divisor away from zero.
  int i = 0;
  if (m[5] > m[0])
    i = 1;
  if (m[10] > R(i, i))
    i = 2;
  // The other two axes follow in cyclic order: i = 1 gives j = 2 and k = 0. The sign of w below
  // depends on this order.
  int j = (i + 1) % 3, k = (j + 1) % 3;
  // Indexing from x relies on x, y and z being declared one after another in Quaternion.
  float* v = &q.x;
  // For a pure rotation the expression under the root is 4 * v[i]², so s is twice that component.
  float s = Math::SquareRoot(R(i, i) - (R(j, j) + R(k, k)) + 1.0f);
  v[i] = s * 0.5f;
  if (s != 0.0f)
    s = 0.5f / s;
  q.w = (R(k, j) - R(j, k)) * s;
  v[j] = (R(j, i) + R(i, j)) * s;
  v[k] = (R(k, i) + R(i, k)) * s;
  return q;
}

float Quaternion::Magnitude() const
{
  return LengthOf(x * x + y * y + z * z + w * w);
}

Quaternion Quaternion::Normalise() const
{
  float magnitude = Magnitude();
  if (Math::IsZero(magnitude))
    return *this;
  float k = 1.0f / magnitude;
  return Quaternion(x * k, y * k, z * k, w * k);
}

bool Quaternion::operator==(const Quaternion& o) const
{
  return x == o.x && y == o.y && z == o.z && w == o.w;
}

bool Quaternion::operator!=(const Quaternion& o) const
{
  return !(*this == o);
}

Quaternion Quaternion::operator-() const
{
  // Negates the vector part and keeps w. This is the conjugate, which undoes the rotation of a
  // unit quaternion, not the negation of all four components.
  return Quaternion(-x, -y, -z, w);
}

Quaternion Quaternion::operator*(const Quaternion& o) const
{
  // The order of the factors matters: the product rotates by o first and then by this quaternion.
  return Quaternion(w * o.x + x * o.w + y * o.z - z * o.y,
                    w * o.y - x * o.z + y * o.w + z * o.x,
                    w * o.z + x * o.y - y * o.x + z * o.w,
                    w * o.w - x * o.x - y * o.y - z * o.z);
}

Quaternion& Quaternion::operator*=(const Quaternion& o)
{
  return *this = *this * o;
}

Vector3f Quaternion::operator*(const Vector3f& v) const
{
  // Computes q * v * conjugate(q) with v as a quaternion whose w is 0. The quaternion must have
  // unit length, or the vector is also scaled by the squared magnitude.
  Quaternion r = *this * Quaternion(v.x, v.y, v.z, 0) * -*this;
  return Vector3f(r.x, r.y, r.z);
}

Vector2f Quaternion::operator*(const Vector2f& v) const
{
  Vector3f r = *this * Vector3f(v.x, v.y, 0);
  return Vector2f(r.x, r.y);
}

Quaternion Quaternion::Slerp(const Quaternion& other, float t) const
{
  Quaternion to = other;
  float cosom = x * to.x + y * to.y + z * to.z + w * to.w;
  // A quaternion and its full negation are the same rotation, so flipping the target when the dot
  // product is negative takes the shorter arc. All four components change sign, which the unary
  // minus would not do.
  if (cosom < 0)
  {
    to = Quaternion(-to.x, -to.y, -to.z, -to.w);
    cosom = -cosom;
  }

  float scale0, scale1;
  // For nearly equal rotations the sine approaches 0 and the division breaks down, so plain linear
  // weights are used. Otherwise, at t = 0.5 and an angle of 60 degrees, both weights are 0.5 /
  // 0.866, about 0.577.
  if (1.0f - cosom > Math::EPSILON)
  {
    float angle = Math::ACos(cosom);
    float s = Math::Sin(angle);
    scale0 = Math::Sin((1.0f - t) * angle) / s;
    scale1 = Math::Sin(t * angle) / s;
  }
  else
  {
    scale0 = 1.0f - t;
    scale1 = t;
  }
  return Quaternion(scale0 * x + scale1 * to.x, scale0 * y + scale1 * to.y,
                    scale0 * z + scale1 * to.z, scale0 * w + scale1 * to.w);
}

// Matrix

Matrix Matrix::Identity()
{
  Matrix r;
  // Elements 0, 5, 10 and 15 form the diagonal.
  for (int i = 0; i < 16; ++i)
    r.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  return r;
}

Matrix Matrix::ConstructFromTranslation(const Vector3f& t)
{
  Matrix r = Identity();
  r.SetTranslation(t);
  return r;
}

Matrix Matrix::ConstructFromScale(const Vector3f& s)
{
  Matrix r = Identity();
  r.m[0] = s.x;
  r.m[5] = s.y;
  r.m[10] = s.z;
  return r;
}

Matrix Matrix::ConstructFromEulerAngles(float x, float y, float z, const Vector3f& t)
{
  // The setters write just the rotation and translation elements, so the remaining ones must come
  // from the identity.
  Matrix r = Identity();
  r.SetRotation(x, y, z);
  r.SetTranslation(t);
  return r;
}

Matrix Matrix::ConstructFromAxisAngle(const Vector3f& axis, float angle, const Vector3f& t)
{
  Matrix r = Identity();
  r.SetRotation(axis, angle);
  r.SetTranslation(t);
  return r;
}

Matrix Matrix::ConstructFromQuaternion(const Quaternion& q, const Vector3f& t)
{
  Matrix r = Identity();
  r.SetRotation(q);
  r.SetTranslation(t);
  return r;
}

void Matrix::SetRotation(float x, float y, float z)
{
  float cx = Math::Cos(x), sx = Math::Sin(x);
  float cy = Math::Cos(y), sy = Math::Sin(y);
  float cz = Math::Cos(z), sz = Math::Sin(z);
  // Elements are stored by column: m[0] to m[2] are the image of the x axis. The result is Rz * Ry
  // * Rx, so x turns first.
  m[0] = cz * cy;
  m[1] = sz * cy;
  m[2] = -sy;
  m[4] = cz * sy * sx - sz * cx;
  m[5] = cz * cx + sz * sy * sx;
  m[6] = cy * sx;
  m[8] = sz * sx + cz * sy * cx;
  m[9] = sz * sy * cx - cz * sx;
  m[10] = cy * cx;
}

void Matrix::SetRotation(const Vector3f& axis, float angle)
{
  // Rodrigues: R = cI + s[a]x + (1 - c) a a^T.
  float c = Math::Cos(angle), s = Math::Sin(angle), t = 1.0f - c;
  // The axis must have unit length. For (0, 0, 1) and a quarter turn, m[1] is 1 and m[4] is -1,
  // taking x to y.
  float x = axis.x, y = axis.y, z = axis.z;
  m[0] = t * x * x + c;
  m[1] = t * x * y + s * z;
  m[2] = t * x * z - s * y;
  m[4] = t * x * y - s * z;
  m[5] = t * y * y + c;
  m[6] = t * y * z + s * x;
  m[8] = t * x * z + s * y;
  m[9] = t * y * z - s * x;
  m[10] = t * z * z + c;
}

void Matrix::SetRotation(const Quaternion& q)
{
  float x = q.x, y = q.y, z = q.z, w = q.w;
  // Holds for unit quaternions; normalise others first, or the matrix is no pure rotation.
  m[0] = 1 - 2 * y * y - 2 * z * z;
  m[1] = 2 * x * y + 2 * w * z;
  m[2] = 2 * x * z - 2 * w * y;
  m[4] = 2 * x * y - 2 * w * z;
  m[5] = 1 - 2 * x * x - 2 * z * z;
  m[6] = 2 * y * z + 2 * w * x;
  m[8] = 2 * x * z + 2 * w * y;
  m[9] = 2 * y * z - 2 * w * x;
  m[10] = 1 - 2 * x * x - 2 * y * y;
}

void Matrix::SetTranslation(const Vector3f& t)
{
  m[12] = t.x;
  m[13] = t.y;
  m[14] = t.z;
}

Vector3f Matrix::GetTranslation() const
{
  return Vector3f(m[12], m[13], m[14]);
}

Vector3f Matrix::TransformVector(const Vector3f& p) const
{
  // Rotation comes first, so the translation is not itself rotated. The bottom row is ignored and
  // there is no perspective division.
  return TranslateVector(RotateVector(p));
}

Vector2f Matrix::TransformVector(const Vector2f& p) const
{
  Vector3f r = TransformVector(Vector3f(p.x, p.y, 0));
  return Vector2f(r.x, r.y);
}

Vector3f Matrix::operator*(const Vector3f& p) const
{
  return TransformVector(p);
}

Vector2f Matrix::operator*(const Vector2f& p) const
{
  return TransformVector(p);
}

Vector3f Matrix::RotateVector(const Vector3f& p) const
{
  return Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z,
                  m[1] * p.x + m[5] * p.y + m[9] * p.z,
                  m[2] * p.x + m[6] * p.y + m[10] * p.z);
}

Vector3f Matrix::InverseRotateVector(const Vector3f& p) const
{
  // Multiplies by the transpose, which is the inverse just for a pure rotation. A scale is applied
  // again rather than undone: with a factor of 2, rotating and then inverting gives 4 times the
  // input.
  return Vector3f(m[0] * p.x + m[1] * p.y + m[2] * p.z,
                  m[4] * p.x + m[5] * p.y + m[6] * p.z,
                  m[8] * p.x + m[9] * p.y + m[10] * p.z);
}

Vector3f Matrix::TranslateVector(const Vector3f& p) const
{
  return p + GetTranslation();
}

Vector3f Matrix::InverseTranslateVector(const Vector3f& p) const
{
  return p - GetTranslation();
}

Vector3f Matrix::InverseTransformVector(const Vector3f& p) const
{
  // Undoes the steps of TransformVector in reverse order, translation first; the limit to pure
  // rotations applies here too.
  return InverseRotateVector(InverseTranslateVector(p));
}

Matrix Matrix::operator*(const Matrix& o) const
{
  Matrix r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
    {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += m[4 * k + row] * o.m[4 * c + k];
      r.m[4 * c + row] = sum;
    }
  return r;
}

Matrix& Matrix::operator*=(const Matrix& o)
{
  // The product is built in a separate matrix before the assignment, so multiplying a matrix by
  // itself works.
  return *this = *this * o;
}

bool Matrix::operator==(const Matrix& o) const
{
  // Compares bytes, not numbers: 0.0 and -0.0 count as different here, unlike in the quaternion
  // comparison.
  return std::memcmp(m, o.m, sizeof(m)) == 0;
}

bool Matrix::operator!=(const Matrix& o) const
{
  return !(*this == o);
}

}
}
