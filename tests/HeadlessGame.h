// The dedicated server's application object set up headless, and a fixture that runs it
// frame by frame on an injected millisecond clock.
#pragma once

#include "TestRunDirectory.h"

#include "server/DedicatedGame.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <memory>

// The dedicated server's object without its map and hosting.
class HeadlessGame : public CDedicatedGame
{
public:
    HeadlessGame() : CDedicatedGame(0) {}
    void PostInitialise() override { world->CreateGrid(10, 10); }
};

class GameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        game.reset(new HeadlessGame());
        ASSERT_TRUE(game->Setup(false));
        game->SetClockSource([this] { return now; });
        game->Frame();   // takes the first clock reading
    }
    void TearDown() override { game.reset(); }

    // Advances the injected clock and runs one frame.
    void FrameAfter(long milliseconds)
    {
        now = static_cast<unsigned long>(static_cast<long>(now) + milliseconds);
        game->Frame();
    }

    TestRunDirectory dir;
    std::unique_ptr<HeadlessGame> game;
    unsigned long now = 0;
};
