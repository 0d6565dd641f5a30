// WorldServices.cpp: the world's calls into the application, the players and the interface.
#include "world/WorldServices.h"

#include "app/Game.h"
#include "app/GameRandom.h"
#include "gameplay/Entity.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"

#include <OgreLogManager.h>


namespace
{
// Kept for the whole run, so successive draws without a game continue one sequence.
GameRandom standaloneRandom;
WorldServices defaultServices;
// Not owned: whoever installs services must call Set with null, or with others, before destroying
// them.
WorldServices* installed = nullptr;
}

// The choice is made at each call, so a reference kept across Set still leads to the earlier
// services.
WorldServices& WorldServices::Get()
{
    return installed ? *installed : defaultServices;
}

void WorldServices::Set(WorldServices* services)
{
    installed = services;
}

Ogre::SceneManager* WorldServices::GetSceneManager()
{
    // The scene the entities live in.
    return CEntity::GetSceneManager();
}

Ogre::Vector3 WorldServices::GetLightDirection()
{
    CGame* game = CGame::getSingletonPtr();
    // Without a game the light points straight down, which keeps y negative as the header
    // promises.
    return game ? game->lightDirection : Ogre::Vector3::NEGATIVE_UNIT_Y;
}

bool WorldServices::IsDedicated()
{
    CGame* game = CGame::getSingletonPtr();
    return game && game->dedicated;
}

int WorldServices::GetGameMode()
{
    CGame* game = CGame::getSingletonPtr();
    CGameMode* mode = game ? game->GetGameMode() : nullptr;
    // A game that has no mode yet gives -1 too, just like no game at all.
    return mode ? mode->GetGameModeType() : -1;
}

void WorldServices::SetDeathMatchMode()
{
    if (CGame* game = CGame::getSingletonPtr())
        game->SetGameMode(DM);
}

void WorldServices::ReenterGameState()
{
    // The state passed is the one already current, so this relies on SetGameState acting even when
    // the state does not change.
    if (CGame* game = CGame::getSingletonPtr())
        game->SetGameState(game->GetGameState());
}

void WorldServices::PrintConsole(const std::string& line)
{
    if (CUserInterface* ui = CUserInterface::getSingletonPtr())
        ui->AppendConsole(line);
}

void WorldServices::Warn(const std::string& line)
{
    // This call is virtual, so services that override only PrintConsole receive the warnings too.
    PrintConsole(line);
    // The console already shows the line: the log file takes it without echoing it again.
    if (Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr())
        if (Ogre::Log* log = logs->getDefaultLog())
            log->logMessage(line, Ogre::LML_WARNING, true);
}

bool WorldServices::QuitRequested()
{
    // The signal is read from a static member, so it works before a game exists.
    return CGame::closeSignal != 0;
}

void WorldServices::NotifyBlocksChanged()
{
    if (CRocketInterface* rocket = CRocketInterface::getSingletonPtr())
        rocket->NotifyBlocksChanged();
}

std::vector<Ogre::Vector2> WorldServices::GetLivingPlayerPositions()
{
    std::vector<Ogre::Vector2> positions;
    CGame* game = CGame::getSingletonPtr();
    if (!game)
        return positions;
    // The registry is keyed by class name and may hold several entries per key, hence the range.
    // The cast filters out an entry that is not a CPlayer.
    const auto players = game->GetEntities().equal_range("CPlayer");
    for (auto it = players.first; it != players.second; ++it)
    {
        CPlayer* player = dynamic_cast<CPlayer*>(it->second.get());
        if (!player || player->health <= 0)
            continue;
        const Ogre::Vector3 p = player->GetPosition();
        // Height is dropped: a player at (3, 1, 7) gives (3, 7), the plane in which
        // GetFarthestDeathmatchSpawn measures distances to square centres.
        positions.push_back(Ogre::Vector2(p.x, p.z));
    }
    return positions;
}

float WorldServices::RandomRange(float low, float high)
{
    CGame* game = CGame::getSingletonPtr();
    // The draw is made on the chosen generator itself, so it advances the game's sequence and
    // affects later gameplay draws from the same seed.
    return (game ? game->random : standaloneRandom).Range(low, high);
}
