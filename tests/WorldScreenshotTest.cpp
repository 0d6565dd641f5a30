// WorldScreenshotTest.cpp: the client loads a map of the cycle in each theme and draws the arena in a
// real window on a virtual display; one picture per theme is kept as a test artefact.
#include "TestPicture.h"
#include "TestRunDirectory.h"

#include "app/EntryPoint.h"
#include "app/Game.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace
{

// A theme, and whether the arena is shown under its baked light maps (the default) or without.
class WorldScreenshot : public ::testing::TestWithParam<std::tuple<const char*, bool>>
{
};

// Catches an arena that is not drawn (blank or flat picture) after a map loads into the client.
TEST_P(WorldScreenshot, ArenaIsDrawn)
{
    const std::string theme = std::get<0>(GetParam());
    const bool baked = std::get<1>(GetParam());
    TestRunDirectory dir;
    const std::string name = "arena-" + theme + (baked ? "-static" : "-none") + ".png";
    const std::string shot = dir.File(name);
    bool loaded = false;
    PictureStats stats;
    {
        CGame game;
        int count = 0;
        unsigned long now = 0;
        game.SetClockSource([&] {
            ++count;
            if (count == 5)
            {
                // The world must show with its light maps and without them.
                if (!baked)
                    game.shadowType = SHADOW_NONE;
                CWorld& world = CWorld::getSingleton();
                loaded = world.SetTheme(theme) && game.SetMap("dm-firstblood");
                game.SetGameState(PLAY);
            }
            // Once loaded (baking takes a frame per page), or at the latest after 2000 frames.
            if ((count >= 60 && game.GetLoadSteps().empty()) || count == 2000)
            {
                game.renderWindow->update(false);
                game.renderWindow->writeContentsToFile(shot);
                game.Quit();
            }
            return now += 16;
        });
        EXPECT_EQ(RunGame(game, false), 0);
        // The engine is still up: its codecs read PNG.
        if (std::filesystem::exists(shot))
            stats = InspectPicture(shot);
    }
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_GT(stats.colours, 50u) << "the picture is flat";
    EXPECT_GT(stats.litShare, 0.5) << "the picture is mostly black";
    KeepPicture(shot, name);
}

INSTANTIATE_TEST_SUITE_P(Themes, WorldScreenshot,
                         ::testing::Combine(::testing::Values("Desert", "Jungle"), ::testing::Bool()));
}
