// HeadlessWorld.h: the game's world on the generated media without a window - engine root without a
// render system, the run directory's block and map folders, the catalogue, the physics and a game
// that resolves themed block meshes. Used by the shipped-maps test and the world benchmark.
#pragma once

#include <string>

class CGame;
class CWorld;
class WorldServices;

namespace Ogre
{
class DefaultHardwareBufferManager;
class DefaultTextureManager;
class LogManager;
}

class HeadlessWorld
{
public:
    // runDir holds media/blocks and media/maps; map information goes to cacheDir (runDir's "mapscache"
    // when empty); services answer for the game when given.
    HeadlessWorld(const std::string& runDir, WorldServices* services, const std::string& cacheDir = "");
    ~HeadlessWorld();

    CWorld& World() { return *world; }

private:
    Ogre::LogManager* logs = nullptr;
    Ogre::DefaultHardwareBufferManager* buffers = nullptr;
    Ogre::DefaultTextureManager* textures = nullptr;
    CGame* game = nullptr;
    CWorld* world = nullptr;
};
