// WorldPaths.cpp: the path-link drawing and the square queries of spawning, flags and game modes.
#include "world/World.h"

#include "world/WorldServices.h"

#include <OgreManualObject.h>
#include <OgreMath.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <limits>

namespace
{
// These strings are compared with GetTopTypeName and GetUsedTypeNames, so they must match the
// block type names exactly. A mismatch raises no error: player spawns fall back to walkable
// squares, flag squares come back null, and capture the flag is refused.
const char* const dmSpawnName = "Player Spawn Deathmatch";
const char* const redSpawnName = "Player Spawn Red";
const char* const blueSpawnName = "Player Spawn Blue";
const char* const redFlagName = "Flag Spawn Red";
const char* const blueFlagName = "Flag Spawn Blue";
}

// Redraws at once, even when the value is unchanged.
void CWorld::SetRenderWayPoints(bool on)
{
    renderWaypoints = on;
    RenderWayPoints();
}

// The lines are a snapshot gathered from every square's DrawLinks, so this has to run again after
// links change.
void CWorld::RenderWayPoints()
{
    Ogre::SceneManager* scene = WorldServices::Get().GetSceneManager();
    if (!scene)
        return;
    // The object is created once and reused. Clearing it first stops a redraw from piling a second
    // section onto the old one, and with drawing off it stays attached but empty.
    if (!waypointLines)
    {
        waypointLines = scene->createManualObject("WayPoints");
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(waypointLines);
    }
    else
    {
        waypointLines->clear();
    }
    if (!renderWaypoints)
        return;
    waypointLines->begin("DebugMaterial", Ogre::RenderOperation::OT_LINE_LIST);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            GetSquare(x, y)->DrawLinks(waypointLines);
    waypointLines->end();
}

void CWorld::DestroyWaypointLines()
{
    if (!waypointLines)
        return;
    // The object's own manager is asked, not WorldServices, so the object is destroyed by the
    // scene that created it even if other services are installed by now.
    Ogre::SceneManager* scene = waypointLines->_getManager();
    Ogre::SceneNode* node = waypointLines->getParentSceneNode();
    if (scene)
    {
        if (node)
            scene->destroySceneNode(node);
        scene->destroyManualObject(waypointLines);
    }
    // Null makes a repeated call harmless and lets RenderWayPoints create a new object later.
    waypointLines = nullptr;
}

// An empty set means any square, while a set holding "" matches squares whose top type name is
// empty. The result points into squares, or is null when nothing matches.
CSquare* CWorld::GetRandomSquareWithTypes(const std::set<std::string>& names)
{
    std::vector<CSquare*> candidates;
    for (CSquare& square : squares)
        if (names.empty() || names.count(square.GetTopTypeName()))
            candidates.push_back(&square);
    if (candidates.empty())
        return nullptr;
    const int count = static_cast<int>(candidates.size());
    // With 3 candidates, a draw of 2.7 truncates to index 2. The clamp covers a draw that reaches
    // 3.0 through rounding or installed services.
    int index = static_cast<int>(WorldServices::Get().RandomRange(0, static_cast<float>(count)));
    index = std::max(0, std::min(count - 1, index));
    return candidates[index];
}

CSquare* CWorld::GetRandomSquareWithType(const std::string& name)
{
    return GetRandomSquareWithTypes(name.empty() ? std::set<std::string>() : std::set<std::string>{name});
}

CSquare* CWorld::GetRandomWalkableSquare()
{
    // The "" entry admits squares with no top type name. It also keeps the set from being empty,
    // which would select any square if no type were walkable.
    std::set<std::string> names = {""};
    for (const auto& entry : blockTypes)
        if (entry.second.HasFlag(BLOCK_WALKABLE))
            names.insert(entry.first);
    return GetRandomSquareWithTypes(names);
}

// A team outside the three leaves the set empty and so gets any square. The walkable fallback
// applies only when no square carries the team's marker.
CSquare* CWorld::GetPlayerSpawnSquare(int team)
{
    std::set<std::string> names;
    if (team == BLUE)
        names.insert(blueSpawnName);
    else if (team == RED)
        names.insert(redSpawnName);
    else if (team == NEUTRAL)
        names.insert(dmSpawnName);
    CSquare* square = GetRandomSquareWithTypes(names);
    return square ? square : GetRandomWalkableSquare();
}

CSquare* CWorld::GetFlagSpawnSquare(int flagIndex)
{
    std::set<std::string> names;
    if (flagIndex == 0)
        names.insert(redFlagName);
    else if (flagIndex == 1)
        names.insert(blueFlagName);
    return GetRandomSquareWithTypes(names);
}

CSquare* CWorld::GetFarthestDeathmatchSpawn()
{
    return GetFarthestDeathmatchSpawn(WorldServices::Get().GetLivingPlayerPositions());
}

// Picks the spawn whose nearest player is farthest away. With squared distances 4 and 100 at one
// spawn and 25 and 36 at another, the second wins, 25 against 4. Null means no players or no
// deathmatch spawn.
CSquare* CWorld::GetFarthestDeathmatchSpawn(const std::vector<Ogre::Vector2>& playerPositions)
{
    if (playerPositions.empty())
        return nullptr;
    CSquare* best = nullptr;
    // Starting below zero lets a spawn with a player exactly on it (distance 0) still be chosen.
    // On a tie the earlier square stays.
    float bestDistance = -1;
    for (CSquare& square : squares)
    {
        if (square.GetTopTypeName() != dmSpawnName)
            continue;
        float nearest = std::numeric_limits<float>::max();
        for (const Ogre::Vector2& player : playerPositions)
            nearest = std::min(nearest, square.GetCentre().squaredDistance(player));
        if (nearest > bestDistance)
        {
            bestDistance = nearest;
            best = &square;
        }
    }
    return best;
}

bool CWorld::CanPlayMode(int mode) const
{
    if (mode == DM || mode == TDM)
        return true;
    if (mode != CTF)
        return false;
    // Capture the flag needs both teams' spawns and both flags; one absent name refuses the mode.
    const std::set<std::string> used = GetUsedTypeNames();
    for (const char* name : {redSpawnName, blueSpawnName, redFlagName, blueFlagName})
        if (!used.count(name))
            return false;
    return true;
}
