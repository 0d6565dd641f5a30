// Capsule character controller: collide-and-slide on convex sweeps with step offset, slope limit
// and skin width; deterministic for equal inputs, so moves can be replayed.
#pragma once

#include "phys/Types.h"

namespace phys
{
class Actor;
class Controller;
class Scene;

enum ControllerCollisionFlags
{
    COLLISION_SIDES = 1,
    COLLISION_UP = 2,
    COLLISION_DOWN = 4
};

struct ControllerShapeHit
{
    Controller* controller = nullptr;
    Actor* shape = nullptr;   // the actor touched
    Vec3 worldPos;
    Vec3 worldNormal;
    Vec3 dir;                 // direction of the motion that touched it
    float length = 0.0f;      // length of that motion
};

struct ControllersHit
{
    Controller* controller = nullptr;
    Controller* other = nullptr;
};

// Told of every shape and controller a move touches, during the move.
class ControllerHitReport
{
public:
    virtual ~ControllerHitReport() = default;
    virtual void OnShapeHit(const ControllerShapeHit& hit) = 0;
    virtual void OnControllerHit(const ControllersHit& hit) = 0;
};

struct ControllerDesc
{
    Vec3 position;            // capsule centre
    float radius = 2.5f;
    float height = 3.0f;      // cylinder length
    float slopeLimit = 0.707f;  // cosine of the steepest walkable slope; 0 none
    float skinWidth = 0.1f;
    float stepOffset = 3.0f;
    int group = 0;
    ControllerHitReport* hitReport = nullptr;
    void* userData = nullptr;  // put on the controller's actor
};

// The controller's kinematic capsule actor carries its group, mask and user data; releasing the
// controller releases that actor.
class Controller
{
public:
    // Moves by disp against the actors whose group bit is in activeGroups (controllers
    // included) and returns the collision flags; a displacement that is not finite moves nothing.
    unsigned Move(const Vec3& disp, uint32_t activeGroups, float minDistance = 0.01f, float sharpness = 1.0f,
                  const GroupsMask* mask = nullptr);
    // Teleport, no sweep; a position that is not finite is ignored.
    void SetPosition(const Vec3& position);
    Vec3 GetPosition() const;
    Actor* GetActor() const { return actor; }
    float GetRadius() const { return desc.radius; }
    float GetHeight() const { return desc.height; }
    void SetHitReport(ControllerHitReport* report) { desc.hitReport = report; }
    unsigned GetCollisionFlags() const { return flags; }

private:
    friend class Scene;
    Controller(Scene& scene, const ControllerDesc& desc);
    ~Controller();
    // One collide-and-slide pass; returns whether anything was touched.
    bool SlidePass(const Vec3& disp, uint32_t groups, float minDistance, const GroupsMask* mask, bool flattenNormals,
                   bool slide, Vec3* touchNormal, Vec3* touchPoint, bool report);
    void PlaceActor(bool teleport);

    Scene& scene;
    ControllerDesc desc;
    Actor* actor = nullptr;
    Vec3 position;
    unsigned flags = 0;
};
}
