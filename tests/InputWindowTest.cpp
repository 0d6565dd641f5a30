// The client's keyboard and mouse on a virtual display: X events through the device layer into
// the input, driven by xdotool.
#include "ChildProcess.h"
#include "TestRunDirectory.h"

#include "app/Game.h"
#include "app/WindowSystem.h"
#include "presentation/Input.h"
#include "presentation/UserInterface.h"

#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace
{
class InputWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(XdotoolInstalled()) << "xdotool is not installed (scripts/setup.sh)";
        game.reset(new CGame());
        game->windowSystem = &ClientWindowSystem();
        ASSERT_TRUE(game->Setup(false));
        game->SetClockSource([this] { return now; });
        ASSERT_TRUE(game->input->HasDevices());
        // Without a window manager the keys go where the pointer is.
        Xdo("mousemove 400 300");
        Frames(10);
    }
    void TearDown() override
    {
        game.reset();
    }
    static void Xdo(const std::string& arguments)
    {
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
    }
    // Frames of 16 ms, with the window's messages between them.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            now += 16;
            game->Frame();
            game->windowSystem->PumpMessages();
        }
    }
    // Frames for a span of real time, as long as the X server's own timing needs.
    void FramesFor(std::chrono::milliseconds span)
    {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end)
        {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::string PointerLocation() const { return CommandOutput("xdotool getmouselocation"); }

    TestRunDirectory dir;
    std::unique_ptr<CGame> game;
    unsigned long now = 0;
};

// Catches key names that are not the display's keysym names (what "user.cfg" holds).
TEST_F(InputWindowTest, KeyNamesAreTheDisplaysKeysymNames)
{
    struct Case { int code; const char* name; };
    const Case cases[] = {{KeyCodes::A, "a"}, {KeyCodes::Space, "space"}, {KeyCodes::Return, "Return"},
                          {KeyCodes::Grave, "grave"}, {KeyCodes::Digit1, "1"}, {KeyCodes::Tab, "Tab"},
                          {KeyCodes::Escape, "Escape"}};
    for (const Case& c : cases)
        EXPECT_EQ(GetKeyName(c.code), c.name) << c.code;
    std::ostringstream keys;
    game->input->SetDefaultKeys();
    game->input->SaveKeys(keys);
    EXPECT_NE(keys.str().find("Jump=space\nJump=Mouse2\n"), std::string::npos) << keys.str();
}

// Catches the display's own auto-repeat reaching the game as more presses of a held key.
TEST_F(InputWindowTest, AHeldKeyIsOnePress)
{
    game->userInterface->StartChat(false);
    Frames(2);
    ASSERT_EQ(game->userInterface->GetChatState(), CUserInterface::SAY);
    game->input->keyRepeatDelay = 1e6f;   // only the display could repeat now
    // The display repeats held keys, as a desktop's does.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XAutoRepeatOn(display);
    XKeyboardControl control;
    control.auto_repeat_mode = AutoRepeatModeOn;
    XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 200, 40);
    XSync(display, False);
    Xdo("keydown a");
    FramesFor(std::chrono::milliseconds(1500));
    Xdo("keyup a");
    Frames(3);
    XCloseDisplay(display);
    EXPECT_EQ(game->userInterface->GetChatInput(), "a");
    // The input's own repeat does run for a held key.
    game->input->keyRepeatDelay = CInput::defaultRepeatDelay;
    Xdo("keydown b");
    Frames(45);   // 0.72 s of steps
    Xdo("keyup b");
    Frames(3);
    EXPECT_GT(game->userInterface->GetChatInput().size(), 3u) << game->userInterface->GetChatInput();
}

// Catches a pointer that does not follow the mouse, or that leaves [0, 1].
TEST_F(InputWindowTest, ThePointerFollowsTheMouse)
{
    const float x = game->input->pointerX;
    Xdo("mousemove_relative 40 0");
    Frames(3);
    EXPECT_GT(game->input->pointerX, x);
    Xdo("mousemove_relative -- -2000 -2000");
    Frames(3);
    EXPECT_GE(game->input->pointerX, 0.0f);
    EXPECT_GE(game->input->pointerY, 0.0f);
    Xdo("mousemove 400 300");
    Frames(3);
}

// Catches a pointer left free in play (mouse look stops at the edge) or kept grabbed in the menu.
TEST_F(InputWindowTest, PlayGrabsThePointerAndTheMenuFreesIt)
{
    EXPECT_FALSE(game->input->IsPointerGrabbed());
    game->SetShadowType(0);   // nothing to bake
    game->SetGameState(PLAY);
    Frames(10);
    ASSERT_TRUE(game->input->HasFocus());
    EXPECT_TRUE(game->input->IsPointerGrabbed());
    Xdo("mousemove 1250 700");   // outside the 800 x 600 window
    Frames(3);
    const std::string grabbed = PointerLocation();
    int px = -1, py = -1;
    ASSERT_EQ(std::sscanf(grabbed.c_str(), "x:%d y:%d", &px, &py), 2) << grabbed;
    EXPECT_LT(px, 800) << grabbed;
    EXPECT_LT(py, 600) << grabbed;
    game->SetGameState(MAIN_MENU);
    Frames(3);
    EXPECT_FALSE(game->input->IsPointerGrabbed());
    Xdo("mousemove 1250 700");
    Frames(3);
    EXPECT_EQ(PointerLocation().rfind("x:1250 y:700", 0), 0u) << PointerLocation();
    Xdo("mousemove 400 300");
    Frames(3);
}
}
