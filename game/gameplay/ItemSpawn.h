// ItemSpawn.h: item spawner blocks that keep an item floating over their square.
#pragma once

#include "app/IntervalTimer.h"
#include "gameplay/Block.h"
#include "gameplay/Items.h"

// Waits (respawn timer running), spawns its item, keeps it turning and bobbing, and waits again
// once a player takes it. Only a server or a local game spawns by the timer.
class CItemSpawn : public CBlock
{
public:
    CItemSpawn(const std::string& markerMesh, const BLOCK_TYPE& type, const Ogre::Vector3& position, int itemId,
               bool cloneMarkerMaterials);
    ~CItemSpawn() override;

    void Update(float dt) override;
    bool NeedsUpdate() override { return true; }

    // Makes the item and registers it with the game; empty for an id outside 1..13.
    EntityPtr SpawnItem();
    // The item left play by a pick-up.
    void OnItemTaken();
    EntityWeakPtr GetLinkedEntity() const { return item; }
    boost::shared_ptr<CItemSpawn> GetSharedThis() const;
    void UpdateItemPose();

    int GetItemId() const { return itemId; }
    const IntervalTimer& GetRespawnTimer() const { return respawnTimer; }
    const IntervalTimer& GetBlinkTimer() const { return blinkTimer; }
    float GetHighlight() const { return highlight; }

private:
    CEntity* CreateItem();
    void SetHighlight(float value);

    EntityWeakPtr item;
    int itemId;
    IntervalTimer respawnTimer;
    IntervalTimer blinkTimer{3.0f, 0, false};
    Ogre::ColourValue glowColour;
    float highlight = 0.0f;   // the marker's last highlight
};
