// BlockType.h: the block catalogue's value types - surface levels, block types, borders, themes, map details.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// Bits of BLOCK_TYPE::flags.
enum BLOCK_FLAGS
{
    BLOCK_SUPPORT = 1,            // other blocks may stand on it
    BLOCK_STACKABLE = 2,          // it may stand on another block
    BLOCK_WALKABLE = 4,           // a square topped by it is walkable
    BLOCK_TEXTURE = 8,            // a flat texture tile (set by the catalogue reader, not a key)
    BLOCK_TRANSPARENT = 16,       // texture tile with transparency; may lie on an opaque tile
    BLOCK_FOOTPRINT = 32,         // players leave footprints on it
    BLOCK_UNIQUE = 64,            // at most one of this type per square, any rotation
    BLOCK_UNIQUE_ROTATABLE = 128, // at most one of this type per square and rotation
    BLOCK_FULLY_COVERED = 256,    // covers the squares beneath completely
    BLOCK_TRIANGLE = 512,         // a sloped piece (ramp)
    BLOCK_WALK_THROUGH = 1024     // players pass through it
};

// Physics shape of a block entity.
enum BLOCK_SHAPE
{
    BLOCK_SHAPE_NONE = 0,
    BLOCK_SHAPE_BOX = 1,
    BLOCK_SHAPE_TRIMESH = 2,
    BLOCK_SHAPE_CONVEX = 3
};

// The eight surface heights of one footprint cell: edge midpoints towards -Z, +Z, -X, +X,
// then the corners (-X -Z), (+X -Z), (-X +Z), (+X +Z) (the world's direction numbering).
struct BLOCK_LEVEL
{
    float values[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    float& operator[](int i) { return values[i]; }
    float operator[](int i) const { return values[i]; }
    bool operator==(const BLOCK_LEVEL& other) const;
    bool operator!=(const BLOCK_LEVEL& other) const { return !(*this == other); }

    // Derives the four edge midpoints from the four corners.
    void ComputeEdges();
};

// The largest of 0 and the eight heights.
float GetMaxLevelHeight(const BLOCK_LEVEL& level);
// The eight heights summed one after the other in float, times 0.125.
float AverageOfEightHeights(const BLOCK_LEVEL& level);

// One entry of the block catalogue.
struct BLOCK_TYPE
{
    std::string mesh;      // mesh resource; for texture blocks the texture name (meshes made per theme)
    std::string border;    // BORDER style drawn along the edges of texture blocks
    std::string group = "Misc";
    std::string material;  // ground material for footsteps; "None" looks at the layer below
    int width = 1;         // footprint along the block's width axis, in squares
    int height = 1;        // footprint along the block's height axis, in squares
    std::vector<BLOCK_LEVEL> levels;  // per footprint cell, row * width + column
    std::set<int> blockedRotations;   // rotations 0..3 the block may not take
    unsigned int flags = BLOCK_STACKABLE | BLOCK_WALKABLE;
    int itemId = 0;        // ITEM_ID of an item spawner, 0 for ordinary blocks
    int shape = BLOCK_SHAPE_TRIMESH;

    // levels[index], all zeros outside the list.
    BLOCK_LEVEL GetLevel(int index) const;
    void SetFlag(unsigned int flag, bool on);
    bool HasFlag(unsigned int flag) const { return (flags & flag) != 0; }
};

// A border style: the textures of edge, corner and slope pieces around texture tiles.
struct BORDER
{
    std::string sideTexture;
    std::string cornerTexture;
    std::string slopeTexture;
};

typedef std::map<std::string, BLOCK_TYPE> StringBlockTypeMap;
typedef std::map<std::string, BORDER> StringBorderMap;

// A theme: its directory in the group "Blocks", the arena textures and its own catalogue copies.
struct THEME
{
    std::string directory;
    std::string floorTexture;
    std::string wallsTexture;
    std::string borderTexture;
    StringBlockTypeMap blockTypes;
    StringBorderMap borders;
};

typedef std::map<std::string, THEME> StringThemeMap;

// A map's size and author as the map list shows them.
struct MAP_DETAILS
{
    int width = 0;
    int height = 0;
    std::string author;

    // "Small" below 500 squares, "Large" from 800, else "Medium".
    std::string GetSize() const;
};
