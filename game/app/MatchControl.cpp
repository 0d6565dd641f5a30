// Match control: game mode, map, match clock, end of game, teams and names.
#include "app/Game.h"

#include "gameplay/GameMode.h"
#include "gameplay/ItemSpawn.h"
#include "gameplay/Player.h"
#include "gameplay/Projectile.h"
#include "network/Network.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

void CGame::SetGameMode(int mode)
{
    if (gameMode && gameMode->GetGameModeType() == mode)
        return;
    switch (mode)
    {
    case CTF: gameMode.reset(new CCaptureTheFlag()); break;
    case DM: gameMode.reset(new CDeathMatch()); break;
    case TDM: gameMode.reset(new CTeamDeathMatch()); break;
    default: break;
    }
}

bool CGame::SetMap(const std::string& name)
{
    if (!world->LoadMap(name, true))
        return false;
    if (!world->CanPlayMode(gameMode->GetGameModeType()))
        SetGameMode(DM);
    return true;
}

void CGame::SyncGameTime(float serverTime)
{
    gameTimeOffset = serverTime - gameTime;
    network->NotifyGameTime();
}

void CGame::SetEndOfGame(bool value)
{
    if (gameState != PLAY || value == endOfGame)
        return;
    if (value)
    {
        endOfGameTimer.elapsed = 0.0f;
        endOfGameTimer.repeatsLeft = 1;
    }
    rocketInterface->ShowScoreBoard(value);
    network->NotifyEndGame(value);
    endOfGame = value;
}

void CGame::RestartRound()
{
    // Players respawn with no frags and deaths, and loose weapons and rockets go, once
    // those entities exist; thrown cocktails go now.
    for (const auto& entry : entities)
        if (dynamic_cast<CCocktailProjectile*>(entry.second.get()))
            pendingRemovals.insert(entry.second.get());
    ProcessPendingRemovals();
    for (const boost::shared_ptr<CEntity>& block : world->GetEntities())
    {
        CItemSpawn* spawner = dynamic_cast<CItemSpawn*>(block.get());
        if (spawner && spawner->GetLinkedEntity().expired())
            spawner->SpawnItem();
    }
    gameMode->Reset();
    network->NotifyRestartRound();
    gameTimeOffset = -gameTime;
    network->NotifyGameTime();
}

bool CGame::IsTeamAllowed(int team) const
{
    switch (team)
    {
    case NONE: return true;
    case BLUE:
    case RED: return gameMode->TeamGame();
    case NEUTRAL: return gameMode->GetGameModeType() == DM;
    default: return false;
    }
}

bool CGame::IsPlayerNameTaken(const std::string& name) const
{
    // This program's own player never takes its own name away: a new colour code or a rename
    // to the same name keeps it.
    const boost::shared_ptr<CPlayer> own = localPlayer.lock();
    for (CPlayer* player : GetPlayers())
        if (player != own.get() && player->GetName() == name)
            return true;
    return network && network->IsNameTaken(name);
}

std::string CGame::MakeUniquePlayerName(const std::string& name) const
{
    if (!IsPlayerNameTaken(name))
        return name;
    for (int suffix = 2;; ++suffix)
    {
        const std::string candidate = name + "-" + std::to_string(suffix);
        if (!IsPlayerNameTaken(candidate))
            return candidate;
    }
}

void CGame::SetPlayerName(const std::string& name, bool temporary)
{
    if (!temporary)
        configuredName = name;
    if (name == playerName)
        return;
    const std::string oldName = playerName;
    playerName = MakeUniquePlayerName(StripColorCodes(name));
    if (boost::shared_ptr<CPlayer> player = localPlayer.lock())
        player->SetName(playerName);
    if (network)
        network->OnLocalNameChanged(oldName);
}

std::string CGame::NextBotName()
{
    if (botNames.empty())
        return "";
    const std::string name = botNames.front();
    botNames.pop_front();
    botNames.push_back(name);
    return name;
}

void CGame::UpdateBotFill()
{
    if (gameState != PLAY || botFill < 1)
        return;
    // Bots join and leave here once the players and bots exist.
}
