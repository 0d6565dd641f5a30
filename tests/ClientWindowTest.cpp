// The client in a real window on a virtual display: the main menu is drawn, a requested
// quit saves both configuration files, a closed window saves nothing.
#include "TestRunDirectory.h"

#include "app/EntryPoint.h"
#include "app/Game.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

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

timespec ModificationTime(const std::string& path)
{
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_mtim;
}
}

TEST(ClientWindow, MainMenuShowsTheSkyBox)
{
    TestRunDirectory dir;
    const std::string shot = dir.File("main_menu.png");
    {
        CGame game;
        EXPECT_EQ(RunFrames(game, 20, [&](CGame& g) {
                      g.renderWindow->update(false);
                      g.renderWindow->writeContentsToFile(shot);
                      g.Quit();
                  }),
                  0);
        EXPECT_EQ(game.GetGameState(), MAIN_MENU);

        // The engine is still up: its codecs read PNG.
        std::ifstream file(shot, std::ios::binary);
        ASSERT_TRUE(file.good());
        Ogre::DataStreamPtr stream(new Ogre::FileStreamDataStream(&file, false));
        Ogre::Image image;
        image.load(stream, "png");
        ASSERT_GT(image.getWidth(), 0u);
        std::set<unsigned> colours;
        unsigned bright = 0;
        for (unsigned y = 0; y < image.getHeight(); y += 4)
        {
            for (unsigned x = 0; x < image.getWidth(); x += 4)
            {
                const Ogre::ColourValue c = image.getColourAt(x, y, 0);
                colours.insert(c.getAsRGBA() >> 8);
                bright += (c.r + c.g + c.b) > 0.3f ? 1 : 0;
            }
        }
        EXPECT_GT(colours.size(), 20u) << "the picture is flat";
        EXPECT_GT(bright, (image.getWidth() / 4) * (image.getHeight() / 4) / 2) << "the picture is mostly black";
    }
    // Keep the picture for people to look at.
    const char* keep = std::getenv("TARN_TEST_ARTIFACTS");
    if (keep && *keep)
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "main_menu.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST(ClientWindow, RequestedQuitWritesUserThenServerConfig)
{
    TestRunDirectory dir;
    CGame game;
    EXPECT_EQ(RunFrames(game, 5, [](CGame& g) { g.Quit(); }), 0);
    ASSERT_TRUE(std::filesystem::exists(dir.File("user.cfg")));
    ASSERT_TRUE(std::filesystem::exists(dir.File("server.cfg")));
    const timespec user = ModificationTime(dir.File("user.cfg"));
    const timespec server = ModificationTime(dir.File("server.cfg"));
    EXPECT_TRUE(user.tv_sec < server.tv_sec || (user.tv_sec == server.tv_sec && user.tv_nsec <= server.tv_nsec));
    EXPECT_TRUE(std::filesystem::exists(dir.File("render.cfg")));   // written without a dialog
}

TEST(ClientWindow, ClosedWindowWritesNoUserConfig)
{
    TestRunDirectory dir;
    CGame game;
    EXPECT_EQ(RunFrames(game, 5, [](CGame&) { CGame::closeSignal = 1; }), 0);
    CGame::closeSignal = 0;
    EXPECT_FALSE(std::filesystem::exists(dir.File("user.cfg")));
}
