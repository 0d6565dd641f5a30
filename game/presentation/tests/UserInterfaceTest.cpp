// The console's line store: lines kept from "Console.log", their limit, levels and capture.
#include "network/Network.h"
#include "presentation/UserInterface.h"

#include <OgreLogManager.h>

#include <gtest/gtest.h>

// Checks the console text that CUserInterface stores, and the helpers that parse and name modes,
// teams and colour codes. Lines come in through AppendConsole, PrintConsoleLines or an Ogre log,
// lose their colour codes and are read back with GetConsoleText. Each test builds its own
// interface and expects it to start with no lines.
TEST(UserInterfaceConsole, LinesArriveThroughTheConsoleLog)
{
    CUserInterface ui;
    ui.AppendConsole("^2red^0 text");
    ui.AppendConsole("alarm", true);
    ui.PrintConsoleLines({"one", "two"});
    Ogre::LogManager::getSingleton().getLog("Console.log")->logMessage("quiet", Ogre::LML_TRIVIAL);
    const std::deque<std::string> expected{"red text", "alarm", "one", "two"};
    EXPECT_EQ(ui.GetConsoleText(), expected);
}

TEST(UserInterfaceConsole, TheHundredAndFirstLineDropsTheFirst)
{
    CUserInterface ui;
    for (int i = 0; i < 101; ++i)
        ui.AppendConsole("line " + std::to_string(i));
    ASSERT_EQ(ui.GetConsoleText().size(), 100u);
    EXPECT_EQ(ui.GetConsoleText().front(), "line 1");
    EXPECT_EQ(ui.GetConsoleText().back(), "line 100");
}

TEST(UserInterfaceConsole, CaptureCollectsOnlyWhileRunning)
{
    CUserInterface ui;
    ui.AppendConsole("before");
    ui.BeginConsoleCapture();
    ui.AppendConsole("a");
    ui.AppendConsole("b", true);
    EXPECT_EQ(ui.EndConsoleCapture(), (std::vector<std::string>{"a", "b"}));
    ui.AppendConsole("after");
    // The second capture must start empty: neither "a" and "b" from the first nor "after", added
    // between the two, may appear.
    ui.BeginConsoleCapture();
    EXPECT_TRUE(ui.EndConsoleCapture().empty());
}

TEST(UserInterfaceConsole, GameModeAndTeamTexts)
{
    struct Case { const char* text; bool ok; GAME_MODE mode; };
    // Case does not matter, but the whole text must match: the trailing space in "tdm " is enough
    // to refuse it. After a refusal mode must still be CTF, its starting value.
    const Case cases[] = {{"ctf", true, CTF}, {"DM", true, DM}, {"Tdm", true, TDM},
                          {"tdm ", false, CTF}, {"", false, CTF}, {"deathmatch", false, CTF}};
    for (const Case& c : cases)
    {
        GAME_MODE mode = CTF;
        EXPECT_EQ(CUserInterface::ParseGameMode(c.text, mode), c.ok) << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
    }
    EXPECT_EQ(CUserInterface::GetGameModeName(TDM), "tdm");
    EXPECT_EQ(CUserInterface::GetGameModeName(5), "");
    EXPECT_EQ(CUserInterface::GetTeamName(RED), "^2red team^0");
    EXPECT_EQ(CUserInterface::GetTeamName(9), "^1default^0");
    // Only the ^1 goes: ^9 is no colour code, the first of two carets is plain text, and so is a
    // caret at the end.
    EXPECT_EQ(StripColorCodes("^9a^^1b^"), "^9a^b^");
}

TEST(UserInterfaceConsole, NetworkMessagesReachTheConsoleOnlyWhileShown)
{
    // The interface is declared before the network because locals are destroyed in reverse order,
    // and the last step needs the network to go first.
    CUserInterface ui;
    CNetwork network;
    Ogre::Log* log = network.GetNetworkLog();
    ASSERT_NE(log, nullptr);
    std::vector<std::string> on{"show_network_messages", "1"};
    std::vector<std::string> off{"show_network_messages", "no"};
    log->logMessage("before");
    EXPECT_TRUE(ui.ConsoleSetShowNetworkMessages(on));
    EXPECT_TRUE(ui.ConsoleSetShowNetworkMessages(on));   // already on: registered once
    log->logMessage("^3while");
    EXPECT_TRUE(ui.ConsoleSetShowNetworkMessages(off));
    log->logMessage("after");
    EXPECT_EQ(ui.GetConsoleText(), std::deque<std::string>{"while"});
    EXPECT_FALSE(ui.showNetworkMessages);
    // Left on: the network and its log go first, as at shutdown, and the interface's
    // destructor leaves the gone log alone.
    EXPECT_TRUE(ui.ConsoleSetShowNetworkMessages(on));
}
