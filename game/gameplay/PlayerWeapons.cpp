// PlayerWeapons.cpp: the player's side of its weapons - slots, selection, firing requests,
// reloads, the katana block, drops - and what it takes from the items it touches.
#include "gameplay/Player.h"

#include "app/Game.h"
#include "gameplay/Flag.h"
#include "gameplay/GameMode.h"
#include "gameplay/ItemSpawn.h"
#include "gameplay/Items.h"
#include "network/Network.h"
#include "presentation/ParticleEffects.h"
#include "presentation/Sound.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Slot 0, the empty hand, counts as valid. Code that needs a real weapon must also test for
// WEAPON_NONE or a null pointer.
bool ValidSlot(int slot)
{
    return slot >= 0 && slot < WEAPON_SLOTS;
}

void PlaySound(int event, const Ogre::Vector3& position)
{
    // A negative event stands for no sound.
    if (event < 0)
        return;
    if (CSound* sound = CSound::getSingletonPtr())
        sound->PlayEvent3D(event, position, Ogre::Vector3::ZERO, 1.0f);
}

// May be null, so each caller tests the result before use.
CNetwork* Network()
{
    return CNetwork::getSingletonPtr();
}

// The one-shot animation for an attack, or null for none. The machine gun falls to the default
// because UpdateWeapon gives it a firing animation for as long as the trigger is held.
const char* AttackAnimation(int type, bool secondary)
{
    switch (type)
    {
    case KATANA: return secondary ? nullptr : "attackkatana";
    case SHOTGUN: return secondary ? nullptr : "fireshotgun";
    case BANANA_COCKTAIL: return "lightcocktail";   // "throwcocktail" once the throw started
    case ROCKET_LAUNCHER: return secondary ? nullptr : "firerl";
    case SHOCK_RIFLE: return "fireshock";
    case COCO_FLASH: return "throwcocktail";
    default: return nullptr;
    }
}
}

WeaponPtr CPlayer::GetWeapon(int slot) const
{
    return ValidSlot(slot) ? weapons[slot] : WeaponPtr();
}

// Puts the weapon straight into its slot, replacing what was there. Unlike PickUpWeapon it merges
// no ammunition, selects nothing and sends nothing to the network.
void CPlayer::GiveWeapon(const WeaponPtr& weapon)
{
    if (!weapon || !ValidSlot(weapon->GetType()) || weapon->GetType() == WEAPON_NONE)
        return;
    weapons[weapon->GetType()] = weapon;
    weapon->PickUp(this);
}

void CPlayer::SelectWeapon(int slot, bool deferred)
{
    if (!ValidSlot(slot))
        return;
    // During the cooldown the wish is only remembered, and a later one replaces it. UpdateWeapon
    // carries it out once the cooldown has run out. As 0 means no wish, a deferred selection of
    // slot 0 cancels a waiting one.
    if (deferred && fireCooldown > 0)
    {
        pendingWeapon = slot;
        return;
    }
    // A selection made now overrides one still waiting.
    pendingWeapon = 0;
    if (slot == 0 && IsViewedPlayer())
        weaponHud[0] = WEAPON_HUD_SLOT();   // the ammunition text empties
    // Nothing changes for the weapon already in hand, an empty slot or a dead player. Slot 0 holds
    // no weapon and so ends here too.
    if (slot == currentWeapon || !weapons[slot] || health <= 0)
        return;
    // Must come before currentWeapon changes, as GetCurrentWeapon gives the new weapon afterwards.
    if (WeaponPtr held = GetCurrentWeapon())
        held->DetachFromHands();
    // Added to what is left, so switching does not cut a cooldown short: 0.1 left and a delay of
    // 0.5 make 0.6.
    fireCooldown += switchDelay;
    lastWeapon = currentWeapon;
    currentWeapon = slot;
    SetInEyes(false);
    if (WeaponPtr now = GetCurrentWeapon())
    {
        now->UpdateAmmoStatus();
        now->AttachToHands();
    }
    else
        UpdateWeaponHud();
    // Sent last, when currentWeapon already holds the new slot.
    if (CNetwork* network = Network())
        network->NotifyPlayerWeapon(this);
}

void CPlayer::SelectNextWeapon(bool deferred)
{
    // The last step comes back to the slot in hand. With 8 slots and slot 6 in hand the order is
    // 7, 0, 1 and so on to 6. The search starts from the weapon in hand, not from a waiting
    // selection.
    for (int i = 1; i <= WEAPON_SLOTS; ++i)
    {
        const int slot = (currentWeapon + i) % WEAPON_SLOTS;
        if (weapons[slot])
        {
            SelectWeapon(slot, deferred);
            return;
        }
    }
    // No weapon at all: this only clears a waiting selection.
    SelectWeapon(0, true);
}

void CPlayer::SelectPreviousWeapon(bool deferred)
{
    for (int i = 1; i <= WEAPON_SLOTS; ++i)
    {
        // The added 2 * WEAPON_SLOTS keeps the left side positive, since % keeps the sign in C++.
        // With 8 slots, slot 1 in hand and i = 2, (1 - 2 + 16) % 8 gives slot 7.
        const int slot = (currentWeapon - i + 2 * WEAPON_SLOTS) % WEAPON_SLOTS;
        if (weapons[slot])
        {
            SelectWeapon(slot, deferred);
            return;
        }
    }
    SelectWeapon(0, true);
}

// SelectWeapon stores the slot it leaves as lastWeapon, so repeated calls swap between two
// weapons. If that slot has been emptied since, the call has no effect.
void CPlayer::SelectLastUsedWeapon(bool deferred)
{
    SelectWeapon(lastWeapon, deferred);
}

void CPlayer::PrimaryFire()
{
    Fire(false);
}

void CPlayer::SecondaryFire()
{
    Fire(true);
}

// Checks neither the cooldown nor the ammunition; UpdateWeapon does both before it calls here
// through PrimaryFire or SecondaryFire.
void CPlayer::Fire(bool secondary)
{
    // A strong reference, so the weapon stays valid here even if firing takes it out of its slot.
    const WeaponPtr weapon = GetCurrentWeapon();
    if (!weapon)
        return;
    if (secondary)
        weapon->SecondaryFire();
    else
        weapon->PrimaryFire();
    // Marks the ammunition count as changed. UpdateWeapon reports it once when the firing pauses,
    // not after each shot.
    ammoDirty = true;
    if (CNetwork* network = Network())
        network->NotifyPlayerFire(this, secondary ? 1 : 0);
    // Read after the shot, because firing may have started the throw that IsThrowPending reports.
    if (const char* animation = AttackAnimation(currentWeapon, secondary))
        oneShotAnimations.insert(currentWeapon == BANANA_COCKTAIL && weapon->IsThrowPending() ? "throwcocktail" : animation);
    // Added, not assigned, so a small overshoot carries over: from -0.01 an interval of 0.1 leads
    // to 0.09, and the average rate of fire does not depend on the frame time.
    fireCooldown += weapon->GetFireInterval(secondary);
}

void CPlayer::Reload(bool deferred)
{
    // A deferred reload during the cooldown is dropped, not remembered as a weapon selection is.
    if (health <= 0 || (deferred && fireCooldown > 0))
        return;
    const WeaponPtr weapon = GetCurrentWeapon();
    // The weapon itself decides whether it can reload; if it refuses, neither message nor
    // animation follows.
    if (!weapon || !weapon->StartReload())
        return;
    if (CNetwork* network = Network())
        network->NotifyPlayerReload(this);
    switch (currentWeapon)
    {
    case MACHINE_GUN: oneShotAnimations.insert(weapon->IsDual() ? "reloadmg2hand" : "reloadmg1hand"); break;
    case SHOTGUN: oneShotAnimations.insert("reloadshotgunstart"); break;
    case ROCKET_LAUNCHER: oneShotAnimations.insert("reloadrl"); break;
    default: break;
    }
}

// Runs the cooldown down and, once it is over, takes one action in a fixed order: waiting
// selection, reload of an empty clip, primary fire, secondary fire, rest. The looping animation is
// chosen after that.
void CPlayer::UpdateWeapon(float dt)
{
    const WeaponPtr w = GetCurrentWeapon();
    if (!w)
    {
        weaponAnimation.clear();
        // The cooldown also runs with an empty hand, or a selection waiting for it could not take
        // place.
        if (fireCooldown > 0)
            fireCooldown -= dt;
        if (fireCooldown <= 0 && pendingWeapon != 0)
            SelectWeapon(pendingWeapon, false);
        return;
    }
    if (fireCooldown > 0)
        fireCooldown -= dt;
    if (fireCooldown <= 0)
    {
        if (pendingWeapon != 0)
            SelectWeapon(pendingWeapon, false);
        else if (w->GetClip() <= 0 && !w->IsReloading())
        {
            Reload(false);
            // The reload did not start, so the trigger only clicks. The added 0.2 seconds limit
            // this to about five clicks a second while it is held.
            if (!w->IsReloading() && (inputFlags & (FIRE | ALT_FIRE)))
            {
                w->PlayEmptyClick();
                fireCooldown += 0.2f;
            }
        }
        else if ((inputFlags & FIRE) && w->CanFire())
            PrimaryFire();
        else if ((inputFlags & ALT_FIRE) && w->CanSecondaryFire())
            SecondaryFire();
        else
        {
            if (ammoDirty)
            {
                // Cleared before sending, so one burst of shots leads to one report.
                ammoDirty = false;
                if (CNetwork* network = Network())
                    network->NotifyPlayerAmmo(this);
            }
            // Exactly zero, for two reasons: a negative rest would grow while idle and later let
            // several shots out at once, and TryBlock accepts a block only at 0.
            fireCooldown = 0;
            // Holding fire breaks off a shotgun reload, so that a later update can shoot if the
            // weapon allows it.
            if ((inputFlags & FIRE) && currentWeapon == SHOTGUN && w->IsReloading())
                w->CancelReload();
        }
    }
    // Fetched again, because the selection or the shot above may have changed what is in hand.
    const WeaponPtr held = GetCurrentWeapon();
    if (!held)
    {
        weaponAnimation.clear();
        return;
    }
    const bool dual = held->IsDual();
    // Needs rounds in the clip and no reload in progress; otherwise the gun shows its holding pose
    // from the switch below.
    if (currentWeapon == MACHINE_GUN && (inputFlags & FIRE) && held->GetClip() > 0 && !held->IsReloading())
    {
        weaponAnimation = dual ? "firemg2hands" : "firemg1hand";
        return;
    }
    switch (currentWeapon)
    {
    case KATANA: weaponAnimation = "holdkatana"; break;
    case MACHINE_GUN: weaponAnimation = dual ? "holdmg2hands" : "holdmg1hand"; break;
    case SHOTGUN: weaponAnimation = "holdshotgun"; break;
    case BANANA_COCKTAIL:
    case COCO_FLASH: weaponAnimation = "holdcocktail"; break;
    case ROCKET_LAUNCHER: weaponAnimation = "holdrl"; break;
    case SHOCK_RIFLE: weaponAnimation = "holdshock"; break;
    default: weaponAnimation.clear(); break;
    }
}

// Tells whether the katana stops a blow. incoming is the direction the blow travels in, so it is
// reversed before it is compared with the aim.
bool CPlayer::TryBlock(const Ogre::Vector3& incoming, int damageType)
{
    const WeaponPtr weapon = GetCurrentWeapon();
    // The cooldown has to be exactly 0, which UpdateWeapon sets only when nothing else was done,
    // so a block cannot overlap a swing or a weapon switch.
    if (currentWeapon != KATANA || !weapon || weapon->GetType() != KATANA || !(inputFlags & ALT_FIRE) ||
        fireCooldown != 0.0f)
        return false;
    Ogre::Vector3 aim = GetAimDirection();
    // Heights are left out, so looking up or down does not affect the block.
    aim.y = 0;
    Ogre::Vector3 back = -incoming;
    back.y = 0;
    // A blow or an aim that is purely vertical has no horizontal direction to compare, so it is
    // not blocked.
    if (aim.squaredLength() < 1e-12f || back.squaredLength() < 1e-12f)
        return false;
    // Less than 30 degrees to either side, a sector of 60 degrees in front of the player.
    if (aim.angleBetween(back) >= Ogre::Degree(30))
        return false;
    if (CNetwork* network = Network())
        network->NotifyPlayerBlocked(this, damageType);
    if (!(Network() && Network()->IsClient()))
        PlayBlockAnimation(damageType);
    return true;
}

// Returns the dropped weapon, or an empty pointer if nothing was dropped. force lifts the limits
// for dead players, the katana and throws in progress, but an empty hand still yields nothing.
WeaponPtr CPlayer::DropWeapon(bool force)
{
    const WeaponPtr weapon = GetCurrentWeapon();
    if (!force && (health <= 0 || currentWeapon == KATANA))
        return WeaponPtr();
    // A lit cocktail and a coco flash in its throw stay in hand unless forced.
    if (!weapon || (!force && (weapon->IsFuseLit() || weapon->IsThrowPending())))
        return WeaponPtr();
    // Announced before Drop() changes the weapon's state and while it is still in its slot.
    if (CNetwork* network = Network())
        network->AddDroppedWeapon(this, weapon);
    weapon->Drop();
    // Emptied before the next selection, or the search could come round to the weapon just
    // dropped.
    weapons[currentWeapon].reset();
    SelectNextWeapon(false);
    // If no other weapon was selected, because none is left or the player is dead, currentWeapon
    // still names the empty slot and is set right here.
    ForgetEmptyCurrentSlot();
    return weapon;
}

void CPlayer::RemoveWeapon(int slot)
{
    if (!ValidSlot(slot) || !weapons[slot])
        return;
    // The slot still holds its reference during this call and lets go only afterwards.
    if (CGame* game = CGame::getSingletonPtr())
        game->RemoveEntity(weapons[slot].get());
    weapons[slot].reset();
    // Losing a weapon that is not in hand leaves the selection alone.
    if (slot == currentWeapon)
    {
        SelectNextWeapon(false);
        ForgetEmptyCurrentSlot();
    }
}

void CPlayer::ForgetEmptyCurrentSlot()
{
    // Selecting slot 0 never takes effect (it holds nothing): a hand that lost its weapon
    // holds none.
    if (currentWeapon != WEAPON_NONE && !weapons[currentWeapon])
    {
        // The lost slot is remembered, so SelectLastUsedWeapon can return to it once it is filled
        // again.
        lastWeapon = currentWeapon;
        currentWeapon = WEAPON_NONE;
        UpdateWeaponHud();
    }
}

void CPlayer::RemoveAllWeapons()
{
    // Clears a waiting selection and, for the viewed player, the ammunition text. The weapon in
    // hand stays current until the last call below finds its slot empty.
    SelectWeapon(0, false);
    CGame* game = CGame::getSingletonPtr();
    for (WeaponPtr& weapon : weapons)
    {
        if (weapon && game)
            game->RemoveEntity(weapon.get());
        weapon.reset();
    }
    ForgetEmptyCurrentSlot();
}

void CPlayer::TouchItems()
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!physics)
        return;
    const Ogre::Vector3 p = GetPosition();
    // At most ten shapes are handled per poll; others overlapping the player have to wait for a
    // later one.
    phys::Actor* found[10];
    const int count = physics->GetScene()->OverlapCapsuleShapes(
        ToPhys(p - Ogre::Vector3(0, height / 2, 0)), ToPhys(p + Ogre::Vector3(0, height / 2, 0)), radius,
        phys::DYNAMIC_SHAPES, 10, found, (1u << FLAG_BODY) | (1u << PICKUP));
    // Each entity once per poll, held while handled: a gun and its second gun, or an item of
    // several shapes, are one touch, and a handled item may leave the registry meanwhile.
    std::vector<EntityPtr> touched;
    for (int i = 0; i < count; ++i)
    {
        // userData comes back as a bare pointer, so the actors of these two groups must store a
        // CEntity* there and not a pointer to a derived class.
        CEntity* entity = found[i] ? static_cast<CEntity*>(found[i]->userData) : nullptr;
        if (!entity)
            continue;
        // The second gun stands for its main weapon, so touching either picks up the same entity.
        if (CSubWeapon* sub = dynamic_cast<CSubWeapon*>(entity))
            entity = sub->mainWeapon;
        EntityPtr shared = entity ? entity->SharedFromThis() : EntityPtr();
        if (!shared || std::find(touched.begin(), touched.end(), shared) != touched.end())
            continue;
        touched.push_back(shared);
    }
    CGame* game = CGame::getSingletonPtr();
    for (const EntityPtr& entity : touched)
    {
        // Handling one item may change the player, so the health is tested before each.
        if (health <= 0)
            break;
        // Taken by an earlier touch of this poll: no longer in the registry.
        if (game && (!game->IsRegistered(entity.get()) || game->pendingRemovals.count(entity.get())))
            continue;
        if (WeaponPtr weapon = boost::dynamic_pointer_cast<CWeapon>(entity))
            OnTouchWeapon(weapon);
        else if (boost::shared_ptr<CHealthPack> pack = boost::dynamic_pointer_cast<CHealthPack>(entity))
            OnTouchHealthPack(pack);
        else if (boost::shared_ptr<CArmorPack> armorItem = boost::dynamic_pointer_cast<CArmorPack>(entity))
            OnTouchArmor(armorItem);
        else if (CFlag* flag = dynamic_cast<CFlag*>(entity.get()))
            OnTouchFlag(flag);
    }
}

// A weapon is wanted if its type is new to the player or if the player's own one has room for
// ammunition.
bool CPlayer::WantsWeapon(const WeaponPtr& weapon)
{
    if (!weapon || !weapon->CanBePickedUp() || !ValidSlot(weapon->GetType()))
        return false;
    const WeaponPtr& own = weapons[weapon->GetType()];
    return !own || own->CanTakeAmmo();
}

void CPlayer::OnTouchWeapon(const WeaponPtr& weapon)
{
    if (WantsWeapon(weapon))
        PickUpWeapon(weapon);
}

bool CPlayer::CanUseHealthPack(CHealthPack* pack) const
{
    return pack && health < pack->cap;
}

void CPlayer::OnTouchHealthPack(const boost::shared_ptr<CHealthPack>& pack)
{
    if (CanUseHealthPack(pack.get()))
        PickUpHealth(pack);
}

bool CPlayer::CanUseArmor(CArmorPack* item) const
{
    if (!item)
        return false;
    // The helmet allows 30 points and the vest 70. A piece not yet worn is worth taking even at
    // the limit: with a helmet and 30 armor, a vest is accepted.
    const int cap = (hasHelmet ? 30 : 0) + (hasVest ? 70 : 0);
    return armor < cap || (item->GetItemId() == ITEM_ARMOR && !hasVest) ||
           (item->GetItemId() == ITEM_ARMOR_HELMET && !hasHelmet);
}

void CPlayer::OnTouchArmor(const boost::shared_ptr<CArmorPack>& item)
{
    if (CanUseArmor(item.get()))
        PickUpArmor(item);
}

// Expects a weapon that passed WantsWeapon, as the type is used as an index without a further
// check.
void CPlayer::PickUpWeapon(const WeaponPtr& weapon)
{
    if (!weapon)
        return;
    const int type = weapon->GetType();
    // Read now, because the weapon may be removed before the sound is played at the end.
    const int sound = weapon->GetPickupSoundEvent();
    if (CNetwork* network = Network())
        network->OnItemPickedUp(this, weapon);
    // Only a weapon that came from a spawner has one to inform; otherwise the lock gives null.
    if (boost::shared_ptr<CItemSpawn> spawner = weapon->GetLinkedEntity().lock())
        spawner->OnItemTaken();
    CGame* game = CGame::getSingletonPtr();
    if (weapons[type])
    {
        // A second weapon of the same type only gives its rounds and then leaves the game; the
        // player keeps the old one.
        weapons[type]->AddAmmo(weapon->GetClip(), weapon->GetReserve());
        if (game)
            game->RemoveEntity(weapon.get());
        if (type == currentWeapon)
            weapons[type]->UpdateAmmoStatus();
    }
    else
    {
        weapon->PickUp(this);
        weapons[type] = weapon;
        // Only the local player switches automatically, and deferred, so a running cooldown is not
        // interrupted.
        if (game && game->autoSwitch && game->GetLocalPlayer().lock().get() == this)
            SelectWeapon(type, true);
        UpdateWeaponHud();
    }
    PlaySound(sound, GetPosition());
}

void CPlayer::PickUpHealth(const boost::shared_ptr<CHealthPack>& pack)
{
    if (!pack)
        return;
    const int sound = pack->GetPickupSoundEvent();
    if (CNetwork* network = Network())
        network->OnItemPickedUp(this, pack);
    const int before = health;
    // Health 90 with an amount of 25 and a cap of 100 gives 100. CanUseHealthPack has to come
    // first, as health above the cap would be lowered to it.
    health = std::min(health + pack->amount, pack->cap);
    if (boost::shared_ptr<CItemSpawn> spawner = pack->GetSpawner().lock())
        spawner->OnItemTaken();
    // The difference is negative for a gain: from 90 to 100 it is -10.
    if (CParticleEffects* effects = CParticleEffects::getSingletonPtr())
        effects->ShowDamageText(GetPosition(), before - health, false);
    if (CGame* game = CGame::getSingletonPtr())
        game->RemoveEntity(pack.get());
    UpdateHealthHud();
    PlaySound(sound, GetPosition());
}

void CPlayer::PickUpArmor(const boost::shared_ptr<CArmorPack>& item)
{
    if (!item)
        return;
    const int sound = item->GetPickupSoundEvent();
    if (CNetwork* network = Network())
        network->OnItemPickedUp(this, item);
    // The piece is put on before the points are added, because the limit below counts the pieces
    // worn. With a helmet and 30 armor, a vest worth 70 leads to 100; without this order it would
    // stay at 30.
    if (item->GetItemId() == ITEM_ARMOR)
        SetVestVisible(true);
    else if (item->GetItemId() == ITEM_ARMOR_HELMET)
        SetHelmet(true);
    const int before = armor;
    armor = std::min(armor + item->GetArmorAmount(), (hasHelmet ? 30 : 0) + (hasVest ? 70 : 0));
    if (boost::shared_ptr<CItemSpawn> spawner = item->GetSpawner().lock())
        spawner->OnItemTaken();
    if (CParticleEffects* effects = CParticleEffects::getSingletonPtr())
        effects->ShowDamageText(GetPosition(), before - armor, true);
    if (CGame* game = CGame::getSingletonPtr())
        game->RemoveEntity(item.get());
    UpdateHealthHud();
    PlaySound(sound, GetPosition());
}

// What the touch means, such as taking or returning, is left to the game mode; without one,
// nothing happens.
void CPlayer::OnTouchFlag(CFlag* flag)
{
    CGame* game = CGame::getSingletonPtr();
    if (game && game->GetGameMode())
        game->GetGameMode()->OnFlagTouched(this, flag);
}
