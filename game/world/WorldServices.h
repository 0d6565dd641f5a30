// WorldServices.h: what the world asks of the application, the players and the interface, in one place.
#pragma once

#include <OgreVector.h>

#include <functional>
#include <string>
#include <vector>

namespace Ogre
{
class SceneManager;
}

namespace WorldServices
{
// The scene the world's geometry and debug lines go into; null without one.
Ogre::SceneManager* GetSceneManager();
// True on the dedicated server, which shows nothing.
bool IsDedicated();
// The running GAME_MODE, or -1 when the application has none.
int GetGameMode();
// Switches the application's mode to deathmatch.
void SetDeathMatchMode();
// Re-enters the application's current game state (rebuilds the world and restarts play).
void ReenterGameState();
// One ordinary console line.
void PrintConsole(const std::string& line);
// Tells the interface's documents that the blocks changed.
void NotifyBlocksChanged();
// (X, Z) of every living player of the application's registry.
std::vector<Ogre::Vector2> GetLivingPlayerPositions();

// Receives console lines instead of the interface when set (tools and tests without an interface).
extern std::function<void(const std::string&)> consoleSink;
}
