// BotPathGraph.cpp: the squares' links, centres and penalties as the path finder asks for them.
#include "gameplay/BotPathGraph.h"

#include "world/Square.h"
#include "world/World.h"

#include <OgreVector.h>

#include <algorithm>
#include <iostream>

// Presents the world's squares to a path search as graph states, with learnt penalties held in
// arrays by square index. AddPenalty, LowerPenalties and ClearPenalties change those arrays, while
// AdjacentCost and LeastCostEstimate read them through GetPenalty during a search. The two arrays
// keep the same length, and penalisedCount matches the number of set flags.
CBotPathGraph::CBotPathGraph(CWorld& w, int t) : world(w), team(t) {}

float CBotPathGraph::GetPenalty(const CSquare* square) const
{
    const int index = square ? world.GetSquareIndex(square) : -1;
    return index >= 0 && static_cast<size_t>(index) < penalties.size() ? penalties[static_cast<size_t>(index)] : 0.0f;
}

void CBotPathGraph::AddPenalty(const CSquare* square, float value)
{
    const int index = square ? world.GetSquareIndex(square) : -1;
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= penalties.size())
    {
        // The arrays stay empty until a first penalty arrives, then take the size of the whole
        // grid; values already stored survive the resize.
        penalties.resize(world.GetSquares().size(), 0.0f);
        penalised.resize(penalties.size(), 0);
    }
    penalties[static_cast<size_t>(index)] += value;
    // The flag is kept apart from the value because an entry may be exactly 0. A second addition
    // to a square changes its value but not the count.
    if (!penalised[static_cast<size_t>(index)])
    {
        penalised[static_cast<size_t>(index)] = 1;
        ++penalisedCount;
    }
}

void CBotPathGraph::ClearPenalties()
{
    penalties.clear();
    penalised.clear();
    penalisedCount = 0;
}

float CBotPathGraph::GetPenaltySum() const
{
    double sum = 0;
    for (size_t i = 0; i < penalties.size(); ++i)
        if (penalised[i])
            sum += penalties[i];
    return static_cast<float>(sum);
}

void CBotPathGraph::LowerPenalties(float amount)
{
    for (size_t i = 0; i < penalties.size(); ++i)
    {
        if (!penalised[i])
            continue;
        penalties[i] -= amount;
        // With an amount of 2, a penalty of 3 becomes 1, then -1, which is stored as 0 and loses
        // its flag. One that lands on exactly 0 stays flagged.
        if (penalties[i] < 0)
        {
            penalties[i] = 0;
            penalised[i] = 0;
            --penalisedCount;
        }
    }
}

float CBotPathGraph::LeastCostEstimate(void* from, void* to)
{
    const CSquare* start = static_cast<const CSquare*>(from);
    const CSquare* end = static_cast<const CSquare*>(to);
    if (!start || !end)
        return 0;
    return (end->GetCentre() - start->GetCentre()).length() + GetPenalty(start);
}

void CBotPathGraph::AdjacentCost(void* state, std::vector<pathsearch::STATE_COST>& adjacent)
{
    const CSquare* square = static_cast<const CSquare*>(state);
    if (!square)
        return;
    // A negative penalty counts as 0 here, so it can't make a link cheaper than its own cost.
    const float penalty = std::max(GetPenalty(square), 0.0f);
    const std::vector<LINK>& links = square->GetLinkList(team);
    const size_t first = adjacent.size();
    adjacent.resize(first + links.size());
    for (size_t i = 0; i < links.size(); ++i)
        adjacent[first + i] = pathsearch::STATE_COST{links[i].target, links[i].cost + penalty};
}

void CBotPathGraph::PrintStateInfo(void* state)
{
    if (const CSquare* square = static_cast<const CSquare*>(state))
        std::cout << square->GetCentre() << std::endl;
}
