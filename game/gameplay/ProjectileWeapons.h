// ProjectileWeapons.h: the rocket launcher, and the shock rifle with its beam (primary) and its
// ball (secondary), which a later beam sets off.
#pragma once

#include "gameplay/Weapon.h"

class CProjectile;

// What a shock beam marks where it ends: nothing, the world, a player.
enum SHOCK_BEAM_HIT
{
    BEAM_HIT_NOTHING = 0,
    BEAM_HIT_WORLD = 1,
    BEAM_HIT_PLAYER = 2
};

// The beam's effects; the firing side calls it, and a client's handler of the beam message.
void ShowShockBeam(int kind, const Ogre::Vector3& start, const Ogre::Vector3& end, const Ogre::Vector3& normal);

// Launches a projectile from the holder's muzzle along the aim, with 0.75 of the holder's
// forward speed added; never from behind a wall the holder stands against.
void LaunchProjectile(CWeapon& weapon, CPlayer& holder, CProjectile* projectile, float speed);

class CRocketLauncher : public CWeapon
{
public:
    CRocketLauncher();

    void PrimaryFire() override;
    bool StartReload() override;
    Ogre::Vector3 GetMuzzleOffset(bool) override { return Ogre::Vector3(-3.3f, 0.44f, -1.2f); }
    int GetPickupSoundEvent() override { return 49; }

    float rocketSpeed = 65.0f;
};

class CShockRifle : public CWeapon
{
public:
    CShockRifle();

    void Update(float dt) override;
    bool CanSecondaryFire() override { return CanFire(); }
    void PrimaryFire() override;
    void SecondaryFire() override;
    float GetFireInterval(bool secondary) override { return secondary ? altFireInterval : fireInterval; }
    Ogre::Vector3 GetMuzzleOffset(bool) override { return Ogre::Vector3(-3.0f, 0.0f, 0.09f); }
    int GetPickupSoundEvent() override { return 55; }

    float altFireInterval = 0.7f;
    float ballSpeed = 30.0f;

private:
    void PlayFireAnimation();
};
