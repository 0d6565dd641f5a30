// Gib.cpp: body parts with their own ragdolls, blood trails and fade.
#include "gameplay/Gib.h"

#include "app/Game.h"
#include "gameplay/Player.h"
#include "presentation/ParticleEffects.h"
#include "world/MaterialUtilities.h"

#include <OgreBone.h>
#include <OgreEntity.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneNode.h>
#include <OgreSkeletonInstance.h>
#include <OgreSubEntity.h>

namespace
{
// Turns a part number into a skinned mesh with its own ragdoll, places it where a player's bones
// are and runs it until its life ends. The constructor builds mesh, ragdoll and blood emitters
// from one table row, and the pose and push methods then work on the ragdoll bodies made there.
// MatchPose has to come before ApplyExplosionPush, because both overwrite linear velocity and the
// later call wins. Update spends the two timers: one spawns blood, the other fades the gib and
// finally removes it.
struct PART
{
    const char* mesh;
    Ogre::Vector3 direction;
    int count;
};

// Turning the X axes by 30 degrees about Z gives about (-0.87, -0.5, 0) here and (0.87, 0.5, 0)
// for the right arm.
const Ogre::Vector3 kLeftArm = Ogre::Quaternion(Ogre::Degree(30), Ogre::Vector3::UNIT_Z) * Ogre::Vector3::NEGATIVE_UNIT_X;
const Ogre::Vector3 kRightArm = Ogre::Quaternion(Ogre::Degree(30), Ogre::Vector3::UNIT_Z) * Ogre::Vector3::UNIT_X;

// Indexed by the part number. The direction is in the root bone's space, and the count goes to the
// particle call at each blood tick.
const PART kParts[8] = {
    {"parts_body.mesh", Ogre::Vector3::NEGATIVE_UNIT_X, 5},  {"parts_head.mesh", Ogre::Vector3::NEGATIVE_UNIT_X, 3},
    {"parts_leftarm.mesh", kLeftArm, 3},                     {"parts_rightarm.mesh", kRightArm, 3},
    {"parts_leftleg.mesh", Ogre::Vector3::NEGATIVE_UNIT_X, 1}, {"parts_rightleg.mesh", Ogre::Vector3::UNIT_X, 1},
    {"parts_bodyarms.mesh", Ogre::Vector3::UNIT_X, 5},       {"parts_legs.mesh", Ogre::Vector3::UNIT_X, 5},
};

// A gib's push reaches this far.
const float kPushRange = 30.0f;
}

CGib::CGib(int part) : CEntity("CGib"), part(part)
{
    CreateBody();
}

CGib::~CGib() = default;

void CGib::CreateBody()
{
    // The range test must come first, since the mesh lookup indexes kParts. An early return leaves
    // no ragdoll bodies or emitters, so the later loops have nothing to do.
    if (part < 0 || part > 7 || !GetSceneManager() ||
        !Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(kParts[part].mesh))
        return;
    CreateOgreEntity(kParts[part].mesh, true, false);
    CPlayer::CreateRagdoll(this, ragdollBones, ragdollJoints, nullptr);
    if (ogreEntity->hasSkeleton())
    {
        Ogre::SkeletonInstance* skeleton = ogreEntity->getSkeleton();
        for (unsigned short i = 0; i < skeleton->getNumBones(); ++i)
        {
            // Manual control keeps animation from moving the bones, which the ragdoll drives from
            // here on. The reset puts them in their binding pose.
            skeleton->getBone(i)->setManuallyControlled(true);
            skeleton->getBone(i)->reset();
        }
    }
    for (RAGDOLL_BONE& r : ragdollBones)
        if (r.actor)
        {
            // The bodies become dynamic and awake, so the part starts to fall without waiting for
            // a contact.
            r.actor->SetCollisionEnabled(true);
            r.actor->SetKinematic(false);
            r.actor->WakeUp(0.4f);
        }
    CreateBloodEmitters();
}

void CGib::CreateBloodEmitters()
{
    if (!ogreEntity || !ogreEntity->hasSkeleton())
        return;
    Ogre::SkeletonInstance* skeleton = ogreEntity->getSkeleton();
    Ogre::Bone* root = skeleton->getRootBones().empty() ? nullptr : skeleton->getRootBones()[0];
    // The emitters keep plain pointers into this entity's skeleton, so they are valid only as long
    // as the entity is.
    if (root)
        emitters.push_back({root, Ogre::Vector3::ZERO, kParts[part].direction, kParts[part].count});
    // Part 0 bleeds from three more places around one bone, which makes 5 + 3 * 5 = 20 for its
    // counts per tick.
    if (part == 0 && skeleton->hasBone("vertebre_5"))
    {
        Ogre::Bone* spine = skeleton->getBone("vertebre_5");
        emitters.push_back({spine, Ogre::Vector3(0.5f, -0.5f, 2), Ogre::Vector3::UNIT_Z, 5});
        emitters.push_back({spine, Ogre::Vector3(0.5f, -0.5f, -2), Ogre::Vector3::NEGATIVE_UNIT_Z, 5});
        emitters.push_back({spine, Ogre::Vector3(1.5f, -0.5f, 0), Ogre::Vector3::UNIT_X, 5});
    }
}

void CGib::MatchPose(CPlayer* player, const Ogre::Vector3& velocity)
{
    Ogre::Entity* body = player ? player->GetOgreEntity() : nullptr;
    Ogre::SceneNode* node = player ? player->GetSceneNode() : nullptr;
    if (!body || !node || !body->hasSkeleton())
        return;
    Ogre::SkeletonInstance* skeleton = body->getSkeleton();
    const Ogre::Quaternion n = node->getOrientation();
    for (RAGDOLL_BONE& r : ragdollBones)
    {
        // Bodies without a match in the player's skeleton keep the place and velocity they had.
        if (!r.actor || !r.bone || !skeleton->hasBone(r.bone->getName()))
            continue;
        Ogre::Bone* source = skeleton->getBone(r.bone->getName());
        const Ogre::Vector3 p = n * source->_getDerivedPosition() + node->getPosition();
        // Takes the stored bone orientation out of the player's bone rotation and puts the stored
        // actor orientation in. With an unturned node and the bone at its stored orientation, the
        // result is exactly actorOrientation.
        Ogre::Quaternion q = n * source->_getDerivedOrientation() * r.boneOrientation.Inverse() * r.actorOrientation;
        q.normalise();
        r.actor->SetGlobalPosition(ToPhys(p));
        r.actor->SetGlobalOrientation(ToPhys(q));
        r.actor->SetLinearVelocity(ToPhys(velocity));
        r.actor->SetAngularVelocity(phys::Vec3(0, 0, 0));
    }
    // Brings the mesh to the new pose at once instead of at the next Update.
    SyncRagdollBones();
}

void CGib::SetColor(int hue)
{
    colour = hue;
    if (ogreEntity)
        CMaterialUtilities::SetEntityHue(ogreEntity, hue);
}

void CGib::SetVestAlpha(bool value)
{
    vest = value;
    CPlayer::ApplyVestTexture(ogreEntity, value);
}

// Replaces the velocity rather than adding to it. At 15 units along X with force 100, f is 0.5 and
// the body gets (50, 100, 0). Bodies at 30 units or more are left alone.
void CGib::ApplyExplosionPush(const Ogre::Vector3& centre, float force)
{
    for (RAGDOLL_BONE& r : ragdollBones)
    {
        if (!r.actor)
            continue;
        const Ogre::Vector3 offset = ToOgre(r.actor->GetGlobalPosition()) - centre;
        const float d = offset.length();
        // A body exactly at the centre has no direction; the zero vector avoids a division by zero
        // and sends it straight up.
        const Ogre::Vector3 dir = d > 0 ? offset / d : offset;
        const float f = (kPushRange - d) / kPushRange;
        if (f > 0)
            r.actor->SetLinearVelocity(ToPhys(Ogre::Vector3(dir.x * f * force, 2 * f * force, dir.z * f * force)));
    }
}

void CGib::Update(float dt)
{
    CEntity::Update(dt);
    if (bloodTimer.Advance(dt) && sceneNode)
    {
        CParticleEffects* effects = CParticleEffects::getSingletonPtr();
        if (effects)
            for (const BLOOD_EMITTER& e : emitters)
            {
                // Offset and direction are stored relative to the bone, so they turn with it as
                // the part tumbles.
                const Ogre::Quaternion q = e.bone->_getDerivedOrientation();
                effects->SpawnGibBlood(e.count, sceneNode->_getDerivedPosition() + e.bone->_getDerivedPosition() + q * e.offset,
                                       q * e.direction);
            }
    }
    if (lifeTimer.Advance(dt))
    {
        if (CGame* game = CGame::getSingletonPtr())
            game->RemoveEntity(this);
        // Nothing below may touch the gib once it has been handed over for removal.
        return;
    }
    const float left = lifeTimer.interval - lifeTimer.elapsed;
    // In the last second the time left doubles as alpha: 4.4 s into a 5 s life gives 0.6. Clearing
    // the repeats ends the bleeding, and IsBleeding reports it.
    if (left < 1.0f)
    {
        SetAlpha(left);
        bloodTimer.repeatsLeft = 0;
    }
    SyncRagdollBones();
}
