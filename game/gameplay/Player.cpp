// Player.cpp: the player's controller, its hit reports and the entity operations the physics
// reports reach.
#include "gameplay/Player.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"

#include <OgreSceneNode.h>

CPlayer::CPlayer() : CEntity("CPlayer")
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!physics)
        return;
    phys::ControllerDesc desc;
    desc.radius = radius;
    desc.height = height - 2 * radius;
    desc.slopeLimit = 0.707f;
    desc.skinWidth = 0.1f;
    desc.stepOffset = 3.0f;
    desc.group = PLAYER;
    desc.hitReport = this;
    desc.userData = this;
    controller = physics->GetScene()->CreateController(desc);
    // The controller's actor is the player's: releasing it releases the controller.
    SetActor(controller ? controller->GetActor() : nullptr);
    SetGroup(PLAYER);
}

CPlayer::~CPlayer()
{
    // Without the physics service its scene and the controller are gone already.
    if (controller && CPhysics::getSingletonPtr())
        controller->SetHitReport(nullptr);
}

Ogre::Vector3 CPlayer::GetPosition()
{
    return controller ? ToOgre(controller->GetPosition()) : CEntity::GetPosition();
}

void CPlayer::SetPosition(const Ogre::Vector3& position)
{
    if (controller)
        controller->SetPosition(ToPhys(position));
    else
        CEntity::SetPosition(position);
    if (sceneNode)
        sceneNode->setPosition(position - Ogre::Vector3(0, height / 2, 0));
}

Ogre::Vector3 CPlayer::GetLinearVelocity()
{
    return velocity;
}

void CPlayer::SetLinearVelocity(const Ogre::Vector3& v)
{
    if (health > 0)
        velocity = v;
    else
        for (RAGDOLL_BONE& bone : ragdollBones)
            if (bone.actor)
                bone.actor->SetLinearVelocity(ToPhys(v));
}

void CPlayer::SetHidden(bool hide)
{
    CEntity::SetHidden(hide);
}

void CPlayer::SetCollisionIndex(int index)
{
    CEntity::SetCollisionIndex(index);
    groupsMask = CPhysics::GroupsMaskFromIndex(index);
    if (actor)
        actor->SetGroupsMask(groupsMask);
}

void CPlayer::OnTouchFlag(CFlag* flag)
{
    CGame* game = CGame::getSingletonPtr();
    if (game && game->GetGameMode())
        game->GetGameMode()->OnFlagTouched(this, flag);
}

void CPlayer::OnRagdollContact(phys::Actor* boneActor)
{
    // The switch to the free ragdoll belongs to the ragdoll code.
    (void)boneActor;
}

void CPlayer::OnShapeHit(const phys::ControllerShapeHit& hit)
{
    lastHitNormal = ToOgre(hit.worldNormal);
    lastHitGroup = hit.shape ? hit.shape->GetGroup() : 0;
}

void CPlayer::OnControllerHit(const phys::ControllersHit&)
{
    lastHitGroup = PLAYER;
}
