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
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // rather than a pointer to a literal.
        char pattern[] = "/tmp/tarn-world-maps-XXXXXX";
        cacheDir = mkdtemp(pattern);
        headless = new HeadlessWorld(".", &services, cacheDir);
        world = &headless->World();
    }

    static void TearDownEngine()
    {
        // The world pointer leads into this object, so nothing may use it from here on. The object
        // goes before the folder it was given.
        delete headless;
        std::filesystem::remove_all(cacheDir);
    }

protected:
    // Whether every spawn square reaches every other along the links of the given team.
    static std::string Unreachable(const std::vector<CSquare*>& spawns, int team)
    {
        // Links are followed only from a square to its target, so one search is not enough: each
        // spawn has to start its own. With spawns A and B and a single link from A to B, the
        // search from A passes and the one from B returns the message.
        for (CSquare* from : spawns)
        {
            // The start counts as reached, so a lone spawn passes without having any links.
            std::set<CSquare*> seen = {from};
            std::deque<CSquare*> open = {from};
            while (!open.empty())
            {
                CSquare* square = open.front();
                open.pop_front();
                // The insert succeeds only the first time a square is met, so each square is
                // queued at most once and the search ends even where links form loops.
                for (const LINK& link : square->GetLinks(team))
                    if (seen.insert(link.target).second)
                        open.push_back(link.target);
            }
            for (CSquare* to : spawns)
                if (!seen.count(to))
                    return "square " + std::to_string(world->GetSquareIndex(from)) + " cannot reach square " +
                           std::to_string(world->GetSquareIndex(to));
        }
        // The empty string means success, also for an empty list. Callers compare with it so that
        // a failure prints the first pair that is not joined.
        return "";
    }

    // The services are shared by all tests of the program, so console lines and the game mode
    // carry over until a test resets them.
    static ConsoleServices services;
    static HeadlessWorld* headless;
    static CWorld* world;
    static std::string cacheDir;
};

ConsoleServices ShippedMaps::services;
HeadlessWorld* ShippedMaps::headless = nullptr;
CWorld* ShippedMaps::world = nullptr;
std::string ShippedMaps::cacheDir;

// GoogleTest runs SetUp once before the first test and TearDown once after the last, and deletes
// the environment itself. The engine therefore outlives each single test and is not rebuilt for
// every map.
class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ShippedMaps::SetUpEngine(); }
    void TearDown() override { ShippedMaps::TearDownEngine(); }
};
::testing::Environment* const engineEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// A text shorter than the prefix is simply unequal: compare cuts the range to what is there, so
// "ct" against "ctf-" gives false and nothing is thrown.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

// Strips a trailing ".map" from its own copy of the name: "arena.map" has 9 characters and is cut
// to 5, "arena". A name that is nothing but ".map" stays whole, because more than 4 characters are
// required.
std::string MapName(std::string name)
{
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0)
        name.resize(name.size() - 4);
    return name;
}

// Adds the map name as a parameter in a class of its own, so that the tests on the plain fixture
// can still use TEST_F.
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
    // Set before the load, so that a question about the game mode during it is answered for this
    // map and not for the previous one.
    services.gameMode = ctf ? CTF : DM;
    ASSERT_TRUE(world->LoadMap(name, true));
    std::string lines;
    for (const std::string& line : services.console)
        lines += "\n  " + line;
    // Covers only what was printed while loading, as the lines were gathered before the calls
    // below. The text is attached so that a failure shows what the world complained about.
    EXPECT_TRUE(lines.empty()) << "console:" << lines;
    EXPECT_GE(world->GetWidth(), 16);
    EXPECT_LE(world->GetWidth(), 40);
    EXPECT_GE(world->GetHeight(), 16);
    EXPECT_LE(world->GetHeight(), 40);
    // Capture-the-flag maps have to host deathmatch as well, which is why this check stands
    // outside the condition.
    EXPECT_TRUE(world->CanPlayMode(DM));
    if (ctf)
    {
        EXPECT_TRUE(world->CanPlayMode(CTF));
    }
    // From here on the checks are EXPECT and not ASSERT: a failed one must not leave the function
    // before DestroyWorld is called.
    world->CreateWorld();

    int dm = 0, red = 0, blue = 0, flags = 0, items = 0, pads = 0, portals = 0;
    std::vector<CSquare*> spawns, redTeam, blueTeam;
    for (CSquare& square : world->GetSquares())
    {
        for (const LAYER& layer : square.GetLayers())
        {
            // Only layers of index 0 enter the counts. The lists of squares further down do not
            // apply this filter.
            if (layer.index != 0)
                continue;
            const BLOCK_TYPE type = world->GetBlockType(layer.typeName);
            // Each comparison adds 1 when true and 0 when false, so one layer can raise several
            // counters.
            dm += layer.typeName == "Player Spawn Deathmatch";
            red += layer.typeName == "Player Spawn Red";
            blue += layer.typeName == "Player Spawn Blue";
            flags += StartsWith(layer.typeName, "Flag Spawn");
            items += type.itemId != 0;
            pads += StartsWith(type.mesh, "jumppad_");
            // The prefix fits both "portal.mesh" and "portal_exit.mesh", so ways in and ways out
            // are counted together.
            portals += StartsWith(type.mesh, "portal");
        }
        // The lists go by the top type, while the counters look at every layer. A spawn with
        // something stacked on it is thus counted but takes no part in the path checks.
        const std::string top = square.GetTopTypeName();
        if (StartsWith(top, "Player Spawn"))
            spawns.push_back(&square);
        // A team's bots go between their spawns and both flags along their team's links.
        if (top == "Player Spawn Red" || StartsWith(top, "Flag Spawn"))
            redTeam.push_back(&square);
        // Not an else branch: a flag square of either colour belongs in both lists, since each
        // team has to reach both flags.
        if (top == "Player Spawn Blue" || StartsWith(top, "Flag Spawn"))
            blueTeam.push_back(&square);
    }
    // Of these counts only the deathmatch spawns are checked; the others are printed for the
    // reader and cannot fail the test.
    std::printf("%-22s %3dx%-3d spawns %d dm, %d red, %d blue; flags %d; items %d; pads %d; portals %d\n",
                name.c_str(), world->GetWidth(), world->GetHeight(), dm, red, blue, flags, items, pads, portals);
    EXPECT_GE(dm, 2);
    // The neutral check takes the spawns of every kind together, team spawns included.
    EXPECT_EQ(Unreachable(spawns, NEUTRAL), "");
    if (ctf)
    {
        EXPECT_EQ(Unreachable(redTeam, RED), "") << "red team";
        EXPECT_EQ(Unreachable(blueTeam, BLUE), "") << "blue team";
    }
    world->DestroyWorld();
}

// GoogleTest asks for the parameters while it registers the tests, before the environment's SetUp,
// so the map cycle must be available without the engine.
INSTANTIATE_TEST_SUITE_P(Cycle, ShippedMap, ::testing::ValuesIn(CGame::GetDefaultMapCycle()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ from each other. "ctf-one.map" becomes "ctf_one"; two maps
                             // that differ only in punctuation would clash.
                             std::string name = MapName(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Catches catalogue types that no shipped map shows.
TEST_F(ShippedMaps, TogetherTheMapsUseEveryType)
{
    // Adding a map to the cycle or removing one means changing this number too.
    ASSERT_EQ(CGame::GetDefaultMapCycle().size(), 19u);
    std::set<std::string> used;
    for (const std::string& name : CGame::GetDefaultMapCycle())
    {
        // Stops at the first map that does not load, because the types it would have shown would
        // otherwise be reported as unused.
        ASSERT_TRUE(world->LoadMap(MapName(name), true)) << name;
        // Kept in a local set so that begin and end below belong to the same container.
        const std::set<std::string> names = world->GetUsedTypeNames();
        used.insert(names.begin(), names.end());
    }
    std::string unused;
    for (const auto& entry : world->GetBlockTypes())
        if (!used.count(entry.first))
            unused += " [" + entry.first + "]";
    EXPECT_EQ(unused, "");
}

// Every type renamed since older maps were saved, old name first. An old map (its root has a
// Version) naming each one loads with each one's current type; catches a row dropped or
// pointing at the wrong type, and a current name renamed again.
TEST_F(ShippedMaps, OldMapsLoadEveryRenamedTypeUnderItsCurrentName)
{
    const std::vector<std::pair<std::string, std::string>> renamed = {
        {"Small Wall Egypt", "Small Wall Style 1"},
        {"Small Wall Bricks", "Small Wall Style 2"},
        {"Big Wall Egypt", "Big Wall Style 1"},
        {"Big Wall Window", "Big Wall Style 1 Decoration 1"},
        {"Big Wall Column", "Big Wall Style 1 Column"},
        {"Big Wall Bricks", "Big Wall Style 2"},
        {"Big Wall Fusion", "Big Wall Fusion Styles 1-2"},
        {"Small Wall Egypt Corner", "Small Wall Style 1 Corner"},
        {"Small Wall Bricks Corner", "Small Wall Style 2 Corner"},
        {"Big Wall Egypt Corner", "Big Wall Style 1 Corner"},
        {"Big Wall Bricks Corner", "Big Wall Style 2 Corner"},
        {"Spawn Red", "Player Spawn Red"},
        {"Spawn Blue", "Player Spawn Blue"},
        {"Flag Red", "Flag Spawn Red"},
        {"Flag Blue", "Flag Spawn Blue"},
        {"White Tiles", "Cube Style 1"},
        {"Yellow Tiles", "Cube Style 2"},
        {"Ramp", "Ramp Style 1"},
        {"Short Ramp", "Ramp Style 1 Steep"},
        {"Stairs", "Ramp Style 2"},
        {"Short Stairs", "Ramp Style 2 Steep"},
        {"Rock", "Cube Style 3"},
        {"Clay", "Cube Style 4"},
        {"Box", "Box Style 1"},
        {"Box Bananas", "Box Style 2"},
        {"Box Fragile", "Box Style 3"},
        {"Rock Burried 1", "Obstacle Small Style 1"},
        {"Rock Burried 2", "Obstacle Small Style 2"},
        {"Rock Burried 3", "Obstacle Medium Style 1"},
        {"Rock Flatten", "Obstacle Large Style 1"},
        {"Spawn Deathmatch", "Player Spawn Deathmatch"},
        {"Texture Impact Crater", "Ground Decoration 1"},
        {"Texture White Tiles", "Ground Style 1"},
        {"Texture Yellow Tiles", "Ground Style 2"},
        {"Texture Carpet Center", "Ground Cover 1 Center"},
        {"Texture Carpet Corner", "Ground Cover 1 Corner"},
        {"Texture Carpet Border", "Ground Cover 1 Side"},
        {"Texture Sand Dinosaur", "Ground Style 3 Decoration 1"},
        {"Texture Sand Oasis", "Ground Style 3 Decoration 2"},
        {"Texture Sand", "Ground Style 3"},
        {"Texture Dryness", "Ground Style 4"},
        {"Texture Pavement", "Ground Style 6"},
        {"Texture Dust", "Ground Style 5"},
        {"Texture Broken Tiles", "Ground Style 2 Decoration 1"}};
    // One square per old name, then one per current name (kept as it is), on a single row.
    std::string types, squares;
    std::set<std::string> described;
    // Writes one Type element per name, however often the name comes up. Names go into the XML
    // unescaped, so a row must not contain quotes, ampersands or angle brackets.
    auto describe = [&](const std::string& name, const BLOCK_TYPE& type) {
        if (described.insert(name).second)
            types += "<Type Name=\"" + name + "\" Width=\"" + std::to_string(type.width) + "\" Height=\"" +
                     std::to_string(type.height) + "\" />";
    };
    std::vector<std::string> expected;
    for (const auto& row : renamed)
    {
        // The old name is described with the size of its current type, so the two agree on the
        // squares they take. An empty mesh serves as the sign of an unknown name.
        const BLOCK_TYPE current = world->GetBlockType(row.second);
        ASSERT_FALSE(current.mesh.empty()) << row.second << " is not in the catalogue";
        describe(row.first, current);
        squares += "<Square><Layer TypeName=\"" + row.first + "\" Rotation=\"0\" Index=\"0\" /></Square>";
        expected.push_back(row.second);
    }
    // A separate loop keeps the order simple: with 44 rows, squares 0 to 43 hold the old names and
    // 44 to 87 the current ones, and expected has the same order.
    for (const auto& row : renamed)
    {
        describe(row.second, world->GetBlockType(row.second));
        squares += "<Square><Layer TypeName=\"" + row.second + "\" Rotation=\"0\" Index=\"0\" /></Square>";
        expected.push_back(row.second);
    }
    const std::string mapText = "<?xml version=\"1.0\" ?><World Version=\"0.9.0\" Author=\"Old\"><Types>" + types +
                                "</Types><Squares Width=\"" + std::to_string(expected.size()) + "\" Height=\"1\">" +
                                squares + "</Squares></World>";
    services.console.clear();
    const bool loaded = world->LoadMapFromText(mapText, "old-names");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(services.console, std::vector<std::string>());
    // Has to stop the test on failure, as the loop below reads one square for each expected name.
    ASSERT_EQ(world->GetWidth(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const std::vector<LAYER>& layers = world->GetSquare(static_cast<int>(i), 0)->GetLayers();
        ASSERT_EQ(layers.size(), 1u) << i;
        // The message names the row at fault: square 0 reports "Small Wall Egypt", while square
        // 44, past the old names, reports "Small Wall Style 1".
        EXPECT_EQ(layers[0].typeName, expected[i]) << (i < renamed.size() ? renamed[i].first : expected[i]);
    }
}
}
