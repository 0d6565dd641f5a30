// Items.cpp: the item table and the health and armour items.
#include "gameplay/Items.h"

#include "gameplay/ItemSpawn.h"

#include <OgreEntity.h>

namespace
{
// Holds the fixed data of the items and builds the health and armour entities from it. Spawners
// read a row through GetItemInfo, while the two pack classes check the id against their own range
// before they index the table. Each constructor makes the mesh first and then a box actor from it,
// so an id of the wrong kind gives an entity with neither.
const Ogre::ColourValue WEAPON_GLOW(1, 0.6f, 0);
const Ogre::ColourValue HEALTH_GLOW(1, 0.85f, 0);
const Ogre::ColourValue ARMOR_GLOW(0.2f, 0.85f, 0.2f);
const Ogre::ColourValue NO_GLOW(1, 1, 1);

// Rows by ITEM_ID; row 0 stands for every id outside 1..13.
const ITEM_INFO ITEMS[14] = {
    {nullptr, 0, 100, -1, NO_GLOW, 30, false},
    {nullptr, 0, 100, -1, WEAPON_GLOW, 30, false},
    {nullptr, 0, 100, -1, WEAPON_GLOW, 30, false},
    {nullptr, 0, 100, -1, WEAPON_GLOW, 30, false},
    {nullptr, 0, 100, -1, WEAPON_GLOW, 30, false},
    {nullptr, 0, 100, -1, WEAPON_GLOW, 30, false},
    {nullptr, 0, 100, -1, WEAPON_GLOW, 30, false},
    {"health_pack_05.mesh", 5, 150, 41, NO_GLOW, 30, true},
    {"health_pack_25.mesh", 20, 100, 38, HEALTH_GLOW, 30, false},
    {"health_pack_50.mesh", 50, 100, 37, HEALTH_GLOW, 30, false},
    {"health_megapack.mesh", 100, 150, 39, HEALTH_GLOW, 60, false},
    {"armor_armor.mesh", 70, 100, 42, ARMOR_GLOW, 30, false},
    {"armor_helmet.mesh", 30, 100, 36, ARMOR_GLOW, 30, false},
    {"armor_shard.mesh", 10, 100, 40, NO_GLOW, 30, true}};
}

// The reference points into the static table and stays valid for the whole run, so callers can
// keep it without a copy.
const ITEM_INFO& GetItemInfo(int itemId)
{
    return itemId >= 1 && itemId <= 13 ? ITEMS[itemId] : ITEMS[0];
}

CHealthPack::CHealthPack(int id, const boost::shared_ptr<CItemSpawn>& itemSpawner)
    : CEntity("CHealthPack"), amount(0), cap(100), spawner(itemSpawner), itemId(id)
{
    // An id outside the health range keeps the amount of 0 and the cap of 100 set above.
    if (itemId >= ITEM_HEALTH_5 && itemId <= ITEM_HEALTH_MEGA)
    {
        amount = ITEMS[itemId].amount;
        // The cap differs by row: the smallest and the largest pack have 150, the two between them
        // 100.
        cap = ITEMS[itemId].cap;
        CreateOgreEntity(ITEMS[itemId].mesh, true, false);
    }
    CPhysics* physics = CPhysics::getSingletonPtr();
    // The box is made from the entity, so this has to follow CreateOgreEntity.
    if (ogreEntity && physics)
        SetActor(physics->CreateBoxActorFromEntity(ogreEntity, PICKUP));
    updateLighting = true;
}

int CHealthPack::GetPickupSoundEvent() const
{
    // Gives -1 for an id that is not a health item, the same value the weapon rows hold.
    return itemId >= ITEM_HEALTH_5 && itemId <= ITEM_HEALTH_MEGA ? ITEMS[itemId].pickupSoundEvent : -1;
}

CArmorPack::CArmorPack(int id, const boost::shared_ptr<CItemSpawn>& itemSpawner)
    : CEntity("CArmorPack"), itemId(id), spawner(itemSpawner)
{
    // A health or weapon id gets no mesh here, and therefore no actor below.
    if (itemId >= ITEM_ARMOR && itemId <= ITEM_ARMOR_SHARD)
        CreateOgreEntity(ITEMS[itemId].mesh, true, false);
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (ogreEntity && physics)
        SetActor(physics->CreateBoxActorFromEntity(ogreEntity, PICKUP));
    updateLighting = true;
}

int CArmorPack::GetArmorAmountOf(int itemId)
{
    // Works from an id alone, without a pack: the helmet gives 30, a shard 10 and a health item 0.
    return itemId >= ITEM_ARMOR && itemId <= ITEM_ARMOR_SHARD ? ITEMS[itemId].amount : 0;
}

int CArmorPack::GetPickupSoundEvent() const
{
    return itemId >= ITEM_ARMOR && itemId <= ITEM_ARMOR_SHARD ? ITEMS[itemId].pickupSoundEvent : -1;
}
