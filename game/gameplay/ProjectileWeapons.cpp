// ProjectileWeapons.cpp: rockets and shock balls leave the muzzle; the shock beam along a ray.
#include "gameplay/ProjectileWeapons.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/Projectile.h"
#include "network/Network.h"
#include "presentation/Decal.h"
#include "presentation/ParticleEffects.h"
#include "presentation/Sound.h"

#include <OgreAnimationState.h>
#include <OgreEntity.h>

#include <boost/pointer_cast.hpp>

#include <algorithm>

namespace
{
// Fires the rocket launcher and the shock rifle, and draws what a shot leaves behind. A trigger
// press reads the muzzle first, then, unless this machine is a network client, launches a
// projectile or casts the beam ray, and last plays sounds and calls CWeapon::PrimaryFire to spend
// the round. Rockets and shock balls go through LaunchProjectile, which sets their motion before
// the game and the network receive them. The beam hits at once: its ray picks the target, and
// ShowShockBeam reports and draws the result. Clients still run the sound, animation and
// ammunition steps.
CNetwork* Network()
{
    return CNetwork::getSingletonPtr();
}

bool OnClient()
{
    return Network() && Network()->IsClient();
}

bool OnServer()
{
    return Network() && Network()->IsServer();
}
}

void ShowShockBeam(int kind, const Ogre::Vector3& start, const Ogre::Vector3& end, const Ogre::Vector3& normal)
{
    if (CNetwork* network = Network())
        network->NotifyShockBeamFired(nullptr, start, end, kind);
    CParticleEffects* effects = CParticleEffects::getSingletonPtr();
    if (effects)
        effects->SpawnLaserBeam(start, end);
    // A world hit leaves a mark and sparks, a player hit only blood. BEAM_HIT_NOTHING draws the
    // bare beam, and the normal matters for world hits alone.
    if (kind == BEAM_HIT_WORLD)
    {
        SpawnDecal(LASER_IMPACT, end, normal, 2.0f, false);
        if (effects)
            effects->SpawnShockImpact(end, normal);
    }
    else if (kind == BEAM_HIT_PLAYER && effects)
        effects->SpawnBloodSplat(40, end);
}

// Takes over the raw projectile: it is deleted here when there is no game or physics, and
// otherwise handed to the game, so callers must not touch it afterwards.
void LaunchProjectile(CWeapon& weapon, CPlayer& h, CProjectile* projectile, float speed)
{
    CGame* game = CGame::getSingletonPtr();
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!game || !physics)
    {
        delete projectile;
        return;
    }
    Ogre::Vector3 m = weapon.GetMuzzlePosition(false);
    const Ogre::Vector3 d = h.GetAimDirection();
    // Only motion along the aim counts, and backing away takes nothing off. Running forward at 8
    // adds 6, so a rocket with speed 65 leaves at 71; running backward at 8 leaves it at 65.
    const float carry = std::max(0.0f, 0.75f * h.GetLinearVelocity().dotProduct(d));
    // Never from behind a wall: the muzzle moves back to what lies between the holder and it.
    const float length = d.dotProduct(m - h.GetPosition());
    if (length > 0)
    {
        // The ray starts level with the holder, not at the muzzle, which may already be inside a
        // wall. With the muzzle 3 units ahead along the aim, it starts 3 units back and runs
        // exactly those 3 units. A muzzle that isn't ahead needs no test.
        const Ogre::Vector3 o = m - d * length;
        phys::RaycastHit hit;
        if (physics->GetScene()->RaycastClosestShape(ToPhys(o), ToPhys(d), phys::ALL_SHAPES, hit,
                                                     (1u << WORLD) | (1u << WALK_THROUGH) | (1u << PLAYER), length,
                                                     &h.GetGroupsMask()))
            m = ToOgre(hit.point);
    }
    // The projectile's own Y axis is its nose, so that axis is turned onto the aim.
    projectile->SetOrientation(Ogre::Vector3::UNIT_Y.getRotationTo(d));
    projectile->SetPosition(m);
    projectile->SetLinearVelocity(d * (speed + carry));
    if (projectile->GetActor())
        projectile->GetActor()->SetGravityEnabled(false);
    CRocketProjectile* rocket = dynamic_cast<CRocketProjectile*>(projectile);
    if (rocket)
        rocket->StartSmokeTrail();
    // Position and velocity are set by now, so the network gets a projectile already in motion.
    // The network and the bright trail both need the shared pointer that AddEntity returns.
    ProjectilePtr shared = boost::static_pointer_cast<CProjectile>(game->AddEntity(projectile));
    if (CNetwork* network = Network())
        network->AddProjectile(shared);
    if (rocket)
        if (CParticleEffects* effects = CParticleEffects::getSingletonPtr())
            effects->AddBrightTrail(shared);
}

// Rocket launcher.

CRocketLauncher::CRocketLauncher() : CWeapon(ROCKET_LAUNCHER, true)
{
    fireInterval = 0.5f;
    reloadTime = 0.8f;
    // One rocket per clip means a reload after each shot. A new launcher holds 1 + 5 rockets, a
    // full one 1 + 10.
    clipSize = 1;
    maxReserve = 10;
    clip = 1;
    reserve = 5;
}

void CRocketLauncher::PrimaryFire()
{
    const Ogre::Vector3 m = GetMuzzlePosition(false);
    boost::shared_ptr<CPlayer> h = owner.lock();
    // A client creates no rocket of its own, but still plays the sound and spends the round below.
    if (h && !OnClient())
        LaunchProjectile(*this, *h, new CRocketProjectile(5.0f, 1.0f, h), rocketSpeed);
    PlaySound(48, m);
    CWeapon::PrimaryFire();
}

bool CRocketLauncher::StartReload()
{
    const bool started = CWeapon::StartReload();
    if (started)
        PlaySound(50, GetMuzzlePosition(false));
    return started;
}

// Shock rifle.

CShockRifle::CShockRifle() : CWeapon(SHOCK_RIFLE, true)
{
    fireInterval = 0.9f;
    // A reload started with no reload time ends in the next CWeapon::Update with the rifle in
    // hand, so the fire intervals set the pace: 0.9 s after a beam, 0.7 s after a ball.
    reloadTime = 0.0f;
    clipSize = 1;
    maxReserve = 20;
    clip = 1;
    reserve = 10;
}

void CShockRifle::PlayFireAnimation()
{
    if (!ogreEntity || !ogreEntity->hasAnimationState("fire"))
        return;
    Ogre::AnimationState* state = ogreEntity->getAnimationState("fire");
    state->setLoop(false);
    // Rewinding lets a shot fired during the last animation start it afresh. Looping must be off,
    // or hasEnded in Update would never be true.
    state->setTimePosition(0);
    state->setEnabled(true);
}

void CShockRifle::Update(float dt)
{
    if (ogreEntity && ogreEntity->hasAnimationState("fire"))
    {
        Ogre::AnimationState* state = ogreEntity->getAnimationState("fire");
        if (state->getEnabled())
        {
            state->addTime(dt);
            if (state->hasEnded())
                state->setEnabled(false);
        }
    }
    CWeapon::Update(dt);
}

void CShockRifle::PrimaryFire()
{
    const Ogre::Vector3 m = GetMuzzlePosition(false);
    boost::shared_ptr<CPlayer> h = owner.lock();
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (h && physics && !OnClient())
    {
        const Ogre::Vector3 d = h->GetAimDirection();
        // As in LaunchProjectile, the ray starts level with the holder, so a target between the
        // body and the muzzle is still hit.
        const Ogre::Vector3 o = m - d * d.dotProduct(m - h->GetPosition());
        uint32_t groups = (1u << WORLD) | (1u << WALK_THROUGH) | (1u << PROJECTILE_HIT_BOX);
        if (OnServer())
        {
            // The server tests hit boxes in place of the PLAYER group, and the players must be
            // rewound before the ray is cast.
            Network()->RewindPlayersForShot(h.get());
            groups |= 1u << HIT_BOX;
        }
        else
            groups |= 1u << PLAYER;
        phys::RaycastHit hit;
        phys::Actor* actor =
            physics->GetScene()->RaycastClosestShape(ToPhys(o), ToPhys(d), phys::ALL_SHAPES, hit, groups, 1e6f,
                                                     &h->GetGroupsMask());
        int kind = BEAM_HIT_NOTHING;
        // A ray that meets nothing is drawn as a beam of 100 units, though the ray itself reaches
        // 1e6.
        Ogre::Vector3 end = m + d * 100, normal = Ogre::Vector3::ZERO;
        if (actor)
        {
            end = ToOgre(hit.point);
            normal = ToOgre(hit.normal);
            CEntity* entity = static_cast<CEntity*>(actor->userData);
            CPlayer* v = dynamic_cast<CPlayer*>(entity);
            CProjectile* projectile = dynamic_cast<CProjectile*>(entity);
            if (v)
            {
                // A blocked shot, or one that meets the holder, does no damage and keeps
                // BEAM_HIT_NOTHING: the beam ends there without blood or a mark.
                if (v != h.get() && !v->TryBlock(d, DAMAGE_SHOCK_RIFLE))
                {
                    v->Damage(40, DAMAGE_SHOCK_RIFLE, d, h.get());
                    kind = BEAM_HIT_PLAYER;
                }
            }
            else if (projectile)
                projectile->Detonate();
            else
                kind = actor->GetGroup() == PLAYER ? BEAM_HIT_PLAYER : BEAM_HIT_WORLD;
        }
        ShowShockBeam(kind, m, end, normal);
    }
    PlaySound(54, m);
    if (reserve > 0)
        PlaySound(56, m);
    PlayFireAnimation();
    CWeapon::PrimaryFire();
}

void CShockRifle::SecondaryFire()
{
    const Ogre::Vector3 m = GetMuzzlePosition(false);
    boost::shared_ptr<CPlayer> h = owner.lock();
    if (h && !OnClient())
        LaunchProjectile(*this, *h, new CShockProjectile(h), ballSpeed);
    PlaySound(51, m);
    if (reserve > 0)
        PlaySound(56, m);
    PlayFireAnimation();
    // The ball costs a round like the beam. The base PrimaryFire is called by name because the
    // base SecondaryFire does nothing.
    CWeapon::PrimaryFire();
}
