/*
 * Turns a goal, a point or a weapon slot into one player's keys, angles and weapon choice for the
 * coming step. WalkToward keeps its planned squares between calls, whereas the other methods work
 * from their arguments and the player alone. The movement methods only add bits to `inputFlags`,
 * so the caller clears the input before each step and may then combine them.
 */
#include "ScriptedFighter.h"

#include "world/Square.h"
#include "world/World.h"

#include <cmath>

ScriptedFighter::ScriptedFighter(const boost::shared_ptr<CPlayer>& player) : player(player)
{
    graph.reset(new CBotPathGraph(CWorld::getSingleton(), player->team));
    searcher.reset(new pathsearch::PathSearcher(graph.get()));
}

void ScriptedFighter::WalkToward(const Ogre::Vector3& goal)
{
    CPlayer& p = *player;
    CWorld& world = CWorld::getSingleton();
    const Ogre::Vector3 position = p.GetPosition();
    CSquare* start = world.GetSquareAt(Ogre::Vector2(position.x, position.z));
    CSquare* end = world.GetSquareAt(Ogre::Vector2(goal.x, goal.z));
    // The counter limits the path search to about once a second while the goal stays in one
    // square.
    if (end != goalSquare || ++stepsSincePlan > 66)
    {
        goalSquare = end;
        stepsSincePlan = 0;
        path.clear();
        std::vector<void*> solved;
        float cost = 0;
        graph->SetTeam(p.team);
        searcher->Reset();
        if (start && end &&
            searcher->Solve(start, end, &solved, &cost) == pathsearch::PathSearcher::SOLVED)
            for (size_t i = 1; i < solved.size(); ++i)
                path.push_back(static_cast<CSquare*>(solved[i]));
    }
    // Square by square as the bots go; on the goal's own square, straight at the goal.
    Ogre::Vector2 d(goal.x - position.x, goal.z - position.z);
    while (!path.empty())
    {
        // A portal-linked square has to be reached within 1 unit of its centre, other squares
        // within 5, before the next one is aimed at.
        const float reach = path.front()->IsPortalLinked() ? 1.0f : 5.0f;
        d = path.front()->GetCentre() - Ogre::Vector2(position.x, position.z);
        if (d.length() >= reach || path.size() == 1)
            break;
        path.pop_front();
    }
    // Offsets within 2 units press no key, which prevents jitter around the target: (5, -1) gives
    // only MOVE_RIGHT. Here `d.y` is the world's Z.
    if (d.x < -2)
        p.inputFlags |= MOVE_LEFT;
    else if (d.x > 2)
        p.inputFlags |= MOVE_RIGHT;
    if (d.y < -2)
        p.inputFlags |= MOVE_UP;
    else if (d.y > 2)
        p.inputFlags |= MOVE_DOWN;
}

void ScriptedFighter::Strafe(int step)
{
    player->inputFlags |= (step / 40) % 2 ? MOVE_LEFT : MOVE_RIGHT;
}

void ScriptedFighter::Face(const Ogre::Vector3& point, bool aim)
{
    CPlayer& p = *player;
    const Ogre::Vector3 d = point - p.GetPosition();
    p.yaw = std::atan2(d.x, d.z);
    if (!aim)
        return;
    p.SetPitch(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    p.aimDistance = d.length();
}

void ScriptedFighter::Hold(int slot)
{
    if (player->currentWeapon != slot && player->pendingWeapon != slot && player->GetWeapon(slot))
        player->SelectWeapon(slot, true);
}
