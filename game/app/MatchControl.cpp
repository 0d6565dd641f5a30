// Match control: game mode, map, match clock, end of game, teams and names.
#include "app/Game.h"

#include "gameplay/GameMode.h"
#include "gameplay/ItemSpawn.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerBot.h"
#include "gameplay/Weapon.h"
#include "gameplay/Projectile.h"
#include "network/Network.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

// Asking for the running mode keeps its object, and with it the mode's state. An unknown number
// leaves the current mode in place.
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
    // A map that cannot host the current mode switches the game to deathmatch instead of being
    // refused.
    if (!world->CanPlayMode(gameMode->GetGameModeType()))
        SetGameMode(DM);
    return true;
}

void CGame::SyncGameTime(float serverTime)
{
    // The local clock is left alone and only the offset moves: server time 95 with a local 20
    // gives 75, and 20 + 75 is the server's time again.
    gameTimeOffset = serverTime - gameTime;
    network->NotifyGameTime();
}

void CGame::SetEndOfGame(bool value)
{
    // Setting the value it already has does nothing, so Frame may call this on each step past the
    // time limit without restarting the pause timer.
    if (gameState != PLAY || value == endOfGame)
        return;
    if (value)
    {
        // Arms one firing, which Frame waits for before it loads the next map.
        endOfGameTimer.elapsed = 0.0f;
        endOfGameTimer.repeatsLeft = 1;
    }
    rocketInterface->ShowScoreBoard(value);
    network->NotifyEndGame(value);
    endOfGame = value;
}

void CGame::RestartRound()
{
    // Players respawn with no frags and deaths; weapons nobody holds, rockets and thrown
    // cocktails go.
    for (const auto& entry : entities)
    {
        CEntity* entity = entry.second.get();
        if (CPlayer* player = dynamic_cast<CPlayer*>(entity))
        {
            player->Respawn(nullptr);
            player->frags = 0;
            player->deaths = 0;
        }
        else if (CWeapon* weapon = dynamic_cast<CWeapon*>(entity))
        {
            // Queued rather than removed, because erasing from the registry would invalidate the
            // loop running over it.
            if (!weapon->GetOwner())
                pendingRemovals.insert(entity);
        }
        else if (dynamic_cast<CCocktailProjectile*>(entity) || dynamic_cast<CRocketProjectile*>(entity))
            pendingRemovals.insert(entity);
    }
    // Must come before the spawners are checked: only when the loose items are gone do their links
    // expire, and only spawners with an expired link make a new item.
    ProcessPendingRemovals();
    for (const boost::shared_ptr<CEntity>& block : world->GetEntities())
    {
        CItemSpawn* spawner = dynamic_cast<CItemSpawn*>(block.get());
        if (spawner && spawner->GetLinkedEntity().expired())
            spawner->SpawnItem();
    }
    gameMode->Reset();
    network->NotifyRestartRound();
    // gameTime keeps running and the offset cancels it: at 130 s the offset becomes -130, so the
    // match time starts again from 0.
    gameTimeOffset = -gameTime;
    network->NotifyGameTime();
}

// BLUE and RED exist only in team games and NEUTRAL only in a deathmatch, while spectating is open
// in each mode. Numbers outside the enum are refused.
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

void CGame::AnnounceTeamJoin(CPlayer* player)
{
    if (!player || !userInterface)
        return;
    userInterface->AppendConsole(player->GetColoredName() + " joined the " + CUserInterface::GetTeamName(player->team) +
                                     "!",
                                 true);
}

// Moving to a real team keeps the player's entity, whereas NONE removes the entity and its network
// entry altogether.
void CGame::ChangePlayerTeam(const boost::shared_ptr<CPlayer>& player, int team)
{
    if (!player || !IsTeamAllowed(team))
        return;
    if (team != NONE)
    {
        // Killed before the switch, so the death still belongs to the old team.
        player->Kill();
        player->SetTeam(team);
        network->NotifyPlayerChangeTeam(player.get());
        AnnounceTeamJoin(player.get());
        return;
    }
    if (userInterface)
        userInterface->AppendConsole(player->GetColoredName() + " is now spectating!", true);
    // Read while the player is still registered, because the network entry is removed by this
    // number after the entity has gone.
    const int id = player->GetCollisionIndex();
    // A carrier's flag goes back under the mode's rules before the player leaves.
    gameMode->OnPlayerLeaving(player.get());
    if (localPlayer.lock() == player)
        localPlayer.reset();
    if (viewedPlayer.lock() == player)
        ClearViewedPlayer();
    RemoveEntity(player.get());
    network->RemovePlayer(id);
}

void CGame::ChangeTeam(int team)
{
    if (!IsTeamAllowed(team))
        return;
    // A client only sends the request and changes nothing locally.
    if (network->IsClient())
    {
        network->SendPlayerChangeTeam(team, -1);
        return;
    }
    if (boost::shared_ptr<CPlayer> own = localPlayer.lock())
        ChangePlayerTeam(own, team);
    else if (team != NONE && GetFreePlayerId() >= 0)
    {
        // A spectator has no player entity, so joining creates one. Name, colour and team are set
        // before it spawns, and the network learns of it last, when it is complete.
        auto player = boost::static_pointer_cast<CPlayer>(AddEntity(new CPlayer()));
        player->SetName(playerName);
        player->SetColor(playerColor);
        player->SetTeam(team);
        player->Respawn(nullptr);
        SetLocalPlayer(player);
        AnnounceTeamJoin(player.get());
        network->AddPlayer(player);
    }
    if (userInterface)
        userInterface->UpdateHud();
}

bool CGame::IsPlayerNameTaken(const std::string& name) const
{
    // This program's own player never takes its own name away: a new colour code or a rename
    // to the same name keeps it.
    const boost::shared_ptr<CPlayer> own = localPlayer.lock();
    // Compares with players in the registry; the network is asked as well, since it may know names
    // that have no entity here.
    for (CPlayer* player : GetPlayers())
        if (player != own.get() && player->GetName() == name)
            return true;
    return network && network->IsNameTaken(name);
}

std::string CGame::MakeUniquePlayerName(const std::string& name) const
{
    if (!IsPlayerNameTaken(name))
        return name;
    // Counts up from 2 until a name is free: with "Ann" and "Ann-2" taken, the result is "Ann-3".
    for (int suffix = 2;; ++suffix)
    {
        const std::string candidate = name + "-" + std::to_string(suffix);
        if (!IsPlayerNameTaken(candidate))
            return candidate;
    }
}

void CGame::SetPlayerName(const std::string& name, bool temporary)
{
    // A temporary name applies to play but leaves the configured one untouched.
    if (!temporary)
        configuredName = name;
    if (name == playerName)
        return;
    const std::string oldName = playerName;
    // The name in use may differ from the one asked for, because colour codes are stripped and a
    // suffix may be added.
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
    // The list rotates: A, B, C returns A and leaves B, C, A. Names come round again when there
    // are more bots than names, and AddBot then makes them unique.
    botNames.pop_front();
    botNames.push_back(name);
    return name;
}

// Moves one bot toward the target per call: with botFill 6 and 4 players, two calls are needed.
// Above the target only bots are removed, so human players alone can exceed it.
void CGame::UpdateBotFill()
{
    if (gameState != PLAY || botFill < 1 || network->IsClient())
        return;
    const int players = CountPlayers(NONE);
    if (players < botFill)
        AddBot(AutoSelectTeam(), SKILL_MEDIUM);
    else if (players > botFill)
        RemoveBot(NONE);
}

bool CGame::AddBot(int team, int skill)
{
    // Bots live where the match runs, and need a free player id.
    if (network->IsClient() || GetFreePlayerId() < 0)
        return false;
    // NONE or a team the mode does not have falls back to the automatic choice, so a bot never
    // becomes a spectator.
    if (team == NONE || !IsTeamAllowed(team))
        team = AutoSelectTeam();
    const BOT_SKILL_INFO info = GetBotSkillInfo(skill);
    const std::string name = MakeUniquePlayerName(std::string(info.prefix) + " " + NextBotName());
    auto bot = boost::static_pointer_cast<CPlayerBot>(
        AddEntity(new CPlayerBot(info.stiffness, info.gain, info.noise, info.isStatic, info.instantAim)));
    // The team is set before spawning, and the network is told only after the bot has spawned and
    // been named.
    bot->SetTeam(team);
    bot->Spawn();
    bot->SetName(name);
    AnnounceTeamJoin(bot.get());
    network->AddPlayer(bot);
    rocketInterface->NotifyBotsChanged();
    return true;
}

void CGame::RemoveBotEntity(const boost::shared_ptr<CPlayerBot>& bot)
{
    // Taken before the removal, as RemovePlayer needs it afterwards.
    const int id = bot->GetCollisionIndex();
    // A carrier's flag goes back under the mode's rules before the bot leaves.
    gameMode->OnPlayerLeaving(bot.get());
    if (viewedPlayer.lock() == bot)
        ClearViewedPlayer();
    RemoveEntity(bot.get());
    network->RemovePlayer(id);
    rocketInterface->NotifyBotsChanged();
}

bool CGame::RemoveBot(int team)
{
    if (team == NONE && gameMode->TeamGame())
    {
        // Takes from the larger team to keep the sides even: RED 4 to BLUE 3 picks RED, and a tie
        // picks BLUE. If that team has no bots, one from the other side goes.
        team = CountPlayers(RED) > CountPlayers(BLUE) ? RED : BLUE;
        if (CountBots(team) == 0)
            team = NONE;
    }
    // Stops after the first match; false tells the caller that no bot fitted.
    for (const boost::shared_ptr<CPlayerBot>& bot : GetBots())
        if (team == NONE || bot->team == team)
        {
            RemoveBotEntity(bot);
            return true;
        }
    return false;
}

bool CGame::RemoveBot(const std::string& name)
{
    // The name must match exactly, including any suffix that made it unique.
    for (const boost::shared_ptr<CPlayerBot>& bot : GetBots())
        if (bot->GetName() == name)
        {
            RemoveBotEntity(bot);
            return true;
        }
    return false;
}

void CGame::SetRenderBotAim(bool show)
{
    // The setting is stored as well as applied to the bots present now.
    renderBotAim = show;
    for (const boost::shared_ptr<CPlayerBot>& bot : GetBots())
        bot->SetAimSphereVisible(show);
}
