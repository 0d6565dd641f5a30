// PlayerAnimation.cpp: the three animation layers, the upper-body twist, hit reactions, body
// modes and the bone queries that weapons, accessories and ragdolls use.
#include "gameplay/Player.h"

#include "app/Game.h"
#include "gameplay/Accessory.h"
#include "gameplay/GameMode.h"
#include "gameplay/Katana.h"
#include "network/Network.h"
#include "presentation/Decal.h"
#include "presentation/Sound.h"

#include <OgreAnimationState.h>
#include <OgreBone.h>
#include <OgreEntity.h>
#include <OgreSceneNode.h>
#include <OgreSkeletonInstance.h>

#include <cmath>

namespace
{
const char* const kOneShotNames[] = {
    "attackkatana", "fireshotgun", "firerl", "fireshock", "lightcocktail", "throwcocktail", "reloadmg1hand",
    "reloadmg2hand", "reloadshotgunstart", "reloadshotgunmiddle", "reloadshotgunend", "reloadrl",
    "blockkatana1", "blockkatana2", "hitfrontleft", "hitfrontright", "land", "smokecocktail"};
// Blood decals of one hit at most: the count follows the amount a server may send.
const int kMaxBloodDecals = 8;

void PlaySound(int event, const Ogre::Vector3& position, float volume)
{
    if (CSound* sound = CSound::getSingletonPtr())
        sound->PlayEvent3D(event, position, Ogre::Vector3::ZERO, volume);
}

// Gives 0 without a game, so callers that compare with 0.5 take their first choice.
float Random()
{
    CGame* game = CGame::getSingletonPtr();
    return game ? game->random.Unit() : 0.0f;
}

bool Ended(Ogre::AnimationState* state)
{
    return state->getTimePosition() >= state->getLength();
}
}

// Cumulative blending adds the enabled animations on top of each other, which lets the layers work
// together. animationStates holds plain pointers to states the entity owns, so this must run again
// if the entity is replaced.
void CPlayer::SetUpAnimations()
{
    if (!ogreEntity || !ogreEntity->hasSkeleton())
        return;
    Ogre::SkeletonInstance* skeleton = ogreEntity->getSkeleton();
    skeleton->setBlendMode(Ogre::ANIMBLEND_CUMULATIVE);
    if (ogreEntity->hasAnimationState("jump"))
        ogreEntity->getAnimationState("jump")->setLoop(false);
    EnablePoseDials();
    skeleton->optimiseAllAnimations(false);
    animationStates.clear();
    if (ogreEntity->getAllAnimationStates())
        for (auto& entry : ogreEntity->getAllAnimationStates()->getAnimationStates())
            animationStates.push_back(entry.second);
    if (skeleton->hasBone("vertebre_1"))
        spineInitial = skeleton->getBone("vertebre_1")->getInitialOrientation();
    // Poses are taken by the step itself: the dedicated server never renders.
    PoseSkeleton();
}

// The two dials are not played: UpdateAnimation picks their pose by setting the time position.
// Looping is off because a looping state set to its full length wraps to 0, the opposite end of
// the dial. SetBodyMode calls this again, since leaving the animated mode turns every state off.
void CPlayer::EnablePoseDials()
{
    for (const char* dial : {"WeaponRotation", "WeaponElevation"})
        if (ogreEntity && ogreEntity->hasAnimationState(dial))
        {
            Ogre::AnimationState* state = ogreEntity->getAnimationState(dial);
            state->setEnabled(true);
            state->setWeight(1);
            state->setLoop(false);
        }
}

void CPlayer::PoseSkeleton()
{
    if (!ogreEntity || !ogreEntity->hasSkeleton() || !ogreEntity->getAllAnimationStates())
        return;
    // The hand-turned spine is set before each posing; the animations add to it.
    Ogre::SkeletonInstance* skeleton = ogreEntity->getSkeleton();
    // Applying the states first resets the bones, except manually controlled ones, so the spine's
    // turn survives. The transforms are updated at once because the bone queries below read
    // derived positions.
    skeleton->setAnimationState(*ogreEntity->getAllAnimationStates());
    skeleton->_updateTransforms();
}

void CPlayer::UpdateAnimation(float dt)
{
    if (!ogreEntity || !ogreEntity->getAllAnimationStates())
        return;
    // In the air the speed counts as zero, so the running legs freeze. On the ground a speed of 20
    // plays them at 1.6 times their normal rate.
    const float s = (collisionFlags & phys::COLLISION_DOWN) ? std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z)
                                                            : 0.0f;
    const WeaponPtr weapon = GetCurrentWeapon();
    // The entity's states never change after set-up: walked from the list made then.
    for (Ogre::AnimationState* state : animationStates)
    {
        const std::string& n = state->getAnimationName();
        const bool legs = (n == "run" || n == "reverse") && n == legsAnimation;
        const float before = legs ? state->getTimePosition() : 0.0f;
        float amount = dt;
        if (n == "run" || n == "reverse" || n == "holdcocktail")
            amount = dt * s * 0.08f;
        else if (n == "firemg1hand")
            amount = dt * 1.25f;
        else if (n == "reloadrl")
            amount = dt * 2.0f;
        if (n == "WeaponRotation")
        {
            const float correction = weapon ? weapon->GetAimCorrection() : 0.0f;
            state->setTimePosition(Ogre::Radian(correction).valueDegrees() / 90.0f);
            continue;
        }
        if (n == "WeaponElevation")
        {
            // A pitch of -90 degrees gives 0, a level aim 0.5 and 90 degrees gives 1.
            state->setTimePosition(Ogre::Radian(pitch).valueDegrees() / 180.0f + 0.5f);
            continue;
        }
        state->addTime(amount);
        if (legs)
        {
            // A print is left in the step whose time crosses 0.25 or 0.75: going from 0.24 to 0.26
            // leaves one, standing still leaves none. Running backwards swaps the feet.
            const float after = state->getTimePosition();
            const int first = n == "run" ? 0 : 1;
            if (before < 0.25f && after >= 0.25f)
                LeaveFootprint(first);
            if (before < 0.75f && after >= 0.75f)
                LeaveFootprint(1 - first);
        }
        // Other methods start a one-shot by putting its name in the set; its state is rewound and
        // enabled here on the next step. Adding a name whose state still plays does not restart
        // it.
        if (oneShotAnimations.count(n))
        {
            if (!state->getEnabled())
            {
                state->setEnabled(true);
                state->setWeight(0);
                state->setLoop(false);
                state->setTimePosition(0);
            }
            const bool shellStep = (n == "reloadshotgunstart" || n == "reloadshotgunmiddle") && Ended(state);
            if (shellStep && weapon && currentWeapon == SHOTGUN && weapon->IsReloading())
            {
                // A shell goes in when a start or middle clip ends, before the next clip is
                // picked, as that choice depends on the new counts. A middle clip with room and
                // reserve left gets no next name and plays again. The change is made at full
                // weight, with no blend.
                if (weapon->GetClip() < weapon->GetClipSize() && weapon->GetReserve() > 0)
                    weapon->LoadShell();
                std::string next;
                if (weapon->GetClip() >= weapon->GetClipSize() || weapon->GetReserve() <= 0 ||
                    weapon->IsStopRequested())
                    next = "reloadshotgunend";
                else if (n == "reloadshotgunstart")
                    next = "reloadshotgunmiddle";
                if (!next.empty())
                {
                    state->setEnabled(false);
                    oneShotAnimations.erase(n);
                    oneShotAnimations.insert(next);
                    if (!ogreEntity->hasAnimationState(next))
                        continue;
                    state = ogreEntity->getAnimationState(next);
                }
                state->setEnabled(true);
                state->setWeight(1);
                state->setLoop(false);
                state->setTimePosition(0);
                continue;
            }
            if (Ended(state))
            {
                // A finished one-shot fades out: with a blend time of 0.1 and a dt of 0.02 it
                // loses a fifth of its full weight per step, and it leaves the set once the weight
                // is below zero.
                state->setWeight(state->getWeight() - dt / oneShotBlendTime);
                if (state->getWeight() < 0)
                {
                    state->setEnabled(false);
                    state->setWeight(0);
                    oneShotAnimations.erase(n);
                    // The swing's blur goes with the swing.
                    if (n == "attackkatana")
                        if (auto katana = boost::dynamic_pointer_cast<CKatana>(weapons[KATANA]))
                            katana->SetSwingMeshVisible(false);
                }
            }
            else
                state->setWeight(std::min(1.0f, state->getWeight() + dt / oneShotBlendTime));
            continue;
        }
        if (n == legsAnimation || n == weaponAnimation)
        {
            if (!state->getEnabled())
            {
                state->setEnabled(true);
                state->setWeight(0);
            }
            state->setWeight(std::min(1.0f, state->getWeight() + dt / blendTime));
        }
        else if (!deathAnimation.empty() && n == deathAnimation)
        {
            if (!state->getEnabled())
            {
                state->setEnabled(true);
                state->setWeight(0);
                state->setLoop(false);
                state->setTimePosition(0);
            }
            if (Ended(state))
            {
                // SetBodyMode hands the last pose to the ragdoll, turns all states off and clears
                // deathAnimation. The walk has to stop after it, or the states still to come could
                // be blended in again on a ragdoll.
                state->setEnabled(false);
                SetBodyMode(BODY_RAGDOLL);
                state->setWeight(0);
                return;
            }
            state->setWeight(std::min(1.0f, state->getWeight() + dt / blendTime));
        }
        else if (state->getEnabled())
        {
            state->setWeight(state->getWeight() - dt / blendTime);
            if (state->getWeight() < 0)
            {
                state->setEnabled(false);
                state->setWeight(0);
            }
        }
    }
}

// Turns the difference between aim and movement into a twist within 45 degrees and a flag for
// running backwards. Each half turn taken off flips the flag: 170 degrees becomes -10 with k = -1,
// so backwards, while 60 stays forwards and is cut to 45.
void CPlayer::UpdateTwist(float dt)
{
    // Bounded: the angles are wrapped first, so at most two half turns are taken off.
    float a = Ogre::Radian(WrapAngle(WrapAngle(yaw) - WrapAngle(moveYaw))).valueDegrees();
    int k = 0;
    while (a >= 90.0f)
    {
        a -= 180.0f;
        --k;
    }
    while (a <= -90.0f)
    {
        a += 180.0f;
        ++k;
    }
    a = Ogre::Math::Clamp(a, -45.0f, 45.0f);
    // k can be negative, and so can a remainder in C++; the added twos bring the result to 0 or 1.
    runningBackwards = ((k + 2) % 2 + 2) % 2;
    if (runningBackwards != prevRunningBackwards)
        twistTimer = 0.2f;
    // Closes the gap in even steps until the timer runs out: with a dt of 0.05 the shares are 1/4,
    // 1/3, 1/2 and then 1. When the running direction has not just flipped, the twist takes its
    // target at once.
    const float o = twistTimer > dt ? dt / twistTimer : 1.0f;
    const float target = Ogre::Degree(a).valueRadians();
    twist += (target - twist) * o;
    prevRunningBackwards = runningBackwards;
    twistTimer = std::max(0.0f, twistTimer - dt);
}

void CPlayer::Land(float speed)
{
    oneShotAnimations.insert("land");
    PlayFootstep(std::min(speed / 50.0f, 1.0f));
    LeaveFootprint(2);
    // The leg clips are set on the first footprint mark. UpdateAnimation needs a time below 0.25
    // to leave that print, so it does not add one to the print made here.
    if (ogreEntity)
        for (const char* n : {"run", "reverse"})
            if (ogreEntity->hasAnimationState(n))
                ogreEntity->getAnimationState(n)->setTimePosition(0.25f);
}

void CPlayer::PlayBlockAnimation(int damageType)
{
    oneShotAnimations.insert(Random() < 0.5f ? "blockkatana1" : "blockkatana2");
    fireCooldown += 0.1f;
    PlaySound(damageType == DAMAGE_SHOCK_RIFLE ? 16 : 15, GetPosition(), 1.0f);
}

// From 50 up the helmet comes off and the body plays a hit. Up to 30, blood depends on a roll
// between 0 and 20: an amount of 10 can fail, 25 beats every roll. The decal count is amount / 30
// in whole numbers, at least 1 and at most 8, so 100 gives 3.
void CPlayer::PlayHitReaction(int amount, int)
{
    if (amount >= 50)
    {
        hasHelmet = false;
        DropHelmet();
        oneShotAnimations.insert(Random() < 0.5f ? "hitfrontleft" : "hitfrontright");
    }
    if (amount <= 30)
    {
        CGame* game = CGame::getSingletonPtr();
        const float r = game ? game->random.Range(0.0f, 20.0f) : 0.0f;
        if (float(amount) <= r)
            return;
    }
    const int count = std::min(kMaxBloodDecals, std::max(1, amount / 30));
    ScatterDecals(RandomBloodDecalType(1), GetPosition(), 10.0f, count, 30.0f, Ogre::Vector3::NEGATIVE_UNIT_Y, 0.0f,
                  true);
}

// Only takes the names out of the set. Their states are still enabled, and UpdateAnimation then
// fades them out over blendTime.
void CPlayer::StopReloadAnimation(int weaponType)
{
    switch (weaponType)
    {
    case MACHINE_GUN:
        oneShotAnimations.erase("reloadmg2hand");
        oneShotAnimations.erase("reloadmg1hand");
        break;
    case SHOTGUN:
        oneShotAnimations.erase("reloadshotgunstart");
        oneShotAnimations.erase("reloadshotgunmiddle");
        oneShotAnimations.erase("reloadshotgunend");
        break;
    case ROCKET_LAUNCHER: oneShotAnimations.erase("reloadrl"); break;
    default: break;
    }
}

void CPlayer::SetBodyMode(int mode)
{
    if (mode < BODY_ANIMATED || mode > BODY_REMOVED)
        return;
    // The ragdoll takes its pose first, while the bones still hold the animated one; the loop
    // below resets them. With a dt of 0 no speed is worked out from this extra call.
    if (mode == BODY_RAGDOLL)
        PoseRagdollFromBones(0.0f);
    bodyMode = mode;
    SetInScene(mode != BODY_REMOVED);
    if (ogreEntity && ogreEntity->hasSkeleton())
    {
        Ogre::SkeletonInstance* skeleton = ogreEntity->getSkeleton();
        for (unsigned short i = 0; i < skeleton->getNumBones(); ++i)
        {
            Ogre::Bone* bone = skeleton->getBone(i);
            bone->setManuallyControlled(mode == BODY_RAGDOLL);
            if (mode == BODY_RAGDOLL)
                bone->reset();
        }
        if (mode != BODY_ANIMATED)
        {
            if (ogreEntity->getAllAnimationStates())
                for (auto& entry : ogreEntity->getAllAnimationStates()->getAnimationStates())
                {
                    entry.second->setEnabled(false);
                    entry.second->setWeight(0);
                }
            deathAnimation.clear();
        }
        else
        {
            // The loop above took manual control away from every bone. The spine needs it back, or
            // the next posing would reset its turn.
            if (skeleton->hasBone("vertebre_1"))
                skeleton->getBone("vertebre_1")->setManuallyControlled(true);
            EnablePoseDials();
        }
    }
    else if (mode != BODY_ANIMATED)
        deathAnimation.clear();
    // Comes last, so that the bodies start to move only from the pose set above.
    SetRagdollBodiesActive(mode == BODY_RAGDOLL);
}

// Without a node, skeleton or bone the caller gets the feet position and the node's orientation,
// or no turn if there is no node. Bone transforms are relative to the node and as fresh as the
// skeleton's last update.
void CPlayer::GetBoneWorldTransform(const std::string& boneName, Ogre::Vector3& position, Ogre::Quaternion& orientation)
{
    position = GetFeetPosition();
    orientation = sceneNode ? sceneNode->getOrientation() : Ogre::Quaternion::IDENTITY;
    if (!sceneNode || !ogreEntity || !ogreEntity->hasSkeleton() || !ogreEntity->getSkeleton()->hasBone(boneName))
        return;
    Ogre::Bone* bone = ogreEntity->getSkeleton()->getBone(boneName);
    const Ogre::Quaternion n = sceneNode->getOrientation();
    position = n * bone->_getDerivedPosition() + sceneNode->getPosition();
    orientation = n * bone->_getDerivedOrientation();
}

void CPlayer::GetHandTransform(bool left, Ogre::Vector3& position, Ogre::Quaternion& orientation)
{
    GetBoneWorldTransform(left ? "poignet_gauche" : "poignet_droite", position, orientation);
    // Multiplied on the right, so the half turn is about the hand's own X axis.
    if (!left)
        orientation = orientation * Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_X);
}

bool CPlayer::HasBone(Ogre::Skeleton* skeleton, const std::string& boneName)
{
    return skeleton && skeleton->hasBone(boneName);
}

Ogre::Vector3 CPlayer::GetBoneDerivedPosition(Ogre::Skeleton* skeleton, const std::string& boneName)
{
    if (!HasBone(skeleton, boneName))
        return Ogre::Vector3::ZERO;
    return skeleton->getBone(boneName)->_getDerivedPosition();
}

// In ragdoll mode the bones take their pose from the bodies first, before the katana's trail is
// updated. The minimap dot is updated for a hidden player too, unlike lighting and shadow.
void CPlayer::SyncFromPhysics()
{
    if (bodyMode == BODY_RAGDOLL)
        SyncRagdollBones();
    UpdateMiniMapDot();
    if (!hidden)
    {
        if (chatIcon || chatIconExists)
        {
            // The billboard sits over the head (placed by the effects with the icon's media).
        }
        UpdateLighting();
        PlaceBlobShadow();
    }
    // The katana's trail follows its blade, held or not.
    if (auto katana = boost::dynamic_pointer_cast<CKatana>(weapons[KATANA]))
        katana->UpdateTrail();
}
