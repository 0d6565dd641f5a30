// WorldServices.cpp: the world's calls into the application, the players and the interface.
#include "world/WorldServices.h"

#include <OgreRoot.h>

namespace WorldServices
{
std::function<void(const std::string&)> consoleSink;

Ogre::SceneManager* GetSceneManager()
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || !root->hasSceneManager("MainScene"))
        return nullptr;
    return root->getSceneManager("MainScene");
}

bool IsDedicated()
{
    return false;
}

int GetGameMode()
{
    return -1;
}

void SetDeathMatchMode()
{
}

void ReenterGameState()
{
}

void PrintConsole(const std::string& line)
{
    if (consoleSink)
        consoleSink(line);
}

void NotifyBlocksChanged()
{
}

std::vector<Ogre::Vector2> GetLivingPlayerPositions()
{
    return {};
}
}
