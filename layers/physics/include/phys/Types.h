// Value types of the physics layer: vectors, rotations, poses and 128-bit groups masks.
#pragma once

#include <cmath>
#include <cstdint>

namespace phys
{
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3() = default;
    Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

    Vec3 operator+(const Vec3& o) const { return Vec3(x + o.x, y + o.y, z + o.z); }
    Vec3 operator-(const Vec3& o) const { return Vec3(x - o.x, y - o.y, z - o.z); }
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }
    float Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 Cross(const Vec3& o) const { return Vec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    float Length() const { return std::sqrt(Dot(*this)); }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

// Rotation quaternion in w, x, y, z order (the engine's order).
struct Quat
{
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

    Quat() = default;
    Quat(float w, float x, float y, float z) : w(w), x(x), y(y), z(z) {}
};

struct Pose
{
    Vec3 position;
    Quat orientation;
};

// One bit per collision index; two shapes interact only when their masks share no bit,
// so an empty mask never keeps anything apart.
struct GroupsMask
{
    uint32_t bits[4] = {0, 0, 0, 0};

    bool IsEmpty() const { return (bits[0] | bits[1] | bits[2] | bits[3]) == 0; }
    bool Shares(const GroupsMask& o) const
    {
        return ((bits[0] & o.bits[0]) | (bits[1] & o.bits[1]) | (bits[2] & o.bits[2]) | (bits[3] & o.bits[3])) != 0;
    }
    bool operator==(const GroupsMask& o) const
    {
        return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2] && bits[3] == o.bits[3];
    }
    // Only bit `index` set (0..127), else the empty mask.
    static GroupsMask FromIndex(int index)
    {
        GroupsMask m;
        if (index >= 0 && index < 128)
            m.bits[index / 32] = 1u << (index % 32);
        return m;
    }
};

// Group numbers are 0..31; group bit masks of queries have bit g set for group g.
constexpr int MAX_GROUPS = 32;

// Which actors a query looks at.
enum ShapesType
{
    STATIC_SHAPES = 1,   // actors without a body
    DYNAMIC_SHAPES = 2,  // actors with a body, kinematic ones included
    ALL_SHAPES = 3
};

// Contact-report flags of an actor-group pair.
enum ContactPairFlags
{
    NOTIFY_ON_START_TOUCH = 1,  // the first step of a touch
    NOTIFY_ON_TOUCH = 2         // every later step of the touch
};
}
