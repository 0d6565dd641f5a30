// WorldServerCycleTest.cpp: the dedicated server's game (no display) loads the maps of its cycle in
// turn, rebuilding the world's colliders and blocks for each without drawing anything.
#include "TestRunDirectory.h"

#include "server/DedicatedGame.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The dedicated server's object without hosting.
class CycleGame : public CDedicatedGame
{
public:
    CycleGame() : CDedicatedGame(0) {}
    void PostInitialise() override {}
};

// Catches a cycle that skips or repeats maps, does not wrap, or leaves the world unbuilt on the server.
TEST(WorldServerCycle, LoadsEveryMapInTurn)
{
    TestRunDirectory dir;
    CycleGame game;
    ASSERT_TRUE(game.Setup(false));
    CWorld& world = CWorld::getSingleton();
    std::vector<std::string> cycle = world.GetMapCycle();
    ASSERT_EQ(cycle.size(), 19u);
    game.SetGameState(PLAY);
    for (size_t i = 0; i <= cycle.size(); ++i)
    {
        ASSERT_TRUE(world.LoadNextMapInCycle()) << i;
        EXPECT_EQ(world.GetCurrentMapName(), cycle[i % cycle.size()]) << i;
        EXPECT_EQ(game.GetGameState(), PLAY);
        EXPECT_GT(world.GetNumBlocks(), 0) << world.GetCurrentMapName();
        EXPECT_NE(world.GetWallsActor(), nullptr) << world.GetCurrentMapName();
        EXPECT_TRUE(world.GetWorldMeshes().empty()) << world.GetCurrentMapName();
    }
}
}
