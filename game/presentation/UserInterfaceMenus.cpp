// Menu steps and the openers of the menu documents.
#include "presentation/UserInterface.h"

#include "presentation/RocketInterface.h"

#include "ui/Core.h"

#include "app/Game.h"
#include "network/Network.h"
#include "world/World.h"

namespace
{
// Opens a document of "rocket/" without the modal flag; false when it could not be shown
// (nothing is shown on the dedicated server).
bool OpenDocument(const char* name)
{
    const CGame* game = CGame::getSingletonPtr();
    CRocketInterface* rocket = CRocketInterface::getSingletonPtr();
    if (!rocket || (game && game->dedicated))
        return false;
    return rocket->ShowWindow(name, false) != nullptr;
}
}

void CUserInterface::ShowNextMenu()
{
    if (menuSteps.empty())
        return;
    // The step leaves the queue before it runs: a step that opens a document or changes the
    // state may start a new flow, and that flow's first step must stay.
    const MENU_STEP step = menuSteps.front();
    menuSteps.pop_front();
    CGame* game = CGame::getSingletonPtr();
    switch (step)
    {
    case SHOW_LOAD_MAP:
        ShowLoadMapWindow();
        break;
    case SHOW_GAME_MODE:
        ShowGameModeWindow();
        break;
    case START_PLAY:
        if (game)
            game->SetGameState(PLAY);
        break;
    case START_SERVER:
        if (CNetwork* network = CNetwork::getSingletonPtr())
            network->StartServer();
        break;
    case REENTER_STATE:
        if (game)
            game->SetGameState(game->GetGameState());
        break;
    }
}

void CUserInterface::SinglePlayer()
{
    const CGame* game = CGame::getSingletonPtr();
    menuSteps.clear();
    // A map being edited is the map to play.
    if (!game || game->GetGameState() != EDIT)
        menuSteps.push_back(SHOW_LOAD_MAP);
    menuSteps.push_back(SHOW_GAME_MODE);
    menuSteps.push_back(START_PLAY);
    ShowNextMenu();
}

void CUserInterface::ShowGameMode()
{
    OpenDocument("game_mode.rml");
    menuSteps.assign(1, REENTER_STATE);
}

void CUserInterface::ShowStartServer()
{
    menuSteps = {SHOW_LOAD_MAP, SHOW_GAME_MODE, START_SERVER};
    OpenDocument("start_server.rml");
}

void CUserInterface::ShowLoadMap()
{
    menuSteps.assign(1, REENTER_STATE);
    OpenDocument("load_map.rml");
}

void CUserInterface::EnterMapEditor()
{
    CGame* game = CGame::getSingletonPtr();
    CWorld* world = CWorld::getSingletonPtr();
    if (!game || !world)
        return;
    world->CreateGrid(10, 10);
    world->SetAuthor(game->GetPlayerName());
    world->SetCurrentMapName("unnamed");
    game->SetGameState(EDIT);
}

void CUserInterface::ShowGameModeWindow()
{
    OpenDocument("game_mode.rml");
}

void CUserInterface::ShowLoadMapWindow()
{
    OpenDocument("load_map.rml");
}

void CUserInterface::ShowSelectTeam()
{
    OpenDocument("select_team.rml");
}

void CUserInterface::ShowLightmapsPopup()
{
    lightmapsAnswerIn = -1;
    // The question is answered by its buttons' handlers: it is asked only where documents run
    // their scripts.
    if (ui::GetScriptHost() && OpenDocument("lightmaps_popup.rml"))
        return;
    // Without the question the load would wait for ever: the default answer comes from the
    // Update after the next one.
    const CGame* game = CGame::getSingletonPtr();
    if (!game || !game->dedicated)
        AppendConsole("No light maps cached for this map: generating them");
    lightmapsAnswerIn = 1;
}

void CUserInterface::OnGameStateChanged()
{
    lightmapsAnswerIn = -1;
    UpdateHud();
    // The documents of the state: the editor's panels in EDIT, the splash in the main menu.
    const CGame* game = CGame::getSingletonPtr();
    CRocketInterface* rocket = CRocketInterface::getSingletonPtr();
    if (!game || game->dedicated || !rocket)
        return;
    if (game->GetGameState() == EDIT)
        rocket->ShowEditMode();
    else
        rocket->HideEditMode();
    rocket->ShowSplash(game->GetGameState() == MAIN_MENU);
}
