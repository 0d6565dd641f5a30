// WorldMapsTest.cpp: map files, the compact text and its digest, map information and the map cycle.
#include "WorldTestSupport.h"

#include "app/MD5.h"

#include <gtest/gtest.h>

namespace
{
using WorldTest::FileExists;
using WorldTest::ReadFile;
using WorldTest::WriteFile;

// A world whose maps and caches live in fresh folders.
struct MapWorld : WorldTest::World
{
    MapWorld()
    {
        maps = WorldTest::MakeTempDir() + "/";
        cache = WorldTest::MakeTempDir() + "/";
        world->SetMapsDirectory(maps);
        world->SetMapsCacheDirectory(cache);
    }

    // A 3 x 2 map with a ramp, a 2 x 1 box, a step on a tile and an author.
    void BuildSample()
    {
        world->CreateGrid(3, 2);
        world->SetAuthor("Ann");
        ASSERT_TRUE(At(0, 0)->AddBlock("Slope", 0));
        ASSERT_TRUE(At(1, 1)->AddBlock("Long Box", 0));
        ASSERT_TRUE(At(1, 0)->AddBlock("Ground", 0));
        ASSERT_TRUE(At(1, 0)->AddBlock("Step", 0));
    }

    std::string Text()
    {
        std::string text;
        world->GetMapText(text);
        return text;
    }

    std::string maps;
    std::string cache;
};

std::string MapText(const std::string& types, const std::string& squares, const std::string& root = "Version=\"1.0.0\"")
{
    return "<?xml version=\"1.0\" ?><World " + root + " Author=\"Bob\"><Types>" + types + "</Types>" + squares +
           "</World>";
}

// Catches text that changes between saves (and so a light-map cache that never matches).
TEST(WorldMaps, WriteParseWriteGivesTheSameTextAndDigest)
{
    MapWorld w;
    w.BuildSample();
    const std::string first = w.Text();
    EXPECT_EQ(first.find('\n'), std::string::npos);
    const std::vector<unsigned char> digest = w->GetMapDigest();
    EXPECT_EQ(digest, MD5Digest(first));
    ASSERT_TRUE(w->LoadMapFromText(first, "copy"));
    EXPECT_EQ(w->GetCurrentMapName(), "copy");
    EXPECT_EQ(w.Text(), first);
    EXPECT_EQ(w->GetMapDigest(), digest);
    EXPECT_EQ(w.Stack(1, 0), "Ground,Step");
    EXPECT_EQ(w.Stack(2, 1), "Long Box");

    ASSERT_TRUE(w->SaveMapToFile("sample", true));
    w->CreateGrid(1, 1);
    ASSERT_TRUE(w->LoadMap("sample", true));
    EXPECT_EQ(w.Text(), first);
    EXPECT_TRUE(w.services.console.empty());

    w->SetAuthor("Someone Else");
    EXPECT_NE(w->GetMapDigest(), digest);
}

// Catches a compact text with whitespace or a different element layout.
TEST(WorldMaps, CompactTextOfAnEmptyGrid)
{
    MapWorld w;
    w->CreateGrid(1, 1);
    w->SetAuthor("Ann");
    EXPECT_EQ(w.Text(), "<?xml version=\"1.0\" ?><World Version=\"1.1.0\" Author=\"Ann\"><Types />"
                        "<Squares Width=\"1\" Height=\"1\"><Square /></Squares></World>");
}

// Catches a second extension, or the current name taken with its extension.
TEST(WorldMaps, SaveNames)
{
    MapWorld w;
    w->CreateGrid(2, 2);
    ASSERT_TRUE(w->SaveMapToFile("arena", true));
    EXPECT_TRUE(FileExists(w.maps + "arena.map"));
    ASSERT_TRUE(w->SaveMapToFile("arena2.map", false));
    EXPECT_TRUE(FileExists(w.maps + "arena2.map"));
    EXPECT_FALSE(FileExists(w.maps + "arena2.map.map"));
    EXPECT_EQ(w->GetCurrentMapName(), "arena");
    ASSERT_TRUE(w->SaveMapToFile("a", true));
    EXPECT_TRUE(FileExists(w.maps + "a.map"));
    EXPECT_EQ(w->GetCurrentMapName(), "a");
    EXPECT_EQ(w->GetLightMapKey(), "a-Desert");
    EXPECT_TRUE(w->SaveMapToFile("ctf-ruins_2.v1", true));
}

// Catches map names that climb out of the maps folder or hide files.
TEST(WorldMaps, UnsafeNamesAreRefused)
{
    for (const char* name : {"../evil", "/etc/passwd", ".hidden", "a/../../b", "a b", "a\\b", "", "..", "x/y",
                             "downloads/../x", "downloads/.x", "name\n"})
        EXPECT_FALSE(CWorld::IsSafeMapName(name)) << name;
    for (const char* name : {"arena", "ctf-ruins.map", "dm_ship.2", "downloads/dm-maze"})
        EXPECT_TRUE(CWorld::IsSafeMapName(name)) << name;
    MapWorld w;
    w->CreateGrid(2, 2);
    EXPECT_FALSE(w->SaveMapToFile("../escaped", true));
    EXPECT_FALSE(FileExists(w.maps + "../escaped.map"));
    EXPECT_FALSE(w->LoadMapFromText(MapText("", "<Squares Width=\"1\" Height=\"1\" />"), "../../x"));
    EXPECT_EQ(w->GetCurrentMapName(), "");

    // A loadable map beside the maps folder is out of reach of every name that climbs there.
    const std::string outside = WorldTest::MakeTempDir();
    const std::string climb = "../" + outside.substr(outside.rfind('/') + 1) + "/x";
    WriteFile(outside + "/x.map", MapText("", "<Squares Width=\"3\" Height=\"3\" />"));
    ASSERT_TRUE(w->SetCurrentMapName("current"));
    EXPECT_FALSE(w->LoadMap(climb, true));
    EXPECT_FALSE(w->LoadMap(climb + ".map", true));
    EXPECT_EQ(w->GetWidth(), 2);
    EXPECT_EQ(w->GetMapDetails(climb).width, 0);
    EXPECT_FALSE(FileExists(w.cache + climb + ".xml"));
    EXPECT_FALSE(w->SetCurrentMapName(climb));
    EXPECT_EQ(w->GetCurrentMapName(), "current");
    EXPECT_EQ(w->GetLightMapKey(), "current-Desert");
    EXPECT_TRUE(w->SetCurrentMapName(""));
}

// Catches old type names kept, renamed without a Version, or renamed twice.
TEST(WorldMaps, OldTypeNamesAreRenamedOnlyWithVersion)
{
    MapWorld w;
    const std::string types = "<Type Name=\"Spawn Red\" Width=\"1\" Height=\"1\" />";
    const std::string squares = "<Squares Width=\"2\" Height=\"1\"><Square><Layer TypeName=\"Spawn Red\" Rotation=\"0\" "
                                "Index=\"0\" /></Square><Square /></Squares>";
    ASSERT_TRUE(w->LoadMapFromText(MapText(types, squares), "old"));
    EXPECT_EQ(w.Stack(0, 0), "Player Spawn Red");
    EXPECT_TRUE(w.services.console.empty());
    ASSERT_TRUE(w->LoadMapFromText(MapText(types, squares, "Legacy=\"1\""), "older"));
    EXPECT_EQ(w.Stack(0, 0), "");
    EXPECT_EQ(w.services.console, (std::vector<std::string>{"Warning: 1 blocks have changed or couldn't be found:",
                                                             "Spawn Red", "1 squares were not loaded correctly!"}));
}

// Catches a changed footprint loaded anyway, or the warning lines missing or doubled.
TEST(WorldMaps, SizeMismatchDropsTheLayersWithTwoWarnings)
{
    MapWorld w;
    const std::string types = "<Type Name=\"Long Box\" Width=\"1\" Height=\"1\" /><Type Name=\"Step\" Width=\"1\" "
                              "Height=\"1\" />";
    const std::string squares = "<Squares Width=\"2\" Height=\"1\"><Square><Layer TypeName=\"Long Box\" Rotation=\"0\" "
                                "Index=\"0\" /></Square><Square><Layer TypeName=\"Long Box\" Rotation=\"0\" Index=\"1\" "
                                "/><Layer TypeName=\"Step\" /></Square></Squares>";
    ASSERT_TRUE(w->LoadMapFromText(MapText(types, squares), "m"));
    EXPECT_EQ(w.services.console, (std::vector<std::string>{"Warning: 1 blocks have changed or couldn't be found:",
                                                             "Long Box", "2 squares were not loaded correctly!"}));
    EXPECT_EQ(w.Stack(0, 0), "");
    EXPECT_EQ(w.Stack(1, 0), "Step");
}

// Catches a failed load that destroys the current map, or hostile text that crashes or exhausts memory.
TEST(WorldMaps, MalformedAndHostileTextKeepsTheWorld)
{
    MapWorld w;
    w.BuildSample();
    w->SetCurrentMapName("current");
    const std::string before = w.Text();
    auto repeat = [](const std::string& piece) {
        std::string text;
        for (int i = 0; i < 100000; ++i)
            text += piece;
        return text;
    };
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty text", ""},
        {"no root", "<?xml version=\"1.0\" ?>"},
        {"unparsable", "<World><Squares Width=\"2\""},
        {"not xml", "just words"},
        {"zero size", MapText("", "<Squares Width=\"0\" Height=\"3\" />")},
        {"negative size", MapText("", "<Squares Width=\"-5\" Height=\"-5\" />")},
        {"above the maximum", MapText("", "<Squares Width=\"257\" Height=\"2\" />")},
        {"huge", MapText("", "<Squares Width=\"1000000\" Height=\"1000000\" />")},
        {"size not a number", MapText("", "<Squares Width=\"lots\" Height=\"2\" />")},
        {"size missing", MapText("", "<Squares />")},
        {"deep nesting", "<World>" + repeat("<a>")},
        {"deep nesting behind comments", "<World>" + repeat("<a><!--</-->")},
        {"deep nesting behind attribute values", "<World>" + repeat("<a x=\"/>\">")},
        {"deep nesting behind declarations", "<World>" + repeat("<a><?xml a\" version=\"></a>\" ?>")},
        {"deep nesting behind multi-byte characters", "<?xml version=\"1.0\" ?><World>" + repeat("<a>\xF0</a>")},
    };
    for (const Case& c : cases)
    {
        w.services.console.clear();
        EXPECT_FALSE(w->LoadMapFromText(c.text, "hostile")) << c.what;
        EXPECT_EQ(w.Text(), before) << c.what;
        EXPECT_EQ(w->GetCurrentMapName(), "current") << c.what;
        // One line says which map and why.
        ASSERT_EQ(w.services.console.size(), 1u) << c.what;
        EXPECT_EQ(w.services.console[0].rfind("Map \"hostile\" refused: ", 0), 0u) << w.services.console[0];
    }
}

// Catches the nesting guard refusing what the reader handles soundly: comments, CDATA, declarations, UTF-8.
TEST(WorldMaps, CommentsCdataAndUtf8StillLoad)
{
    MapWorld w;
    const std::string squares = "<Squares Width=\"1\" Height=\"1\"><Square><Layer TypeName=\"Step\" /></Square></Squares>";
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>"
                             "<!-- </World></World> --><!DOCTYPE World><World Version=\"1.0.0\" Author=\"Jos\xC3\xA9 <3\">"
                             "<![CDATA[</Types></World>]]><Types><Type Name=\"Step\" Width=\"1\" Height=\"1\" /></Types>" +
                             squares + "</World>";
    ASSERT_TRUE(w->LoadMapFromText(text, "kind"));
    EXPECT_EQ(w->GetAuthor(), "Jos\xC3\xA9 <3");
    EXPECT_EQ(w.Stack(0, 0), "Step");
    // A lead byte whose character would swallow markup is refused, as is a '<' inside a tag.
    EXPECT_FALSE(w->LoadMapFromText(MapText("", squares, "Version=\"1.0.0\" Note=\"\xE9\""), "latin"));
    EXPECT_FALSE(w->LoadMapFromText("<World <Squares Width=\"1\" Height=\"1\" />", "tag"));
    EXPECT_EQ(w->GetCurrentMapName(), "kind");
}

// Catches missing attributes read as garbage, and rotations or indices that index outside tables.
TEST(WorldMaps, MissingAndOutOfRangeLayerAttributes)
{
    MapWorld w;
    const std::string types = "<Type Name=\"Slope\" Width=\"1\" Height=\"1\" /><Type Name=\"Long Box\" Width=\"2\" "
                              "Height=\"1\" /><Type Name=\"Mystery\" Width=\"1\" Height=\"1\" />";
    const std::string squares =
        "<Squares Width=\"3\" Height=\"2\">"
        "<Square><Layer TypeName=\"Slope\" /></Square>"
        "<Square><Layer TypeName=\"Slope\" Rotation=\"7\" Index=\"0\" /></Square>"
        "<Square><Layer TypeName=\"Slope\" Rotation=\"-1\" Index=\"99\" /></Square>"
        "<Square><Layer TypeName=\"Long Box\" Rotation=\"1000001\" Index=\"-3\" /></Square>"
        "<Square><Layer TypeName=\"Mystery\" /><Layer /></Square>"
        "<Square><Layer TypeName=\"Undeclared\" /></Square>"
        "<Square><Layer TypeName=\"Slope\" /></Square></Squares>";
    ASSERT_TRUE(w->LoadMapFromText(MapText(types, squares), "odd"));
    EXPECT_EQ(w.services.console, (std::vector<std::string>{"Warning: 1 blocks have changed or couldn't be found:",
                                                             "Mystery", "2 squares were not loaded correctly!"}));
    EXPECT_EQ(w.At(0, 0)->GetLayers()[0].rotation, 0);
    EXPECT_EQ(w.At(0, 0)->GetLayers()[0].index, 0);
    EXPECT_EQ(w.At(1, 0)->GetLayers()[0].rotation, 3);
    EXPECT_EQ(w.At(2, 0)->GetLayers()[0].rotation, 3);
    EXPECT_EQ(w.At(2, 0)->GetHeights(), BLOCK_LEVEL());
    EXPECT_EQ(w.At(0, 1)->GetLayers()[0].rotation, 1);
    EXPECT_FALSE(w.At(0, 1)->IsTopBlockComplete());
    EXPECT_FALSE(w.At(0, 1)->RemoveBlock(nullptr));
    EXPECT_FALSE(w.At(2, 0)->RemoveBlock(nullptr));
    EXPECT_TRUE(w.At(1, 0)->RemoveBlock(nullptr));
    EXPECT_EQ(w.Stack(1, 1), "");
    EXPECT_EQ(w.Stack(2, 1), "");
}

// Catches surplus Square elements written past the grid, and missing ones not leaving squares empty.
TEST(WorldMaps, SquareCountDifferentFromTheGrid)
{
    MapWorld w;
    const std::string types = "<Type Name=\"Step\" Width=\"1\" Height=\"1\" />";
    std::string seven;
    for (int i = 0; i < 7; ++i)
        seven += "<Square><Layer TypeName=\"Step\" /></Square>";
    ASSERT_TRUE(w->LoadMapFromText(MapText(types, "<Squares Width=\"3\" Height=\"2\">" + seven + "</Squares>"), "m"));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w.Stack(i % 3, i / 3), "Step");
    const std::string four = seven.substr(0, seven.size() * 4 / 7);
    ASSERT_TRUE(w->LoadMapFromText(MapText(types, "<Squares Width=\"3\" Height=\"2\">" + four + "</Squares>"), "m"));
    EXPECT_EQ(w.Stack(0, 1), "Step");
    EXPECT_EQ(w.Stack(1, 1), "");
    EXPECT_EQ(w.Stack(2, 1), "");
    // Without Squares the grid is read from the root.
    ASSERT_TRUE(w->LoadMapFromText("<World Width=\"2\" Height=\"1\"><Types>" + types + "</Types><Square /><Square>"
                                   "<Layer TypeName=\"Step\" /></Square></World>", "flat"));
    EXPECT_EQ(w->GetWidth(), 2);
    EXPECT_EQ(w.Stack(1, 0), "Step");
}

// Catches map information that is not cached, or cached for maps that cannot be read.
TEST(WorldMaps, MapInformationCache)
{
    MapWorld w;
    w.BuildSample();
    ASSERT_TRUE(w->SaveMapToFile("info", false));
    ASSERT_TRUE(w->LoadMap("info.map", false));
    EXPECT_EQ(w->GetCurrentMapName(), "");
    const std::string info = ReadFile(w.cache + "info.xml");
    EXPECT_NE(info.find("<World Version=\"1.1.0\" MapWidth=\"3\" MapHeight=\"2\" Author=\"Ann\" />"), std::string::npos)
        << info;
    WriteFile(w.cache + "info.xml", "<World MapWidth=\"40\" MapHeight=\"20\" Author=\"Cached\" />");
    MAP_DETAILS details = w->GetMapDetails("info");
    EXPECT_EQ(details.width, 40);
    EXPECT_EQ(details.author, "Cached");
    EXPECT_EQ(details.GetSize(), "Large");

    // An incomplete information file sends the lookup back to the map, which rewrites it.
    WriteFile(w.cache + "info.xml", "<World MapWidth=\"40\" />");
    MAP_DETAILS partial;
    EXPECT_FALSE(w->ReadMapInfoCache("info", partial));
    EXPECT_EQ(partial.author, "Unknown");
    details = w->GetMapDetails("info.map");
    EXPECT_EQ(details.width, 3);
    EXPECT_EQ(details.height, 2);
    EXPECT_EQ(details.author, "Ann");
    EXPECT_NE(ReadFile(w.cache + "info.xml").find("MapHeight=\"2\""), std::string::npos);

    WriteFile(w.maps + "broken.map", "<World><Squares");
    details = w->GetMapDetails("broken");
    EXPECT_EQ(details.width, 0);
    EXPECT_EQ(details.height, 0);
    EXPECT_FALSE(FileExists(w.cache + "broken.xml"));
    EXPECT_FALSE(w->LoadMap("broken", true));
    EXPECT_FALSE(w->LoadMap("missing", true));
    EXPECT_FALSE(FileExists(w.cache + "missing.xml"));
}

// Catches size labels off by one at the thresholds.
TEST(WorldMaps, SizeLabels)
{
    const struct
    {
        int w, h;
        const char* label;
    } rows[] = {{20, 25, "Medium"}, {40, 20, "Large"}, {1, 499, "Small"}, {0, 0, "Small"}, {799, 1, "Medium"}};
    for (const auto& row : rows)
    {
        MAP_DETAILS details;
        details.width = row.w;
        details.height = row.h;
        EXPECT_EQ(details.GetSize(), row.label) << row.w << " x " << row.h;
    }
}

// Catches a cycle that stops at its end, stops at a broken map, or keeps a mode the map cannot host.
TEST(WorldMaps, MapCycle)
{
    {
        MapWorld w;
        for (const char* name : {"a", "b", "c"})
        {
            w->CreateGrid(2, 2);
            w->SetAuthor(name);
            ASSERT_TRUE(w->SaveMapToFile(name, false));
        }
        EXPECT_FALSE(w->LoadNextMapInCycle());
        w->AddToMapCycle({"a.map", "b", "missing", "c"});
        EXPECT_EQ(w->GetMapCycle(), (std::vector<std::string>{"a", "b", "missing", "c"}));
        w->SetCurrentMapName("c");
        w.services.gameMode = CTF;
        ASSERT_TRUE(w->LoadNextMapInCycle());
        EXPECT_EQ(w->GetCurrentMapName(), "a");
        EXPECT_EQ(w->GetAuthor(), "a");
        EXPECT_EQ(w.services.gameMode, DM);
        EXPECT_EQ(w.services.reentered, 1);
        w->SetCurrentMapName("b");
        ASSERT_TRUE(w->LoadNextMapInCycle());
        EXPECT_EQ(w->GetCurrentMapName(), "c");
    }
    // A cycle of maps that all fail loads nothing and does not restart play.
    MapWorld empty;
    empty->AddToMapCycle({"missing", "gone"});
    EXPECT_FALSE(empty->LoadNextMapInCycle());
    EXPECT_EQ(empty.services.reentered, 0);
}
}
