// The game-mode base: the kill message and frag counting every mode shares.
#include "gameplay/GameMode.h"

#include "app/Game.h"
#include "gameplay/Flag.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/UserInterface.h"

#include <OgreOverlayElement.h>
#include <OgreOverlayManager.h>

std::string CGameMode::GetDamageTypeName(int damageType)
{
    static const char* const names[] = {"Admin", "Katana", "Machine Gun", "Shotgun", "Banana Cocktail",
                                        "Rocket Launcher", "Shock Rifle", "Shock Ball", "Shock Combo"};
    if (damageType < 0 || damageType >= int(sizeof(names) / sizeof(names[0])))
        return "";
    return names[damageType];
}

void CGameMode::OnKill(CPlayer* killer, CPlayer* victim, int damageType)
{
    const std::string killerName = killer ? killer->GetColoredName() : "";
    const std::string victimName = victim ? victim->GetColoredName() : "";
    std::string message;
    if (damageType == DAMAGE_ADMIN)
        message = victimName + " died";
    else if (killer == victim)
        message = killerName + " killed himself with " + MakeColorCode(4) + GetDamageTypeName(damageType);
    else
        message = killerName + " killed " + victimName + " with " + MakeColorCode(4) + GetDamageTypeName(damageType);
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->SendConsoleMessage(message, true, true);
    if (!killer || !victim)
        return;
    const bool enemy = killer->team != victim->team || killer->team == NEUTRAL;
    killer->frags += (killer != victim && enemy) ? 1 : -1;
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyPlayerFrags(killer);
}

namespace
{
bool IsNetworkClient()
{
    CNetwork* network = CNetwork::getSingletonPtr();
    return network && network->IsClient();
}

bool IsDedicated()
{
    CGame* game = CGame::getSingletonPtr();
    return game && game->dedicated;
}

// The overlay element of that name, or null when the overlays or the element do not exist.
Ogre::OverlayElement* FindOverlayElement(const std::string& name)
{
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (!overlays || !overlays->hasOverlayElement(name))
        return nullptr;
    return overlays->getOverlayElement(name);
}
}

void CGameMode::SetHudCaption(const std::string& element, const std::string& caption)
{
    hud[element].caption = caption;
    if (Ogre::OverlayElement* e = FindOverlayElement(element))
        e->setCaption(caption);
}

void CGameMode::SetHudVisible(const std::string& element, bool visible)
{
    hud[element].visible = visible;
    if (Ogre::OverlayElement* e = FindOverlayElement(element))
    {
        if (visible)
            e->show();
        else
            e->hide();
    }
}

void CGameMode::SetHudTop(const std::string& element, float top)
{
    hud[element].top = top;
    if (Ogre::OverlayElement* e = FindOverlayElement(element))
        e->setTop(top);
}

void CGameMode::SetHudBox(const std::string& element, float left, float top, float width, float height)
{
    HUD_ELEMENT& h = hud[element];
    h.left = left;
    h.top = top;
    h.width = width;
    h.height = height;
    if (Ogre::OverlayElement* e = FindOverlayElement(element))
    {
        e->setPosition(left, top);
        e->setDimensions(width, height);
    }
}

void CDeathMatch::OnKill(CPlayer* killer, CPlayer* victim, int damageType)
{
    CGameMode::OnKill(killer, victim, damageType);
    if (!killer)
        return;
    CGame* game = CGame::getSingletonPtr();
    if (game && game->dmFragLimit > 0 && killer->frags >= game->dmFragLimit)
        game->SetEndOfGame(true);
}

void CTeamDeathMatch::Reset()
{
    redScore = 0;
    blueScore = 0;
    UpdateScores();
}

void CTeamDeathMatch::CheckLimits()
{
    CGame* game = CGame::getSingletonPtr();
    if (game && game->tdmFragLimit > 0 && (redScore >= game->tdmFragLimit || blueScore >= game->tdmFragLimit))
        game->SetEndOfGame(true);
}

void CTeamDeathMatch::OnKill(CPlayer* killer, CPlayer* victim, int damageType)
{
    CGameMode::OnKill(killer, victim, damageType);
    if (!killer || !victim)
        return;
    const int change = killer->team == victim->team ? -1 : 1;
    if (killer->team == RED)
        redScore += change;
    else if (killer->team == BLUE)
        blueScore += change;
    UpdateScores();
    if (CNetwork* network = CNetwork::getSingletonPtr())
        network->NotifyTeamScore();
    if (!IsNetworkClient())
        CheckLimits();
}

void CTeamDeathMatch::RefreshHud()
{
    UpdateScores();
}

void CTeamDeathMatch::SetTeamScores(int red, int blue)
{
    redScore = red;
    blueScore = blue;
    UpdateScores();
}

void CTeamDeathMatch::UpdateScores()
{
    if (IsDedicated())
        return;
    SetHudCaption("TDMScore/RedScore/Text", std::to_string(redScore));
    SetHudCaption("TDMScore/BlueScore/Text", std::to_string(blueScore));
}

void CCaptureTheFlag::CreateEntities()
{
    CGame* game = CGame::getSingletonPtr();
    if (!game)
        return;
    game->AddEntity(new CFlag(1));
    game->AddEntity(new CFlag(0));
}
