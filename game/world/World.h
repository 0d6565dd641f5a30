// World.h: the world singleton - grid, block catalogue, map files, arena geometry and editor operations.
#pragma once

#include "app/GameEnums.h"
#include "world/BlockType.h"
#include "world/Square.h"

#include <OgrePrerequisites.h>
#include <OgreRay.h>
#include <OgreSingleton.h>
#include <OgreVector.h>
#include <boost/shared_ptr.hpp>

#include <set>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

class CEntity;
class TiXmlDocument;

namespace phys
{
class Actor;
class TriangleMesh;
}

namespace Ogre
{
class ConfigFile;
class Entity;
class ManualObject;
class SceneNode;
}

// One textured quad of the arena (floor, wall or border strip).
struct WORLD_QUAD
{
    Ogre::Vector3 origin;
    Ogre::Vector3 edge1;
    Ogre::Vector3 edge2;
    std::string material;
    bool flip = false;
};

// The process-wide world: the grid of squares of the loaded map, the block catalogue and themes, the map
// cycle and the directories of maps and caches, and the block entities and arena geometry built from the
// grid. CGame creates it second during start-up and releases it at shutdown.
class CWorld : public Ogre::Singleton<CWorld>
{
public:
    // Largest grid edge accepted from map files, scripts and servers.
    static const int maxGridSize = 256;
    // Caps on a map from a file or a server: far above what arenas hold (ours hold at most 4 layers
    // on a square and about 1,100 in all), below what the scene and the registry build and take
    // apart in well under a second. A map over a cap is refused whole.
    static const size_t maxMapFileBytes = 4 * 1024 * 1024;
    static const int maxLayersPerSquare = 64;
    static const int maxBlocksPerMap = 16384;
    // Width of the border strip on top of the arena walls, in world units.
    static const float borderWidth;

    CWorld();
    ~CWorld();

    // Grid (squares of squareSize world units; square (x, y) covers X [x*s, (x+1)*s), Z [y*s, (y+1)*s)).
    CSquare* GetSquare(int x, int y);
    CSquare* GetSquareAt(const Ogre::Vector2& position);
    std::pair<int, int> WorldToGrid(const Ogre::Vector2& position) const;
    CSquare* GetSquareFromRay(const Ogre::Ray& ray);
    void LinkSquares();
    float GetHighestPoint();
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    float GetSquareSize() const { return squareSize; }
    float GetWallHeight() const { return wallHeight; }
    // Squares on a side of one chunk of the static geometry.
    int GetChunkSize() const { return chunkSize; }
    std::vector<CSquare>& GetSquares() { return squares; }
    // Counts the grids made: a square pointer kept from an older generation is stale.
    unsigned GetGridGeneration() const { return gridGeneration; }
    // Index of a square of this grid, -1 for another pointer. Inline: the path finder asks it often.
    int GetSquareIndex(const CSquare* square) const
    {
        if (squares.empty() || square < &squares.front() || square > &squares.back())
            return -1;
        return static_cast<int>(square - &squares.front());
    }

    // Block catalogue and themes.
    void LoadBlockTypes(const std::string& fileName);
    BLOCK_TYPE GetBlockType(const std::string& name) const;
    BORDER GetBorder(const std::string& name) const;
    std::string GetThemeDirectory(const std::string& themeName) const;
    std::string GetSelectedThemeDirectory() const;
    std::string GetDefaultThemeDirectory() const;
    std::string CreateTextureBlockMeshes(const std::string& texture, int w, int h, int templateKind);
    void AddWeaponType(int weaponType, int itemId);
    void AddItemType(const std::string& name, const std::string& mesh, int itemId, bool keepShape);
    void CollectBlockGroups();
    const StringBlockTypeMap& GetBlockTypes() const { return blockTypes; }
    const StringThemeMap& GetThemes() const { return themes; }
    const std::set<std::string>& GetBlockGroups() const { return blockGroups; }

    // Map files and map information.
    bool WriteMap(TiXmlDocument& document);
    bool SaveMapToFile(const std::string& name, bool setCurrent = true);
    bool ParseMap(TiXmlDocument& document);
    void RenameOldTypes(const std::string& version, TiXmlDocument& document);
    bool GetMapText(std::string& out);
    std::vector<unsigned char> GetMapDigest();
    bool LoadMapFromText(const std::string& text, const std::string& name);
    std::set<std::string> GetUsedTypeNames() const;
    bool ReadMapHeader(TiXmlDocument& document, MAP_DETAILS& out);
    void WriteMapInfoCache(const std::string& mapName, const MAP_DETAILS& details);
    bool ReadMapInfoCache(const std::string& mapName, MAP_DETAILS& out);
    MAP_DETAILS GetMapDetails(const std::string& mapName);
    std::vector<std::string> GetMapList();
    // Map names may reach file paths: letters, digits, '-', '_' and '.', no leading dot, no "..",
    // optionally under the fixed "downloads/" folder.
    static bool IsSafeMapName(const std::string& name);

    // Directories, names and theme.
    void SetMapsDirectory(const std::string& path);
    void SetMapsCacheDirectory(const std::string& path);
    std::string GetMapsDirectory() const { return mapsDirectory; }
    std::string GetMapsCacheDirectory() const { return cacheDirectory; }
    std::string GetCurrentMapName() const { return currentMap; }
    // The name keys the light-map cache and minimap files: an unsafe one is refused (the empty name clears it).
    bool SetCurrentMapName(const std::string& name);
    void SetAuthor(const std::string& name) { author = name; }
    std::string GetAuthor() const { return author; }
    std::string GetSelectedThemeName() const { return selectedTheme; }
    static std::string GetDefaultThemeName() { return "Desert"; }
    std::string GetLightMapKey() const { return currentMap + "-" + selectedTheme; }
    bool SetTheme(const std::string& name);

    // Maps and the map cycle.
    bool LoadMap(const std::string& name, bool setCurrent = true);
    void AddToMapCycle(const std::vector<std::string>& names);
    const std::vector<std::string>& GetMapCycle() const { return mapCycle; }
    void ClearMapCycle() { mapCycle.clear(); }
    bool LoadNextMapInCycle();

    // Grid life cycle and block entities.
    bool CreateGrid(int w, int h);
    void CreateWorld();
    void DestroyWorld();
    void BuildSquares();
    boost::shared_ptr<CEntity> AddEntity(CEntity* entity);
    boost::shared_ptr<CEntity> AddEntity(const boost::shared_ptr<CEntity>& entity);
    void RemoveEntity(CEntity* entity);
    void UpdateEntities(float dt);
    int GetNumBlocks() const { return static_cast<int>(entities.size()); }
    const std::vector<boost::shared_ptr<CEntity>>& GetEntities() const { return entities; }
    // Tells the interface once that blocks changed since the last call (block changes come in thousands
    // while a world is built). UpdateEntities calls it; the frame may call it too.
    void FlushBlocksChanged();

    // Arena geometry.
    void BuildWorldGeometry();
    void AddWorldQuad(const WORLD_QUAD& quad);
    void BuildStaticGeometry();
    void DestroyStaticGeometry();
    void SetDynamicEntitiesInScene(bool inScene);
    int GetNumTriangles() const;
    const std::vector<Ogre::MeshPtr>& GetWorldMeshes() const { return worldMeshes; }
    const std::vector<Ogre::Entity*>& GetWorldEntities() const { return worldEntities; }
    phys::Actor* GetWallsActor() const { return wallsActor; }
    phys::Actor* GetWallTopsActor() const { return wallTopsActor; }

    // Editor grid operations.
    bool MoveBlocks(int dx, int dy);
    bool ResizeGrid(int w, int h);
    bool ResizeGrid(int w, int h, int dx, int dy);
    bool MirrorMap(bool alongX);
    int EnforceRotations();

    // Walkability, spawn squares and modes.
    void SetRenderWayPoints(bool on);
    void RenderWayPoints();
    CSquare* GetRandomSquareWithTypes(const std::set<std::string>& names);
    CSquare* GetRandomSquareWithType(const std::string& name);
    CSquare* GetRandomWalkableSquare();
    CSquare* GetPlayerSpawnSquare(int team);
    CSquare* GetFarthestDeathmatchSpawn();
    CSquare* GetFarthestDeathmatchSpawn(const std::vector<Ogre::Vector2>& playerPositions);
    CSquare* GetFlagSpawnSquare(int flagIndex);
    bool CanPlayMode(int mode) const;

    // Members that the console and scripts bind.
    bool renderWaypoints = false;

private:
    void ParseBlockSections(Ogre::ConfigFile& file, StringBlockTypeMap& types, StringBorderMap& borders);
    // ParseMap with the reason of a refusal (empty on success).
    std::string ReadMapDocument(TiXmlDocument& document);
    // Why a map of that name was not loaded, as one console and log line; false.
    bool RefuseMap(const std::string& name, const std::string& why);
    void NotifyBlocksChanged();
    // Removes the listed entities from both lists in one pass.
    void RemoveEntities(const std::unordered_set<const CEntity*>& leaving);
    void ReleasePhysics();
    void DestroyWaypointLines();

    std::vector<boost::shared_ptr<CEntity>> entities;
    std::vector<boost::shared_ptr<CEntity>> updatedEntities;
    StringBlockTypeMap blockTypes;
    StringBorderMap borders;
    StringThemeMap themes;
    std::set<std::string> blockGroups;
    std::vector<CSquare> squares;
    unsigned gridGeneration = 0;
    int width = 0;
    int height = 0;
    float squareSize = 10.0f;
    phys::Actor* wallsActor = nullptr;
    phys::Actor* wallTopsActor = nullptr;
    Ogre::ManualObject* waypointLines = nullptr;
    std::string mapsDirectory;
    std::string cacheDirectory;
    std::string currentMap;
    std::string selectedTheme;
    std::string author;
    float highestPoint = -1.0f;
    float wallHeight = 30.0f;
    std::vector<std::string> mapCycle;
    int chunkSize = 5;
    std::vector<phys::TriangleMesh*> physicsMeshes;
    std::vector<Ogre::MeshPtr> worldMeshes;
    std::vector<Ogre::Entity*> worldEntities;
    std::vector<Ogre::SceneNode*> worldNodes;
    bool blocksChanged = false;
};
