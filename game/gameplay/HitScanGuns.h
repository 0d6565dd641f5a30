// HitScanGuns.h: the machine gun (single or a dual pair) and the shotgun, which hit along rays.
#pragma once

#include "gameplay/Weapon.h"

#include <map>
#include <vector>

class CMuzzleEffect;

// What one round or pellet met.
struct SHOT_RESULT
{
    Ogre::Vector3 end = Ogre::Vector3::ZERO;   // where its tracer ends
    CPlayer* victim = nullptr;                  // struck and not blocking
    CPlayer* blocker = nullptr;                 // struck and blocking
    bool hit = false;                           // met a shape
};

// One hit-scan ray from the muzzle along the direction for the holder: blood, impacts, decals
// and the tracer; damage is dealt by the caller through the result. Players who already blocked
// a pellet of the same blast block the rest of it.
SHOT_RESULT TraceShot(CPlayer* holder, int weaponType, const Ogre::Vector3& muzzle, const Ogre::Vector3& direction,
                      int bloodCount, float smokeAlpha, const std::vector<CPlayer*>* blockers = nullptr);
// The direction turned off d by the angle in a random direction about it (the gameplay draw).
Ogre::Vector3 DeviateDirection(const Ogre::Vector3& d, float degrees);

class CMachineGun : public CWeapon
{
public:
    CMachineGun();

    void Update(float dt) override;
    void PrimaryFire() override;
    bool StartReload() override;
    void AddAmmo(int clipRounds, int reserveRounds) override;
    void SetDual(bool on) override;
    Ogre::Vector3 GetMuzzleOffset(bool leftHand) override;
    float GetAimCorrection() override;
    bool CanTakeAmmo() override;
    int GetPickupSoundEvent() override { return 29; }

    // The next round leaves from the left gun.
    bool IsLeftHandNext() const { return leftHand; }

private:
    bool leftHand = false;
    boost::shared_ptr<CMuzzleEffect> muzzleEffect;
};

class CShotgun : public CWeapon
{
public:
    CShotgun();

    void Update(float dt) override;
    bool CanFire() override { return clip > 0 && !reloading; }
    void PrimaryFire() override;
    bool StartReload() override;
    bool CancelReload() override;
    void FinishReload() override {}
    Ogre::Vector3 GetMuzzleOffset(bool leftHand) override;
    int GetPickupSoundEvent() override { return 58; }
    // One shell from the reserve into the clip (the holder's reload animation asks); nothing
    // with a full clip. The last shell ends the reload half a second later.
    void LoadShell() override;
    bool IsStopRequested() override { return stopAfterShell; }

private:
    void TracePellet(const Ogre::Vector3& muzzle, const Ogre::Vector3& direction);

    boost::shared_ptr<CMuzzleEffect> muzzleEffect;
    // Summed damage of the shot being fired, victims in the order their first pellet struck.
    std::vector<std::pair<CPlayer*, int>> pelletDamage;
    std::vector<CPlayer*> blockers;
    bool stopAfterShell = false;
};
