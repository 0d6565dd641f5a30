// PathSearcherTest.cpp: the path finder on small hand-made graphs, and against a plain Dijkstra on random
// grids with walls.
#include "gameplay/PathSearcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
using pathsearch::PathSearcher;
using pathsearch::STATE_COST;

// A graph given as a table: states are the addresses of the cells of an array, links and estimates are
// set by index, and every question for neighbours is recorded in order.
class TableGraph : public pathsearch::Graph
{
public:
    struct LINK_ROW
    {
        int from, to;
        float cost;
    };

    explicit TableGraph(int count) : cells(static_cast<size_t>(count)), links(count), estimates(count, 0.0f) {}
    // One-way links, in the order given.
    TableGraph(int count, std::initializer_list<LINK_ROW> rows) : TableGraph(count)
    {
        for (const LINK_ROW& row : rows)
            Link(row.from, row.to, row.cost);
    }

    void* S(int i) { return &cells[static_cast<size_t>(i)]; }
    int Index(void* state) const { return static_cast<int>(static_cast<char*>(state) - cells.data()); }
    void Link(int from, int to, float cost) { links[from].push_back({to, cost}); }
    void Both(int a, int b, float cost)
    {
        Link(a, b, cost);
        Link(b, a, cost);
    }

    float LeastCostEstimate(void* from, void*) override { return estimates[Index(from)]; }
    void AdjacentCost(void* state, std::vector<STATE_COST>& adjacent) override
    {
        asked.push_back(Index(state));
        for (const auto& link : links[Index(state)])
            adjacent.push_back(STATE_COST{S(link.first), link.second});
    }
    void PrintStateInfo(void* state) override { std::printf("%d\n", Index(state)); }

    int Asked(int i) const { return static_cast<int>(std::count(asked.begin(), asked.end(), i)); }
    std::vector<int> Indices(const std::vector<void*>& path) const
    {
        std::vector<int> out;
        for (void* state : path)
            out.push_back(Index(state));
        return out;
    }

    std::vector<char> cells;
    std::vector<std::vector<std::pair<int, float>>> links;
    std::vector<float> estimates;
    std::vector<int> asked;
};

// One search between two states of a table graph, with the path as indices.
struct OUTCOME
{
    int result;
    std::vector<int> path;
    float cost;
};

OUTCOME Solve(PathSearcher& searcher, TableGraph& graph, int from, int to)
{
    std::vector<void*> path;
    float cost = -1;
    const int result = searcher.Solve(graph.S(from), graph.S(to), &path, &cost);
    return OUTCOME{result, graph.Indices(path), cost};
}

// Catches a search that runs, touches the path or reports a cost when there is nothing to search.
TEST(PathSearcher, StartEqualToEndLeavesThePathAsItWas)
{
    TableGraph graph(2);
    graph.Both(0, 1, 1);
    PathSearcher searcher(&graph);
    std::vector<void*> path = {graph.S(1), graph.S(1), graph.S(1)};
    const std::vector<void*> before = path;
    float cost = 42;
    EXPECT_EQ(searcher.Solve(graph.S(0), graph.S(0), &path, &cost), PathSearcher::START_END_SAME);
    EXPECT_EQ(path, before);
    EXPECT_EQ(cost, 0.0f);
    EXPECT_TRUE(graph.asked.empty());
}

// Catches a blocked neighbour entered, or a search that goes on after the start's only way out is shut.
TEST(PathSearcher, NeighboursThatCannotBeEnteredGiveNoSolutionAfterOneExpansion)
{
    const float blocked[] = {FLT_MAX, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    for (float mark : blocked)
    {
        TableGraph graph(4);
        graph.Link(0, 1, mark);
        graph.Link(0, 2, mark);
        graph.Link(0, 3, mark);
        graph.Both(1, 3, 1);
        graph.Both(2, 3, 1);
        PathSearcher searcher(&graph);
        std::vector<void*> path = {graph.S(2)};
        float cost = 42;
        EXPECT_EQ(searcher.Solve(graph.S(0), graph.S(3), &path, &cost), PathSearcher::NO_SOLUTION) << mark;
        EXPECT_EQ(graph.asked, std::vector<int>{0}) << mark;
        EXPECT_EQ(path, std::vector<void*>{graph.S(2)}) << mark;
        EXPECT_EQ(cost, 0.0f) << mark;
    }
}

// Catches paths missing their ends, listed from the goal side, or taking a dearer route; and a cost that is
// not the path's.
TEST(PathSearcher, PathListsStartTheStatesBetweenAndEnd)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<int, int>> links;  // both ways, cost 1 unless listed below
        std::vector<std::pair<std::pair<int, int>, float>> costs;
        int start, end;
        std::vector<int> path;
        float cost;
    } rows[] = {
        {"neighbours", {{0, 1}}, {}, 0, 1, {0, 1}, 1},
        {"neighbours, the direct link dearer than a detour", {{0, 1}, {0, 2}, {2, 1}}, {{{0, 1}, 5}}, 0, 2, {0, 2}, 1},
        {"chain", {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {}, 0, 4, {0, 1, 2, 3, 4}, 4},
        {"chain backwards", {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {}, 4, 0, {4, 3, 2, 1, 0}, 4},
        {"longer but cheaper", {{0, 1}, {1, 2}, {2, 3}, {0, 3}}, {{{0, 3}, 3.5f}}, 0, 3, {0, 1, 2, 3}, 3},
        {"shorter and cheaper", {{0, 1}, {1, 2}, {2, 3}, {0, 3}}, {{{0, 3}, 2.5f}}, 0, 3, {0, 3}, 2.5f},
        {"no way across", {{0, 1}, {2, 3}}, {}, 0, 3, {}, 0},
    };
    for (const auto& row : rows)
    {
        TableGraph graph(5);
        for (const auto& link : row.links)
        {
            float cost = 1;
            for (const auto& c : row.costs)
                if (c.first == link)
                    cost = c.second;
            graph.Both(link.first, link.second, cost);
        }
        PathSearcher searcher(&graph);
        const OUTCOME outcome = Solve(searcher, graph, row.start, row.end);
        EXPECT_EQ(outcome.result, row.path.empty() ? PathSearcher::NO_SOLUTION : PathSearcher::SOLVED) << row.name;
        EXPECT_EQ(outcome.path, row.path) << row.name;
        EXPECT_FLOAT_EQ(outcome.cost, row.cost) << row.name;
    }
}

// Catches an open list that breaks ties by anything but the order of pushing (a heap without a sequence
// number expands equal nodes in an arbitrary order).
TEST(PathSearcher, EqualTotalsExpandInPushOrder)
{
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}, {4, 1, 7, 2, 6, 3, 5}, {2, 3, 1, 6, 7, 5, 4}};
    for (const std::vector<int>& order : orders)
    {
        // Start 0, seven states of cost 1 and estimate 0, the goal 8 behind all of them at cost 5.
        TableGraph graph(9);
        for (int i : order)
            graph.Link(0, i, 1);
        graph.Link(7, 8, 5);
        PathSearcher searcher(&graph);
        const OUTCOME outcome = Solve(searcher, graph, 0, 8);
        ASSERT_EQ(outcome.result, PathSearcher::SOLVED);
        std::vector<int> expected = {0};
        expected.insert(expected.end(), order.begin(), order.end());
        EXPECT_EQ(graph.asked, expected);
        EXPECT_FLOAT_EQ(outcome.cost, 6);
    }
}

// Catches a lowered node that jumps ahead of equal nodes pushed before it.
TEST(PathSearcher, ALoweredNodeCountsAsPushedWhenLowered)
{
    // 0 pushes 1 (cost 5), 2 (3), 3 (2), 4 (1); 4 lowers 1 to 2, level with 3, which was pushed first.
    TableGraph graph(6, {{0, 1, 5}, {0, 2, 3}, {0, 3, 2}, {0, 4, 1}, {4, 1, 1}, {2, 5, 10}});
    PathSearcher searcher(&graph);
    const OUTCOME outcome = Solve(searcher, graph, 0, 5);
    ASSERT_EQ(outcome.result, PathSearcher::SOLVED);
    EXPECT_EQ(graph.asked, (std::vector<int>{0, 4, 3, 1, 2}));
    EXPECT_FLOAT_EQ(outcome.cost, 13);
}

// Catches a search that keeps a closed node's first cost when an estimate that is not consistent lets a
// cheaper way to it show up later, or that does not lower an open node.
TEST(PathSearcher, ReopensAClosedNodeReachedMoreCheaply)
{
    // 0-1 1, 0-2 1, 1-3 1, 2-3 3, 3-4 10; the estimate 10 at 1 holds it back until 3 was closed at 4.
    TableGraph graph(5, {{0, 1, 1}, {1, 0, 1}, {0, 2, 1}, {2, 0, 1}, {1, 3, 1}, {3, 1, 1}, {2, 3, 3}, {3, 2, 3},
                         {3, 4, 10}, {4, 3, 10}});
    graph.estimates = {0, 10, 0, 0, 0};
    PathSearcher searcher(&graph);
    const OUTCOME outcome = Solve(searcher, graph, 0, 4);
    ASSERT_EQ(outcome.result, PathSearcher::SOLVED);
    EXPECT_EQ(outcome.path, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_FLOAT_EQ(outcome.cost, 12);
    EXPECT_EQ(graph.Asked(3), 1);  // three neighbours: kept from its first expansion
    EXPECT_EQ(graph.asked, (std::vector<int>{0, 2, 3, 1}));
}

// Catches neighbour lists cached for states with many neighbours, not cached for few, or kept (with their
// costs) through Reset.
TEST(PathSearcher, FewNeighboursAreAskedOnceUntilReset)
{
    const struct
    {
        int neighbours;
        int askedBeforeReset;  // in three searches
    } rows[] = {{0, 1}, {1, 1}, {3, 1}, {4, 1}, {5, 3}, {8, 3}};
    for (const auto& row : rows)
    {
        // 0 -> hub 1 (cost 1) -> leaves 3.. (cost 1); 0 -> goal 2 at cost 100.
        TableGraph graph(3 + row.neighbours);
        graph.Link(0, 1, 1);
        graph.Link(0, 2, 100);
        for (int i = 0; i < row.neighbours; ++i)
            graph.Link(1, 3 + i, 1);
        PathSearcher searcher(&graph);
        for (int search = 0; search < 3; ++search)
            EXPECT_EQ(Solve(searcher, graph, 0, 2).cost, 100);
        EXPECT_EQ(graph.Asked(1), row.askedBeforeReset) << row.neighbours << " neighbours";
        for (int i = 0; i < row.neighbours; ++i)
            EXPECT_EQ(graph.Asked(3 + i), 1) << row.neighbours << " neighbours";
        searcher.Reset();
        searcher.Reset();
        EXPECT_EQ(Solve(searcher, graph, 0, 2).cost, 100);
        EXPECT_EQ(graph.Asked(1), row.askedBeforeReset + 1) << row.neighbours << " neighbours";
    }
}

// Catches an answer for a state with many neighbours taken from an earlier one: only few are kept.
TEST(PathSearcher, ManyNeighboursFollowTheGraphsLatestAnswer)
{
    // Hub 1 with five leaves 3-7 (cost 1); goal 2 behind leaf 7 at first, then straight from the hub.
    TableGraph graph(8, {{0, 1, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {7, 2, 1}});
    PathSearcher searcher(&graph);
    EXPECT_EQ(Solve(searcher, graph, 0, 2).path, (std::vector<int>{0, 1, 7, 2}));
    graph.links[1] = {{6, 1}, {2, 0.5f}, {5, 1}, {4, 1}, {3, 1}, {7, 3}};
    OUTCOME outcome = Solve(searcher, graph, 0, 2);
    EXPECT_EQ(outcome.path, (std::vector<int>{0, 1, 2}));
    EXPECT_FLOAT_EQ(outcome.cost, 1.5f);
    graph.links[1] = {{7, 0.25f}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
    outcome = Solve(searcher, graph, 0, 2);
    EXPECT_EQ(outcome.path, (std::vector<int>{0, 1, 7, 2}));
    EXPECT_FLOAT_EQ(outcome.cost, 2.25f);
}

// Catches a Reset that keeps cached costs (a bot would walk on through a danger it has just learnt of).
TEST(PathSearcher, ResetDropsCachedCosts)
{
    TableGraph graph(4, {{0, 1, 1}, {0, 2, 1}, {1, 3, 1}, {2, 3, 2}});
    PathSearcher searcher(&graph);
    EXPECT_EQ(Solve(searcher, graph, 0, 3).path, (std::vector<int>{0, 1, 3}));
    graph.links[1][0].second = 5;
    OUTCOME outcome = Solve(searcher, graph, 0, 3);
    EXPECT_EQ(outcome.path, (std::vector<int>{0, 1, 3}));  // cached until told
    EXPECT_FLOAT_EQ(outcome.cost, 2);
    searcher.Reset();
    outcome = Solve(searcher, graph, 0, 3);
    EXPECT_EQ(outcome.path, (std::vector<int>{0, 2, 3}));
    EXPECT_FLOAT_EQ(outcome.cost, 3);
}

// Catches a link back to the state itself becoming its own parent (a path walk that never ends), and
// a negative step that sends the search round a loop.
TEST(PathSearcher, LinksToItselfAndNegativeStepsEndTheSearch)
{
    TableGraph graph(3, {{0, 0, 0}, {0, 1, 1}, {1, 1, 0}, {1, 0, -4}, {1, 2, 1}});
    PathSearcher searcher(&graph);
    const OUTCOME outcome = Solve(searcher, graph, 0, 2);
    ASSERT_EQ(outcome.result, PathSearcher::SOLVED);
    EXPECT_EQ(outcome.path, (std::vector<int>{0, 1, 2}));
    EXPECT_FLOAT_EQ(outcome.cost, 2);
}

// A grid of cells with walls; steps to the eight (or four) neighbours cost their length times the
// weight of the cell entered. Extra far links are allowed when no estimate needs to be admissible.
class GridGraph : public pathsearch::Graph
{
public:
    struct CELL
    {
        bool wall = false;
        bool closed = false;  // linked to, but cannot be entered
        float weight = 1;
        float estimateFactor = 1;
    };

    GridGraph(int w, int h, bool eight) : width(w), height(h), diagonals(eight), cells(size_t(w) * h) {}

    void* S(int x, int y) { return &cells[size_t(y) * width + x]; }
    int X(void* s) const { return int((static_cast<CELL*>(s) - cells.data()) % width); }
    int Y(void* s) const { return int((static_cast<CELL*>(s) - cells.data()) / width); }

    float LeastCostEstimate(void* from, void* to) override
    {
        const float dx = float(std::abs(X(from) - X(to)));
        const float dy = float(std::abs(Y(from) - Y(to)));
        // Octile distance at the lightest weight never exceeds the real cost; the per-cell factor keeps
        // it admissible but makes it inconsistent.
        const float octile = diagonals ? std::max(dx, dy) + (std::sqrt(2.0f) - 1) * std::min(dx, dy) : dx + dy;
        return octile * minWeight * static_cast<CELL*>(from)->estimateFactor;
    }

    void AdjacentCost(void* state, std::vector<STATE_COST>& adjacent) override
    {
        const int x = X(state), y = Y(state);
        static const int steps[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int d = 0; d < (diagonals ? 8 : 4); ++d)
        {
            const int nx = x + steps[d][0], ny = y + steps[d][1];
            if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                continue;
            CELL* next = static_cast<CELL*>(S(nx, ny));
            if (next->wall)
                continue;
            // A diagonal may not cut a wall's corner.
            if (d >= 4 && (static_cast<CELL*>(S(x, ny))->wall || static_cast<CELL*>(S(nx, y))->wall))
                continue;
            const float length = d >= 4 ? std::sqrt(2.0f) : 1.0f;
            adjacent.push_back(STATE_COST{next, next->closed ? FLT_MAX : length * next->weight});
        }
    }

    void PrintStateInfo(void* state) override { std::printf("(%d, %d)\n", X(state), Y(state)); }

    int width, height;
    bool diagonals;
    float minWeight = 1;
    std::vector<CELL> cells;
};

// The cheapest cost from start to every state, by Dijkstra over the same graph.
std::map<void*, double> Dijkstra(pathsearch::Graph& graph, void* start)
{
    std::map<void*, double> best = {{start, 0.0}};
    using ENTRY = std::pair<double, void*>;
    std::priority_queue<ENTRY, std::vector<ENTRY>, std::greater<ENTRY>> open;
    open.push({0.0, start});
    std::vector<STATE_COST> adjacent;
    while (!open.empty())
    {
        const ENTRY top = open.top();
        open.pop();
        if (top.first > best[top.second])
            continue;
        adjacent.clear();
        graph.AdjacentCost(top.second, adjacent);
        for (const STATE_COST& link : adjacent)
        {
            if (!(link.cost < FLT_MAX))
                continue;
            const double cost = top.first + link.cost;
            auto it = best.find(link.state);
            if (it == best.end() || cost < it->second)
            {
                best[link.state] = cost;
                open.push({cost, link.state});
            }
        }
    }
    return best;
}

// Catches any search that misses the cheapest path on grids with walls, closed cells, uneven weights and
// an inconsistent estimate, that returns a chain with a missing or invented link, or that reports a cost
// other than its path's - with one searcher reused across searches, as the bots use it.
TEST(PathSearcher, MatchesDijkstraOnRandomGrids)
{
    std::mt19937 random(20261217);
    int solved = 0, unsolved = 0;
    for (int grid = 0; grid < 60; ++grid)
    {
        const int w = 4 + int(random() % 28), h = 4 + int(random() % 28);
        GridGraph graph(w, h, grid % 3 != 0);
        PathSearcher searcher(&graph, 1 + int(random() % 300));
        const float wallShare = 0.1f + 0.3f * float(random() % 100) / 100.0f;
        for (int round = 0; round < 3; ++round)
        {
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            for (GridGraph::CELL& cell : graph.cells)
            {
                cell.wall = unit(random) < wallShare;
                cell.closed = unit(random) < 0.03f;
                cell.weight = 1.0f + (grid % 2 ? 3.0f * unit(random) : 0.0f);
                cell.estimateFactor = grid % 4 == 1 ? unit(random) : 1.0f;
            }
            searcher.Reset();
            for (int pair = 0; pair < 12; ++pair)
            {
                void* start = graph.S(int(random() % w), int(random() % h));
                void* end = graph.S(int(random() % w), int(random() % h));
                const std::map<void*, double> best = Dijkstra(graph, start);
                std::vector<void*> path;
                float cost = -1;
                const int result = searcher.Solve(start, end, &path, &cost);
                const std::string where = "grid " + std::to_string(grid) + " round " + std::to_string(round) +
                                          " pair " + std::to_string(pair);
                if (start == end)
                {
                    EXPECT_EQ(result, PathSearcher::START_END_SAME) << where;
                    continue;
                }
                const auto found = best.find(end);
                if (found == best.end())
                {
                    EXPECT_EQ(result, PathSearcher::NO_SOLUTION) << where;
                    EXPECT_TRUE(path.empty()) << where;
                    ++unsolved;
                    continue;
                }
                ASSERT_EQ(result, PathSearcher::SOLVED) << where;
                ++solved;
                EXPECT_NEAR(cost, found->second, 1e-4 * found->second) << where;
                ASSERT_GE(path.size(), 2u) << where;
                EXPECT_EQ(path.front(), start) << where;
                EXPECT_EQ(path.back(), end) << where;
                double sum = 0;
                std::vector<STATE_COST> adjacent;
                for (size_t i = 1; i < path.size(); ++i)
                {
                    adjacent.clear();
                    graph.AdjacentCost(path[i - 1], adjacent);
                    float step = -1;
                    for (const STATE_COST& link : adjacent)
                        if (link.state == path[i] && link.cost < FLT_MAX)
                            step = link.cost;
                    ASSERT_GE(step, 0.0f) << where << ": no link at step " << i;
                    sum += step;
                }
                EXPECT_NEAR(sum, cost, 1e-4 * sum) << where;
            }
        }
    }
    // Both outcomes must have been met for the comparison to mean anything.
    EXPECT_GT(solved, 0);
    EXPECT_GT(unsolved, 0);
}
}
