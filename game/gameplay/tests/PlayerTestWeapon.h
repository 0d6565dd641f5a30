// A small weapon for the player's side: fires while its clip holds rounds, reloads from its
// reserve, and records what the player asked of it.
#pragma once

#include "gameplay/Physics.h"
#include "gameplay/Weapon.h"

#include <OgreEntity.h>
#include <OgreResourceGroupManager.h>

#include <string>
#include <vector>

// The overrides the player drives push a word onto `calls`, so a test can check both that
// something was asked and, through `calls.back()`, that nothing else was asked after it.
// Ammunition is plain counting in the base's `clip` and `reserve`; time plays no part, so a reload
// goes on until LoadShell or CancelReload ends it.
class TestWeapon : public CWeapon
{
public:
    explicit TestWeapon(WEAPON_TYPE type, int clipRounds = 5, int reserveRounds = 10, int clipCapacity = 5)
        : CWeapon(type)
    {
        clip = clipRounds;
        reserve = reserveRounds;
        clipSize = clipCapacity;
        maxReserve = 20;
        fireInterval = 0.3f;
    }
    // Lying on the ground at the position as a pick-up box, with a second gun beside it when
    // asked; the machine gun's mesh when `mesh` is set.
    void LayDown(const Ogre::Vector3& position, bool secondGun, const char* mesh = nullptr)
    {
        CPhysics* physics = CPhysics::getSingletonPtr();
        // Without the mesh resource the weapon still gets its box below, so it can be touched
        // where no media is loaded.
        if (mesh && Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(mesh))
            CreateOgreEntity(mesh, true, false);
        SetActor(Box(physics, position));
        if (secondGun)
        {
            subWeapon.reset(new CSubWeapon(this));
            // The boxes are 1 unit wide and 0.5 apart, so they overlap and a player standing on
            // one touches both.
            subWeapon->SetActor(Box(physics, position + Ogre::Vector3(0.5f, 0, 0)));
        }
    }
    static phys::Actor* Box(CPhysics* physics, const Ogre::Vector3& position)
    {
        phys::ActorDesc desc;
        desc.shape.type = phys::SHAPE_BOX;
        desc.shape.halfExtents = phys::Vec3(0.5f, 0.5f, 0.5f);
        desc.density = 1.0f;
        desc.group = PICKUP;
        desc.pose.position = ToPhys(position);
        return physics->GetScene()->CreateActor(desc);
    }
    // Lies and reloads as the test drives it: no ground lifetime, no reload countdown.
    void Update(float) override {}
    bool CanFire() override { return clip > 0 && !reloading; }
    bool CanSecondaryFire() override { return secondaryAllowed; }
    void PrimaryFire() override
    {
        calls.push_back("fire");
        // The word is recorded even on an empty clip; the test above keeps the count from going
        // below zero.
        if (clip > 0)
            --clip;
    }
    void SecondaryFire() override { calls.push_back("altfire"); }
    bool StartReload() override
    {
        // A refused reload returns before anything is recorded, so "reload" in `calls` means one
        // that was accepted.
        if (reloading || clip == clipSize || reserve == 0)
            return false;
        calls.push_back("reload");
        reloading = true;
        return true;
    }
    bool CancelReload() override
    {
        calls.push_back("cancel");
        reloading = false;
        return true;
    }
    void LoadShell() override
    {
        calls.push_back("shell");
        // Moves one round and needs a round in the reserve, which StartReload has checked. With
        // clip 3 and reserve 1 it ends at 4 and 0, and the reload stops short of a full clip
        // because nothing is left.
        ++clip;
        --reserve;
        if (clip >= clipSize || reserve == 0)
            reloading = false;
    }
    bool CanBePickedUp() override { return pickable && GetOwner() == nullptr; }
    bool CanTakeAmmo() override { return reserve < maxReserve; }
    void AddAmmo(int c, int r) override
    {
        calls.push_back("ammo");
        // Both counts of the other weapon go to the reserve and the clip stays as it is: reserve 5
        // with 5 and 5 becomes 15, and the same again would be 25 but stops at `maxReserve`, 20.
        reserve = std::min(maxReserve, reserve + c + r);
    }
    void Drop() override
    {
        calls.push_back("drop");
        owner.reset();
    }
    void PickUp(CPlayer* player) override
    {
        calls.push_back("pickup");
        CWeapon::PickUp(player);
        // A held weapon must not be touched again as a pick-up, so the boxes of both guns stop
        // colliding.
        SetCollisionEnabled(false);
        if (subWeapon)
            subWeapon->SetCollisionEnabled(false);
    }
    int GetPickupSoundEvent() override { return 29; }
    void AttachToHands() override
    {
        calls.push_back("attach");
        CWeapon::AttachToHands();
    }
    void DetachFromHands() override
    {
        calls.push_back("detach");
        CWeapon::DetachFromHands();
    }
    void SetReloading(bool value) { reloading = value; }
    void SetClip(int value) { clip = value; }
    void SetReserve(int value) { reserve = value; }

    bool secondaryAllowed = true;
    bool pickable = true;
    std::vector<std::string> calls;
};
