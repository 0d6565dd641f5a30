// WorldShippedMapsTest.cpp: the maps of the built-in cycle load on the generated catalogue, host their
// modes, and join every spawn to every other by path links. Runs in the run directory.
#include "HeadlessWorld.h"

#include "app/Game.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>

namespace
{
// Records console lines; the maps must load without any.
class ConsoleServices : public WorldServices
{
public:
    int GetGameMode() override { return gameMode; }
    void PrintConsole(const std::string& line) override { console.push_back(line); }
    int gameMode = DM;
    std::vector<std::string> console;
};

// The world on the run directory's media, made once per program.
class ShippedMaps : public ::testing::Test
{
public:
    static void SetUpEngine()
    {
        char pattern[] = "/tmp/tarn-world-maps-XXXXXX";
        cacheDir = mkdtemp(pattern);
        headless = new HeadlessWorld(".", &services, cacheDir);
        world = &headless->World();
    }

    static void TearDownEngine()
    {
        delete headless;
        std::filesystem::remove_all(cacheDir);
    }

protected:
    // Whether every spawn square reaches every other along the links of the given team.
    static std::string Unreachable(const std::vector<CSquare*>& spawns, int team)
    {
        for (CSquare* from : spawns)
        {
            std::set<CSquare*> seen = {from};
            std::deque<CSquare*> open = {from};
            while (!open.empty())
            {
                CSquare* square = open.front();
                open.pop_front();
                for (const LINK& link : square->GetLinks(team))
                    if (seen.insert(link.target).second)
                        open.push_back(link.target);
            }
            for (CSquare* to : spawns)
                if (!seen.count(to))
                    return "square " + std::to_string(world->GetSquareIndex(from)) + " cannot reach square " +
                           std::to_string(world->GetSquareIndex(to));
        }
        return "";
    }

    static ConsoleServices services;
    static HeadlessWorld* headless;
    static CWorld* world;
    static std::string cacheDir;
};

ConsoleServices ShippedMaps::services;
HeadlessWorld* ShippedMaps::headless = nullptr;
CWorld* ShippedMaps::world = nullptr;
std::string ShippedMaps::cacheDir;

class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ShippedMaps::SetUpEngine(); }
    void TearDown() override { ShippedMaps::TearDownEngine(); }
};
::testing::Environment* const engineEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

std::string MapName(std::string name)
{
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0)
        name.resize(name.size() - 4);
    return name;
}

class ShippedMap : public ShippedMaps, public ::testing::WithParamInterface<std::string>
{
};

// Catches a map of the cycle that fails to load, drops layers, cannot host its modes, or strands a spawn;
// prints the map's size and its counts of spawns, flags, items, pads and portals.
TEST_P(ShippedMap, LoadsHostsItsModesAndJoinsItsSpawns)
{
    const std::string name = MapName(GetParam());
    services.console.clear();
    const bool ctf = StartsWith(name, "ctf-");
    services.gameMode = ctf ? CTF : DM;
    ASSERT_TRUE(world->LoadMap(name, true));
    std::string lines;
    for (const std::string& line : services.console)
        lines += "\n  " + line;
    EXPECT_TRUE(lines.empty()) << "console:" << lines;
    EXPECT_GE(world->GetWidth(), 16);
    EXPECT_LE(world->GetWidth(), 40);
    EXPECT_GE(world->GetHeight(), 16);
    EXPECT_LE(world->GetHeight(), 40);
    EXPECT_TRUE(world->CanPlayMode(DM));
    if (ctf)
    {
        EXPECT_TRUE(world->CanPlayMode(CTF));
    }
    world->CreateWorld();

    int dm = 0, red = 0, blue = 0, flags = 0, items = 0, pads = 0, portals = 0;
    std::vector<CSquare*> spawns, redTeam, blueTeam;
    for (CSquare& square : world->GetSquares())
    {
        for (const LAYER& layer : square.GetLayers())
        {
            if (layer.index != 0)
                continue;
            const BLOCK_TYPE type = world->GetBlockType(layer.typeName);
            dm += layer.typeName == "Player Spawn Deathmatch";
            red += layer.typeName == "Player Spawn Red";
            blue += layer.typeName == "Player Spawn Blue";
            flags += StartsWith(layer.typeName, "Flag Spawn");
            items += type.itemId != 0;
            pads += StartsWith(type.mesh, "jumppad_");
            portals += StartsWith(type.mesh, "portal");
        }
        const std::string top = square.GetTopTypeName();
        if (StartsWith(top, "Player Spawn"))
            spawns.push_back(&square);
        // A team's bots go between their spawns and both flags along their team's links.
        if (top == "Player Spawn Red" || StartsWith(top, "Flag Spawn"))
            redTeam.push_back(&square);
        if (top == "Player Spawn Blue" || StartsWith(top, "Flag Spawn"))
            blueTeam.push_back(&square);
    }
    std::printf("%-22s %3dx%-3d spawns %d dm, %d red, %d blue; flags %d; items %d; pads %d; portals %d\n",
                name.c_str(), world->GetWidth(), world->GetHeight(), dm, red, blue, flags, items, pads, portals);
    EXPECT_GE(dm, 2);
    EXPECT_EQ(Unreachable(spawns, NEUTRAL), "");
    if (ctf)
    {
        EXPECT_EQ(Unreachable(redTeam, RED), "") << "red team";
        EXPECT_EQ(Unreachable(blueTeam, BLUE), "") << "blue team";
    }
    world->DestroyWorld();
}

INSTANTIATE_TEST_SUITE_P(Cycle, ShippedMap, ::testing::ValuesIn(CGame::GetDefaultMapCycle()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = MapName(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Catches catalogue types that no shipped map shows.
TEST_F(ShippedMaps, TogetherTheMapsUseEveryType)
{
    ASSERT_EQ(CGame::GetDefaultMapCycle().size(), 19u);
    std::set<std::string> used;
    for (const std::string& name : CGame::GetDefaultMapCycle())
    {
        ASSERT_TRUE(world->LoadMap(MapName(name), true)) << name;
        const std::set<std::string> names = world->GetUsedTypeNames();
        used.insert(names.begin(), names.end());
    }
    std::string unused;
    for (const auto& entry : world->GetBlockTypes())
        if (!used.count(entry.first))
            unused += " [" + entry.first + "]";
    EXPECT_EQ(unused, "");
}
}
