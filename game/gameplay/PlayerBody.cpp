// PlayerBody.cpp: the ragdoll built from the skeleton, its posing and hand-over from the death
// animations, explosion pushes, gibs, and the worn accessories and vest.
#include "gameplay/Player.h"

#include "app/Game.h"
#include "gameplay/Accessory.h"
#include "gameplay/Gib.h"
#include "world/MaterialUtilities.h"

#include <OgreBone.h>
#include <OgreEntity.h>
#include <OgreSceneNode.h>
#include <OgreSkeletonInstance.h>
#include <OgreSubEntity.h>

#include <cmath>
#include <map>

namespace
{
// Decides which figures of a BODY are read: a box uses a and b, a sphere uses a, centreBone and
// radius, a capsule uses to and radius. The others are ignored.
enum BODY_SHAPE
{
    BODY_BOX,
    BODY_SPHERE,
    BODY_CAPSULE
};

// One ragdoll body: the bone it stands for, its shape and the shape's figures.
struct BODY
{
    const char* bone;
    BODY_SHAPE shape;
    const char* to;          // capsule end bone
    Ogre::Vector3 a, b;      // box corners relative to the bone, or the sphere centre offset
    const char* centreBone;  // sphere centre relative to this bone
    float radius;
    float density;
};

// Offsets are added to the bone's position along the model's axes and do not turn with the bone,
// which is why the right wrist's box mirrors the left one in x. The sphere of vertebre_1 is
// centred 3 above the root, though its actor is placed at vertebre_1.
const BODY kBodies[] = {
    {"root", BODY_BOX, nullptr, Ogre::Vector3(-1, 0, -1), Ogre::Vector3(1, 2, 1), nullptr, 0, 1.0f},
    {"vertebre_1", BODY_SPHERE, nullptr, Ogre::Vector3(0, 3.0f, 0.25f), Ogre::Vector3::ZERO, "root", 1.5f, 1.0f},
    {"cou", BODY_SPHERE, nullptr, Ogre::Vector3(0, 0.1f, 0.4f), Ogre::Vector3::ZERO, "cou", 1.0f, 1.0f},
    {"hanche_gauche", BODY_CAPSULE, "tibia_gauche", Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, nullptr, 0.25f, 3.0f},
    {"hanche_droite", BODY_CAPSULE, "tibia_droite", Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, nullptr, 0.25f, 3.0f},
    {"tibia_gauche", BODY_CAPSULE, "cheville_gauche", Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, nullptr, 0.25f, 3.0f},
    {"tibia_droite", BODY_CAPSULE, "cheville_droite", Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, nullptr, 0.25f, 3.0f},
    {"cheville_gauche", BODY_BOX, nullptr, Ogre::Vector3(-0.5f, -0.4f, 0), Ogre::Vector3(0.5f, 0, 2.2f), nullptr, 0, 1.0f},
    {"cheville_droite", BODY_BOX, nullptr, Ogre::Vector3(-0.5f, -0.4f, 0), Ogre::Vector3(0.5f, 0, 2.2f), nullptr, 0, 1.0f},
    {"bras_gauche", BODY_CAPSULE, "grandavantbras_gauche", Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, nullptr, 0.75f, 1.0f},
    {"bras_droite", BODY_CAPSULE, "grandavantbras_droite", Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, nullptr, 0.75f, 1.0f},
    {"grandavantbras_gauche", BODY_CAPSULE, "poignet_gauche", Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, nullptr, 0.75f, 1.0f},
    {"grandavantbras_droite", BODY_CAPSULE, "poignet_droite", Ogre::Vector3::ZERO, Ogre::Vector3::ZERO, nullptr, 0.75f, 1.0f},
    {"poignet_gauche", BODY_BOX, nullptr, Ogre::Vector3(0, -0.2f, -0.4f), Ogre::Vector3(1.5f, 0.2f, 0.4f), nullptr, 0, 1.0f},
    {"poignet_droite", BODY_BOX, nullptr, Ogre::Vector3(-1.5f, -0.2f, -0.4f), Ogre::Vector3(0, 0.2f, 0.4f), nullptr, 0, 1.0f},
};

enum JOINT_KIND
{
    REVOLUTE,
    SPHERICAL
};

// Ties together the bodies made for bones a and b. Both names need an entry in kBodies, or
// CreateRagdoll skips the joint. Angles are in radians.
struct JOINT
{
    const char* a;
    const char* b;
    JOINT_KIND kind;
    const char* anchor;
    Ogre::Vector3 axis;       // zero: from the anchor bone toward axisTo
    const char* axisTo;
    float first, second;      // revolute low and high; spherical swing and twist
};

const float PI = Ogre::Math::PI;
// The joints form a tree without loops: 15 bodies and 14 joints, with each body but the root named
// once as b. The tibia joints, from -PI to 0, bend one way only; the cheville joints allow 18
// degrees each way.
const JOINT kJoints[] = {
    {"root", "vertebre_1", REVOLUTE, "vertebre_1", Ogre::Vector3::UNIT_Y, nullptr, -PI / 4, PI / 4},
    {"vertebre_1", "cou", SPHERICAL, "cou", Ogre::Vector3::UNIT_Z, nullptr, PI / 10, PI / 10},
    {"root", "hanche_gauche", SPHERICAL, "hanche_gauche", Ogre::Vector3::ZERO, "tibia_gauche", PI / 4, PI / 4},
    {"root", "hanche_droite", SPHERICAL, "hanche_droite", Ogre::Vector3::ZERO, "tibia_droite", PI / 4, PI / 4},
    {"hanche_gauche", "tibia_gauche", REVOLUTE, "tibia_gauche", Ogre::Vector3::UNIT_X, nullptr, -PI, 0},
    {"hanche_droite", "tibia_droite", REVOLUTE, "tibia_droite", Ogre::Vector3::UNIT_X, nullptr, -PI, 0},
    {"tibia_gauche", "cheville_gauche", REVOLUTE, "cheville_gauche", Ogre::Vector3::UNIT_X, nullptr, -PI / 10, PI / 10},
    {"tibia_droite", "cheville_droite", REVOLUTE, "cheville_droite", Ogre::Vector3::UNIT_X, nullptr, -PI / 10, PI / 10},
    {"vertebre_1", "bras_gauche", SPHERICAL, "bras_gauche", Ogre::Vector3::UNIT_X, nullptr, 2 * PI / 5, PI / 4},
    {"vertebre_1", "bras_droite", SPHERICAL, "bras_droite", Ogre::Vector3::NEGATIVE_UNIT_X, nullptr, 2 * PI / 5, PI / 4},
    {"bras_gauche", "grandavantbras_gauche", REVOLUTE, "grandavantbras_gauche", Ogre::Vector3::UNIT_Y, nullptr, 0, PI},
    {"bras_droite", "grandavantbras_droite", REVOLUTE, "grandavantbras_droite", Ogre::Vector3::NEGATIVE_UNIT_Y, nullptr, 0, PI},
    {"grandavantbras_gauche", "poignet_gauche", SPHERICAL, "poignet_gauche", Ogre::Vector3::UNIT_X, nullptr, PI / 4, PI / 4},
    {"grandavantbras_droite", "poignet_droite", SPHERICAL, "poignet_droite", Ogre::Vector3::NEGATIVE_UNIT_X, nullptr, PI / 4, PI / 4},
};
}

// Makes a body for each table entry whose bones the skeleton has, then the joints between them.
// Everything is laid out in the model's own space from the skeleton's current pose, so
// PoseRagdollFromBones has to bring the bodies to their place in the world. Both lists are added
// to, not cleared.
void CPlayer::CreateRagdoll(CEntity* owner, std::list<RAGDOLL_BONE>& bones, std::list<JointHandle>& joints,
                            std::set<phys::Actor*>* exempt)
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    Ogre::Entity* entity = owner ? owner->GetOgreEntity() : nullptr;
    if (!physics || !entity || !entity->hasSkeleton())
        return;
    Ogre::SkeletonInstance* skeleton = entity->getSkeleton();
    auto at = [&](const char* bone) { return GetBoneDerivedPosition(skeleton, bone); };
    std::map<std::string, phys::Actor*> made;
    for (const BODY& body : kBodies)
    {
        if (!HasBone(skeleton, body.bone))
            continue;
        const Ogre::Vector3 p = at(body.bone);
        ActorHandle actor;
        if (body.shape == BODY_BOX)
            actor = physics->CreateBoxActor(p + body.a, p + body.b, p, body.density);
        else if (body.shape == BODY_SPHERE)
            actor = physics->CreateSphereActor(at(body.centreBone) + body.a, body.radius, p, body.density);
        else if (HasBone(skeleton, body.to))
            actor = physics->CreateCapsuleActor(p, at(body.to), body.radius, body.density);
        if (!actor)
            continue;
        // Asleep and without collision until the body dies.
        actor->SetCollisionEnabled(false);
        actor->SetKinematic(true);
        actor->PutToSleep();
        actor->userData = owner;
        RAGDOLL_BONE record;
        record.actor = actor;
        // This orientation and the bone's, both as they are now, are the reference from which
        // PoseRagdollFromBones works out how far a bone has turned.
        record.actorOrientation = ToOgre(actor->GetGlobalOrientation());
        record.bone = skeleton->getBone(body.bone);
        record.boneOrientation = record.bone->_getDerivedOrientation();
        bones.push_back(record);
        made[body.bone] = actor.get();
        // OnRagdollContact ignores contacts of the bodies in this set, so these two do not end a
        // death animation. The names are compared as strings because == on two char pointers
        // compares addresses.
        if (exempt && (std::string(body.bone) == "cheville_gauche" || std::string(body.bone) == "cheville_droite"))
            exempt->insert(actor.get());
    }
    for (const JOINT& joint : kJoints)
    {
        auto a = made.find(joint.a), b = made.find(joint.b);
        if (a == made.end() || b == made.end())
            continue;
        const Ogre::Vector3 anchor = at(joint.anchor);
        Ogre::Vector3 axis = joint.axis;
        if (joint.axisTo)
            axis = (at(joint.axisTo) - anchor).normalisedCopy();
        JointHandle handle = joint.kind == REVOLUTE
                                 ? physics->CreateRevoluteJoint(a->second, b->second, anchor, axis, joint.first, joint.second)
                                 : physics->CreateSphericalJoint(a->second, b->second, anchor, axis, joint.first,
                                                                 joint.second);
        if (handle)
            joints.push_back(handle);
    }
}

// Moves each body to its bone's place in the world. For a dead player it also gives the body the
// bone's speed, so that the ragdoll carries on the motion of the death animation when it takes
// over.
void CPlayer::PoseRagdollFromBones(float dt)
{
    if (!sceneNode)
        return;
    const Ogre::Vector3 nodePosition = sceneNode->getPosition();
    const Ogre::Quaternion n = sceneNode->getOrientation();
    for (RAGDOLL_BONE& r : ragdollBones)
    {
        if (!r.actor || !r.bone)
            continue;
        const Ogre::Vector3 p = nodePosition + n * r.bone->_getDerivedPosition();
        // The bone's turn since creation is its orientation now times the inverse of the one
        // stored then. It is applied to the actor's stored orientation, and the node's turn on
        // top. For a bone that has not turned, the result is simply n * actorOrientation.
        Ogre::Quaternion q = n * (r.bone->_getDerivedOrientation() * r.boneOrientation.Inverse()) * r.actorOrientation;
        q.normalise();
        r.actor->SetGlobalPosition(ToPhys(p));
        r.actor->SetGlobalOrientation(ToPhys(q));
        // Speed is the way moved since the last recorded pose over dt: 0.5 in 0.02 seconds is 25
        // per second. With a dt of 0, as SetBodyMode passes, nothing is divided or recorded, and a
        // dead player's bodies keep the speed set before.
        if (dt != 0 && deadState)
        {
            r.actor->SetLinearVelocity(ToPhys((p - r.position) / dt));
            Ogre::Quaternion delta = q * r.orientation.Inverse();
            // The shorter way round: a sign flip of the quaternion is no rotation.
            if (delta.w < 0)
                delta = -delta;
            Ogre::Radian angle;
            Ogre::Vector3 axis;
            delta.ToAngleAxis(angle, axis);
            r.actor->SetAngularVelocity(ToPhys(axis * (angle.valueRadians() / dt)));
        }
        // Recorded only after the speeds are worked out, as those need the previous pose.
        if (dt != 0)
        {
            r.position = p;
            r.orientation = q;
        }
        if (!deadState)
        {
            r.actor->SetLinearVelocity(phys::Vec3(0, 0, 0));
            r.actor->SetAngularVelocity(phys::Vec3(0, 0, 0));
        }
    }
}

// Active bodies collide and are moved by the physics; the others are kinematic, asleep and without
// collision. A body stops being kinematic before it is woken.
void CPlayer::SetRagdollBodiesActive(bool active)
{
    for (RAGDOLL_BONE& r : ragdollBones)
    {
        if (!r.actor)
            continue;
        r.actor->SetCollisionEnabled(active);
        r.actor->SetKinematic(!active);
        if (active)
            r.actor->WakeUp(0.4f);
        else
            r.actor->PutToSleep();
    }
}

// Ends the death animation early when a body that is not exempt touches something. SetBodyMode
// clears deathAnimation and changes bodyMode, so the contacts that follow do nothing.
void CPlayer::OnRagdollContact(phys::Actor* boneActor)
{
    if (health > 0 || deathAnimation.empty() || bodyMode != BODY_ANIMATED || ragdollContactExempt.count(boneActor))
        return;
    SetBodyMode(BODY_RAGDOLL);
}

// Pushes what is left of a dead player. An animated body becomes a ragdoll first, so the same
// blast already moves it; once the body is removed, the push goes to the gibs instead.
void CPlayer::Blast(const Ogre::Vector3& centre, float speed)
{
    if (health > 0 || !std::isfinite(speed) || !std::isfinite(centre.x + centre.y + centre.z))
        return;
    if (bodyMode == BODY_ANIMATED)
        SetBodyMode(BODY_RAGDOLL);
    if (bodyMode == BODY_RAGDOLL)
    {
        for (RAGDOLL_BONE& r : ragdollBones)
        {
            if (!r.actor)
                continue;
            Ogre::Vector3 d = ToOgre(r.actor->GetGlobalPosition()) - centre;
            if (d.squaredLength() > 0)
                d.normalise();
            // Replaces the body's velocity and leaves out the vertical part of the direction: d =
            // (0.6, 0.8, 0) with a speed of 10 gives (6, 20, 0). A body exactly at the centre goes
            // straight up.
            r.actor->SetLinearVelocity(ToPhys(Ogre::Vector3(d.x * speed, 2 * speed, d.z * speed)));
        }
        return;
    }
    for (auto it = gibs.begin(); it != gibs.end();)
    {
        // The list does not keep gibs alive, so each one is locked before use. For an expired one
        // erase already returns the next position, hence no step forward in that branch.
        if (boost::shared_ptr<CGib> gib = it->lock())
        {
            gib->ApplyExplosionPush(centre, speed);
            ++it;
        }
        else
            it = gibs.erase(it);
    }
}

void CPlayer::SpawnGibs(bool cutInTwo)
{
    SetBodyMode(BODY_REMOVED);
    CGame* game = CGame::getSingletonPtr();
    if (!game)
        return;
    // The list holds this death's gibs; earlier ones that are gone leave it.
    gibs.remove_if([](const boost::weak_ptr<CGib>& gib) { return gib.expired(); });
    const int first = cutInTwo ? 6 : 0;
    const int last = cutInTwo ? 7 : 5;
    for (int part = first; part <= last; ++part)
    {
        Ogre::Vector3 v(game->random.Range(-10.0f, 10.0f), game->random.Range(-10.0f, 10.0f),
                        game->random.Range(-10.0f, 10.0f));
        // The 10 upwards makes up for the lowest random value of -10: for a player standing still
        // the vertical speed lies between 0 and 20.
        v += velocity * 0.5f + Ogre::Vector3(0, 10.0f, 0);
        CGib* gib = new CGib(part);
        gib->MatchPose(this, v);
        gib->SetColor(color);
        gib->SetVestAlpha(hasVest);
        // The gib is set up before it is handed to the game; gibs then keeps only a weak reference
        // to it.
        boost::shared_ptr<CGib> shared = boost::static_pointer_cast<CGib>(game->AddEntity(gib));
        gibs.push_back(shared);
    }
}

namespace
{
// Puts a new accessory on the player, or knocks the worn one off.
template <class T>
void Wear(CPlayer* player, boost::shared_ptr<T>& worn, bool on)
{
    // With nothing worn, taking off does nothing. Otherwise KnockOff has to come before the reset,
    // which gives up the player's own reference.
    if (!on)
    {
        if (worn)
            worn->KnockOff();
        worn.reset();
        return;
    }
    CGame* game = CGame::getSingletonPtr();
    if (worn || !game)
        return;
    worn = boost::static_pointer_cast<T>(game->AddEntity(new T()));
    worn->SetOwner(player);
}
}

// Leaves hasHelmet as it is; PlayHitReaction clears that flag itself.
void CPlayer::DropHelmet()
{
    Wear(this, helmet, false);
}

// The flag is set even when no helmet object can be made because there is no game.
void CPlayer::SetHelmet(bool on)
{
    hasHelmet = on;
    Wear(this, helmet, on);
}

void CPlayer::SetCigar(bool on)
{
    Wear(this, cigar, on);
}

// The flag is kept even without an entity to show it on, and SpawnGibs passes it on to the gibs.
void CPlayer::SetVestVisible(bool on)
{
    hasVest = on;
    ApplyVestTexture(ogreEntity, on);
}

void CPlayer::ApplyVestTexture(Ogre::Entity* entity, bool vest)
{
    if (!entity)
        return;
    for (unsigned i = 0; i < entity->getNumSubEntities(); ++i)
        CMaterialUtilities::SetMainTexture(entity->getSubEntity(i)->getMaterial(),
                                           vest ? "player_alpha_vest.png" : "player_alpha.png");
}
