// Physics.h: the game's physics service - the one scene, the collision groups, stepping and the
// dispatch of trigger and contact reports to the entities that own the actors.
#pragma once

#include "phys/Controller.h"
#include "phys/Scene.h"

#include <OgreQuaternion.h>
#include <OgreSingleton.h>
#include <OgreVector.h>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Ogre
{
class Entity;
class ManualObject;
}

class CEntity;
class CPlayer;

// Group numbers of actors and shapes; ray casts and overlaps take masks with bit g for group g.
enum COLLISION_GROUP
{
    DEFAULT = 0,             // accessories knocked off a player
    WORLD = 1,               // arena mesh and block colliders
    NO_WALK = 2,             // invisible "nowalk.mesh" columns
    WALK_THROUGH = 3,        // blocks players pass through
    PLAYER = 4,              // living players' controllers
    DEAD_PLAYER = 5,         // dead players' controllers
    HIT_BOX = 6,             // players' hit boxes for shots
    RAGDOLL = 7,             // ragdoll bones
    PROJECTILE = 8,          // projectile bodies
    FLAG_TRIGGER = 9,        // the flag's trigger sphere
    FLAG_BODY = 10,          // the flag's body
    PICKUP = 11,             // items and weapons lying around
    TRIGGER = 12,            // portal and jump-pad triggers
    PROJECTILE_HIT_BOX = 13, // projectile hit spheres
    COLLISION_GROUP_COUNT = 14
};

// Deleters of shared physics handles: the user data is cleared first, so no report can reach the
// owner any more, then the object is released through the scene.
struct ActorDeleter
{
    void operator()(phys::Actor* actor) const;
};

struct JointDeleter
{
    void operator()(phys::Joint* joint) const;
};

typedef boost::shared_ptr<phys::Actor> ActorHandle;
typedef boost::shared_ptr<phys::Joint> JointHandle;

// Wraps an actor in a shared handle with ActorDeleter.
ActorHandle MakeActorHandle(phys::Actor* actor);

// Process-wide physics service, created by the game at start-up and released last.
class CPhysics : public Ogre::Singleton<CPhysics>
{
public:
    CPhysics();
    ~CPhysics();

    // Builds the scene: gravity, materials, group table and contact-report pairs.
    void InitNx();
    // One fixed step of `step` seconds; 0 only refreshes the query structures.
    void Simulate(float step);
    // Runs the trigger and contact reports of the last step.
    void FetchResults();
    // Redraws the debug drawing when debugRender is set.
    void RenderDebug();

    static phys::GroupsMask GroupsMaskFromIndex(int index);

    // Description of a physics start-up failure code (1..6, anything else unknown). The scene on
    // Bullet cannot fail to start, so nothing throws with it.
    static const char* GetInitErrorText(int code);
    // Output of the physics: errors and warnings are ignored, a failed assertion throws an engine
    // exception of type "Physx Assert", text goes to the engine log.
    void reportError(int code, const std::string& message, const char* file, int line);
    void reportAssertViolation(const std::string& message, const char* file, int line);
    void print(const std::string& message);

    // Ragdoll builders: density 0 makes a static actor; groups 7.
    ActorHandle CreateCapsuleActor(const Ogre::Vector3& from, const Ogre::Vector3& to, float radius, float density);
    ActorHandle CreateBoxActor(const Ogre::Vector3& cornerA, const Ogre::Vector3& cornerB,
                               const Ogre::Vector3& position, float density);
    ActorHandle CreateSphereActor(const Ogre::Vector3& centre, float radius, const Ogre::Vector3& position,
                                  float density);
    // Dynamic box of the entity's local bounds, density 1, at the origin; owned by the caller.
    phys::Actor* CreateBoxActorFromEntity(Ogre::Entity* entity, int group);
    // Static trigger box of group 12 reporting entries to its owner (portals, jump pads).
    ActorHandle CreateTriggerBox(const Ogre::Vector3& halfExtents, const Ogre::Vector3& position, void* owner);
    // Static triangle-mesh actor of group 1 at the identity pose; null when there is nothing to cook.
    phys::Actor* CreateTriangleMeshActor(const phys::TriangleMesh* mesh, void* userData);

    JointHandle CreateSphericalJoint(phys::Actor* a0, phys::Actor* a1, const Ogre::Vector3& globalAnchor,
                                     const Ogre::Vector3& globalAxis, float swingLimit, float twistLimit);
    JointHandle CreateRevoluteJoint(phys::Actor* a0, phys::Actor* a1, const Ogre::Vector3& globalAnchor,
                                    const Ogre::Vector3& globalAxis, float low, float high);
    JointHandle CreateDistanceJoint(phys::Actor* a0, phys::Actor* a1, const Ogre::Vector3& localAnchor0,
                                    const Ogre::Vector3& localAnchor1, float minDistance, float maxDistance);

    // Players inside the sphere: dead ones always, living ones when no static world shape lies
    // between the centre and them; at most 10.
    std::vector<CPlayer*> GetPlayersInRadius(std::vector<CPlayer*>& scratch, const Ogre::Vector3& centre,
                                             float radius);

    // Cooks the positions and triangle lists of an engine mesh; null when it has no triangles.
    phys::TriangleMesh* CookMesh(const Ogre::MeshPtr& mesh);

    // Physics parameters by number, read and written as floats by the console.
    float GetParameter(int number) const;
    bool SetParameter(int number, float value);
    static constexpr int PARAMETER_COUNT = 98;

    phys::Scene* GetScene() const { return scene.get(); }
    const Ogre::Vector3& GetGravity() const { return gravity; }
    float GetStep() const { return step; }
    void GetStatistics(std::vector<phys::SceneStatistic>& out) const;

    // The trigger and contact reports, called by FetchResults for each event.
    void onTrigger(phys::Actor* triggerShape, phys::Actor* otherShape);
    void onContactNotify(const phys::ContactEvent& pair);

    bool debugRender = false;  // console "debug_render": draw the scene's debug geometry each frame

private:
    std::unique_ptr<phys::Scene> scene;
    Ogre::Vector3 gravity;     // (0, -98, 0) units/s²; players integrate their own fall with it
    float step;                // 0.015 s: the fixed step of the scene and of the main loop
    Ogre::ManualObject* debugObject = nullptr;
    std::vector<float> parameters;
};

// Which entry of a per-step position history (0 the newest, count entries) a rewind of the
// milliseconds takes: the first k with ms <= (k + 1) x step ms + k, the oldest past the end;
// -1 for an empty history.
int RewindHistoryIndex(int milliseconds, int count, float step);

// Conversions between the engine's and the layer's value types.
inline phys::Vec3 ToPhys(const Ogre::Vector3& v) { return phys::Vec3(v.x, v.y, v.z); }
inline Ogre::Vector3 ToOgre(const phys::Vec3& v) { return Ogre::Vector3(v.x, v.y, v.z); }
inline phys::Quat ToPhys(const Ogre::Quaternion& q) { return phys::Quat(q.w, q.x, q.y, q.z); }
inline Ogre::Quaternion ToOgre(const phys::Quat& q) { return Ogre::Quaternion(q.w, q.x, q.y, q.z); }
