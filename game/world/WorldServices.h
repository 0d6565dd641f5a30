// WorldServices.h: what the world asks of the application, the players and the interface, in one place.
#pragma once

#include <OgreVector.h>

#include <string>
#include <vector>

namespace Ogre
{
class SceneManager;
}

// The world's view of the rest of the game. The default answers come from CGame and the interface;
// tools and tests that run the world alone install their own with SetWorldServices.
class WorldServices
{
public:
    virtual ~WorldServices() = default;

    // True on the dedicated server, which shows nothing.
    virtual bool IsDedicated();
    // The running GAME_MODE, or -1 when the application has none.
    virtual int GetGameMode();
    // Switches the application's mode to deathmatch.
    virtual void SetDeathMatchMode();
    // Re-enters the application's current game state (rebuilds the world and restarts play).
    virtual void ReenterGameState();
    // One ordinary console line.
    virtual void PrintConsole(const std::string& line);
    // A console line that also goes into the program's log file (refused maps and the like).
    virtual void Warn(const std::string& line);
    // Whether the program has been asked to end (a signal): long loads and builds stop early.
    virtual bool QuitRequested();
    // Tells the interface's documents that the blocks changed.
    virtual void NotifyBlocksChanged();
    // (X, Z) of every living player of the application's registry.
    virtual std::vector<Ogre::Vector2> GetLivingPlayerPositions();
    // The scene the world's geometry and debug lines go into; null without one.
    virtual Ogre::SceneManager* GetSceneManager();
    // The direction of the scene's light, from the light into the scene (y negative).
    virtual Ogre::Vector3 GetLightDirection();
    // Uniform in [low, high) from the game's seedable gameplay generator (a world of its own
    // without a game).
    virtual float RandomRange(float low, float high);

    // The services in use; never null.
    static WorldServices& Get();
    // Installs services (null restores the defaults); the caller keeps ownership.
    static void Set(WorldServices* services);
};
