// PathBench.cpp: times of the path finder per search - (a) a red bot's graph on the largest
// capture-the-flag map with a seeded penalty map, (b) a 64 x 64 eight-connected grid with a quarter of
// its cells blocked. Run from the run directory (or give it as the first argument).
#include "BenchSupport.h"
#include "../../game/world/tests/HeadlessWorld.h"

#include "app/GameEnums.h"
#include "gameplay/BotPathGraph.h"
#include "gameplay/PathSearcher.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace
{
using bench::Percentile;

using pathsearch::PathSearcher;
using pathsearch::STATE_COST;

const int pairCount = 2000;
const int repeats = 5;  // each pair is searched this many times; the figures are per search

class CaptureTheFlagServices : public WorldServices
{
public:
    int GetGameMode() override { return CTF; }
};

struct FIGURES
{
    std::vector<double> microseconds;  // wall time of each search
    std::vector<double> solvedMicroseconds;
    std::vector<double> nodes;         // nodes expanded by each search
    double cpuMicroseconds = 0;         // this thread's processor time over all searches
    long long expanded = 0;
    int solved = 0;
    int unsolved = 0;
};

// This thread's processor time: the machine may be shared, and a search that is preempted should not
// count the time it waited.
double ThreadMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Solves every pair repeats times with one searcher, as a bot keeps its own; resetFirst empties the
// searcher before every search (a bot whose penalties changed).
FIGURES Run(PathSearcher& searcher, const std::vector<std::pair<void*, void*>>& pairs, bool resetFirst)
{
    FIGURES figures;
    std::vector<void*> path;
    const double cpuBefore = ThreadMicroseconds();
    for (int round = 0; round < repeats; ++round)
    {
        for (const auto& pair : pairs)
        {
            if (resetFirst)
                searcher.Reset();
            float cost = 0;
            const auto start = std::chrono::steady_clock::now();
            const int result = searcher.Solve(pair.first, pair.second, &path, &cost);
            const auto end = std::chrono::steady_clock::now();
            figures.microseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            const double took = std::chrono::duration<double, std::micro>(end - start).count();
            if (result == PathSearcher::SOLVED)
                figures.solvedMicroseconds.push_back(took);
            figures.nodes.push_back(searcher.GetExpandedCount());
            figures.expanded += searcher.GetExpandedCount();
            if (round == 0)
                (result == PathSearcher::SOLVED ? figures.solved : figures.unsolved)++;
        }
    }
    figures.cpuMicroseconds = ThreadMicroseconds() - cpuBefore;
    return figures;
}

void Print(const char* name, const FIGURES& f)
{
    const double searches = double(f.microseconds.size());
    std::printf("%s\n    wall time per search: median %.2f us, 99th percentile %.2f us, maximum %.2f us"
                " (searches that found a path: median %.2f us, 99th percentile %.2f us)\n"
                "    processor time: %.2f us per search, %.1f nodes expanded per search (median %.0f),"
                " %.1f ns per expanded node (%d pairs solved, %d without a path)\n",
                name, Percentile(f.microseconds, 0.5), Percentile(f.microseconds, 0.99),
                Percentile(f.microseconds, 1.0), Percentile(f.solvedMicroseconds, 0.5),
                Percentile(f.solvedMicroseconds, 0.99), f.cpuMicroseconds / searches, double(f.expanded) / searches,
                Percentile(f.nodes, 0.5), f.expanded ? f.cpuMicroseconds * 1000.0 / double(f.expanded) : 0.0,
                f.solved, f.unsolved);
}

// A grid of cells, eight-connected, where a diagonal may not cut a blocked corner; steps cost their length
// and the estimate is the octile distance.
class BlockedGrid : public pathsearch::Graph
{
public:
    BlockedGrid(int size, float blockedShare, unsigned seed)
        : side(size), blocked(size_t(size) * size), links(blocked.size())
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < blocked.size(); ++i)
            blocked[i] = unit(random) < blockedShare;
        // Each cell's links are listed once, as a map's squares keep theirs.
        static const int steps[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                for (int d = 0; d < 8; ++d)
                {
                    const int nx = x + steps[d][0], ny = y + steps[d][1];
                    if (Free(nx, ny) && (d < 4 || (Free(x, ny) && Free(nx, y))))
                        links[size_t(y) * side + x].push_back(STATE_COST{S(nx, ny), d >= 4 ? 1.41421356f : 1.0f});
                }
    }

    void* S(int x, int y) { return &blocked[size_t(y) * side + x]; }
    int X(const void* s) const { return int((static_cast<const char*>(s) - blocked.data()) % side); }
    int Y(const void* s) const { return int((static_cast<const char*>(s) - blocked.data()) / side); }
    bool Free(int x, int y) const { return x >= 0 && y >= 0 && x < side && y < side && !blocked[size_t(y) * side + x]; }

    float LeastCostEstimate(void* from, void* to) override
    {
        const float dx = float(std::abs(X(from) - X(to))), dy = float(std::abs(Y(from) - Y(to)));
        return std::max(dx, dy) + (std::sqrt(2.0f) - 1.0f) * std::min(dx, dy);
    }

    void AdjacentCost(void* state, std::vector<STATE_COST>& adjacent) override
    {
        const std::vector<STATE_COST>& own = links[size_t(static_cast<char*>(state) - blocked.data())];
        adjacent.insert(adjacent.end(), own.begin(), own.end());
    }

    void PrintStateInfo(void* state) override { std::printf("(%d, %d)\n", X(state), Y(state)); }

    // The connected part of every free cell (-1 for blocked ones).
    std::vector<int> Components()
    {
        std::vector<int> part(blocked.size(), -1);
        std::vector<STATE_COST> adjacent;
        int next = 0;
        for (size_t i = 0; i < blocked.size(); ++i)
        {
            if (blocked[i] || part[i] >= 0)
                continue;
            std::vector<size_t> stack = {i};
            part[i] = next;
            while (!stack.empty())
            {
                const size_t cell = stack.back();
                stack.pop_back();
                adjacent.clear();
                AdjacentCost(&blocked[cell], adjacent);
                for (const STATE_COST& link : adjacent)
                {
                    const size_t j = size_t(static_cast<char*>(link.state) - blocked.data());
                    if (part[j] < 0)
                    {
                        part[j] = next;
                        stack.push_back(j);
                    }
                }
            }
            ++next;
        }
        return part;
    }

    int side;
    std::vector<char> blocked;
    std::vector<std::vector<STATE_COST>> links;
};

int MapCase(const std::string& runDir)
{
    CaptureTheFlagServices services;
    HeadlessWorld headless(runDir, &services);
    CWorld& world = headless.World();
    const std::string map = "ctf-rumble";
    if (!world.LoadMap(map, true))
    {
        std::fprintf(stderr, "%s could not be loaded from %s/media/maps\n", map.c_str(), runDir.c_str());
        return 1;
    }
    world.CreateWorld();

    // A red bot's graph with penalties seeded as a bot's are: 30 dangers of 10 at random points, each
    // spread over the 7 x 7 squares around it.
    CBotPathGraph graph(world, RED);
    std::mt19937 random(14);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float squareSize = world.GetSquareSize();
    for (int i = 0; i < 30; ++i)
    {
        const Ogre::Vector2 point(unit(random) * world.GetWidth() * squareSize,
                                  unit(random) * world.GetHeight() * squareSize);
        const std::pair<int, int> centre = world.WorldToGrid(point);
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                graph.AddPenalty(world.GetSquare(centre.first + dx, centre.second + dy),
                                 (1 - std::abs(dx) / 4.0f) * (1 - std::abs(dy) / 4.0f) * 10.0f);
    }

    std::vector<CSquare*> walkable;
    for (CSquare& square : world.GetSquares())
        if (square.IsWalkable() && !square.GetLinkList(RED).empty())
            walkable.push_back(&square);
    std::vector<std::pair<void*, void*>> pairs;
    while (pairs.size() < pairCount)
    {
        CSquare* from = walkable[random() % walkable.size()];
        CSquare* to = walkable[random() % walkable.size()];
        if (from != to)
            pairs.push_back({from, to});
    }

    std::printf("(a) %s, %d x %d squares, %zu walkable with links, red bot's graph, %d pairs x %d\n", map.c_str(),
                world.GetWidth(), world.GetHeight(), walkable.size(), pairCount, repeats);
    PathSearcher searcher(&graph, 250);
    Run(searcher, pairs, false);  // warm-up
    Print("  nodes kept between searches:", Run(searcher, pairs, false));
    Print("  reset before every search:", Run(searcher, pairs, true));
    world.DestroyWorld();
    return 0;
}

void GridCase()
{
    BlockedGrid grid(64, 0.25f, 64);
    const std::vector<int> part = grid.Components();
    std::vector<size_t> free;
    for (size_t i = 0; i < part.size(); ++i)
        if (part[i] >= 0)
            free.push_back(i);
    std::mt19937 random(2000);
    std::vector<std::pair<void*, void*>> pairs;
    while (pairs.size() < pairCount)
    {
        const size_t a = free[random() % free.size()], b = free[random() % free.size()];
        if (a != b && part[a] == part[b])
            pairs.push_back({&grid.blocked[a], &grid.blocked[b]});
    }
    std::printf("(b) 64 x 64 eight-connected grid, 25%% blocked (%zu free cells), %d connected pairs x %d\n",
                free.size(), pairCount, repeats);
    PathSearcher searcher(&grid, 250);
    Run(searcher, pairs, false);
    Print("  nodes kept between searches:", Run(searcher, pairs, false));
    Print("  reset before every search:", Run(searcher, pairs, true));
}
}

int main(int argc, char** argv)
{
    const std::string runDir = argc > 1 ? argv[1] : ".";
    const int failed = MapCase(runDir);
    GridCase();
    return failed;
}
