// LightMapBench.cpp: the light maps of every map of the cycle in the Desert theme, baked and cached in
// a window on the virtual display, then loaded from the cache: per map the queue, the pages, the bake,
// the voxel volume, the cache file and the cached load, with the totals over the cycle.
// Runs in a fresh directory made from the build's run directory (the caches start empty). Maps named on
// the command line replace the cycle.
#include "../../tests/TestRunDirectory.h"

#include "app/Game.h"
#include "app/WindowSystem.h"
#include "gameplay/Player.h"
#include "world/LightBaker.h"
#include "world/VoxelLightMap.h"
#include "world/World.h"

#include <Ogre.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct Figures
{
    std::string map;
    int entries = 0;
    size_t pages = 0;
    double bake = 0, longestPage = 0;
    size_t voxels = 0;
    double build = 0;
    uintmax_t bytes = 0;
    double save = 0, load = 0, loadFrame = 0;
};

// Runs frames until loading is over; the time of each frame, summed by the step in front of it.
std::map<LOAD_STEP, std::vector<double>> Enter(CGame& game, unsigned long& now, const std::string& map)
{
    std::map<LOAD_STEP, std::vector<double>> times;
    CWorld::getSingleton().SetTheme("Desert");
    game.SetMap(map);
    game.SetShadowType(SHADOW_STATIC);
    game.SetGameState(PLAY);
    for (int frame = 0; frame < 1000 && !game.GetLoadSteps().empty(); ++frame)
    {
        const LOAD_STEP step = game.GetLoadSteps().front();
        now += 16;
        const Clock::time_point start = Clock::now();
        game.Frame();
        times[step].push_back(Milliseconds(start));
        game.windowSystem->PumpMessages();
    }
    return times;
}

double Sum(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}
}

int main(int argc, char** argv)
{
    TestRunDirectory dir;
    std::vector<Figures> all;
    {
        CGame game;
        game.windowSystem = &ClientWindowSystem();
        if (!game.Setup(false))
            return 1;
        unsigned long now = 0;
        game.SetClockSource([&] { return now; });
        game.root->getRenderSystem()->_initRenderTargets();
        CLightBaker& baker = CLightBaker::getSingleton();
        // The cycle, or the maps named on the command line.
        std::vector<std::string> maps(argv + 1, argv + argc);
        if (maps.empty())
            maps = CGame::GetDefaultMapCycle();
        for (const std::string& map : maps)
        {
            Figures f;
            f.map = map;
            auto first = Enter(game, now, map);
            f.entries = game.lightMapWorkTotal;
            f.pages = baker.GetLightMapPages().size();
            f.bake = Sum(first[BAKE_LIGHTMAPS]);
            for (double t : first[BAKE_LIGHTMAPS])
                f.longestPage = std::max(f.longestPage, t);
            f.voxels = CVoxelLightMap::getSingleton().GetGrid().Count();
            f.build = Sum(first[BUILD_VOXEL_LIGHTMAP]);
            f.save = Sum(first[SAVE_LIGHTMAP_CACHE]);
            std::string name = map;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0)
                name.resize(name.size() - 4);
            const std::filesystem::path cache = dir.path / "mapscache" / (name + "-Desert.lm");
            f.bytes = std::filesystem::exists(cache) ? std::filesystem::file_size(cache) : 0;

            auto second = Enter(game, now, map);
            f.loadFrame = Sum(second[LOAD_LIGHTMAP_CACHE]);
            // The load alone, once more on the same queue: read, check, bind and upload.
            game.SetGameState(PLAY);
            game.ProcessLoadStep();   // prepare
            const Clock::time_point start = Clock::now();
            const bool loaded = baker.LoadLightMapCache(CWorld::getSingleton().GetLightMapKey(), game.lightMapWork);
            f.load = loaded ? Milliseconds(start) : -1;
            all.push_back(f);
        }
        game.SetGameState(MAIN_MENU);
    }

    std::printf("\nLight maps of the cycle in Desert (1024 x 1024 pages, 2 texels per unit), times in ms\n");
    std::printf("%-22s %7s %5s %8s %8s %9s %8s %10s %7s %8s %9s\n", "map", "entries", "pages", "bake", "longest",
                "voxels", "build", "cache B", "save", "load", "load frame");
    Figures total;
    double worstPage = 0, worstBake = 0;
    const Figures* largest = nullptr;
    for (const Figures& f : all)
    {
        std::printf("%-22s %7d %5zu %8.1f %8.1f %9zu %8.1f %10ju %7.1f %8.1f %9.1f\n", f.map.c_str(), f.entries, f.pages,
                    f.bake, f.longestPage, f.voxels, f.build, f.bytes, f.save, f.load, f.loadFrame);
        total.entries += f.entries;
        total.pages += f.pages;
        total.bake += f.bake;
        total.voxels += f.voxels;
        total.build += f.build;
        total.bytes += f.bytes;
        total.save += f.save;
        total.load += f.load;
        total.loadFrame += f.loadFrame;
        worstPage = std::max(worstPage, f.longestPage);
        worstBake = std::max(worstBake, f.bake + f.build + f.save);
        if (!largest || f.voxels > largest->voxels)
            largest = &f;
    }
    std::printf("%-22s %7d %5zu %8.1f %8.1f %9zu %8.1f %10ju %7.1f %8.1f %9.1f\n", "total", total.entries,
                total.pages, total.bake, worstPage, total.voxels, total.build, total.bytes, total.save, total.load,
                total.loadFrame);
    const double everything = total.bake + total.build + total.save;
    std::printf("\nbake, volume and save of all %zu maps: %.1f s (goal at most 60 s)\n", all.size(), everything / 1000);
    std::printf("slowest map: %.1f s (goal at most 6 s)\n", worstBake / 1000);
    if (largest)
        std::printf("largest map %s: cache load %.1f ms (goal under 50 ms), voxel build %.1f ms (goal under 500 ms)\n",
                    largest->map.c_str(), largest->load, largest->build);
    return 0;
}
