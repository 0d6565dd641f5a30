// Projectile.h: projectiles (the part the contact report and jump pads use).
#pragma once

#include "gameplay/Entity.h"

// The projectile kinds (what the network's messages name).
enum PROJECTILE_KIND
{
    PROJECTILE_NONE = 0,
    PROJECTILE_ROCKET = 1,
    PROJECTILE_SHOCK_BALL = 2,
    PROJECTILE_COCKTAIL = 3,
    PROJECTILE_COCO_FLASH = 4
};

// A projectile entity, registered as "CProjectile".
class CProjectile : public CEntity
{
public:
    CProjectile();

    int GetKind() const { return kind; }

    // A contact of the flight body: the last contact point, the normal pointing from the other
    // body toward the projectile, the other entity (null when gone) and the projectile's velocity
    // before the step (what it hit with).
    virtual void OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                           const Ogre::Vector3& velocityBefore);

protected:
    int kind = PROJECTILE_NONE;
};

class CCocktailProjectile : public CProjectile
{
public:
    bool explodeOnImpact = false;   // thrown to burst on the first contact
};

class CCocoFlashProjectile : public CProjectile
{
};
