// A whole application object set up headless: the frame's fixed steps, game states and
// the loading queue, end of game, and the configuration files.
#include "HeadlessGame.h"
#include "ProbeEntity.h"
#include "TestRunDirectory.h"
#include "TestSockets.h"

#include "app/CustomConfigFile.h"
#include "app/OptionParser.h"
#include "gameplay/Entity.h"
#include "gameplay/GameMode.h"
#include "gameplay/Physics.h"
#include "gameplay/Player.h"
#include "gameplay/Projectile.h"
#include "network/Network.h"
#include "presentation/CompositorEffects.h"
#include "presentation/Decal.h"
#include "presentation/Effect.h"
#include "presentation/Input.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"
#include "server/DedicatedGame.h"
#include "server/ServerOptions.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreSkeletonSerializer.h>
#include <enet/enet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace
{
// A deathmatch that writes down when the state change calls it.
class RecordingMode : public CDeathMatch
{
public:
    // The log is held by reference, so the vector has to exist for as long as the mode is being
    // called.
    explicit RecordingMode(std::vector<std::string>& log) : log(log) {}
    // The three overrides do not call the CDeathMatch versions, so a state change run with this
    // mode leaves only log entries and no entities of its own.
    void Reset() override { log.push_back("reset"); }
    void CreateEntities() override { log.push_back("create"); }
    void RefreshHud() override { log.push_back("hud"); }
    std::vector<std::string>& log;
};

class RecordingEffect : public CEffect
{
public:
    explicit RecordingEffect(std::vector<std::string>& log) : log(log) {}
    // Logging from the destructor shows the moment of deletion rather than of removal from the
    // list; the vector must still exist then.
    ~RecordingEffect() override { log.push_back("effect"); }
    std::vector<std::string>& log;
};

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// content check in the calling test.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the lines that begin with head. With "Map=" the line "Map=dm-ship" counts but
// "[MapCycle]" does not; a line shorter than head compares unequal.
int CountLines(const std::string& text, const std::string& head)
{
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        n += line.compare(0, head.size(), head) == 0 ? 1 : 0;
    return n;
}
}

TEST_F(GameTest, FixedStepsFromTheInjectedClock)
{
    // The length of one simulation step in seconds. A frame runs steps until its elapsed time is
    // covered, so it rounds up, and the overshoot stays in frameAccumulator as credit for later
    // frames.
    const float step = 0.015f;
    EXPECT_FLOAT_EQ(game->gameTime, 0.0f);

    // 4 x 0.015 = 0.06 s is the first multiple that covers 0.05 s, which leaves 0.06 - 0.05 = 0.01
    // s.
    FrameAfter(50);   // 4 steps, 0.01 s of credit
    EXPECT_NEAR(game->gameTime, 4 * step, 1e-5);
    EXPECT_NEAR(game->frameAccumulator, 0.01f, 1e-5);

    FrameAfter(5);    // the credit covers it: no step
    EXPECT_NEAR(game->gameTime, 4 * step, 1e-5);
    EXPECT_NEAR(game->frameAccumulator, 0.005f, 1e-5);

    // Less the 0.005 s of credit, 0.495 s would take 33 steps. The frame stops at 8 and sets the
    // accumulator to zero, so a long stall is not caught up in later frames.
    FrameAfter(500);  // 8 steps, the rest of the debt dropped
    EXPECT_NEAR(game->gameTime, 12 * step, 1e-5);
    EXPECT_FLOAT_EQ(game->frameAccumulator, 0.0f);

    FrameAfter(-200); // the clock runs back: no step, no debt
    EXPECT_NEAR(game->gameTime, 12 * step, 1e-5);
    EXPECT_FLOAT_EQ(game->frameAccumulator, 0.0f);
    // Measured from the highest reading, the clock would still be 185 ms behind and no step would
    // run. One step here shows that the reading taken after the backward jump became the new
    // reference.
    FrameAfter(15);   // counted from the last reading, not the earlier maximum
    EXPECT_NEAR(game->gameTime, 13 * step, 1e-5);
}

TEST_F(GameTest, EntitiesUpdateOncePerStep)
{
    auto* entity = new ProbeEntity();
    game->AddEntity(entity);
    // 45 ms is exactly 3 x 15 ms, so no credit is left and the update count equals the step count.
    FrameAfter(45);
    EXPECT_EQ(entity->updates, 3);
}

TEST_F(GameTest, EntityRemovedByAnotherInTheStepStillGetsItsUpdate)
{
    auto* first = new ProbeEntity();
    auto* second = new ProbeEntity();
    game->AddEntity(first);
    game->AddEntity(second);
    int secondUpdates = 0;
    // -1 means the entity was not destroyed at all, while 0 would mean it was destroyed before its
    // update; only 1 is the wanted order.
    int updatesWhenDestroyed = -1;
    // The callbacks capture locals by reference, and this one holds a plain pointer to second. It
    // must run once only, because second is deleted after the pass.
    first->onUpdate = [&] { game->RemoveEntity(second); };
    second->onUpdate = [&] { ++secondUpdates; };
    second->onDestroy = [&] { updatesWhenDestroyed = secondUpdates; };
    FrameAfter(15);   // one step
    EXPECT_EQ(updatesWhenDestroyed, 1);   // updated in the pass, destroyed after it
    EXPECT_EQ(game->GetEntities().size(), 1u);
    EXPECT_EQ(first->updates, 1);
}

TEST_F(GameTest, EffectRemovingAnotherDuringThePassIsSafe)
{
    // The pass walks a copy of the list: a removed effect must neither be updated
    // afterwards nor freed while the copy still holds it.
    struct Probe : CEffect
    {
        std::function<void()> action;
        int updates = 0;
        void Update(float) override
        {
            ++updates;
            if (action)
                action();
        }
    };
    // The game deletes these effects once they are removed, so after the frame only third may be
    // read through its pointer.
    auto* first = new Probe();
    auto* second = new Probe();
    auto* third = new Probe();
    game->AddEffect(first);
    game->AddEffect(second);
    game->AddEffect(third);
    // The effect being updated removes a later neighbour and then itself, which covers both an
    // entry still ahead in the pass and the one whose Update is on the call stack.
    first->action = [&] {
        EXPECT_TRUE(game->RemoveEffect(second));
        EXPECT_TRUE(game->RemoveEffect(first));
    };
    // 16 ms is more than one 15 ms step and so takes two, yet third is updated once: effects
    // advance per frame, not per step.
    FrameAfter(16);
    EXPECT_EQ(third->updates, 1);
    EXPECT_EQ(game->GetEffects(), std::vector<CEffect*>{third});
}

// The fixture's game runs as a dedicated server. Tests of client behaviour clear the dedicated
// flag themselves and set it again before they end.
TEST_F(GameTest, BatchLightMapsAreRefusedOnTheDedicatedServer)
{
    EXPECT_FALSE(game->CreateBatchLightMaps());
}

TEST_F(GameTest, StateChangeTearsDownTheMap)
{
    // Entering PLAY also queues a loading step that is not processed here, so the later check for
    // an empty queue shows that leaving the state drops pending steps.
    game->SetGameState(PLAY);
    game->AddEntity(new ProbeEntity());
    game->AddEffect(new CEffect());
    game->AddDecal(new CDecal(5, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY, 0.0f, false));
    // The flag and the clock are set by hand so that their reset can be told apart from values
    // that were untouched all along.
    game->returnToMenu = true;
    game->gameTime = 5.0f;
    game->SetGameState(MAIN_MENU);
    EXPECT_TRUE(game->GetEntities().empty());
    EXPECT_TRUE(game->GetEffects().empty());
    EXPECT_TRUE(game->GetDecals().empty());
    EXPECT_TRUE(game->GetLoadSteps().empty());
    EXPECT_FALSE(game->returnToMenu);
    EXPECT_FLOAT_EQ(game->gameTime, 0.0f);
    EXPECT_EQ(game->GetGameState(), MAIN_MENU);
}

TEST_F(GameTest, StateChangeTearDownOrder)
{
    std::vector<std::string> log;
    game->gameMode.reset(new RecordingMode(log));
    auto* entity = new ProbeEntity();
    entity->onDestroy = [&] { log.push_back("entity"); };
    game->AddEntity(entity);
    game->AddEffect(new RecordingEffect(log));
    game->SetGameState(PLAY);
    // The mode is reset while the old entities still exist, entities go before effects, and the
    // mode creates its own entities only after the map is empty. The HUD comes last, when the new
    // state is in place.
    EXPECT_EQ(log, (std::vector<std::string>{"reset", "entity", "effect", "create", "hud"}));
    log.clear();
    // The first change already deleted the probe and the effect, so only calls to the mode can
    // appear in this second log.
    game->SetGameState(EDIT);   // only PLAY creates the mode's entities
    EXPECT_EQ(log, (std::vector<std::string>{"reset", "hud"}));
    EXPECT_TRUE(game->GetLoadSteps().empty());
}

TEST(GameShutdown, EntitiesGoBeforeTheManagersAfterAnInterruptedStep)
{
    // An exception out of a physics callback leaves the frame inside its step; the
    // shutdown that follows must still delete the entities while physics and world exist.
    TestRunDirectory dir;
    // Declared outside the inner block because the entity writes it while the game is being
    // destroyed at the end of that block.
    bool managersAlive = false;
    {
        HeadlessGame game;
        ASSERT_TRUE(game.Setup(false));
        auto* entity = new ProbeEntity();
        // Runs inside the game's destruction and reads its manager pointers at that moment; if
        // either were already gone, the result would be false.
        entity->onDestroy = [&] { managersAlive = game.physics && game.world; };
        game.AddEntity(entity);
        // Setting the flag by hand stands in for the exception: nothing clears it before the block
        // ends, so the destructor meets a game that still believes it is inside a step.
        game.inPhysicsStep = true;
    }
    EXPECT_TRUE(managersAlive);
}

TEST_F(GameTest, DedicatedServerQueuesOnlyFinish)
{
    game->SetGameState(PLAY);
    EXPECT_EQ(game->GetLoadSteps(), std::deque<LOAD_STEP>{FINISH});
    EXPECT_FALSE(game->IsLoading());   // FINISH alone does not count as loading
    // A frame of zero length runs no simulation step but still works on the loading queue, which
    // removes FINISH.
    FrameAfter(0);
    EXPECT_TRUE(game->GetLoadSteps().empty());
}

TEST_F(GameTest, ClientLoadingQueueOrder)
{
    game->dedicated = false;   // the client's queue; nothing here draws
    struct Case { SHADOW_TYPE shadows; std::deque<LOAD_STEP> steps; };
    // Only static shadows need light maps, so only they put the prepare and cache steps in front;
    // the other two types share the same short queue.
    const Case cases[] = {
        {SHADOW_STATIC, {PREPARE_LIGHTMAPS, LOAD_LIGHTMAP_CACHE, BUILD_WORLD_GEOMETRY, UPDATE_MINIMAP, FINISH}},
        {SHADOW_NONE, {BUILD_WORLD_GEOMETRY, UPDATE_MINIMAP, FINISH}},
        {SHADOW_DYNAMIC, {BUILD_WORLD_GEOMETRY, UPDATE_MINIMAP, FINISH}},
    };
    for (const Case& c : cases)
    {
        game->shadowType = c.shadows;
        // The game is in PLAY again from the second case on. Each change must replace the steps
        // left by the case before, not append to them.
        game->SetGameState(PLAY);
        EXPECT_EQ(game->GetLoadSteps(), c.steps) << "shadow type " << c.shadows;
        EXPECT_TRUE(game->IsLoading());
    }

    // Without a cached light map the queue waits for the answer, then bakes or skips.
    game->shadowType = SHADOW_STATIC;
    game->SetGameState(PLAY);
    // The first call takes PREPARE_LIGHTMAPS and the second LOAD_LIGHTMAP_CACHE. The fresh run
    // directory holds no cached map, so that second step puts WAIT at the front.
    game->ProcessLoadStep();
    game->ProcessLoadStep();
    EXPECT_EQ(game->GetLoadSteps(), (std::deque<LOAD_STEP>{WAIT, BUILD_WORLD_GEOMETRY, UPDATE_MINIMAP, FINISH}));
    game->ProcessLoadStep();   // WAIT stalls
    EXPECT_EQ(game->GetLoadSteps().front(), WAIT);
    // A yes replaces WAIT with the three baking steps and keeps the rest of the queue behind them
    // in its order.
    game->CreateLightMaps(true);
    EXPECT_EQ(game->GetLoadSteps(), (std::deque<LOAD_STEP>{BAKE_LIGHTMAPS, BUILD_VOXEL_LIGHTMAP, SAVE_LIGHTMAP_CACHE,
                                                           BUILD_WORLD_GEOMETRY, UPDATE_MINIMAP, FINISH}));
    game->CreateLightMaps(false);   // nothing waits: ignored
    EXPECT_EQ(game->GetLoadSteps().size(), 6u);
    // One call handles one step, so the six queued steps need exactly six calls.
    for (int i = 0; i < 6; ++i)
        game->ProcessLoadStep();
    EXPECT_TRUE(game->GetLoadSteps().empty());
    EXPECT_TRUE(game->lightMapsReady);

    game->SetGameState(PLAY);
    game->ProcessLoadStep();
    game->ProcessLoadStep();
    // A no must leave only the steps after the light maps: nothing is baked or saved.
    game->CreateLightMaps(false);
    EXPECT_EQ(game->GetLoadSteps(), (std::deque<LOAD_STEP>{BUILD_WORLD_GEOMETRY, UPDATE_MINIMAP, FINISH}));
    game->dedicated = true;
}

TEST_F(GameTest, TimeLimitStartsTheEndOfGamePause)
{
    game->SetGameState(PLAY);
    auto* entity = new ProbeEntity();
    game->AddEntity(entity);
    // The limit is in minutes and the match time in seconds. The offset of 60 s puts the match
    // right at the limit, and one further step of 0.015 s takes it over.
    game->timeLimit = 1;
    game->gameTimeOffset = 60.0f;
    FrameAfter(15);
    EXPECT_TRUE(game->endOfGame);
    EXPECT_TRUE(game->rocketInterface->IsScoreBoardShown());
    // The simulation stands still during the pause.
    const int updates = entity->updates;
    FrameAfter(100);
    EXPECT_EQ(entity->updates, updates);
    // After 15 s of steps the pause ends (the next map may or may not load here).
    for (int i = 0; i < 200 && game->endOfGame; ++i)
        FrameAfter(100);
    EXPECT_FALSE(game->endOfGame);
    EXPECT_FALSE(game->rocketInterface->IsScoreBoardShown());
}

TEST_F(GameTest, RoundRestartZeroesTheMatchClockAndClearsThrownCocktails)
{
    std::vector<std::string> log;
    game->SetGameState(PLAY);
    // Installed after the change to PLAY, so the log holds only what RestartRound triggers.
    game->gameMode.reset(new RecordingMode(log));
    game->AddEntity(new CCocktailProjectile());
    game->AddEntity(new ProbeEntity());
    game->gameTimeOffset = 2.0f;
    FrameAfter(100);
    // Makes sure the clock has moved past its offset; without that, the zero after the restart
    // would not show that both the elapsed time and the offset are cancelled.
    ASSERT_GT(game->GetMatchTime(), 2.0f);
    game->RestartRound();
    EXPECT_FLOAT_EQ(game->GetMatchTime(), 0.0f);
    // Entities are looked up by a type name, and the cocktail is filed under "CProjectile". The
    // probe must stay: a restart clears thrown projectiles, not the whole map.
    EXPECT_EQ(game->GetEntities().count("CProjectile"), 0u);
    EXPECT_EQ(game->GetEntities().count("CProbe"), 1u);
    // Unlike a state change, a restart calls neither CreateEntities nor RefreshHud on the mode.
    EXPECT_EQ(log, std::vector<std::string>{"reset"});
}

TEST_F(GameTest, NoTimeLimitNeverEndsTheMatch)
{
    game->SetGameState(PLAY);
    // Zero means no limit rather than a limit of zero minutes. The offset of a million seconds is
    // far beyond the default of 30 minutes, so a limit still in force would end the match here.
    game->timeLimit = 0;
    game->gameTimeOffset = 1e6f;
    FrameAfter(100);
    EXPECT_FALSE(game->endOfGame);
    game->SetEndOfGame(true);
    EXPECT_TRUE(game->endOfGame);
    game->SetGameState(MAIN_MENU);   // the clock reset ends the pause
    EXPECT_FALSE(game->endOfGame);
    game->SetEndOfGame(true);        // only in PLAY
    EXPECT_FALSE(game->endOfGame);
}

TEST_F(GameTest, HostingOnAPortAndEndingIt)
{
    const int port = FreeUdpPort();
    CNetwork& network = *game->network;
    // The compensation starts out as the length of one physics step.
    EXPECT_FLOAT_EQ(network.pingCompensation, game->physics->GetStep());
    network.SetServerPort(port);
    // Everything printed up to EndConsoleCapture is collected, and the whole list is compared
    // below, so any additional message in between fails the test.
    game->userInterface->BeginConsoleCapture();
    ASSERT_TRUE(network.StartServer());
    EXPECT_TRUE(network.IsServer());
    EXPECT_FALSE(network.IsClient());
    EXPECT_EQ(network.GetServerPort(), port);
    EXPECT_EQ(network.GetServerName(), "Server's Server");
    EXPECT_EQ(game->GetGameState(), PLAY);
    // BindUdp returns a negative value when the port cannot be bound, otherwise a socket that the
    // caller has to close.
    EXPECT_LT(BindUdp(port), 0);                 // the port is taken
    EXPECT_FALSE(network.StartServer());         // no second server
    EXPECT_TRUE(network.Disconnect());
    EXPECT_FALSE(network.IsConnected());
    EXPECT_EQ(network.GetServerPort(), 0);
    // Disconnect only requests the menu. The state stays PLAY until a frame acts on the flag.
    EXPECT_TRUE(game->returnToMenu);
    EXPECT_FALSE(network.Disconnect());          // idle: nothing to end, nothing printed
    const std::vector<std::string> lines = game->userInterface->EndConsoleCapture();
    EXPECT_EQ(lines, (std::vector<std::string>{"Starting server on port " + std::to_string(port) + "...",
                                               "Server already started, you cannot start a second server.",
                                               "Shutting down server."}));
    FrameAfter(16);                              // the next frame returns to the main menu
    EXPECT_EQ(game->GetGameState(), MAIN_MENU);
    // Binding the same port again shows that the server's socket was really released.
    const int fd = BindUdp(port);
    EXPECT_GE(fd, 0);
    close(fd);
}

TEST_F(GameTest, HostSurvivesAnyBytesFromPeers)
{
    const int port = FreeUdpPort();
    CNetwork& network = *game->network;
    network.SetServerPort(port);
    ASSERT_TRUE(network.StartServer());
    // The fixed seed gives the same byte sequence on every run, so a failure can be repeated.
    std::mt19937 random(20261217);
    // Sizes run from 0 to most inclusive, so empty packets are part of the test.
    auto randomBytes = [&](size_t most) {
        std::vector<unsigned char> bytes(random() % (most + 1));
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(random());
        return bytes;
    };

    // Raw datagrams: pure noise, and noise behind the header of a peer that is not yet
    // connected (with and without a sent time), so that the commands get parsed.
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 3000; ++i)
    {
        std::vector<unsigned char> bytes = randomBytes(1400);
        // Every third datagram stays pure noise. The others need at least 4 bytes, the size of
        // ENet's header when it carries a sent time; shorter ones are sent unchanged.
        if (bytes.size() >= 4 && i % 3 != 0)
        {
            // ENet reads the first two bytes as one big-endian number. 0x0fff is the peer id of a
            // sender not yet connected, and 0x8fff is the same id with the sent-time flag set.
            bytes[0] = i % 3 == 1 ? 0x0f : 0x8f;
            bytes[1] = 0xff;
        }
        sendto(raw, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        // A frame after every 50 datagrams lets the host read them before too many pile up in the
        // socket's receive buffer.
        if (i % 50 == 0)
            FrameAfter(15);
    }
    close(raw);
    for (int i = 0; i < 20; ++i)
        FrameAfter(15);
    EXPECT_TRUE(network.IsServer());

    // A real peer that connects and then sends packets of any content on every channel.
    ENetHost* client = enet_host_create(nullptr, 1, 3, 0, 0);
    ASSERT_NE(client, nullptr);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    ENetPeer* peer = enet_host_connect(client, &address, 3, 0);
    ASSERT_NE(peer, nullptr);
    // Client and server share this thread, so neither side can simply block. The loop services the
    // client for up to 2 ms, then runs a server frame, until the wanted event arrives or 400
    // rounds have passed. Later events stay queued for the next call.
    auto pump = [&](ENetEventType wanted) {
        for (int i = 0; i < 400; ++i)
        {
            ENetEvent event;
            while (enet_host_service(client, &event, 2) > 0)
            {
                // A received packet belongs to the receiver and has to be destroyed here,
                // whichever event is being waited for.
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
                if (event.type == wanted)
                    return true;
            }
            FrameAfter(15);
        }
        return false;
    };
    ASSERT_TRUE(pump(ENET_EVENT_TYPE_CONNECT));
    for (int i = 0; i < 400; ++i)
    {
        // Every tenth packet may reach 5000 bytes, more than fits in one datagram, so ENet splits
        // it and the host has to reassemble the fragments.
        const std::vector<unsigned char> bytes = randomBytes(i % 10 == 0 ? 5000 : 300);
        // ENet copies the bytes when it creates the packet, so the vector may go at the end of the
        // round. The channel changes with i % 3 and the reliable flag with i % 2, so every channel
        // gets both kinds within six packets.
        enet_peer_send(peer, static_cast<enet_uint8>(i % 3),
                       enet_packet_create(bytes.data(), bytes.size(), i % 2 ? ENET_PACKET_FLAG_RELIABLE : 0));
        if (i % 20 == 0)
        {
            enet_host_flush(client);
            FrameAfter(15);
        }
    }
    enet_host_flush(client);
    for (int i = 0; i < 20; ++i)
        FrameAfter(15);
    EXPECT_TRUE(network.IsServer());
    // The content must neither stop the server nor cost the peer its connection.
    EXPECT_EQ(network.GetPeerCount(), 1);

    enet_peer_disconnect(peer, 0);
    EXPECT_TRUE(pump(ENET_EVENT_TYPE_DISCONNECT));
    // The client may hear that it is disconnected before the server has dropped the peer, so the
    // server gets up to 20 more frames.
    for (int i = 0; i < 20 && network.GetPeerCount() > 0; ++i)
        FrameAfter(15);
    EXPECT_EQ(network.GetPeerCount(), 0);
    enet_host_destroy(client);
    EXPECT_TRUE(network.Disconnect());
}

TEST_F(GameTest, MissingServerConfigIsWrittenWithDefaultsAndTheBuiltInCycle)
{
    // The fixture's setup has already started a game in an empty run directory, and that start
    // wrote the file.
    const std::string text = ReadFile(dir.File("server.cfg"));
    EXPECT_EQ(CountLines(text, "Map="), 19);
    EXPECT_NE(text.find("Map=ctf-ruins\n"), std::string::npos);
    EXPECT_NE(text.find("Map=ctf-monkeyday\n"), std::string::npos);
    EXPECT_NE(text.find("GameMode=dm\n"), std::string::npos);
    EXPECT_NE(text.find("TimeLimit=30\n"), std::string::npos);
    EXPECT_NE(text.find("MaxPlayers=8\n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(dir.File("server.cfg").c_str(), &st), 0);
    // Read and write for the owner only. The mask removes the file type bits that st_mode also
    // carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(GameConfig, RoundTripThroughAFreshGame)
{
    TestRunDirectory dir;
    {
        HeadlessGame game;
        ASSERT_TRUE(game.Setup(false));
        game.dedicated = false;   // user settings are the client's
        // The values differ from the defaults, for example 12 minutes instead of 30 and 5 players
        // instead of 8; a setting that was not saved would come back as its default and fail.
        game.timeLimit = 12;
        game.friendlyFire = true;
        game.dmFragLimit = 7;
        game.tdmFragLimit = 77;
        game.captureLimit = 2;
        game.SetGameMode(TDM);
        game.network->SetServerName("Arena");
        game.network->SetMaxPlayers(5);
        game.network->SetPassword("secret");
        game.network->SetRconPassword("admin");
        game.SetPlayerName("Zed", false);
        game.SetPlayerColor(120);
        game.input->mouseSensitivity = 2.5f;
        game.input->inEyesSensitivity = 0.75f;
        game.input->invertMouse = true;
        game.SetShadowType(SHADOW_NONE);
        game.noBlood = true;
        game.autoSwitch = true;
        game.showNames = false;
        game.compositorEffects->SetBasicFlash(true);
        game.maxDecals = 33;
        game.SaveUserConfig();
        game.SaveServerConfig();
        game.dedicated = true;
    }
    HeadlessGame game;
    // Setup reads "server.cfg" by itself. The user settings need the explicit LoadUserConfig
    // below, once the game counts as a client.
    ASSERT_TRUE(game.Setup(false));
    game.dedicated = false;
    game.LoadUserConfig();
    EXPECT_EQ(game.timeLimit, 12);
    EXPECT_TRUE(game.friendlyFire);
    EXPECT_EQ(game.dmFragLimit, 7);
    EXPECT_EQ(game.tdmFragLimit, 77);
    EXPECT_EQ(game.captureLimit, 2);
    EXPECT_EQ(game.GetGameMode()->GetGameModeType(), TDM);
    EXPECT_EQ(game.network->GetServerName(), "Arena");
    EXPECT_EQ(game.network->GetMaxPlayers(), 5);
    EXPECT_EQ(game.network->GetPassword(), "secret");
    EXPECT_EQ(game.network->GetRconPassword(), "admin");
    EXPECT_EQ(game.configuredName, "Zed");
    EXPECT_EQ(game.playerColor, 120);
    EXPECT_FLOAT_EQ(game.input->mouseSensitivity, 2.5f);
    EXPECT_FLOAT_EQ(game.input->inEyesSensitivity, 0.75f);
    EXPECT_TRUE(game.input->invertMouse);
    EXPECT_EQ(game.shadowType, SHADOW_NONE);
    EXPECT_TRUE(game.noBlood);
    EXPECT_TRUE(game.autoSwitch);
    EXPECT_FALSE(game.showNames);
    EXPECT_TRUE(game.compositorEffects->GetBasicFlash());
    EXPECT_EQ(game.maxDecals, 33);
    // The first game did not touch the map cycle, so the 19 built-in maps must come back once
    // each, not doubled by the reload.
    EXPECT_EQ(game.world->GetMapCycle().size(), 19u);
    game.dedicated = true;
}

TEST(GameConfig, ServerConfigEdgeCases)
{
    TestRunDirectory dir;
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before Setup reads it.
    std::ofstream(dir.File("server.cfg"))
        << "[General]\nMaxPlayers=0\n[Gameplay]\nGameMode=CTF\ntimelimit=5\nTimeLimit=abc\n"
           "[MapCycle]\nMap=dm-ship\n";
    HeadlessGame game;
    ASSERT_TRUE(game.Setup(false));
    EXPECT_EQ(game.GetGameMode()->GetGameModeType(), CTF);   // any letter case
    EXPECT_EQ(game.timeLimit, 30);                           // key case matters; bad value keeps it
    EXPECT_EQ(game.network->GetMaxPlayers(), 8);             // 0 leaves the maximum unchanged
    // Maps listed in the file replace the built-in cycle instead of being added to it.
    EXPECT_EQ(game.world->GetMapCycle(), std::vector<std::string>{"dm-ship"});
}

TEST(GameConfig, UserConfigEdgeCases)
{
    TestRunDirectory dir;
    HeadlessGame game;
    ASSERT_TRUE(game.Setup(false));
    game.dedicated = false;   // user settings are the client's
    game.LoadUserConfig();    // no "user.cfg": the default name
    EXPECT_EQ(game.configuredName, "Player");
    EXPECT_EQ(game.GetPlayerName(), "Player");

    std::ofstream(dir.File("user.cfg"))
        << "[General]\nName=^2Red^0Rum\nColor=abc\nShowNames=true\nShadowType=7\nMaxDecals=+5\nmaxdecals=9\n";
    // Starts as false so that "ShowNames=true" would be visible if it were accepted; the rejected
    // text must leave the old value in place.
    game.showNames = false;
    game.LoadUserConfig();
    EXPECT_EQ(game.configuredName, "^2Red^0Rum");
    EXPECT_EQ(game.GetPlayerName(), "RedRum");   // colour codes stripped from the name in use
    EXPECT_EQ(game.playerColor, 0);               // letters keep colour 0
    EXPECT_FALSE(game.showNames);                 // only 0 and 1 convert
    EXPECT_EQ(game.shadowType, SHADOW_NONE);      // no such technique: no shadows
    EXPECT_EQ(game.maxDecals, 5);                 // the key in its own letter case
    game.dedicated = true;
}

TEST(ServerPort, CommandLineValues)
{
    struct Case { const char* text; int port; bool warns; };
    // A fraction is cut off, so "12.9" gives 12. The usable range is 1 to 65535, and everything
    // else gives 0 with a warning, including "1e300" and "nan", which do parse as floating-point
    // numbers.
    const Case cases[] = {{"5454", 5454, false}, {"12.9", 12, false}, {"65535", 65535, false},
                          {"1", 1, false},       {"65536", 0, true},   {"0", 0, true},
                          {"-3", 0, true},       {"abc", 0, true},     {"1e300", 0, true},
                          {"nan", 0, true},      {"", 0, true}};
    for (const Case& c : cases)
    {
        std::string warning;
        const std::string text = c.text;
        EXPECT_EQ(ParseServerPort(&text, warning), c.port) << c.text;
        EXPECT_EQ(!warning.empty(), c.warns) << c.text;
    }
    std::string warning;
    // A null pointer means that the option was not given: the port is 0 as for a bad value, but
    // without a warning. The empty string above was given and does warn.
    EXPECT_EQ(ParseServerPort(nullptr, warning), 0);
    EXPECT_TRUE(warning.empty());
}

TEST(ServerOptions, UnknownOptionsOneWarningEach)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> warnings;
    };
    // The first argument is the program name and is not checked. Options may start with '-' or
    // '/', their letter case matters, and a double dash is not accepted. Warnings follow the order
    // of the arguments.
    const Case cases[] = {
        {{"TarnServer"}, {}},
        {{"TarnServer", "-port=6000", "-config", "/config", "-help", "/help"}, {}},
        {{"TarnServer", "-bogus"}, {"Ignoring unknown option \"-bogus\" (see -help)."}},
        {{"TarnServer", "-port", "6000"},
         {"Ignoring option \"-port\": the port goes after '=', as in -port=5454.",
          "Ignoring unknown option \"6000\" (see -help)."}},
        {{"TarnServer", "-PORT=1", "--help"},
         {"Ignoring unknown option \"-PORT=1\" (see -help).", "Ignoring unknown option \"--help\" (see -help)."}},
    };
    for (const Case& c : cases)
    {
        OptionParser options(c.arguments);
        EXPECT_EQ(UnknownOptionWarnings(options), c.warnings) << c.arguments.size();
    }
    const std::string help = ServerHelpText("TarnServer");
    // Only the first 40 characters, the usage line with its line break, are compared; the text
    // after it may change freely.
    EXPECT_EQ(help.compare(0, 40, "Usage: TarnServer [-port=...] [-config]\n"), 0) << help;
}

// The server's main loop sleeps between frames for as long as the next step allows.
TEST_F(GameTest, ServerSleepsUntilItsNextStepIsDue)
{
    // Frames at varied times: sleeping the given time and framing then runs exactly one
    // step, never none (which would cost a wake-up for nothing).
    for (long advance : {15L, 1L, 7L, 22L, 15L, 3L, 100L, 15L})
    {
        FrameAfter(advance);
        // For exactly one step, the wait must exceed the stored credit by no more than one step.
        // With 5 ms of credit, for instance, 6 to 20 ms would do.
        const int wait = game->MillisecondsToNextStep();
        ASSERT_GT(wait, 0);
        ASSERT_LE(wait, 17);
        const float before = game->gameTime;
        FrameAfter(wait);
        EXPECT_NEAR(game->gameTime - before, game->physics->GetStep(), 1e-5) << advance;
    }
    // Loading steps waiting: no sleep.
    game->loadSteps.push_back(LOAD_STEP(0));
    EXPECT_EQ(game->MillisecondsToNextStep(), 0);
    game->loadSteps.clear();
}

namespace
{
// An ENet client on its own thread that connects to the port and notes what it hears.
class LoopbackClient
{
public:
    // If the host cannot be created or the connection cannot be started, no thread runs: Join
    // returns at once and both flags stay false, which the tests then report.
    explicit LoopbackClient(int port) : host(enet_host_create(nullptr, 1, 3, 0, 0))
    {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port);
        if (host && enet_host_connect(host, &address, 3, 0))
            thread = std::thread([this] { Run(); });
    }
    ~LoopbackClient()
    {
        // The thread uses the host, so it has to end before the host is destroyed. A std::thread
        // destroyed while still joinable would also terminate the program.
        Join();
        if (host)
            enet_host_destroy(host);
    }
    // Waits (ten seconds at most) for the client to be disconnected.
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }

    // Written by the client's thread and read by the test's, hence atomic.
    std::atomic<bool> connected{false};
    std::atomic<bool> disconnected{false};

private:
    void Run()
    {
        ENetEvent event;
        // 100 rounds of 100 ms make the ten seconds. The inner loop takes events as long as they
        // arrive within 100 ms of each other, and the outer one stops after the disconnection.
        for (int i = 0; i < 100 && !disconnected; ++i)
            while (enet_host_service(host, &event, 100) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_CONNECT)
                    connected = true;
                if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                    disconnected = true;
            }
    }

    ENetHost* host;
    std::thread thread;
};

// Waits (ten seconds at most) until the waiting server is woken by traffic.
bool WokenByTraffic(CNetwork& network)
{
    // 20 waits of 500 ms each.
    for (int i = 0; i < 20; ++i)
        if (network.WaitForEvent(500))
            return true;
    return false;
}
}

TEST_F(GameTest, TrafficWakesTheWaitingServerAndWaitsForTheStep)
{
    const int port = FreeUdpPort();
    CNetwork& network = *game->network;
    network.SetServerPort(port);
    ASSERT_TRUE(network.StartServer());
    // Nobody has connected yet, so the wait runs out and reports no event.
    EXPECT_FALSE(network.WaitForEvent(1));

    // The client needs its own thread because the test's thread blocks in the server's wait.
    LoopbackClient client(port);
    ASSERT_TRUE(WokenByTraffic(network));
    // Kept for the step: the frame's network update sees the connection.
    EXPECT_EQ(network.GetPeerCount(), 0);
    game->userInterface->BeginConsoleCapture();
    FrameAfter(16);
    const std::vector<std::string> lines = game->userInterface->EndConsoleCapture();
    EXPECT_EQ(network.GetPeerCount(), 1);
    ASSERT_FALSE(lines.empty());
    // The 17 characters end with the colon; the client's port after it is picked by the system and
    // differs between runs.
    EXPECT_EQ(lines[0].compare(0, 17, "Client 127.0.0.1:"), 0) << lines[0];

    // Shutting down says goodbye to the client.
    EXPECT_TRUE(network.Disconnect());
    // Joined before the flags are read, because the goodbye may still be on its way when
    // Disconnect returns.
    client.Join();
    EXPECT_TRUE(client.connected);
    EXPECT_TRUE(client.disconnected);
}

TEST_F(GameTest, ConnectionKeptByTheWaitIsClosedWhenHostingEnds)
{
    const int port = FreeUdpPort();
    CNetwork& network = *game->network;
    network.SetServerPort(port);
    ASSERT_TRUE(network.StartServer());
    LoopbackClient client(port);
    ASSERT_TRUE(WokenByTraffic(network));
    // The connection never reached an update: ending the server still closes it.
    EXPECT_TRUE(network.Disconnect());
    client.Join();
    EXPECT_TRUE(client.disconnected);
}

namespace
{
bool SameRotation(const Ogre::Quaternion& a, const Ogre::Quaternion& b)
{
    // The engine's comparison goes through acos: float products need a little room.
    return a.equals(b, Ogre::Degree(0.5f));
}

// A fresh copy of the player's skeleton as authored, next to the prepared one.
Ogre::SkeletonPtr LoadAuthoredSkeleton(const std::string& fileName)
{
    // The prefix keeps this copy apart from the prepared skeleton, which is registered under the
    // file's own name. The caller has to remove the copy from the manager when done.
    Ogre::SkeletonPtr skeleton = Ogre::static_pointer_cast<Ogre::Skeleton>(
        Ogre::SkeletonManager::getSingleton().create("authored-" + fileName, Ogre::RGN_DEFAULT, true));
    // Marked loaded first, so that removing it frees what the import builds.
    skeleton->load();
    Ogre::DataStreamPtr stream = Ogre::ResourceGroupManager::getSingleton().openResource(fileName);
    Ogre::SkeletonSerializer().importSkeleton(stream, skeleton.get());
    return skeleton;
}
}

TEST_F(GameTest, WeaponAnimationsOnThePlayerSkeleton)
{
    // A state change unloads unused meshes: the prepared skeleton must survive it.
    game->SetGameState(MAIN_MENU);
    Ogre::SkeletonPtr skeleton =
        Ogre::MeshManager::getSingleton().load("player.mesh", Ogre::RGN_DEFAULT)->getSkeleton();
    ASSERT_TRUE(skeleton);
    Ogre::Animation* rotation = skeleton->getAnimation("WeaponRotation");
    Ogre::Animation* elevation = skeleton->getAnimation("WeaponElevation");
    // The animations serve as a scale from 0 to 1 rather than as a motion in time: the position
    // picks the aim, and 0.5 is straight ahead.
    EXPECT_FLOAT_EQ(rotation->getLength(), 1.0f);
    EXPECT_EQ(rotation->getNumNodeTracks(), 2u);
    EXPECT_EQ(elevation->getNumNodeTracks(), 6u);
    // At 0.5 spine and wrists are in their bind pose.
    for (const auto& entry : elevation->_getNodeTrackList())
    {
        // A key frame without a parent track is just a holder for the interpolated result.
        Ogre::TransformKeyFrame key(nullptr, 0.5f);
        entry.second->getInterpolatedKeyFrame(elevation->_getTimeIndex(0.5f), &key);
        EXPECT_TRUE(SameRotation(key.getRotation(), Ogre::Quaternion::IDENTITY)) << "bone " << entry.first;
    }
    // Tracks are stored under the bone's handle, so the name is resolved to a handle first.
    const unsigned short spine = skeleton->getBone("vertebre_2")->getHandle();
    Ogre::TransformKeyFrame start(nullptr, 0.0f);
    elevation->getNodeTrack(spine)->getInterpolatedKeyFrame(elevation->_getTimeIndex(0.0f), &start);
    EXPECT_TRUE(SameRotation(start.getRotation(), Ogre::Quaternion(Ogre::Degree(7.5f), Ogre::Vector3::UNIT_Z)));
    const unsigned short wrist = skeleton->getBone("poignet_droite")->getHandle();
    Ogre::TransformKeyFrame end(nullptr, 1.0f);
    rotation->getNodeTrack(wrist)->getInterpolatedKeyFrame(rotation->_getTimeIndex(1.0f), &end);
    EXPECT_TRUE(SameRotation(end.getRotation(), Ogre::Quaternion(Ogre::Degree(-90.0f), Ogre::Vector3::UNIT_Z)));
}

TEST_F(GameTest, UpperBodyAnimationsLeaveTheLegsAlone)
{
    // getByName only finds a mesh that is already registered and does not load one, so this relies
    // on the game's setup having prepared it.
    Ogre::SkeletonPtr skeleton = Ogre::MeshManager::getSingleton().getByName("player.mesh")->getSkeleton();
    const std::set<unsigned short> legs = game->LowerBodyBones();
    EXPECT_EQ(legs.size(), 11u);
    for (const char* name : {"firerl", "holdrl", "reloadshotgunend", "holdmg2hands", "fireshock"})
        for (unsigned short handle : legs)
            EXPECT_FALSE(skeleton->getAnimation(name)->hasNodeTrack(handle)) << name << " bone " << handle;
}

TEST_F(GameTest, RelativeAnimationOnItsHoldingPoseGivesTheAuthoredPose)
{
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().getByName("player.mesh");
    Ogre::SkeletonPtr prepared = mesh->getSkeleton();
    Ogre::SkeletonPtr authored = LoadAuthoredSkeleton(mesh->getSkeletonName());
    Ogre::Animation* fire = prepared->getAnimation("firerl");
    Ogre::Animation* authoredFire = authored->getAnimation("firerl");
    Ogre::Animation* authoredHold = authored->getAnimation("holdrl");
    int compared = 0;
    for (const auto& entry : fire->_getNodeTrackList())
    {
        const unsigned short handle = entry.first;
        // The rebuilt pose needs the holding pose as well as the authored animation, so a bone
        // missing from either has nothing to be compared with.
        if (!authoredHold->hasNodeTrack(handle) || !authoredFire->hasNodeTrack(handle))
            continue;
        const Ogre::TransformKeyFrame* hold0 = authoredHold->getNodeTrack(handle)->getNodeKeyFrame(0);
        Ogre::NodeAnimationTrack* original = authoredFire->getNodeTrack(handle);
        for (unsigned short i = 0; i < entry.second->getNumKeyFrames(); ++i)
        {
            const Ogre::TransformKeyFrame* key = entry.second->getNodeKeyFrame(i);
            // The authored track is sampled at the prepared key's time, so the two tracks need not
            // have their keys at the same places.
            Ogre::TransformKeyFrame expected(nullptr, key->getTime());
            original->getInterpolatedKeyFrame(authoredFire->_getTimeIndex(key->getTime()), &expected);
            // The prepared keys hold only the difference from the first holding key: its rotation
            // times the key's rotation, and its translation plus the key's, must give the authored
            // pose.
            EXPECT_TRUE(SameRotation(hold0->getRotation() * key->getRotation(), expected.getRotation()))
                << "bone " << handle << " at " << key->getTime();
            EXPECT_TRUE((hold0->getTranslate() + key->getTranslate()).positionEquals(expected.getTranslate(), 1e-3f))
                << "bone " << handle << " at " << key->getTime();
            ++compared;
        }
    }
    // Guards against a test that passes because every bone was skipped.
    EXPECT_GT(compared, 0);
    Ogre::SkeletonManager::getSingleton().remove(authored);
}

TEST_F(GameTest, BlockMeshesComeFromTheSelectedThemeThenTheDefaultOne)
{
    // A mesh only the default theme has, in a location of the "Blocks" group.
    const std::filesystem::path extra = dir.path / "extra-blocks";
    std::filesystem::create_directories(extra / "desert");
    // The content is no valid mesh, and it need not be: the lookup goes by file name and does not
    // load anything.
    std::ofstream(extra / "desert" / "only_desert.mesh") << "x";
    // The location is added recursively, so the file is known as "desert/only_desert.mesh", with
    // its theme directory in the name.
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(extra.string(), "FileSystem", "Blocks", true);
    ASSERT_TRUE(game->world->SetTheme("Jungle"));
    EXPECT_EQ(game->FindBlockMesh("box_1.mesh"), "jungle/box_1.mesh");
    EXPECT_EQ(game->FindBlockMesh("only_desert.mesh"), "desert/only_desert.mesh");
    // A name found under neither theme directory comes back unchanged, without an error.
    EXPECT_EQ(game->FindBlockMesh("portal.mesh"), "portal.mesh");
    EXPECT_EQ(game->FindBlockMesh("no_such.mesh"), "no_such.mesh");
}

TEST_F(GameTest, PlayCameraOffsetFollowsTheMouseUnlessAWindowIsOpen)
{
    game->dedicated = false;   // the camera is placed on the client only; nothing here draws
    game->SetGameState(PLAY);
    boost::shared_ptr<CEntity> player = game->AddEntity(new CPlayer());
    game->SetViewedPlayer(boost::static_pointer_cast<CPlayer>(player));
    const float aspect = game->GetAspectRatio();
    game->input->pointerX = 1.0f;   // right edge: target x = 0.5 x 30 x aspect
    game->input->pointerY = 0.0f;   // top edge: target z = -0.5 x 30
    FrameAfter(15);               // one step blends by 2 x 0.015
    // The offset starts at zero and covers 3 % of the way in one step: 15 x aspect x 0.03 = 0.45 x
    // aspect.
    EXPECT_NEAR(game->cameraOffset.x, 15.0f * aspect * 0.03f, 1e-4f);
    EXPECT_NEAR(game->cameraOffset.z, -15.0f * 0.03f, 1e-4f);
    EXPECT_FLOAT_EQ(game->cameraOffset.y, 0.0f);
    // With a window open the target stays; the offset keeps closing in on it.
    game->rocketInterface->IncrementNumWindows();
    // The pointer is now in the middle, which would make the target 0. Since the open window
    // freezes the target, the offset still moves towards 15 x aspect, from 0.45 x aspect to about
    // 0.89 x aspect.
    game->input->pointerX = 0.5f;
    const float before = game->cameraOffset.x;
    FrameAfter(15);
    EXPECT_NEAR(game->cameraOffset.x, before + (15.0f * aspect - before) * 0.03f, 1e-4f);
    game->rocketInterface->DecrementNumWindows();
    game->dedicated = true;
}

TEST_F(GameTest, EditorCameraStaysOverTheMapAtTheZoomHeight)
{
    game->dedicated = false;   // the camera is placed on the client only; nothing here draws
    // 8 by 5 cells of 10 units each give the limits of 80 and 50 checked below.
    game->world->CreateGrid(8, 5);
    game->SetGameState(EDIT);
    struct Case { Ogre::Vector3 move; float zoom; };
    // The first two moves go far beyond opposite corners, so the position has to be clamped on
    // both axes; the last one checks the height without any movement.
    const Case cases[] = {{Ogre::Vector3(1e4f, 0, 1e4f), 0.0f}, {Ogre::Vector3(-1e4f, 0, -1e4f), 1.0f},
                          {Ogre::Vector3(0, 0, 0), 0.25f}};
    for (const Case& c : cases)
    {
        game->freeCameraMove = c.move;
        game->input->editorZoom = c.zoom;
        FrameAfter(50);
        const Ogre::Vector3 p = game->camera->getParentSceneNode()->getPosition();
        // Zoom 0 is the highest view at 325, zoom 1 the lowest at 25, and 0.25 gives 0.75 x 300 +
        // 25 = 250.
        EXPECT_FLOAT_EQ(p.y, (1.0f - c.zoom) * 300.0f + 25.0f);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 80.0f);
        EXPECT_GE(p.z, 0.0f);
        EXPECT_LE(p.z, 50.0f);
    }
    game->dedicated = true;
}
