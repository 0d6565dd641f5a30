// The core library's math kit: scalar functions and constants, vectors, colours, quaternions
// and 4x4 matrices.
#pragma once

#include "ZEL/Core/Platform.h"

namespace ZEL {
namespace Core {
namespace Math {

constexpr float PI = 3.14159265358979323846f;
constexpr float PI_BY_TWO = 1.57079632679489661923f;
constexpr float TWO_PI = 6.28318530717958647692f;
// Three halves of pi, despite the name; THREE_PI_BY_TWO says what it is.
constexpr float TWO_PI_BY_THREE = 4.71238898038468985769f;
constexpr float THREE_PI_BY_TWO = TWO_PI_BY_THREE;

ZELCORE_API float AbsoluteValue(float x);
ZELCORE_API float Cos(float angle);
ZELCORE_API float Sin(float angle);
ZELCORE_API float Tan(float angle);
ZELCORE_API float ACos(float x);
ZELCORE_API float ASin(float x);
ZELCORE_API float ATan2(float y, float x);
ZELCORE_API float RadiansToDegrees(float x);
ZELCORE_API float DegreesToRadians(float x);
// Remainder of x by two pi, keeping the sign of x.
ZELCORE_API float NormaliseAngle(float x);
ZELCORE_API float SquareRoot(float x);
// Truncates towards zero; values outside the int range saturate and NaN gives 0.
ZELCORE_API int RealToInteger(float x);
// Halves round away from zero.
ZELCORE_API int Round(float x);
ZELCORE_API int RoundUp(float x);
ZELCORE_API int RoundDown(float x);
// n when n is 0 or a power of two, else the next power of two (0x80000000 past bit 29).
ZELCORE_API int ToPowerOfTwo(int n);
// Value of a hexadecimal digit, -1 for anything else.
ZELCORE_API int HexToDecimal(char c);
// Random functions draw 0..32767 from the C library's generator, seeded at library load.
ZELCORE_API float RandomReal(float max);
// r modulo n; 0 when n is not positive.
ZELCORE_API int RandomInteger(int n);
ZELCORE_API bool RandomBool();
ZELCORE_API bool IsZero(float x);
ZELCORE_API bool AreEqual(float a, float b);

}

// Two-component vector; the default constructor leaves the components unset.
template <typename T>
struct Vector2 {
  T x, y;

  Vector2() = default;
  Vector2(T x_, T y_) : x(x_), y(y_) {}

  bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Vector2& o) const { return !(*this == o); }
  Vector2 operator-() const { return Vector2(-x, -y); }
  Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
  Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
  Vector2 operator*(T k) const { return Vector2(x * k, y * k); }
  Vector2 operator/(T k) const { return Vector2(x / k, y / k); }
  Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
  Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
  Vector2& operator*=(T k) { x *= k; y *= k; return *this; }
  Vector2& operator/=(T k) { x /= k; y /= k; return *this; }
  T DotProduct(const Vector2& o) const { return x * o.x + y * o.y; }

  // Float vectors only (defined in the library).
  Vector2 Rotate(float angle) const;
  Vector2 Normalise() const;
};

// Three-component vector; the default constructor leaves the components unset.
template <typename T>
struct Vector3 {
  T x, y, z;

  Vector3() = default;
  Vector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

  bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vector3& o) const { return !(*this == o); }
  Vector3 operator-() const { return Vector3(-x, -y, -z); }
  Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
  Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
  Vector3 operator*(T k) const { return Vector3(x * k, y * k, z * k); }
  Vector3 operator/(T k) const { return Vector3(x / k, y / k, z / k); }
  Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(T k) { x *= k; y *= k; z *= k; return *this; }
  Vector3& operator/=(T k) { x /= k; y /= k; z /= k; return *this; }
  T DotProduct(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
  Vector3 CrossProduct(const Vector3& o) const
  {
    return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
  }

  // Float vectors only (defined in the library).
  Vector3 Normalise() const;
};

// Four-component vector; the default constructor leaves the components unset.
template <typename T>
struct Vector4 {
  T x, y, z, w;

  Vector4() = default;
  Vector4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

  bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const Vector4& o) const { return !(*this == o); }
  Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
  Vector4 operator+(const Vector4& o) const { return Vector4(x + o.x, y + o.y, z + o.z, w + o.w); }
  Vector4 operator-(const Vector4& o) const { return Vector4(x - o.x, y - o.y, z - o.z, w - o.w); }
  Vector4 operator*(T k) const { return Vector4(x * k, y * k, z * k, w * k); }
  Vector4 operator/(T k) const { return Vector4(x / k, y / k, z / k, w / k); }
  Vector4& operator+=(const Vector4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
  Vector4& operator-=(const Vector4& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
  Vector4& operator*=(T k) { x *= k; y *= k; z *= k; w *= k; return *this; }
  Vector4& operator/=(T k) { x /= k; y /= k; z /= k; w /= k; return *this; }
};

typedef Vector2<int> Vector2i;
typedef Vector2<float> Vector2f;
typedef Vector3<int> Vector3i;
typedef Vector3<float> Vector3f;
typedef Vector4<int> Vector4i;
typedef Vector4<float> Vector4f;

template <> ZELCORE_API Vector2f Vector2f::Rotate(float angle) const;
template <> ZELCORE_API Vector2f Vector2f::Normalise() const;
template <> ZELCORE_API Vector3f Vector3f::Normalise() const;

ZELCORE_API Vector2i operator*(int k, const Vector2i& v);
ZELCORE_API Vector3i operator*(int k, const Vector3i& v);
ZELCORE_API Vector4i operator*(int k, const Vector4i& v);
ZELCORE_API Vector2f operator*(float k, const Vector2f& v);
ZELCORE_API Vector3f operator*(float k, const Vector3f& v);
ZELCORE_API Vector4f operator*(float k, const Vector4f& v);

// Red, green, blue and alpha; MAX is full intensity (1 for float colours, 255 for bytes).
// The default constructor leaves the components unset.
template <typename T, int MAX>
struct Colour {
  T red, green, blue, alpha;

  Colour() = default;
  Colour(T r, T g, T b, T a = T(MAX)) : red(r), green(g), blue(b), alpha(a) {}

  bool operator==(const Colour& o) const
  {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  bool operator!=(const Colour& o) const { return !(*this == o); }

  // Component-wise product scaled by full intensity (defined in the library).
  Colour operator*(const Colour& o) const;
  Colour& operator*=(const Colour& o);
};

typedef Colour<float, 1> Colourf;
typedef Colour<unsigned char, 255> Colourb;

template <> ZELCORE_API Colourf Colourf::operator*(const Colourf& o) const;
template <> ZELCORE_API Colourf& Colourf::operator*=(const Colourf& o);
template <> ZELCORE_API Colourb Colourb::operator*(const Colourb& o) const;
template <> ZELCORE_API Colourb& Colourb::operator*=(const Colourb& o);

class Matrix;

// Rotation as a unit quaternion (x, y, z vector part, w scalar part); the default constructor
// leaves the components unset.
class ZELCORE_API Quaternion {
public:
  float x, y, z, w;

  Quaternion() = default;
  Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static Quaternion Identity();
  static Quaternion ConstructFromAxisAngle(const Vector3f& axis, float angle);
  // The rotation Rz(z) Ry(y) Rx(x): about X first, then Y, then Z.
  static Quaternion ConstructFromEulerAngles(float x, float y, float z);
  static Quaternion ConstructFromMatrix(const Matrix& m);

  float Magnitude() const;
  Quaternion Normalise() const;

  bool operator==(const Quaternion& o) const;
  bool operator!=(const Quaternion& o) const;
  // The conjugate.
  Quaternion operator-() const;
  // Hamilton product: other is applied first.
  Quaternion operator*(const Quaternion& o) const;
  Quaternion& operator*=(const Quaternion& o);
  // The vector rotated by this (unit) quaternion.
  Vector3f operator*(const Vector3f& v) const;
  Vector2f operator*(const Vector2f& v) const;

  // Spherical interpolation the shorter way round; not normalised.
  Quaternion Slerp(const Quaternion& other, float t) const;

  operator float*() { return &x; }
  operator const float*() const { return &x; }
};

// 4x4 float matrix; element (row r, column c) at index 4c + r, points are column vectors
// (M p) and A * B applies B first. The default constructor leaves the elements unset.
class ZELCORE_API Matrix {
public:
  float m[16];

  Matrix() = default;

  static Matrix Identity();
  static Matrix ConstructFromTranslation(const Vector3f& t);
  static Matrix ConstructFromScale(const Vector3f& s);
  static Matrix ConstructFromEulerAngles(float x, float y, float z, const Vector3f& t);
  static Matrix ConstructFromAxisAngle(const Vector3f& axis, float angle, const Vector3f& t);
  static Matrix ConstructFromQuaternion(const Quaternion& q, const Vector3f& t);

  // These set only the 3x3 rotation part.
  void SetRotation(float x, float y, float z);
  void SetRotation(const Vector3f& axis, float angle);
  void SetRotation(const Quaternion& q);

  void SetTranslation(const Vector3f& t);
  Vector3f GetTranslation() const;

  Vector3f TransformVector(const Vector3f& p) const;
  Vector2f TransformVector(const Vector2f& p) const;
  Vector3f operator*(const Vector3f& p) const;
  Vector2f operator*(const Vector2f& p) const;
  Vector3f RotateVector(const Vector3f& p) const;
  Vector3f InverseRotateVector(const Vector3f& p) const;
  Vector3f TranslateVector(const Vector3f& p) const;
  Vector3f InverseTranslateVector(const Vector3f& p) const;
  // Undoes TransformVector for a rigid matrix: transposed rotation of (p - translation).
  Vector3f InverseTransformVector(const Vector3f& p) const;

  Matrix operator*(const Matrix& o) const;
  Matrix& operator*=(const Matrix& o);
  // Bitwise comparison of the elements (0.0 and -0.0 differ).
  bool operator==(const Matrix& o) const;
  bool operator!=(const Matrix& o) const;

  operator float*() { return m; }
  operator const float*() const { return m; }
};

}
}
