// Items.h: what item spawners produce - the item table and the health and armour items.
#pragma once

#include "gameplay/Entity.h"

#include <OgreColourValue.h>

#include <boost/weak_ptr.hpp>

#include <string>

class CItemSpawn;

// The item of a block type; 0 means no item spawner.
enum ITEM_ID
{
    ITEM_NONE = 0,
    ITEM_MACHINE_GUN = 1,
    ITEM_SHOTGUN = 2,
    ITEM_BANANA_COCKTAIL = 3,
    ITEM_ROCKET_LAUNCHER = 4,
    ITEM_SHOCK_RIFLE = 5,
    ITEM_COCO_FLASH = 6,
    ITEM_HEALTH_5 = 7,
    ITEM_HEALTH_20 = 8,
    ITEM_HEALTH_50 = 9,
    ITEM_HEALTH_MEGA = 10,
    ITEM_ARMOR = 11,
    ITEM_ARMOR_HELMET = 12,
    ITEM_ARMOR_SHARD = 13
};

// One row of the item table.
struct ITEM_INFO
{
    const char* mesh;          // health and armour items; weapons bring their own
    int amount;                // health or armour given
    int cap;                   // health limit of health packs
    int pickupSoundEvent;      // -1 none (weapons: the weapon's own)
    Ogre::ColourValue glow;    // colour of the marker
    float respawnTime;         // seconds
    bool shadowMarker;         // "shadow_spawn.mesh" shown only while the item floats
};

// The row of an id; ids outside 1..13 give a white glow, 30 s and nothing else.
const ITEM_INFO& GetItemInfo(int itemId);

// A health pack floating over its spawner (ids 7-10).
class CHealthPack : public CEntity
{
public:
    CHealthPack(int itemId, const boost::shared_ptr<CItemSpawn>& spawner);

    int GetPickupSoundEvent() const;
    int GetItemId() const { return itemId; }
    boost::weak_ptr<CItemSpawn> GetSpawner() const { return spawner; }

    int amount;   // health added
    int cap;      // health limit

private:
    boost::weak_ptr<CItemSpawn> spawner;
    int itemId;
};

// An armour piece floating over its spawner (ids 11-13).
class CArmorPack : public CEntity
{
public:
    CArmorPack(int itemId, const boost::shared_ptr<CItemSpawn>& spawner);

    int GetItemId() const { return itemId; }
    int GetArmorAmount() const { return GetArmorAmountOf(itemId); }
    static int GetArmorAmountOf(int itemId);
    int GetPickupSoundEvent() const;
    boost::weak_ptr<CItemSpawn> GetSpawner() const { return spawner; }

private:
    int itemId;
    boost::weak_ptr<CItemSpawn> spawner;
};
