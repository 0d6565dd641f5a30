// WeaponEffects.cpp: what weapons and projectiles ask of the effects, told to the listener.
#include "presentation/WeaponEffects.h"

#include "presentation/ParticleEffects.h"

namespace
{
// Without a particle service or a listener the request is dropped silently.
void Tell(const char* what, const Ogre::Vector3& position, int value)
{
    CParticleEffects* effects = CParticleEffects::getSingletonPtr();
    if (effects && effects->listener)
        effects->listener->OnEffect(what, position, value);
}
}

void CTracer::Spawn(const Ogre::Vector3&, const Ogre::Vector3& to, float smokeAlpha)
{
    // Adding 0.5 before the cast rounds to the nearest hundredth: 0.256 gives 26, where truncation
    // would give 25.
    Tell("Tracer", to, int(smokeAlpha * 100 + 0.5f));
}

void CMobileEffect::Update(const Ogre::Vector3& newPosition, const Ogre::Quaternion&, float)
{
    position = newPosition;
}

void CMuzzleEffect::Fire(const Ogre::Vector3& at, const Ogre::Vector3&)
{
    // GetPosition then returns the muzzle until the next Update or Fire.
    position = at;
    Tell("MuzzleFlash", at, 0);
}
