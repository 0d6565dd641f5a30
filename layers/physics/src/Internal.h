// Internal state of the physics layer shared by its sources; the only place Bullet appears.
#pragma once

#include "phys/Cloth.h"
#include "phys/Controller.h"
#include "phys/Scene.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace phys
{
inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())); }
inline btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.orientation), ToBt(p.position)); }
inline Pose FromBt(const btTransform& t)
{
    Pose p;
    p.position = FromBt(t.getOrigin());
    p.orientation = FromBt(t.getRotation());
    return p;
}
// Unit quaternion in the hemisphere of w >= 0; the identity for a degenerate input.
btQuaternion NormalisedRotation(const Quat& q);

struct ActorData
{
    SceneData* scene = nullptr;
    Actor* owner = nullptr;
    btRigidBody* body = nullptr;
    btCollisionShape* shape = nullptr;  // owned unless the shape is a cooked mesh's
    bool ownsShape = true;
    ShapeType shapeType = SHAPE_BOX;
    const TriangleMesh* mesh = nullptr;
    btTransform local;                  // the shape in the actor's frame
    int group = 0;
    GroupsMask mask;
    bool isStatic = true;
    bool kinematic = false;
    bool trigger = false;
    bool collision = true;
    bool gravity = true;
    bool released = false;
    bool inWorld = false;
    float mass = 0.0f;
    btVector3 inertia = btVector3(0, 0, 0);
    btVector3 velocityBefore = btVector3(0, 0, 0);
    unsigned serial = 0;
    Controller* controller = nullptr;
    std::vector<Joint*> joints;

    btTransform ActorTransform() const { return body->getWorldTransform() * local.inverse(); }
};

struct SceneData
{
    Scene* owner = nullptr;
    SceneDesc desc;
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    btOverlapFilterCallback* filter = nullptr;
    btIDebugDraw* debugDraw = nullptr;

    bool collide[MAX_GROUPS][MAX_GROUPS];
    unsigned pairFlags[MAX_GROUPS][MAX_GROUPS];
    bool continuous = true;

    unsigned nextSerial = 1;
    std::map<unsigned, Actor*> actors;   // by serial: iteration follows creation
    // The same, limited to the actors each step walks: those that can move, and triggers.
    // A map's static blocks outnumber them by far.
    std::map<unsigned, Actor*> movingActors;
    std::map<unsigned, Actor*> triggerActors;
    std::vector<Actor*> pendingActors;   // released during dispatch
    std::vector<Joint*> joints;
    std::vector<Joint*> pendingJoints;
    std::vector<Controller*> controllers;
    std::vector<TriangleMesh*> meshes;
    std::vector<TriangleMesh*> pendingMeshes;  // released during dispatch, after their actors
    std::vector<Cloth*> cloths;                // stepped in creation order
    bool dispatching = false;
    // A step moved bodies after the broadphase last saw them; placing an actor refreshes its own.
    bool boundsStale = false;
    mutable std::map<std::string, int> statisticMaxima;  // highest value of each statistic so far

    std::vector<TriggerEvent> triggerEvents;
    std::vector<ContactEvent> contactEvents;
    std::set<std::pair<unsigned, unsigned>> touching;        // contact pairs of the last step
    std::set<std::pair<unsigned, unsigned>> insideTriggers;  // (trigger, other) of the last step

    // The given triangle behind a collision triangle of a cooked mesh; -1 when out of range.
    static int SourceTriangle(const TriangleMesh* mesh, int cooked)
    {
        return mesh && cooked >= 0 && cooked < int(mesh->source.size()) ? mesh->source[size_t(cooked)] : -1;
    }
    static ActorData* Of(const btCollisionObject* object)
    {
        return object ? static_cast<ActorData*>(object->getUserPointer()) : nullptr;
    }
    // Actor usable by queries and events: present, in the world, colliding.
    static bool Live(const ActorData* a) { return a && !a->released && a->inWorld && a->collision; }
    bool PairAllowed(const ActorData& a, const ActorData& b) const;
    bool QueryAccepts(const ActorData* a, ShapesType types, uint32_t groups, const GroupsMask* mask) const;
    void ApplyContinuous(ActorData& a);
    void UpdateAabb(ActorData& a);
    void Refilter(ActorData& a);
    void AddToWorld(ActorData& a);
    void RemoveFromWorld(ActorData& a);
    void DestroyActor(Actor* actor);
    void DestroyJoint(Joint* joint);
    static void DestroyMesh(TriangleMesh* mesh);
    static void DestroyCloth(Cloth* cloth);
    void StepCloths(float dt);
    void DetachCloths(const Actor* actor);   // frees the particles pinned to the actor
    void ApplyDistanceJoints(float dt);
    void ApplyJointSprings(float dt);
    void CollectContacts();
    void CollectTriggers();
    int Overlap(btCollisionShape& shape, const btTransform& pose, ShapesType types, int maxShapes, Actor** out,
                uint32_t groups, const GroupsMask* mask, bool accurate) const;
};
}
