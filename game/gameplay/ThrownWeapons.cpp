// ThrownWeapons.cpp: lighting, winding up, releasing and dropping the thrown weapons.
#include "gameplay/ThrownWeapons.h"

#include "app/Game.h"
#include "gameplay/Accessory.h"
#include "gameplay/Player.h"
#include "gameplay/Projectile.h"
#include "network/Network.h"
#include "presentation/Sound.h"
#include "presentation/WeaponEffects.h"

#include <OgreEntity.h>

#include <boost/pointer_cast.hpp>

namespace
{
void PlaySound(int event, const Ogre::Vector3& position)
{
    if (CSound* sound = CSound::getSingletonPtr())
        sound->PlayEvent3D(event, position, Ogre::Vector3::ZERO, 1.0f);
}

bool Dedicated()
{
    CGame* game = CGame::getSingletonPtr();
    return !game || game->dedicated;
}

void ShowEntity(Ogre::Entity* entity, bool visible)
{
    if (entity)
        entity->setVisible(visible);
}

// Puts a released projectile into play at the hand, moving as thrown.
void Launch(const ProjectilePtr& projectile)
{
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->AddProjectile(projectile);
}

ProjectilePtr AddProjectile(CProjectile* projectile, const Ogre::Vector3& position, const Ogre::Quaternion& orientation,
                            const Ogre::Vector3& velocity, const Ogre::Vector3& angularVelocity)
{
    CGame* game = CGame::getSingletonPtr();
    if (!game)
    {
        delete projectile;
        return ProjectilePtr();
    }
    projectile->SetPosition(position);
    projectile->SetOrientation(orientation);
    projectile->SetLinearVelocity(velocity);
    projectile->SetAngularVelocity(angularVelocity);
    ProjectilePtr shared = boost::static_pointer_cast<CProjectile>(game->AddEntity(projectile));
    Launch(shared);
    return shared;
}
}

// Coco flash.

CCocoFlashWeapon::CCocoFlashWeapon() : CWeapon(COCO_FLASH, true)
{
    fireInterval = 0.8f;
    reloadTime = 0.5f;
    clipSize = 1;
    maxReserve = 1;
    clip = 1;
    reserve = 0;
}

void CCocoFlashWeapon::StartThrow(bool hard)
{
    throwHard = hard;
    throwTimer.elapsed = 0;
    throwTimer.repeatsLeft = 1;
    PlaySound(6, GetMuzzlePosition(false));
}

void CCocoFlashWeapon::PrimaryFire()
{
    StartThrow(true);
}

void CCocoFlashWeapon::SecondaryFire()
{
    StartThrow(false);
}

bool CCocoFlashWeapon::StartReload()
{
    const bool started = CWeapon::StartReload();
    if (started)
        PlaySound(12, GetMuzzlePosition(false));
    return started;
}

void CCocoFlashWeapon::FinishReload()
{
    ShowEntity(ogreEntity, true);
    CWeapon::FinishReload();
}

void CCocoFlashWeapon::Update(float dt)
{
    if (hidden)
        return;
    CWeapon::Update(dt);
    if (throwTimer.Advance(dt))
        Release();
}

void CCocoFlashWeapon::Release()
{
    boost::shared_ptr<CPlayer> h = owner.lock();
    if (!IsNetworkClient() && h && h->health > 0)
    {
        Ogre::Vector3 p;
        Ogre::Quaternion q;
        h->GetHandTransform(false, p, q);
        const Ogre::Vector3 u = h->GetAimDirection() + Ogre::Vector3(0, 1, 0);
        ProjectilePtr flash = AddProjectile(new CCocoFlashProjectile(h), p, q,
                                            u * GetThrowSpeed() + h->GetLinearVelocity() * 0.5f,
                                            q * Ogre::Vector3(0, 0, -5));
        if (flash)
            flash->explodeOnImpact = throwHard;
    }
    ShowEntity(ogreEntity, false);
    throwTimer.repeatsLeft = 0;
    CWeapon::PrimaryFire();
    if (clip == 0 && reserve == 0 && h)
        h->RemoveWeapon(type);
}

// Banana cocktail.

CCocktailWeapon::CCocktailWeapon() : CWeapon(BANANA_COCKTAIL, true)
{
    fireInterval = 0.8f;
    reloadTime = 0.5f;
    clipSize = 1;
    maxReserve = 6;
    clip = 1;
    reserve = 3;
    if (!Dedicated())
        fuseEffect.reset(new CFuseEffect());
    SetDual(false);
}

CCocktailWeapon::~CCocktailWeapon()
{
    fuseEffect.reset();
}

float CCocktailWeapon::FuseLeft() const
{
    return (5.0f - fuseTimer.elapsed) / 5.0f;
}

bool CCocktailWeapon::IsCurrent() const
{
    boost::shared_ptr<CPlayer> h = owner.lock();
    return h && h->GetCurrentWeapon().get() == this;
}

void CCocktailWeapon::LightFuse()
{
    fuseTimer.elapsed = 0;
    fuseTimer.repeatsLeft = 1;
    fuseLit = true;
}

void CCocktailWeapon::StopFuse()
{
    fuseLit = false;
    fuseTimer.repeatsLeft = 0;
    throwTimer.repeatsLeft = 0;
}

void CCocktailWeapon::StartThrow(bool hard)
{

    throwHard = hard;
    throwTimer.elapsed = 0;
    throwTimer.repeatsLeft = 1;
    PlaySound(6, GetMuzzlePosition(false));
}

void CCocktailWeapon::Fire(bool hard)
{
    if (!fuseLit)
        LightFuse();
    else
        StartThrow(hard);
}

void CCocktailWeapon::PrimaryFire()
{
    Fire(true);
}

void CCocktailWeapon::SecondaryFire()
{
    Fire(false);
}

float CCocktailWeapon::GetFireInterval(bool)
{
    return IsThrowPending() ? fireInterval : 0.5f;
}

bool CCocktailWeapon::StartReload()
{
    const bool started = CWeapon::StartReload();
    if (started)
        PlaySound(5, GetMuzzlePosition(false));
    return started;
}

void CCocktailWeapon::FinishReload()
{
    ShowEntity(ogreEntity, true);
    fuseLit = false;
    CWeapon::FinishReload();
}

void CCocktailWeapon::AddAmmo(int c, int r)
{
    if (clip == 0 && c + r > 0)
        ShowEntity(ogreEntity, true);
    CWeapon::AddAmmo(c, r);
}

Ogre::Vector3 CCocktailWeapon::GetMuzzleOffset(bool left)
{
    if (left)
        return Ogre::Vector3(0.532f, -0.508f, 1.618f);
    return Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_X) * GetCocktailPathPosition(FuseLeft());
}

void CCocktailWeapon::Update(float dt)
{
    if (hidden)
        return;
    const bool burntOut = fuseTimer.Advance(dt);
    boost::shared_ptr<CPlayer> h = owner.lock();
    const bool current = IsCurrent();
    if (h && h->GetCigar())
        h->GetCigar()->SetInHand(current);
    if (fuseEffect)
        fuseEffect->SetActive(current && fuseLit);
    if (current && fuseEffect && fuseLit)
    {
        Ogre::Vector3 ph;
        Ogre::Quaternion qh;
        h->GetHandTransform(false, ph, qh);
        fuseEffect->Update(GetMuzzlePosition(false),
                           qh * Ogre::Vector3::UNIT_Z.getRotationTo(GetCocktailPathDirection(FuseLeft())), dt);
    }
    CWeapon::Update(dt);
    if (throwTimer.Advance(dt) || burntOut)
        Release(burntOut);
}

void CCocktailWeapon::Release(bool fuseBurntOut)
{
    boost::shared_ptr<CPlayer> h = owner.lock();
    if (!IsNetworkClient() && h && h->health > 0)
    {
        Ogre::Vector3 p;
        Ogre::Quaternion q;
        h->GetHandTransform(false, p, q);
        const Ogre::Vector3 u = h->GetAimDirection() + Ogre::Vector3(0, 1, 0);
        const float fuse = fuseBurntOut ? 0.0f : 5.0f - fuseTimer.elapsed;
        auto* cocktail = new CCocktailProjectile(fuse, 1.0f, h);
        cocktail->explodeOnImpact = throwHard;
        if (!Dedicated())
        {
            cocktail->SetFuseEffect(fuseEffect);
            fuseEffect.reset(new CFuseEffect());
        }
        AddProjectile(cocktail, p, q, u * GetThrowSpeed() + h->GetLinearVelocity() * 0.5f, q * Ogre::Vector3(0, 0, -5));
    }
    ShowEntity(ogreEntity, false);
    StopFuse();
    CWeapon::PrimaryFire();
    if (clip == 0 && reserve == 0 && h)
        h->RemoveWeapon(type);
}

void CCocktailWeapon::Drop()
{
    ShowEntity(ogreEntity, true);
    boost::shared_ptr<CPlayer> h = owner.lock();
    if (!fuseLit || IsNetworkClient() || !h)
    {
        StopFuse();
        CWeapon::Drop();
        return;
    }
    // A lit cocktail falls as a live bomb and the weapon leaves the game.
    Ogre::Vector3 p;
    Ogre::Quaternion q;
    h->GetHandTransform(false, p, q);
    auto* cocktail = new CCocktailProjectile(5.0f - fuseTimer.elapsed, 1.0f, h);
    if (!Dedicated())
    {
        cocktail->SetFuseEffect(fuseEffect);
        fuseEffect.reset();
    }
    AddProjectile(cocktail, p, q, h->GetLinearVelocity() * 0.5f, Ogre::Vector3::ZERO);
    StopFuse();
    DetachFromHands();
    owner.reset();
    // Clients were told of a dropped weapon: they are told it is gone.
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyWeaponExpire(this);
    if (CGame* game = CGame::getSingletonPtr())
        game->RemoveEntity(this);
}

void CCocktailWeapon::SetHidden(bool hide)
{
    if (fuseEffect)
        fuseEffect->SetActive(!hide && IsCurrent() && fuseLit);
    CEntity::SetHidden(hide);
}

int CCocktailWeapon::GetSyncState()
{
    return (fuseLit ? 1 : 0) | (IsThrowPending() ? 2 : 0);
}

void CCocktailWeapon::SetSyncState(int state)
{
    if ((state & 1) && !fuseLit)
        LightFuse();
    else if (!(state & 1) && fuseLit)
    {
        fuseLit = false;
        fuseTimer.repeatsLeft = 0;
        throwTimer.repeatsLeft = 0;
    }
    if ((state & 2) && !IsThrowPending())
        StartThrow(throwHard);
    else if (!(state & 2) && IsThrowPending())
        throwTimer.repeatsLeft = 0;
}
