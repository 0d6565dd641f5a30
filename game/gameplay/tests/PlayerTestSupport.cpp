/*
 * Builds, drives and tears down the game that the player tests run on. SetUp creates it with a
 * fixed random seed and a clock that reads the fixture's `now`, then attaches the recorder to its
 * services. Play or PlayShipped must follow before players are added, since they load the map and
 * enter PLAY. From then on time passes only through FrameAfter, which moves `now` and runs one
 * frame, so a test decides exactly how much time each frame sees.
 */
#include "PlayerTestSupport.h"

#include "gameplay/GameMode.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

#include <OgreSceneManager.h>

#include <sstream>

namespace
{
// Block types the test maps use, as the shipped maps declare them.
const char* const kTypes = R"(<Types>
<Type Name="Ground Style 5" Height="1" Width="1" MeshName="ground5.png" Flags="47" />
<Type Name="Ground Style 6" Height="1" Width="1" MeshName="ground6.png" Flags="15" />
<Type Name="Player Spawn Deathmatch" Height="1" Width="1" MeshName="dmspawn.mesh" Flags="134"><Levels Levels="0 0 0 0 0 0 0 0" /></Type>
<Type Name="Ramp Style 1" Height="2" Width="1" MeshName="ramp_1.mesh" Flags="262"><Levels Levels="0 5 2.5 2.5 0 0 5 5" /><Levels Levels="5 10 7.5 7.5 5 5 10 10" /></Type>
<Type Name="Big Wall Style 1" Height="1" Width="1" MeshName="wall_big_1.mesh" Flags="2"><Levels Levels="20 20 20 20 20 20 20 20" /></Type>
<Type Name="Small Wall Style 1" Height="1" Width="1" MeshName="wall_small_1.mesh" Flags="2"><Levels Levels="10 10 10 10 10 10 10 10" /></Type>
<Type Name="Box Style 3" Height="1" Width="1" MeshName="box_3.mesh" Flags="7"><Levels Levels="5 5 5 5 5 5 5 5" /></Type>
<Type Name="No Walk" Height="1" Width="1" MeshName="nowalk.mesh" Flags="66"><Levels Levels="0 0 0 0 0 0 0 0" /></Type>
<Type Name="Cube Style 3" Height="1" Width="1" MeshName="cube_3.mesh" Flags="263"><Levels Levels="10 10 10 10 10 10 10 10" /></Type>
</Types>)";
}

// Squares carry no coordinates, so their order alone places them: x runs fastest, and (2, 2) on a
// map 10 wide is element 22, counted from 0. Ground comes first, then the blocks in the order they
// were Put. A block Put outside the map is never visited and so never written.
std::string TextMap::Text(const std::string& ground) const
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" ?>\n<World Version=\"1.1.0\" Author=\"Tarn\">\n" << kTypes << "\n";
    out << "<Squares Width=\"" << width << "\" Height=\"" << height << "\">\n";
    for (int z = 0; z < height; ++z)
        for (int x = 0; x < width; ++x)
        {
            out << "<Square><Layer TypeName=\"" << ground << "\" Rotation=\"0\" Index=\"0\" />";
            auto it = layers.find({x, z});
            if (it != layers.end())
                for (const LAYER& layer : it->second)
                    out << "<Layer TypeName=\"" << layer.type << "\" Rotation=\"" << layer.rotation << "\" Index=\""
                        << layer.index << "\" />";
            out << "</Square>\n";
        }
    out << "</Squares>\n</World>\n";
    return out.str();
}

// Can run twice within one test, after a TearDown: the log starts empty again, but `now` keeps its
// value. The recorder is attached after the first frame, so nothing from that frame is recorded.
void PlayerGameTest::SetUp()
{
    consoleLog.clear();
    dir.reset(new TestRunDirectory());
    game.reset(new PlayerTestGame());
    ASSERT_TRUE(game->Setup(false));
    game->random.Seed(12345);
    game->SetClockSource([this] { return now; });
    game->Frame();
    game->sound->listener = &record;
    game->particleEffects->listener = &record;
    game->network->listener = &record;
    CDecal::listener = &record;
    game->userInterface->BeginConsoleCapture();
}

// Ending the capture hands over only the lines since the last call, so they are appended to
// consoleLog and a new capture starts. Asking twice therefore loses nothing.
std::vector<std::string> PlayerGameTest::Console()
{
    for (const std::string& line : game->userInterface->EndConsoleCapture())
        consoleLog.push_back(StripColorCodes(line));
    game->userInterface->BeginConsoleCapture();
    return consoleLog;
}

// The decal listener is static and would outlive the fixture. The game goes before its directory,
// and here rather than in the destructor, where `record`, declared after it, would be destroyed
// first.
void PlayerGameTest::TearDown()
{
    CDecal::listener = nullptr;
    game.reset();
    dir.reset();
}

// A failed ASSERT leaves only this method; the calling test carries on.
void PlayerGameTest::Play(const std::string& mapText, int mode)
{
    game->SetGameMode(mode);
    ASSERT_TRUE(game->world->LoadMapFromText(mapText, "test-map"));
    game->SetGameState(PLAY);
    ASSERT_NE(game->world->GetWallsActor(), nullptr);
    FrameAfter(0);   // the loading queue's last step
    record.Clear();
}

void PlayerGameTest::PlayShipped(const std::string& mapName, int mode)
{
    game->SetGameMode(mode);
    ASSERT_TRUE(game->world->LoadMap(mapName, true));
    game->SetGameState(PLAY);
    ASSERT_NE(game->world->GetWallsActor(), nullptr);
    FrameAfter(0);
    record.Clear();
}

// The y given is that of the feet: half the height is added to get the centre that Respawn takes.
boost::shared_ptr<CPlayer> PlayerGameTest::AddPlayer(const Ogre::Vector3& position, int team)
{
    auto player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
    player->SetTeam(team);
    const Ogre::Vector3 centre = position + Ogre::Vector3(0, player->height / 2, 0);
    player->Respawn(&centre);
    return player;
}

void PlayerGameTest::Steps(int steps)
{
    for (int i = 0; i < steps; ++i)
        FrameAfter(15);
}

void PlayerGameTest::FrameAfter(long milliseconds)
{
    // Added as signed values, so a negative argument would turn the clock back.
    now = static_cast<unsigned long>(static_cast<long>(now) + milliseconds);
    game->Frame();
}

// Walks the tree with its own stack; the root counts, so an empty scene gives 1.
size_t CountSceneNodes(Ogre::SceneManager* sceneManager)
{
    size_t count = 0;
    std::vector<Ogre::Node*> stack{sceneManager->getRootSceneNode()};
    while (!stack.empty())
    {
        Ogre::Node* node = stack.back();
        stack.pop_back();
        ++count;
        for (Ogre::Node* child : node->getChildren())
            stack.push_back(child);
    }
    return count;
}

size_t CountSceneEntities(Ogre::SceneManager* sceneManager)
{
    return sceneManager->getMovableObjects("Entity").size();
}
