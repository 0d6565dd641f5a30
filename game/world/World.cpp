// World.cpp: the world singleton's grid, directories, theme, map cycle and life cycle.
#include "world/World.h"

#include "app/FileAccess.h"

#include "world/EditorHistory.h"
#include "world/MaterialUtilities.h"
#include "world/WorldServices.h"

#include <OgrePlane.h>
#include <OgreStringConverter.h>
#include <OgreString.h>

#include <algorithm>
#include <unordered_set>
#include <cmath>

// Finds squares by grid index, world position or ray, rebuilds the grid as a whole and steps
// through the map cycle. The squares lie in one vector, row after row, and link to each other by
// pointer, so replacing the vector makes earlier square pointers stale. CreateGrid therefore
// removes the blocks' entities while the old squares can still name them, then makes new squares,
// raises the generation and links them. World positions reach a square through WorldToGrid, whose
// x and y stand for world X and Z.
template <> CWorld* Ogre::Singleton<CWorld>::msSingleton = nullptr;

const float CWorld::borderWidth = 30.0f;

CWorld::CWorld() = default;

CWorld::~CWorld()
{
    DestroyWorld();
    squares.clear();
    DestroyWaypointLines();
}

CSquare* CWorld::GetSquare(int x, int y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return nullptr;
    // Row-major index: on a grid 10 squares wide, (3, 2) is element 23.
    return &squares[x + y * width];
}

// Unlike GetSquare, this clamps to the nearest edge square: with a width of 20, column 25 becomes
// 19 and column -3 becomes 0. Only an empty grid gives nullptr.
CSquare* CWorld::GetSquareAt(const Ogre::Vector2& position)
{
    if (squares.empty())
        return nullptr;
    std::pair<int, int> g = WorldToGrid(position);
    g.first = std::max(0, std::min(width - 1, g.first));
    g.second = std::max(0, std::min(height - 1, g.second));
    return GetSquare(g.first, g.second);
}

std::pair<int, int> CWorld::WorldToGrid(const Ogre::Vector2& position) const
{
    // Truncation toward zero; positions far outside the grid saturate instead of overflowing.
    auto toGrid = [this](float v) {
        const float g = v / squareSize;
        // The negated test also catches NaN, which fails every comparison; casting NaN or an
        // oversized float to int would be undefined.
        if (!(g > -1e9f))
            return -1000000000;
        if (g > 1e9f)
            return 1000000000;
        // With squares of 10 units, 37.5 gives 3; -4 gives 0, so a strip just outside the low
        // edges counts as the first square.
        return static_cast<int>(g);
    };
    return std::make_pair(toGrid(position.x), toGrid(position.y));
}

// Tests the plane at height 0 only, so blocks standing in the ray's way are ignored. A ray that
// misses the plane gives nullptr; a hit beyond the arena gives the nearest edge square.
CSquare* CWorld::GetSquareFromRay(const Ogre::Ray& ray)
{
    const Ogre::Plane ground(Ogre::Vector3::UNIT_Y, 0);
    const std::pair<bool, Ogre::Real> hit = ray.intersects(ground);
    if (!hit.first)
        return nullptr;
    const Ogre::Vector3 p = ray.getPoint(hit.second);
    return GetSquareAt(Ogre::Vector2(p.x, p.z));
}

void CWorld::LinkSquares()
{
    // The row number is the index handed to SetNeighbour, four sides first and then the diagonals;
    // reordering the rows changes what each neighbour index means.
    static const int offsets[DIRECTION_COUNT][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0},
                                                     {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int x = 0; x < width; ++x)
    {
        for (int y = 0; y < height; ++y)
        {
            CSquare* square = GetSquare(x, y);
            square->SetPosition(Ogre::Vector2(x * squareSize, y * squareSize));
            square->SetSize(squareSize);
            // GetSquare returns nullptr outside the grid, so squares on the border get null
            // neighbours.
            for (int d = 0; d < DIRECTION_COUNT; ++d)
                square->SetNeighbour(d, GetSquare(x + offsets[d][0], y + offsets[d][1]));
        }
    }
}

float CWorld::GetHighestPoint()
{
    // A negative value means not computed yet. The result of one scan is kept, so code that
    // changes heights must set the member below zero to get a new scan.
    if (highestPoint >= 0)
        return highestPoint;
    float highest = 0;
    for (const CSquare& square : squares)
        highest = std::max(highest, GetMaxLevelHeight(square.GetHeights()));
    highestPoint = highest;
    return highestPoint;
}

void CWorld::SetMapsDirectory(const std::string& path)
{
    mapsDirectory = Ogre::StringUtil::standardisePath(path);
    RemoveInterruptedWritesInFolder(mapsDirectory, ".map");
}

void CWorld::SetMapsCacheDirectory(const std::string& path)
{
    cacheDirectory = Ogre::StringUtil::standardisePath(path);
    RemoveInterruptedWritesInFolder(cacheDirectory, ".xml");
    RemoveInterruptedWritesInFolder(cacheDirectory, ".lm");
}

bool CWorld::SetCurrentMapName(const std::string& name)
{
    if (!name.empty() && !IsSafeMapName(name))
        return false;
    currentMap = name;
    return true;
}

// An unknown theme changes nothing. On a dedicated server the name is still stored, because
// catalogue lookups depend on it, but the materials are left alone.
bool CWorld::SetTheme(const std::string& name)
{
    StringThemeMap::const_iterator theme = themes.find(name);
    if (theme == themes.end())
        return false;
    selectedTheme = name;
    if (!WorldServices::Get().IsDedicated())
    {
        const std::string& dir = theme->second.directory;
        CMaterialUtilities::SetMaterialTexture("World/Floor", dir + "/" + theme->second.floorTexture);
        CMaterialUtilities::SetMaterialTexture("World/Walls", dir + "/" + theme->second.wallsTexture);
        CMaterialUtilities::SetMaterialTexture("World/Border", dir + "/" + theme->second.borderTexture);
    }
    return true;
}

void CWorld::AddToMapCycle(const std::vector<std::string>& names)
{
    for (std::string name : names)
    {
        // The suffix test is case-sensitive: "arena.map" becomes "arena", while "arena.MAP" is
        // kept as it is.
        if (name.size() > 3 && Ogre::StringUtil::endsWith(name, ".map", false))
            name.resize(name.size() - 4);
        mapCycle.push_back(name);
    }
}

bool CWorld::LoadNextMapInCycle()
{
    if (mapCycle.empty())
        return false;
    bool loaded = false;
    std::vector<std::string>::const_iterator current = std::find(mapCycle.begin(), mapCycle.end(), currentMap);
    if (current != mapCycle.end())
    {
        for (std::vector<std::string>::const_iterator it = current + 1; it != mapCycle.end() && !loaded; ++it)
            loaded = !WorldServices::Get().QuitRequested() && LoadMap(*it, true);
    }
    // The second pass starts from the front and includes the current map. For a cycle a, b, c at
    // b, the order tried is c, a, b, c. A quit request stops further loading in both passes.
    for (std::vector<std::string>::const_iterator it = mapCycle.begin(); it != mapCycle.end() && !loaded; ++it)
        loaded = !WorldServices::Get().QuitRequested() && LoadMap(*it, true);
    if (!loaded)
        return false;
    const int mode = WorldServices::Get().GetGameMode();
    // The new map may lack what the running mode needs, so the mode is settled before the game
    // state is entered again.
    if (mode < 0 || !CanPlayMode(mode))
        WorldServices::Get().SetDeathMatchMode();
    WorldServices::Get().ReenterGameState();
    return true;
}

bool CWorld::CreateGrid(int w, int h)
{
    // Sizes come from files, scripts and servers: refuse them before anything is touched.
    if (w < 0 || h < 0 || w > maxGridSize || h > maxGridSize)
        return false;
    if (CEditorHistory* history = CEditorHistory::getSingletonPtr())
        history->Clear();
    // Every square's entities go in one pass over the lists, not one pass per entity.
    std::unordered_set<const CEntity*> leaving;
    for (CSquare& square : squares)
    {
        for (LAYER& layer : square.GetLayers())
        {
            // An expired weak pointer locks to null; all of these collapse into one null entry,
            // erased after the loops.
            leaving.insert(layer.blockEntity.lock().get());
            for (const boost::weak_ptr<CEntity>& attached : layer.attachedEntities)
                leaving.insert(attached.lock().get());
        }
    }
    leaving.erase(nullptr);
    RemoveEntities(leaving);
    width = w;
    height = h;
    // Clearing before the resize makes every square new; a resize alone would keep the old
    // contents of the first ones.
    squares.clear();
    ++gridGeneration;
    squares.resize(static_cast<size_t>(w) * h);
    LinkSquares();
    return true;
}

void CWorld::CreateWorld()
{
    DestroyWorld();
    BuildWorldGeometry();
    BuildSquares();
}
