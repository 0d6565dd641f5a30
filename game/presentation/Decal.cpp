// Surface decals.
#include "presentation/Decal.h"

#include "app/Game.h"
#include "gameplay/Physics.h"

#include <algorithm>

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
    // The age test is strict, and the call that starts the fade also counts towards it. With
    // lifetime 2 and dt 0.25, the ninth call brings age to 2.25 and fadeElapsed to 0.25; the tenth
    // reaches 0.5 and returns true.
    if (!fading && lifetime > 0.0f && age > lifetime)
        StartFade(kLifetimeFade);
    if (!fading)
        return false;
    fadeElapsed += dt;
    return fadeElapsed >= fadeTime;
}

void CDecal::StartFade(float seconds)
{
    // The first fade wins: a later request neither restarts the clock nor changes its length.
    if (fading)
        return;
    fading = true;
    fadeTime = seconds;
    fadeElapsed = 0.0f;
}

DecalListener* CDecal::listener = nullptr;

void CDecal::SetPositionAndNormal(const Ogre::Vector3& p, const Ogre::Vector3& normal)
{
    position = p;
    // The fallback axis settles a normal along -Z, where the shortest turn is ambiguous: the decal
    // then makes a half turn about X.
    orientation = Ogre::Vector3::UNIT_Z.getRotationTo(normal.normalisedCopy(), Ogre::Vector3::UNIT_X);
}

int RandomBloodDecalType(int sizes)
{
    // Big blood is 6 to 10, small blood 11 to 15; both sets draw from the ten.
    CGame* game = CGame::getSingletonPtr();
    // With neither flag set the big types are used. Both flags give first 6 and count 10, which
    // runs on into the small types because they follow directly; BLOOD_SMALL alone gives first 11
    // and count 5.
    const bool big = (sizes & BLOOD_BIG) != 0 || (sizes & BLOOD_SMALL) == 0;
    const bool small = (sizes & BLOOD_SMALL) != 0;
    const int first = big ? BLOOD_BIG_1 : BLOOD_SMALL_1;
    const int count = big && small ? 10 : 5;
    return first + (game ? game->random.Index(count) : 0);
}

void ScatterDecals(int type, const Ogre::Vector3& origin, float maxDistance, int count, float coneDegrees,
                   const Ogre::Vector3& direction, float lifetime, bool projected)
{
    CGame* game = CGame::getSingletonPtr();
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!game || !physics || game->noBlood)
        return;
    const Ogre::Vector3 axis = direction.normalisedCopy();
    for (int i = 0; i < count; ++i)
    {
        // A direction within the cone: a random tilt off the axis, a random turn about it.
        const Ogre::Radian tilt(Ogre::Degree(game->random.Range(0, coneDegrees)));
        const Ogre::Radian turn(game->random.Range(0, Ogre::Math::TWO_PI));
        const Ogre::Vector3 side = Ogre::Quaternion(turn, axis) * axis.perpendicular();
        // side is perpendicular to axis, so this turn leans the ray off the axis by exactly tilt.
        // That makes coneDegrees the half-angle of the cone, not its full width.
        const Ogre::Vector3 d = Ogre::Quaternion(tilt, side) * axis;
        phys::RaycastHit hit;
        // A ray that meets no static WORLD shape within maxDistance leaves no decal, so count is
        // an upper limit.
        if (!physics->GetScene()->RaycastClosestShape(ToPhys(origin), ToPhys(d), phys::STATIC_SHAPES, hit,
                                                      1u << WORLD, maxDistance))
            continue;
        const Ogre::Vector3 n = ToOgre(hit.normal);
        SpawnOrientedDecal(type, ToOgre(hit.point), Ogre::Vector3::UNIT_Z.getRotationTo(n, Ogre::Vector3::UNIT_X),
                           lifetime, projected);
    }
}

void SpawnOrientedDecal(int type, const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
                        float lifetime, bool projected)
{
    // The listener comes before the game checks, so it is told even on a dedicated server or
    // without a game.
    if (CDecal::listener)
        CDecal::listener->OnDecal(type, position, orientation, lifetime, projected);
    CGame* game = CGame::getSingletonPtr();
    if (!game || game->dedicated)
        return;
    game->AddDecal(new CDecal(type, position, orientation, lifetime, projected));
}

void SpawnDecal(int type, const Ogre::Vector3& position, const Ogre::Vector3& normal, float lifetime, bool projected)
{
    // A zero normal gives no direction to face, so the decal faces straight up.
    const Ogre::Vector3 n = normal.isZeroLength() ? Ogre::Vector3::UNIT_Y : normal.normalisedCopy();
    SpawnOrientedDecal(type, position, Ogre::Vector3::UNIT_Z.getRotationTo(n, Ogre::Vector3::UNIT_X), lifetime,
                       projected);
}
