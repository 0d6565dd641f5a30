// Player.h: the player body on a capsule character controller (the part the physics reports use).
#pragma once

#include "gameplay/Entity.h"

class CFlag;

// A player: an entity registered as "CPlayer" whose controller's actor carries it as user data.
class CPlayer : public CEntity, public phys::ControllerHitReport
{
public:
    CPlayer();
    ~CPlayer() override;

    Ogre::Vector3 GetPosition() override;
    void SetPosition(const Ogre::Vector3& position) override;
    Ogre::Vector3 GetLinearVelocity() override;
    void SetLinearVelocity(const Ogre::Vector3& v) override;
    void SetHidden(bool hide) override;
    void SetCollisionIndex(int index) override;

    virtual void OnTouchFlag(CFlag* flag);
    // A ragdoll bone touched world geometry.
    void OnRagdollContact(phys::Actor* boneActor);

    void OnShapeHit(const phys::ControllerShapeHit& hit) override;
    void OnControllerHit(const phys::ControllersHit& hit) override;

    phys::Controller* GetController() const { return controller; }
    const phys::GroupsMask& GetGroupsMask() const { return groupsMask; }

    int health = 0;
    int team = 3;
    Ogre::Vector3 velocity = Ogre::Vector3::ZERO;
    unsigned collisionFlags = 0;
    Ogre::Vector3 lastHitNormal = Ogre::Vector3::ZERO;
    int lastHitGroup = 0;
    float height = 8.0f;
    float radius = 2.5f;

    // Walking collides with world geometry, no-walk columns and other players.
    static const uint32_t walkGroups = (1u << WORLD) | (1u << NO_WALK) | (1u << PLAYER);

private:
    phys::Controller* controller = nullptr;
    phys::GroupsMask groupsMask;
};
