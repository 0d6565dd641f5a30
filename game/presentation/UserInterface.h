// Owner of the console's line store, the chat, the HUD and the menu steps.
#pragma once

#include "app/GameEnums.h"

#include <OgreLog.h>
#include "app/ManagerSingleton.h"


#include <deque>
#include <string>
#include <vector>

// Created by CGame at start-up after the network objects, before CRocketInterface.
// Every subsystem prints to the console through AppendConsole, which logs to the
// in-memory log "Console.log"; this object listens to that log and keeps the lines.
class CPlayer;

class CUserInterface : public Ogre::LogListener, public ManagerSingleton<CUserInterface>
{
public:
    CUserInterface();
    ~CUserInterface() override;

    // One console line; important lines are logged at the critical level.
    void AppendConsole(const std::string& text, bool important = false);
    // Each line through AppendConsole with the same flag, in order.
    void PrintConsoleLines(const std::vector<std::string>& lines, bool important = false);
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel lml, bool maskDebug,
                       const Ogre::String& logName, bool& skipThisMessage) override;

    void BeginConsoleCapture();
    std::vector<std::string> EndConsoleCapture();

    const std::deque<std::string>& GetConsoleText() const { return consoleLines; }
    const std::deque<std::string>& GetConsoleHistory() const { return consoleHistory; }

    // "ctf", "dm" and "tdm" in any letter case; false and out untouched otherwise.
    static bool ParseGameMode(const std::string& text, GAME_MODE& out);
    static std::string GetGameModeName(int mode);
    static std::string GetTeamName(int team);
    // Colour-code index of a player's name: the team's colour in team games, the nearest code
    // to the player's hue otherwise.
    static int GetPlayerColorIndex(const CPlayer* player);

    void Update(float dt);
    void UpdateHud();
    void OnGameStateChanged();
    void ShowSelectTeam();
    void ShowLightmapsPopup();

    int waitForKeyPress = -1;
    int maxConsoleLines = 100;
    int maxConsoleHistory = 100;
    bool showNetworkMessages = false;

private:
    std::deque<std::string> consoleLines;     // oldest first, colour codes removed
    std::deque<std::string> consoleHistory;   // typed lines, newest first
    Ogre::Log* consoleLog = nullptr;
    std::vector<std::string> capturedLines;
    bool capturing = false;
    bool ownsLogManager = false;
    bool terminalOutput = false;   // the dedicated server: console lines go to standard output
};

// "^" followed by the digit of the index.
std::string MakeColorCode(int index);
// The text without "^" + digit (0..8) colour codes.
std::string StripColorCodes(const std::string& text);
// One console line on standard output: colour codes removed, control characters as '?'.
void WriteTerminalLine(const std::string& text);
