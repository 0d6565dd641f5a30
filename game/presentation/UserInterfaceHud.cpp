// The HUD's visibility and the captions written every frame.
#include "presentation/UserInterface.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/Weapon.h"
#include "presentation/OverlayElements.h"
#include "presentation/RocketInterface.h"

#include <OgreAnimationState.h>
#include <OgreEntity.h>
#include <OgreOverlayElement.h>
#include <OgreRenderWindow.h>

namespace
{
// The settings document, while open, turns the player preview.
const char* const kSettingsDocument = "settings";
const char* const kPreviewAnimation = "settingsanim";

const CGame* DrawingGame()
{
    const CGame* game = CGame::getSingletonPtr();
    return game && !game->dedicated ? game : nullptr;
}

// Shows or hides an element of the HUD when that changes what is drawn.
void ShowHudElement(const char* name, bool show)
{
    Ogre::OverlayElement* element = FindOverlayElement(name);
    if (element && element->isVisible() != show)
        ShowOverlayElement(name, show);
}

// The HUD elements that follow the viewed player: its health while there is one, its weapon
// slots while it lives, its ammunition while it lives and holds a weapon. A dead player holds
// nothing, so neither shows the rounds of weapons the body no longer has.
void ShowViewedPlayerElements(const CGame& game)
{
    const boost::shared_ptr<CPlayer> viewed = game.GetViewedPlayer().lock();
    const bool alive = viewed && viewed->IsAlive();
    ShowHudElement("HealthBar", viewed != nullptr);
    ShowHudElement("Weapons", alive);
    ShowHudElement("AmmoStatus", alive && viewed->GetCurrentWeapon());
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
    ShowViewedPlayerElements(*game);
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
    // A death, a respawn or a lost weapon changes the viewed player's elements between the HUD's
    // updates.
    if (game->GetGameState() == PLAY && !game->IsLoading())
        ShowViewedPlayerElements(*game);
    const Ogre::RenderWindow* window = game->renderWindow;
    if (window)
        SetOverlayCaption("FPS/Text", std::to_string(static_cast<long>(window->getStatistics().lastFPS)) + " FPS");
    SetOverlayCaption("TimeLeft/Text", GetClockText(game->GetMatchTime()));
}
