// BotPathGraphTest.cpp: a bot's graph of squares on a 5 x 5 world with a wall and a red-only portal link,
// searched by the path finder.
#include "../../world/tests/WorldTestSupport.h"

#include "app/GameEnums.h"
#include "gameplay/BotPathGraph.h"
#include "gameplay/PathSearcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using pathsearch::PathSearcher;
using pathsearch::STATE_COST;

// Columns 0-4, rows 0-4. A wall fills column 2 but for a gap in row 4; in capture the flag a red portal
// leads from (1, 0) across the wall to (3, 0).
//   0 1 2 3 4
// 0 . P # X .
// 1 . . # . .
// 2 . . # . .
// 3 . . # . .
// 4 . . . . .
struct BotGraphWorld
{
    BotGraphWorld()
    {
        w.services.gameMode = CTF;
        w->CreateGrid(5, 5);
        for (int y = 0; y < 4; ++y)
            EXPECT_TRUE(w.At(2, y)->AddBlock("Wall", 0));
        w->BuildSquares();
        w.At(1, 0)->AddPortalLink(w.At(3, 0), 0);
    }

    std::string Describe(const std::vector<void*>& path)
    {
        std::string text;
        for (void* state : path)
        {
            const int index = w->GetSquareIndex(static_cast<CSquare*>(state));
            text += "(" + std::to_string(index % 5) + "," + std::to_string(index / 5) + ")";
        }
        return text;
    }

    WorldTest::World w;
};

bool Contains(const std::vector<void*>& path, void* from, void* to)
{
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i - 1] == from && path[i] == to)
            return true;
    return false;
}

// Catches a graph that gives a team links of the other team's portals, or withholds a team's own.
TEST(BotPathGraph, OnlyTheRedTeamTakesTheRedPortal)
{
    const struct
    {
        int team;
        bool portal;
    } rows[] = {{RED, true}, {BLUE, false}, {NEUTRAL, true}};
    for (const auto& row : rows)
    {
        BotGraphWorld fixture;
        CBotPathGraph graph(*fixture.w, row.team);
        PathSearcher searcher(&graph);
        std::vector<void*> path;
        float cost = 0;
        ASSERT_EQ(searcher.Solve(fixture.w.At(0, 0), fixture.w.At(4, 0), &path, &cost), PathSearcher::SOLVED);
        EXPECT_EQ(Contains(path, fixture.w.At(1, 0), fixture.w.At(3, 0)), row.portal)
            << row.team << ": " << fixture.Describe(path);
        if (row.portal)
        {
            EXPECT_EQ(fixture.Describe(path), "(0,0)(1,0)(3,0)(4,0)");
            EXPECT_FLOAT_EQ(cost, 30);
        }
        else
        {
            EXPECT_TRUE(Contains(path, fixture.w.At(1, 4), fixture.w.At(2, 4)) ||
                        Contains(path, fixture.w.At(2, 4), fixture.w.At(3, 4)))
                << fixture.Describe(path);
            // Down the side, through the gap, back up: two diagonal steps and eight straight ones.
            EXPECT_NEAR(cost, 20 * std::sqrt(2.0f) + 8 * 10, 1e-3) << fixture.Describe(path);
        }
        // Every step of the path is one of the team's links.
        for (size_t i = 1; i < path.size(); ++i)
        {
            std::vector<STATE_COST> adjacent;
            graph.AdjacentCost(path[i - 1], adjacent);
            bool linked = false;
            for (const STATE_COST& link : adjacent)
                linked = linked || link.state == path[i];
            EXPECT_TRUE(linked) << fixture.Describe(path) << " step " << i;
        }
    }
}

// Catches an estimate that leaves out the penalty of the square left, takes the goal's instead, or measures
// anything but the ground distance between centres.
TEST(BotPathGraph, EstimateIsTheCentreDistancePlusTheStartsPenalty)
{
    const struct
    {
        int fromX, fromY, toX, toY;
        float fromPenalty, toPenalty;
        float estimate;
    } rows[] = {{0, 0, 4, 0, 0, 0, 40},  {0, 0, 3, 4, 0, 0, 50},  {0, 0, 3, 4, 7, 0, 57},
                {0, 0, 3, 4, 0, 9, 50},  {4, 4, 4, 3, 2.5f, 1, 12.5f}, {1, 0, 3, 0, 0, 0, 20}};
    for (const auto& row : rows)
    {
        BotGraphWorld fixture;
        CBotPathGraph graph(*fixture.w, RED);
        graph.AddPenalty(fixture.w.At(row.fromX, row.fromY), row.fromPenalty);
        graph.AddPenalty(fixture.w.At(row.toX, row.toY), row.toPenalty);
        EXPECT_FLOAT_EQ(graph.LeastCostEstimate(fixture.w.At(row.fromX, row.fromY), fixture.w.At(row.toX, row.toY)),
                        row.estimate)
            << row.fromX << "," << row.fromY << " -> " << row.toX << "," << row.toY;
    }
}

// Catches a penalty added to links entering a square instead of leaving it, to some links only, or a
// search that does not steer round a penalised square.
TEST(BotPathGraph, PenaltyIsAddedToEveryLinkLeavingTheSquare)
{
    BotGraphWorld fixture;
    CBotPathGraph graph(*fixture.w, RED);
    CSquare* square = fixture.w.At(1, 2);
    std::vector<STATE_COST> before;
    graph.AdjacentCost(square, before);
    ASSERT_EQ(before.size(), 5u);  // the wall to the east cuts three links
    std::vector<STATE_COST> intoBefore;
    graph.AdjacentCost(fixture.w.At(0, 2), intoBefore);

    graph.AddPenalty(square, 6);
    graph.AddPenalty(square, 4);
    EXPECT_FLOAT_EQ(graph.GetPenalty(square), 10);
    std::vector<STATE_COST> after;
    graph.AdjacentCost(square, after);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(after[i].state, before[i].state);
        EXPECT_FLOAT_EQ(after[i].cost, before[i].cost + 10);
    }
    std::vector<STATE_COST> intoAfter;
    graph.AdjacentCost(fixture.w.At(0, 2), intoAfter);
    ASSERT_EQ(intoAfter.size(), intoBefore.size());
    for (size_t i = 0; i < intoAfter.size(); ++i)
        EXPECT_FLOAT_EQ(intoAfter[i].cost, intoBefore[i].cost);

    // Down column 1 the straight way passes (1, 2); with the penalty (10, above the 8.28 a swing out costs)
    // the path goes round it through column 0.
    PathSearcher searcher(&graph);
    std::vector<void*> path;
    float cost = 0;
    ASSERT_EQ(searcher.Solve(fixture.w.At(1, 0), fixture.w.At(1, 4), &path, &cost), PathSearcher::SOLVED);
    EXPECT_FALSE(Contains(path, fixture.w.At(1, 1), square) || Contains(path, square, fixture.w.At(1, 3)))
        << fixture.Describe(path);
    graph.ClearPenalties();
    searcher.Reset();
    ASSERT_EQ(searcher.Solve(fixture.w.At(1, 0), fixture.w.At(1, 4), &path, &cost), PathSearcher::SOLVED);
    EXPECT_EQ(fixture.Describe(path), "(1,0)(1,1)(1,2)(1,3)(1,4)");
    EXPECT_FLOAT_EQ(cost, 40);
}

// Catches a graph that reads past the grid for squares not of it, or a null state.
TEST(BotPathGraph, SquaresNotOfTheGridHaveNoPenalty)
{
    BotGraphWorld fixture;
    CBotPathGraph graph(*fixture.w, BLUE);
    CSquare stranger;
    graph.AddPenalty(&stranger, 5);
    graph.AddPenalty(nullptr, 5);
    EXPECT_EQ(graph.GetPenalty(&stranger), 0.0f);
    EXPECT_EQ(graph.GetPenalty(nullptr), 0.0f);
    EXPECT_EQ(graph.GetPenalty(fixture.w.At(0, 0)), 0.0f);
    std::vector<STATE_COST> adjacent;
    graph.AdjacentCost(nullptr, adjacent);
    EXPECT_TRUE(adjacent.empty());
}
}
