// The module "game": players as scripts reach them.
#include "app/ScriptModule.h"

#include "gameplay/Player.h"
#include "gameplay/PlayerBot.h"

namespace script
{
CPlayer& PlayerHandle::Get() const
{
    boost::shared_ptr<CPlayer> alive = player.lock();
    if (!alive)
    {
        PyErr_SetString(PyExc_RuntimeError, "the player no longer exists");
        bp::throw_error_already_set();
    }
    return *alive;
}

namespace
{
Text GetName(const PlayerHandle& handle) { return handle.Get().GetName(); }
void SetName(PlayerHandle& handle, const Text& name) { handle.Get().SetName(name); }
PLAYER_TEAM GetTeam(const PlayerHandle& handle) { return static_cast<PLAYER_TEAM>(handle.Get().team); }

// The bot of a list entry, or a Python RuntimeError once the game has removed it.
BotHandle GetBot(const BotReference& reference)
{
    boost::shared_ptr<CPlayerBot> alive = reference.bot.lock();
    if (!alive)
    {
        PyErr_SetString(PyExc_RuntimeError, "the bot no longer exists");
        bp::throw_error_already_set();
    }
    BotHandle handle;
    handle.player = alive;
    return handle;
}
}

// No constructors: a player or a bot exists only as the game makes and registers it.
void RegisterPlayerClasses()
{
    bp::class_<PlayerHandle>("CPlayer", bp::no_init)
        .add_property("name", &GetName, &SetName)
        .add_property("team", &GetTeam);
    bp::class_<BotHandle, bp::bases<PlayerHandle>>("CPlayerBot", bp::no_init);
    bp::class_<BotReference>("CPlayerBotSharedPtr", bp::no_init).def("get", &GetBot);
}
}
