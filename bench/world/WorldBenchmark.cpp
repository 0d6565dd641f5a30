// WorldBenchmark.cpp: times loading the largest map of the cycle and building its geometry and colliders.
// Run from the run directory (or give it as the first argument).
#include "../../game/world/tests/HeadlessWorld.h"

#include "app/Game.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <OgreMesh.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace
{
double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}
}

int main(int argc, char** argv)
{
    const std::string runDir = argc > 1 ? argv[1] : ".";
    WorldServices quiet;
    HeadlessWorld headless(runDir, &quiet);
    CWorld& world = headless.World();

    std::string largest;
    int largestArea = 0;
    for (const std::string& name : CGame::GetDefaultMapCycle())
    {
        const MAP_DETAILS details = world.GetMapDetails(name);
        if (details.width * details.height > largestArea)
        {
            largestArea = details.width * details.height;
            largest = name;
        }
    }
    if (largest.empty())
    {
        std::fprintf(stderr, "no map of the cycle could be read under %s/media/maps\n", runDir.c_str());
        return 1;
    }

    const int rounds = 5;
    double load = 0, build = 0, total = 0;
    for (int i = 0; i < rounds; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!world.LoadMap(largest, true))
        {
            std::fprintf(stderr, "%s failed to load\n", largest.c_str());
            return 1;
        }
        const double loaded = Milliseconds(start);
        const auto building = std::chrono::steady_clock::now();
        world.CreateWorld();
        build += Milliseconds(building);
        load += loaded;
        total += Milliseconds(start);
        world.DestroyWorld();
    }
    world.LoadMap(largest, true);
    world.CreateWorld();
    std::printf("map %s: %d x %d squares, %d block entities, %zu arena quads\n", largest.c_str(), world.GetWidth(),
                world.GetHeight(), world.GetNumBlocks(), world.GetWorldMeshes().size());
    std::printf("load (parse and grid): %.2f ms\n", load / rounds);
    std::printf("geometry, block entities and colliders: %.2f ms\n", build / rounds);
    std::printf("total: %.2f ms (mean of %d rounds)\n", total / rounds, rounds);
    world.DestroyWorld();
    return 0;
}
