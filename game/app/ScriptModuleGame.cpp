// The module "game": the application object and its game mode.
#include "app/ScriptModule.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/PlayerBot.h"
#include "world/MapEditor.h"

namespace script
{
namespace
{
// Lets Python scripts drive the running game. Each wrapper taking a Game& leaves that argument
// unused: it is there so that Boost.Python can bind the function as a method, while the work goes
// to the object that Instance<CGame>() returns. RegisterGameClasses ties these wrappers, and
// members of CGame reached through On and Field, to script names. Map editing takes one more step
// through Editor, which turns a missing editor into a Python error. Modes are handed out as shared
// pointers and bots as weak references.
typedef Manager<CGame> Game;

void SetGameMode(Game&, GAME_MODE mode) { Instance<CGame>().SetGameMode(mode); }
void ChangeTeam(Game&, PLAYER_TEAM team) { Instance<CGame>().ChangeTeam(team); }
PLAYER_TEAM AutoSelectTeam(Game&) { return static_cast<PLAYER_TEAM>(Instance<CGame>().AutoSelectTeam()); }
void AddBot(Game&, PLAYER_TEAM team, BOT_SKILL skill) { Instance<CGame>().AddBot(team, skill); }
// The script's two-argument AddBot. A function pointer carries no C++ default arguments, so the
// shorter form needs a function of its own, which fills in SKILL_MEDIUM.
void AddMediumBot(Game& game, PLAYER_TEAM team) { AddBot(game, team, SKILL_MEDIUM); }
// The cast to int selects the RemoveBot that works by team; RemoveBotByName casts to std::string
// to reach the one that works by name.
bool RemoveBotOfTeam(Game&, PLAYER_TEAM team) { return Instance<CGame>().RemoveBot(static_cast<int>(team)); }
bool RemoveBotByName(Game&, const Text& name) { return Instance<CGame>().RemoveBot(static_cast<const std::string&>(name)); }
void SetPlayerName(Game&, const Text& name) { Instance<CGame>().SetPlayerName(name, false); }
SHADOW_TYPE GetShadowType(Game&) { return Instance<CGame>().shadowType; }
void SetShadowType(Game&, SHADOW_TYPE type) { Instance<CGame>().SetShadowType(type); }
GAME_STATE GetGameState(Game&) { return Instance<CGame>().GetGameState(); }
void SetGameState(Game&, GAME_STATE state) { Instance<CGame>().SetGameState(state); }

// The running mode, shared: a script that keeps it after a mode change keeps the old mode's
// values, never a freed object.
boost::shared_ptr<CGameMode> GetGameMode(Game&) { return Instance<CGame>().gameMode; }

// Gives the editor wrappers a reference they can use without a check of their own. With no editor,
// throw_error_already_set leaves by a C++ exception, so the dereference below is not reached and
// the calling script sees a RuntimeError.
CMapEditor& Editor()
{
    CGame& game = Instance<CGame>();
    if (!game.mapEditor)
    {
        PyErr_SetString(PyExc_RuntimeError, "the map editor does not exist");
        bp::throw_error_already_set();
    }
    return *game.mapEditor;
}
void UndoBlockOperation(Game&) { Editor().UndoBlockOperation(); }
void RedoBlockOperation(Game&) { Editor().RedoBlockOperation(); }
void SetSelectedBlockType(Game&, const Text& name) { Editor().SetSelectedBlockType(name); }

// A copy of the bot list, each entry a weak reference.
BotVector GetBots(Game&)
{
    BotVector bots;
    // Each entry holds no ownership, so a bot can go away while a script keeps the list. The
    // script calls get() on an entry to reach the bot, and that call raises RuntimeError once the
    // bot is gone.
    for (const boost::shared_ptr<CPlayerBot>& bot : Instance<CGame>().GetBots())
        bots.push_back(BotReference{bot});
    return bots;
}

GAME_MODE GetGameModeType(const CGameMode& mode) { return mode.GetGameModeType(); }
}

void RegisterGameClasses()
{
    // Boost.Python tries overloads of one name from the last registered to the first and takes the
    // first whose arguments convert, so RemoveBot tries a name before a team. Properties such as
    // playerColor and showNames read the field but write through a CGame method; keep that when
    // editing, since a direct field write would bypass the method. The limits and noBlood are
    // plain fields in both directions.
    ManagerClass<CGame>("CGame")
        .def("SetGameMode", &SetGameMode)
        .def("ChangeTeam", &ChangeTeam)
        .def("AutoSelectTeam", &AutoSelectTeam)
        .def("AddBot", &AddMediumBot)
        .def("AddBot", &AddBot)
        .def("RemoveBot", &RemoveBotOfTeam)
        .def("RemoveBot", &RemoveBotByName)
        .add_property("playerName", &On<&CGame::GetPlayerName>::Call, &SetPlayerName)
        .def("DeleteEntities", &On<&CGame::DeleteEntities>::Call)
        .add_property("shadowType", &GetShadowType, &SetShadowType)
        .add_property("playerColor", &Field<&CGame::playerColor>::Get, &On<&CGame::SetPlayerColor>::Call)
        .add_property("renderBotAim", &Field<&CGame::renderBotAim>::Get, &On<&CGame::SetRenderBotAim>::Call)
        .add_property("noBlood", &Field<&CGame::noBlood>::Get, &Field<&CGame::noBlood>::Set)
        .def("GetGameState", &GetGameState)
        .def("SetGameState", &SetGameState)
        .def("Quit", &On<&CGame::Quit>::Call)
        .def("GetGameMode", &GetGameMode)
        .def("SetMap", &On<&CGame::SetMap>::Call)
        .def("CreateLightMaps", &On<&CGame::CreateLightMaps>::Call)
        .def("GetVersion", &On<&CGame::GetVersion>::Call)
        .def("UndoBlockOperation", &UndoBlockOperation)
        .def("RedoBlockOperation", &RedoBlockOperation)
        .def("SetSelectedBlockType", &SetSelectedBlockType)
        .def("GetBots", &GetBots)
        .add_property("showFPS", &On<&CGame::GetShowFPS>::Call, &On<&CGame::SetShowFPS>::Call)
        .add_property("autoSwitch", &Field<&CGame::autoSwitch>::Get, &Field<&CGame::autoSwitch>::Set)
        .add_property("showNames", &Field<&CGame::showNames>::Get, &On<&CGame::SetShowNames>::Call)
        .add_property("maxDecals", &Field<&CGame::maxDecals>::Get, &Field<&CGame::maxDecals>::Set)
        .add_property("timeLimit", &Field<&CGame::timeLimit>::Get, &Field<&CGame::timeLimit>::Set)
        .add_property("captureLimit", &Field<&CGame::captureLimit>::Get, &Field<&CGame::captureLimit>::Set)
        .add_property("dmFragLimit", &Field<&CGame::dmFragLimit>::Get, &Field<&CGame::dmFragLimit>::Set)
        .add_property("tdmFragLimit", &Field<&CGame::tdmFragLimit>::Get, &Field<&CGame::tdmFragLimit>::Set)
        .add_property("friendlyFire", &Field<&CGame::friendlyFire>::Get, &Field<&CGame::friendlyFire>::Set);

    // The shared_ptr holder lets the result of GetGameMode become a Python object that shares
    // ownership; an empty pointer arrives as None. Scripts can neither construct a mode nor copy
    // one.
    bp::class_<CGameMode, boost::shared_ptr<CGameMode>, boost::noncopyable>("CGameMode", bp::no_init)
        .def("TeamGame", &CGameMode::TeamGame)
        .add_property("gameMode", &GetGameModeType);
}
}
