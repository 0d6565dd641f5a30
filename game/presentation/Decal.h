// Surface decals with fade timers, kept in CGame's decal list.
#pragma once

#include <OgreQuaternion.h>
#include <OgreVector.h>

namespace Ogre
{
class Entity;
}

// Told of every decal asked for; production installs none.
class DecalListener
{
public:
    virtual ~DecalListener() = default;
    virtual void OnDecal(int type, const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
                         float lifetime, bool projected) = 0;
};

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
    // The engine entity; none until decals are drawn.
    Ogre::Entity* GetEntity() const { return nullptr; }
    // Moves the decal and turns its +Z axis along the normal.
    void SetPositionAndNormal(const Ogre::Vector3& position, const Ogre::Vector3& normal);
    void SetScale(float value) { scale = value; }
    float GetScale() const { return scale; }
    const Ogre::Vector3& GetPosition() const { return position; }
    const Ogre::Quaternion& GetOrientation() const { return orientation; }

    static DecalListener* listener;

private:
    int type;
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
    float lifetime;
    bool projected;
    float age = 0.0f;
    bool fading = false;
    float scale = 1.0f;
    float fadeTime = 0.0f;
    float fadeElapsed = 0.0f;
};

// The decal kinds.
enum DECAL_TYPE
{
    BULLET_HOLE = 0,
    ROCKET_IMPACT = 1,
    BALL_IMPACT = 2,
    LEFT_FOOTPRINT = 3,
    RIGHT_FOOTPRINT = 4,
    SHADOW = 5,
    BLOOD_BIG_1 = 6,
    BLOOD_SMALL_1 = 11,
    LASER_IMPACT = 16,
    BANANA_IMPACT_1 = 17,
    BANANA_IMPACT_2 = 18
};

// The size sets RandomBloodDecalType draws from.
enum BLOOD_DECAL_SIZES
{
    BLOOD_BIG = 1,
    BLOOD_SMALL = 2
};

// A random blood decal type of the chosen sizes (flags: 1 big, 2 small); big ones are 6 to 10.
int RandomBloodDecalType(int sizes);
// count rays from the origin within the cone around the direction; a decal where each hits.
void ScatterDecals(int type, const Ogre::Vector3& origin, float maxDistance, int count, float coneDegrees,
                   const Ogre::Vector3& direction, float lifetime, bool projected);
// A decal at the point, its face turned along the surface normal.
void SpawnDecal(int type, const Ogre::Vector3& position, const Ogre::Vector3& normal, float lifetime, bool projected);
// A decal handed to the game's decal list; nothing on the dedicated server.
void SpawnOrientedDecal(int type, const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
                        float lifetime, bool projected);
