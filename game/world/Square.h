// Square.h: one cell of the world grid with its stack of block layers, heights and path links.
#pragma once

#include "world/BlockType.h"

#include <OgreVector.h>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <string>
#include <utility>
#include <vector>

class CEntity;
class CSquare;
struct BLOCK_OPERATION;

namespace Ogre
{
class ManualObject;
}

// Directions of the grid: 0 -Z, 1 +Z, 2 -X, 3 +X, 4 (-X -Z), 5 (+X -Z), 6 (-X +Z), 7 (+X +Z).
enum
{
    DIRECTION_COUNT = 8
};

// One quarter turn of a direction: 0->2, 1->3, 2->1, 3->0, 4->6, 5->4, 6->7, 7->5.
int RotateDirection(int direction, int quarterTurns = 1);

// One block piece on a square.
struct LAYER
{
    std::string typeName;
    int index = 0;     // footprint cell on this square, row * typeWidth + column
    int rotation = 0;  // quarter turns 0..3
    boost::weak_ptr<CEntity> blockEntity;               // the block's entity (footprint origin only)
    std::vector<boost::weak_ptr<CEntity>> attachedEntities;  // border pieces of this layer
};

// A path link towards another square.
struct LINK
{
    CSquare* target = nullptr;
    float cost = 0;
};

// A grid cell. The world owns squares by value; squares point at their neighbours, and the pointers stay
// valid until the grid is rebuilt (every change of the grid is followed by a relinking).
class CSquare
{
public:
    static int GetOppositeDirection(int direction);
    // A diagonal into its Z part then its X part; a straight direction gives (0, 0).
    static std::pair<int, int> SplitDiagonal(int direction);

    Ogre::Vector2 GetPosition() const { return position; }
    Ogre::Vector2 GetCentre() const { return position + Ogre::Vector2(size / 2, size / 2); }
    Ogre::Vector3 GetSurfacePoint() const;
    std::string GetTopTypeName() const;
    std::vector<CEntity*> CollectEntities() const;
    void RecomputeHeights();

    void SetNeighbour(int direction, CSquare* square) { neighbours[direction] = square; }
    CSquare* GetNeighbour(int direction) const { return neighbours[direction]; }
    void SetPosition(const Ogre::Vector2& p) { position = p; }
    void SetSize(float s) { size = s; }
    float GetSize() const { return size; }

    const BLOCK_LEVEL& GetHeights() const { return heights; }
    bool IsWalkable() const { return walkable; }
    bool IsPortalLinked() const { return portalLinked; }
    const std::vector<LAYER>& GetLayers() const { return layers; }
    std::vector<LAYER>& GetLayers() { return layers; }

    // Entities: removal of this square's block entities, and (re)creation with border pieces.
    void RemoveEntities();
    void CreateEntities(bool refreshNeighbours);
    bool NeedsBorder(const BLOCK_TYPE& tileType, float baseHeight, int direction) const;
    // The 12-bit border mask of the tile at layerIndex (sides 0-3, corners 4-7, slopes 8-11).
    unsigned BorderMask(size_t layerIndex, float baseHeight, bool onTriangle, int triangleRotation) const;

    // Editor placement rules.
    bool CanPlaceBlock(const std::string& name, int rotation) const;
    bool AddBlock(const std::string& name, int rotation);
    bool RemoveBlock(BLOCK_OPERATION* op);
    bool IsTopBlockComplete() const;
    bool HasLayer(const std::string& name, int rotation, bool anyRotation) const;

    // Walkability and path links.
    bool CanWalkTo(int direction) const;
    void ComputeLinks();
    void AddPortalLink(CSquare* target, int colour);
    std::vector<LINK> GetLinks(int team) const;
    // The same links without a copy, for the path finder's many questions.
    const std::vector<LINK>& GetLinkList(int team) const;
    void DrawLinks(Ogre::ManualObject* lines) const;
    std::string GetGroundMaterial() const;
    bool LeavesFootprints() const;

private:
    // The square reached by stepping count times towards direction, or null off the grid.
    CSquare* Step(int direction, int count);
    const CSquare* Step(int direction, int count) const;
    // The footprint origin of the top layer, or null when it lies off the grid.
    CSquare* FindTopOrigin();
    bool IsFlat() const;

    std::vector<LINK> links;
    std::vector<LINK> redLinks;
    std::vector<LINK> blueLinks;
    CSquare* neighbours[DIRECTION_COUNT] = {nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr};
    BLOCK_LEVEL heights;
    Ogre::Vector2 position = Ogre::Vector2(0, 0);
    float size = 0;
    bool walkable = true;
    bool portalLinked = false;
    std::vector<LAYER> layers;
};
