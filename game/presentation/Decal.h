// Surface decals with fade timers, kept in CGame's decal list.
#pragma once

#include <OgreQuaternion.h>
#include <OgreVector.h>

class CDecal
{
public:
    // lifetime 0: permanent until faded by the decal limit.
    CDecal(int type, const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
           float lifetime, bool projected);
    virtual ~CDecal() = default;

    // True once the fade has ended and the decal should leave the list.
    bool Update(float dt);
    // Starts fading out over the given seconds unless a fade already runs.
    void StartFade(float seconds);
    bool IsFading() const { return fading; }
    int GetType() const { return type; }

private:
    int type;
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
    float lifetime;
    bool projected;
    float age = 0.0f;
    bool fading = false;
    float fadeTime = 0.0f;
    float fadeElapsed = 0.0f;
};
