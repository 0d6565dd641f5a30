// WorldHostileFilesTest.cpp: map and information files that others placed - special files, links, sizes
// and counts over the caps, numbers that would wrap - are refused with one line, and nothing outside the
// folders is read or written.
#include "WorldTestSupport.h"

#include "app/SceneDeleters.h"

#include <gtest/gtest.h>

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using WorldTest::FileExists;
using WorldTest::ReadFile;
using WorldTest::WriteFile;

struct HostileWorld : WorldTest::World
{
    HostileWorld()
    {
        maps = WorldTest::MakeTempDir() + "/";
        cache = WorldTest::MakeTempDir() + "/";
        outside = WorldTest::MakeTempDir() + "/";
        world->SetMapsDirectory(maps);
        world->SetMapsCacheDirectory(cache);
    }

    std::string maps;
    std::string cache;
    std::string outside;
};

const char* const stepType = "<Type Name=\"Step\" Width=\"1\" Height=\"1\" />";

// A map of w x h squares; square 0 holds `layers` steps, the next squares one step each until `blocks`
// steps are placed in all.
std::string MapWithSteps(int w, int h, int layers, int blocks, const std::string& squaresAttributes = "")
{
    std::string text = "<?xml version=\"1.0\" ?><World Version=\"1.1.0\" Author=\"A\"><Types>" + std::string(stepType) +
                       "</Types><Squares " +
                       (squaresAttributes.empty()
                            ? "Width=\"" + std::to_string(w) + "\" Height=\"" + std::to_string(h) + "\""
                            : squaresAttributes) +
                       ">";
    int placed = 0;
    for (int i = 0; i < w * h; ++i)
    {
        text += "<Square>";
        for (int k = 0; k < (i == 0 ? layers : 1) && placed < blocks; ++k, ++placed)
            text += "<Layer TypeName=\"Step\" Rotation=\"0\" Index=\"0\" />";
        text += "</Square>";
    }
    return text + "</Squares></World>";
}

std::string SmallMap()
{
    return MapWithSteps(2, 2, 1, 4);
}

struct FileStamp
{
    std::string bytes;
    timespec modified{};
};

FileStamp Stamp(const std::string& path)
{
    FileStamp stamp;
    stamp.bytes = ReadFile(path);
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        stamp.modified = info.st_mtim;
    return stamp;
}

void ExpectUntouched(const std::string& path, const FileStamp& before)
{
    const FileStamp after = Stamp(path);
    EXPECT_EQ(after.bytes, before.bytes) << path;
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec) << path;
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec) << path;
}

bool IsLink(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Binds a Unix socket at path (kept open for the test).
int BindSocket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return -1;
    return fd;
}

// Catches special files that block or spin the reader, links that lead out, sizes and counts over the
// caps, wrapped numbers and quadratic attribute lists: each map is refused with one line naming it and
// the reason, the loaded map stays, and the next valid map of the cycle plays.
TEST(WorldHostileFiles, EachClassIsRefusedWithOneLine)
{
    HostileWorld w;
    WriteFile(w.maps + "good.map", SmallMap());
    WriteFile(w.outside + "elsewhere.map", SmallMap());
    const FileStamp outsideMap = Stamp(w.outside + "elsewhere.map");
    std::string padded = SmallMap();
    padded += "<!--" + std::string(CWorld::maxMapFileBytes - padded.size() - 7 + 1, 'x') + "-->";
    std::string wideAttributes;
    for (int i = 0; i < 120000; ++i)
        wideAttributes += " a" + std::to_string(i) + "=\"1\"";
    std::string sixteen;   // with the three of a layer, 16 attributes
    for (int i = 0; i < 13; ++i)
        sixteen += " a" + std::to_string(i) + "=\"1\"";
    const int socketFd = BindSocket(w.maps + "socket.map");
    ASSERT_GE(socketFd, 0);

    struct Case
    {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* why;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
        {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, "is not a regular file"},
        {"socket", [](const std::string&) {}, "cannot be opened"},
        {"zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }, "leads outside"},
        {"out", [&w](const std::string& p) { ASSERT_EQ(symlink((w.outside + "elsewhere.map").c_str(), p.c_str()), 0); },
         "leads outside"},
        {"oversized", [&padded](const std::string& p) { WriteFile(p, padded); }, "is larger than 4194304 bytes"},
        {"layers", [](const std::string& p) { WriteFile(p, MapWithSteps(2, 2, CWorld::maxLayersPerSquare + 1, 1000)); },
         "has more than 64 layers on square (0, 0)"},
        {"blocks", [](const std::string& p) { WriteFile(p, MapWithSteps(200, 100, 1, CWorld::maxBlocksPerMap + 1)); },
         "has more than 16384 blocks"},
        {"wrapped", [](const std::string& p) { WriteFile(p, MapWithSteps(1, 1, 1, 1, "Width=\"4294967297\" Height=\"1\"")); },
         "Squares Width \"4294967297\" is not a whole number in range"},
        {"exponent", [](const std::string& p) { WriteFile(p, MapWithSteps(1, 1, 1, 1, "Width=\"1e9\" Height=\"1\"")); },
         "Width \"1e9\""},
        {"hex", [](const std::string& p) { WriteFile(p, MapWithSteps(1, 1, 1, 1, "Width=\"1\" Height=\"-0x10\"")); },
         "Height \"-0x10\""},
        {"rotation", [](const std::string& p) {
             std::string text = SmallMap();
             text.replace(text.find("Rotation=\"0\""), 12, "Rotation=\"99999999999\"");
             WriteFile(p, text);
         },
         "Layer Rotation \"99999999999\""},
        {"attributes", [&wideAttributes](const std::string& p) { WriteFile(p, "<World" + wideAttributes + " />"); },
         "has an element with more than 16 attributes"},
        {"empty", [](const std::string& p) { WriteFile(p, ""); }, "is not well-formed XML"},
    };

    // A map loaded before: refusals leave it in place.
    ASSERT_TRUE(w->LoadMap("good", true));
    std::vector<std::string> cycle;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.make(w.maps + c.name + ".map");
        w.services.console.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(w->LoadMap(c.name, true));
        // Nothing blocks: a FIFO without a writer would hold an ordinary open for ever.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        ASSERT_EQ(w.services.console.size(), 1u);
        const std::string line = w.services.console[0];
        EXPECT_EQ(line.rfind("Map \"" + std::string(c.name) + ".map\" refused: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        EXPECT_EQ(w->GetCurrentMapName(), "good");
        EXPECT_EQ(w->GetWidth(), 2);
        EXPECT_FALSE(FileExists(w.cache + c.name + ".xml"));
        // The map list's look at a map refuses it the same way.
        w.services.console.clear();
        EXPECT_EQ(w->GetMapDetails(c.name).width, 0);
        cycle.push_back(c.name);
    }
    close(socketFd);

    // The cycle skips every refused map and plays the next valid one.
    cycle.push_back("good");
    w->AddToMapCycle(cycle);
    ASSERT_TRUE(w->SetCurrentMapName("empty"));
    w.services.console.clear();
    ASSERT_TRUE(w->LoadNextMapInCycle());
    EXPECT_EQ(w->GetCurrentMapName(), "good");
    EXPECT_EQ(w.services.console.size(), 0u);   // nothing after "empty" fails
    w->SetCurrentMapName("fifo");
    ASSERT_TRUE(w->LoadNextMapInCycle());
    EXPECT_EQ(w->GetCurrentMapName(), "good");
    EXPECT_EQ(w.services.console.size(), cycle.size() - 2);
    ExpectUntouched(w.outside + "elsewhere.map", outsideMap);

    // At the caps and just under the attribute cap, maps still load.
    WriteFile(w.maps + "tall.map", MapWithSteps(2, 2, CWorld::maxLayersPerSquare, 1000));
    EXPECT_TRUE(w->LoadMap("tall", true));
    EXPECT_EQ(w.At(0, 0)->GetLayers().size(), size_t(CWorld::maxLayersPerSquare));
    WriteFile(w.maps + "full.map", MapWithSteps(200, 100, 1, CWorld::maxBlocksPerMap));
    EXPECT_TRUE(w->LoadMap("full", true));
    std::string text = SmallMap();
    text.replace(text.find("<Layer "), 7, "<Layer" + sixteen + " ");
    WriteFile(w.maps + "sixteen.map", text);
    EXPECT_TRUE(w->LoadMap("sixteen", true));
}

// Catches links that are refused though they stay inside, and a downloads folder that leads out.
TEST(WorldHostileFiles, LinksInsideTheFolderAreFollowed)
{
    HostileWorld w;
    WriteFile(w.maps + "good.map", SmallMap());
    ASSERT_EQ(symlink("good.map", (w.maps + "alias.map").c_str()), 0);
    EXPECT_TRUE(w->LoadMap("alias", true));
    EXPECT_EQ(w->GetCurrentMapName(), "alias");

    // downloads/ is part of the maps folder; a downloads folder that is a link out is not.
    ASSERT_EQ(mkdir((w.maps + "downloads").c_str(), 0700), 0);
    WriteFile(w.maps + "downloads/fetched.map", SmallMap());
    EXPECT_TRUE(w->LoadMap("downloads/fetched", true));
    ASSERT_EQ(rename((w.maps + "downloads").c_str(), (w.maps + "real-downloads").c_str()), 0);
    WriteFile(w.outside + "fetched.map", SmallMap());
    ASSERT_EQ(symlink(w.outside.c_str(), (w.maps + "downloads").c_str()), 0);
    w.services.console.clear();
    EXPECT_FALSE(w->LoadMap("downloads/fetched", true));
    ASSERT_EQ(w.services.console.size(), 1u);
    EXPECT_NE(w.services.console[0].find("leads outside"), std::string::npos) << w.services.console[0];
}

// Catches writes through links: the information cache and saved maps replace a link under their name,
// and the file it led to keeps its bytes and times.
TEST(WorldHostileFiles, WritesNeverFollowLinks)
{
    HostileWorld w;
    WriteFile(w.maps + "good.map", SmallMap());
    WriteFile(w.outside + "victim.txt", "precious");
    const FileStamp victim = Stamp(w.outside + "victim.txt");
    ASSERT_EQ(symlink((w.outside + "victim.txt").c_str(), (w.cache + "good.xml").c_str()), 0);
    ASSERT_EQ(symlink((w.outside + "victim.txt").c_str(), (w.maps + "saved.map").c_str()), 0);

    ASSERT_TRUE(w->LoadMap("good", true));
    EXPECT_FALSE(IsLink(w.cache + "good.xml"));
    EXPECT_NE(ReadFile(w.cache + "good.xml").find("MapWidth=\"2\""), std::string::npos);
    ASSERT_TRUE(w->SaveMapToFile("saved", false));
    EXPECT_FALSE(IsLink(w.maps + "saved.map"));
    EXPECT_TRUE(w->LoadMap("saved", true));
    ExpectUntouched(w.outside + "victim.txt", victim);

    // An information file that is a link out is not read either: the map is read instead.
    WriteFile(w.outside + "info.xml", "<World MapWidth=\"99\" MapHeight=\"99\" Author=\"Liar\" />");
    ASSERT_EQ(unlink((w.cache + "good.xml").c_str()), 0);
    ASSERT_EQ(symlink((w.outside + "info.xml").c_str(), (w.cache + "good.xml").c_str()), 0);
    EXPECT_EQ(w->GetMapDetails("good").width, 2);
}

// Catches what an interrupted write left behind surviving the next start, and the clean-up taking
// anything that is not ours or that may still be in use.
TEST(WorldHostileFiles, InterruptedWritesAreRemovedAtTheNextStart)
{
    HostileWorld w;
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* name : {"info.xml.Ab3xZ9", "arena.map.q1W2e3"})
    {
        const std::string folder = std::string(name).find(".xml") != std::string::npos ? w.cache : w.maps;
        WriteFile(folder + name, "half");
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + name).c_str(), old, 0), 0);
    }
    WriteFile(w.cache + "fresh.xml.Ab3xZ9", "in progress");
    WriteFile(w.cache + "notes.xml.toolong1", "not ours");
    ASSERT_EQ(utimensat(AT_FDCWD, (w.cache + "notes.xml.toolong1").c_str(), old, 0), 0);
    WriteFile(w.outside + "target", "keep");
    ASSERT_EQ(symlink((w.outside + "target").c_str(), (w.cache + "link.xml.Zz9Zz9").c_str()), 0);

    w->SetMapsDirectory(w.maps);
    w->SetMapsCacheDirectory(w.cache);
    EXPECT_FALSE(FileExists(w.cache + "info.xml.Ab3xZ9"));
    EXPECT_FALSE(FileExists(w.maps + "arena.map.q1W2e3"));
    EXPECT_TRUE(FileExists(w.cache + "fresh.xml.Ab3xZ9"));
    EXPECT_TRUE(FileExists(w.cache + "notes.xml.toolong1"));
    EXPECT_TRUE(IsLink(w.cache + "link.xml.Zz9Zz9"));
    EXPECT_EQ(ReadFile(w.outside + "target"), "keep");
}
}

namespace
{
// Catches a node destroyed through a 16-bit child index: past 65,535 children the index wraps and
// another node is destroyed while the right one stays behind.
TEST(WorldHostileFiles, NodesLeaveParentsWithMoreChildrenThanASixteenBitIndexHolds)
{
    WorldTest::EnsureEngine();
    Ogre::SceneManager* scene = WorldServices::Get().GetSceneManager();
    ASSERT_NE(scene, nullptr);
    Ogre::SceneNode* parent = scene->getRootSceneNode()->createChildSceneNode();
    std::vector<Ogre::SceneNode*> nodes;
    for (int i = 0; i < 70000; ++i)
        nodes.push_back(parent->createChildSceneNode());
    Ogre::SceneNode* far = nodes[68000];
    DestroySceneNode(scene, far);
    const Ogre::Node::ChildNodeMap& children = parent->getChildren();
    ASSERT_EQ(children.size(), 69999u);
    EXPECT_EQ(std::count(children.begin(), children.end(), far), 0);
    EXPECT_EQ(std::count(children.begin(), children.end(), nodes[68000 - 65536]), 1);
    // Many at once, in one pass; the rest keep their order.
    std::vector<Ogre::SceneNode*> leaving(nodes.begin() + 100, nodes.begin() + 67000);
    DetachSceneNodes(leaving);
    ASSERT_EQ(children.size(), 69999u - leaving.size());
    EXPECT_EQ(children[0], nodes[0]);
    EXPECT_EQ(children[100], nodes[67000]);
    for (Ogre::SceneNode* node : leaving)
        EXPECT_EQ(node->getParent(), nullptr);
    for (Ogre::SceneNode* node : leaving)
        DestroySceneNode(scene, node);
    DestroySceneNode(scene, parent);
}

// Catches a teardown that leaves block nodes in the scene or breaks it when there are more blocks than a
// 16-bit child count holds, whether the world is destroyed or replaced by a new grid. (The time it takes,
// once quadratic in the blocks, is the world benchmark's to show.)
TEST(WorldHostileFiles, TeardownOfMoreBlocksThanASixteenBitIndexHolds)
{
    for (const bool byNewGrid : {false, true})
    {
        SCOPED_TRACE(byNewGrid ? "replaced by a new grid" : "destroyed");
        HostileWorld w;
        w->CreateGrid(CWorld::maxGridSize, CWorld::maxGridSize);
        // Beyond what a map file may hold, as the editor or a script could build it.
        const int blocks = 66000;
        std::vector<CSquare>& squares = w->GetSquares();
        for (int i = 0; i < blocks; ++i)
        {
            LAYER layer;
            layer.typeName = "Step";
            squares[static_cast<size_t>(i % squares.size())].GetLayers().push_back(layer);
        }
        w->CreateWorld();
        ASSERT_EQ(w->GetNumBlocks(), blocks);
        Ogre::SceneManager* scene = w.services.GetSceneManager();
        ASSERT_NE(scene, nullptr);
        const size_t before = scene->getRootSceneNode()->getChildren().size();
        ASSERT_GT(before, size_t(65535));
        if (byNewGrid)
            w->CreateGrid(2, 2);
        w->DestroyWorld();
        EXPECT_EQ(w->GetNumBlocks(), 0);
        EXPECT_LT(scene->getRootSceneNode()->getChildren().size(), before - size_t(blocks) + 1);
        // The scene still works: nodes come and go as before.
        w->CreateGrid(2, 2);
        w.At(0, 0)->GetLayers().push_back(LAYER{});
        w.At(0, 0)->GetLayers().back().typeName = "Step";
        w->CreateWorld();
        EXPECT_EQ(w->GetNumBlocks(), 1);
        w->DestroyWorld();
    }
}
}
