// WorldBenchmark.cpp: times loading the largest map of the cycle and building its geometry and colliders,
// then loading, building and tearing down maps at the reader's caps.
// Run from the run directory (or give it as the first argument).
#include "../../game/world/tests/HeadlessWorld.h"

#include "app/Game.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <OgreMesh.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Reads the steady clock, which never steps backwards, so a change of system time cannot distort a
// result. The value keeps its fraction of a millisecond.
double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// A grid of the largest size holding the most blocks a map may hold: `stack` cubes on each of the
// first squares. Saved under name into folder; false when the saved file is over the size cap.
bool WriteMapAtTheCaps(CWorld& world, const std::string& folder, const std::string& name, int stack)
{
    world.CreateGrid(CWorld::maxGridSize, CWorld::maxGridSize);
    std::vector<CSquare>& squares = world.GetSquares();
    // Integer division drops any remainder: 10 blocks in stacks of 3 would fill 3 squares with 9
    // blocks, which is why the report prints filled * stack. The stack must not be zero, and the
    // grid needs at least this many squares, since the loop indexes them unchecked.
    const int filled = CWorld::maxBlocksPerMap / stack;
    for (int i = 0; i < filled; ++i)
    {
        for (int k = 0; k < stack; ++k)
        {
            LAYER layer;
            layer.typeName = "Cube Style 3";
            squares[static_cast<size_t>(i)].GetLayers().push_back(layer);
        }
        // Runs once per square, after its whole stack is in place, so the heights take in every
        // layer.
        squares[static_cast<size_t>(i)].RecomputeHeights();
    }
    // The world keeps pointing at this folder after the return; the caller's later LoadMap relies
    // on that and restores the old directory at the end.
    world.SetMapsDirectory(folder);
    if (!world.SaveMapToFile(name, false))
        return false;
    struct stat info;
    if (stat((folder + "/" + name + ".map").c_str(), &info) != 0)
        return false;
    std::printf("map %s at the caps: %d x %d squares, %d blocks (%d a square), %lld bytes (cap %zu)\n",
                name.c_str(), CWorld::maxGridSize, CWorld::maxGridSize, filled * stack, stack,
                static_cast<long long>(info.st_size), CWorld::maxMapFileBytes);
    // The size is printed before this test, so a file over the cap still shows how large it came
    // out. A file of exactly the cap passes.
    return static_cast<size_t>(info.st_size) <= CWorld::maxMapFileBytes;
}

bool BenchMapsAtTheCaps(CWorld& world)
{
    // mkdtemp overwrites the X's in place, so this must be a writable array, and it must outlive
    // folder, which points into it.
    char pattern[] = "/tmp/tarn-bench-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder)
        return false;
    const std::string previous = world.GetMapsDirectory();
    bool ok = true;
    // Two extremes of the same block budget: one cube on each of the most squares, then the
    // tallest stacks on the fewest. A failure in one is remembered in ok and the other still runs.
    for (const int stack : {1, CWorld::maxLayersPerSquare})
    {
        const std::string name = "caps-" + std::to_string(stack);
        if (!WriteMapAtTheCaps(world, folder, name, stack))
        {
            std::fprintf(stderr, "%s cannot be written within the size cap\n", name.c_str());
            ok = false;
            continue;
        }
        // Drops the full grid left by the writer, so the timed load starts from a tiny one.
        world.CreateGrid(1, 1);
        auto start = std::chrono::steady_clock::now();
        if (!world.LoadMap(name, true))
        {
            std::fprintf(stderr, "%s failed to load\n", name.c_str());
            ok = false;
            continue;
        }
        const double parse = Milliseconds(start);
        start = std::chrono::steady_clock::now();
        world.CreateWorld();
        const double build = Milliseconds(start);
        // Counted while the world is still built, ahead of the teardown below.
        const int blocks = world.GetNumBlocks();
        start = std::chrono::steady_clock::now();
        world.DestroyWorld();
        const double teardown = Milliseconds(start);
        // A map change tears the built world down through the new grid instead.
        world.CreateWorld();
        // Restarted after the untimed rebuild, so only the grid replacement and the teardown are
        // measured.
        start = std::chrono::steady_clock::now();
        world.CreateGrid(1, 1);
        world.DestroyWorld();
        const double change = Milliseconds(start);
        std::printf("  load (read and parse): %.1f ms, build: %.1f ms (%d block entities), load total: %.1f ms "
                    "(goal < 1000)\n",
                    parse, build, blocks, parse + build);
        std::printf("  teardown: %.1f ms, teardown by a map change: %.1f ms (goal < 1000)\n", teardown, change);
        // rmdir removes only an empty directory, so each map file has to go first.
        std::remove((std::string(folder) + "/" + name + ".map").c_str());
    }
    world.SetMapsDirectory(previous);
    rmdir(folder);
    return ok;
}
}

// The exit status reports maps that could not be read, written or loaded; slow timings are only
// printed and never fail the run.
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
        // The strict comparison keeps the first of equally large maps and never picks one of zero
        // area: after 64 x 64, a map of 128 x 32 changes nothing.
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
        // Measured from the start of the load, so it spans load and build but not the teardown
        // that follows.
        total += Milliseconds(start);
        world.DestroyWorld();
    }
    // Each round ended with the world destroyed, so it is loaded and built once more, untimed, to
    // supply the counts printed next.
    world.LoadMap(largest, true);
    world.CreateWorld();
    std::printf("map %s: %d x %d squares, %d block entities, %zu arena quads\n", largest.c_str(), world.GetWidth(),
                world.GetHeight(), world.GetNumBlocks(), world.GetWorldMeshes().size());
    std::printf("load (parse and grid): %.2f ms\n", load / rounds);
    std::printf("geometry, block entities and colliders: %.2f ms\n", build / rounds);
    std::printf("total: %.2f ms (mean of %d rounds)\n", total / rounds, rounds);
    world.DestroyWorld();

    // The worst an admin can be handed: a map at the caps, written by the world's own writer.
    const bool ok = BenchMapsAtTheCaps(world);
    return ok ? 0 : 1;
}
