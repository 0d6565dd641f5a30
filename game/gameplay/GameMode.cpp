// The game-mode base: the kill message and frag counting every mode shares.
#include "gameplay/GameMode.h"

#include "app/Game.h"
#include "gameplay/Player.h"
#include "network/Network.h"
#include "presentation/UserInterface.h"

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
