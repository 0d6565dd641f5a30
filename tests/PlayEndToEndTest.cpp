// The client played end to end on a virtual display: a single-player deathmatch with a bot, and
// the map editor, driven by xdotool through the real window, read back through the probe.
#include <gtest/gtest.h>   // before the display's headers and their macros

#include "ClientSession.h"

#include <algorithm>
#include <cmath>

namespace
{
bool InPlay(const Probe& p)
{
    return ProbeText(p, "gameState") == "PLAY" && ProbeText(p, "loading") == "false" &&
           !ProbeNumbers(p, "play|player|position").empty();
}

bool HasDocument(const Probe& p, const std::string& id)
{
    return p.get_child_optional(Probe::path_type("documents|" + id, '|')).has_value();
}

std::vector<double> Position(const Probe& p)
{
    return ProbeNumbers(p, "play|player|position");
}

double Distance(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != 3 || b.size() != 3)
        return 0;
    return std::hypot(a[0] - b[0], a[2] - b[2]);
}

bool ChatHas(const Probe& p, const std::string& text)
{
    for (const std::string& line : ProbeTexts(p, "play|chat"))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::string ConsoleText(const Probe& p)
{
    return ProbeText(p, "documents|console|elements|output|text");
}

// The health caption of the HUD, when the overlay has it.
std::string HealthCaption(const Probe& p)
{
    return ProbeText(p, "play|overlays|HUD|elements|HealthBar/Text|caption");
}

// A key held for 0.1 s, as a finger taps it: the actions poll the held keys once a step, so a
// press and release within one step would pass unseen.
void Tap(const std::string& key)
{
    ClientSession::Xdo("keydown " + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ClientSession::Xdo("keyup " + key);
}

void HoldKey(const std::string& key, int milliseconds)
{
    ClientSession::Xdo("keydown " + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    ClientSession::Xdo("keyup " + key);
}

// Opens or closes the console with the grave key, tapped as a finger taps it, until it shows as
// asked: a tap lost on a busy machine is tapped again.
bool ShowConsole(ClientSession& client, bool shown)
{
    auto asked = [shown](const Probe& p) { return HasDocument(p, "console") == shown; };
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        Tap("grave");
        if (client.WaitFor(asked, 5))
            return true;
    }
    return false;
}

// Types a console line into the open console and sends it. On a busy machine the first keys can
// reach the window before the console's input has the focus: the line is read back from the input
// and typed again when it did not arrive whole.
void ConsoleLine(ClientSession& client, const std::string& line)
{
    auto whole = [&line](const Probe& p) { return ProbeText(p, "documents|console|elements|input|value") == line; };
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ClientSession::Xdo("type --delay 40 '" + line + "'");
        if (client.WaitFor(whole, 3))
            break;
        ClientSession::Xdo("key --repeat " + std::to_string(line.size() + 8) + " --delay 20 BackSpace");
    }
    ClientSession::Xdo("key Return");
}

using PlayEndToEndTest = ClientWindowTest;
}

// Catches a step of play that the keyboard and mouse do not reach through the real window:
// the console and its commands, moving, jumping, aiming, firing and switching, the chat, the
// HUD's health after hits, a kill and the respawn, the scoreboard held open, and a binding made
// in the settings that "user.cfg" keeps.
TEST_F(PlayEndToEndTest, SinglePlayerDeathmatch)
{
    ClientSession client(dir, DeathmatchAutoexec("skip"), "play_");
    ASSERT_TRUE(client.WaitFor(InPlay, 180)) << client.Output() << client.LastProbe();
    // The keys go to the window under the pointer.
    client.MouseIntoWindow();
    client.Picture("00_start");

    // 1. Grave, add_bot, Return, Grave. The player is made a god until the bot's turn comes
    // (step 6): else the bot ends the steps between by killing the player.
    ASSERT_TRUE(ShowConsole(client, true)) << client.LastProbe();
    ConsoleLine(client, "add_bot");
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ProbeTexts(p, "play|players").size() == 2; }, 10))
        << client.LastProbe();
    ConsoleLine(client, "god_mode 1");
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ConsoleText(p).find("You are now a god!") != std::string::npos; }, 10))
        << client.LastProbe();
    client.Picture("01_console_add_bot");
    EXPECT_TRUE(ShowConsole(client, false)) << client.LastProbe();

    // 2. W held for a second moves; A and D strafe; Space jumps. A wall in the way is left
    // first with the opposite key.
    struct Hold { const char* key; const char* opposite; const char* picture; };
    for (const Hold& h : {Hold{"w", "s", "02_forward"}, Hold{"a", "d", "02_left"}, Hold{"d", "a", "02_right"}})
    {
        bool moved = false;
        for (int attempt = 0; attempt < 2 && !moved; ++attempt)
        {
            ASSERT_TRUE(client.WaitFor(InPlay, 10));
            const std::vector<double> before = Position(client.Read());
            HoldKey(h.key, 1000);
            moved = client.WaitFor([&](const Probe& p) { return Distance(Position(p), before) > 3; }, 3);
            if (!moved)
                HoldKey(h.opposite, 1000);
        }
        EXPECT_TRUE(moved) << h.key << "\n" << client.LastProbe();
        client.Picture(h.picture);
    }
    {
        client.WaitFor([](const Probe&) { return false; }, 1);   // lands
        const std::vector<double> before = Position(client.Read());
        ASSERT_EQ(before.size(), 3u);
        Tap("space");
        EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return Position(p).size() == 3 && Position(p)[1] > before[1] + 1; }, 3))
            << client.LastProbe();
        client.Picture("02_jump");
    }

    // 3. The mouse turns the aim; 2 takes the machine gun, a click spends a round; 1 the katana.
    {
        // The mouse comes to the middle of the window in one jump, which leaves the game's
        // pointer right of the middle; from there it goes left.
        client.MouseIntoWindow();
        ClientSession::Settle();
        const double yaw = ProbeNumber(client.Read(), "play|player|yaw");
        ClientSession::Xdo("mousemove_relative --sync -- -150 0");
        EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return std::abs(ProbeNumber(p, "play|player|yaw") - yaw) > 0.05; }, 5))
            << client.LastProbe();
        client.Picture("03_aim");
        Tap("2");
        EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ProbeNumber(p, "play|player|weapon") == 2; }, 5))
            << client.LastProbe();
        client.WaitFor([](const Probe&) { return false; }, 1);   // the switch is done
        const double clip = ProbeNumber(client.Read(), "play|player|clip");
        ClientSession::Xdo("mousedown 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ClientSession::Xdo("mouseup 1");
        EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return ProbeNumber(p, "play|player|clip") < clip; }, 5))
            << client.LastProbe();
        client.Picture("03_fire");
        Tap("1");
        EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ProbeNumber(p, "play|player|weapon") == 1; }, 5))
            << client.LastProbe();
    }

    // 4. Y, "hello", Return: the chat shows the line.
    Tap("y");
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ProbeText(p, "play|chatState") == "2"; }, 5)) << client.LastProbe();
    ClientSession::Xdo("type --delay 40 hello");
    client.Picture("04_chat_typing");
    ClientSession::Xdo("key Return");
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ChatHas(p, "Player: hello"); }, 5)) << client.LastProbe();
    client.Picture("04_chat");

    // 5. The console changes the time limit and shows it; Grave closes it.
    ASSERT_TRUE(ShowConsole(client, true)) << client.LastProbe();
    ConsoleLine(client, "time_limit 12");
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ConsoleText(p).find("time_limit changed from") != std::string::npos &&
                                                           ConsoleText(p).find("to \"12\"") != std::string::npos; }, 10))
        << client.LastProbe();
    client.Picture("05_console_time_limit");
    EXPECT_TRUE(ShowConsole(client, false)) << client.LastProbe();

    // 6. A mortal again, the player is hurt by the bot within a minute: the health and its
    // caption fall. "kill" shows 0, the respawn 100.
    ASSERT_TRUE(ShowConsole(client, true)) << client.LastProbe();
    ConsoleLine(client, "god_mode 0");
    EXPECT_TRUE(ShowConsole(client, false)) << client.LastProbe();
    // Hurt, or killed at once by a close shot; the HUD's caption shows the health. The player
    // walks towards the bot meanwhile, a wall in the way turning the walk to the other axis.
    auto hurt = [](const Probe& p) {
        return ProbeNumber(p, "play|player|health") < 100 && HealthCaption(p) == ProbeText(p, "play|player|health");
    };
    bool wasHurt = false;
    bool alongX = true;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!wasHurt && std::chrono::steady_clock::now() < giveUp && client.Running())
    {
        wasHurt = client.WaitFor(hurt, 1);
        if (wasHurt)
            break;
        const Probe p = client.Read();
        const std::vector<double> me = Position(p);
        std::vector<double> bot;
        for (const auto& item : p.get_child(Probe::path_type("play|positions", '|'), Probe()))
        {
            std::vector<double> at;
            for (const auto& value : item.second)
                at.push_back(value.second.get_value<double>());
            if (at.size() == 3 && at != me)
                bot = at;
        }
        if (me.size() != 3 || bot.size() != 3)
            continue;
        const double dx = bot[0] - me[0], dz = bot[2] - me[2];
        const char* key = alongX ? (dx > 0 ? "d" : "a") : (dz > 0 ? "s" : "w");
        HoldKey(key, 500);
        if (Distance(Position(client.Read()), me) < 1)
            alongX = !alongX;
    }
    EXPECT_TRUE(wasHurt) << client.LastProbe();
    client.Picture("06_hurt");
    // Alive again before the kill.
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return ProbeNumber(p, "play|player|health") > 0; }, 20))
        << client.LastProbe();
    ASSERT_TRUE(ShowConsole(client, true)) << client.LastProbe();
    ConsoleLine(client, "kill");
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ProbeNumber(p, "play|player|health") == 0 && HealthCaption(p) == "0"; }, 10))
        << client.LastProbe();
    EXPECT_TRUE(ShowConsole(client, false)) << client.LastProbe();
    client.Picture("06_killed");
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ProbeNumber(p, "play|player|health") == 100 && HealthCaption(p) == "100"; }, 20))
        << client.LastProbe();
    client.Picture("06_respawned");

    // 7. Tab held shows the scoreboard with both players; released, it closes.
    ClientSession::Xdo("keydown Tab");
    EXPECT_TRUE(client.WaitFor([](const Probe& p) {
        const std::string rows = ProbeText(p, "documents|scoreboard|elements|dmscores|text");
        const std::vector<std::string> players = ProbeTexts(p, "play|players");
        return ProbeText(p, "play|scoreboardShown") == "true" && players.size() == 2 &&
               rows.find(players[0]) != std::string::npos && rows.find(players[1]) != std::string::npos;
    }, 10)) << client.LastProbe();
    client.Picture("07_scoreboard");
    ClientSession::Xdo("keyup Tab");
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return ProbeText(p, "play|scoreboardShown") == "false" && !HasDocument(p, "scoreboard"); }, 10))
        << client.LastProbe();

    // 8. Escape, Settings, Controls: Jump bound to J shows "j"; OK, then Quit: "user.cfg" keeps it.
    ClientSession::Xdo("key Escape");
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return HasDocument(p, "mainmenu"); }, 10)) << client.LastProbe();
    client.Picture("08_menu");
    ASSERT_TRUE(client.ClickElement("mainmenu", "settings")) << client.LastProbe();
    ASSERT_TRUE(client.ClickElement("settings", "tab_controls")) << client.LastProbe();
    const int jump = 4;
    auto jumpRow = [&](const Probe& p, std::vector<double>& box, std::string& text) {
        int row = 0;
        for (const auto& item : p.get_child(Probe::path_type("play|keyRows", '|'), Probe()))
            if (row++ == jump)
            {
                box = ProbeNumbers(item.second, "box");
                text = ProbeText(item.second, "text");
                return box.size() == 4;
            }
        return false;
    };
    std::vector<double> box;
    std::string text;
    ASSERT_TRUE(client.WaitFor([&](const Probe& p) { return jumpRow(p, box, text) && box[3] > 0; }, 10)) << client.LastProbe();
    client.ClickAt(box[0] + box[2] / 2, box[1] + box[3] / 2);
    EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return jumpRow(p, box, text) && text != "space, Mouse2"; }, 5))
        << client.LastProbe();
    client.Picture("08_bind_waiting");
    ClientSession::Xdo("key j");
    EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return jumpRow(p, box, text) && text == "j, space, Mouse2"; }, 5))
        << client.LastProbe();
    client.Picture("08_bound");
    ASSERT_TRUE(client.ClickElement("settings", "ok")) << client.LastProbe();
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return !HasDocument(p, "settings"); }, 10)) << client.LastProbe();
    if (!client.WaitFor([](const Probe& p) { return HasDocument(p, "mainmenu"); }, 2))
        ClientSession::Xdo("key Escape");
    ASSERT_TRUE(client.ClickElement("mainmenu", "quit")) << client.LastProbe();
    EXPECT_EQ(client.WaitForQuit(60), 0) << client.Output();
    const std::string user = ReadFile(dir.File("user.cfg"));
    const size_t keys = user.find("[Keys]\n");
    ASSERT_NE(keys, std::string::npos) << user;
    EXPECT_NE(user.find("\nJump=j\n", keys), std::string::npos) << user;
    EXPECT_NE(user.find("\nJump=space\n", keys), std::string::npos) << user;
}

namespace
{
double Blocks(const Probe& p)
{
    return ProbeNumber(p, "play|editor|blocks", -1);
}
}

// Catches editor input that the real window does not deliver: a block placed by a click, a
// drag that paints each square once, the right button's rotation, Delete over a block, the
// undo and redo keys, and the camera scrolling while the pointer rests on the edge.
TEST_F(PlayEndToEndTest, MapEditor)
{
    ClientSession client(dir, "", "editor_");
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return HasDocument(p, "splash"); }, 120)) << client.Output();
    client.Picture("00_splash");

    // 1. Map editor; a block of the palette; a click over the map places one.
    ASSERT_TRUE(client.ClickElement("splash", "editor")) << client.LastProbe();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return ProbeText(p, "gameState") == "EDIT" && HasDocument(p, "editmode"); }, 30))
        << client.LastProbe();
    std::vector<double> palette;
    ASSERT_TRUE(client.WaitFor([&](const Probe& p) {
        palette = ProbeNumbers(p, "documents|editmode|elements|blocks|box");
        return palette.size() == 4 && palette[3] > 20;
    }, 10)) << client.LastProbe();
    client.ClickAt(palette[0] + palette[2] / 2, palette[1] + 8);
    EXPECT_TRUE(client.WaitFor([](const Probe& p) { return !ProbeText(p, "play|editor|selected").empty(); }, 5)) << client.LastProbe();
    const double empty = Blocks(client.Read());
    client.ClickAt(300, 300);
    EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return Blocks(p) == empty + 1; }, 5)) << client.LastProbe();
    client.Picture("01_placed");

    // 2. A drag over three squares places three; the right button turns the preview.
    client.PointAt(300, 420);
    const double before = Blocks(client.Read());
    ClientSession::Xdo("mousedown 1");
    bool three = false;
    for (int step = 0; step < 60 && !three; ++step)
    {
        client.MoveBy(4, 0);
        three = client.WaitFor([&](const Probe& p) { return Blocks(p) >= before + 3; }, 0.1);
    }
    ClientSession::Xdo("mouseup 1");
    ClientSession::Settle();
    EXPECT_TRUE(three) << client.LastProbe();
    EXPECT_EQ(Blocks(client.Read()), before + 3) << client.LastProbe();
    client.Picture("02_dragged");
    const double rotation = ProbeNumber(client.Read(), "play|editor|rotation");
    ClientSession::Xdo("click 3");
    EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return ProbeNumber(p, "play|editor|rotation") != rotation; }, 5))
        << client.LastProbe();
    client.Picture("02_rotated");

    // 3. Delete over the last block erases it; Ctrl+Z brings it back; Ctrl+Y erases it again.
    const double full = Blocks(client.Read());
    ClientSession::Xdo("key Delete");
    EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return Blocks(p) == full - 1; }, 5)) << client.LastProbe();
    client.Picture("03_deleted");
    ClientSession::Xdo("key ctrl+z");
    EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return Blocks(p) == full; }, 5)) << client.LastProbe();
    client.Picture("03_undone");
    ClientSession::Xdo("key ctrl+y");
    EXPECT_TRUE(client.WaitFor([&](const Probe& p) { return Blocks(p) == full - 1; }, 5)) << client.LastProbe();
    client.Picture("03_redone");

    // 4. The pointer resting on the right edge scrolls the camera.
    client.PointAt(400, 300);
    HoldKey("Left", 1500);   // away from the map's right end, where the camera stops
    const std::vector<double> camera = ProbeNumbers(client.Read(), "play|editor|camera");
    ASSERT_EQ(camera.size(), 3u) << client.LastProbe();
    client.PointAtRightEdge(300);
    EXPECT_TRUE(client.WaitFor([&](const Probe& p) {
        const std::vector<double> now = ProbeNumbers(p, "play|editor|camera");
        return now.size() == 3 && now[0] > camera[0] + 10 && std::abs(now[2] - camera[2]) < 1;
    }, 5)) << client.LastProbe();
    client.Picture("04_scrolled");
}
