// A player steered by a test script one step at a time, as a person at the keys would: walking
// to a goal along the squares the bots' path finder plans, strafing, facing and aiming at a
// point, choosing a weapon.
#pragma once

#include "gameplay/BotPathGraph.h"
#include "gameplay/PathSearcher.h"
#include "gameplay/Player.h"

#include <deque>
#include <memory>

class CSquare;

class ScriptedFighter
{
public:
    explicit ScriptedFighter(const boost::shared_ptr<CPlayer>& player);

    // Holds the walking keys toward the goal, along a path of squares planned again whenever
    // the goal's square changes or a second has passed.
    void WalkToward(const Ogre::Vector3& goal);
    // Side to side, turning every 40 steps.
    void Strafe(int step);
    // Turns the body toward the point; with `aim` the shots go at it too (pitch and distance).
    void Face(const Ogre::Vector3& point, bool aim);
    // Selects the weapon of the slot unless it is already held or coming.
    void Hold(int slot);

    boost::shared_ptr<CPlayer> player;

private:
    std::unique_ptr<CBotPathGraph> graph;
    std::unique_ptr<pathsearch::PathSearcher> searcher;
    std::deque<CSquare*> path;
    CSquare* goalSquare = nullptr;
    int stepsSincePlan = 0;
};
