// ProjectileKinds.cpp: rockets, shock balls, banana cocktails and coco flashes - their bodies,
// contacts and explosions.
#include "gameplay/Projectile.h"

#include "app/Game.h"
#include "gameplay/CocktailFuse.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "presentation/Decal.h"
#include "presentation/ParticleEffects.h"
#include "presentation/WeaponEffects.h"

#include <OgreEntity.h>

#include <algorithm>
#include <array>

namespace
{
// Gives the projectile kinds their bodies, contact rules and explosions. The constructors build
// the flight body and add a mesh only where there is a scene to draw it in. A contact that sets a
// projectile off merely zeroes its lifetime; CProjectile::Update then calls Explode, so splash
// damage and blast effects come from one place. The contact handlers call the base first, which
// stores the normal that the explosions later use. A shock combo also detonates projectiles around
// it, and the cocktail's spark follows a table of fuse points by the lifetime left.
CParticleEffects* Effects()
{
    return CParticleEffects::getSingletonPtr();
}

phys::ShapeDesc Sphere(float radius, const Ogre::Vector3& centre = Ogre::Vector3::ZERO)
{
    phys::ShapeDesc shape;
    shape.type = phys::SHAPE_SPHERE;
    shape.radius = radius;
    shape.local.position = ToPhys(centre);
    return shape;
}

// The fuse tables, built once on first use.
struct FUSE_TABLES
{
    std::array<Ogre::Vector3, CocktailFuse::kRows> positions, directions;
    FUSE_TABLES()
    {
        for (int i = 0; i < CocktailFuse::kRows; ++i)
        {
            positions[i] = CocktailFuse::RowPoint(i);
            directions[i] = CocktailFuse::RowDirection(i);
        }
    }
};

const FUSE_TABLES& FuseTables()
{
    static const FUSE_TABLES tables;
    return tables;
}

// One row per hundredth of fuse: t = 0.25 gives row 25. The negated comparison also catches NaN,
// and whatever falls outside the table gets the last row, so the index stays in range.
int FuseRow(float t)
{
    const float scaled = t * 100.0f;
    if (!(scaled >= 0.0f) || scaled >= float(CocktailFuse::kRows))
        return CocktailFuse::kRows - 1;
    return int(scaled);
}
}

Ogre::Vector3 GetCocktailPathPosition(float t)
{
    return FuseTables().positions[FuseRow(t)];
}

Ogre::Vector3 GetCocktailPathDirection(float t)
{
    return FuseTables().directions[FuseRow(t)];
}

// Rocket.

CRocketProjectile::CRocketProjectile(float lifetime, float density, const boost::weak_ptr<CPlayer>& owner)
    : CProjectile(owner, 20.0f, lifetime, 1.0f)
{
    // The hit sphere, of radius 1, is wider than the flight sphere of 0.5, so a ray can strike the
    // rocket where its body would still pass.
    kind = PROJECTILE_ROCKET;
    CreateFlightActor(Sphere(0.5f), density, true);
    if (!IsDedicated() && GetSceneManager() && HasMesh("rocket.mesh"))
    {
        CreateOgreEntity("rocket.mesh", false, false);
        if (ogreEntity)
            ogreEntity->setCastShadows(false);
    }
}

CRocketProjectile::~CRocketProjectile()
{
    LetTrailGo();
}

void CRocketProjectile::LetTrailGo()
{
    if (smokeTrail)
        smokeTrail->Detach();
    smokeTrail = nullptr;
}

void CRocketProjectile::StartSmokeTrail()
{
    LetTrailGo();
    // Smoke ribbons are drawn with the effects' media: none is kept until then.
}

void CRocketProjectile::Update(float dt)
{
    if (!hidden && smokeTrail)
        smokeTrail->AddPoint(GetPosition());
    CProjectile::Update(dt);
}

void CRocketProjectile::SetHidden(bool hide)
{
    if (hide)
    {
        if (Effects())
            Effects()->RemoveBrightTrail(this);
        LetTrailGo();
    }
    else
    {
        if (Effects())
            Effects()->AddBrightTrail(SharedFromThis());
        StartSmokeTrail();
    }
    CProjectile::SetHidden(hide);
}

void CRocketProjectile::OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                                  const Ogre::Vector3& velocityBefore)
{
    CProjectile::OnContact(point, normal, other, velocityBefore);
    // One step can report several contacts; only the first leaves a mark, since it zeroes the
    // lifetime.
    if (!(lifetime > 0))
        return;
    if (!normal.isZeroLength())
        SpawnDecal(ROCKET_IMPACT, point, normal, 0.0f, true);
    lifetime = 0.0f;
}

void CRocketProjectile::Explode()
{
    ApplyRadiusDamage(DAMAGE_ROCKET_LAUNCHER, 10.0f, 100);
    // The burst is drawn 2 units off the surface that was struck; a rocket whose time ran out in
    // the air has a zero normal and bursts where it is.
    if (Effects())
        Effects()->SpawnExplosion(GetPosition() + contactNormal * 2);
    PlaySound(47, GetPosition());
    if (Effects())
        Effects()->RemoveBrightTrail(this);
}

// Shock ball.

CShockProjectile::CShockProjectile(const boost::weak_ptr<CPlayer>& owner) : CProjectile(owner, 20.0f, 30.0f, 2.0f)
{
    kind = PROJECTILE_SHOCK_BALL;
    CreateFlightActor(Sphere(0.5f), 1.0f, true);
    if (!IsDedicated() && GetSceneManager() && HasMesh("shock_balls.mesh"))
    {
        CreateOgreEntity("shock_balls.mesh", false, false);
        ballEffect.reset(new CShockBallEffect());
    }
}

CShockProjectile::~CShockProjectile()
{
    ballEffect.reset();
}

void CShockProjectile::Update(float dt)
{
    if (!hidden && ballEffect)
        ballEffect->Update(GetPosition(), GetOrientation(), dt);
    CProjectile::Update(dt);
}

void CShockProjectile::SetHidden(bool hide)
{
    CProjectile::SetHidden(hide);
    if (IsDedicated())
        return;
    if (hide)
        ballEffect.reset();
    else
        ballEffect.reset(new CShockBallEffect());
}

void CShockProjectile::Detonate()
{
    // Without this flag Explode only plays the pop. A later contact cannot clear it, since
    // OnContact returns once the lifetime is zero.
    combo = true;
    CProjectile::Detonate();
}

void CShockProjectile::OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                                 const Ogre::Vector3& velocityBefore)
{
    CProjectile::OnContact(point, normal, other, velocityBefore);
    if (!(lifetime > 0))
        return;
    if (CPlayer* player = dynamic_cast<CPlayer*>(other))
    {
        // What the ball struck with: its velocity before the solver turned it.
        const Ogre::Vector3 dir = velocityBefore.normalisedCopy();
        // A blocked ball lives on: this path returns with the lifetime untouched, so it can still
        // pop or combo later.
        if (player->TryBlock(dir, DAMAGE_SHOCK_RIFLE))
        {
            Ogre::Vector3 w = player->GetAimDirection();
            w.y = 0;
            if (!w.isZeroLength())
            {
                w.normalise();
                // Mirrors the velocity along the player's horizontal aim and leaves its height
                // component alone: (0, -2, -30) against w = (0, 0, 1) becomes (0, -2, 30). An aim
                // straight up or down has no horizontal part, and the velocity is then not changed
                // here.
                SetLinearVelocity(velocityBefore - 2 * velocityBefore.dotProduct(w) * w);
            }
            return;
        }
        boost::shared_ptr<CPlayer> attacker = owner.lock();
        player->Damage(35, DAMAGE_SHOCK_BALL, dir, attacker.get());
        if (Effects())
            Effects()->SpawnBloodSplat(35, point);
    }
    if (!normal.isZeroLength())
        SpawnDecal(BALL_IMPACT, point, normal, 0.0f, true);
    combo = false;
    lifetime = 0.0f;
}

void CShockProjectile::Explode()
{
    // A plain pop is sound only: the damage of a direct hit was dealt in OnContact.
    if (!combo)
    {
        PlaySound(52, GetPosition());
        return;
    }
    ApplyRadiusDamage(DAMAGE_SHOCK_COMBO, 15.0f, 200);
    if (Effects())
        Effects()->SpawnShockExplosion(GetPosition() + contactNormal * 2);
    PlaySound(53, GetPosition());
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!physics)
        return;
    // At most ten bodies are taken. The mask picks the group of the flight bodies and leaves out
    // the hit spheres, which have a group of their own. Detonate is virtual, so another shock ball
    // becomes a combo itself and carries the chain on in the next step, while a rocket just runs
    // out of time.
    phys::Actor* found[10];
    const int count = physics->GetScene()->OverlapSphereShapes(ToPhys(GetPosition()), blastRadius,
                                                               phys::DYNAMIC_SHAPES, 10, found, 1u << PROJECTILE);
    for (int i = 0; i < count; ++i)
    {
        CProjectile* p = dynamic_cast<CProjectile*>(static_cast<CEntity*>(found[i]->userData));
        if (p && p != this)
            p->Detonate();
    }
}

// Thrown kinds.

bool CThrownProjectile::ContactExplodes(CEntity* other)
{
    // Until the arming time has passed, even a direct hit on a player, or a throw meant to burst,
    // only bounces. A null other fails the cast and counts as no player.
    return IsArmed() && (explodeOnImpact || dynamic_cast<CPlayer*>(other));
}

// The normal points toward the projectile, so an approach has a negative dot product and the sign
// is turned. Speeds up to 5 are silent; 10 gives volume 0.5, and from 15 on it is full.
void CThrownProjectile::BounceSound(int event, const Ogre::Vector3& point, const Ogre::Vector3& normal,
                                    const Ogre::Vector3& velocityBefore)
{
    // How hard it struck: its velocity before the solver bounced it.
    const float speed = -velocityBefore.dotProduct(normal);
    if (speed > 5)
        PlaySound(event, point, std::min((speed - 5) / 10, 1.0f));
}

CCocktailProjectile::CCocktailProjectile() : CCocktailProjectile(5.0f, 1.0f, boost::weak_ptr<CPlayer>()) {}

CCocktailProjectile::CCocktailProjectile(float lifetime, float density, const boost::weak_ptr<CPlayer>& owner)
    : CThrownProjectile(owner, 20.0f, lifetime, 2.0f)
{
    kind = PROJECTILE_COCKTAIL;
    phys::ShapeDesc capsule;
    capsule.type = phys::SHAPE_CAPSULE;
    capsule.radius = 1.0f;
    capsule.height = 4.0f;
    capsule.local.orientation = ToPhys(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_X));
    capsule.local.position = phys::Vec3(-0.65f, -1.0f, 0.5f);
    CreateFlightActor(capsule, density, true);
    if (!IsDedicated() && GetSceneManager() && HasMesh("coktail_banana.mesh"))
    {
        CreateOgreEntity("coktail_banana.mesh", false, false);
        updateLighting = true;
    }
}

CCocktailProjectile::~CCocktailProjectile()
{
    fuseEffect.reset();
}

// Turns +Z onto the fuse's direction in the cocktail's own frame; Update multiplies by the
// cocktail's orientation to reach the world. A full fuse is 5 s, so 2.5 s left reads the table at
// 0.5.
Ogre::Quaternion CCocktailProjectile::GetFuseOrientation() const
{
    return Ogre::Vector3::UNIT_Z.getRotationTo(GetCocktailPathDirection(lifetime / 5.0f));
}

void CCocktailProjectile::Update(float dt)
{
    if (!hidden && fuseEffect)
    {
        const Ogre::Quaternion q = GetOrientation();
        fuseEffect->Update(GetPosition() + q * GetCocktailPathPosition(lifetime / 5.0f), q * GetFuseOrientation(), dt);
    }
    bounceSoundTimer.Advance(dt);
    CProjectile::Update(dt);
}

void CCocktailProjectile::SetHidden(bool hide)
{
    // The fuse's sound pauses with the effect's media; the effect stays with the cocktail.
    CProjectile::SetHidden(hide);
}

void CCocktailProjectile::OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                                    const Ogre::Vector3& velocityBefore)
{
    CProjectile::OnContact(point, normal, other, velocityBefore);
    if (ContactExplodes(other))
    {
        lifetime = 0.0f;
        return;
    }
    // repeatsLeft is set to 1 for the 0.2 s pause, which keeps quick contacts from rattling. The
    // pause restarts below even when the bounce was too soft to be heard.
    if (bounceSoundTimer.repeatsLeft != 0)
        return;
    BounceSound(2, point, normal, velocityBefore);
    bounceSoundTimer.elapsed = 0;
    bounceSoundTimer.repeatsLeft = 1;
}

void CCocktailProjectile::Explode()
{
    ApplyRadiusDamage(DAMAGE_BANANA_COCKTAIL, 10.0f, 200);
    // The normal is from the latest contact, so a cocktail that burns out after a bounce still
    // leaves its marks; one that never touched anything leaves none.
    if (!contactNormal.isZeroLength())
    {
        SpawnDecal(BANANA_IMPACT_1, GetPosition(), contactNormal, 0.0f, true);
        SpawnDecal(BANANA_IMPACT_2, GetPosition(), contactNormal, 0.0f, true);
    }
    if (Effects())
        Effects()->SpawnBananaExplosion(GetPosition() + contactNormal * 2);
    PlaySound(3, GetPosition());
}

CCocoFlashProjectile::CCocoFlashProjectile() : CCocoFlashProjectile(boost::weak_ptr<CPlayer>()) {}

CCocoFlashProjectile::CCocoFlashProjectile(const boost::weak_ptr<CPlayer>& owner)
    : CThrownProjectile(owner, 50.0f, 3.0f, 2.0f)
{
    kind = PROJECTILE_COCO_FLASH;
    // The angular damping of 5, against the default 0.05, makes the spin die down quickly.
    CreateFlightActor(Sphere(1.0f, Ogre::Vector3(-0.556f, -1.133f, 0.0155f)), 1.0f, true, 5.0f);
    if (!IsDedicated() && GetSceneManager() && HasMesh("coco_flash.mesh"))
    {
        CreateOgreEntity("coco_flash.mesh", false, false);
        updateLighting = true;
    }
}

void CCocoFlashProjectile::OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                                     const Ogre::Vector3& velocityBefore)
{
    CProjectile::OnContact(point, normal, other, velocityBefore);
    if (ContactExplodes(other))
    {
        lifetime = 0.0f;
        return;
    }
    BounceSound(11, point, normal, velocityBefore);
}

void CCocoFlashProjectile::Explode()
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    const Ogre::Vector3 centre = GetPosition();
    const float r = blastRadius;
    if (physics)
    {
        std::vector<CPlayer*> scratch;
        physics->GetPlayersInRadius(scratch, centre, r);
        std::vector<CPlayer*> flashed;
        for (CPlayer* p : scratch)
        {
            if (std::find(flashed.begin(), flashed.end(), p) != flashed.end() || p->health <= 0)
                continue;
            flashed.push_back(p);
            const Ogre::Vector3 offset = p->GetPosition() - centre;
            const float m = (r - offset.length()) / r;
            if (!(m > 0))
                continue;
            // c is -1 when the player looks straight at the flash and 1 when looking directly
            // away, so the factor runs from 1 down to 0.5. At 25 units of 50, m is 0.5: facing it
            // gives 0.5, turned away 0.25. A player exactly on the spot counts as facing it.
            const float c = offset.isZeroLength() ? -1.0f : p->GetAimDirection().dotProduct(offset.normalisedCopy());
            p->Flash((3 - c) * 0.25f * m, false);
        }
    }
    if (Effects())
        Effects()->SpawnFlashExplosion(centre + contactNormal * 2);
    PlaySound(13, centre);
}
