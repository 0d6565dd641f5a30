// The physics layer's scene: actors with one shape, joints, cooked triangle meshes, character
// controllers, stepping with trigger and contact collection, ray casts and overlap queries.
#pragma once

#include "phys/Types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace phys
{
class Scene;
class Controller;
class Cloth;
struct SceneData;
struct ActorData;
struct ClothData;

enum ShapeType
{
    SHAPE_SPHERE,
    SHAPE_BOX,
    SHAPE_CAPSULE,        // along the local Y axis; height is the cylinder's length
    SHAPE_TRIANGLE_MESH
};

// A cooked triangle mesh: a copy of the points and triangles, shared by the shapes made from it.
class TriangleMesh
{
public:
    int GetTriangleCount() const { return static_cast<int>(indices.size() / 3); }
    int GetVertexCount() const { return static_cast<int>(points.size()); }
    // Corners of triangle i in the mesh's own space, in the order given at cooking.
    void GetTriangle(int i, Vec3 corners[3]) const;

private:
    friend class Scene;
    friend struct SceneData;
    std::vector<Vec3> points;
    std::vector<uint32_t> indices;
    std::vector<int> source;  // the given triangle each collision triangle was cut from
    void* native = nullptr;
};

struct ShapeDesc
{
    ShapeType type = SHAPE_BOX;
    Vec3 halfExtents = Vec3(1, 1, 1);    // box
    float radius = 1.0f;                 // sphere, capsule
    float height = 1.0f;                 // capsule cylinder
    const TriangleMesh* mesh = nullptr;  // triangle mesh (static actors only)
    Pose local;                          // the shape in the actor's frame
    bool trigger = false;                // reports entries instead of colliding
};

struct ActorDesc
{
    ShapeDesc shape;
    Pose pose;
    float density = 0.0f;   // 0: static actor; otherwise a body of density x volume
    bool kinematic = false;
    bool gravity = true;
    int group = 0;
    float linearDamping = 0.0f;   // per second, velocity scales by 1 - c dt
    float angularDamping = 0.05f;
    void* userData = nullptr;
};

// A rigid actor with exactly one shape; its group is the shape's group.
class Actor
{
public:
    void* userData = nullptr;

    int GetGroup() const;
    void SetGroup(int group);
    const GroupsMask& GetGroupsMask() const;
    void SetGroupsMask(const GroupsMask& mask);

    bool IsStatic() const;      // no body
    bool IsDynamic() const;     // has a body (kinematic or not)
    bool IsKinematic() const;
    bool IsTrigger() const;
    bool IsReleased() const;    // released during the current dispatch
    ShapeType GetShapeType() const;
    const TriangleMesh* GetTriangleMesh() const;
    unsigned GetSerial() const; // creation number within the scene

    Vec3 GetGlobalPosition() const;
    Quat GetGlobalOrientation() const;
    Pose GetGlobalPose() const;
    // Pose setters teleport: no velocity is implied for the step. Poses and velocities that are
    // not finite are ignored.
    void SetGlobalPosition(const Vec3& p);
    void SetGlobalOrientation(const Quat& q);
    void SetGlobalPose(const Pose& pose);
    // Kinematic actors: the pose reached by the end of the next step, pushing bodies on the way.
    void MoveGlobalPose(const Pose& pose);

    Vec3 GetLinearVelocity() const;
    void SetLinearVelocity(const Vec3& v);
    Vec3 GetAngularVelocity() const;
    void SetAngularVelocity(const Vec3& v);

    bool IsCollisionEnabled() const;
    void SetCollisionEnabled(bool on);   // off: no contacts, triggers, rays or overlaps
    void SetKinematic(bool on);
    void SetGravityEnabled(bool on);
    void WakeUp(float wakeCounter = 0.4f);
    void PutToSleep();
    bool IsSleeping() const;
    float GetMass() const;

    // Triangle-mesh shapes: indices of the triangles whose bounds meet the world box,
    // and the corners of a triangle in world space, in their original winding.
    int OverlapAABBTriangles(const Vec3& worldMin, const Vec3& worldMax, std::vector<int>& out) const;
    void GetWorldTriangle(int index, Vec3 corners[3]) const;

private:
    friend class Scene;
    friend class Controller;
    friend class Cloth;
    friend struct SceneData;
    friend struct ClothData;
    Actor() = default;
    ~Actor() = default;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;
    ActorData* data = nullptr;
};

enum JointType
{
    JOINT_SPHERICAL,
    JOINT_REVOLUTE,
    JOINT_DISTANCE
};

struct JointDesc
{
    JointType type = JOINT_SPHERICAL;
    Actor* actors[2] = {nullptr, nullptr};
    Vec3 globalAnchor;         // spherical, revolute
    Vec3 globalAxis = Vec3(0, 1, 0);
    float swingLimit = 0.0f;   // spherical: cone half angle, radians
    float twistLow = 0.0f;     // spherical twist / revolute limit, radians
    float twistHigh = 0.0f;
    float limitRestitution = 0.5f;
    float springStiffness = 0.0f;  // spherical twist and swing springs; 0 off
    float springDamping = 0.0f;
    Vec3 localAnchors[2];      // distance
    float minDistance = 0.0f;  // distance: 0 means no limit
    float maxDistance = 0.0f;
    bool collideConnected = false;
};

class Joint
{
public:
    void* userData = nullptr;
    JointType GetType() const { return desc.type; }
    Actor* GetActor(int i) const { return desc.actors[i]; }

private:
    friend class Scene;
    friend struct SceneData;
    JointDesc desc;
    void* native = nullptr;
    bool released = false;
    Quat rest;  // spherical: the second body's rotation relative to the first's at creation
};

// A trigger entered by an actor during the last step.
struct TriggerEvent
{
    Actor* trigger = nullptr;
    Actor* other = nullptr;
};

// One touching actor pair of the last step.
struct ContactEvent
{
    Actor* actors[2] = {nullptr, nullptr};
    unsigned events = 0;              // NOTIFY_ON_START_TOUCH or NOTIFY_ON_TOUCH
    bool hasPoints = false;
    Vec3 point;                       // last contact point of the pair
    Vec3 normal[2];                   // per side: pointing from the other actor toward this one
    Vec3 velocityBefore[2];           // each actor's velocity before the step
};

struct RaycastHit
{
    Actor* actor = nullptr;
    Vec3 point;
    Vec3 normal;         // face normal at the hit, facing the ray
    float distance = 0.0f;
    int faceIndex = -1;  // triangle index on triangle-mesh shapes
};

// Line or triangle of the debug drawing, colour 0xRRGGBB.
struct DebugLine
{
    Vec3 from, to;
    uint32_t colour = 0xFFFFFF;
};

struct SceneStatistic
{
    std::string name;
    int current = 0;
    int maximum = 0;
};

struct SceneDesc
{
    Vec3 gravity = Vec3(0, -98, 0);
    float restitution = 0.5f;       // of every shape; pairs combine by average
    float friction = 0.5f;
    float bounceThreshold = 3.0f;   // no bounce below this approach speed
    float sleepLinearVelocity = 0.15f;
    float sleepAngularVelocity = 0.14f;
    float maxAngularVelocity = 7.0f;
    float contactDistance = 0.025f; // contact points up to this separation count as touching
};

class Scene
{
public:
    explicit Scene(const SceneDesc& desc = SceneDesc());
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const SceneDesc& GetDesc() const;
    void SetGravity(const Vec3& g);
    void SetBounceThreshold(float speed);
    void SetSleepThresholds(float linear, float angular);
    void SetMaxAngularVelocity(float w);
    void SetContinuousCollision(bool on);       // fast bodies, existing and new
    void SetContactDistance(float distance);    // contact points up to it count as touching

    // Group pair table, symmetric; every pair collides until switched off.
    void SetGroupCollisionFlag(int a, int b, bool collide);
    bool GetGroupCollisionFlag(int a, int b) const;
    void SetActorGroupPairFlags(int a, int b, unsigned flags);
    unsigned GetActorGroupPairFlags(int a, int b) const;
    // Whether two actors may interact: groups, masks, collision switches, triggers aside.
    bool ShouldCollide(const Actor& a, const Actor& b) const;

    Actor* CreateActor(const ActorDesc& desc);
    // Releases at once outside dispatch; during dispatch the actor leaves the world at once and
    // its memory goes when dispatch ends, so later events of the step see it as released.
    // A controller's actor releases the controller with it.
    void ReleaseActor(Actor* actor);

    Joint* CreateJoint(const JointDesc& desc);
    void ReleaseJoint(Joint* joint);

    // Copies the points and whole triangles; null for an empty mesh or indices out of range.
    TriangleMesh* CookTriangleMesh(const std::vector<Vec3>& points, const std::vector<uint32_t>& indices);
    // After the actors made from it; during dispatch its memory goes when dispatch ends.
    void ReleaseTriangleMesh(TriangleMesh* mesh);

    // A cloth of at least one triangle on finite points; null otherwise. Released by the scene's
    // destructor at the latest.
    Cloth* CreateCloth(const struct ClothDesc& desc);
    void ReleaseCloth(Cloth* cloth);
    int GetClothCount() const;

    Controller* CreateController(const struct ControllerDesc& desc);
    void ReleaseController(Controller* controller);

    // One step of dt (no sub-steps) and the collection of its events, then one step of every
    // awake cloth; dt 0 only brings the query structures up to date after moved actors and
    // collects nothing.
    void Simulate(float dt);
    const std::vector<TriggerEvent>& GetTriggerEvents() const;
    const std::vector<ContactEvent>& GetContactEvents() const;
    // Brackets the handling of the events; releases asked for inside are completed at the end.
    void BeginDispatch();
    void EndDispatch();
    bool IsDispatching() const;

    // Closest hit along the ray up to maxDistance; groups is a bit mask of actor groups.
    Actor* RaycastClosestShape(const Vec3& origin, const Vec3& direction, ShapesType types, RaycastHit& hit,
                               uint32_t groups = 0xffffffffu, float maxDistance = 1e6f,
                               const GroupsMask* mask = nullptr) const;
    bool RaycastAnyShape(const Vec3& origin, const Vec3& direction, ShapesType types,
                         uint32_t groups = 0xffffffffu, float maxDistance = 1e6f,
                         const GroupsMask* mask = nullptr) const;
    // Overlaps return min(found, maxShapes) actors, ordered by creation; not accurate means a
    // bounds test.
    int OverlapSphereShapes(const Vec3& centre, float radius, ShapesType types, int maxShapes, Actor** out,
                            uint32_t groups = 0xffffffffu, const GroupsMask* mask = nullptr, bool accurate = true) const;
    int OverlapCapsuleShapes(const Vec3& p0, const Vec3& p1, float radius, ShapesType types, int maxShapes,
                             Actor** out, uint32_t groups = 0xffffffffu, const GroupsMask* mask = nullptr,
                             bool accurate = true) const;
    int OverlapOBBShapes(const Vec3& centre, const Vec3& halfExtents, const Quat& orientation, ShapesType types,
                         int maxShapes, Actor** out, uint32_t groups = 0xffffffffu,
                         const GroupsMask* mask = nullptr, bool accurate = true) const;
    int OverlapAABBShapes(const Vec3& min, const Vec3& max, ShapesType types, int maxShapes, Actor** out,
                          uint32_t groups = 0xffffffffu, const GroupsMask* mask = nullptr, bool accurate = true) const;

    void GetDebugLines(std::vector<DebugLine>& out) const;
    // Counts of actors, joints, controllers, contacts and pairs, with the highest seen so far.
    void GetStatistics(std::vector<SceneStatistic>& out) const;
    int GetActorCount() const;

private:
    friend class Controller;
    friend class Actor;
    std::unique_ptr<SceneData> data;
};
}
