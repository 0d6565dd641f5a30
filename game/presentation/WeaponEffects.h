// Effects of weapons and projectiles: tracers, smoke trails, and the mobile effects that weapons
// and projectiles carry (muzzle flash, burning fuse, shock-ball glow). Each tells the particle
// service's listener what was asked; they are drawn with the effects' media.
#pragma once

#include "presentation/Effect.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <boost/shared_ptr.hpp>

// The half-second trace of one round or pellet.
class CTracer : public CEffect
{
public:
    // Asks for a tracer from the muzzle to the end point ("Tracer" at the end, smoke alpha in
    // hundredths); nothing is kept until tracers are drawn.
    static void Spawn(const Ogre::Vector3& from, const Ogre::Vector3& to, float smokeAlpha);
};

// A smoke ribbon its owner extends point by point (the rocket's trail).
class CTrail : public CEffect
{
public:
    void AddPoint(const Ogre::Vector3& point) { lastPoint = point; }
    // The owner is gone: the ribbon fades from here.
    void Detach() { detached = true; }
    bool IsDetached() const { return detached; }

private:
    Ogre::Vector3 lastPoint = Ogre::Vector3::ZERO;
    bool detached = false;
};

// Particles that stay with a moving owner, who updates them every physics step.
class CMobileEffect
{
public:
    virtual ~CMobileEffect() = default;
    virtual void Update(const Ogre::Vector3& position, const Ogre::Quaternion& orientation, float dt);
    void SetParticleSize(float size) { particleSize = size; }
    void SetFollowFactors(float factor) { followFactor = factor; }
    // An inactive effect emits nothing (a fuse not burning).
    void SetActive(bool on) { active = on; }
    bool IsActive() const { return active; }
    const Ogre::Vector3& GetPosition() const { return position; }

protected:
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    float particleSize = 1.0f;
    float followFactor = 1.0f;
    bool active = true;
};

class CMuzzleEffect : public CMobileEffect
{
public:
    // One flash at the muzzle along the shot ("MuzzleFlash").
    void Fire(const Ogre::Vector3& position, const Ogre::Vector3& direction);
};

class CFuseEffect : public CMobileEffect
{
};

class CShockBallEffect : public CMobileEffect
{
};

typedef boost::shared_ptr<CMobileEffect> MobileEffectPtr;
