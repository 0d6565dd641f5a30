// The console on a whole headless game: its table, typed lines and what they print,
// completion, and hostile lines.
#include "HeadlessGame.h"
#include "TestSockets.h"

#include "gameplay/GameMode.h"
#include "gameplay/Physics.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerBot.h"
#include "network/Network.h"
#include "presentation/ConsoleCommand.h"
#include "presentation/Input.h"
#include "presentation/Sound.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace
{
// Types lines into the console of a running headless game and compares what it prints, word for
// word, with what is expected, then reads the game's own fields to see that the line took effect.
// Type and Complete put a capture around a single console call, so a test sees just the lines
// printed by that call. Lines typed within one test act on the same game, so their order matters
// and later expectations rest on earlier lines. The number readings at the end are plain functions
// and are tested without a game.
typedef std::vector<std::string> Lines;

// Adds console helpers to the headless game fixture. The game comes from GameTest; this class only
// borrows its user interface.
class ConsoleTest : public GameTest
{
protected:
    void SetUp() override
    {
        // Has to run first, since the next line reads through game.
        GameTest::SetUp();
        ui = game->userInterface.get();
    }

    // The console lines one typed line prints.
    Lines Type(const std::string& line)
    {
        // The capture opens before the line is parsed and closes right after, so the result holds
        // the lines printed in between, in order. It is empty for a line that prints nothing, such
        // as "connect" with no address.
        ui->BeginConsoleCapture();
        ui->ParseConsoleInput(line);
        return ui->EndConsoleCapture();
    }

    // Completion answers in two ways: the text that should replace the typed line goes into
    // result, and the options it prints are returned. "say_t" gives "say_team " and no lines,
    // while "say" gives an empty result and a list.
    Lines Complete(const std::string& text, std::string& result)
    {
        ui->BeginConsoleCapture();
        result = ui->AutoCompleteConsoleInput(text);
        return ui->EndConsoleCapture();
    }

    // Starts a server on a free UDP port, which must be set before the start. A failed ASSERT
    // leaves only this helper; the calling test carries on.
    void Host()
    {
        game->network->SetServerPort(FreeUdpPort());
        ASSERT_TRUE(game->network->StartServer());
    }

    // Gives the names in the order the console holds them. They are not sorted here, because the
    // tests check that very order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const CConsoleCommand* entry : ui->GetConsoleCommands())
            names.push_back(entry->GetName());
        return names;
    }

    // Not owned. Null until SetUp has run, and usable only as long as the game keeps its
    // interface.
    CUserInterface* ui = nullptr;
};

// Gives null for an entry that is not a parameter, so callers use it as a test as well as a cast.
const CConsoleParameter* AsParameter(const CConsoleCommand* entry)
{
    return dynamic_cast<const CConsoleParameter*>(entry);
}
}

TEST_F(ConsoleTest, TableIsSortedAndHoldsEveryEntry)
{
    const std::vector<std::string> names = Names();
    // Adding or removing an entry changes this count, and with it the 155 lines of help and the
    // 154 lines of an empty completion. It is an ASSERT because front and back below need a table
    // that isn't empty. The strict comparison in the loop also rejects a name that appears twice.
    ASSERT_EQ(names.size(), 153u);
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(names[i - 1], names[i]) << "byte order broken at " << names[i];
    EXPECT_EQ(names.front(), "add_bot");
    EXPECT_EQ(names.back(), "volume");
    // The underscore sorts before the letters.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // A name that is a prefix of another sorts first. The next pair differs after "show_net",
    // where '_' (0x5F) meets 'w' (0x77), so show_net_stats comes before show_network_messages.
    EXPECT_LT(at("say"), at("say_team"));
    EXPECT_LT(at("show_net_stats"), at("show_network_messages"));
    // The physics parameters lie between name and password.
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Matches on the prefix alone, so the nx_connect command is held to the same range as the
        // parameters. Names shorter than three characters are compared at their own length and
        // simply don't match.
        if (names[i].compare(0, 3, "nx_") == 0)
        {
            // The index is cast because the position from at is signed; comparing it with an
            // unsigned index would mix the two.
            EXPECT_GT(static_cast<long>(i), at("name"));
            EXPECT_LT(static_cast<long>(i), at("password"));
        }
    }
}

TEST_F(ConsoleTest, PhysicsParametersCarryTheirNumbers)
{
    // Name to parameter number. The numbers have gaps and don't follow the order of the names, for
    // example 22 comes after 14, so none can be worked out from its neighbours.
    const std::map<std::string, int> expected = {
        {"nx_penalty_force", 0}, {"nx_skin_width", 1}, {"nx_default_sleep_lin_vel_squared", 2},
        {"nx_default_sleep_ang_vel_squared", 3}, {"nx_bounce_threshold", 4}, {"nx_dyn_frict_scaling", 5},
        {"nx_sta_frict_scaling", 6}, {"nx_max_angular_velocity", 7}, {"nx_continuous_cd", 8},
        {"nx_visualization_scale", 9}, {"nx_visualize_world_axes", 10}, {"nx_visualize_body_axes", 11},
        {"nx_visualize_body_mass_axes", 12}, {"nx_visualize_body_lin_velocity", 13},
        {"nx_visualize_body_ang_velocity", 14}, {"nx_visualize_body_joint_groups", 22},
        {"nx_visualize_joint_local_axes", 27}, {"nx_visualize_joint_world_axes", 28},
        {"nx_visualize_joint_limits", 29}, {"nx_visualize_contact_point", 33},
        {"nx_visualize_contact_normal", 34}, {"nx_visualize_contact_error", 35},
        {"nx_visualize_contact_force", 36}, {"nx_visualize_actor_axes", 37},
        {"nx_visualize_collision_aabbs", 38}, {"nx_visualize_collision_shapes", 39},
        {"nx_visualize_collision_axes", 40}, {"nx_visualize_collision_compounds", 41},
        {"nx_visualize_collision_vnormals", 42}, {"nx_visualize_collision_fnormals", 43},
        {"nx_visualize_collision_edges", 44}, {"nx_visualize_collision_spheres", 45},
        {"nx_visualize_collision_static", 47}, {"nx_visualize_collision_dynamic", 48},
        {"nx_visualize_collision_free", 49}, {"nx_visualize_collision_ccd", 50},
        {"nx_visualize_collision_skeletons", 51}, {"nx_visualize_fluid_emitters", 52},
        {"nx_visualize_fluid_position", 53}, {"nx_visualize_fluid_velocity", 54},
        {"nx_visualize_fluid_kernel_radius", 55}, {"nx_visualize_fluid_bounds", 56},
        {"nx_visualize_fluid_packets", 57}, {"nx_visualize_fluid_motion_limit", 58},
        {"nx_visualize_fluid_dyn_collision", 59}, {"nx_visualize_fluid_stc_collision", 60},
        {"nx_visualize_fluid_mesh_packets", 61}, {"nx_visualize_fluid_drains", 62},
        {"nx_visualize_fluid_packet_data", 90}, {"nx_visualize_cloth_mesh", 63},
        {"nx_visualize_cloth_collisions", 64}, {"nx_visualize_cloth_selfcollisions", 65},
        {"nx_visualize_cloth_workpackets", 66}, {"nx_visualize_cloth_sleep", 67},
        {"nx_visualize_cloth_sleep_vertex", 94}, {"nx_visualize_cloth_tearable_vertices", 80},
        {"nx_visualize_cloth_tearing", 81}, {"nx_visualize_cloth_attachment", 82},
        {"nx_visualize_cloth_validbounds", 92}, {"nx_visualize_softbody_mesh", 83},
        {"nx_visualize_softbody_collisions", 84}, {"nx_visualize_softbody_workpackets", 85},
        {"nx_visualize_softbody_sleep", 86}, {"nx_visualize_softbody_sleep_vertex", 95},
        {"nx_visualize_softbody_tearable_vertices", 87}, {"nx_visualize_softbody_tearing", 88},
        {"nx_visualize_softbody_attachment", 89}, {"nx_visualize_softbody_validbounds", 93},
        {"nx_adaptive_force", 68}, {"nx_coll_veto_jointed", 69}, {"nx_trigger_trigger_callback", 70},
        {"nx_select_hw_algo", 71}, {"nx_visualize_active_vertices", 72}, {"nx_ccd_epsilon", 73},
        {"nx_solver_convergence_threshold", 74}, {"nx_bbox_noise_level", 75},
        {"nx_implicit_sweep_cache_size", 76}, {"nx_default_sleep_energy", 77},
        {"nx_constant_fluid_max_packets", 78}, {"nx_constant_fluid_max_particles_per_step", 79},
        {"nx_params_num_values", 98}};
    // A map silently drops a second entry with the same name. The count shows such a slip in the
    // list above before it is compared with the console.
    ASSERT_EQ(expected.size(), 81u);
    std::map<std::string, int> found;
    // The cast picks out the physics parameters and so passes over nx_connect, which is a command.
    // show_shapes is left out because it is a second name for parameter 39, already listed as
    // nx_visualize_collision_shapes. Comparing whole maps then fails on a missing entry, an extra
    // one or a wrong number.
    for (const CConsoleCommand* entry : ui->GetConsoleCommands())
        if (const auto* physics = dynamic_cast<const CConsoleParameterPhysx*>(entry))
            if (entry->GetName() != "show_shapes")
                found[entry->GetName()] = physics->GetParameterNumber();
    EXPECT_EQ(found, expected);
}

// Collects the names carrying each flag and compares complete sets, so a flag set on one entry too
// many fails just like a forgotten one.
TEST_F(ConsoleTest, FlagsAndHooksSitOnExactlyTheirEntries)
{
    std::set<std::string> refused, silent, hooked;
    for (const CConsoleCommand* entry : ui->GetConsoleCommands())
    {
        if (!entry->IsAllowedInMultiplayer())
            refused.insert(entry->GetName());
        // A silent entry prints no closing result line: "version" prints only its text, whereas
        // "volume" adds "volume executed successfully".
        if (entry->IsSilent())
            silent.insert(entry->GetName());
        // For a parameter the handler is an optional hook and only five have one. An entry that is
        // not a parameter must have a handler, which the next check demands.
        if (AsParameter(entry) && entry->HasHandler())
            hooked.insert(entry->GetName());
        if (!AsParameter(entry))
        {
            EXPECT_TRUE(entry->HasHandler()) << entry->GetName();
        }
    }
    EXPECT_EQ(refused, (std::set<std::string>{"god_mode", "camera_elevation", "camera_distance"}));
    EXPECT_EQ(silent, (std::set<std::string>{"connect", "rcon", "say", "say_team", "version"}));
    EXPECT_EQ(hooked, (std::set<std::string>{"name", "show_names", "render_waypoints", "render_bot_aim",
                                             "show_network_messages"}));
}

TEST_F(ConsoleTest, HelpListsTheTableInOrder)
{
    const Lines lines = Type("help");
    // One heading, 153 names and the result line make 155, so the last name sits at index 153. The
    // ASSERT also protects the indexing below and the comparison that reads one line for each
    // name.
    ASSERT_EQ(lines.size(), 155u);
    EXPECT_EQ(lines.front(), "List of commands:");
    EXPECT_EQ(lines[1], "add_bot");
    EXPECT_EQ(lines[153], "volume");
    EXPECT_EQ(lines.back(), "help executed successfully");
    const std::vector<std::string> names = Names();
    EXPECT_TRUE(std::equal(names.begin(), names.end(), lines.begin() + 1));
}

TEST_F(ConsoleTest, ShowShapesAndItsPhysicsNameShareOneParameter)
{
    // Sets the value through one name and reads it through the other, in both directions. Names
    // are matched without regard to case but printed in the table's spelling.
    EXPECT_EQ(Type("show_shapes 1"), (Lines{"show_shapes changed from \"0\" to \"1\""}));
    EXPECT_EQ(Type("nx_visualize_collision_shapes"), (Lines{"nx_visualize_collision_shapes is set to \"1\""}));
    EXPECT_EQ(Type("NX_VISUALIZE_COLLISION_SHAPES 0.5"),
              (Lines{"nx_visualize_collision_shapes changed from \"1\" to \"0.5\""}));
    EXPECT_EQ(Type("show_shapes"), (Lines{"show_shapes is set to \"0.5\""}));
    EXPECT_FLOAT_EQ(game->physics->GetParameter(39), 0.5f);
    // The physics takes the skin width; a number it has no parameter for keeps 0.
    Type("NX_SKIN_WIDTH 0.05");
    EXPECT_FLOAT_EQ(game->physics->GetParameter(1), 0.05f);
    // The message reports the value kept, not the one typed. Parameter 98 still reads 0 after 3
    // was asked for, so old and new agree and the line says "already set".
    EXPECT_EQ(Type("nx_params_num_values 3"), (Lines{"nx_params_num_values already set to \"0\""}));
}

// Plays a long list of lines on one game, outside PLAY and without a server, which is why commands
// such as add_bot and disconnect fail here. The state checked at the end is what the whole list
// leaves behind.
TEST_F(ConsoleTest, Transcript)
{
    struct Case
    {
        const char* line;
        // The complete output in order; empty when the line prints nothing.
        Lines out;
    };
    // Rows depend on the ones before them. frag_limit starts at 30, becomes 0 through "abc", is
    // held at 2147483647 and -2147483648 by numbers too large for an int, and ends at 10. Moving
    // or dropping a row changes the "from" value of a later one. Passwords appear as five
    // asterisks both before and after a change. The quoted server name is cut at its space and
    // keeps its opening quote, while say drops the quotes around "ab" but keeps them around "a b".
    const Case cases[] = {
        {"frag_limit", {"frag_limit is set to \"30\""}},
        {"frag_limit abc", {"frag_limit changed from \"30\" to \"0\""}},
        {"TIME_LIMIT 20", {"time_limit changed from \"30\" to \"20\""}},
        {"time_limit 20", {"time_limit already set to \"20\""}},
        {"invert_mouse YES", {"invert_mouse changed from \"false\" to \"true\""}},
        {"invert_mouse maybe", {"invert_mouse changed from \"true\" to \"false\""}},
        {"password x", {"password changed from \"*****\" to \"*****\""}},
        {"password", {"password is set to \"*****\""}},
        {"rcon_password secret", {"rcon_password changed from \"*****\" to \"*****\""}},
        {"camera_distance 80", {"camera_distance changed from \"90\" to \"80\""}},
        {"camera_distance 80.0000001", {"camera_distance already set to \"80\""}},
        {"look_sensitivity", {"look_sensitivity is set to \"0.2\""}},
        {"frag_limit 99999999999", {"frag_limit changed from \"0\" to \"2147483647\""}},
        {"frag_limit -99999999999", {"frag_limit changed from \"2147483647\" to \"-2147483648\""}},
        {"frag_limit 010", {"frag_limit changed from \"-2147483648\" to \"10\""}},
        {"server_name \"My server\"", {"server_name changed from \"\" to \"\"My\""}},
        {"name Server", {"Unable to change name from \"Server\" to \"Server\""}},
        {"name ^2Boss", {"name changed from \"Server\" to \"Boss\""}},
        {"show_names no", {"show_names changed from \"true\" to \"false\""}},
        {"render_bot_aim 1", {"render_bot_aim changed from \"false\" to \"true\""}},
        {"render_waypoints true", {"render_waypoints changed from \"false\" to \"true\""}},
        {"show_network_messages 1", {"show_network_messages changed from \"false\" to \"true\""}},
        {"show_network_messages 0", {"show_network_messages changed from \"true\" to \"false\""}},
        {"god_mode 1", {"god_mode failed"}},
        {"map", {"map failed"}},
        {"map no-such-map",
         {"Map \"no-such-map.map\" refused: cannot be opened (No such file or directory)", "map failed"}},
        {"map ../../etc/passwd",
         {"Map \"../../etc/passwd.map\" refused: has a name that is not a plain file name", "map failed"}},
        {"game_mode help", {"game_mode <ctf|dm|tdm>", "game_mode executed successfully"}},
        {"game_mode", {"game_mode failed"}},
        {"game_mode chess", {"game_mode failed"}},
        {"add_bot help", {"add_bot failed"}},
        {"remove_bot red blue", {"remove_bot failed"}},
        {"connect", {}},
        {"connect 10.0.0.7", {}},
        {"connect help", {"connect ip:port"}},
        {"start_server help", {"start_server [port=port]", "start_server executed successfully"}},
        {"start_server port=70000", {"start_server failed"}},
        {"show_net_graph", {"show_net_graph failed"}},
        {"show_net_graph 1", {"show_net_graph executed successfully"}},
        {"volume 2", {"volume failed"}},
        {"volume", {"volume is set to 1", "volume executed successfully"}},
        {"volume -1", {"volume failed"}},
        {"volume", {"volume is set to 0", "volume executed successfully"}},
        {"version", {"Tarn version 1.1.0"}},
        {"say \"a b\"", {"Boss: \"a b\""}},
        {"say \"ab\"", {"Boss: ab"}},
        {"say_team hello", {}},
        {"rcon status", {}},
        {"kick 1", {"kick failed"}},
        {"list_players", {"list_players failed"}},
        {"bind a jump", {"bind failed"}},
        {"unbindall", {"unbindall executed successfully"}},
        {"list_binds", {"[Keys]", "list_binds executed successfully"}},
        {"fmod_designer", {"fmod_designer failed"}},
        {"nx_connect", {"nx_connect failed"}},
        {"profile 1", {"profile failed"}},
        {"update_rate 0", {"update_rate failed"}},
        {"update_rate 50", {"update_rate executed successfully"}},
        {"change_team red", {"change_team failed"}},
        {"shadow_type dynamic", {"shadow_type executed successfully"}},
        {"shadow_type soft", {"shadow_type failed"}},
        {"mirror_map", {"mirror_map failed"}},
        {"enforce_rotations", {"enforce_rotations failed"}},
        {"generate_cache", {"generate_cache failed"}},
        {"disconnect", {"disconnect failed"}},
        {"", {}},
        {"   \t ", {}},
        {"xyz", {"Unknown command: xyz"}},
        {"XYZ a", {"Unknown command: xyz"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Type(c.line), c.out) << "line: " << c.line;

    // The last value typed was "010", which is read in base ten and gives 10, not the octal 8.
    EXPECT_EQ(game->dmFragLimit, 10);
    EXPECT_EQ(game->timeLimit, 20);
    EXPECT_FALSE(game->input->invertMouse);
    EXPECT_EQ(game->network->password, "x");
    EXPECT_EQ(game->network->rconPassword, "secret");
    // Floats near 80 lie about 0.0000076 apart, so 80.0000001 rounds to 80 exactly. That is why
    // its row says "already set".
    EXPECT_FLOAT_EQ(game->cameraDistance, 80.0000001f);
    // The colour code is taken out of the name in play but stays in the configured one, so both
    // fields need checking.
    EXPECT_EQ(game->playerName, "Boss");
    EXPECT_EQ(game->configuredName, "^2Boss");
    EXPECT_FALSE(game->showNames);
    EXPECT_TRUE(game->renderBotAim);
    EXPECT_TRUE(game->world->renderWaypoints);
    EXPECT_TRUE(ui->IsNetGraphShown());
    EXPECT_FLOAT_EQ(game->sound->GetVolume(), 0.0f);
    // 50 updates a second leave 1/50 = 0.02 between sends. A rate of 0 was refused in the row
    // before.
    EXPECT_FLOAT_EQ(game->network->GetSendInterval(), 0.02f);
    EXPECT_EQ(game->shadowType, SHADOW_DYNAMIC);
    // The history keeps every line as typed, newest first.
    const std::deque<std::string>& history = ui->GetConsoleHistory();
    // Counting back from the end of the table, index 0 is its last row and index 3 the empty line.
    // Blank and unknown lines are therefore recorded too, with their case and spaces intact.
    EXPECT_EQ(history[0], "XYZ a");
    EXPECT_EQ(history[2], "   \t ");
    EXPECT_EQ(history[3], "");
    // The table has fewer than a hundred rows, the limit of the history, so even its third line is
    // still there.
    EXPECT_NE(std::find(history.begin(), history.end(), "TIME_LIMIT 20"), history.end());
}

TEST_F(ConsoleTest, MapLoadsAndRestartsTheStateInTheGivenMode)
{
    EXPECT_EQ(Type("map ctf-classic CTF"), (Lines{"map executed successfully"}));
    EXPECT_EQ(game->world->GetCurrentMapName(), "ctf-classic");
    EXPECT_EQ(game->GetGameMode()->GetGameModeType(), CTF);
    EXPECT_EQ(game->GetGameState(), MAIN_MENU);
    // A mode the map cannot hold gives way to a deathmatch; an unknown word is ignored.
    EXPECT_EQ(Type("map dm-firstblood ctf"), (Lines{"map executed successfully"}));
    EXPECT_EQ(game->world->GetCurrentMapName(), "dm-firstblood");
    // The expectation asks the map itself whether it can hold CTF, so the check stays right if the
    // map gains or loses that mode.
    EXPECT_EQ(game->GetGameMode()->GetGameModeType(), game->world->CanPlayMode(CTF) ? CTF : DM);
    EXPECT_EQ(Type("map ctf-classic xyz"), (Lines{"map executed successfully"}));
    EXPECT_EQ(game->world->GetCurrentMapName(), "ctf-classic");
    // A map that cannot be loaded leaves the current one.
    EXPECT_EQ(Type("map no-such-map tdm"),
              (Lines{"Map \"no-such-map.map\" refused: cannot be opened (No such file or directory)", "map failed"}));
    EXPECT_EQ(game->world->GetCurrentMapName(), "ctf-classic");
}

TEST_F(ConsoleTest, LocalPlayerCommands)
{
    // The map is loaded before entering PLAY, so the player commands below act in a deathmatch on
    // a known map.
    ASSERT_TRUE(game->ChangeMap("dm-firstblood"));
    game->SetGameState(PLAY);
    EXPECT_EQ(Type("kill"), (Lines{"kill executed successfully"}));   // nobody to kill yet
    // Fails for want of a local player. The same command with "yes" succeeds further down, once
    // change_team has created one.
    EXPECT_EQ(Type("god_mode 1"), (Lines{"god_mode failed"}));
    EXPECT_EQ(Type("change_team RED"), (Lines{"change_team failed"}));   // no sides in a deathmatch
    // Only the last line is compared, since joining may print other lines before the result.
    EXPECT_EQ(Type("change_team NEUTRAL").back(), "change_team executed successfully");
    // Locking the weak pointer keeps the player object alive for the rest of the test, so its
    // fields can still be read after the kill and the removal.
    const boost::shared_ptr<CPlayer> player = game->GetLocalPlayer().lock();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->team, NEUTRAL);
    EXPECT_TRUE(player->IsAlive());

    // The argument is required: without one the command fails even though a player now exists.
    EXPECT_EQ(Type("god_mode"), (Lines{"god_mode failed"}));
    EXPECT_EQ(Type("god_mode yes"), (Lines{"You are now a god!", "god_mode executed successfully"}));
    EXPECT_TRUE(player->godMode);
    EXPECT_EQ(Type("god_mode 0"), (Lines{"You have been reduced to a mere mortal", "god_mode executed successfully"}));
    EXPECT_FALSE(player->godMode);

    const Lines first = Type("kill");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), "kill executed successfully");
    EXPECT_FALSE(player->IsAlive());
    // Killing a dead player fails, unlike the first "kill" above, which succeeded with no player
    // at all.
    EXPECT_EQ(Type("kill"), (Lines{"kill failed"}));

    EXPECT_EQ(Type("change_team none").back(), "change_team executed successfully");
    // The test still holds the player through its own shared pointer, so the object is not
    // destroyed yet. The game's pointer can be expired only because the game let go of it.
    EXPECT_TRUE(game->GetLocalPlayer().expired());
}

TEST_F(ConsoleTest, GameModeRestartsPlay)
{
    // PLAY is set first so the last check can show that changing the mode leaves the game in play
    // and not in the menu.
    game->SetGameState(PLAY);
    EXPECT_EQ(Type("game_mode TDM"), (Lines{"game_mode executed successfully"}));
    EXPECT_EQ(game->GetGameMode()->GetGameModeType(), TDM);
    EXPECT_EQ(game->GetGameState(), PLAY);
}

TEST_F(ConsoleTest, BotCommandsNeedPlayAndReportWhatTheGameDid)
{
    // Outside PLAY nothing is asked of the game; in PLAY the result is the game's.
    EXPECT_EQ(Type("add_bot"), (Lines{"add_bot failed"}));
    game->SetGameState(PLAY);
    // The state is checked before the help word: the same "add_bot help" fails in the transcript,
    // which runs outside PLAY. remove_bot then fails because there is no bot to remove.
    EXPECT_EQ(Type("add_bot help"), (Lines{"add_bot <red|blue> [static|easy|medium|hard|instant]",
                                          "add_bot executed successfully"}));
    EXPECT_EQ(Type("remove_bot"), (Lines{"remove_bot failed"}));
}

TEST_F(ConsoleTest, HostingRefusesTheSinglePlayerEntries)
{
    const int port = FreeUdpPort();
    // The port goes through the command's own argument, and the server is asked for it afterwards
    // to show it was really used.
    const Lines started = Type("start_server port=" + std::to_string(port));
    EXPECT_EQ(started, (Lines{"Starting server on port " + std::to_string(port) + "...",
                              "start_server executed successfully"}));
    EXPECT_EQ(game->network->GetServerPort(), port);
    EXPECT_EQ(Type("start_server"),
              (Lines{"Server already started, you cannot start a second server.", "start_server failed"}));
    // The refusal is the whole output; no "failed" line follows it.
    EXPECT_EQ(Type("god_mode 1"), (Lines{"god_mode not allowed in multiplayer mode!"}));
    EXPECT_EQ(Type("camera_elevation 10"), (Lines{"camera_elevation not allowed in multiplayer mode!"}));
    EXPECT_FLOAT_EQ(game->cameraElevation, 80.0f);
    EXPECT_EQ(Type("fake_lag 0.1"), (Lines{"fake_lag changed from \"0\" to \"0.1\""}));
    EXPECT_EQ(Type("generate_cache"), (Lines{"generate_cache failed"}));
    EXPECT_EQ(Type("disconnect"), (Lines{"Shutting down server.", "disconnect executed successfully"}));
    // The same line that was refused while hosting works after the disconnect. The old value of 80
    // in its message confirms that the refused attempt changed nothing.
    EXPECT_EQ(Type("camera_elevation 10"), (Lines{"camera_elevation changed from \"80\" to \"10\""}));
}

TEST_F(ConsoleTest, QuitAndExitAskTheMainLoopToEnd)
{
    for (const char* word : {"quit", "EXIT"})
    {
        // Cleared for each word, otherwise the request left by "quit" would let "EXIT" pass
        // without doing anything.
        game->quitRequested = false;
        // The result line uses the table's lower-case name. Comparing with a std::string compares
        // the characters, not the addresses of two literals.
        EXPECT_EQ(Type(word).back(), std::string(word == std::string("quit") ? "quit" : "exit") +
                                         " executed successfully");
        EXPECT_TRUE(game->IsQuitRequested());
    }
}

TEST_F(ConsoleTest, HistoryKeepsTheHundredNewest)
{
    // Types 0 to 149. With room for a hundred lines the oldest fifty, 0 to 49, drop off, leaving
    // 149 at the front and 50 at the back.
    for (int i = 0; i < 150; ++i)
        ui->ParseConsoleInput("frag_limit " + std::to_string(i));
    const std::deque<std::string>& history = ui->GetConsoleHistory();
    ASSERT_EQ(history.size(), 100u);
    EXPECT_EQ(history.front(), "frag_limit 149");
    EXPECT_EQ(history.back(), "frag_limit 50");
}

TEST_F(ConsoleTest, Completion)
{
    struct Case
    {
        const char* text;
        const char* result;
        Lines printed;
    };
    // One match gives the full name and a space. Several matches extend the text to their common
    // beginning if that is longer than what was typed: "nx_visu" becomes "nx_visualiz", where the
    // names part into "ation" and "e". If nothing can be added, the options are printed and the
    // result is empty. After "rcon" the next word is completed in the same way, and the result
    // comes back in lower case.
    const Case cases[] = {
        {"say", "", {"Options:", "say", "say_team"}},
        {"say_t", "say_team ", {}},
        {"show_", "",
         {"Options:", "show_fps", "show_memory_usage", "show_names", "show_net_graph", "show_net_stats",
          "show_network_messages", "show_physics_stats", "show_shapes"}},
        {"nx_visu", "nx_visualiz", {}},
        {"RCON TIME", "rcon time_limit ", {}},
        {"rcon say", "", {"Options:", "say", "say_team"}},
        {"ti", "time_limit ", {}},
        {"xyz", "", {}},
        {"rcon xyz", "", {}},
    };
    for (const Case& c : cases)
    {
        std::string result;
        EXPECT_EQ(Complete(c.text, result), c.printed) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
    }
    std::string result;
    const Lines all = Complete("", result);
    EXPECT_EQ(result, "");
    // The heading plus all 153 names; completion adds no result line, so this is one less than
    // help prints.
    ASSERT_EQ(all.size(), 154u);
    EXPECT_EQ(all[0], "Options:");
    const std::vector<std::string> names = Names();
    EXPECT_TRUE(std::equal(names.begin(), names.end(), all.begin() + 1));
}

TEST_F(ConsoleTest, HostileLines)
{
    // 1 << 20 is 1,048,576 characters without a space. The next string reaches the same length
    // from 1 << 19 pairs of a quote and a space, which makes for very many words instead of one
    // long one.
    const std::string huge(1 << 20, 'a');
    std::string spaced;
    for (int i = 0; i < (1 << 19); ++i)
        spaced += "\" ";
    // 2000 openings and no closing brace, to try the argument matching with deep nesting that
    // never ends.
    const std::string nested = [] {
        std::string text;
        for (int i = 0; i < 2000; ++i)
            text += "${";
        return text;
    }();
    // The two strings with a zero byte are built with an explicit length, 13 and 9, because a
    // plain literal would end at that byte.
    const std::string lines[] = {
        huge,
        "say " + huge,
        spaced,
        std::string("fr\0ag_limit 3", 13),
        std::string("say \0\xff\xfe\xc3(", 9),
        "name \xff\xfe",
        "say \"unbalanced",
        "\"",
        "\"\"",
        "add_bot " + nested,
        "add_bot red ${a${b${c}}} ${${${",
        "connect " + nested + ":" + nested,
        "connect ${x:${y}}",
        "start_server port=" + nested,
        "start_server port=${port} port=${${port}}",
        "map " + huge,
        "rcon_password " + huge,
    };
    // Hosting already: no line may start a server on a port of its own making.
    Host();
    const int port = game->network->GetServerPort();
    // add_bot looks at its arguments only in PLAY, so without this the nested texts would be
    // turned away early.
    game->SetGameState(PLAY);
    // 17 lines played 8 times make 136, enough to push the history past its limit of a hundred.
    for (int round = 0; round < 8; ++round)
        for (const std::string& line : lines)
            ui->ParseConsoleInput(line);
    EXPECT_EQ(ui->GetConsoleHistory().size(), 100u);
    // The two bytes are not valid UTF-8, yet they stay in the name unchanged. Likewise the
    // password of a megabyte is kept whole.
    EXPECT_EQ(game->playerName, "\xff\xfe");
    EXPECT_EQ(game->network->rconPassword, huge);
    EXPECT_EQ(game->network->GetServerPort(), port);
    // The console still answers.
    EXPECT_EQ(Type("frag_limit"), (Lines{"frag_limit is set to \"30\""}));
}

TEST(ConsoleReadings, NumbersFlagsAndTexts)
{
    struct IntCase
    {
        const char* text;
        int value;
    };
    // Leading white space and one sign are accepted, then digits are read up to the first other
    // character, so "0x10" gives 0 and "- 1" gives 0. Values out of range stop at the nearest
    // limit. The lowest int is written as -2147483647 - 1 because 2147483648 alone doesn't fit an
    // int.
    const IntCase ints[] = {{"42", 42},        {"  -7x", -7},       {"010", 10},       {"+3", 3},
                            {"abc", 0},        {"", 0},             {"- 1", 0},        {"0x10", 0},
                            {"2147483647", 2147483647},             {"2147483648", 2147483647},
                            {"-2147483648", -2147483647 - 1},       {"-99999999999999999999", -2147483647 - 1},
                            {"\t\n12", 12}};
    for (const IntCase& c : ints)
        EXPECT_EQ(ParseConsoleInt(c.text), c.value) << c.text;

    struct RealCase
    {
        const char* text;
        float value;
    };
    // An exponent counts only if digits follow: "-2.5e1x" is -25, but "2e" is 2. Infinity,
    // not-a-number and hexadecimal texts read as 0, and a number too large is held at plus or
    // minus FLT_MAX, so no reading here yields a value that isn't finite.
    const RealCase reals[] = {{"0.05", 0.05f}, {" 80.0000001", 80.0f}, {"-2.5e1x", -25.0f}, {"2e", 2.0f},
                              {".5", 0.5f},    {"5.", 5.0f},           {".", 0.0f},         {"inf", 0.0f},
                              {"nan", 0.0f},   {"0x1p3", 0.0f},        {"abc", 0.0f},       {"1e999", FLT_MAX},
                              {"-1e999", -FLT_MAX}};
    for (const RealCase& c : reals)
        EXPECT_FLOAT_EQ(ParseConsoleReal(c.text), c.value) << c.text;

    struct BoolCase
    {
        const char* text;
        bool value;
    };
    // True needs a text that begins with "1", "true" or "yes" in either case; what follows is
    // ignored. Unlike the numbers, leading space is not skipped, so " yes" is false.
    const BoolCase bools[] = {{"true", true}, {"TRUEish", true}, {"Yes", true}, {"1", true},
                              {"10", true},   {"on", false},     {"tru", false}, {"", false},
                              {"0", false},   {" yes", false},   {"ye", false}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(ParseConsoleBool(c.text), c.value) << c.text;

    // Texts carry six significant digits at most, without trailing zeros: 1234567 becomes
    // 1.23457e+06.
    EXPECT_EQ(ConsoleRealText(80.0f), "80");
    EXPECT_EQ(ConsoleRealText(0.05f), "0.05");
    EXPECT_EQ(ConsoleRealText(1234567.0f), "1.23457e+06");
    EXPECT_EQ(ConsoleRealText(-0.2f), "-0.2");
}

// The bot lines of a person's session in team deathmatch, played through the frame: the side
// and skill typed (the first of several skills), a side typed in capitals, and a removal naming
// two sides, where the last one named counts.
TEST_F(ConsoleTest, BotLinesAddAndRemoveTheBotsTheyName)
{
    // Team deathmatch gives the bots sides to join, and add_bot is refused outside PLAY.
    game->SetGameMode(TDM);
    game->SetGameState(PLAY);
    // Fixed names, handed out in this order, make the printed lines and the bot list predictable.
    game->botNames = {"Alpha", "Beta"};
    const struct
    {
        const char* line;
        Lines printed;
        // Written as name, space and team number, with 1 for blue and 2 for red. The list carries
        // over from row to row, so after "remove_bot red blue" only the red Beta is left.
        Lines bots;   // name and side of every bot afterwards
    } cases[] = {
        {"add_bot blue easy hard",
         {"^3[Noob] Alpha^0 joined the ^3blue team^0!", "add_bot executed successfully"},
         {"[Noob] Alpha 1"}},
        {"add_bot RED",
         {"^2[Average] Beta^0 joined the ^2red team^0!", "add_bot executed successfully"},
         {"[Noob] Alpha 1", "[Average] Beta 2"}},
        {"remove_bot red blue", {"remove_bot executed successfully"}, {"[Average] Beta 2"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Type(c.line), c.printed);
        // Runs ten frames before looking, so the list shows bots that are still there, or still
        // gone, once the game has moved on.
        for (int step = 0; step < 10; ++step)
            FrameAfter(16);
        Lines bots;
        for (const auto& bot : game->GetBots())
            bots.push_back(bot->GetName() + " " + std::to_string(bot->team));
        EXPECT_EQ(bots, c.bots);
    }
}
