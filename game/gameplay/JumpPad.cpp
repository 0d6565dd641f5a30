// JumpPad.cpp: the pad's trigger and its launch.
#include "gameplay/JumpPad.h"

#include "gameplay/Player.h"
#include "gameplay/Projectile.h"

namespace
{
// Launch vectors by power, before the pad's turn, units per second.
const Ogre::Vector3 LAUNCH_VECTORS[3] = {Ogre::Vector3(0, 90, -5), Ogre::Vector3(0, 70, -30), Ogre::Vector3(0, 50, -60)};
}

CJumpPad::CJumpPad(const BLOCK_TYPE& type, const Ogre::Vector3& position, int rot, int launchPower)
    : CBlock(type.mesh, type, position, rot, false, false, 0), power(launchPower)
{
    CreateTrigger();
}

CJumpPad::~CJumpPad()
{
    trigger.reset();
}

Ogre::Vector3 CJumpPad::GetLaunchVector(int power)
{
    return power >= 0 && power < 3 ? LAUNCH_VECTORS[power] : Ogre::Vector3::ZERO;
}

void CJumpPad::CreateTrigger()
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    // The offset turns with the block, so the box stays over the same part of a rotated pad.
    // Without a physics instance the trigger stays empty.
    if (physics)
        trigger = physics->CreateTriggerBox(Ogre::Vector3(4, 1, 4),
                                            GetPosition() + BlockRotation(rotation) * Ogre::Vector3(5, 1, 5), this);
}

void CJumpPad::Launch(CEntity* entity)
{
    CCocktailProjectile* cocktail = dynamic_cast<CCocktailProjectile*>(entity);
    // A cocktail set to explode on impact is not launched.
    bool accepted = (cocktail && !cocktail->explodeOnImpact) || dynamic_cast<CPlayer*>(entity) ||
                    dynamic_cast<CCocoFlashProjectile*>(entity);
    if (!accepted)
        return;
    Ogre::Vector3 launch = BlockRotation(rotation) * GetLaunchVector(power);
    Ogre::Vector3 v = entity->GetLinearVelocity();
    // The vertical speed is dropped, so a fall does not weaken the launch, and a fifth of the
    // horizontal speed is kept: with a turned launch vector of (0, 90, -5), an entity moving at
    // (10, -40, 0) leaves at (2, 90, -5).
    entity->SetLinearVelocity(Ogre::Vector3(0.2f * v.x, 0, 0.2f * v.z) + launch);
}
