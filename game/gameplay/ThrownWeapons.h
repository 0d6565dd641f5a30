// ThrownWeapons.h: the banana cocktail (a fused bomb lit in the hand) and the coco flash (a flash
// grenade). A press winds up for 0.44 s before the throw; primary throws hard, secondary soft.
#pragma once

#include "app/IntervalTimer.h"
#include "gameplay/Weapon.h"

class CFuseEffect;

class CCocoFlashWeapon : public CWeapon
{
public:
    CCocoFlashWeapon();

    void Update(float dt) override;
    bool CanSecondaryFire() override { return CanFire(); }
    void PrimaryFire() override;
    void SecondaryFire() override;
    bool StartReload() override;
    void FinishReload() override;
    int GetPickupSoundEvent() override { return 12; }
    bool IsThrowPending() const override { return throwTimer.repeatsLeft != 0; }

private:
    void StartThrow(bool hard);
    void Release();

    bool throwHard = false;
    IntervalTimer throwTimer{0.44f, 0, false};
};

class CCocktailWeapon : public CWeapon
{
public:
    CCocktailWeapon();
    ~CCocktailWeapon() override;

    void Update(float dt) override;
    void SetHidden(bool hide) override;
    bool CanSecondaryFire() override { return CanFire(); }
    void PrimaryFire() override;
    void SecondaryFire() override;
    bool StartReload() override;
    void FinishReload() override;
    float GetFireInterval(bool secondary) override;
    void Drop() override;
    void AddAmmo(int clipRounds, int reserveRounds) override;
    Ogre::Vector3 GetMuzzleOffset(bool leftHand) override;
    int GetPickupSoundEvent() override { return 5; }
    // Bit 0 the fuse is lit, bit 1 a throw is pending.
    void SetSyncState(int state) override;
    int GetSyncState() override;
    bool IsFuseLit() const override { return fuseLit; }
    bool IsThrowPending() const override { return throwTimer.repeatsLeft != 0; }
    float GetFuseElapsed() const { return fuseTimer.elapsed; }
    const boost::shared_ptr<CFuseEffect>& GetFuseEffect() const { return fuseEffect; }

private:
    void Fire(bool hard);
    void LightFuse();
    void StopFuse();
    void StartThrow(bool hard);
    void Release(bool fuseBurntOut);
    // The fuse left, 1 fresh to 0 burnt down.
    float FuseLeft() const;
    bool IsCurrent() const;

    IntervalTimer throwTimer{0.44f, 0, false};
    IntervalTimer fuseTimer{5.0f, 0, false};
    bool fuseLit = false;
    bool throwHard = false;
    boost::shared_ptr<CFuseEffect> fuseEffect;
};
