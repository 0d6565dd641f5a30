// ItemSpawn.cpp: the spawn, float, pick-up and respawn cycle of item spawners.
#include "gameplay/ItemSpawn.h"

#include "app/Game.h"
#include "gameplay/Weapon.h"
#include "network/Network.h"
#include "world/MaterialUtilities.h"

#include <OgreEntity.h>

#include <boost/pointer_cast.hpp>

#include <cmath>

namespace
{
// Keeps one item floating over a block and brings it back some time after it is taken. The weak
// pointer to the item decides the state: while it locks, Update only moves the item; otherwise the
// respawn timer runs, and its firing calls SpawnItem except on a network client. SpawnItem stops
// that timer and OnItemTaken restarts it, so a pick-up must be reported there for the cycle to go
// on. Two item ids use the marker as a shadow under the item, while the other markers are tinted
// and pulse before the return.
bool IsShadowMarker(int itemId)
{
    return itemId == ITEM_HEALTH_5 || itemId == ITEM_ARMOR_SHARD;
}

// The time before the item returns at which the marker starts to pulse, seconds.
const float BLINK_LEAD = 2.5f;
}

CItemSpawn::CItemSpawn(const std::string& markerMesh, const BLOCK_TYPE& type, const Ogre::Vector3& position, int id,
                       bool cloneMarkerMaterials)
    : CBlock(markerMesh, type, position, 0, cloneMarkerMaterials, false, 0), itemId(id)
{
    const ITEM_INFO& info = GetItemInfo(itemId);
    // Due at once: the first update of a server or local game spawns the item.
    respawnTimer = IntervalTimer(info.respawnTime, -1, false, info.respawnTime);
    glowColour = info.glow;
    // Shadow markers keep their own material colour.
    if (!IsShadowMarker(itemId) && ogreEntity)
        CMaterialUtilities::SetEntityColour(ogreEntity, glowColour);
}

// Removes the item still floating here. One already taken was unlinked by OnItemTaken and stays in
// play.
CItemSpawn::~CItemSpawn()
{
    EntityPtr current = item.lock();
    CGame* game = CGame::getSingletonPtr();
    if (current && game)
        game->RemoveEntity(current.get());
}

boost::shared_ptr<CItemSpawn> CItemSpawn::GetSharedThis() const
{
    return boost::dynamic_pointer_cast<CItemSpawn>(self.lock());
}

void CItemSpawn::SetHighlight(float value)
{
    highlight = value;
    if (ogreEntity)
        CMaterialUtilities::SetEntityHighlight(ogreEntity, value);
}

void CItemSpawn::Update(float dt)
{
    EntityPtr current = item.lock();
    CGame* game = CGame::getSingletonPtr();
    // The marker shows only while its item is present, and not when dynamic shadows are on.
    if (IsShadowMarker(itemId) && ogreEntity)
        ogreEntity->setVisible(current && !(game && game->shadowType == SHADOW_DYNAMIC));
    if (current)
        UpdateItemPose();
    else
    {
        if (respawnTimer.Advance(dt))
        {
            // A client runs the timer too, which drives its marker pulse, but leaves the spawning
            // to others.
            CNetwork* network = CNetwork::getSingletonPtr();
            if (!(network && network->IsClient()))
                SpawnItem();
        }
        else if (respawnTimer.repeatsLeft != 0 && respawnTimer.interval - respawnTimer.elapsed < BLINK_LEAD &&
                 blinkTimer.repeatsLeft == 0)
        {
            // With a 30 s respawn the pulse starts after 27.5 s. It lasts 3 s, so it runs about
            // half a second past the spawn.
            blinkTimer.elapsed = 0;
            blinkTimer.repeatsLeft = 1;
        }
    }
    if (!IsShadowMarker(itemId))
    {
        // Advanced whether or not the item is present, so a pulse under way can finish after the
        // spawn.
        bool fired = blinkTimer.Advance(dt);
        // The update in which the timer fires still gets in, with h at 0, and so switches the
        // highlight off.
        if (fired || blinkTimer.repeatsLeft != 0)
        {
            float h = 0.0f;
            if (blinkTimer.repeatsLeft != 0)
            {
                // Five pulses from dark to full and back.
                float f = (blinkTimer.interval - blinkTimer.elapsed) / blinkTimer.interval * 5.0f;
                // f falls from 5 to 0 and its fraction makes a triangle wave. At 0.3 s f is 4.5, p
                // is 1 and h is full; at 0.15 s f is 4.75, p is 1.5 and h is 0.5.
                float p = 2.0f * (f - std::floor(f));
                h = p <= 1.0f ? p : 2.0f - p;
            }
            SetHighlight(h);
        }
    }
}

// Returns a raw pointer that SpawnItem hands to the game, or null for an id in none of the ranges.
CEntity* CItemSpawn::CreateItem()
{
    if (itemId >= ITEM_HEALTH_5 && itemId <= ITEM_HEALTH_MEGA)
        return new CHealthPack(itemId, GetSharedThis());
    if (itemId >= ITEM_ARMOR && itemId <= ITEM_ARMOR_SHARD)
        return new CArmorPack(itemId, GetSharedThis());
    // Weapon items 1-6 are the weapons 2-7, linked to their spawner until taken.
    if (itemId >= ITEM_MACHINE_GUN && itemId <= ITEM_COCO_FLASH)
        if (CWeapon* weapon = NewWeapon(itemId + 1))
        {
            weapon->SetSpawner(GetSharedThis());
            return weapon;
        }
    return nullptr;
}

EntityPtr CItemSpawn::SpawnItem()
{
    CGame* game = CGame::getSingletonPtr();
    if (IsShadowMarker(itemId) && !(game && game->shadowType == SHADOW_DYNAMIC))
        SetInScene(true);
    if (!game)
        return EntityPtr();
    CEntity* created = CreateItem();
    if (!created)
        return EntityPtr();
    EntityPtr shared = game->AddEntity(created);
    created->SetCenterPosition(GetPosition() + Ogre::Vector3(5, 5, 5));
    // Kinematic, so physics does not pull the item down and UpdateItemPose alone moves it.
    created->SetKinematic(true);
    // The link must be set before UpdateItemPose, which finds the item through it.
    item = shared;
    if (WeaponPtr weapon = boost::dynamic_pointer_cast<CWeapon>(shared))
        if (CNetwork* network = CNetwork::getSingletonPtr())
            network->AddItemWeapon(weapon);
    UpdateItemPose();
    respawnTimer.repeatsLeft = 0;
    return shared;
}

void CItemSpawn::OnItemTaken()
{
    if (IsShadowMarker(itemId))
        SetInScene(false);
    item.reset();
    // One full respawn interval counts from the pick-up, and the single repeat makes it fire once.
    respawnTimer.elapsed = 0;
    respawnTimer.repeatsLeft = 1;
}

void CItemSpawn::UpdateItemPose()
{
    EntityPtr current = item.lock();
    CGame* game = CGame::getSingletonPtr();
    if (!current || !game)
        return;
    // The pose comes from the game time itself, so no error builds up: one turn takes 4 s, and the
    // height swings between 4 and 6 about every 1.6 s.
    const float t = game->gameTime;
    Ogre::Quaternion q(Ogre::Degree(90.0f * t), Ogre::Vector3::UNIT_Y);
    // Weapons other than the coco flash lie on their side.
    if (itemId >= ITEM_MACHINE_GUN && itemId <= ITEM_SHOCK_RIFLE)
        q = q * Ogre::Quaternion(Ogre::Degree(-90.0f), Ogre::Vector3::UNIT_X);
    const float bob = std::sin(4.0f * t);
    current->SetOrientation(q);
    current->SetCenterPosition(GetPosition() + Ogre::Vector3(5, 5 + bob, 5));
}
