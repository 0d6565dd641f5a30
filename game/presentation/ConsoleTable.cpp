// The console table: every entry the console understands, built once and sorted by name.
#include "presentation/UserInterface.h"

#include "app/Game.h"
#include "gameplay/Physics.h"
#include "network/Network.h"
#include "presentation/Input.h"
#include "presentation/Sound.h"
#include "world/World.h"

#include <algorithm>

namespace
{
// The physics parameters the console exposes as "nx_" entries, with their numbers.
struct PhysicsParameterEntry
{
    // The name without its "nx_" prefix, which BuildConsoleCommands adds when it creates the
    // entry.
    const char* name;
    // Handed to CPhysics unchanged whenever the entry is read or written.
    int number;
};

// The numbers have gaps and do not follow the order of the rows (90 stands between 62 and 63), so
// each one is written out and must not be derived from the row's position. The order of the rows
// itself does not matter, since the whole console table is sorted after they are added.
const PhysicsParameterEntry kPhysicsParameters[] = {
    {"penalty_force", 0}, {"skin_width", 1}, {"default_sleep_lin_vel_squared", 2},
    {"default_sleep_ang_vel_squared", 3}, {"bounce_threshold", 4}, {"dyn_frict_scaling", 5},
    {"sta_frict_scaling", 6}, {"max_angular_velocity", 7}, {"continuous_cd", 8},
    {"visualization_scale", 9}, {"visualize_world_axes", 10}, {"visualize_body_axes", 11},
    {"visualize_body_mass_axes", 12}, {"visualize_body_lin_velocity", 13},
    {"visualize_body_ang_velocity", 14}, {"visualize_body_joint_groups", 22},
    {"visualize_joint_local_axes", 27}, {"visualize_joint_world_axes", 28}, {"visualize_joint_limits", 29},
    {"visualize_contact_point", 33}, {"visualize_contact_normal", 34}, {"visualize_contact_error", 35},
    {"visualize_contact_force", 36}, {"visualize_actor_axes", 37}, {"visualize_collision_aabbs", 38},
    {"visualize_collision_shapes", 39}, {"visualize_collision_axes", 40},
    {"visualize_collision_compounds", 41}, {"visualize_collision_vnormals", 42},
    {"visualize_collision_fnormals", 43}, {"visualize_collision_edges", 44},
    {"visualize_collision_spheres", 45}, {"visualize_collision_static", 47},
    {"visualize_collision_dynamic", 48}, {"visualize_collision_free", 49}, {"visualize_collision_ccd", 50},
    {"visualize_collision_skeletons", 51}, {"visualize_fluid_emitters", 52}, {"visualize_fluid_position", 53},
    {"visualize_fluid_velocity", 54}, {"visualize_fluid_kernel_radius", 55}, {"visualize_fluid_bounds", 56},
    {"visualize_fluid_packets", 57}, {"visualize_fluid_motion_limit", 58},
    {"visualize_fluid_dyn_collision", 59}, {"visualize_fluid_stc_collision", 60},
    {"visualize_fluid_mesh_packets", 61}, {"visualize_fluid_drains", 62}, {"visualize_fluid_packet_data", 90},
    {"visualize_cloth_mesh", 63}, {"visualize_cloth_collisions", 64}, {"visualize_cloth_selfcollisions", 65},
    {"visualize_cloth_workpackets", 66}, {"visualize_cloth_sleep", 67}, {"visualize_cloth_sleep_vertex", 94},
    {"visualize_cloth_tearable_vertices", 80}, {"visualize_cloth_tearing", 81},
    {"visualize_cloth_attachment", 82}, {"visualize_cloth_validbounds", 92}, {"visualize_softbody_mesh", 83},
    {"visualize_softbody_collisions", 84}, {"visualize_softbody_workpackets", 85},
    {"visualize_softbody_sleep", 86}, {"visualize_softbody_sleep_vertex", 95},
    {"visualize_softbody_tearable_vertices", 87}, {"visualize_softbody_tearing", 88},
    {"visualize_softbody_attachment", 89}, {"visualize_softbody_validbounds", 93}, {"adaptive_force", 68},
    {"coll_veto_jointed", 69}, {"trigger_trigger_callback", 70}, {"select_hw_algo", 71},
    {"visualize_active_vertices", 72}, {"ccd_epsilon", 73}, {"solver_convergence_threshold", 74},
    {"bbox_noise_level", 75}, {"implicit_sweep_cache_size", 76}, {"default_sleep_energy", 77},
    {"constant_fluid_max_packets", 78}, {"constant_fluid_max_particles_per_step", 79},
    {"params_num_values", 98}};

// The physics parameter that switches the drawing of collision shapes ("show_shapes").
const int kVisualizeCollisionShapes = 39;

// Accessors of the managers' variables; null while the manager does not exist.
template<typename Manager, typename T>
std::function<T*()> Bind(T Manager::*member)
{
    // The lambda keeps only the pointer to member and asks for the manager at each call. An entry
    // can therefore be built before its manager exists and outlive it, and it follows a manager
    // that was created anew. The returned address is good for immediate use and must not be
    // stored. The member's type fixes the type of the accessor, so binding a float to an integer
    // entry does not compile.
    return [member]() -> T* {
        Manager* manager = Manager::getSingletonPtr();
        return manager ? &(manager->*member) : nullptr;
    };
}

bool CompareConsoleCommandNames(const CConsoleCommand* a, const CConsoleCommand* b)
{
    // A plain byte comparison, which must stay the same ordering FindConsoleCommand uses for its
    // binary search. '_' sorts before the lower-case letters, so "show_net_graph" comes before
    // "show_network_messages".
    return a->GetName() < b->GetName();
}
}

void CUserInterface::BuildConsoleCommands()
{
    // Frees the entries of an earlier build, so calling this again replaces the table instead of
    // doubling it. Pointers obtained from FindConsoleCommand before are invalid from here on.
    DeleteConsoleCommands();
    std::vector<CConsoleCommand*>& t = consoleCommands;
    // The table owns each new entry through a raw pointer that DeleteConsoleCommands frees. The
    // pointer is also returned so that a call such as SetAllowedInMultiplayer can be chained to
    // the registration.
    auto command = [&t](const char* name, ConsoleHandler handler, bool silent = false) {
        t.push_back(new CConsoleCommand(name, handler, silent));
        return t.back();
    };
    // A parameter of the variable's type, appended to the table.
    auto parameter = [&t](auto* entry) {
        t.push_back(entry);
        return entry;
    };
    // The hook may be left out, and the entry then has no handler. A hook is given where a change
    // has to pass through a manager's setter or needs further work beyond storing the value.
    auto integer = [&](const char* name, std::function<int*()> variable, ConsoleHandler hook = nullptr) {
        return parameter(new CConsoleParameterInt(name, std::move(variable), hook));
    };
    auto real = [&](const char* name, std::function<float*()> variable, ConsoleHandler hook = nullptr) {
        return parameter(new CConsoleParameterReal(name, std::move(variable), hook));
    };
    auto text = [&](const char* name, std::function<std::string*()> variable, ConsoleHandler hook = nullptr) {
        return parameter(new CConsoleParameterString(name, std::move(variable), hook));
    };
    auto flag = [&](const char* name, std::function<bool*()> variable, ConsoleHandler hook = nullptr) {
        return parameter(new CConsoleParameterBool(name, std::move(variable), hook));
    };

    command("add_bot", &CUserInterface::ConsoleAddBot);
    flag("atmospheric_sounds_enabled", Bind(&CSound::atmosphericSoundsEnabled));
    flag("auto_switch", Bind(&CGame::autoSwitch));
    command("ban", &CUserInterface::ConsoleBan);
    command("bind", &CUserInterface::ConsoleBind);
    flag("blood_free", Bind(&CGame::noBlood));
    integer("bot_fill", Bind(&CGame::botFill));
    // Entries are allowed in a network game by default, so the restriction has to be set one by
    // one. These two camera settings and "god_mode" are the ones refused there.
    real("camera_distance", Bind(&CGame::cameraDistance))->SetAllowedInMultiplayer(false);
    real("camera_elevation", Bind(&CGame::cameraElevation))->SetAllowedInMultiplayer(false);
    integer("capture_limit", Bind(&CGame::captureLimit));
    command("change_color", &CUserInterface::ConsoleChangeColor);
    command("change_team", &CUserInterface::ConsoleChangeTeam);
    command("connect", &CUserInterface::ConsoleConnect, true);
    flag("debug_render", Bind(&CPhysics::debugRender));
    command("default_binds", &CUserInterface::ConsoleDefaultBinds);
    command("disconnect", &CUserInterface::ConsoleDisconnect);
    flag("dynamic_flag", Bind(&CGame::dynamicFlag));
    command("enforce_rotations", &CUserInterface::ConsoleEnforceRotations);
    command("exit", &CUserInterface::ConsoleQuit);
    real("fake_lag", Bind(&CNetwork::fakeLag));
    command("fmod_designer", &CUserInterface::ConsoleFmodDesigner);
    integer("frag_limit", Bind(&CGame::dmFragLimit));
    flag("friendly_fire", Bind(&CGame::friendlyFire));
    command("game_mode", &CUserInterface::ConsoleGameMode);
    command("generate_cache", &CUserInterface::ConsoleGenerateCache);
    command("god_mode", &CUserInterface::ConsoleGodMode)->SetAllowedInMultiplayer(false);
    command("help", &CUserInterface::ConsoleHelp);
    flag("invert_mouse", Bind(&CInput::invertMouse));
    command("kick", &CUserInterface::ConsoleKick);
    command("kill", &CUserInterface::ConsoleKill);
    command("list_binds", &CUserInterface::ConsoleListBinds);
    command("list_players", &CUserInterface::ConsoleListPlayers);
    command("list_servers", &CUserInterface::ConsoleListServers);
    real("look_sensitivity", Bind(&CInput::inEyesSensitivity));
    command("map", &CUserInterface::ConsoleMap);
    integer("max_decals", Bind(&CGame::maxDecals));
    integer("max_players", Bind(&CNetwork::maxPlayers));
    command("mirror_map", &CUserInterface::ConsoleMirrorMap);
    // The hook stores the name itself through CGame::SetPlayerName; the bound variable serves to
    // read the current value.
    text("name", Bind(&CGame::playerName), &CUserInterface::ConsoleSetName);
    command("nx_connect", &CUserInterface::NxConnect);
    // Masked so that the value prints as five asterisks. "rcon_password" is treated the same way,
    // and a new entry holding a secret needs the same call.
    text("password", Bind(&CNetwork::password))->SetMasked(true);
    real("ping_compensation", Bind(&CNetwork::pingCompensation));
    command("profile", &CUserInterface::ConsoleProfile);
    command("quit", &CUserInterface::ConsoleQuit);
    command("rcon", &CUserInterface::ConsoleRcon, true);
    text("rcon_password", Bind(&CNetwork::rconPassword))->SetMasked(true);
    command("remove_bot", &CUserInterface::ConsoleRemoveBot);
    flag("render_bot_aim", Bind(&CGame::renderBotAim), &CUserInterface::ConsoleSetRenderBotAim);
    flag("render_waypoints", Bind(&CWorld::renderWaypoints), &CUserInterface::ConsoleSetRenderWaypoints);
    command("restart_round", &CUserInterface::ConsoleRestartRound);
    command("say", &CUserInterface::ConsoleSay, true);
    command("say_team", &CUserInterface::ConsoleSayTeam, true);
    real("sensitivity", Bind(&CInput::mouseSensitivity));
    text("server_name", Bind(&CNetwork::serverName));
    command("shadow_type", &CUserInterface::ConsoleShadowType);
    command("show_fps", &CUserInterface::ConsoleShowFps);
    command("show_memory_usage", &CUserInterface::ConsoleShowMemoryUsage);
    flag("show_names", Bind(&CGame::showNames), &CUserInterface::ConsoleSetShowNames);
    command("show_net_graph", &CUserInterface::ConsoleShowNetGraph);
    command("show_net_stats", &CUserInterface::ConsoleShowNetStats);
    // The accessor follows the same rule as Bind: it looks the user interface up at each use and
    // gives null when it is gone. The hook is needed because the listener on the network log has
    // to change together with the flag.
    flag("show_network_messages", [] {
        CUserInterface* ui = CUserInterface::getSingletonPtr();
        return ui ? &ui->showNetworkMessages : nullptr;
    }, &CUserInterface::ConsoleSetShowNetworkMessages);
    command("show_physics_stats", &CUserInterface::ConsoleShowPhysicsStats);
    // Uses the same parameter number as "nx_visualize_collision_shapes", so the two names read and
    // write one physics value.
    parameter(new CConsoleParameterPhysx("show_shapes", kVisualizeCollisionShapes, nullptr));
    flag("sounds_enabled", Bind(&CSound::soundsEnabled));
    command("start_server", &CUserInterface::ConsoleStartServer);
    integer("team_frag_limit", Bind(&CGame::tdmFragLimit));
    integer("time_limit", Bind(&CGame::timeLimit));
    command("unbind", &CUserInterface::ConsoleUnbind);
    command("unbindall", &CUserInterface::ConsoleUnbindAll);
    command("update_rate", &CUserInterface::ConsoleUpdateRate);
    command("version", &CUserInterface::ConsoleVersion, true);
    command("volume", &CUserInterface::ConsoleVolume);

    // Turns each row into an entry of its own: "skin_width" becomes "nx_skin_width", reading and
    // writing parameter 1. None of them has a hook.
    for (const PhysicsParameterEntry& entry : kPhysicsParameters)
        parameter(new CConsoleParameterPhysx(std::string("nx_") + entry.name, entry.number, nullptr));

    // Must stay the last step. The "nx_" entries were appended behind "volume", and
    // FindConsoleCommand would miss entries in an unsorted table. An entry added later has to be
    // followed by another sort.
    std::sort(t.begin(), t.end(), CompareConsoleCommandNames);
}

void CUserInterface::DeleteConsoleCommands()
{
    // Deleting through the base pointer is correct for the parameter classes because
    // CConsoleCommand has a virtual destructor.
    for (CConsoleCommand* entry : consoleCommands)
        delete entry;
    // Without this the table would keep pointers to freed entries; with it, a second call finds
    // nothing to delete.
    consoleCommands.clear();
}

CConsoleCommand* CUserInterface::FindConsoleCommand(const std::string& name) const
{
    // The name must be in lower case already, as ParseConsoleInput makes it. The search gives the
    // first entry not less than the name, which need not be a match.
    const auto it = std::lower_bound(consoleCommands.begin(), consoleCommands.end(), name,
                                     [](const CConsoleCommand* entry, const std::string& key) {
                                         return entry->GetName() < key;
                                     });
    // The end test has to come first, since a name behind the last entry gives no element to read.
    // The equality test then rejects near misses: "unbin" lands on "unbind" and returns null. The
    // entry stays owned by the table.
    return it != consoleCommands.end() && (*it)->GetName() == name ? *it : nullptr;
}
