// The chat on a headless client game run frame by frame: lines from players and from the
// console log, the typing line and its byte rules, the overlay's layout, limits and ageing,
// name colours and the match clock.
#include "HeadlessGame.h"

#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/UserInterface.h"

#include <OgreLogManager.h>
#include <OgreMeshManager.h>
#include <OgreTextureManager.h>
#include <OgreOverlay.h>
#include <OgreOverlayContainer.h>
#include <OgreOverlayManager.h>
#include <OgreOverlaySystem.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
const int kEscape = 1, kBack = 14, kTab = 15, kReturn = 28, kNumpadEnter = 156, kKeyA = 30;

// Counts what the network would have sent.
struct SentLog : NetworkListener
{
    void OnNotify(const std::string& what, CPlayer*, int value) override { sent.push_back(what + " " + std::to_string(value)); }
    std::vector<std::string> sent;
};

class ChatTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        game->dedicated = false;   // the client's frame; nothing here draws
        ui = game->userInterface.get();
        // The HUD overlay the chat lives in, and the clock caption the frame writes.
        if (!Ogre::OverlayManager::getSingletonPtr())
            overlaySystem.reset(new Ogre::OverlaySystem());
        Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
        if (!overlays.getByName("HUD"))
            overlays.create("HUD");
        if (!overlays.hasOverlayElement("TimeLeft/Text"))
            overlays.getByName("HUD")->add2D(static_cast<Ogre::OverlayContainer*>(
                overlays.createOverlayElement("Panel", "TimeLeft/Text")));
        game->network->listener = &sent;
    }
    void TearDown() override
    {
        game->network->listener = nullptr;
        game->dedicated = true;
        overlaySystem.reset();   // before the engine's root
        game.reset();
    }

    boost::shared_ptr<CPlayer> AddPlayer(const std::string& name, int team, int hue)
    {
        auto player = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
        player->SetName(name);
        player->SetTeam(team);
        player->color = hue;
        return player;
    }

    // Plays one key as typed into the chat; true when the chat took it.
    bool Key(int key, unsigned int character = 0) { return ui->OnKeyPressed(key, character); }
    void Type(const std::string& text)
    {
        for (const char c : text)
            Key(kKeyA, static_cast<unsigned char>(c));
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        for (const CHAT_LINE& line : ui->GetChatLayout())
            captions.push_back(line.caption);
        return captions;
    }
    // The console lines printed since the last call.
    std::vector<std::string> Printed()
    {
        std::vector<std::string> lines = ui->EndConsoleCapture();
        ui->BeginConsoleCapture();
        return lines;
    }

    std::unique_ptr<Ogre::OverlaySystem> overlaySystem;
    CUserInterface* ui = nullptr;
    SentLog sent;
};
}

// Catches a trivial engine line in the console, a critical one missing from the chat or kept
// with its colour codes in the console, and an ordinary line shown in the chat.
TEST_F(ChatTest, CriticalLinesAlsoBecomeSystemLinesOfTheChat)
{
    Ogre::Log* log = Ogre::LogManager::getSingleton().getLog("Console.log");
    const size_t before = ui->GetConsoleText().size();
    log->logMessage("^2quiet", Ogre::LML_TRIVIAL);
    ui->AppendConsole("^3plain");
    ui->AppendConsole("^2Server ^0going down", true);
    ASSERT_EQ(ui->GetConsoleText().size(), before + 2);
    EXPECT_EQ(ui->GetConsoleText()[before], "plain");
    EXPECT_EQ(ui->GetConsoleText()[before + 1], "Server going down");
    ASSERT_EQ(ui->GetChatMessages().size(), 1u);
    EXPECT_TRUE(ui->GetChatMessages().front().systemLine);
    EXPECT_EQ(Captions(), std::vector<std::string>{"^1^2Server ^0going down"});
    // Peers' bytes: control characters never break a line of the overlay.
    ui->AddChatMessage("A\tB", "one\ntwo\r", nullptr, false);
    EXPECT_EQ(Captions().back(), "^1A B: one two ");
}

// Catches a dedicated server that keeps chat lines nothing ever ages or shows.
TEST_F(ChatTest, TheDedicatedServerOnlyPrintsChatLines)
{
    game->dedicated = true;
    ui->BeginConsoleCapture();
    for (int i = 0; i < 20; ++i)
        ui->AddChatMessage("Admin", "restart soon", nullptr, false);
    ui->AppendConsole("alarm", true);
    EXPECT_EQ(ui->EndConsoleCapture().size(), 21u);
    EXPECT_TRUE(ui->GetChatMessages().empty());
    game->dedicated = false;
}

// Catches a team line leaking to the other team or to a game without a local player, and a
// team line of the own team that loses its " (TEAM)" mark.
TEST_F(ChatTest, TeamLinesReachOnlyTheSendersTeam)
{
    game->SetGameMode(TDM);
    struct Case { int localTeam; int senderTeam; bool haveLocal; bool shown; };
    const Case cases[] = {{RED, BLUE, true, false}, {RED, RED, true, true}, {BLUE, BLUE, true, true},
                          {RED, RED, false, false}, {NONE, -1, true, true}, {RED, -1, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.localTeam << " " << c.senderTeam << " " << c.haveLocal);
        auto local = AddPlayer("Me", c.localTeam, 0);
        game->SetLocalPlayer(c.haveLocal ? local : boost::shared_ptr<CPlayer>());
        auto sender = c.senderTeam < 0 ? boost::shared_ptr<CPlayer>() : AddPlayer("Them", c.senderTeam, 0);
        const size_t lines = ui->GetChatMessages().size();
        ui->BeginConsoleCapture();
        ui->AddChatMessage("Them", "go left", sender.get(), true);
        const std::vector<std::string> printed = ui->EndConsoleCapture();
        EXPECT_EQ(ui->GetChatMessages().size(), lines + (c.shown ? 1 : 0));
        EXPECT_EQ(printed, c.shown ? std::vector<std::string>{"Them (TEAM): go left"} : std::vector<std::string>{});
        if (c.shown)
            EXPECT_EQ(Captions().back(), MakeColorCode(ui->GetChatMessages().back().colorIndex) + "Them (TEAM): go left");
        game->RemoveEntity(local.get());
        if (sender)
            game->RemoveEntity(sender.get());
        FrameAfter(16);
    }
}

// Catches colour codes typed into the chat, a Back that breaks on an empty input, control
// characters and code points beyond a byte cut into the text, and keys the open chat lets through.
TEST_F(ChatTest, TypingKeepsBytesAndNeverAColourCode)
{
    struct Stroke { int key; unsigned int character; };
    struct Case { const char* name; std::vector<Stroke> strokes; std::string input; };
    const Case cases[] = {
        {"caret and digit", {{kKeyA, '^'}, {kKeyA, '3'}}, ""},
        {"caret and letter", {{kKeyA, '^'}, {kKeyA, 'x'}}, "^x"},
        {"double caret", {{kKeyA, '^'}, {kKeyA, '^'}, {kKeyA, '3'}}, "^"},
        {"back on empty", {{kBack, 0}, {kBack, 0}}, ""},
        {"back", {{kKeyA, 'a'}, {kKeyA, 'b'}, {kBack, 8}}, "a"},
        {"e acute", {{kKeyA, 0xE9}}, "\xE9"},
        {"y diaeresis", {{kKeyA, 0xFF}}, "\xFF"},
        {"beyond a byte", {{kKeyA, 0x4E2D}, {kKeyA, 0x1F600}, {kKeyA, 0x100}}, ""},
        {"tab, nul, escape char, delete", {{kTab, 9}, {kKeyA, 0}, {kKeyA, 27}, {kKeyA, 127}}, "\x7f"},
        {"space", {{kKeyA, ' '}}, " "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui->StartChat(false);
        for (const Stroke& s : c.strokes)
            EXPECT_TRUE(Key(s.key, s.character));
        EXPECT_EQ(ui->GetChatInput(), c.input);
        EXPECT_EQ(ui->GetChatState(), CUserInterface::SAY);
        EXPECT_EQ(Captions().back(), "^1Say: " + c.input + "_");
        EXPECT_TRUE(Key(kEscape));
        EXPECT_EQ(ui->GetChatInput(), "");
        EXPECT_TRUE(ui->GetChatMessages().empty()) << "Escape sends nothing";
        FrameAfter(16);
    }
    // A closed chat takes no key.
    EXPECT_FALSE(Key(kKeyA, 'a'));
    EXPECT_FALSE(Key(kReturn));
}

// Catches a team input in deathmatch, a Say that reopens the input in the frame Return closed
// it, and a line that Return does not send.
TEST_F(ChatTest, ReturnSendsAndSayWaitsForTheNextFrame)
{
    game->SetPlayerName("Player", false);
    struct Case { int mode; bool team; CUserInterface::CHAT_STATE state; const char* typing; };
    const Case cases[] = {{DM, true, CUserInterface::SAY, "Say"}, {DM, false, CUserInterface::SAY, "Say"},
                          {TDM, true, CUserInterface::SAY_TEAM, "Say team"}, {CTF, false, CUserInterface::SAY, "Say"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.team);
        game->SetGameMode(c.mode);
        auto local = AddPlayer("Player", RED, 0);
        game->SetLocalPlayer(local);
        sent.sent.clear();
        ui->StartChat(c.team);
        EXPECT_EQ(ui->GetChatState(), c.state);
        EXPECT_EQ(Captions().back(), std::string("^1") + c.typing + ": _");
        Type("hello");
        EXPECT_TRUE(Key(c.mode == CTF ? kNumpadEnter : kReturn));
        EXPECT_EQ(ui->GetChatState(), CUserInterface::JUST_CLOSED);
        ui->StartChat(false);   // Return is also Say: the same frame leaves it closed
        EXPECT_EQ(ui->GetChatState(), CUserInterface::JUST_CLOSED);
        ASSERT_FALSE(ui->GetChatMessages().empty());
        const CHAT_MESSAGE& line = ui->GetChatMessages().back();
        EXPECT_EQ(line.name, "Player");
        EXPECT_EQ(line.text, "hello");
        EXPECT_EQ(line.teamOnly, c.state == CUserInterface::SAY_TEAM);
        const std::string teamFlag = c.state == CUserInterface::SAY_TEAM ? "1" : "0";
        EXPECT_EQ(sent.sent, (std::vector<std::string>{"ShowChatIcon 1", "ShowChatIcon 0", "ChatMessage " + teamFlag}));
        FrameAfter(16);
        EXPECT_EQ(ui->GetChatState(), CUserInterface::CLOSED);
        ui->StartChat(false);
        EXPECT_EQ(ui->GetChatState(), CUserInterface::SAY);
        // Return on an empty input closes without a line.
        const size_t lines = ui->GetChatMessages().size();
        EXPECT_TRUE(Key(kReturn));
        EXPECT_EQ(ui->GetChatMessages().size(), lines);
        game->RemoveEntity(local.get());
        FrameAfter(16);
    }
}

// Catches a limit applied at once instead of at the next frame, lines that never expire or
// expire early, and a layout left stale after lines go.
TEST_F(ChatTest, LinesGoAtTheNextFrameAndAfterTenSeconds)
{
    for (int i = 1; i <= 9; ++i)
        ui->AddChatMessage("P", "line " + std::to_string(i), nullptr, false);
    EXPECT_EQ(ui->GetChatMessages().size(), 9u);
    EXPECT_EQ(ui->GetChatLayout().size(), 9u);
    FrameAfter(16);
    ASSERT_EQ(ui->GetChatMessages().size(), 8u);
    EXPECT_EQ(ui->GetChatMessages().front().text, "line 2");
    EXPECT_EQ(ui->GetChatLayout().size(), 8u);

    ui->AddChatMessage("P", "late", nullptr, false);   // 0.016 s younger than the others
    FrameAfter(4000);
    FrameAfter(5984);   // the first lines are exactly 10 s old: still there
    EXPECT_EQ(ui->GetChatMessages().size(), 8u);
    FrameAfter(8);
    ASSERT_EQ(ui->GetChatMessages().size(), 1u);
    EXPECT_EQ(ui->GetChatMessages().front().text, "late");
    EXPECT_EQ(ui->GetChatLayout().size(), 1u);
    FrameAfter(16);
    EXPECT_TRUE(ui->GetChatMessages().empty());
    EXPECT_TRUE(ui->GetChatLayout().empty());
    Ogre::OverlayContainer* panel = Ogre::OverlayManager::getSingleton().getByName("HUD")->getChild("SayText");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
}

// Catches system lines below chat lines, a missing gap between the two kinds, a typing line
// that is not last, and overlay elements that do not follow the laid-out lines.
TEST_F(ChatTest, SystemLinesSitAboveTheChatWithAGap)
{
    ui->AppendConsole("first notice", true);
    FrameAfter(500);
    ui->AddChatMessage("Ann", "hi", nullptr, false);
    ui->AppendConsole("second notice", true);
    const std::vector<CHAT_LINE>& layout = ui->GetChatLayout();
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(layout[0].caption, "^1first notice");
    EXPECT_EQ(layout[1].caption, "^1second notice");
    EXPECT_EQ(layout[2].caption, "^1Ann: hi");
    EXPECT_FLOAT_EQ(layout[0].top, -10.0f);
    EXPECT_FLOAT_EQ(layout[1].top, 8.0f);
    EXPECT_FLOAT_EQ(layout[2].top, 44.0f);

    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    Ogre::OverlayContainer* panel = overlays.getByName("HUD")->getChild("SayText");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FLOAT_EQ(panel->getLeft(), 5.0f);
    EXPECT_FLOAT_EQ(panel->getTop(), -118.0f - 18.0f * 3);
    EXPECT_FLOAT_EQ(panel->getHeight(), 18.0f * 3 + 10.0f);
    // Each line's text sits on its strip; the strip reaches past the text on every side.
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = "SayText/" + std::to_string(i);
        Ogre::OverlayElement* strip = panel->getChild(name);
        ASSERT_NE(strip, nullptr);
        ASSERT_TRUE(strip->isContainer());
        Ogre::OverlayElement* line = static_cast<Ogre::OverlayContainer*>(strip)->getChild(name + "/Text");
        ASSERT_NE(line, nullptr);
        EXPECT_FLOAT_EQ(strip->getTop() + line->getTop(), layout[i].top);
        EXPECT_FLOAT_EQ(strip->getLeft() + line->getLeft(), 10.0f);
        EXPECT_LT(strip->getTop(), layout[i].top);
        EXPECT_GT(strip->getTop() + strip->getHeight(), layout[i].top + 15.0f);
        EXPECT_LT(strip->getLeft(), 10.0f);
    }
    EXPECT_FALSE(overlays.hasOverlayElement("SayText/3"));

    // The typing line goes below the chat lines.
    ui->StartChat(false);
    Type("x");
    ASSERT_EQ(layout.size(), 4u);
    EXPECT_EQ(layout[3].caption, "^1Say: x_");
    EXPECT_FLOAT_EQ(layout[3].top, 62.0f);
    EXPECT_TRUE(overlays.hasOverlayElement("SayText/3"));
}

// Catches a name colour taken from the hue in team games, from the team in deathmatch, or off
// by one at a hue bound.
TEST_F(ChatTest, NameColoursComeFromTheHueOrTheTeam)
{
    struct Case { int mode; int team; int hue; int index; };
    const Case cases[] = {
        {DM, NEUTRAL, 0, 2}, {DM, NEUTRAL, 14, 2}, {DM, NEUTRAL, 15, 5}, {DM, NEUTRAL, 44, 5},
        {DM, NEUTRAL, 45, 6}, {DM, NEUTRAL, 89, 6}, {DM, NEUTRAL, 90, 4}, {DM, NEUTRAL, 149, 4},
        {DM, NEUTRAL, 150, 7}, {DM, NEUTRAL, 209, 7}, {DM, NEUTRAL, 210, 3}, {DM, NEUTRAL, 269, 3},
        {DM, NEUTRAL, 270, 8}, {DM, NEUTRAL, 329, 8}, {DM, NEUTRAL, 330, 2}, {DM, NEUTRAL, 359, 2},
        {DM, BLUE, 120, 4}, {DM, RED, 240, 3},
        {TDM, BLUE, 0, 3}, {TDM, RED, 240, 2}, {CTF, BLUE, 0, 3}, {CTF, NEUTRAL, 120, 1}, {TDM, NONE, 120, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " team " << c.team << " hue " << c.hue);
        game->SetGameMode(c.mode);
        auto player = AddPlayer("P", c.team, c.hue);
        EXPECT_EQ(CUserInterface::GetPlayerColorIndex(player.get()), c.index);
        game->RemoveEntity(player.get());
    }
    EXPECT_EQ(CUserInterface::GetPlayerColorIndex(nullptr), 1);
}

// Catches a clock rounded instead of truncated, hours folded into minutes, or a caption the
// frame does not refresh.
TEST_F(ChatTest, TheClockReadsMinutesAndSeconds)
{
    struct Case { float seconds; const char* text; };
    const Case cases[] = {{0.4f, "00:00"}, {59.99f, "00:59"}, {65.9f, "01:05"}, {3600.0f, "60:00"},
                          {6000.5f, "100:00"}, {-3.0f, "00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(CUserInterface::GetClockText(c.seconds), c.text) << c.seconds;

    game->gameTimeOffset = 65.9f - game->gameTime;
    FrameAfter(0);
    EXPECT_EQ(std::string(Ogre::OverlayManager::getSingleton().getOverlayElement("TimeLeft/Text")->getCaption()), "01:05");
}

// Catches a console switch that does not show the overlay, captions out of their format, or
// captions written while the overlay is hidden.
TEST_F(ChatTest, MemoryUsageShowsItsThreeCaptions)
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    Ogre::Overlay* overlay = overlays.create("MemoryUsage");
    const char* const names[] = {"MemoryUsage/Texture", "MemoryUsage/Mesh", "MemoryUsage/BatchCount"};
    for (const char* name : names)
        overlay->add2D(static_cast<Ogre::OverlayContainer*>(overlays.createOverlayElement("Panel", name)));
    auto caption = [&](int i) { return std::string(overlays.getOverlayElement(names[i])->getCaption()); };

    ui->ParseConsoleInput("show_memory_usage 1");
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(ui->IsMemoryUsageShown());
    FrameAfter(16);
    const size_t textures = Ogre::TextureManager::getSingleton().getMemoryUsage() >> 10;
    const size_t meshes = Ogre::MeshManager::getSingleton().getMemoryUsage() >> 10;
    EXPECT_EQ(caption(0), "Texture usage: " + std::to_string(textures) + "kb");
    EXPECT_EQ(caption(1), "Mesh usage: " + std::to_string(meshes) + "kb");
    EXPECT_EQ(caption(2), "Batch count: 0");   // no window draws here

    ui->ParseConsoleInput("show_memory_usage 0");
    EXPECT_FALSE(overlay->isVisible());
    for (const char* name : names)
        overlays.getOverlayElement(name)->setCaption("");
    FrameAfter(16);
    EXPECT_EQ(caption(0), "");

    // The other two switch their overlays; a missing overlay is no fault.
    Ogre::Overlay* stats = overlays.create("NetStats");
    ui->ParseConsoleInput("show_net_stats 1");
    EXPECT_TRUE(stats->isVisible());
    EXPECT_TRUE(ui->IsNetStatsShown());
    ui->ParseConsoleInput("show_net_graph 1");
    EXPECT_TRUE(ui->IsNetGraphShown());
    ui->ParseConsoleInput("show_net_stats 0");
    EXPECT_FALSE(stats->isVisible());
    overlays.destroy("MemoryUsage");
    overlays.destroy("NetStats");
}
