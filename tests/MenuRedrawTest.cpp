// The real client's menu on a virtual display is drawn again only when it changes, and every
// change still reaches the window: a hover, a document opening and closing, the settings'
// turning player preview and the console, each checked in a picture of the display.
#include <gtest/gtest.h>

#include "ClientSession.h"

#include <png.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// A display picture read back from its PNG.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    bool Load(const std::string& path)
    {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&png, path.c_str()))
            return false;
        png.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(png));
        if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr))
            return false;
        width = int(png.width);
        height = int(png.height);
        return true;
    }
    const unsigned char* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

bool Near(const unsigned char* a, const unsigned char* b, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}

// The share of the box's pixels (display coordinates) that differ between two pictures.
double ChangedShare(const Picture& a, const Picture& b, int x, int y, int width, int height)
{
    int changed = 0, all = 0;
    for (int row = y; row < y + height && row < a.height && row < b.height; ++row)
        for (int column = x; column < x + width && column < a.width && column < b.width; ++column, ++all)
            if (!Near(a.At(column, row), b.At(column, row), 6))
                ++changed;
    return all ? double(changed) / all : 0.0;
}

bool HasDocument(const Probe& p, const std::string& id)
{
    return p.get_child_optional(Probe::path_type("documents|" + id, '|')).has_value();
}

bool Shows(const Probe& p, const std::string& document, const std::string& id)
{
    return ProbeText(p, "documents|" + document + "|elements|" + id + "|visible") == "true";
}

// An element's box in window pixels; empty when the probe has none.
std::vector<double> Box(const Probe& p, const std::string& document, const std::string& id)
{
    return ProbeNumbers(p, "documents|" + document + "|elements|" + id + "|box");
}

class MenuRedrawTest : public ClientWindowTest
{
protected:

    // Frames the interface was drawn in during the seconds.
    static double DrawnDuring(ClientSession& client, int milliseconds)
    {
        const double before = ProbeNumber(client.Read(), "framesDrawn");
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return ProbeNumber(client.Read(), "framesDrawn") - before;
    }

    Picture Take(ClientSession& client, const std::string& step)
    {
        Picture picture;
        const std::string path = client.Picture(step);
        EXPECT_FALSE(path.empty()) << step;
        EXPECT_TRUE(picture.Load(path)) << path;
        return picture;
    }
};
}

// Catches an unchanged menu drawn every frame (a software renderer then spends cores on it) and,
// the other way, a change left undrawn: a hover colour, a document that opens or closes, a
// preview that stops turning, a console that does not show.
TEST_F(MenuRedrawTest, IdleMenuIsNotRedrawnAndChangesStillShow)
{
    ClientSession client(dir, "", "menu_redraw_");
    const auto fail = [&] { return client.LastProbe() + "\n" + client.Output(); };
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "splash", "host"); }, 120)) << fail();
    client.MouseIntoWindow();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // 1. Nothing changes: a redraw every half second at most (a frame every 16 ms otherwise).
    const double idle = DrawnDuring(client, 4000);
    EXPECT_LE(idle, 12) << "an unchanged menu is drawn again and again";
    const Picture splash = Take(client, "01_idle_splash");
    const int left = client.Left(), top = client.Top();

    // 2. The pointer on an entry: the hover colour is drawn.
    std::vector<double> host = Box(client.Read(), "splash", "host");
    ASSERT_EQ(host.size(), 4u) << fail();
    client.PointAt(host[0] + host[2] / 2, host[1] + host[3] / 2);
    const Picture hovered = Take(client, "02_hover");
    const unsigned char hoverColour[3] = {0x4c, 0x66, 0xa4};
    const int hx = left + int(host[0]) + 3, hy = top + int(host[1] + host[3] / 2);
    EXPECT_TRUE(Near(hovered.At(hx, hy), hoverColour, 12)) << "the hovered entry is not drawn in its hover colour";
    EXPECT_FALSE(Near(splash.At(hx, hy), hoverColour, 12));

    // 3. The settings open with the player preview, which turns: drawn every frame.
    ASSERT_TRUE(client.ClickElement("splash", "settings")) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return Shows(p, "settings", "preview"); }, 20)) << fail();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double turning = DrawnDuring(client, 2000);
    EXPECT_GE(turning, 15) << "the turning preview is not drawn as it turns";
    const std::vector<double> preview = Box(client.Read(), "settings", "preview");
    ASSERT_EQ(preview.size(), 4u) << fail();
    const int px = left + int(preview[0]), py = top + int(preview[1]), pw = int(preview[2]), ph = int(preview[3]);
    const Picture settingsA = Take(client, "03_settings");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const Picture settingsB = Take(client, "04_settings_later");
    EXPECT_GT(ChangedShare(splash, settingsA, px, py, pw, ph), 0.05) << "the settings are not drawn";
    EXPECT_GT(ChangedShare(settingsA, settingsB, px, py, pw, ph), 0.005) << "the preview stands still in the pictures";

    // 4. Cancel: the splash is drawn again where the preview was.
    ASSERT_TRUE(client.ClickElement("settings", "cancel")) << fail();
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return !HasDocument(p, "settings"); }, 20)) << fail();
    const Picture closed = Take(client, "05_settings_closed");
    EXPECT_LT(ChangedShare(splash, closed, px, py, pw, ph), 0.01) << "the closed settings stay on the screen";
    EXPECT_LE(DrawnDuring(client, 3000), 10) << "the menu is drawn on after the settings closed";

    // 5. The console opens over the idle menu and shows.
    ASSERT_TRUE(ClientSession::Xdo("key grave"));
    ASSERT_TRUE(client.WaitFor([](const Probe& p) { return HasDocument(p, "console"); }, 10)) << fail();
    ClientSession::Xdo("type --delay 40 'help'");
    ASSERT_TRUE(client.WaitFor([](const Probe& p) {
                    return ProbeText(p, "documents|console|elements|input|value") == "help";
                }, 10))
        << fail();
    // The console covers the top half of the window.
    const Picture withConsole = Take(client, "06_console");
    EXPECT_GT(ChangedShare(closed, withConsole, left, top, client.Width(), client.Height() / 3), 0.1)
        << "the console is not drawn";

    // 6. The line runs and its answer is drawn into the console's output.
    ASSERT_TRUE(ClientSession::Xdo("key Return"));
    ASSERT_TRUE(client.WaitFor([](const Probe& p) {
                    return !ProbeText(p, "documents|console|elements|output|text").empty();
                }, 10))
        << fail();
    const Picture answered = Take(client, "07_console_answer");
    EXPECT_GT(ChangedShare(withConsole, answered, left, top, client.Width(), client.Height() / 3), 0.01)
        << "the console's answer is not drawn";
}
