// The handlers and apply hooks of the console table.
#include "presentation/UserInterface.h"

#include "app/Game.h"
#include "app/OptionParser.h"
#include "gameplay/Physics.h"
#include "gameplay/Player.h"
#include "network/LANFinder.h"
#include "network/MasterClient.h"
#include "network/Network.h"
#include "presentation/Input.h"
#include "presentation/Sound.h"
#include "world/World.h"

#include <OgreLog.h>
#include <OgreProfiler.h>

#include <functional>
#include <sstream>

namespace
{
// Each usage text is printed when the handler finds the word "help", and the handler then returns
// true without acting. Nothing ties a text to the keywords its handler tests, so a new keyword has
// to be added in both places.
const char* const kAddBotUsage = "add_bot <red|blue> [static|easy|medium|hard|instant]";
const char* const kConnectUsage = "connect ip:port";
const char* const kStartServerUsage = "start_server [port=port]";
const char* const kGameModeUsage = "game_mode <ctf|dm|tdm>";
// Used by ConsoleConnect when the address argument has no piece to take a host from, so a bare
// "connect" tries the player's own machine.
const char* const kDefaultConnectHost = "localhost";
// Highest number a UDP port can have.
const int kMaxPort = 65535;

// Both shortcuts return a reference and make no null test, so they may be called only while the
// managers exist. ConsoleManagersExist is the check that has to pass before a handler runs.
CGame& Game() { return CGame::getSingleton(); }
CNetwork& Network() { return CNetwork::getSingleton(); }

// args[1] onward joined with one space.
std::string JoinArguments(const std::vector<std::string>& args)
{
    // args[0] is the entry's own name and is skipped: {"say", "hello", "all"} gives "hello all".
    // With no arguments the result is empty. Runs of spaces in the typed line are lost already,
    // because the line was split into words before.
    std::string text;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (i > 1)
            text += ' ';
        text += args[i];
    }
    return text;
}

// Hands the flag args[1] reads as to the setter; false without an argument.
bool ApplyFlag(const std::vector<std::string>& args, const std::function<void(bool)>& set)
{
    // The size is tested before args[1] is read, so handlers built on this need no check of their
    // own. Any text that does not start with "true", "yes" or "1" reads as false, so "show_fps on"
    // switches the display off.
    if (args.size() < 2)
        return false;
    set(ParseConsoleBool(args[1]));
    return true;
}

// The pieces of a text between the separators; empty pieces are dropped.
std::vector<std::string> SplitDropEmpty(const std::string& text, char separator)
{
    // With ':' the text "localhost:2000" gives "localhost" and "2000", and "a::b" gives just "a"
    // and "b". An empty text gives no pieces at all, so callers must test the size before
    // indexing.
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, separator))
        if (!piece.empty())
            pieces.push_back(piece);
    return pieces;
}
}

bool ConsoleManagersExist()
{
    // These are the managers the handlers below reach through getSingleton without a test. A
    // handler that uses a further manager needs it added here or, like the profiler in
    // ConsoleProfile, has to test the pointer itself.
    return CGame::getSingletonPtr() && CNetwork::getSingletonPtr() && CMasterClient::getSingletonPtr() &&
           CLANFinder::getSingletonPtr() && CInput::getSingletonPtr() && CSound::getSingletonPtr() &&
           CWorld::getSingletonPtr() && CPhysics::getSingletonPtr() && CUserInterface::getSingletonPtr();
}

bool CUserInterface::ConsoleQuit(std::vector<std::string>&)
{
    // Two entries of the table, "quit" and "exit", share this handler.
    Game().Quit();
    return true;
}

bool CUserInterface::ConsoleDisconnect(std::vector<std::string>&)
{
    return Network().Disconnect();
}

bool CUserInterface::ConsoleListServers(std::vector<std::string>&)
{
    // Both searches are started, the one through the master server and the one on the local
    // network. Their results are not looked at here, so the command reports success whatever they
    // find.
    CMasterClient::getSingleton().GetListFromMasterServer();
    CLANFinder::getSingleton().SearchServers();
    return true;
}

bool CUserInterface::ConsoleUnbindAll(std::vector<std::string>&)
{
    CInput::getSingleton().UnBindAll();
    return true;
}

bool CUserInterface::ConsoleDefaultBinds(std::vector<std::string>&)
{
    CInput::getSingleton().SetDefaultKeys();
    return true;
}

bool CUserInterface::ConsoleListPlayers(std::vector<std::string>&)
{
    return Network().ListPlayers();
}

bool CUserInterface::ConsoleBind(std::vector<std::string>& args)
{
    // The size test comes first and short-circuits, so args[1] and args[2] are read only when they
    // exist. Words after the second argument are ignored, and the result of Bind becomes the
    // result of the command.
    return args.size() >= 3 && CInput::getSingleton().Bind(args[1], args[2]);
}

bool CUserInterface::ConsoleUnbind(std::vector<std::string>& args)
{
    return args.size() >= 2 && CInput::getSingleton().UnbindInput(args[1]);
}

bool CUserInterface::ConsoleShowFps(std::vector<std::string>& args)
{
    return ApplyFlag(args, [](bool show) { Game().SetShowFPS(show); });
}

bool CUserInterface::ConsoleShowMemoryUsage(std::vector<std::string>& args)
{
    // The lambda captures this, which is fine because ApplyFlag calls it before returning and does
    // not keep it.
    return ApplyFlag(args, [this](bool show) { ShowMemoryUsage(show); });
}

bool CUserInterface::ConsoleShowNetStats(std::vector<std::string>& args)
{
    return ApplyFlag(args, [this](bool show) { ShowNetStats(show); });
}

bool CUserInterface::ConsoleShowNetGraph(std::vector<std::string>& args)
{
    return ApplyFlag(args, [this](bool show) { ShowNetGraph(show); });
}

bool CUserInterface::ConsoleProfile(std::vector<std::string>& args)
{
    // The engine is built without its profiler: nothing to switch.
    Ogre::Profiler* profiler = Ogre::Profiler::getSingletonPtr();
    // Unlike the managers, the profiler is not covered by ConsoleManagersExist, so its pointer is
    // tested here before use.
    if (args.size() < 2 || !profiler)
        return false;
    profiler->setEnabled(ParseConsoleBool(args[1]));
    return true;
}

bool CUserInterface::ConsoleUpdateRate(std::vector<std::string>& args)
{
    // The parsed number is passed on as it is, and SetUpdateRate decides by its result whether the
    // command succeeded. A text without a leading number arrives there as 0.
    return args.size() >= 2 && Network().SetUpdateRate(ParseConsoleReal(args[1]));
}

bool CUserInterface::ConsoleChangeColor(std::vector<std::string>& args)
{
    if (args.size() < 2)
        return false;
    // ParseConsoleInt reads the leading digits and drops the rest, so "3x" sets 3, while a text
    // without a leading number sets 0.
    Game().SetPlayerColor(ParseConsoleInt(args[1]));
    return true;
}

bool CUserInterface::ConsoleKick(std::vector<std::string>& args)
{
    return args.size() >= 2 && Network().Kick(ParseConsoleInt(args[1]));
}

bool CUserInterface::ConsoleBan(std::vector<std::string>& args)
{
    return args.size() >= 2 && Network().Ban(ParseConsoleInt(args[1]));
}

bool CUserInterface::ConsoleFmodDesigner(std::vector<std::string>& args)
{
    // The port is optional here: without an argument 0 is handed to the sound manager, which
    // reports whether the connection could be enabled.
    const int port = args.size() >= 2 ? ParseConsoleInt(args[1]) : 0;
    return CSound::getSingleton().EnableNetEventSystem(port);
}

bool CUserInterface::ConsoleGenerateCache(std::vector<std::string>&)
{
    // Queued for the top of the main loop; refused on the server and in a network game.
    return Game().CreateBatchLightMaps();
}

bool CUserInterface::ConsoleRestartRound(std::vector<std::string>&)
{
    // Refused on a client; a server or a game without a network goes on to restart the round.
    if (Network().IsClient())
        return false;
    Game().RestartRound();
    return true;
}

bool CUserInterface::NxConnect(std::vector<std::string>&)
{
    return false;
}

bool CUserInterface::ConsoleSetName(std::vector<std::string>& args)
{
    // An apply hook of the table's "name" parameter. Like the other hooks it reads args[1] without
    // a size test, so it must be run only when a value was typed. A name equal to the current one
    // changes nothing and returns false.
    CGame& game = Game();
    if (args[1] == game.GetPlayerName())
        return false;
    game.SetPlayerName(args[1], false);
    return true;
}

bool CUserInterface::ConsoleSetShowNames(std::vector<std::string>& args)
{
    Game().SetShowNames(ParseConsoleBool(args[1]));
    return true;
}

bool CUserInterface::ConsoleSetRenderWaypoints(std::vector<std::string>& args)
{
    // The hook goes through the world's setter instead of writing the bound variable, so whatever
    // the setter does besides storing the flag also happens for a change made in the console.
    CWorld::getSingleton().SetRenderWayPoints(ParseConsoleBool(args[1]));
    return true;
}

bool CUserInterface::ConsoleSetRenderBotAim(std::vector<std::string>& args)
{
    Game().SetRenderBotAim(ParseConsoleBool(args[1]));
    return true;
}

bool CUserInterface::ConsoleSetShowNetworkMessages(std::vector<std::string>& args)
{
    const bool show = ParseConsoleBool(args[1]);
    // Leaving early when nothing changes keeps the listener in step with the flag: it is added on
    // a change from off to on and removed on the way back. Without this test, repeating
    // "show_network_messages 1" would register the same listener again.
    if (show == showNetworkMessages)
        return true;
    showNetworkMessages = show;
    // The flag is stored before the log is looked up, so it changes even when there is no network
    // log to listen to.
    if (Ogre::Log* log = Network().GetNetworkLog())
    {
        if (show)
            log->addListener(this);
        else
            log->removeListener(this);
    }
    return true;
}

bool CUserInterface::ConsoleKill(std::vector<std::string>&)
{
    // Locking the weak pointer keeps the player alive until the handler returns. Without a local
    // player there is nobody to kill, and that counts as success.
    const boost::shared_ptr<CPlayer> player = Game().GetLocalPlayer().lock();
    if (!player)
        return true;
    // A client does not kill its own player object but sends a request over the network; a server
    // or a local game applies the kill directly.
    if (Network().IsClient())
    {
        Network().SendKill();
        return true;
    }
    // False when the player was dead already.
    return player->Kill();
}

bool CUserInterface::ConsoleChangeTeam(std::vector<std::string>& args)
{
    CGame& game = Game();
    // The count must match exactly, so "change_team red now" is refused as well as a bare
    // "change_team".
    if (game.GetGameState() != PLAY || args.size() != 2)
        return false;
    // Left unset on purpose of the chain below: each branch either assigns it or returns, so it
    // has a value once the chain is passed. A new branch has to keep to that.
    int team;
    if (ConsoleKeywordMatch(args[1], "red"))
        team = RED;
    else if (ConsoleKeywordMatch(args[1], "blue"))
        team = BLUE;
    else if (ConsoleKeywordMatch(args[1], "none"))
        team = NONE;
    else if (ConsoleKeywordMatch(args[1], "neutral"))
        team = NEUTRAL;
    else
        return false;
    // A side the mode does not have changes nothing and is reported so.
    if (!game.IsTeamAllowed(team))
        return false;
    game.ChangeTeam(team);
    return true;
}

bool CUserInterface::ConsoleShadowType(std::vector<std::string>& args)
{
    if (args.size() != 2)
        return false;
    // Set by each matching branch; an unknown word returns before it is read, so the current
    // shadow type stays as it was.
    SHADOW_TYPE type;
    if (ConsoleKeywordMatch(args[1], "none"))
        type = SHADOW_NONE;
    else if (ConsoleKeywordMatch(args[1], "static"))
        type = SHADOW_STATIC;
    else if (ConsoleKeywordMatch(args[1], "dynamic"))
        type = SHADOW_DYNAMIC;
    else
        return false;
    Game().SetShadowType(type);
    return true;
}

bool CUserInterface::ConsoleAddBot(std::vector<std::string>& args)
{
    CGame& game = Game();
    if (Network().IsClient() || game.GetGameState() != PLAY)
        return false;
    // The game's own choice is the starting value, and a team named in the arguments replaces it.
    // "red" is asked for before "blue", so red wins if both are found.
    int team = game.AutoSelectTeam();
    OptionParser options(args);
    if (options.Search("help"))
    {
        AppendConsole(kAddBotUsage, false);
        return true;
    }
    if (options.Search("red"))
        team = RED;
    else if (options.Search("blue"))
        team = BLUE;
    // The medium skill stands when no skill word is found. The words are tested from "static" to
    // "instant" and the first hit decides, whatever order they were typed in.
    int skill = SKILL_MEDIUM;
    if (options.Search("static"))
        skill = SKILL_STATIC;
    else if (options.Search("easy"))
        skill = SKILL_EASY;
    else if (options.Search("medium"))
        skill = SKILL_MEDIUM;
    else if (options.Search("hard"))
        skill = SKILL_HARD;
    else if (options.Search("instant"))
        skill = SKILL_INSTANT;
    // False when the game could not add the bot (no free player id).
    return game.AddBot(team, skill);
}

bool CUserInterface::ConsoleRemoveBot(std::vector<std::string>& args)
{
    if (Network().IsClient())
        return false;
    // NONE is passed on when no team is named. The loop does not stop at a match, so the last team
    // word wins: "remove_bot red blue" passes BLUE. Other words are skipped without an error.
    int team = NONE;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (ConsoleKeywordMatch(args[i], "red"))
            team = RED;
        else if (ConsoleKeywordMatch(args[i], "blue"))
            team = BLUE;
    }
    return Game().RemoveBot(team);
}

bool CUserInterface::ConsoleConnect(std::vector<std::string>& args)
{
    OptionParser options(args);
    if (options.Search("help"))
    {
        AppendConsole(kConnectUsage, false);
        return true;
    }
    std::string host = kDefaultConnectHost;
    int port = 0;
    // "connect localhost:2000" gives the host "localhost" and the port 2000; "connect localhost"
    // leaves the port at 0. A port that is no number also reads as 0.
    const std::vector<std::string> pieces = SplitDropEmpty(options.NextPlainArgument(), ':');
    if (!pieces.empty())
        host = pieces[0];
    if (pieces.size() > 1)
        port = ParseConsoleInt(pieces[1]);
    return Network().Connect(host, port, 0);
}

bool CUserInterface::ConsoleStartServer(std::vector<std::string>& args)
{
    OptionParser options(args);
    if (options.Search("help"))
    {
        AppendConsole(kStartServerUsage, false);
        return true;
    }
    // The fallback 0 is used when no "port" option is given. The limit is checked before
    // SetServerPort, so a refused number leaves the stored port alone; 70000, for example, would
    // become 4464 in the 16 bits of a UDP port.
    const int port = options.GetIntVariable("port", 0);
    // A number no UDP port has would wrap to another port: refused.
    if (port > kMaxPort)
        return false;
    CNetwork& network = Network();
    network.SetServerPort(port);
    return network.StartServer();
}

bool CUserInterface::ConsoleMap(std::vector<std::string>& args)
{
    if (args.size() < 2)
        return false;
    CGame& game = Game();
    GAME_MODE mode;
    // The mode is set before the map is changed, so the load already runs under the new mode. A
    // third word that names no mode is ignored and the map still changes under the current one.
    if (args.size() >= 3 && ParseGameMode(args[2], mode))
        game.SetGameMode(mode);
    // False when the map could not be loaded.
    return game.ChangeMap(args[1]);
}

bool CUserInterface::Say(std::vector<std::string>& args, bool teamOnly)
{
    const std::string text = JoinArguments(args);
    CGame& game = Game();
    // The line is added to the local chat first and then sent. The shared pointer made by lock()
    // lives until this call ends, so the raw pointer is valid during it; it is null when there is
    // no local player.
    AddChatMessage(game.GetPlayerName(), text, game.GetLocalPlayer().lock().get(), teamOnly);
    Network().SendChatMessage(text, teamOnly);
    return true;
}

bool CUserInterface::ConsoleSay(std::vector<std::string>& args)
{
    return Say(args, false);
}

bool CUserInterface::ConsoleSayTeam(std::vector<std::string>& args)
{
    return Say(args, true);
}

bool CUserInterface::ConsoleRcon(std::vector<std::string>& args)
{
    CNetwork& network = Network();
    // Just a client has a server to send the line to. The words go out without the leading "rcon",
    // so "rcon map x" is sent as "map x".
    if (!network.IsClient())
        return false;
    network.SendConsoleCommand(JoinArguments(args));
    return true;
}

bool CUserInterface::ConsoleGodMode(std::vector<std::string>& args)
{
    CNetwork& network = Network();
    if (network.IsClient() || args.size() < 2)
        return false;
    const boost::shared_ptr<CPlayer> player = Game().GetLocalPlayer().lock();
    // Clients were turned away above; this test also covers a server with a connection, so god
    // mode stays limited to local play even apart from the flag on the table entry.
    if (!player || network.IsConnected())
        return false;
    const bool on = ParseConsoleBool(args[1]);
    player->SetGodMode(on);
    AppendConsole(on ? "You are now a god!" : "You have been reduced to a mere mortal", false);
    return true;
}

bool CUserInterface::ConsoleShowPhysicsStats(std::vector<std::string>&)
{
    std::vector<phys::SceneStatistic> statistics;
    CPhysics::getSingleton().GetStatistics(statistics);
    // A statistic whose maximum is 0 is left out; the others print as name, current and maximum,
    // for example "name: 3/10".
    for (const phys::SceneStatistic& statistic : statistics)
        if (statistic.maximum != 0)
            AppendConsole(statistic.name + ": " + std::to_string(statistic.current) + "/" +
                              std::to_string(statistic.maximum),
                          false);
    return true;
}

bool CUserInterface::ConsoleVersion(std::vector<std::string>&)
{
    AppendConsole("Tarn version " + Game().GetVersion(), false);
    return true;
}

bool CUserInterface::ConsoleVolume(std::vector<std::string>& args)
{
    CSound& sound = CSound::getSingleton();
    // With an argument the volume is set and SetVolume decides the result; without one the current
    // value is printed. args[0] supplies the name in that message.
    if (args.size() >= 2)
        return sound.SetVolume(ParseConsoleReal(args[1]));
    AppendConsole(args[0] + " is set to " + ConsoleRealText(sound.GetVolume()), false);
    return true;
}

bool CUserInterface::ConsoleHelp(std::vector<std::string>&)
{
    AppendConsole("List of commands:", false);
    // The table is kept sorted by name, so the list comes out in alphabetical order.
    for (const CConsoleCommand* entry : consoleCommands)
        AppendConsole(entry->GetName(), false);
    return true;
}

bool CUserInterface::ConsoleGameMode(std::vector<std::string>& args)
{
    if (args.size() != 2)
        return false;
    if (ConsoleKeywordMatch(args[1], "help"))
    {
        AppendConsole(kGameModeUsage, false);
        return true;
    }
    GAME_MODE mode;
    if (!ParseGameMode(args[1], mode))
        return false;
    CGame& game = Game();
    game.SetGameMode(mode);
    // During play the PLAY state is set once more after the mode change; in another state the
    // handler leaves the state alone.
    if (game.GetGameState() == PLAY)
        game.SetGameState(PLAY);
    return true;
}

bool CUserInterface::ConsoleListBinds(std::vector<std::string>&)
{
    std::ostringstream text;
    // The bindings are written to a string stream in the form SaveKeys produces, then split at the
    // newlines. Empty lines are dropped, so a final newline adds no blank line to the console.
    CInput::getSingleton().SaveKeys(text);
    PrintConsoleLines(SplitDropEmpty(text.str(), '\n'), false);
    return true;
}

bool CUserInterface::ConsoleMirrorMap(std::vector<std::string>& args)
{
    CGame& game = Game();
    if (game.GetGameState() != EDIT)
        return false;
    // An argument starting with "y" or "Y" picks the y axis; a missing, empty or different one
    // leaves the default. The empty test must come before the first character is read. MirrorMap
    // takes the opposite flag, true for the default.
    const bool alongY = args.size() >= 2 && !args[1].empty() && (args[1][0] == 'y' || args[1][0] == 'Y');
    CWorld& world = CWorld::getSingleton();
    if (!world.MirrorMap(!alongY))
        return false;
    // The entities are removed and the world is created anew from the mirrored map, in that order.
    // When MirrorMap fails, the return above leaves both untouched.
    game.DeleteEntities();
    world.CreateWorld();
    return true;
}

bool CUserInterface::ConsoleEnforceRotations(std::vector<std::string>&)
{
    CGame& game = Game();
    if (game.GetGameState() != EDIT)
        return false;
    CWorld& world = CWorld::getSingleton();
    // The rebuild is done only if at least one rotation was changed; a map that needed no change
    // still counts as success.
    if (world.EnforceRotations() > 0)
    {
        game.DeleteEntities();
        world.CreateWorld();
    }
    return true;
}
