// Small scenes for the physics layer's tests and benchmark: cooked floors, boxes and ramps.
#pragma once

#include "phys/Cloth.h"
#include "phys/Controller.h"
#include "phys/Scene.h"

#include <vector>

namespace phys
{
namespace testing
{
// A closed box as outward-facing triangles.
inline void AddBoxTriangles(const Vec3& lo, const Vec3& hi, std::vector<Vec3>& points, std::vector<uint32_t>& indices)
{
    uint32_t base = uint32_t(points.size());
    for (int i = 0; i < 8; ++i)
        points.push_back(Vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
    // Each face as two triangles, counter-clockwise seen from outside.
    const uint32_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces)
    {
        const uint32_t tri[6] = {f[0], f[1], f[2], f[0], f[2], f[3]};
        for (uint32_t k : tri)
            indices.push_back(base + k);
    }
}

// Static triangle-mesh actor of the given triangles at the identity pose.
inline Actor* AddMesh(Scene& scene, const std::vector<Vec3>& points, const std::vector<uint32_t>& indices, int group)
{
    TriangleMesh* mesh = scene.CookTriangleMesh(points, indices);
    ActorDesc desc;
    desc.shape.type = SHAPE_TRIANGLE_MESH;
    desc.shape.mesh = mesh;
    desc.group = group;
    return scene.CreateActor(desc);
}

inline Actor* AddBox(Scene& scene, const Vec3& lo, const Vec3& hi, int group)
{
    std::vector<Vec3> points;
    std::vector<uint32_t> indices;
    AddBoxTriangles(lo, hi, points, indices);
    return AddMesh(scene, points, indices, group);
}

// Upward-facing floor square from (x0, z0) to (x1, z1) at height y.
inline Actor* AddFloor(Scene& scene, float x0, float z0, float x1, float z1, float y, int group)
{
    std::vector<Vec3> points = {Vec3(x0, y, z0), Vec3(x1, y, z0), Vec3(x1, y, z1), Vec3(x0, y, z1)};
    std::vector<uint32_t> indices = {0, 2, 1, 0, 3, 2};
    return AddMesh(scene, points, indices, group);
}

// Ramp rising along +X from (x0, 0) to height `rise` at x1, across z0..z1, as a closed wedge.
inline Actor* AddRamp(Scene& scene, float x0, float x1, float z0, float z1, float rise, int group)
{
    std::vector<Vec3> p = {Vec3(x0, 0, z0), Vec3(x1, 0, z0), Vec3(x1, rise, z0),
                           Vec3(x0, 0, z1), Vec3(x1, 0, z1), Vec3(x1, rise, z1)};
    std::vector<uint32_t> i = {0, 2, 1,  3, 4, 5,  0, 3, 5, 0, 5, 2,  1, 2, 5, 1, 5, 4,  0, 1, 4, 0, 4, 3};
    return AddMesh(scene, p, i, group);
}

// An arena of size x size units: floor at y 0 and four inward walls 20 high, group `group`.
inline void AddArena(Scene& scene, float size, int group)
{
    AddFloor(scene, 0, 0, size, size, 0, group);
    const float h = 20;
    std::vector<Vec3> p = {Vec3(0, 0, 0), Vec3(size, 0, 0), Vec3(size, 0, size), Vec3(0, 0, size),
                           Vec3(0, h, 0), Vec3(size, h, 0), Vec3(size, h, size), Vec3(0, h, size)};
    std::vector<uint32_t> i = {0, 1, 5, 0, 5, 4,  1, 2, 6, 1, 6, 5,  2, 3, 7, 2, 7, 6,  3, 0, 4, 3, 4, 7};
    AddMesh(scene, p, i, group);
}

// A body of density 1 with the given shape.
inline Actor* AddDynamic(Scene& scene, const ShapeDesc& shape, const Vec3& at, int group)
{
    ActorDesc desc;
    desc.shape = shape;
    desc.pose.position = at;
    desc.density = 1.0f;
    desc.group = group;
    return scene.CreateActor(desc);
}

inline Actor* AddDynamicSphere(Scene& scene, const Vec3& at, float radius, int group)
{
    ShapeDesc shape;
    shape.type = SHAPE_SPHERE;
    shape.radius = radius;
    return AddDynamic(scene, shape, at, group);
}

inline Actor* AddDynamicBox(Scene& scene, const Vec3& at, const Vec3& half, int group)
{
    ShapeDesc shape;
    shape.type = SHAPE_BOX;
    shape.halfExtents = half;
    return AddDynamic(scene, shape, at, group);
}

// The flags' banner: 10 x 8 cells of 0.5 standing in the XY plane from `at`, the diagonals
// alternating by cell, in the flag body's group 10.
inline ClothDesc BannerDesc(const Vec3& at)
{
    const uint32_t columns = 10, rows = 8, w = columns + 1;
    ClothDesc d;
    d.globalPose.position = at;
    for (uint32_t y = 0; y <= rows; ++y)
        for (uint32_t x = 0; x <= columns; ++x)
            d.points.push_back(Vec3(x * 0.5f, y * 0.5f, 0));
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
        {
            const uint32_t a = y * w + x, b = a + w, c = b + 1, e = a + 1;
            const uint32_t even[6] = {a, b, c, a, c, e}, odd[6] = {a, b, e, e, b, c};
            const uint32_t* cell = (x + y) % 2 == 0 ? even : odd;
            d.indices.insert(d.indices.end(), cell, cell + 6);
        }
    d.thickness = 0.2f;
    d.bendingStiffness = 0.5f;
    d.bending = true;
    d.solverIterations = 2;
    d.damping = 0.02f;
    d.group = 10;
    return d;
}

// The flag's pole: a kinematic capsule of radius 0.5 whose 7 long cylinder stands on `at`.
inline Actor* AddPole(Scene& scene, const Vec3& at)
{
    ActorDesc d;
    d.shape.type = SHAPE_CAPSULE;
    d.shape.radius = 0.5f;
    d.shape.height = 7.0f;
    d.shape.local.position = Vec3(0, 3.5f, 0);
    d.pose.position = at;
    d.density = 1;
    d.kinematic = true;
    d.group = 10;
    return scene.CreateActor(d);
}

// The flag body's row of the game's group table: what a banner never meets.
inline void KeepBannersApart(Scene& scene)
{
    for (int g : {0, 2, 5, 7, 8, 9, 11, 12, 13})
        scene.SetGroupCollisionFlag(10, g, false);
}

// Moves a controller as the player does: own gravity, standing clears the fall, and a short
// step down keeps contact on stairs.
struct Walker
{
    Controller* controller = nullptr;
    Vec3 velocity;
    unsigned flags = 0;

    unsigned Step(float vx, float vz, float dt, uint32_t groups)
    {
        bool stood = (flags & COLLISION_DOWN) != 0;
        if (stood && velocity.y <= 0)
            velocity.y = 0;
        else
            velocity.y -= 98.0f * dt;
        Vec3 d(vx * dt, velocity.y * dt, vz * dt);
        flags = controller->Move(d, groups, 0.01f);
        if (stood && velocity.y <= 0 && !(flags & COLLISION_DOWN))
            flags |= controller->Move(Vec3(0, -20.0f * dt, 0), groups, 0.01f);
        return flags;
    }
};
}
}
