// Weapon.h: the weapon base the players hold, select, fire, reload, drop and pick up.
#pragma once

#include "gameplay/Entity.h"
#include "gameplay/Physics.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <functional>
#include <string>

class CPlayer;
class CItemSpawn;
class CWeapon;

// The weapon kinds; also the index of a player's eight weapon slots (slot 0 stays empty).
enum WEAPON_TYPE
{
    WEAPON_NONE = 0,
    KATANA = 1,
    MACHINE_GUN = 2,
    SHOTGUN = 3,
    BANANA_COCKTAIL = 4,
    ROCKET_LAUNCHER = 5,
    SHOCK_RIFLE = 6,
    COCO_FLASH = 7,
    WEAPON_SLOTS = 8
};

typedef boost::shared_ptr<CWeapon> WeaponPtr;

// The second mesh of a weapon (the left gun of a pair, the katana's sheath); never registered,
// its weapon drives it.
class CSubWeapon : public CEntity
{
public:
    explicit CSubWeapon(CWeapon* mainWeapon) : CEntity("CSubWeapon"), mainWeapon(mainWeapon)
    {
        updateLighting = true;
    }

    // The holder's position while the main weapon is held, else its own.
    Ogre::Vector3 GetPosition() override;

    CWeapon* mainWeapon;
};

// A weapon entity, registered as "CWeapon" whatever its kind: held by a player or lying as a
// pick-up. The operations below are what the players call; each kind fills them with its rules.
// The base holds the bookkeeping the players read and answers every rule with "no".
class CWeapon : public CEntity
{
public:
    // With a body: the type's mesh (and second mesh) with their pick-up boxes, dual on; the
    // bare bookkeeping otherwise (what tests build their own weapons on).
    explicit CWeapon(WEAPON_TYPE type, bool withBody = false);
    ~CWeapon() override;

    void SyncFromPhysics() override;
    void Update(float dt) override;
    void SetCollisionEnabled(bool on) override;
    void SetAlpha(float alpha) override;
    // The holder's position while one lives, else the weapon's own.
    Ogre::Vector3 GetPosition() override;

    virtual bool CanFire();
    virtual bool CanSecondaryFire();
    virtual void PrimaryFire();
    virtual void SecondaryFire();
    virtual bool StartReload();
    virtual bool CancelReload();
    virtual void FinishReload();
    virtual void SetTeamColor(int colorIndex);
    virtual float GetFireInterval(bool secondary);
    virtual void Drop();
    virtual bool CanBePickedUp();
    virtual void PickUp(CPlayer* owner);
    virtual void AddAmmo(int clipRounds, int reserveRounds);
    virtual void SetDual(bool on);
    virtual Ogre::Vector3 GetMuzzleOffset(bool leftHand);
    virtual float GetAimCorrection();
    virtual bool CanTakeAmmo();
    virtual int GetPickupSoundEvent();
    virtual void SetSyncState(int state);
    virtual int GetSyncState();
    // The shotgun's shell-by-shell reload: one shell from the reserve into the clip.
    virtual void LoadShell();
    // A reload was asked to stop (the shotgun's chain ends at its next shell).
    virtual bool IsStopRequested() { return false; }
    // Thrown weapons: a cocktail's fuse burns in the hand; a throw is winding up.
    virtual bool IsFuseLit() const { return false; }
    virtual bool IsThrowPending() const { return false; }
    // How fast thrown weapons leave the hand: the aim distance + 5, at most 50; 30 without holder.
    float GetThrowSpeed() const;

    WEAPON_TYPE GetType() const { return type; }
    std::string GetName() const;
    bool IsDual() const { return dual; }
    bool IsReloading() const { return reloading; }
    int GetClip() const { return clip; }
    int GetReserve() const { return reserve; }
    int GetClipSize() const { return clipSize; }
    int GetMaxReserve() const { return maxReserve; }
    // (clip + reserve) / (clip size + maximum reserve); 0 for a weapon that holds nothing.
    float GetAmmoFraction() const;
    boost::shared_ptr<CPlayer> GetOwner() const { return owner.lock(); }
    // Stores the holder; a holder of another colour recolours the weapon.
    void SetOwner(const boost::shared_ptr<CPlayer>& player);
    // Counts as the server sent them.
    void SetClip(int value);
    void SetReserve(int value);
    float GetGroundTimeLeft() const { return groundTimeLeft; }
    float GetGroundLifetime() const { return groundLifetime; }
    float GetReloadTime() const { return reloadTime; }
    bool HasDualJoint() const { return dualJoint != nullptr; }
    boost::weak_ptr<CItemSpawn> GetLinkedEntity() const { return spawner; }
    void SetSpawner(const boost::shared_ptr<CItemSpawn>& value) { spawner = value; }
    boost::shared_ptr<CSubWeapon> GetSubWeapon() const { return subWeapon; }
    bool IsInHands() const { return inHands; }
    WeaponPtr SharedFromThis() const;

    // The owner selects or puts the weapon away.
    virtual void AttachToHands();
    virtual void DetachFromHands();
    void PlayEmptyClick();
    // The wrist's pose ("poignet_gauche" or "poignet_droite") moved out to the muzzle; the
    // weapon's own pose without a holder.
    void GetHandTransform(Ogre::Vector3& position, Ogre::Quaternion& orientation, bool leftHand);
    Ogre::Vector3 GetMuzzlePosition(bool leftHand);
    // Refreshes the ammunition panel of the viewed player's current weapon.
    void UpdateAmmoStatus();
    // The ammunition caption last shown ("^5<name> ^1<clip>/<reserve>"); empty before the first.
    static const std::string& GetShownAmmoStatus();

protected:
    // One dynamic pick-up box (group 11) for the weapon or its second gun; a zero size and
    // centre take the mesh's bounds.
    void CreatePhysicsBox(bool secondGun, const Ogre::Vector3& size, const Ogre::Vector3& centre);
    // The holder while one lives and is registered.
    CPlayer* Holder() const;
    static bool IsNetworkClient();
    static bool IsNetworkServer();
    static bool IsDedicated();
    // A weapon sound in 3-D at the point, volume 1.
    static void PlaySound(int event, const Ogre::Vector3& position);

    boost::shared_ptr<CSubWeapon> subWeapon;
    JointHandle dualJoint;
    boost::weak_ptr<CPlayer> owner;
    boost::weak_ptr<CItemSpawn> spawner;
    float fireInterval = 0.1f;
    float reloadTime = 1.5f;
    float reloadTimeLeft = 0.0f;
    float groundLifetime = 30.0f;
    float groundTimeLeft = 0.0f;
    int clipSize = 0;
    int maxReserve = 0;
    int clip = 0;
    int reserve = 0;
    bool reloading = false;
    bool dual = false;
    bool inHands = false;
    WEAPON_TYPE type;
};

// "Katana", "Machine Gun", ...; empty for other values.
std::string GetWeaponName(int type);
// "katana.mesh", "mp5-right.mesh", ...; empty for other values.
std::string GetWeaponMeshName(int type);
// "katana_sheath.mesh" and "mp5-left.mesh"; empty for the others.
std::string GetSubWeaponMeshName(int type);
// A new weapon of the type (1..7), registered with the game; empty for any other value.
WeaponPtr CreateWeapon(int type);
// The weapon of the type, unregistered; null for any other value.
CWeapon* NewWeapon(int type);
// Tests make their own weapons through CreateWeapon (null: none); the maker returns a new
// unregistered weapon or null.
void SetWeaponMaker(std::function<CWeapon*(int type)> maker);
