// The menu steps: which document each menu entry leads to and what the last step starts,
// on a headless client whose documents cannot be shown.
#include "HeadlessGame.h"
#include "TestSockets.h"

#include "network/Network.h"
#include "presentation/UserInterface.h"

#include <string>
#include <vector>

namespace
{
typedef CUserInterface::MENU_STEP Step;

std::vector<Step> Steps(const CUserInterface& ui)
{
    return std::vector<Step>(ui.GetMenuSteps().begin(), ui.GetMenuSteps().end());
}

class MenuStepsTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        game->dedicated = false;   // the client's flow; nothing here draws
        ui = game->userInterface.get();
    }
    void TearDown() override
    {
        game->dedicated = true;
        GameTest::TearDown();
    }
    CUserInterface* ui = nullptr;
};
}

// Catches a flow that skips or repeats a document, or never starts the game.
TEST_F(MenuStepsTest, SinglePlayerWalksMapModeAndPlay)
{
    struct Case
    {
        GAME_STATE from;
        std::vector<Step> afterFirst;   // the first step ran at once
    };
    const Case cases[] = {
        {MAIN_MENU, {CUserInterface::SHOW_GAME_MODE, CUserInterface::START_PLAY}},
        // From the editor the edited map is played: the map choice is skipped.
        {EDIT, {CUserInterface::START_PLAY}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        game->SetGameState(c.from);
        ui->SinglePlayer();
        EXPECT_EQ(Steps(*ui), c.afterFirst);
        while (!ui->GetMenuSteps().empty() && game->GetGameState() == c.from)
            ui->ShowNextMenu();
        EXPECT_EQ(game->GetGameState(), PLAY);
        EXPECT_TRUE(ui->GetMenuSteps().empty());
        ui->ShowNextMenu();   // an empty queue does nothing
        EXPECT_EQ(game->GetGameState(), PLAY);
    }
}

// Catches a changed mode or map that is not loaded, and a second flow mixed into the first.
TEST_F(MenuStepsTest, ModeAndMapChoicesReenterTheState)
{
    game->SetGameState(PLAY);
    for (int frame = 0; frame < 50 && game->IsLoading(); ++frame)
        FrameAfter(16);
    ASSERT_FALSE(game->IsLoading());
    for (void (CUserInterface::*open)() : {&CUserInterface::ShowGameMode, &CUserInterface::ShowLoadMap})
    {
        ui->SinglePlayer();   // an abandoned flow
        (ui->*open)();
        EXPECT_EQ(Steps(*ui), std::vector<Step>{CUserInterface::REENTER_STATE});
        ui->ShowNextMenu();
        EXPECT_EQ(game->GetGameState(), PLAY);
        EXPECT_TRUE(game->IsLoading()) << "the state was not entered again";
        for (int frame = 0; frame < 50 && game->IsLoading(); ++frame)
            FrameAfter(16);
    }
}

// Catches a hosted game that never starts or starts before its map and mode were chosen.
TEST_F(MenuStepsTest, HostingWalksMapAndModeThenStartsTheServer)
{
    game->network->SetServerPort(FreeUdpPort());
    ui->ShowStartServer();
    EXPECT_EQ(Steps(*ui), (std::vector<Step>{CUserInterface::SHOW_LOAD_MAP, CUserInterface::SHOW_GAME_MODE,
                                             CUserInterface::START_SERVER}));
    ui->ShowNextMenu();
    ui->ShowNextMenu();
    EXPECT_FALSE(game->network->IsServer());
    ui->ShowNextMenu();
    EXPECT_TRUE(game->network->IsServer());
    EXPECT_EQ(game->GetGameState(), PLAY);
    game->network->Disconnect();
}

TEST_F(MenuStepsTest, MapEditorStartsAnEmptyUnnamedMapByThePlayer)
{
    game->world->CreateGrid(30, 20);
    game->SetPlayerName("Ada", false);
    ui->EnterMapEditor();
    EXPECT_EQ(game->GetGameState(), EDIT);
    EXPECT_EQ(game->world->GetWidth(), 10);
    EXPECT_EQ(game->world->GetHeight(), 10);
    EXPECT_EQ(game->world->GetCurrentMapName(), "unnamed");
    EXPECT_EQ(game->world->GetAuthor(), "Ada");
}

// Catches a load that waits for ever when the light-map question cannot be shown.
TEST_F(MenuStepsTest, AQuestionThatCannotBeShownGetsTheDefaultAnswerAndOneLine)
{
    game->SetGameState(PLAY);
    const size_t before = ui->GetConsoleText().size();
    ui->ShowLightmapsPopup();
    EXPECT_TRUE(ui->IsLightmapsAnswerPending());
    ASSERT_EQ(ui->GetConsoleText().size(), before + 1);
    EXPECT_EQ(ui->GetConsoleText().back(), "No light maps cached for this map: generating them");
}
