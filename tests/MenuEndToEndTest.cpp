// The menus used end to end on the real client in its window on a virtual display: xdotool
// moves the pointer, clicks and types through the device layer, the probe file tells where
// each entry is and what the documents say, and a picture of the display is kept per step.
#include <gtest/gtest.h>

#include "ClientSession.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace
{
bool HasDocument(const Probe& p, const std::string& id)
{
    return p.get_child_optional(Probe::path_type("documents|" + id, '|')).has_value();
}

std::string ElementText(const Probe& p, const std::string& document, const std::string& id)
{
    return ProbeText(p, "documents|" + document + "|elements|" + id + "|text");
}

bool Shows(const Probe& p, const std::string& document, const std::string& id)
{
    return ProbeText(p, "documents|" + document + "|elements|" + id + "|visible") == "true";
}

// The id of the document's element whose text is the text; empty when there is none.
std::string IdOfText(const Probe& p, const std::string& document, const std::string& text)
{
    if (const auto elements = p.get_child_optional(Probe::path_type("documents|" + document + "|elements", '|')))
        for (const auto& element : *elements)
            if (element.second.get<std::string>("text", "") == text)
                return element.first;
    return "";
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool InPlay(const Probe& p)
{
    return ProbeText(p, "gameState") == "PLAY" && ProbeText(p, "loading") == "false";
}

// The light-map cache of the map, once written.
bool LightMapsWritten(const TestRunDirectory& dir, const std::string& map)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("mapscache"), error))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind(map + "-", 0) == 0 && entry.path().extension() == ".lm" && entry.file_size(error) > 0)
            return true;
    }
    return false;
}

using MenuEndToEndTest = ClientWindowTest;
}

// Catches a menu step that the mouse and keyboard cannot take on the real client: a document
// that does not open, an entry that cannot be hit where it is drawn, a field that takes no
// typing, a question that stalls loading, a dialog that keeps the game's input or the Escape
// key away, and settings that do not reach "user.cfg" at the quit.
TEST_F(MenuEndToEndTest, SinglePlayerBotsAndSettingsThroughTheMenus)
{
    ClientSession client(dir, "", "menu_e2e_");
    const auto fail = [&] { return client.LastProbe() + "\n" + client.Output(); };

    // 1. Splash -> Single player, the map, the mode, into play through the light-map question.
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "splash", "singleplayer"); }, 120)) << fail();
    client.Picture("01_splash");
    ASSERT_TRUE(client.ClickElement("splash", "singleplayer")) << fail();
    std::string row;
    ASSERT_TRUE(client.WaitFor([&](const Probe& p) { return !(row = IdOfText(p, "loadmap", "dm-firstblood")).empty(); },
                               30))
        << fail();
    ASSERT_TRUE(client.ClickElement("loadmap", row)) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return ElementText(p, "loadmap", "mapname") == "dm-firstblood"; },
                               20))
        << fail();
    client.Picture("02_load_map");
    ASSERT_TRUE(client.ClickElement("loadmap", "ok")) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "gamemode", "dm"); }, 30)) << fail();
    ASSERT_TRUE(client.ClickElement("gamemode", "dm")) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "gamemode", "fragrow"); }, 20)) << fail();
    client.Picture("03_game_mode");
    ASSERT_TRUE(client.ClickElement("gamemode", "ok")) << fail();
    // No cache yet: loading stops at the question until Generate is clicked.
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "lightmaps", "generate"); }, 180)) << fail();
    client.Picture("04_lightmaps_question");
    EXPECT_FALSE(LightMapsWritten(dir, "dm-firstblood"));
    ASSERT_TRUE(client.ClickElement("lightmaps", "generate")) << fail();
    ASSERT_TRUE(client.WaitFor([&](const Probe& p) { return InPlay(p) && LightMapsWritten(dir, "dm-firstblood"); },
                               300))
        << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return !HasDocument(p, "lightmaps") && !HasDocument(p, "progress"); },
                               30))
        << fail();
    client.Picture("05_play");

    // 2. Escape -> Bots: two added, both listed, closed.
    ASSERT_TRUE(ClientSession::Xdo("key Escape"));
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "mainmenu", "bots"); }, 20)) << fail();
    client.Picture("06_main_menu");
    ASSERT_TRUE(client.ClickElement("mainmenu", "bots")) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "addbot", "add"); }, 20)) << fail();
    for (size_t bots = 1; bots <= 2; ++bots)
    {
        ASSERT_TRUE(client.ClickElement("addbot", "add")) << fail();
        ASSERT_TRUE(client.WaitFor([&](const Probe& p) { return Count(ElementText(p, "addbot", "botlist"), "Remove") == bots; },
                                   20))
            << fail();
    }
    client.Picture("07_bots");
    const Probe listed = client.Read();
    const std::string botList = ElementText(listed, "addbot", "botlist");
    // Both bots of the game are named in the list.
    std::vector<std::string> bots = ProbeTexts(listed, "play|players");
    bots.erase(std::remove(bots.begin(), bots.end(), std::string("Player")), bots.end());
    ASSERT_EQ(bots.size(), 2u) << client.LastProbe();
    for (const std::string& bot : bots)
        EXPECT_NE(botList.find(bot), std::string::npos) << bot << " not in " << botList;
    ASSERT_TRUE(client.ClickElement("addbot", "close")) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return !HasDocument(p, "addbot") && InPlay(p); }, 20)) << fail();
    client.Picture("08_bots_closed");

    // 3. Escape -> Settings: a name typed, Show FPS ticked, OK; then Quit.
    ASSERT_TRUE(ClientSession::Xdo("key Escape"));
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "mainmenu", "settings"); }, 20)) << fail();
    ASSERT_TRUE(client.ClickElement("mainmenu", "settings")) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "settings", "name"); }, 20)) << fail();
    ASSERT_TRUE(client.ClickElement("settings", "name")) << fail();
    ASSERT_TRUE(ClientSession::Xdo("key End"));
    ASSERT_TRUE(ClientSession::Xdo("key --repeat 30 --delay 20 BackSpace"));
    ASSERT_TRUE(ClientSession::Xdo("type --delay 40 'Tess Ter'"));
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return ProbeText(p, "documents|settings|elements|name|value") == "Tess Ter"; },
                               20))
        << fail();
    client.Picture("09_settings_name");
    ASSERT_TRUE(client.ClickElement("settings", "tab_video")) << fail();
    // A first start shows no frame rate: the box starts clear.
    EXPECT_EQ(ProbeText(client.Read(), "documents|settings|elements|showfps|value"), "");
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "settings", "page_video") && !Shows(p, "settings", "page_player"); },
                               20))
        << fail();
    ASSERT_TRUE(client.ClickElement("settings", "showfps")) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return ProbeText(p, "documents|settings|elements|showfps|value") == "on"; },
                               20))
        << fail();
    client.Picture("10_settings_video");
    ASSERT_TRUE(client.ClickElement("settings", "ok")) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return !HasDocument(p, "settings") && InPlay(p); }, 20)) << fail();
    client.Picture("11_settings_closed");
    ASSERT_TRUE(ClientSession::Xdo("key Escape"));
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "mainmenu", "quit"); }, 20)) << fail();
    client.Picture("12_quit");
    ASSERT_TRUE(client.ClickElement("mainmenu", "quit")) << fail();

    // 4. The client ends by itself, and its settings are kept.
    EXPECT_EQ(client.WaitForQuit(60), 0) << client.Output();
    const std::string config = ReadFile(dir.File("user.cfg"));
    EXPECT_NE(config.find("\nName=Tess Ter\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\nShowFPS=1\n"), std::string::npos) << config;
    EXPECT_EQ(Count(botList, "Remove"), 2u) << botList;
}
