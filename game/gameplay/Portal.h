// Portal.h: portal blocks that move entities to the paired portal of their colour.
#pragma once

#include "app/IntervalTimer.h"
#include "gameplay/Block.h"

#include <boost/smart_ptr/owner_less.hpp>
#include <boost/weak_ptr.hpp>

#include <list>
#include <map>

// One entity travelling from a portal.
struct PENDING_TELEPORT
{
    EntityWeakPtr entity;
    IntervalTimer travelTimer{1.0f, 0, false};
    Ogre::Vector3 start = Ogre::Vector3::ZERO;
    Ogre::Vector3 end = Ogre::Vector3::ZERO;
    Ogre::Vector3 exitVelocity = Ogre::Vector3::ZERO;
    Ogre::Quaternion exitOrientation = Ogre::Quaternion::IDENTITY;
};

// An entrance ("portal.mesh", with a trigger in front) or an exit ("portal_exit.mesh"). The
// colour comes from the block name's first word; travel starts on a server or in a local game.
class CPortal : public CBlock
{
public:
    CPortal(const std::string& blockName, const Ogre::Vector3& position, const BLOCK_TYPE& type, int rotation,
            bool isExit);
    ~CPortal() override;

    void Update(float dt) override;
    bool NeedsUpdate() override { return true; }

    CPortal* FindDestination();
    void Teleport(CEntity* entity);
    boost::shared_ptr<CPortal> GetSharedThis() const;

    int GetColourIndex() const { return colourIndex; }
    bool IsExit() const { return isExit; }
    const ActorHandle& GetTrigger() const { return trigger; }
    const std::list<PENDING_TELEPORT>& GetPendingTeleports() const { return pendingTeleports; }

    // The shortest travel: portals on one spot would otherwise divide by a zero travel time.
    static constexpr float minTravelTime = 0.05f;
    // Updates of the destination during which an arrived entity is not sent back.
    static const int transitUpdates = 10;

private:
    void CreateTrigger();
    void Flash();

    std::list<PENDING_TELEPORT> pendingTeleports;
    // Entities that just arrived here, by weak reference so a new entity at a reused address
    // inherits nothing.
    std::map<EntityWeakPtr, int, boost::owner_less<EntityWeakPtr>> transitCounts;
    ActorHandle trigger;
    int colourIndex = 0;
    boost::weak_ptr<CPortal> destination;
    float destinationDistance = 0.0f;
    bool isExit;
    IntervalTimer flashTimer{0.5f, 0, false};
};
