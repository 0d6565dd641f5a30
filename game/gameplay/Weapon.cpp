// Weapon.cpp: the weapon base's bookkeeping. Each kind brings its own rules; the base refuses.
#include "gameplay/Weapon.h"

#include "app/Game.h"
#include "gameplay/Player.h"
#include "presentation/Sound.h"

#include <boost/pointer_cast.hpp>

CWeapon::CWeapon(WEAPON_TYPE type) : CEntity("CWeapon"), type(type) {}

CWeapon::~CWeapon() = default;

bool CWeapon::CanFire() { return false; }
bool CWeapon::CanSecondaryFire() { return false; }
void CWeapon::PrimaryFire() {}
void CWeapon::SecondaryFire() {}
bool CWeapon::StartReload() { return false; }
bool CWeapon::CancelReload() { return false; }
void CWeapon::FinishReload() {}
void CWeapon::SetTeamColor(int) {}
float CWeapon::GetFireInterval(bool) { return fireInterval; }
void CWeapon::Drop() {}
bool CWeapon::CanBePickedUp() { return false; }

void CWeapon::PickUp(CPlayer* player)
{
    spawner.reset();
    owner = player ? boost::dynamic_pointer_cast<CPlayer>(player->SharedFromThis()) : boost::shared_ptr<CPlayer>();
}

void CWeapon::AddAmmo(int, int) {}
void CWeapon::SetDual(bool on) { dual = on; }
Ogre::Vector3 CWeapon::GetMuzzleOffset(bool) { return Ogre::Vector3::ZERO; }
float CWeapon::GetAimCorrection() { return 0.0f; }
bool CWeapon::CanTakeAmmo() { return reserve < maxReserve; }
int CWeapon::GetPickupSoundEvent() { return -1; }
void CWeapon::SetSyncState(int) {}
int CWeapon::GetSyncState() { return 0; }
void CWeapon::LoadShell() {}

float CWeapon::GetAmmoFraction() const
{
    const int total = clipSize + maxReserve;
    return total > 0 ? float(clip + reserve) / float(total) : 0.0f;
}

WeaponPtr CWeapon::SharedFromThis() const
{
    return boost::dynamic_pointer_cast<CWeapon>(CEntity::SharedFromThis());
}

void CWeapon::AttachToHands()
{
    inHands = true;
}

void CWeapon::DetachFromHands()
{
    inHands = false;
}

void CWeapon::PlayEmptyClick()
{
    boost::shared_ptr<CPlayer> holder = owner.lock();
    CSound* sound = CSound::getSingletonPtr();
    if (sound)
        sound->PlayEvent3D(63, holder ? holder->GetPosition() : GetPosition(), Ogre::Vector3::ZERO, 1.0f);
}

void CWeapon::UpdateAmmoStatus()
{
    boost::shared_ptr<CPlayer> holder = owner.lock();
    CGame* game = CGame::getSingletonPtr();
    if (!holder || !game || game->GetViewedPlayer().lock() != holder || holder->GetCurrentWeapon().get() != this)
        return;
    holder->UpdateWeaponHud();
}

std::string GetWeaponName(int type)
{
    static const char* const names[] = {"None", "Katana", "Machine Gun", "Shotgun", "Banana Cocktail",
                                        "Rocket Launcher", "Shock Rifle", "Coco Flash"};
    return type >= 0 && type < WEAPON_SLOTS ? names[type] : "";
}

namespace
{
std::function<CWeapon*(int)> weaponMaker;
}

void SetWeaponMaker(std::function<CWeapon*(int type)> maker)
{
    weaponMaker = std::move(maker);
}

WeaponPtr CreateWeapon(int type)
{
    // The seven kinds come with their own rules; until then only a test's maker makes one.
    CGame* game = CGame::getSingletonPtr();
    CWeapon* weapon = (weaponMaker && type > WEAPON_NONE && type < WEAPON_SLOTS) ? weaponMaker(type) : nullptr;
    if (!weapon || !game)
    {
        delete weapon;
        return WeaponPtr();
    }
    return boost::static_pointer_cast<CWeapon>(game->AddEntity(weapon));
}
