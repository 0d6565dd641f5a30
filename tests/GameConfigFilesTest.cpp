// "user.cfg" and "server.cfg" as a player or an admin edits them: flags that take only 0 and
// 1, and files written in a fixed order that read back to the same settings.
#include "HeadlessGame.h"
#include "ProbeEntity.h"

#include "gameplay/GameMode.h"
#include "network/Network.h"
#include "presentation/CompositorEffects.h"
#include "presentation/Input.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A client's settings on the headless game: user settings are the client's.
class ConfigTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        game->dedicated = false;
    }
    void TearDown() override
    {
        game->dedicated = true;
        GameTest::TearDown();
    }
    void LoadUser(const std::string& general)
    {
        std::ofstream(dir.File("user.cfg")) << "[General]\n" << general << "\n";
        game->LoadUserConfig();
    }
};

struct Flag
{
    const char* key;
    std::function<bool(CGame&)> get;
    std::function<void(CGame&, bool)> set;
};

const std::vector<Flag>& UserFlags()
{
    static const std::vector<Flag> flags = {
        {"InvertMouse", [](CGame& g) { return g.input->invertMouse; }, [](CGame& g, bool v) { g.input->invertMouse = v; }},
        {"BloodFree", [](CGame& g) { return g.noBlood; }, [](CGame& g, bool v) { g.noBlood = v; }},
        {"AutoSwitch", [](CGame& g) { return g.autoSwitch; }, [](CGame& g, bool v) { g.autoSwitch = v; }},
        {"ShowNames", [](CGame& g) { return g.showNames; }, [](CGame& g, bool v) { g.showNames = v; }},
        {"BasicFlash", [](CGame& g) { return g.compositorEffects->GetBasicFlash(); },
         [](CGame& g, bool v) { g.compositorEffects->SetBasicFlash(v); }},
    };
    return flags;
}
}

// Catches a flag reader that takes any non-zero number as true, or a number it cannot take
// as false: only the integers 0 and 1 count, anything else keeps the setting in force.
TEST_F(ConfigTest, UserFlagsTakeOnlyZeroOrOne)
{
    struct Value { const char* text; int reads; };   // -1: not a flag, the setting stays
    const Value values[] = {{"0", 0},  {"1", 1},     {"01", 1},   {"+1", 1},  {"-0", 0},  {"2", -1},
                            {"-1", -1}, {"10", -1},  {"true", -1}, {"1.0", -1}, {"", -1}, {"1 1", -1}};
    for (const Flag& flag : UserFlags())
        for (const bool before : {false, true})
            for (const Value& v : values)
            {
                flag.set(*game, before);
                LoadUser(std::string(flag.key) + "=" + v.text);
                const bool expected = v.reads < 0 ? before : v.reads == 1;
                EXPECT_EQ(flag.get(*game), expected) << flag.key << "=" << v.text << " over " << before;
            }

    // ShowFPS is not kept: anything but a flag means hidden.
    for (const Value& v : values)
    {
        game->SetShowFPS(true);
        LoadUser(std::string("ShowFPS=") + v.text);
        EXPECT_EQ(game->GetShowFPS(), v.reads == 1) << "ShowFPS=" << v.text;
    }
}

TEST_F(ConfigTest, ServerFriendlyFireTakesOnlyZeroOrOne)
{
    struct Case { const char* text; bool before; bool expected; };
    const Case cases[] = {{"1", false, true}, {"0", true, false},  {"2", false, false}, {"2", true, true},
                          {"-1", true, true}, {"-1", false, false}, {"yes", true, true}};
    for (const Case& c : cases)
    {
        std::ofstream(dir.File("server.cfg")) << "[Gameplay]\nFriendlyFire=" << c.text << "\n";
        game->friendlyFire = c.before;
        game->LoadServerConfig();
        EXPECT_EQ(game->friendlyFire, c.expected) << c.text << " over " << c.before;
    }
}

// Catches a missing key read with a built-in default where the setting in force must stay,
// or the other way round: Color and ShowFPS start over, everything else is kept.
TEST_F(ConfigTest, KeysMissingFromUserCfg)
{
    game->SetPlayerColor(77);
    game->SetShowFPS(true);
    game->input->mouseSensitivity = 1.75f;
    game->input->inEyesSensitivity = 0.25f;
    game->SetShadowType(SHADOW_DYNAMIC);
    game->maxDecals = 42;
    for (const Flag& flag : UserFlags())
        flag.set(*game, !flag.get(*game));
    std::vector<bool> flags;
    for (const Flag& flag : UserFlags())
        flags.push_back(flag.get(*game));

    LoadUser("");
    EXPECT_EQ(game->playerColor, 0);
    EXPECT_FALSE(game->GetShowFPS());
    EXPECT_FLOAT_EQ(game->input->mouseSensitivity, 1.75f);
    EXPECT_FLOAT_EQ(game->input->inEyesSensitivity, 0.25f);
    EXPECT_EQ(game->shadowType, SHADOW_DYNAMIC);
    EXPECT_EQ(game->maxDecals, 42);
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(UserFlags()[i].get(*game), flags[i]) << UserFlags()[i].key;
}

// Catches a missing server setting read with a built-in default where the setting in force
// must stay, or the other way round.
TEST_F(ConfigTest, KeysMissingFromServerCfg)
{
    game->timeLimit = 3;
    game->friendlyFire = true;
    game->dmFragLimit = 4;
    game->tdmFragLimit = 5;
    game->captureLimit = 6;
    game->SetGameMode(CTF);
    game->network->SetServerName("Old");
    game->network->SetPassword("old");
    game->network->SetRconPassword("older");
    game->network->SetMaxPlayers(12);
    ASSERT_TRUE(game->world->SetTheme("Jungle"));
    std::ofstream(dir.File("server.cfg")) << "[General]\n";
    game->LoadServerConfig();
    EXPECT_EQ(game->timeLimit, 3);
    EXPECT_TRUE(game->friendlyFire);
    EXPECT_EQ(game->dmFragLimit, 4);
    EXPECT_EQ(game->tdmFragLimit, 5);
    EXPECT_EQ(game->captureLimit, 6);
    EXPECT_EQ(game->network->GetMaxPlayers(), 12);
    EXPECT_EQ(game->GetGameMode()->GetGameModeType(), DM);   // "dm" when not given
    EXPECT_EQ(game->network->GetServerName(), "");
    EXPECT_EQ(game->network->GetPassword(), "");
    EXPECT_EQ(game->network->GetRconPassword(), "");
    EXPECT_EQ(game->world->GetSelectedThemeName(), "Desert");
}

// Catches a section or key written under another name, a setting written from the wrong
// member, or the lines out of their fixed order.
TEST_F(ConfigTest, ServerConfigIsWrittenInItsFixedOrder)
{
    std::ofstream(dir.File("server.cfg"))
        << "# comment\n[General]\nServerName=Arena\nMaxPlayers=6\nPassword=pw\nRconPassword=rc\nExtra=1\n"
           "[World]\nTheme=Jungle\n[Gameplay]\nGameMode=tdm\nTimeLimit=12\nFriendlyFire=1\n"
           "[DM]\nFragLimit=7\n[TDM]\nFragLimit=77\n[CTF]\nCaptureLimit=3\n"
           "[MapCycle]\nMap=dm-ship\nMap=ctf-ruins\nMap=dm-tikra\n";
    game->world->ClearMapCycle();
    game->LoadServerConfig();
    EXPECT_EQ(game->world->GetSelectedThemeName(), "Jungle");
    EXPECT_EQ(game->world->GetMapCycle(), (std::vector<std::string>{"dm-ship", "ctf-ruins", "dm-tikra"}));
    game->SaveServerConfig();
    EXPECT_EQ(ReadFile(dir.File("server.cfg")),
              "[General]\nServerName=Arena\nMaxPlayers=6\nPassword=pw\nRconPassword=rc\n"
              "[World]\nTheme=Jungle\n[Gameplay]\nGameMode=tdm\nTimeLimit=12\nFriendlyFire=1\n"
              "[DM]\nFragLimit=7\n[TDM]\nFragLimit=77\n[CTF]\nCaptureLimit=3\n"
              "[MapCycle]\nMap=dm-ship\nMap=ctf-ruins\nMap=dm-tikra\n");
}

// Each game mode reads back as itself; a mode the parser does not know keeps the mode.
TEST_F(ConfigTest, GameModeRoundTrip)
{
    struct Case { int mode; const char* text; };
    const Case cases[] = {{CTF, "ctf"}, {DM, "dm"}, {TDM, "tdm"}};
    for (const Case& c : cases)
    {
        game->SetGameMode(c.mode);
        game->SaveServerConfig();
        EXPECT_NE(ReadFile(dir.File("server.cfg")).find(std::string("\nGameMode=") + c.text + "\n"), std::string::npos);
        game->SetGameMode(c.mode == DM ? CTF : DM);
        game->LoadServerConfig();
        EXPECT_EQ(game->GetGameMode()->GetGameModeType(), c.mode) << c.text;
    }
    for (const char* text : {"ffa", "", "ctf2", "d m"})
    {
        std::ofstream(dir.File("server.cfg")) << "[Gameplay]\nGameMode=" << text << "\n";
        game->SetGameMode(TDM);
        game->LoadServerConfig();
        EXPECT_EQ(game->GetGameMode()->GetGameModeType(), TDM) << text;
    }
}

// Catches a user setting written under another key or from another member, or read into
// the wrong one.
TEST_F(ConfigTest, UserConfigIsWrittenInItsFixedOrderAndReadsBack)
{
    // No [Keys] in the file: the default bindings, of which only the mouse's and the wheel's have
    // names without a keyboard.
    const std::string keys = "[Keys]\nJump=Mouse2\nFire=Mouse1\nAltFire=Mouse3\nNextWeapon=WheelDown\nPrevWeapon=WheelUp\n";
    LoadUser("Name=^1Red\nColor=200\nMouseSensitivity=1.25\nLookSensitivity=0.5\nInvertMouse=1\nShowFPS=1\n"
             "ShadowType=2\nBloodFree=1\nAutoSwitch=1\nShowNames=0\nBasicFlash=1\nMaxDecals=12\n");
    game->SaveUserConfig();
    EXPECT_EQ(ReadFile(dir.File("user.cfg")),
              "[General]\nName=^1Red\nColor=200\nMouseSensitivity=1.25\nLookSensitivity=0.5\nInvertMouse=1\n"
              "ShowFPS=1\nShadowType=2\nBloodFree=1\nAutoSwitch=1\nShowNames=0\nBasicFlash=1\nMaxDecals=12\n" + keys);

    LoadUser("Name=Blue\nColor=0\nMouseSensitivity=3\nLookSensitivity=2\nInvertMouse=0\nShowFPS=0\n"
             "ShadowType=0\nBloodFree=0\nAutoSwitch=0\nShowNames=1\nBasicFlash=0\nMaxDecals=0\n");
    game->SaveUserConfig();
    EXPECT_EQ(ReadFile(dir.File("user.cfg")),
              "[General]\nName=Blue\nColor=0\nMouseSensitivity=3\nLookSensitivity=2\nInvertMouse=0\n"
              "ShowFPS=0\nShadowType=0\nBloodFree=0\nAutoSwitch=0\nShowNames=1\nBasicFlash=0\nMaxDecals=0\n" + keys);
    EXPECT_EQ(game->GetPlayerName(), "Blue");
}

namespace
{
// A server that plays on the injected clock and asks to quit after its first steps, with
// settings changed while it ran.
class QuittingGame : public HeadlessGame
{
public:
    void PostInitialise() override
    {
        HeadlessGame::PostInitialise();
        SetClockSource([this] { return now += 15; });
        SetGameState(PLAY);
        auto* quitter = new ProbeEntity();
        quitter->onUpdate = [this, quitter] {
            if (quitter->updates == 3)
                Quit();
        };
        AddEntity(quitter);
        timeLimit = 9;
        world->ClearMapCycle();
        world->AddToMapCycle({"dm-ship"});
    }
    unsigned long now = 0;
};
}

// Catches a quit that loses what the admin changed while the server ran.
TEST(GameConfig, QuittingRewritesServerConfig)
{
    TestRunDirectory dir;
    std::ofstream(dir.File("server.cfg")) << "# kept?\n[Gameplay]\nTimeLimit=20\nUnknown=1\n";
    {
        QuittingGame game;
        game.Go(false);
        EXPECT_TRUE(game.IsQuitRequested());
    }
    const std::string text = ReadFile(dir.File("server.cfg"));
    EXPECT_NE(text.find("\nTimeLimit=9\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[MapCycle]\nMap=dm-ship\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("kept?"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unknown"), std::string::npos) << text;
}
