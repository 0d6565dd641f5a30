// Accessory.h: small props a player wears on a bone - the helmet and the cigar - that fall off
// as loose bodies and vanish.
#pragma once

#include "app/IntervalTimer.h"
#include "gameplay/Entity.h"

#include <boost/weak_ptr.hpp>

class CPlayer;

// Registered as "CAccessory". Worn: hangs on the owner's bone, no collision. Knocked off: a free
// box that lies 2 s, fading during the last, then removes itself.
class CAccessory : public CEntity
{
public:
    explicit CAccessory(const std::string& meshName);
    ~CAccessory() override;

    void Update(float dt) override;
    Ogre::Vector3 GetPosition() override;

    virtual std::string GetAttachBone() const = 0;
    virtual Ogre::Quaternion GetAttachOrientation() const { return Ogre::Quaternion::IDENTITY; }
    virtual Ogre::Vector3 GetAttachOffset() const { return Ogre::Vector3::ZERO; }

    void SetOwner(CPlayer* player);
    void AttachToOwner();
    void Detach();
    void KnockOff();
    bool IsAttached() const { return attached; }
    // The bone the mesh hangs on, empty when it hangs on none.
    std::string GetAttachedBone() const { return attachedBone; }
    boost::shared_ptr<CPlayer> GetOwner() const { return owner.lock(); }

protected:
    void CreatePhysicsBox();

    IntervalTimer lingerTimer{2.0f, -1, false};
    boost::weak_ptr<CPlayer> owner;
    bool attached = false;
    std::string attachedBone;
};

class CHelmet : public CAccessory
{
public:
    CHelmet() : CAccessory("helmet.mesh") {}
    std::string GetAttachBone() const override { return "cou"; }
};

class CCigar : public CAccessory
{
public:
    CCigar() : CAccessory("cigar.mesh") {}
    std::string GetAttachBone() const override { return inHand ? "doigts_gauche" : "cou"; }
    Ogre::Quaternion GetAttachOrientation() const override;
    Ogre::Vector3 GetAttachOffset() const override;
    // The banana cocktail moves the cigar to the hand while its fuse burns.
    void SetInHand(bool value);
    bool IsInHand() const { return inHand; }

private:
    bool inHand = false;
};
