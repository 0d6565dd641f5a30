// HitScanGuns.cpp: rounds and pellets along rays, the dual machine gun, the shell-by-shell reload.
#include "gameplay/HitScanGuns.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/Decal.h"
#include "presentation/ParticleEffects.h"
#include "presentation/Sound.h"
#include "presentation/WeaponEffects.h"

#include <algorithm>
#include <cmath>

namespace
{
// Fires rounds and pellets as instant rays and turns what they meet into effects and damage. Both
// guns take the muzzle and aim direction, rewind the players when on a server, scatter the
// direction and call TraceShot, which draws the effects and reports who was struck. The machine
// gun deals its damage straight from that result, while the shotgun first sums ten pellets per
// victim in pelletDamage. The machine gun's limits and firing hand follow its dual state; the
// shotgun reloads by repeated LoadShell calls until one of them ends the reload.
bool OnServer()
{
    CNetwork* network = CNetwork::getSingletonPtr();
    return network && network->IsServer();
}

// Indexed by weapon type. A machine gun round does 5 and a pellet 7, so ten pellets in one player
// make 70.
const int kShotDamage[] = {0, 0, 5, 7};

// The flash stays at the right hand's muzzle.
void UpdateMuzzleEffect(CWeapon& weapon, CMuzzleEffect* effect, float dt)
{
    // A dedicated process makes no muzzle effect, so the pointer is null there.
    if (!effect)
        return;
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
    weapon.GetHandTransform(position, orientation, false);
    effect->Update(position, orientation, dt);
}
}

// Picks a random axis at right angles to d and tilts d about it by exactly the given angle.
// Callers randomise the angle themselves. A zero angle returns d as it came, without normalising
// it or using up a random draw.
Ogre::Vector3 DeviateDirection(const Ogre::Vector3& d, float degrees)
{
    CGame* game = CGame::getSingletonPtr();
    if (!game || degrees == 0.0f)
        return d;
    const Ogre::Vector3 axis = d.normalisedCopy();
    const Ogre::Radian turn(game->random.Range(0, Ogre::Math::TWO_PI));
    const Ogre::Vector3 side = Ogre::Quaternion(turn, axis) * axis.perpendicular();
    return Ogre::Quaternion(Ogre::Degree(degrees), side) * axis;
}

// The direction must have unit length, or the start point is not pulled back to the holder's
// plane. With the muzzle 4 units ahead of that plane, the ray starts at m - 4d and keeps its
// sideways offset. Without a holder or physics the result is a miss ending 1000 units out, with no
// tracer.
SHOT_RESULT TraceShot(CPlayer* holder, int weaponType, const Ogre::Vector3& m, const Ogre::Vector3& d,
                      int bloodCount, float smokeAlpha, const std::vector<CPlayer*>* blockers)
{
    SHOT_RESULT result;
    result.end = m + d * 1000;
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!holder || !physics)
        return result;
    // From the plane through the holder's centre, so a muzzle inside a wall still hits it.
    const Ogre::Vector3 o = m - d * d.dotProduct(m - holder->GetPosition());
    // A server tests the hit boxes, anything else the player shapes, so the two can differ on a
    // near miss.
    const uint32_t groups =
        (1u << WORLD) | (1u << WALK_THROUGH) | (OnServer() ? (1u << HIT_BOX) : (1u << PLAYER));
    phys::RaycastHit hit;
    phys::Actor* actor = physics->GetScene()->RaycastClosestShape(ToPhys(o), ToPhys(d), phys::ALL_SHAPES, hit, groups,
                                                                 1e6f, &holder->GetGroupsMask());
    if (actor)
    {
        result.hit = true;
        result.end = ToOgre(hit.point);
        CEntity* entity = static_cast<CEntity*>(actor->userData);
        CPlayer* v = dynamic_cast<CPlayer*>(entity);
        CParticleEffects* effects = CParticleEffects::getSingletonPtr();
        // The holder's own shape can still end the ray, but it gives neither victim nor blood nor
        // bullet hole.
        if (v && v != holder)
        {
            // The list is checked first, so TryBlock is not asked again for a player who has
            // already stopped a pellet of this blast.
            const bool blockedBefore = blockers && std::find(blockers->begin(), blockers->end(), v) != blockers->end();
            if (blockedBefore || v->TryBlock(d, weaponType))
                result.blocker = v;
            else
            {
                result.victim = v;
                if (effects)
                    effects->SpawnBloodSplat(bloodCount, result.end);
                ScatterDecals(RandomBloodDecalType(BLOOD_SMALL), result.end, 20.0f, 1, 0.0f, d, 0.0f, false);
            }
        }
        else if (v)
        {
        }
        else if (actor->GetGroup() == PLAYER)
        {
            if (effects)
                effects->SpawnBloodSplat(bloodCount, result.end);
        }
        else
        {
            if (effects)
                effects->SpawnBulletImpact(result.end, ToOgre(hit.normal));
            SpawnDecal(BULLET_HOLE, result.end, ToOgre(hit.normal), 0.0f, false);
        }
    }
    CGame* game = CGame::getSingletonPtr();
    // The tracer starts at the visible muzzle, not at the pulled-back start of the ray.
    if (game && !game->dedicated)
        CTracer::Spawn(m, result.end, smokeAlpha);
    return result;
}

CMachineGun::CMachineGun() : CWeapon(MACHINE_GUN, true)
{
    fireInterval = 0.1f;
    reloadTime = 1.5f;
    clipSize = 30;
    maxReserve = 60;
    clip = 30;
    reserve = 30;
    if (!IsDedicated())
        muzzleEffect.reset(new CMuzzleEffect());
    // Inside the constructor this reaches CMachineGun's own version, which sets the single-gun
    // limits and refreshes the ammo status.
    SetDual(false);
}

// Changes limits and timing but not the rounds held, so AddAmmo has to clamp those itself.
void CMachineGun::SetDual(bool on)
{
    CWeapon::SetDual(on);
    reloadTime = on ? 2.2f : 1.5f;
    clipSize = on ? 60 : 30;
    maxReserve = on ? 120 : 60;
    fireInterval = on ? 0.075f : 0.1f;
    UpdateAmmoStatus();
}

Ogre::Vector3 CMachineGun::GetMuzzleOffset(bool left)
{
    return left ? Ogre::Vector3(4.8f, -0.5f, 0.89f) : Ogre::Vector3(-4.8f, 0.5f, -0.89f);
}

// The angle, in radians, that covers a sideways gap of 1.8 at the aim distance. At 40 units it is
// about 2.6 degrees; nearer than about 20.6 units the 5 degree cap holds, so a close target cannot
// swing the guns far inward.
float CMachineGun::GetAimCorrection()
{
    CPlayer* holder = Holder();
    if (!holder)
        return 0.0f;
    const float correction = std::atan2(1.8f, holder->aimDistance);
    return std::min(correction, Ogre::Degree(5).valueRadians());
}

bool CMachineGun::CanTakeAmmo()
{
    // A single gun accepts a pickup even with a full reserve, because AddAmmo makes it dual.
    return !dual || reserve < maxReserve;
}

void CMachineGun::AddAmmo(int c, int r)
{
    // This tests the state before the pickup. A single gun with 10 + 30 rounds that takes 30 + 30
    // ends with 40 in the clip and 60 in reserve; a dual one with rounds in its clip puts all 60
    // in reserve.
    if (clip > 0 && dual)
        r += c;
    else
        clip += c;
    reserve += r;
    // Must precede the clamps, or a clip of 40 would be cut to the single gun's 30.
    SetDual(true);
    clip = std::min(clip, clipSize);
    reserve = std::min(reserve, maxReserve);
    UpdateAmmoStatus();
}

bool CMachineGun::StartReload()
{
    const bool started = CWeapon::StartReload();
    if (started)
        PlaySound(30, GetMuzzlePosition(false));
    return started;
}

void CMachineGun::Update(float dt)
{
    UpdateMuzzleEffect(*this, muzzleEffect.get(), dt);
    CWeapon::Update(dt);
}

void CMachineGun::PrimaryFire()
{
    CPlayer* holder = Holder();
    if (!holder)
        return;
    const Ogre::Vector3 m = GetMuzzlePosition(leftHand);
    Ogre::Vector3 d = holder->GetAimDirection();
    if (dual)
    {
        // Both guns converge on the aim point.
        Ogre::Radian a(GetAimCorrection());
        // The guns sit on opposite sides of the aim line, so the left one turns the other way.
        if (leftHand)
            a = -a;
        d = Ogre::Quaternion(a, Ogre::Vector3::UNIT_Y) * d;
    }
    CGame* game = CGame::getSingletonPtr();
    d = DeviateDirection(d, 3.0f * (game ? game->random.Unit() : 0.0f));
    if (muzzleEffect)
        muzzleEffect->Fire(m, d);
    // Has to happen before the trace, so that the ray meets the rewound players.
    if (OnServer())
        CNetwork::getSingleton().RewindPlayersForShot(holder);
    const SHOT_RESULT shot = TraceShot(holder, MACHINE_GUN, m, d, 5, 0.25f);
    if (shot.victim)
        shot.victim->Damage(kShotDamage[MACHINE_GUN], DAMAGE_MACHINE_GUN, d, holder);
    PlaySound(31, m);
    // Switched only after the muzzle and the correction have used it. A single gun stays on the
    // right.
    leftHand = dual && !leftHand;
    CWeapon::PrimaryFire();
}

CShotgun::CShotgun() : CWeapon(SHOTGUN, true)
{
    fireInterval = 1.2f;
    // Far longer than a real reload; LoadShell ends it by cutting reloadTimeLeft to 0.5.
    reloadTime = 999.0f;
    clipSize = 8;
    maxReserve = 8;
    clip = 8;
    reserve = 0;
    if (!IsDedicated())
    {
        muzzleEffect.reset(new CMuzzleEffect());
        muzzleEffect->SetParticleSize(4.0f);
        muzzleEffect->SetFollowFactors(0.5f);
    }
}

Ogre::Vector3 CShotgun::GetMuzzleOffset(bool)
{
    return Ogre::Vector3(-5.957f, 0.465f, -0.651f);
}

void CShotgun::Update(float dt)
{
    UpdateMuzzleEffect(*this, muzzleEffect.get(), dt);
    CWeapon::Update(dt);
}

void CShotgun::TracePellet(const Ogre::Vector3& m, const Ogre::Vector3& d)
{
    const SHOT_RESULT shot = TraceShot(Holder(), SHOTGUN, m, d, 7, 0.1f, &blockers);
    // Each blocker is listed once, and the next pellets of the blast read the list through
    // TraceShot.
    if (shot.blocker && std::find(blockers.begin(), blockers.end(), shot.blocker) == blockers.end())
        blockers.push_back(shot.blocker);
    if (!shot.victim)
        return;
    // A linear search in a vector keeps the victims in the order of their first hit, which a map
    // keyed by pointer would lose.
    auto it = std::find_if(pelletDamage.begin(), pelletDamage.end(),
                           [&shot](const std::pair<CPlayer*, int>& entry) { return entry.first == shot.victim; });
    if (it == pelletDamage.end())
        pelletDamage.emplace_back(shot.victim, kShotDamage[SHOTGUN]);
    else
        it->second += kShotDamage[SHOTGUN];
}

void CShotgun::PrimaryFire()
{
    CPlayer* holder = Holder();
    if (!holder)
        return;
    const Ogre::Vector3 m = GetMuzzlePosition(false);
    const Ogre::Vector3 d = holder->GetAimDirection();
    if (muzzleEffect)
    {
        muzzleEffect->Fire(m, d);
        muzzleEffect->Fire(m, d);
    }
    if (OnServer())
        CNetwork::getSingleton().RewindPlayersForShot(holder);
    pelletDamage.clear();
    blockers.clear();
    CGame* game = CGame::getSingletonPtr();
    // Each pellet gets its own scatter of up to 10 degrees around the same aim direction.
    for (int i = 0; i < 10; ++i)
        TracePellet(m, DeviateDirection(d, 10.0f * (game ? game->random.Unit() : 0.0f)));
    // One Damage per victim, in the order their first pellet struck; each held while damaged.
    std::vector<std::pair<boost::shared_ptr<CPlayer>, int>> victims;
    for (const auto& entry : pelletDamage)
        if (entry.second != 0)
            if (auto v = boost::dynamic_pointer_cast<CPlayer>(entry.first->SharedFromThis()))
                victims.emplace_back(v, entry.second);
    // The plain pointers are dropped before any damage is dealt, since Damage may change which
    // players exist.
    pelletDamage.clear();
    blockers.clear();
    for (const auto& entry : victims)
        entry.first->Damage(entry.second, DAMAGE_SHOTGUN, d, holder);
    PlaySound(57, m);
    CWeapon::PrimaryFire();
}

bool CShotgun::StartReload()
{
    // A stop request left from an earlier reload would end this one after its first shell.
    stopAfterShell = false;
    return CWeapon::StartReload();
}

bool CShotgun::CancelReload()
{
    // The reload is not cut off here; the flag makes the next LoadShell the last one.
    stopAfterShell = true;
    return true;
}

void CShotgun::LoadShell()
{
    if (clip >= clipSize)
        return;
    PlaySound(59, GetMuzzlePosition(false));
    ++clip;
    --reserve;
    // Starting from clip 6 and reserve 3, the second shell fills the clip to 8 and starts the
    // final half second with one shell left over.
    if (clip >= clipSize || reserve <= 0 || stopAfterShell)
        reloadTimeLeft = 0.5f;
    UpdateAmmoStatus();
}
