// ThrownWeapons.h: the banana cocktail (a fused bomb lit in the hand) and the coco flash (a flash
// grenade). A press winds up for 0.44 s before the throw; primary throws hard, secondary soft.
#pragma once

#include "app/IntervalTimer.h"
#include "gameplay/Weapon.h"

class CFuseEffect;

class CProjectile;

// What both thrown weapons share: the wind-up, the throw from the right hand, the reload sound,
// the weapon hidden from the release until the reload shows a fresh one.
class CThrownWeapon : public CWeapon
{
public:
    CThrownWeapon(WEAPON_TYPE type, int reloadSound, int pickupSound);

    bool CanSecondaryFire() override { return CanFire(); }
    bool StartReload() override;
    void FinishReload() override;
    int GetPickupSoundEvent() override { return pickupSound; }
    bool IsThrowPending() const override { return throwTimer.repeatsLeft != 0; }

protected:
    void StartThrow(bool hard);
    // The projectile leaves the right hand along the aim, raised, at the throw speed with half
    // the holder's velocity; it bursts on impact after a hard throw.
    void Throw(CPlayer& holder, CProjectile* projectile);
    // After every release: hidden, a round spent, the slot emptied with the last round.
    void FinishRelease();

    bool throwHard = false;
    IntervalTimer throwTimer{0.44f, 0, false};

private:
    int reloadSound;
    int pickupSound;
};

class CCocoFlashWeapon : public CThrownWeapon
{
public:
    CCocoFlashWeapon();

    void Update(float dt) override;
    void PrimaryFire() override;
    void SecondaryFire() override;

private:
    void Release();
};

class CCocktailWeapon : public CThrownWeapon
{
public:
    CCocktailWeapon();
    ~CCocktailWeapon() override;

    void Update(float dt) override;
    void SetHidden(bool hide) override;
    void PrimaryFire() override;
    void SecondaryFire() override;
    void FinishReload() override;
    float GetFireInterval(bool secondary) override;
    void Drop() override;
    void AddAmmo(int clipRounds, int reserveRounds) override;
    Ogre::Vector3 GetMuzzleOffset(bool leftHand) override;
    // Bit 0 the fuse is lit, bit 1 a throw is pending.
    void SetSyncState(int state) override;
    int GetSyncState() override;
    bool IsFuseLit() const override { return fuseLit; }
    float GetFuseElapsed() const { return fuseTimer.elapsed; }
    const boost::shared_ptr<CFuseEffect>& GetFuseEffect() const { return fuseEffect; }

private:
    void Fire(bool hard);
    void LightFuse();
    void StopFuse();
    void Release(bool fuseBurntOut);
    // The fuse left, 1 fresh to 0 burnt down.
    float FuseLeft() const;
    bool IsCurrent() const;

    IntervalTimer fuseTimer{5.0f, 0, false};
    bool fuseLit = false;
    boost::shared_ptr<CFuseEffect> fuseEffect;
};
