// Physics.cpp: the physics service - scene set-up, stepping, report dispatch, builders and queries.
#include "gameplay/Physics.h"

#include "gameplay/Entity.h"
#include "gameplay/Flag.h"
#include "gameplay/JumpPad.h"
#include "gameplay/Player.h"
#include "gameplay/Portal.h"
#include "gameplay/Projectile.h"
#include "network/Network.h"

#include <OgreEntity.h>
#include <OgreException.h>
#include <OgreHardwareBuffer.h>
#include <OgreLogManager.h>
#include <OgreManualObject.h>
#include <OgreMesh.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubMesh.h>

#include <algorithm>
#include <cmath>

// Builds one physics scene with its collision and contact rules, steps it, and turns its events
// into calls on the game entities that own the actors. The builders fill a descriptor and let the
// scene create the body or joint; shared handles give it back later through the CPhysics
// singleton. An actor's user data is the link from a scene event to its entity, and clearing it
// cuts that link. Simulate advances the scene, and FetchResults has to follow it to pass on the
// events of the step. The numbered parameters are filled in before the scene is built from them,
// and later changes are stored and then forwarded to the running scene.
template <> CPhysics* Ogre::Singleton<CPhysics>::msSingleton = nullptr;

namespace
{
// Group pairs that do not collide; every other pair does.
const int NON_COLLIDING_PAIRS[][2] = {
    {8, 5}, {8, 11}, {4, 5}, {5, 5}, {7, 5}, {11, 5}, {8, 5}, {11, 7}, {11, 4}, {5, 9},
    {6, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 7}, {6, 8}, {6, 9}, {6, 11},
    {10, 0}, {10, 2}, {10, 5}, {10, 7}, {10, 8}, {10, 9}, {10, 11},
    {2, 0}, {2, 1}, {2, 5}, {2, 7}, {2, 8},
    {3, 2}, {3, 1}, {3, 5}, {3, 4},
    {12, 0}, {12, 1}, {12, 2}, {12, 5}, {12, 6}, {12, 7}, {12, 9}, {12, 10}, {12, 11},
    {13, 0}, {13, 1}, {13, 2}, {13, 4}, {13, 5}, {13, 6}, {13, 7}, {13, 8}, {13, 9}, {13, 10}, {13, 11}, {13, 12}};

// Actor-group pairs that report contacts, with their flags.
struct CONTACT_PAIR
{
    int a, b;
    unsigned flags;
};
const unsigned START_AND_TOUCH = phys::NOTIFY_ON_START_TOUCH | phys::NOTIFY_ON_TOUCH;
// Group 8 against group 4 asks for the first touch only, so a projectile resting against a living
// player is not reported again on each step; the other pairs ask for continued touch as well.
const CONTACT_PAIR CONTACT_PAIRS[] = {
    {8, 1, START_AND_TOUCH}, {8, 3, START_AND_TOUCH}, {8, 4, phys::NOTIFY_ON_START_TOUCH}, {8, 8, START_AND_TOUCH},
    {8, 7, START_AND_TOUCH}, {8, 9, START_AND_TOUCH}, {7, 1, START_AND_TOUCH}, {7, 3, START_AND_TOUCH},
    {7, 4, START_AND_TOUCH}};

// Parameters by number that the scene honours.
enum PARAMETER
{
    SKIN_WIDTH = 1,
    // Both sleep thresholds are kept squared while the scene takes plain speeds, so a root is
    // taken wherever they are handed over: 0.0225 stored means 0.15 in the scene.
    SLEEP_LINEAR_VELOCITY_SQUARED = 2,
    SLEEP_ANGULAR_VELOCITY_SQUARED = 3,
    BOUNCE_THRESHOLD = 4,      // negative: no bounce below that approach speed
    MAX_ANGULAR_VELOCITY = 7,
    CONTINUOUS_CD = 8,
    VISUALIZATION_SCALE = 9,
    ADAPTIVE_FORCE = 68,
    CCD_EPSILON = 73
};

// Body defaults of every builder.
const float ANGULAR_DAMPING = 0.05f;

// Without a network object the answer is false, so a game that runs without one behaves like a
// server and its portals work.
bool IsNetworkClient()
{
    CNetwork* network = CNetwork::getSingletonPtr();
    return network && network->IsClient();
}

// Gives null for a null actor, a released one and one without an owner, so callers need a single
// test. The cast back from void* is unchecked: whoever sets the user data must store a pointer
// that was a CEntity* when it became a void*.
CEntity* EntityOf(const phys::Actor* actor)
{
    return actor && !actor->IsReleased() ? static_cast<CEntity*>(actor->userData) : nullptr;
}

phys::ActorDesc BodyDesc(float density, int group)
{
    phys::ActorDesc desc;
    desc.density = density;
    desc.group = group;
    desc.angularDamping = ANGULAR_DAMPING;
    return desc;
}
}

// Without the scene its actors and joints are gone already.
void ActorDeleter::operator()(phys::Actor* actor) const
{
    // The singleton is looked up at release time instead of being stored in the handle, so a
    // handle may outlive the service and then does nothing.
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!actor || !physics || !physics->GetScene())
        return;
    actor->userData = nullptr;
    physics->GetScene()->ReleaseActor(actor);
}

void JointDeleter::operator()(phys::Joint* joint) const
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!joint || !physics || !physics->GetScene())
        return;
    joint->userData = nullptr;
    physics->GetScene()->ReleaseJoint(joint);
}

ActorHandle MakeActorHandle(phys::Actor* actor)
{
    // A null actor gives an empty handle, so a caller can test the handle itself to see whether
    // the creation failed.
    return actor ? ActorHandle(actor, ActorDeleter()) : ActorHandle();
}

// Gravity has to be set before the body runs, because InitNx copies it into the scene descriptor.
CPhysics::CPhysics() : gravity(0, -98, 0), step(0.015f)
{
    InitNx();
}

CPhysics::~CPhysics()
{
    if (debugObject)
    {
        Ogre::SceneManager* sceneManager = CEntity::GetSceneManager();
        Ogre::SceneNode* node = debugObject->getParentSceneNode();
        if (sceneManager)
        {
            // Destroying the node only detaches the drawing object, which is why the object needs
            // its own call afterwards.
            if (node)
                sceneManager->destroySceneNode(node);
            sceneManager->destroyManualObject(debugObject);
        }
    }
    // An explicit reset leaves GetScene returning null while the singleton still exists, so a
    // handle dropped from here on finds no scene and leaves its actor or joint alone.
    scene.reset();
}

// The order matters: the parameters come first because the descriptor reads them, and the group
// tables come last because they are set on the finished scene.
void CPhysics::InitNx()
{
    // Defaults of the parameters the console reads and writes by number.
    parameters.assign(PARAMETER_COUNT, 0.0f);
    parameters[SKIN_WIDTH] = 0.025f;
    parameters[SLEEP_LINEAR_VELOCITY_SQUARED] = 0.15f * 0.15f;
    parameters[SLEEP_ANGULAR_VELOCITY_SQUARED] = 0.14f * 0.14f;
    parameters[5] = 1.0f;  // dynamic friction scaling
    parameters[6] = 1.0f;  // static friction scaling
    parameters[MAX_ANGULAR_VELOCITY] = 7.0f;
    parameters[CONTINUOUS_CD] = 1.0f;
    parameters[VISUALIZATION_SCALE] = 1.0f;
    parameters[ADAPTIVE_FORCE] = 0.0f;
    parameters[69] = 1.0f;  // jointed actors do not collide
    parameters[70] = 1.0f;  // trigger-trigger reports
    parameters[CCD_EPSILON] = 0.01f;
    parameters[75] = 0.001f;  // bounds noise level
    parameters[76] = 5.0f;  // implicit sweep cache size
    parameters[77] = 0.005f;  // default sleep energy
    parameters[78] = 925.0f;  // fluid packets
    parameters[79] = 4096.0f;  // fluid particles per step
    parameters[BOUNCE_THRESHOLD] = -3.0f;

    phys::SceneDesc desc;
    desc.gravity = ToPhys(gravity);
    desc.restitution = 0.5f;
    desc.friction = 0.5f;
    // The parameter is stored negative and the scene takes a positive speed, so -3 becomes 3.
    desc.bounceThreshold = -parameters[BOUNCE_THRESHOLD];
    desc.sleepLinearVelocity = std::sqrt(parameters[SLEEP_LINEAR_VELOCITY_SQUARED]);
    desc.sleepAngularVelocity = std::sqrt(parameters[SLEEP_ANGULAR_VELOCITY_SQUARED]);
    desc.maxAngularVelocity = parameters[MAX_ANGULAR_VELOCITY];
    desc.contactDistance = parameters[SKIN_WIDTH];
    scene.reset(new phys::Scene(desc));
    scene->SetContinuousCollision(parameters[CONTINUOUS_CD] != 0.0f);
    for (const auto& pair : NON_COLLIDING_PAIRS)
        scene->SetGroupCollisionFlag(pair[0], pair[1], false);
    for (const CONTACT_PAIR& pair : CONTACT_PAIRS)
        scene->SetActorGroupPairFlags(pair.a, pair.b, pair.flags);
}

const char* CPhysics::GetInitErrorText(int code)
{
    static const char* const texts[] = {
        "Unable to find the PhysX libraries. The PhysX drivers are not installed correctly",
        "The application supplied a version number that does not match with the libraries",
        "The supplied SDK descriptor is invalid",
        "A PhysX card was found, but there are problems when communicating with the card",
        "A PhysX card was found, but it did not reset (or initialize) properly",
        "A PhysX card was found, but it is already in use by another application"};
    // Codes start at 1 and the table at 0, so code 1 picks the first text and code 6 the last; 0,
    // negative and larger codes give the fallback.
    return code >= 1 && code <= 6 ? texts[code - 1] : "Unknown error";
}

void CPhysics::reportError(int, const std::string&, const char*, int) {}

void CPhysics::reportAssertViolation(const std::string& message, const char* file, int line)
{
    // Exception number 9, as the other physics failures.
    throw Ogre::Exception(9, message, "CPhysics::reportAssertViolation", "Physx Assert", file ? file : "", line);
}

void CPhysics::print(const std::string& message)
{
    if (Ogre::LogManager* log = Ogre::LogManager::getSingletonPtr())
        log->logMessage(message, Ogre::LML_NORMAL);
}

void CPhysics::Simulate(float stepLength)
{
    scene->Simulate(stepLength);
}

void CPhysics::FetchResults()
{
    // Reports may release actors, and the handlers go on asking those same actors whether they are
    // released. The actor objects must therefore stay readable until the last report has run, so
    // every report belongs between BeginDispatch and EndDispatch.
    scene->BeginDispatch();
    // Copies: a report may release actors, which never shortens these lists.
    const std::vector<phys::TriggerEvent> triggers = scene->GetTriggerEvents();
    const std::vector<phys::ContactEvent> contacts = scene->GetContactEvents();
    // All trigger reports run before the first contact report, so an actor released by a flag,
    // portal or jump pad is already marked when its contacts are handled.
    for (const phys::TriggerEvent& e : triggers)
        onTrigger(e.trigger, e.other);
    for (const phys::ContactEvent& e : contacts)
        onContactNotify(e);
    scene->EndDispatch();
}

// The two arguments are not interchangeable: flags, portals and pads are looked for only on the
// trigger's side, and the entity acted upon only on the other side.
void CPhysics::onTrigger(phys::Actor* triggerShape, phys::Actor* otherShape)
{
    // Each test reads the user data again: an earlier one may have released an actor.
    CEntity* t = EntityOf(triggerShape);
    CEntity* o = EntityOf(otherShape);
    if (!t || !o)
        return;
    CPlayer* player = dynamic_cast<CPlayer*>(o);
    CFlag* flag = dynamic_cast<CFlag*>(t);
    if (player && flag)
        player->OnTouchFlag(flag);

    t = EntityOf(triggerShape);
    o = EntityOf(otherShape);
    // A dynamic_cast of null gives null, so a trigger released by the flag test simply fails here
    // and needs no test of its own.
    CPortal* portal = dynamic_cast<CPortal*>(t);
    if (portal && o && !IsNetworkClient())
        portal->Teleport(o);

    t = EntityOf(triggerShape);
    o = EntityOf(otherShape);
    CJumpPad* pad = dynamic_cast<CJumpPad*>(t);
    if (pad && o)
        pad->Launch(o);
}

void CPhysics::onContactNotify(const phys::ContactEvent& pair)
{
    // Each actor of the pair takes a turn as the own side, so when two projectiles meet both are
    // told. The index i also picks the normal and the velocity that belong to that side.
    for (int i = 0; i < 2; ++i)
    {
        phys::Actor* own = pair.actors[i];
        phys::Actor* other = pair.actors[1 - i];
        CEntity* e = EntityOf(own);
        if (!e)
            continue;
        CEntity* p = EntityOf(other);
        // A released actor is not asked for its group; -1 equals no group, so the ragdoll test
        // below fails for it.
        int otherGroup = other->IsReleased() ? -1 : other->GetGroup();
        CPlayer* player = dynamic_cast<CPlayer*>(e);
        if (player && own->GetGroup() == RAGDOLL && (otherGroup == WORLD || otherGroup == WALK_THROUGH))
            player->OnRagdollContact(own);
        // Read again because the ragdoll call above may have released this actor, and the entity
        // found earlier could then be gone.
        e = EntityOf(own);
        CProjectile* projectile = dynamic_cast<CProjectile*>(e);
        if (projectile)
        {
            // A contact reported without points reaches the projectile with a zero point and a
            // zero normal, so OnContact cannot count on a normal of length 1.
            Ogre::Vector3 point = pair.hasPoints ? ToOgre(pair.point) : Ogre::Vector3::ZERO;
            Ogre::Vector3 normal = pair.hasPoints ? ToOgre(pair.normal[i]) : Ogre::Vector3::ZERO;
            projectile->OnContact(point, normal, p, ToOgre(pair.velocityBefore[i]));
        }
    }
}

void CPhysics::RenderDebug()
{
    if (!debugRender)
        return;
    Ogre::SceneManager* sceneManager = CEntity::GetSceneManager();
    if (!sceneManager)
        return;
    // The object is created on the first drawing and reused afterwards; clearing it drops the
    // lines of the previous frame before new ones are added.
    if (!debugObject)
    {
        debugObject = sceneManager->createManualObject("DebugRender");
        sceneManager->getRootSceneNode()->createChildSceneNode(Ogre::Vector3::ZERO)->attachObject(debugObject);
    }
    else
        debugObject->clear();
    // A visualisation scale of 0 draws nothing.
    std::vector<phys::DebugLine> lines;
    if (parameters[VISUALIZATION_SCALE] != 0.0f)
        scene->GetDebugLines(lines);
    // Returning here, after the clear, leaves the drawing empty and avoids opening a section
    // without vertices.
    if (lines.empty())
        return;
    debugObject->estimateVertexCount(lines.size() * 2);
    debugObject->begin("DebugMaterial", Ogre::RenderOperation::OT_LINE_LIST);
    for (const phys::DebugLine& line : lines)
    {
        // The colour is packed as red, green and blue from the high byte down: 0xFF8000 gives 1.0,
        // about 0.5 and 0.0. The bits above red are ignored and alpha is always 1.
        Ogre::ColourValue colour(((line.colour >> 16) & 0xFF) / 255.0f, ((line.colour >> 8) & 0xFF) / 255.0f,
                                 (line.colour & 0xFF) / 255.0f, 1.0f);
        debugObject->position(ToOgre(line.from));
        debugObject->colour(colour);
        debugObject->position(ToOgre(line.to));
        debugObject->colour(colour);
    }
    debugObject->end();
}

phys::GroupsMask CPhysics::GroupsMaskFromIndex(int index)
{
    return phys::GroupsMask::FromIndex(index);
}

ActorHandle CPhysics::CreateCapsuleActor(const Ogre::Vector3& from, const Ogre::Vector3& to, float radius,
                                         float density)
{
    // The body's origin lies at from and the capsule's centre half the height up its local Y axis,
    // which is then turned onto the axis. From (0,0,0) to (0,0,4) the height is 4, and the local
    // centre (0,2,0) turns to (0,0,2), the midpoint.
    Ogre::Vector3 axis = to - from;
    float height = axis.length();
    phys::ActorDesc desc = BodyDesc(density, RAGDOLL);
    desc.shape.type = phys::SHAPE_CAPSULE;
    desc.shape.radius = radius;
    desc.shape.height = height;
    desc.shape.local.position = phys::Vec3(0, height / 2, 0);
    desc.pose.position = ToPhys(from);
    // Points that nearly coincide have no direction, and dividing by their distance would spoil
    // the rotation, so the default orientation stays. The X axis given as fallback serves a
    // capsule pointing straight down, where the shortest turn from Y has no axis of its own.
    if (height > 1e-6f)
        desc.pose.orientation = ToPhys(Ogre::Vector3::UNIT_Y.getRotationTo(axis / height, Ogre::Vector3::UNIT_X));
    return MakeActorHandle(scene->CreateActor(desc));
}

ActorHandle CPhysics::CreateBoxActor(const Ogre::Vector3& cornerA, const Ogre::Vector3& cornerB,
                                     const Ogre::Vector3& position, float density)
{
    phys::ActorDesc desc = BodyDesc(density, RAGDOLL);
    desc.shape.type = phys::SHAPE_BOX;
    // The corners may come in any order, since the signs are dropped below. The body's origin is
    // placed at position and the box is offset from it: corners (1,0,0) and (3,4,2) with position
    // (2,0,1) give half extents (1,2,1) and a local centre of (0,2,0).
    Ogre::Vector3 half = (cornerB - cornerA) / 2;
    desc.shape.halfExtents = phys::Vec3(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z));
    desc.shape.local.position = ToPhys((cornerA + cornerB) / 2 - position);
    desc.pose.position = ToPhys(position);
    return MakeActorHandle(scene->CreateActor(desc));
}

ActorHandle CPhysics::CreateSphereActor(const Ogre::Vector3& centre, float radius, const Ogre::Vector3& position,
                                        float density)
{
    phys::ActorDesc desc = BodyDesc(density, RAGDOLL);
    desc.shape.type = phys::SHAPE_SPHERE;
    desc.shape.radius = radius;
    // The offset cancels the body's position, so the sphere ends up around centre while the body's
    // origin sits at position.
    desc.shape.local.position = ToPhys(centre - position);
    desc.pose.position = ToPhys(position);
    return MakeActorHandle(scene->CreateActor(desc));
}

phys::Actor* CPhysics::CreateBoxActorFromEntity(Ogre::Entity* entity, int group)
{
    if (!entity)
        return nullptr;
    // These are the bounds of the mesh itself, so a scale on the entity's scene node does not
    // reach the box. Empty or infinite bounds have no usable half size and give null.
    const Ogre::AxisAlignedBox& bounds = entity->getMesh()->getBounds();
    if (bounds.isNull() || bounds.isInfinite())
        return nullptr;
    phys::ActorDesc desc = BodyDesc(1.0f, group);
    desc.shape.type = phys::SHAPE_BOX;
    desc.shape.halfExtents = ToPhys(bounds.getHalfSize());
    desc.shape.local.position = ToPhys(bounds.getCenter());
    // A raw pointer, unlike the ragdoll builders: nothing releases this actor unless the caller
    // does so or wraps it with MakeActorHandle.
    return scene->CreateActor(desc);
}

ActorHandle CPhysics::CreateTriggerBox(const Ogre::Vector3& halfExtents, const Ogre::Vector3& position, void* owner)
{
    phys::ActorDesc desc;
    desc.shape.type = phys::SHAPE_BOX;
    desc.shape.halfExtents = ToPhys(halfExtents);
    desc.shape.trigger = true;
    desc.group = TRIGGER;
    // The reports read this back as a CEntity*, so the owner must be converted to CEntity* before
    // it is passed as void*.
    desc.userData = owner;
    desc.pose.position = ToPhys(position);
    return MakeActorHandle(scene->CreateActor(desc));
}

phys::Actor* CPhysics::CreateTriangleMeshActor(const phys::TriangleMesh* mesh, void* userData)
{
    // Null is accepted, so the result of CookMesh can be passed on without a test in between.
    if (!mesh)
        return nullptr;
    phys::ActorDesc desc;
    desc.shape.type = phys::SHAPE_TRIANGLE_MESH;
    desc.shape.mesh = mesh;
    desc.group = WORLD;
    desc.userData = userData;
    return scene->CreateActor(desc);
}

namespace
{
JointHandle MakeJointHandle(phys::Joint* joint)
{
    return joint ? JointHandle(joint, JointDeleter()) : JointHandle();
}

// A ragdoll joint between two actors at a global anchor about a global axis.
phys::JointDesc RagdollJoint(phys::JointType type, phys::Actor* a0, phys::Actor* a1, const Ogre::Vector3& anchor,
                             const Ogre::Vector3& axis, float low, float high, float restitution)
{
    phys::JointDesc desc;
    desc.type = type;
    desc.actors[0] = a0;
    desc.actors[1] = a1;
    desc.globalAnchor = ToPhys(anchor);
    desc.globalAxis = ToPhys(axis);
    desc.twistLow = low;
    desc.twistHigh = high;
    desc.limitRestitution = restitution;
    return desc;
}
}

JointHandle CPhysics::CreateSphericalJoint(phys::Actor* a0, phys::Actor* a1, const Ogre::Vector3& globalAnchor,
                                           const Ogre::Vector3& globalAxis, float swingLimit, float twistLimit)
{
    // The twist range is symmetric about the starting pose: a limit of 0.3 allows -0.3 to 0.3. The
    // revolute joint takes its low and high ends separately instead.
    phys::JointDesc desc =
        RagdollJoint(phys::JOINT_SPHERICAL, a0, a1, globalAnchor, globalAxis, -twistLimit, twistLimit, 0.5f);
    desc.swingLimit = swingLimit;
    desc.springStiffness = 0.5f;
    desc.springDamping = 1.0f;
    return MakeJointHandle(scene->CreateJoint(desc));
}

JointHandle CPhysics::CreateRevoluteJoint(phys::Actor* a0, phys::Actor* a1, const Ogre::Vector3& globalAnchor,
                                          const Ogre::Vector3& globalAxis, float low, float high)
{
    return MakeJointHandle(
        scene->CreateJoint(RagdollJoint(phys::JOINT_REVOLUTE, a0, a1, globalAnchor, globalAxis, low, high, 1.0f)));
}

JointHandle CPhysics::CreateDistanceJoint(phys::Actor* a0, phys::Actor* a1, const Ogre::Vector3& localAnchor0,
                                          const Ogre::Vector3& localAnchor1, float minDistance, float maxDistance)
{
    // The anchors are given in each actor's own space, unlike the global anchor of the ragdoll
    // joints, so this descriptor is filled by hand. The joined actors are also left able to
    // collide with each other.
    phys::JointDesc desc;
    desc.type = phys::JOINT_DISTANCE;
    desc.actors[0] = a0;
    desc.actors[1] = a1;
    desc.localAnchors[0] = ToPhys(localAnchor0);
    desc.localAnchors[1] = ToPhys(localAnchor1);
    desc.minDistance = minDistance;
    desc.maxDistance = maxDistance;
    desc.collideConnected = true;
    return MakeJointHandle(scene->CreateJoint(desc));
}

std::vector<CPlayer*> CPhysics::GetPlayersInRadius(std::vector<CPlayer*>& scratch, const Ogre::Vector3& centre,
                                                   float radius)
{
    // The caller's list is emptied first and holds the result as well; the return value is a copy
    // of it.
    scratch.clear();
    // The limit applies to the shapes found, before the tests below, so a player hidden behind a
    // wall still uses up one of the ten places.
    const int maxShapes = 10;
    phys::Actor* found[maxShapes];
    int n = scene->OverlapSphereShapes(ToPhys(centre), radius, phys::DYNAMIC_SHAPES, maxShapes, found,
                                       (1u << PLAYER) | (1u << DEAD_PLAYER), nullptr, false);
    for (int i = 0; i < n; ++i)
    {
        CPlayer* player = dynamic_cast<CPlayer*>(EntityOf(found[i]));
        if (!player)
            continue;
        // Dead players skip the sight test, so a wall does not shield them.
        if (player->health < 1)
        {
            scratch.push_back(player);
            continue;
        }
        // The ray runs from the centre exactly as far as the player's position, so a wall behind
        // the player does not count. Only groups 1 and 3 block it; the invisible columns of group
        // 2 do not.
        Ogre::Vector3 d = player->GetPosition() - centre;
        float distance = d.length();
        // A player at the centre is in sight (no direction to look along).
        if (distance < 1e-4f ||
            !scene->RaycastAnyShape(ToPhys(centre), ToPhys(d / distance), phys::STATIC_SHAPES,
                                    (1u << WORLD) | (1u << WALK_THROUGH), distance))
            scratch.push_back(player);
    }
    return scratch;
}

phys::TriangleMesh* CPhysics::CookMesh(const Ogre::MeshPtr& mesh)
{
    if (!mesh)
        return nullptr;
    // All submeshes are merged into one point list and one index list. Each submesh's indices are
    // shifted by the place where its points begin: after 24 points, its index 5 becomes 29.
    std::vector<phys::Vec3> points;
    std::vector<uint32_t> indices;
    // Remembers where the shared vertices were put, so that several submeshes using them copy them
    // only once and point at the same range.
    const Ogre::VertexData* sharedCopied = nullptr;
    uint32_t sharedStart = 0;
    for (unsigned short s = 0; s < mesh->getNumSubMeshes(); ++s)
    {
        const Ogre::SubMesh* sub = mesh->getSubMesh(s);
        const Ogre::VertexData* vertexData = sub->useSharedVertices ? mesh->sharedVertexData : sub->vertexData;
        // Only triangle lists with positions make collision triangles.
        if (!vertexData || sub->operationType != Ogre::RenderOperation::OT_TRIANGLE_LIST || !sub->indexData ||
            !sub->indexData->indexBuffer)
            continue;
        const Ogre::VertexElement* position =
            vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
        if (!position || position->getType() != Ogre::VET_FLOAT3)
            continue;
        uint32_t start;
        if (sub->useSharedVertices && sharedCopied == vertexData)
            start = sharedStart;
        else
        {
            // Taken before the points are appended, as it must be the position of this submesh's
            // first point.
            start = uint32_t(points.size());
            Ogre::HardwareVertexBufferSharedPtr buffer =
                vertexData->vertexBufferBinding->getBuffer(position->getSource());
            const unsigned char* base =
                static_cast<const unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
            for (size_t v = 0; v < vertexData->vertexCount; ++v)
            {
                // Steps by the whole vertex size, as other elements may lie between two positions;
                // the call below adds the position's offset inside the vertex. Copying starts at
                // vertexStart, so index 0 stands for that vertex.
                const unsigned char* vertex = base + (vertexData->vertexStart + v) * buffer->getVertexSize();
                float* p;
                position->baseVertexPointerToElement(const_cast<unsigned char*>(vertex), &p);
                points.push_back(phys::Vec3(p[0], p[1], p[2]));
            }
            buffer->unlock();
            if (sub->useSharedVertices)
            {
                sharedCopied = vertexData;
                sharedStart = start;
            }
        }
        const Ogre::IndexData* indexData = sub->indexData;
        Ogre::HardwareIndexBufferSharedPtr ib = indexData->indexBuffer;
        // Rounds down to whole triangles, so 11 indices give 9 and the incomplete triangle is
        // dropped.
        size_t count = indexData->indexCount / 3 * 3;
        const void* data = ib->lock(Ogre::HardwareBuffer::HBL_READ_ONLY);
        // Index buffers hold 16-bit or 32-bit entries, and reading one with the other width would
        // give wrong vertices.
        bool wide = ib->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
        for (size_t i = 0; i < count; ++i)
        {
            size_t at = indexData->indexStart + i;
            uint32_t index = wide ? static_cast<const uint32_t*>(data)[at] : static_cast<const uint16_t*>(data)[at];
            indices.push_back(start + index);
        }
        ib->unlock();
    }
    return scene->CookTriangleMesh(points, indices);
}

float CPhysics::GetParameter(int number) const
{
    return number >= 0 && number < PARAMETER_COUNT ? parameters[size_t(number)] : 0.0f;
}

bool CPhysics::SetParameter(int number, float value)
{
    // NaN and infinities are refused because they would pass through the clamps and roots below
    // into the scene.
    if (number < 0 || number >= PARAMETER_COUNT || !std::isfinite(value))
        return false;
    // Stored before the switch, since the sleep case reads both of its values from the array. The
    // raw value is kept: a skin width of -1 reads back as -1 although the scene receives 0.
    parameters[size_t(number)] = value;
    switch (number)
    {
    case SKIN_WIDTH:
        scene->SetContactDistance(std::max(0.0f, value));
        break;
    case SLEEP_LINEAR_VELOCITY_SQUARED:
    case SLEEP_ANGULAR_VELOCITY_SQUARED:
        // The scene takes both thresholds in one call, so changing one sends the other again
        // unchanged. Negative values count as 0, which keeps the roots defined.
        scene->SetSleepThresholds(std::sqrt(std::max(0.0f, parameters[SLEEP_LINEAR_VELOCITY_SQUARED])),
                                  std::sqrt(std::max(0.0f, parameters[SLEEP_ANGULAR_VELOCITY_SQUARED])));
        break;
    case BOUNCE_THRESHOLD:
        // The sign is dropped, so -3 and 3 both set a threshold of 3.
        scene->SetBounceThreshold(std::fabs(value));
        break;
    case MAX_ANGULAR_VELOCITY:
        scene->SetMaxAngularVelocity(value);
        break;
    case CONTINUOUS_CD:
        scene->SetContinuousCollision(value != 0.0f);
        break;
    // The remaining numbers are only stored. The visualisation scale still takes effect, as
    // RenderDebug reads it from the array at each drawing.
    default:
        break;
    }
    return true;
}

void CPhysics::GetStatistics(std::vector<phys::SceneStatistic>& out) const
{
    scene->GetStatistics(out);
}

int RewindHistoryIndex(int milliseconds, int count, float step)
{
    if (count <= 0)
        return -1;
    // Rounded rather than cut off, because a step such as 0.015 is not exact in floating point and
    // could come out as 14 instead of 15.
    const int s = int(std::lround(step * 1000.0f));
    // This also catches negative times, which would otherwise give a negative index.
    if (milliseconds <= s)
        return 0;
    // (k + 1) s + k >= ms  <=>  k >= (ms - s) / (s + 1), whose ceiling is ms / (s + 1).
    const int k = milliseconds / (s + 1);
    // With a 15 ms step the divisor is 16: 31 ms gives entry 1, 32 ms gives entry 2. With 5
    // entries, 200 ms would give 12 and is held at 4, the oldest.
    return std::min(k, count - 1);
}
