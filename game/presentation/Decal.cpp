// Surface decals.
#include "presentation/Decal.h"

namespace
{
// A decal whose lifetime ends fades out over this long.
const float kLifetimeFade = 0.5f;
}

CDecal::CDecal(int type, const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
               float lifetime, bool projected)
    : type(type), position(position), orientation(orientation), lifetime(lifetime), projected(projected)
{
}

bool CDecal::Update(float dt)
{
    age += dt;
    if (!fading && lifetime > 0.0f && age > lifetime)
        StartFade(kLifetimeFade);
    if (!fading)
        return false;
    fadeElapsed += dt;
    return fadeElapsed >= fadeTime;
}

void CDecal::StartFade(float seconds)
{
    if (fading)
        return;
    fading = true;
    fadeTime = seconds;
    fadeElapsed = 0.0f;
}
