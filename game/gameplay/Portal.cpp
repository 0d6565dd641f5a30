// Portal.cpp: portal travel - trigger, destination by colour, the glide and the arrival.
#include "gameplay/Portal.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "world/MaterialUtilities.h"
#include "world/World.h"

#include <OgreStringConverter.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
// The row number becomes the portal's colourIndex. Teleport relies on red being row 0 and blue row
// 1, so the order must not change.
struct PORTAL_COLOUR
{
    // Has to be in lower case, since StartsWithNoCase lowers only the block name.
    const char* prefix;
    Ogre::ColourValue colour;
};

// By the block name's first word, compared without regard to case; later rows win.
const PORTAL_COLOUR PORTAL_COLOURS[] = {
    {"red", Ogre::ColourValue(1, 0, 0)},      {"blue", Ogre::ColourValue(0, 0, 1)},
    {"green", Ogre::ColourValue(0, 1, 0)},    {"yellow", Ogre::ColourValue(1, 1, 0)},
    {"orange", Ogre::ColourValue(1, 0.5f, 0)}, {"cyan", Ogre::ColourValue(0, 1, 1)},
    {"purple", Ogre::ColourValue(0.8f, 0, 1)}};

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Block rotations count quarter turns about the vertical axis, so 1 means 90 degrees.
Ogre::Quaternion TurnY(float quarterTurns)
{
    return Ogre::Quaternion(Ogre::Degree(90.0f * quarterTurns), Ogre::Vector3::UNIT_Y);
}
}

CPortal::CPortal(const std::string& blockName, const Ogre::Vector3& position, const BLOCK_TYPE& type, int rot,
                 bool exit)
    : CBlock(type.mesh, type, position, rot, true, false, 0), isExit(exit)
{
    // An exit has no trigger: it receives travellers but sends none.
    if (!isExit)
        CreateTrigger();
    bool coloured = false;
    Ogre::ColourValue colour;
    for (int i = 0; i < 7; ++i)
        if (StartsWithNoCase(blockName, PORTAL_COLOURS[i].prefix))
        {
            // Kept even without a mesh to colour, because portals find each other by this index.
            colourIndex = i;
            colour = PORTAL_COLOURS[i].colour;
            coloured = true;
        }
    if (coloured && ogreEntity)
        CMaterialUtilities::SetEntityColour(ogreEntity, colour);
}

CPortal::~CPortal()
{
    destination.reset();
    trigger.reset();
    transitCounts.clear();
    pendingTeleports.clear();
}

void CPortal::CreateTrigger()
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!physics)
        return;
    // The box is not turned itself, so for odd rotations its thin side is swapped from z to x.
    Ogre::Vector3 half = (rotation == 1 || rotation == 3) ? Ogre::Vector3(0.5f, 7, 4) : Ogre::Vector3(4, 7, 0.5f);
    // The offset turns with the block: at rotation 1, (15, 10, 3) becomes (3, 10, -15).
    trigger = physics->CreateTriggerBox(half, GetPosition() + TurnY(float(rotation)) * Ogre::Vector3(15, 10, 3), this);
}

boost::shared_ptr<CPortal> CPortal::GetSharedThis() const
{
    return boost::dynamic_pointer_cast<CPortal>(self.lock());
}

// Finds the partner of the same colour and keeps it as a weak reference, so the search is repeated
// only when that portal has gone. An exit is preferred; without one the first other entrance
// serves, which lets two entrances work in both directions.
CPortal* CPortal::FindDestination()
{
    if (boost::shared_ptr<CPortal> d = destination.lock())
        return d.get();
    CWorld* world = CWorld::getSingletonPtr();
    if (!world)
        return nullptr;
    boost::shared_ptr<CPortal> firstExit, firstEntrance;
    for (const boost::shared_ptr<CEntity>& entity : world->GetEntities())
    {
        boost::shared_ptr<CPortal> portal = boost::dynamic_pointer_cast<CPortal>(entity);
        if (!portal || portal.get() == this || portal->colourIndex != colourIndex)
            continue;
        if (portal->isExit && !firstExit)
            firstExit = portal;
        if (!portal->isExit && !firstEntrance)
            firstEntrance = portal;
    }
    boost::shared_ptr<CPortal> found = firstExit ? firstExit : firstEntrance;
    if (!found)
        return nullptr;
    destination = found;
    // Stored along with the destination, as Teleport derives the travel time from it.
    destinationDistance = GetCenterPosition().distance(found->GetCenterPosition());
    return found.get();
}

void CPortal::Teleport(CEntity* entity)
{
    // A hidden entity may already be on its way, and must not start a second journey.
    if (!entity || entity->IsHidden())
        return;
    CGame* game = CGame::getSingletonPtr();
    CPlayer* player = dynamic_cast<CPlayer*>(entity);
    // In capture the flag, red players cannot use blue portals nor blue players red ones. Portals
    // of other colours are open to both.
    if (player && game && game->GetGameMode() && game->GetGameMode()->GetGameModeType() == CTF &&
        (colourIndex == 0 || colourIndex == 1))
    {
        if (player->team == RED && colourIndex != 0)
            return;
        if (player->team == BLUE && colourIndex != 1)
            return;
    }
    CPortal* d = FindDestination();
    if (!d)
        return;
    // Travel is tracked by weak reference: only entities the game owns can travel.
    EntityPtr shared = entity->SharedFromThis();
    // An entity that has just arrived here is still counted, which keeps it from being sent
    // straight back.
    if (!shared || transitCounts.count(shared))
        return;
    Flash();

    // The opposite of the block's own turn, so position and velocity can be judged as if the
    // portal stood at rotation 0.
    const Ogre::Quaternion toLocal = Ogre::Quaternion(Ogre::Degree(90.0f * rotation), Ogre::Vector3::NEGATIVE_UNIT_Y);
    const Ogre::Vector3 rel = toLocal * (entity->GetPosition() - GetPosition());
    const Ogre::Vector3 v = toLocal * entity->GetLinearVelocity();
    // Turns the motion from this portal's direction to the destination's. Travellers leave towards
    // the destination's local +z, so one entering towards -z is turned by two more quarters. With
    // both rotations 0, a velocity of (0, 0, -5) becomes (0, 0, 5).
    const Ogre::Quaternion w = TurnY(float(d->rotation - rotation + (v.z < 0 ? 2 : 0)));
    PENDING_TELEPORT travel;
    travel.entity = shared;
    travel.start = entity->GetPosition();
    // The height relative to the portal is kept, while x and z are fixed to a point in front of
    // the destination.
    travel.end = d->GetPosition() + TurnY(float(d->rotation)) * Ogre::Vector3(15, rel.y, 5);
    travel.exitVelocity = w * entity->GetLinearVelocity();
    travel.exitOrientation = w * entity->GetOrientation();
    // Longer ways take longer, but not in proportion: a distance of 100 takes 1 second and 400
    // takes 2. minTravelTime is the lower limit.
    float time = 0.1f * std::sqrt(destinationDistance);
    travel.travelTimer = IntervalTimer(std::max(time, minTravelTime), 1, false);
    pendingTeleports.push_back(travel);
    // Stays hidden until Update brings it to the other side.
    entity->SetHidden(true);
}

void CPortal::Flash()
{
    flashTimer.elapsed = 0;
    flashTimer.repeatsLeft = 1;
}

// Moves the travellers, runs down the immunity of recent arrivals and fades the flash. Both loops
// erase while iterating, so the iterator advances only when nothing was erased.
void CPortal::Update(float dt)
{
    for (auto it = pendingTeleports.begin(); it != pendingTeleports.end();)
    {
        // The strong reference keeps the entity alive during this step; one that has vanished just
        // loses its entry.
        EntityPtr e = it->entity.lock();
        if (!e)
        {
            it = pendingTeleports.erase(it);
            continue;
        }
        IntervalTimer& timer = it->travelTimer;
        // The part of the journey still ahead, running from 1 to 0.
        float b = (timer.interval - timer.elapsed) / timer.interval;
        // Smooths start and stop. At b = 0.5 the result is 0.5; at b = 0.25 it is about 0.16, so
        // roughly 84 percent of the way is done.
        float s = 3 * b * b - 2 * b * b * b;
        e->SetPosition(it->end + (it->start - it->end) * s);
        if (timer.Advance(dt))
        {
            // Arrived: moving on as it came, immune to the destination's trigger for a while
            // (unless the destination went away during the travel).
            CPortal* d = FindDestination();
            // Counted in updates of the destination portal, not in seconds.
            if (d)
                d->transitCounts[e] = transitUpdates;
            e->SetHidden(false);
            e->SetLinearVelocity(it->exitVelocity);
            e->SetOrientation(it->exitOrientation);
            if (d)
                d->Flash();
            it = pendingTeleports.erase(it);
            continue;
        }
        ++it;
    }
    for (auto it = transitCounts.begin(); it != transitCounts.end();)
    {
        // A count of n lasts for n updates. Entries of entities that no longer exist are removed
        // as well.
        if (--it->second < 1 || it->first.expired())
            it = transitCounts.erase(it);
        else
            ++it;
    }
    if (flashTimer.repeatsLeft != 0)
    {
        bool fired = flashTimer.Advance(dt);
        // The highlight falls from 1 towards 0 and is set to exactly 0 at the end, so no glow
        // remains on the portal.
        float h = (fired || flashTimer.repeatsLeft == 0) ? 0.0f
                                                         : (flashTimer.interval - flashTimer.elapsed) / flashTimer.interval;
        if (ogreEntity)
            CMaterialUtilities::SetEntityHighlight(ogreEntity, h);
    }
}
