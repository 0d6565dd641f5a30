// Owner of the console's line store, the chat, the HUD and the menu steps.
#pragma once

#include "app/GameEnums.h"
#include "presentation/ConsoleCommand.h"

#include <OgreLog.h>
#include "app/ManagerSingleton.h"


#include <deque>
#include <string>
#include <vector>

// Created by CGame at start-up after the network objects, before CRocketInterface.
// Every subsystem prints to the console through AppendConsole, which logs to the
// in-memory log "Console.log"; this object listens to that log and keeps the lines.
class CPlayer;
namespace Ogre
{
class Entity;
class RenderTarget;
}

// One line of the chat overlay. Strings are byte strings that may carry "^" + digit colour codes.
struct CHAT_MESSAGE
{
    std::string name;
    std::string text;
    int colorIndex = 1;       // colour code the line starts with
    float age = 0.0f;         // seconds since the line arrived
    bool systemLine = false;  // no sender: the text stands alone
    bool teamOnly = false;
};

// One laid-out line of the chat overlay: its caption and its top inside the chat panel, in pixels.
struct CHAT_LINE
{
    std::string caption;
    float top = 0.0f;
};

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

    // State of the chat input. JUST_CLOSED lasts until the next Update, so that a Say action in
    // the frame whose key closed the input does not open it again.
    enum CHAT_STATE
    {
        CLOSED = 0,
        JUST_CLOSED = 1,
        SAY = 2,
        SAY_TEAM = 3
    };

    // Per rendered frame: chat ageing and limits, the end of JUST_CLOSED, the turning player
    // preview while the settings are open, the diagnostics and the FPS and clock captions.
    void Update(float dt);
    // Opens the chat input (team-only only in team games); nothing in the frame it closed.
    void StartChat(bool teamOnly);
    // Closes the chat input; sends the typed line when asked and there is one.
    void FinishChat(bool send);
    // Keys reach the binding capture and the open chat input before anything else; true when
    // consumed. key is the keyboard's scan code, character the UTF-32 code point typed (0: none).
    bool OnKeyPressed(int key, unsigned int character);
    // Mouse buttons and wheel steps (0 up, 1 down) reach the binding capture first.
    bool OnMouseButtonPressed(int button);
    bool OnMouseWheel(int direction);
    // Rebuilds the chat overlay from the chat lines and the typing line.
    void LayoutChat();
    CHAT_STATE GetChatState() const { return chatState; }
    const std::string& GetChatInput() const { return chatInput; }
    const std::deque<CHAT_MESSAGE>& GetChatMessages() const { return chatMessages; }
    // The chat as last laid out, top line first.
    const std::vector<CHAT_LINE>& GetChatLayout() const { return chatLayout; }
    // The match clock as minutes and seconds, each two digits at least: 65.9 s reads "01:05".
    static std::string GetClockText(float seconds);

    // Shows the HUD only in play once the map has loaded: health with a viewed player, the
    // weapon slots while that player lives and the ammunition while it also holds a weapon
    // (Update keeps these between calls), the flags in capture the flag, the team scores in
    // team deathmatch.
    void UpdateHud();
    void OnGameStateChanged();
    // The two off-screen scenes the documents show: "PreviewBlock" (the editor's block, texture
    // "BlockRttTex") and "TarnPreview" (the player model, texture "TarnRttTex"). Made once, at
    // construction on a client, before the game's scene and the editor look them up.
    void CreatePreviewScene();
    Ogre::RenderTarget* GetBlockPreviewTarget() const { return blockPreviewTarget; }
    Ogre::RenderTarget* GetPlayerPreviewTarget() const { return playerPreviewTarget; }
    Ogre::Entity* GetPlayerPreviewEntity() const { return playerPreviewEntity; }
    void ShowSelectTeam();
    // Asks whether to bake the light maps of the entered map ("lightmaps_popup.rml"). When the
    // document cannot be shown the answer is "generate", given by the Update after the next
    // one; a state change drops it.
    void ShowLightmapsPopup();
    bool IsLightmapsAnswerPending() const { return lightmapsAnswerIn >= 0; }

    int waitForKeyPress = -1;   // action waiting for its next key, button or wheel step; -1 none
    int maxConsoleLines = 100;
    int maxChatMessages = 8;       // lines the chat keeps after each Update
    float chatLifetime = 10.0f;    // seconds a chat line stays
    int maxConsoleHistory = 100;
    bool showNetworkMessages = false;

    // The console table, sorted by name in byte order; built at construction.
    void BuildConsoleCommands();
    void DeleteConsoleCommands();
    const std::vector<CConsoleCommand*>& GetConsoleCommands() const { return consoleCommands; }
    // The entry of exactly this (lower-case) name, or null.
    CConsoleCommand* FindConsoleCommand(const std::string& name) const;

    // Executes one typed line and keeps it in the history.
    void ParseConsoleInput(const std::string& line);
    // Completion of the command word; empty when there is nothing to complete (the
    // candidates are then listed under "Options:").
    std::string AutoCompleteConsoleInput(const std::string& text);

    // Shows a chat line and writes it to the console; a team line only reaches a local
    // player of the sender's team.
    void AddChatMessage(const std::string& name, const std::string& text, CPlayer* sender, bool teamOnly);
    // Opens or closes the console document.
    void ShowConsole(bool show);
    // Whether the console document is open (it may also have been closed by the interface).
    bool IsConsoleShown() const;
    // Show or hide the diagnostic overlays "MemoryUsage", "NetStats" and "NetGraph"
    // (UserInterfaceDiagnostics.cpp).
    void ShowMemoryUsage(bool show);
    void ShowNetStats(bool show);
    void ShowNetGraph(bool show);
    // Update's share: the memory usage captions while they are shown.
    void UpdateDiagnostics();
    bool IsMemoryUsageShown() const { return memoryUsageShown; }
    bool IsNetStatsShown() const { return netStatsShown; }
    bool IsNetGraphShown() const { return netGraphShown; }
    // Colours the settings' player model with the hue (degrees); its preview renders once, at the
    // next Update.
    void SetPlayerColor(int hue);
    // Menu steps: one script button leads through several documents (UserInterfaceMenus.cpp).
    enum MENU_STEP
    {
        SHOW_LOAD_MAP = 0,
        SHOW_GAME_MODE = 1,
        START_PLAY = 2,
        START_SERVER = 3,
        REENTER_STATE = 4
    };
    void ShowNextMenu();
    void SinglePlayer();
    void ShowStartServer();
    void ShowGameMode();
    void ShowLoadMap();
    void EnterMapEditor();
    void ShowGameModeWindow();
    void ShowLoadMapWindow();
    const std::deque<MENU_STEP>& GetMenuSteps() const { return menuSteps; }
    // The physics has no remote debugger to connect to: always false.
    bool NxConnect(std::vector<std::string>& args);

    // Console handlers and apply hooks (args[0] the entry's name).
    bool ConsoleAddBot(std::vector<std::string>& args);
    bool ConsoleBan(std::vector<std::string>& args);
    bool ConsoleBind(std::vector<std::string>& args);
    bool ConsoleChangeColor(std::vector<std::string>& args);
    bool ConsoleChangeTeam(std::vector<std::string>& args);
    bool ConsoleConnect(std::vector<std::string>& args);
    bool ConsoleDefaultBinds(std::vector<std::string>& args);
    bool ConsoleDisconnect(std::vector<std::string>& args);
    bool ConsoleEnforceRotations(std::vector<std::string>& args);
    bool ConsoleFmodDesigner(std::vector<std::string>& args);
    bool ConsoleGameMode(std::vector<std::string>& args);
    bool ConsoleGenerateCache(std::vector<std::string>& args);
    bool ConsoleGodMode(std::vector<std::string>& args);
    bool ConsoleHelp(std::vector<std::string>& args);
    bool ConsoleKick(std::vector<std::string>& args);
    bool ConsoleKill(std::vector<std::string>& args);
    bool ConsoleListBinds(std::vector<std::string>& args);
    bool ConsoleListPlayers(std::vector<std::string>& args);
    bool ConsoleListServers(std::vector<std::string>& args);
    bool ConsoleMap(std::vector<std::string>& args);
    bool ConsoleMirrorMap(std::vector<std::string>& args);
    bool ConsoleProfile(std::vector<std::string>& args);
    bool ConsoleQuit(std::vector<std::string>& args);
    bool ConsoleRcon(std::vector<std::string>& args);
    bool ConsoleRemoveBot(std::vector<std::string>& args);
    bool ConsoleRestartRound(std::vector<std::string>& args);
    bool ConsoleSay(std::vector<std::string>& args);
    bool ConsoleSayTeam(std::vector<std::string>& args);
    bool ConsoleShadowType(std::vector<std::string>& args);
    bool ConsoleShowFps(std::vector<std::string>& args);
    bool ConsoleShowMemoryUsage(std::vector<std::string>& args);
    bool ConsoleShowNetGraph(std::vector<std::string>& args);
    bool ConsoleShowNetStats(std::vector<std::string>& args);
    bool ConsoleShowPhysicsStats(std::vector<std::string>& args);
    bool ConsoleStartServer(std::vector<std::string>& args);
    bool ConsoleUnbind(std::vector<std::string>& args);
    bool ConsoleUnbindAll(std::vector<std::string>& args);
    bool ConsoleUpdateRate(std::vector<std::string>& args);
    bool ConsoleVersion(std::vector<std::string>& args);
    bool ConsoleVolume(std::vector<std::string>& args);
    bool ConsoleSetName(std::vector<std::string>& args);
    bool ConsoleSetShowNames(std::vector<std::string>& args);
    bool ConsoleSetRenderWaypoints(std::vector<std::string>& args);
    bool ConsoleSetRenderBotAim(std::vector<std::string>& args);
    bool ConsoleSetShowNetworkMessages(std::vector<std::string>& args);

private:
    bool Say(std::vector<std::string>& args, bool teamOnly);
    // Update's chat work: limits, ageing and the end of JUST_CLOSED.
    void UpdateChat(float dt);
    // Update's HUD work: the settings' player preview, the FPS and clock captions.
    void UpdateHudCaptions(float dt);
    // Binds the key, mouse button or wheel direction to the action waiting for its input and
    // tells the settings document; false when no action waits.
    enum CAPTURE_KIND
    {
        CAPTURE_KEY,
        CAPTURE_BUTTON,
        CAPTURE_WHEEL
    };
    bool CaptureBinding(int kind, int code);

    std::vector<CConsoleCommand*> consoleCommands;
    bool consoleShown = false;
    Ogre::RenderTarget* blockPreviewTarget = nullptr;    // "BlockRttTex", drawn by the engine every frame
    Ogre::RenderTarget* playerPreviewTarget = nullptr;   // "TarnRttTex", rendered when asked
    Ogre::Entity* playerPreviewEntity = nullptr;         // the settings' player model
    bool playerPreviewPending = false;                   // a colour change waits to be rendered
    bool memoryUsageShown = false;
    bool netStatsShown = false;
    bool netGraphShown = false;
    std::deque<std::string> consoleLines;     // oldest first, colour codes removed
    std::deque<std::string> consoleHistory;   // typed lines, newest first
    Ogre::Log* consoleLog = nullptr;
    std::vector<std::string> capturedLines;
    bool capturing = false;
    bool ownsLogManager = false;
    bool terminalOutput = false;   // the dedicated server: console lines go to standard output
    int lightmapsAnswerIn = -1;   // Updates before the light-map answer; -1 when none is pending
    std::deque<MENU_STEP> menuSteps;   // steps still to run for the menu flow, next first
    std::deque<CHAT_MESSAGE> chatMessages;   // arrival order
    std::string chatInput;                   // bytes typed into the chat input
    CHAT_STATE chatState = CLOSED;
    std::vector<CHAT_LINE> chatLayout;
    int chatViewportWidth = 0;   // the overlays' viewport width the chat was laid out for
};

// "^" followed by the digit of the index.
std::string MakeColorCode(int index);
// The text without "^" + digit (0..8) colour codes.
std::string StripColorCodes(const std::string& text);
// One console line on standard output: colour codes removed, control characters as '?'.
void WriteTerminalLine(const std::string& text);
