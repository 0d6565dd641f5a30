// A fixture for window tests: the client's game in a real window, run frame by frame on an
// injected clock of 16 ms a frame, without shadows.
#pragma once

#include "TestRunDirectory.h"

#include "app/Game.h"
#include "presentation/UserInterface.h"
#include "world/MapEditor.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ClientGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        game.reset(new CGame());
        ASSERT_TRUE(game->Setup(false));
        game->shadowType = SHADOW_NONE;
        game->SetClockSource([this] { return now += 16; });
        ui = game->userInterface.get();
    }
    void TearDown() override { game.reset(); }

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            game->Frame();
    }
    // Plays the map in the mode until its loading steps are done.
    void Play(int mode, const std::string& map)
    {
        game->SetGameMode(mode);
        ASSERT_TRUE(game->SetMap(map));
        game->SetGameState(PLAY);
        for (int frame = 0; frame < 60 && game->IsLoading(); ++frame)
            game->Frame();
        ASSERT_FALSE(game->IsLoading());
    }

    // Enters the editor and picks a block with a mesh.
    void EditWithABlock()
    {
        game->SetGameState(EDIT);
        Frames(3);
        std::string block;
        for (const auto& type : game->world->GetBlockTypes())
            if (!type.second.mesh.empty() && (block.empty() || type.first.find("crate") != std::string::npos))
                block = type.first;
        ASSERT_FALSE(block.empty());
        game->mapEditor->SetSelectedBlockType(block);
    }

    TestRunDirectory dir;
    std::unique_ptr<CGame> game;
    CUserInterface* ui = nullptr;
    unsigned long now = 1000;
};
