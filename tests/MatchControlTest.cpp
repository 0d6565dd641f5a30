// Match control through the frame on the injected clock: the time limit, the end-of-game
// pause and the map that follows it, map and mode changes, the owed time of a state change,
// and unique player names.
#include "HeadlessGame.h"
#include "ProbeEntity.h"

#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/Weapon.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/RocketInterface.h"
#include "presentation/Sound.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

#include <OgreCamera.h>
#include <OgreSceneNode.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const float kStep = 0.015f;

class MatchTest : public GameTest
{
protected:
    // Runs frames of eight steps until the pause ends; the seconds of steps it lasted.
    float PauseLength()
    {
        float seconds = 0.0f;
        for (int i = 0; i < 1000 && game->endOfGame; ++i)
        {
            FrameAfter(120);
            seconds += 8 * kStep;
        }
        EXPECT_FALSE(game->endOfGame);
        return seconds;
    }

    // Runs frames until the match clock is within a second of the given time, then single
    // steps until the time limit ends the match. The match clock before and at the end.
    std::pair<float, float> RunToTheEnd(float approach)
    {
        const int frames = static_cast<int>(approach / (8 * kStep)) + 100;
        for (int i = 0; i < frames && !game->endOfGame && game->GetMatchTime() < approach - 1.0f; ++i)
            FrameAfter(120);
        float before = game->GetMatchTime();
        for (int i = 0; i < 1000 && !game->endOfGame; ++i)
        {
            before = game->GetMatchTime();
            FrameAfter(15);
        }
        return {before, game->GetMatchTime()};
    }

    int Mode() const { return game->GetGameMode()->GetGameModeType(); }
};
}

// Catches a limit compared in seconds instead of minutes, or against the step counter
// instead of the match clock.
TEST_F(MatchTest, TimeLimitEndsTheMatchAtMinutesTimesSixty)
{
    for (const int minutes : {1, 2})
    {
        SCOPED_TRACE(minutes);
        game->SetGameState(PLAY);
        game->timeLimit = minutes;
        const std::pair<float, float> clock = RunToTheEnd(minutes * 60.0f);
        ASSERT_TRUE(game->endOfGame);
        EXPECT_LE(clock.first, minutes * 60.0f);
        EXPECT_GT(clock.second, minutes * 60.0f);
        EXPECT_LE(clock.second, minutes * 60.0f + kStep + 1e-3f);
        EXPECT_TRUE(game->rocketInterface->IsScoreBoardShown());
    }
}

// Catches the limit measured on the step clock: after a round restart the match clock
// starts again from 0 and the limit counts from there.
TEST_F(MatchTest, TimeLimitCountsFromTheRoundRestart)
{
    game->SetGameState(PLAY);
    game->timeLimit = 1;
    for (int i = 0; i < 250; ++i)   // 30 s
        FrameAfter(120);
    game->RestartRound();
    EXPECT_FLOAT_EQ(game->GetMatchTime(), 0.0f);
    const std::pair<float, float> clock = RunToTheEnd(60.0f);
    ASSERT_TRUE(game->endOfGame);
    EXPECT_GT(clock.second, 60.0f);
    EXPECT_LE(clock.second, 60.0f + kStep + 1e-3f);
    EXPECT_GT(game->gameTime, 89.0f);
}

// Catches a limit of 0 or below taken as a limit.
TEST_F(MatchTest, NoLimitAtZeroOrBelow)
{
    for (const int minutes : {0, -1})
    {
        game->SetGameState(PLAY);
        game->timeLimit = minutes;
        game->gameTimeOffset = 1e5f;
        FrameAfter(120);
        EXPECT_FALSE(game->endOfGame) << minutes;
    }
}

// The pause lasts 15 s of steps, then the next map of the cycle is loaded and played on a
// fresh clock. Catches a pause timer that is not re-armed from 0: a pause following one cut
// short (by the server's notice or by a map change) must still last the full 15 s.
TEST_F(MatchTest, EveryPauseLastsFifteenSecondsThenTheNextMapOfTheCycle)
{
    game->world->ClearMapCycle();
    game->world->AddToMapCycle({"dm-ship", "ctf-ruins"});
    ASSERT_TRUE(game->ChangeMap("dm-ship"));
    game->SetGameState(PLAY);

    enum Interruption { NONE_BEFORE, NOTICE, MAP_CHANGE };
    struct Case { Interruption before; const char* next; };
    const Case cases[] = {{NONE_BEFORE, "ctf-ruins"}, {NOTICE, "dm-ship"}, {MAP_CHANGE, "ctf-ruins"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        if (c.before != NONE_BEFORE)
        {
            game->SetEndOfGame(true);
            for (int i = 0; i < 83; ++i)   // about 10 s of the pause
                FrameAfter(120);
            ASSERT_TRUE(game->endOfGame);
            if (c.before == NOTICE)
                game->SetEndOfGame(false);
            else
                ASSERT_TRUE(game->ChangeMap(game->world->GetCurrentMapName()));
            EXPECT_FALSE(game->endOfGame);
            EXPECT_FALSE(game->rocketInterface->IsScoreBoardShown());
        }
        game->SetEndOfGame(true);
        EXPECT_TRUE(game->rocketInterface->IsScoreBoardShown());
        const float length = PauseLength();
        EXPECT_GT(length, 15.0f - 8 * kStep);
        EXPECT_LT(length, 15.0f + 8 * kStep + 1e-3f);
        EXPECT_EQ(game->world->GetCurrentMapName(), c.next);
        EXPECT_EQ(game->GetGameState(), PLAY);
        EXPECT_FALSE(game->rocketInterface->IsScoreBoardShown());
        EXPECT_LT(game->GetMatchTime(), 8 * kStep + 1e-3f);   // a fresh clock for the new map
    }
}

// Catches a state change that keeps the frame's owed time: the steps still owed when the
// pause loads the next map must not run in the new map.
TEST_F(MatchTest, StateChangeDropsTheStepsStillOwed)
{
    game->world->ClearMapCycle();
    game->world->AddToMapCycle({"dm-ship"});
    game->SetGameState(PLAY);
    game->SetEndOfGame(true);
    // Single steps up to a few steps before the pause ends, then one frame of eight.
    for (int i = 0; i < 2000 && game->endOfGameTimer.elapsed < 15.0f - 3.5f * kStep; ++i)
        FrameAfter(15);
    ASSERT_TRUE(game->endOfGame);
    FrameAfter(120);
    ASSERT_FALSE(game->endOfGame);
    EXPECT_EQ(game->world->GetCurrentMapName(), "dm-ship");
    EXPECT_FLOAT_EQ(game->gameTime, 0.0f);
    EXPECT_FLOAT_EQ(game->frameAccumulator, 0.0f);

    // The same for a map change asked for by an entity during a step.
    auto* probe = new ProbeEntity();
    probe->onUpdate = [this, probe] {
        if (probe->updates == 2)
            game->ChangeMap("dm-ship");
    };
    game->AddEntity(probe);
    FrameAfter(120);
    EXPECT_FLOAT_EQ(game->gameTime, 0.0f);
    EXPECT_TRUE(game->GetEntities().empty());
}

// Catches a mode that falls back to deathmatch on a map that can host it, or that stays
// on a map that cannot; and a failed load that changes anything.
TEST_F(MatchTest, SetMapKeepsTheModeWhereTheMapCanHostIt)
{
    struct Case { const char* map; int mode; int expected; };
    const Case cases[] = {{"ctf-ruins", CTF, CTF}, {"ctf-ruins", DM, DM}, {"ctf-ruins", TDM, TDM},
                          {"dm-ship", CTF, DM},    {"dm-ship", DM, DM},   {"dm-ship", TDM, TDM}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.map) + " mode " + std::to_string(c.mode));
        game->SetGameMode(c.mode);
        const CGameMode* before = game->GetGameMode();
        ASSERT_TRUE(game->SetMap(c.map));
        EXPECT_EQ(game->world->GetCurrentMapName(), c.map);
        EXPECT_EQ(game->world->CanPlayMode(CTF), std::string(c.map) == "ctf-ruins");
        EXPECT_EQ(Mode(), c.expected);
        if (c.expected == c.mode)
        {
            EXPECT_EQ(game->GetGameMode(), before);   // the same object: scores kept
        }
        EXPECT_EQ(game->GetGameState(), MAIN_MENU);   // the state is not changed
    }

    game->SetGameMode(CTF);
    ASSERT_TRUE(game->SetMap("ctf-ruins"));
    EXPECT_FALSE(game->SetMap("no-such-map"));
    EXPECT_EQ(game->world->GetCurrentMapName(), "ctf-ruins");
    EXPECT_EQ(Mode(), CTF);
}

// Catches the cycle's map change keeping a mode the next map cannot host.
TEST_F(MatchTest, TheCycleFallsBackToDeathmatchOnlyWhereItMust)
{
    game->world->ClearMapCycle();
    game->world->AddToMapCycle({"ctf-ruins", "ctf-rumble", "dm-ship"});
    game->SetGameMode(CTF);
    ASSERT_TRUE(game->ChangeMap("ctf-ruins"));
    game->SetGameState(PLAY);
    const std::vector<std::pair<std::string, int>> expected = {{"ctf-rumble", CTF}, {"dm-ship", DM}, {"ctf-ruins", DM}};
    for (const auto& next : expected)
    {
        game->SetEndOfGame(true);
        PauseLength();
        EXPECT_EQ(game->world->GetCurrentMapName(), next.first);
        EXPECT_EQ(Mode(), next.second) << next.first;
    }
}

// Catches a state change that keeps the old map's entities or the old clock, and a map
// change that leaves the state.
TEST_F(MatchTest, ChangeMapReentersTheState)
{
    for (const GAME_STATE state : {PLAY, EDIT})
    {
        game->SetGameState(state);
        game->AddEntity(new ProbeEntity());
        FrameAfter(120);
        game->RestartRound();   // an offset on the match clock
        FrameAfter(120);
        ASSERT_GT(game->gameTime, 0.0f);
        ASSERT_NE(game->gameTimeOffset, 0.0f);
        ASSERT_TRUE(game->ChangeMap("dm-ship"));
        EXPECT_EQ(game->GetGameState(), state);
        EXPECT_TRUE(game->GetEntities().empty());
        EXPECT_FLOAT_EQ(game->gameTime, 0.0f);
        EXPECT_FLOAT_EQ(game->GetMatchTime(), 0.0f);
        EXPECT_GT(game->world->GetNumBlocks(), 0);
        EXPECT_FALSE(game->ChangeMap("no-such-map"));
        EXPECT_EQ(game->world->GetCurrentMapName(), "dm-ship");
    }
}

// Catches a wrong suffix, a suffix counted from 1, or a taken name handed out again.
TEST_F(MatchTest, TakenNamesGetTheFirstFreeSuffix)
{
    // Registered players hold their names; this program's own player never blocks its own.
    game->SetPlayerName("Bob", false);
    auto own = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
    game->SetLocalPlayer(own);
    own->SetName("Bob");
    auto other = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
    other->SetName("Zed");
    struct Case { const char* asked; const char* given; };
    const Case cases[] = {{"Zed", "Zed-2"}, {"Ann", "Ann"}, {"zed", "zed"}, {"Bob", "Bob"}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(game->MakeUniquePlayerName(c.asked), c.given) << c.asked;
    auto third = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
    third->SetName("Zed-2");
    EXPECT_EQ(game->MakeUniquePlayerName("Zed"), "Zed-3");
    // A colour code on the own name keeps the name, and the player takes it.
    game->SetPlayerName("^2Bob", false);
    EXPECT_EQ(game->GetPlayerName(), "Bob");
    EXPECT_EQ(own->GetName(), "Bob");
    game->SetPlayerName("Zed", false);
    EXPECT_EQ(game->GetPlayerName(), "Zed-3");
    EXPECT_EQ(own->GetName(), "Zed-3");
}

// Catches a client's clock set to the server's time without the steps already run, or the
// offset lost again by the next steps.
TEST_F(MatchTest, TheServersTimeSetsTheMatchClock)
{
    game->SetGameState(PLAY);
    for (int i = 0; i < 10; ++i)
        FrameAfter(120);
    game->SyncGameTime(100.0f);
    EXPECT_FLOAT_EQ(game->GetMatchTime(), 100.0f);
    FrameAfter(120);
    EXPECT_NEAR(game->GetMatchTime(), 100.0f + 8 * kStep, 1e-4f);
    game->SyncGameTime(3.0f);   // the server restarted its round
    EXPECT_FLOAT_EQ(game->GetMatchTime(), 3.0f);
}

// Catches a temporary name that replaces the configured one (what "user.cfg" keeps), and a
// renaming to the name in use that does anything.
TEST_F(MatchTest, TemporaryNamesAreNotConfigured)
{
    game->dedicated = false;
    game->SetPlayerName("Zed", false);
    game->SetPlayerName("Guest", true);
    EXPECT_EQ(game->GetPlayerName(), "Guest");
    EXPECT_EQ(game->configuredName, "Zed");
    game->SaveUserConfig();
    game->SetPlayerName("Ann", false);
    EXPECT_EQ(game->configuredName, "Ann");
    EXPECT_EQ(game->GetPlayerName(), "Ann");
    game->SetPlayerName("Ann", false);   // its own name: no suffix
    EXPECT_EQ(game->GetPlayerName(), "Ann");
    game->LoadUserConfig();              // back to what was saved while the name was temporary
    EXPECT_EQ(game->configuredName, "Zed");
    EXPECT_EQ(game->GetPlayerName(), "Zed");
    game->dedicated = true;
}

namespace
{
class CountingGame : public HeadlessGame
{
public:
    void RenderFrame() override { ++renders; }
    int renders = 0;
};
}

// Catches a frame drawn once per physics step, or not at all when no step is due.
TEST(GameFrames, EveryFrameIsDrawnOnce)
{
    TestRunDirectory dir;
    CountingGame game;
    ASSERT_TRUE(game.Setup(false));
    unsigned long now = 0;
    game.SetClockSource([&now] { return now; });
    game.Frame();
    game.SetGameState(PLAY);
    struct Case { unsigned long milliseconds; int steps; };
    const Case cases[] = {{5, 1}, {10, 0}, {60, 4}, {500, 8}, {0, 0}};   // a step pays ahead
    for (const Case& c : cases)
    {
        const float before = game.gameTime;
        game.renders = 0;
        now += c.milliseconds;
        game.Frame();
        EXPECT_EQ(game.renders, 1) << c.milliseconds << " ms";
        EXPECT_NEAR(game.gameTime - before, c.steps * kStep, 1e-4f) << c.milliseconds << " ms";
    }
}

// Catches the menu music or the ambience left playing in the wrong state.
TEST_F(MatchTest, MenuMusicInTheMenuAmbienceInPlay)
{
    struct Case { GAME_STATE state; bool menu; bool ambience; };
    const Case cases[] = {{PLAY, false, true}, {MAIN_MENU, true, false}, {EDIT, false, false}, {PLAY, false, true}};
    for (const Case& c : cases)
    {
        game->SetGameState(c.state);
        EXPECT_EQ(game->sound->IsMenuLoopPlaying(), c.menu) << c.state;
        EXPECT_EQ(game->sound->IsAmbiencePlaying(), c.ambience) << c.state;
    }
}

// Catches a client that ends the match by its own clock: the server announces the end, and
// its notice still starts and ends the pause.
TEST_F(MatchTest, OnAClientOnlyTheServerEndsTheMatch)
{
    game->network->SetRole(ROLE_CLIENT);
    game->SetGameState(PLAY);
    game->timeLimit = 1;
    game->SyncGameTime(59.5f);
    for (int i = 0; i < 10; ++i)
        FrameAfter(120);
    EXPECT_GT(game->GetMatchTime(), 60.5f);
    EXPECT_FALSE(game->endOfGame);
    game->SetEndOfGame(true);   // the server's notice
    EXPECT_TRUE(game->endOfGame);
    EXPECT_TRUE(game->rocketInterface->IsScoreBoardShown());
    FrameAfter(120);
    game->SetEndOfGame(false);
    EXPECT_FALSE(game->endOfGame);
    EXPECT_FALSE(game->rocketInterface->IsScoreBoardShown());
    game->network->SetRole(ROLE_FROM_HOST);
}

// Catches a round restart that keeps weapons lying loose, or that takes away the weapons the
// players respawn with.
TEST_F(MatchTest, RoundRestartClearsLooseWeaponsAndRearmsThePlayers)
{
    SetWeaponMaker([](int type) { return new CWeapon(static_cast<WEAPON_TYPE>(type)); });
    game->SetGameState(PLAY);
    auto player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
    player->SetTeam(NEUTRAL);
    player->Respawn(nullptr);
    FrameAfter(120);
    ASSERT_TRUE(player->GetWeapon(MACHINE_GUN));
    boost::shared_ptr<CEntity> loose = game->AddEntity(new CWeapon(SHOTGUN));
    const CWeapon* oldGun = player->GetWeapon(MACHINE_GUN).get();
    game->RestartRound();
    EXPECT_FALSE(game->IsRegistered(loose.get()));
    for (const int slot : {KATANA, MACHINE_GUN})
    {
        const WeaponPtr weapon = player->GetWeapon(slot);
        ASSERT_TRUE(weapon) << slot;
        EXPECT_TRUE(game->IsRegistered(weapon.get())) << slot;
        EXPECT_EQ(weapon->GetOwner(), player) << slot;
    }
    EXPECT_NE(player->GetWeapon(MACHINE_GUN).get(), oldGun);   // a fresh loadout
    FrameAfter(120);
    EXPECT_TRUE(game->IsRegistered(player->GetWeapon(MACHINE_GUN).get()));
    SetWeaponMaker(nullptr);
}

// Catches spectating that makes a body: without a player of its own, choosing to spectate
// makes none; joining a side makes one.
TEST_F(MatchTest, SpectatingWithoutAPlayerMakesNone)
{
    game->dedicated = false;
    game->SetGameMode(TDM);
    game->SetGameState(PLAY);
    game->ChangeTeam(NONE);
    EXPECT_EQ(game->CountPlayers(NONE), 0);
    EXPECT_TRUE(game->GetLocalPlayer().expired());
    game->ChangeTeam(RED);
    EXPECT_EQ(game->CountPlayers(RED), 1);
    ASSERT_FALSE(game->GetLocalPlayer().expired());
    game->ChangeTeam(NONE);
    EXPECT_EQ(game->CountPlayers(NONE), 0);
    EXPECT_TRUE(game->GetLocalPlayer().expired());
    game->dedicated = true;
}

// Catches deathmatch players shown on each other's minimap, or sharing what they see: with
// everyone on no side, only what the viewed player sees has a dot.
TEST_F(MatchTest, DeathmatchMiniMapShowsOnlyWhatTheViewerSees)
{
    game->SetGameMode(DM);
    game->SetGameState(PLAY);
    FrameAfter(15);            // loading done, as the server: no player of its own joins
    game->dedicated = false;   // the minimap is the client's
    auto add = [this](const Ogre::Vector3& at) {
        auto player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
        player->SetTeam(NEUTRAL);
        player->Respawn(&at);
        return player;
    };
    auto viewer = add(Ogre::Vector3(5, 4.1f, 5));
    auto near = add(Ogre::Vector3(50, 4.1f, 5));
    auto far = add(Ogre::Vector3(95, 4.1f, 5));   // beyond the viewer's view along X, in near's
    game->SetViewedPlayer(viewer);
    FrameAfter(15);
    EXPECT_TRUE(viewer->IsMiniMapDotVisible());
    EXPECT_TRUE(near->IsMiniMapDotVisible());
    EXPECT_FALSE(far->IsMiniMapDotVisible());
    game->dedicated = true;
}

// Catches a name tag shown over the player's own body, or shown while names are switched off:
// the tag of the player under the mouse shows, no other.
TEST_F(MatchTest, NameTagOfThePlayerUnderTheMouse)
{
    game->SetGameMode(DM);
    game->SetGameState(PLAY);
    FrameAfter(15);            // loading done, as the server: no player of its own joins
    game->dedicated = false;   // name tags are the client's
    auto add = [this](const Ogre::Vector3& at) {
        auto player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
        player->SetTeam(NEUTRAL);
        player->Respawn(&at);
        return player;
    };
    Ogre::SceneNode* camera = game->camera->getParentSceneNode();
    struct Case { const char* what; bool underOwn; bool showNames; bool shown; };
    const Case cases[] = {{"another player", false, true, true},
                          {"its own player", true, true, false},
                          {"names switched off", false, false, false}};
    for (const Case& c : cases)
    {
        // Fresh players: a tag once shown stays attached.
        auto own = add(Ogre::Vector3(20, 4.1f, 20));
        auto other = add(Ogre::Vector3(70, 4.1f, 70));
        game->localPlayer = own;   // its own player, not viewed: the free camera looks on
        const boost::shared_ptr<CPlayer> under = c.underOwn ? own : other;
        game->showNames = c.showNames;
        const Ogre::Vector3 at = under->GetPosition();
        camera->setPosition(at.x, 100.0f, at.z);
        camera->setDirection(Ogre::Vector3::NEGATIVE_UNIT_Y, Ogre::Node::TS_WORLD);
        FrameAfter(15);
        EXPECT_EQ(under->IsNameTagAttached(), c.shown) << c.what;
        EXPECT_FALSE((c.underOwn ? other : own)->IsNameTagAttached()) << c.what;
        game->RemoveEntity(own.get());
        game->RemoveEntity(other.get());
    }
    game->showNames = true;
    game->dedicated = true;
}

// Catches a client that does not join a deathmatch when its loading ends, joins twice (the
// second join of the same side kills), or joins a team game without choosing a side.
TEST_F(MatchTest, ADeathmatchIsJoinedOnceWhenLoadingEnds)
{
    struct Case { int mode; int players; };
    const Case cases[] = {{DM, 1}, {TDM, 0}, {CTF, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(game->SetMap(c.mode == CTF ? "ctf-ruins" : "dm-ship"));
        game->SetGameMode(c.mode);
        game->dedicated = false;   // the client's loading queue; nothing here draws
        game->shadowType = SHADOW_NONE;
        game->SetGameState(PLAY);
        game->userInterface->BeginConsoleCapture();
        for (int i = 0; i < 10 && !game->GetLoadSteps().empty(); ++i)
            FrameAfter(15);
        EXPECT_TRUE(game->GetLoadSteps().empty());
        const std::vector<std::string> lines = game->userInterface->EndConsoleCapture();
        EXPECT_EQ(game->CountPlayers(NONE), c.players);
        if (c.players == 1)
        {
            const boost::shared_ptr<CPlayer> own = game->GetLocalPlayer().lock();
            ASSERT_TRUE(own);
            EXPECT_EQ(own->team, NEUTRAL);
            EXPECT_GT(own->health, 0);
            EXPECT_EQ(own->deaths, 0);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(" joined the "), std::string::npos) << lines[0];
        }
        game->dedicated = true;
        game->SetGameState(MAIN_MENU);
    }
}
