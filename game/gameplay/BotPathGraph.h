// BotPathGraph.h: a bot's view of the world's squares and their walk links as a graph for the path finder.
#pragma once

#include "gameplay/PathSearcher.h"

#include <vector>

class CSquare;
class CWorld;

// The squares of the world with the links valid for one team (portal links may serve one team only), and
// a penalty per square - the bot's learnt extra cost of a place - added to every link leaving the square
// and to the estimate from it. States are the world's CSquare pointers. Owned by its bot, which resets
// its path finder whenever a penalty changes.
class CBotPathGraph : public pathsearch::Graph
{
public:
    CBotPathGraph(CWorld& world, int team);

    void SetTeam(int t) { team = t; }
    int GetTeam() const { return team; }

    // 0 for a square without a penalty or not of the world's grid.
    float GetPenalty(const CSquare* square) const;
    // Adds to a square's penalty; a square not of the world's grid is ignored.
    void AddPenalty(const CSquare* square, float value);
    void ClearPenalties();
    // The sum of all penalties and the number of squares that have one (an entry of exactly 0 counts).
    float GetPenaltySum() const;
    int GetPenalisedCount() const { return penalisedCount; }
    // Lowers every penalty by the amount; a penalty that falls below 0 is removed.
    void LowerPenalties(float amount);

    // The distance between the squares' centres on the ground plus the penalty of the square left.
    float LeastCostEstimate(void* from, void* to) override;
    // The square's links for the team, each dearer by the square's penalty when it has one.
    void AdjacentCost(void* state, std::vector<pathsearch::STATE_COST>& adjacent) override;
    // The square's centre (x, z) on the standard output.
    void PrintStateInfo(void* state) override;

private:
    CWorld& world;
    int team;
    std::vector<float> penalties;  // by square index; missing entries are 0
    std::vector<unsigned char> penalised;  // by square index: the square has an entry
    int penalisedCount = 0;
};
