// Cloth of the physics layer: particles on the points of a triangle mesh, held together by its
// edges and by bending links, moved by gravity and a wind, pinned to a shape, kept off the floor,
// off the shape it hangs from and off nearby bodies. Scene::Simulate steps every awake cloth.
#pragma once

#include "phys/Types.h"

#include <cstdint>
#include <vector>

namespace phys
{
class Actor;
class Scene;
struct ClothData;

struct ClothDesc
{
    Pose globalPose;                // places the points in the world
    std::vector<Vec3> points;       // particle positions in the cloth's own frame
    std::vector<uint32_t> indices;  // triangles on the points; their edges hold the cloth together
    float thickness = 0.01f;        // how far particles keep from the floor and from bodies
    float density = 1.0f;           // mass per unit of area
    float stretchingStiffness = 1.0f;  // 0..1, of the edges
    float bendingStiffness = 1.0f;     // 0..1, of the links across two cells (with `bending`)
    bool bending = false;
    float damping = 0.0f;           // 0..1: share of the velocity lost every step
    int solverIterations = 5;
    int group = 0;                  // which groups it meets follows the scene's group table
    void* userData = nullptr;
};

class Cloth
{
public:
    void* userData = nullptr;

    int GetGroup() const;
    int GetParticleCount() const;
    Vec3 GetPosition(int particle) const;
    // World positions and unit normals of the first `count` particles (at most all of them).
    void GetPositions(Vec3* out, int count) const;
    void GetNormals(Vec3* out, int count) const;
    // Teleports the first `count` particles (at most all); they come to rest there. Positions that
    // are not finite are ignored, and so are pinned particles, which follow their shape.
    void SetPositions(const Vec3* positions, int count);

    // Acceleration of the wind: each particle gets its part along the particle's normal.
    void SetWindAcceleration(const Vec3& acceleration);
    Vec3 GetWindAcceleration() const;

    // Pins the particles inside the actor's shape to it: from then on they follow its pose every
    // step. Returns how many were pinned. Releasing the actor frees them.
    int AttachToShape(const Actor* actor);
    bool IsPinned(int particle) const;

    // A cloth moves while awake. It falls asleep by itself once every particle stays slower than
    // the scene's sleep velocity for the wake counter; such a cloth wakes again when its wind
    // changes or its shape moves. PutToSleep holds until WakeUp.
    void WakeUp(float wakeCounter = 0.4f);
    void PutToSleep();
    bool IsSleeping() const;

private:
    friend class Scene;
    friend struct SceneData;
    friend struct ClothData;
    Cloth() = default;
    ~Cloth() = default;
    Cloth(const Cloth&) = delete;
    Cloth& operator=(const Cloth&) = delete;
    ClothData* data = nullptr;
};
}
