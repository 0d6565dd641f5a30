// WorldTestSupport.h: an engine without a render system, a world with a small catalogue, and helpers.
#pragma once

#include "world/EditorHistory.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <memory>
#include <string>
#include <vector>

namespace WorldTest
{
// The engine root (no render system, default hardware buffers) and the scene "MainScene", made once per
// program; resource groups "Blocks" and "Maps" point at fresh temporary folders.
void EnsureEngine();
// A fresh temporary folder (removed at exit).
std::string MakeTempDir();
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Whether the links lead to the square.
bool HasLink(const std::vector<LINK>& links, const CSquare* target);

// Meshes for every mesh name of the catalogue, with the top surfaces its levels describe.
void MakeFixtureMeshes(const CWorld& world);

// The catalogue fixture, written into the "Blocks" folder by EnsureEngine.
extern const char* const catalogueText;

// Services that record what the world asks of the game.
class RecordingServices : public WorldServices
{
public:
    bool IsDedicated() override { return dedicated; }
    int GetGameMode() override { return gameMode; }
    void SetDeathMatchMode() override { gameMode = DM; }
    void ReenterGameState() override { ++reentered; }
    void PrintConsole(const std::string& line) override { console.push_back(line); }
    void NotifyBlocksChanged() override { ++blocksChanged; }
    std::vector<Ogre::Vector2> GetLivingPlayerPositions() override { return players; }

    bool dedicated = false;
    int gameMode = -1;
    int reentered = 0;
    int blocksChanged = 0;
    std::vector<std::string> console;
    std::vector<Ogre::Vector2> players;
};

// A world with the catalogue loaded and theme "Desert" selected, an editor history, and recording services.
class World
{
public:
    World();
    ~World();

    CWorld& operator*() { return *world; }
    CWorld* operator->() { return world.get(); }
    CSquare* At(int x, int y) { return world->GetSquare(x, y); }
    // Type names of the layers of a square, bottom first, joined by ",".
    std::string Stack(int x, int y);

    RecordingServices services;
    std::unique_ptr<CEditorHistory> history;
    std::unique_ptr<CWorld> world;
};
}
