// The client in a real window on a virtual display: the main menu is drawn, a requested
// quit saves both configuration files, a closed window saves nothing.
#include "ConfigWrites.h"
#include "TestPicture.h"
#include "TestRunDirectory.h"

#include "app/EntryPoint.h"
#include "app/Game.h"
#include "world/Square.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// Runs the client's main loop; after `frames` frames `atEnd` acts on the game.
int RunFrames(CGame& game, int frames, const std::function<void(CGame&)>& atEnd)
{
    int count = 0;
    unsigned long now = 0;
    game.SetClockSource([&] {
        if (++count == frames)
            atEnd(game);
        return now += 16;
    });
    return RunGame(game, false);
}

// The distinct colours among every step-th pixel of the box [x0, x1) x [y0, y1).
size_t CountColours(const Ogre::Image& image, unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned step)
{
    std::set<unsigned> colours;
    for (unsigned y = y0; y < y1; y += step)
        for (unsigned x = x0; x < x1; x += step)
            colours.insert(image.getColourAt(x, y, 0).getAsRGBA() >> 8);
    return colours.size();
}

// Checks that a screenshot shows something: many colours, mostly not black.
void ExpectPictureNotBlank(const std::string& shot)
{
    const Ogre::Image image = LoadPicture(shot);
    ASSERT_GT(image.getWidth(), 0u);
    unsigned bright = 0;
    for (unsigned y = 0; y < image.getHeight(); y += 4)
    {
        for (unsigned x = 0; x < image.getWidth(); x += 4)
        {
            const Ogre::ColourValue c = image.getColourAt(x, y, 0);
            bright += (c.r + c.g + c.b) > 0.3f ? 1 : 0;
        }
    }
    EXPECT_GT(CountColours(image, 0, 0, image.getWidth(), image.getHeight(), 4), 20u) << "the picture is flat";
    EXPECT_GT(bright, (image.getWidth() / 4) * (image.getHeight() / 4) / 2) << "the picture is mostly black";
}

// Saves the rendered window and keeps a copy for people to look at (TARN_TEST_ARTIFACTS).
void SaveScreenshot(CGame& game, const std::string& path)
{
    game.renderWindow->update(false);
    game.renderWindow->writeContentsToFile(path);
    KeepPicture(path, std::filesystem::path(path).filename());
}

}

TEST(ClientWindow, MainMenuShowsTheSkyBox)
{
    TestRunDirectory dir;
    const std::string shot = dir.File("main_menu.png");
    CGame game;
    EXPECT_EQ(RunFrames(game, 20, [&](CGame& g) {
                  SaveScreenshot(g, shot);
                  g.Quit();
              }),
              0);
    EXPECT_EQ(game.GetGameState(), MAIN_MENU);
    ExpectPictureNotBlank(shot);
}

TEST(ClientWindow, EditorShowsASmallGridWithBlocks)
{
    TestRunDirectory dir;
    const std::string shot = dir.File("editor.png");
    CGame game;
    ASSERT_TRUE(game.Setup(false));
    // A 6 x 6 grid with a few blocks, in EDIT.
    game.world->CreateGrid(6, 6);
    EXPECT_TRUE(game.world->GetSquare(1, 1)->AddBlock("Cube Style 1", 0));
    EXPECT_TRUE(game.world->GetSquare(4, 2)->AddBlock("Box Style 1", 0));
    EXPECT_TRUE(game.world->GetSquare(2, 4)->AddBlock("Small Wall Style 1", 1));
    game.SetGameState(EDIT);
    unsigned long now = 1000;
    game.SetClockSource([&] { return now += 16; });
    for (int frame = 0; frame < 20; ++frame)
        game.Frame();
    SaveScreenshot(game, shot);
    EXPECT_EQ(game.GetGameState(), EDIT);
    EXPECT_GE(game.world->GetNumBlocks(), 3);
    ExpectPictureNotBlank(shot);
    // The camera looks down on the middle of the arena: the floor there, clear of the blocks,
    // and the border strip above the far wall show the theme's textures, not one flat colour.
    const Ogre::Image image = LoadPicture(shot);
    ASSERT_GT(image.getWidth(), 0u);
    const unsigned w = image.getWidth(), h = image.getHeight();
    EXPECT_GT(CountColours(image, w * 46 / 100, h * 46 / 100, w * 54 / 100, h * 54 / 100, 2), 8u)
        << "the floor is not textured";
    EXPECT_GT(CountColours(image, w * 40 / 100, h * 20 / 100, w * 60 / 100, h * 30 / 100, 2), 8u)
        << "the border is not textured";
}

TEST(ClientWindow, ShadowTypeSwitchesTheViewportScheme)
{
    TestRunDirectory dir;
    CGame game;
    ASSERT_TRUE(game.Setup(false));
    Ogre::Viewport* viewport = game.renderWindow->getViewport(0);
    game.SetShadowType(SHADOW_DYNAMIC);
    EXPECT_EQ(viewport->getMaterialScheme(), "Shadow");
    EXPECT_EQ(game.sceneManager->getShadowTechnique(), Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    game.SetShadowType(SHADOW_STATIC);
    EXPECT_EQ(viewport->getMaterialScheme(), "Default");
    EXPECT_EQ(game.sceneManager->getShadowTechnique(), Ogre::SHADOWTYPE_NONE);
}

TEST(ClientWindow, RequestedQuitWritesUserThenServerConfig)
{
    TestRunDirectory dir;
    ConfigWrites writes(dir.path.string());
    CGame game;
    EXPECT_EQ(RunFrames(game, 5, [](CGame& g) { g.Quit(); }), 0);
    // Start-up creates the missing "server.cfg"; the quit writes "user.cfg", then "server.cfg".
    EXPECT_EQ(writes.Names(), (std::vector<std::string>{"server.cfg", "user.cfg", "server.cfg"}));
    EXPECT_TRUE(std::filesystem::exists(dir.File("render.cfg")));   // written without a dialog
}

TEST(ClientWindow, ClosedWindowWritesNoUserConfig)
{
    TestRunDirectory dir;
    ConfigWrites writes(dir.path.string());
    CGame game;
    EXPECT_EQ(RunFrames(game, 5, [](CGame&) { CGame::closeSignal = 1; }), 0);
    CGame::closeSignal = 0;
    EXPECT_FALSE(std::filesystem::exists(dir.File("user.cfg")));
    EXPECT_EQ(writes.Names(), std::vector<std::string>{"server.cfg"});   // only the start-up's
}
