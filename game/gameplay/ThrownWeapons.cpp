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
// Turns button presses into delayed throws for the two thrown weapons. A throw press arms
// throwTimer, Update advances it, and Release creates the projectile at the hand, except on a
// network client or for a dead holder. FinishRelease then hides the mesh, spends the round and
// empties the slot after the last one, while FinishReload shows the mesh again. The cocktail adds
// a fuse that must be lit by a first press and keeps burning in the hand, so Release also runs
// when it burns out.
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

// Owns the raw projectile from the call on: without a game it is deleted and an empty pointer
// comes back. The motion is set before the entity joins the game and the network.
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

// Both.

CThrownWeapon::CThrownWeapon(WEAPON_TYPE type, int reloadSound, int pickupSound)
    : CWeapon(type, true), reloadSound(reloadSound), pickupSound(pickupSound)
{
    fireInterval = 0.8f;
    reloadTime = 0.5f;
    clipSize = 1;
    clip = 1;
}

void CThrownWeapon::StartThrow(bool hard)
{
    throwHard = hard;
    throwTimer.elapsed = 0;
    // A nonzero repeatsLeft is what IsThrowPending reports, so this marks the throw as pending
    // until FinishRelease clears it.
    throwTimer.repeatsLeft = 1;
    PlaySound(6, GetMuzzlePosition(false));
}

bool CThrownWeapon::StartReload()
{
    const bool started = CWeapon::StartReload();
    if (started)
        PlaySound(reloadSound, GetMuzzlePosition(false));
    return started;
}

void CThrownWeapon::FinishReload()
{
    // Undoes the hiding done by FinishRelease: the hand looks empty from the throw until the
    // reload ends.
    ShowEntity(ogreEntity, true);
    CWeapon::FinishReload();
}

void CThrownWeapon::Throw(CPlayer& h, CProjectile* projectile)
{
    Ogre::Vector3 p;
    Ogre::Quaternion q;
    h.GetHandTransform(false, p, q);
    // The sum isn't normalised, so the pitch changes the speed as well. A level aim at throw speed
    // 25 gives 25 forward and 25 up, about 35 in all, before half the holder's velocity is added.
    const Ogre::Vector3 u = h.GetAimDirection() + Ogre::Vector3(0, 1, 0);
    projectile->explodeOnImpact = throwHard;
    AddProjectile(projectile, p, q, u * GetThrowSpeed() + h.GetLinearVelocity() * 0.5f, q * Ogre::Vector3(0, 0, -5));
}

void CThrownWeapon::FinishRelease()
{
    ShowEntity(ogreEntity, false);
    throwTimer.repeatsLeft = 0;
    // The round must be spent before the test below, which looks for an empty clip and an empty
    // reserve. Removing the weapon comes last, so no step here uses it once its slot is emptied.
    CWeapon::PrimaryFire();
    boost::shared_ptr<CPlayer> h = owner.lock();
    if (clip == 0 && reserve == 0 && h)
        h->RemoveWeapon(type);
}

// Coco flash.

CCocoFlashWeapon::CCocoFlashWeapon() : CThrownWeapon(COCO_FLASH, 12, 12)
{
    // At most two can be carried: one in the clip and one in reserve.
    maxReserve = 1;
    reserve = 0;
}

void CCocoFlashWeapon::PrimaryFire()
{
    StartThrow(true);
}

void CCocoFlashWeapon::SecondaryFire()
{
    StartThrow(false);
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
    // Only the projectile depends on this test. A client, or a holder who died during the wind-up,
    // still goes through FinishRelease and loses the round.
    if (!IsNetworkClient() && h && h->health > 0)
        Throw(*h, new CCocoFlashProjectile(h));
    FinishRelease();
}

// Banana cocktail.

CCocktailWeapon::CCocktailWeapon() : CThrownWeapon(BANANA_COCKTAIL, 5, 5)
{
    maxReserve = 6;
    reserve = 3;
    if (!IsDedicated())
        fuseEffect.reset(new CFuseEffect());
    // The base constructor leaves dual on, but the cocktail has no second mesh.
    SetDual(false);
}

CCocktailWeapon::~CCocktailWeapon()
{
    fuseEffect.reset();
}

float CCocktailWeapon::FuseLeft() const
{
    // Lit 1 s ago gives 0.8. The 5 s here must match the period of fuseTimer and the fuse times
    // worked out in Release and Drop.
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

// Cancels a pending throw together with the fuse. The elapsed time stays, and LightFuse resets it.
void CCocktailWeapon::StopFuse()
{
    fuseLit = false;
    fuseTimer.repeatsLeft = 0;
    throwTimer.repeatsLeft = 0;
}

void CCocktailWeapon::Fire(bool hard)
{
    // The first press lights the fuse and a later one throws, whichever button is used; the button
    // of the throwing press decides hard or soft.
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
    // After lighting, the throw may follow in 0.5 s; once a wind-up is pending the interval is the
    // full 0.8 s.
    return IsThrowPending() ? fireInterval : 0.5f;
}

void CCocktailWeapon::FinishReload()
{
    fuseLit = false;
    CThrownWeapon::FinishReload();
}

void CCocktailWeapon::AddAmmo(int c, int r)
{
    // Tested before the base call changes the clip. An empty cocktail was hidden at its release,
    // so new rounds must bring the mesh back.
    if (clip == 0 && c + r > 0)
        ShowEntity(ogreEntity, true);
    CWeapon::AddAmmo(c, r);
}

Ogre::Vector3 CCocktailWeapon::GetMuzzleOffset(bool left)
{
    if (left)
        return Ogre::Vector3(0.532f, -0.508f, 1.618f);
    // The right-hand point follows the burning end of the fuse down its path. The 180 degree turn
    // matches the one AttachToHands gives the mesh.
    return Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_X) * GetCocktailPathPosition(FuseLeft());
}

void CCocktailWeapon::Update(float dt)
{
    if (hidden)
        return;
    // The fuse burns even while another weapon is in hand; only a hidden weapon stops it.
    const bool burntOut = fuseTimer.Advance(dt);
    boost::shared_ptr<CPlayer> h = owner.lock();
    const bool current = IsCurrent();
    if (h && h->GetCigar())
        h->GetCigar()->SetInHand(current);
    if (fuseEffect)
        fuseEffect->SetActive(current && fuseLit);
    // IsCurrent is true only with a living owner pointer, so h can be used here without another
    // test.
    if (current && fuseEffect && fuseLit)
    {
        Ogre::Vector3 ph;
        Ogre::Quaternion qh;
        h->GetHandTransform(false, ph, qh);
        fuseEffect->Update(GetMuzzlePosition(false),
                           qh * Ogre::Vector3::UNIT_Z.getRotationTo(GetCocktailPathDirection(FuseLeft())), dt);
    }
    CWeapon::Update(dt);
    // Advance is called first so the wind-up always moves on. If both timers end in the same frame
    // there is still one release, with the fuse counted as burnt out.
    if (throwTimer.Advance(dt) || burntOut)
        Release(burntOut);
}

void CCocktailWeapon::Release(bool fuseBurntOut)
{
    boost::shared_ptr<CPlayer> h = owner.lock();
    if (!IsNetworkClient() && h && h->health > 0)
    {
        // The bomb inherits what is left of the fuse: thrown 3.2 s after lighting it has 1.8 s,
        // and burnt out in the hand it has none.
        auto* cocktail = new CCocktailProjectile(fuseBurntOut ? 0.0f : 5.0f - fuseTimer.elapsed, 1.0f, h);
        if (!IsDedicated())
        {
            // The burning effect goes with the bomb, and the weapon gets a new one for its next
            // round.
            cocktail->SetFuseEffect(fuseEffect);
            fuseEffect.reset(new CFuseEffect());
        }
        Throw(*h, cocktail);
    }
    StopFuse();
    FinishRelease();
}

void CCocktailWeapon::Drop()
{
    ShowEntity(ogreEntity, true);
    boost::shared_ptr<CPlayer> h = owner.lock();
    // An unlit cocktail falls as an ordinary weapon. A client takes this path too, lit or not, and
    // creates no bomb.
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
    if (!IsDedicated())
    {
        cocktail->SetFuseEffect(fuseEffect);
        // No replacement effect is made, as the weapon itself is about to go.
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
    // Update returns early while hidden, so the effect has to be switched off here.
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
    // Acts only on a change, so receiving the same state again doesn't restart a burning fuse or a
    // wind-up. State 3 means lit with a throw pending.
    if ((state & 1) && !fuseLit)
        LightFuse();
    else if (!(state & 1) && fuseLit)
    {
        fuseLit = false;
        fuseTimer.repeatsLeft = 0;
        throwTimer.repeatsLeft = 0;
    }
    // The state doesn't carry the strength of the throw, so the last known one is kept.
    if ((state & 2) && !IsThrowPending())
        StartThrow(throwHard);
    else if (!(state & 2) && IsThrowPending())
        throwTimer.repeatsLeft = 0;
}
