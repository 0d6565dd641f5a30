// WorldServices.cpp: the world's calls into the application, the players and the interface.
#include "world/WorldServices.h"

#include <OgreRoot.h>

namespace
{
WorldServices defaultServices;
WorldServices* installed = nullptr;
}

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
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || !root->hasSceneManager("MainScene"))
        return nullptr;
    return root->getSceneManager("MainScene");
}

bool WorldServices::IsDedicated()
{
    return false;
}

int WorldServices::GetGameMode()
{
    return -1;
}

void WorldServices::SetDeathMatchMode()
{
}

void WorldServices::ReenterGameState()
{
}

void WorldServices::PrintConsole(const std::string&)
{
}

void WorldServices::NotifyBlocksChanged()
{
}

std::vector<Ogre::Vector2> WorldServices::GetLivingPlayerPositions()
{
    return {};
}
