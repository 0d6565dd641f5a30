// The HUD's visibility and the captions written every frame.
#include "presentation/UserInterface.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "presentation/OverlayElements.h"
#include "presentation/RocketInterface.h"

#include <OgreAnimationState.h>
#include <OgreEntity.h>
#include <OgreRenderWindow.h>

namespace
{
// The HUD elements that follow the viewed player.
const char* const kViewedPlayerElements[] = {"HealthBar", "AmmoStatus", "Weapons"};
// The settings document, while open, turns the player preview.
const char* const kSettingsDocument = "settings";
const char* const kPreviewAnimation = "settingsanim";

const CGame* DrawingGame()
{
    const CGame* game = CGame::getSingletonPtr();
    return game && !game->dedicated ? game : nullptr;
}
}

void CUserInterface::UpdateHud()
{
    const CGame* game = DrawingGame();
    if (!game)
        return;
    if (game->GetGameState() != PLAY || game->IsLoading())
    {
        ShowOverlay("HUD", false);
        ShowOverlay("MiniMapDots", false);
        return;
    }
    const bool viewing = game->GetViewedPlayer().lock() != nullptr;
    for (const char* element : kViewedPlayerElements)
        ShowOverlayElement(element, viewing);
    ShowOverlay("HUD", true);
    ShowOverlay("MiniMapDots", true);
    const int mode = game->GetGameMode() ? game->GetGameMode()->GetGameModeType() : DM;
    ShowOverlayElement("FlagStatus", mode == CTF);
    ShowOverlayElement("TDMScore", mode == TDM);
}

void CUserInterface::UpdateHudCaptions(float dt)
{
    const CGame* game = DrawingGame();
    if (!game)
        return;
    // The player preview renders once after a colour change, and every frame while the settings
    // are open, turning.
    bool renderPreview = playerPreviewPending;
    playerPreviewPending = false;
    if (playerPreviewEntity && game->rocketInterface && game->rocketInterface->IsDocumentOpen(kSettingsDocument))
    {
        if (playerPreviewEntity->hasAnimationState(kPreviewAnimation))
            playerPreviewEntity->getAnimationState(kPreviewAnimation)->addTime(dt);
        renderPreview = true;
    }
    if (renderPreview && playerPreviewTarget)
        playerPreviewTarget->update();
    const Ogre::RenderWindow* window = game->renderWindow;
    if (window)
        SetOverlayCaption("FPS/Text", std::to_string(static_cast<long>(window->getStatistics().lastFPS)) + " FPS");
    SetOverlayCaption("TimeLeft/Text", GetClockText(game->GetMatchTime()));
}
