// The block table: one source for the block meshes, "blocks.cfg" and the map author's summary.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace mediagen
{

enum BlockFlag : unsigned
{
    Support = 1,
    Stackable = 2,
    Walkable = 4,
    Transparent = 16,
    Footprint = 32,
    Unique = 64,
    UniqueRotatable = 128,
    FullyCovered = 256,
    Triangle = 512,
    WalkThrough = 1024,
};

enum class BlockLook
{
    SmallWall, SmallWallCorner, BigWall, BigWallCorner, BigWallColumn, BigWallWindow, BigWallFusion,
    Cube, Box, Ramp, Stairs, Rock, FlatRock,
    Texture,                                        // a texture tile: no mesh, the world makes it
    PlayerSpawn, DeathmatchSpawn, FlagSpawn, JumpPad, Portal, PortalExit, NoWalk,
};

struct BlockDef
{
    std::string name;
    std::string mesh;    // mesh file name; empty for texture tiles
    std::string texture; // texture tiles only
    int width = 1, height = 1;
    std::vector<std::array<float, 4>> levels; // per footprint cell: corners (-X-Z, +X-Z, -X+Z, +X+Z)
    unsigned flags = Stackable | Walkable;
    std::string group, material, shape, border, blockedRotations;
    float top = 0;       // highest point of the mesh
    bool themed = false; // one mesh per theme under blocks/<theme>/
    BlockLook look = BlockLook::Texture;
    int style = 1;       // texture style of walls, cubes, boxes, rocks
};

struct ThemeDef
{
    std::string name, directory;
};

const std::vector<ThemeDef>& Themes();
const std::vector<BlockDef>& BlockTable();

// The catalogue text in the engine's configuration-file syntax.
std::string CatalogueText();
// The per-theme override file of a theme (may be empty).
std::string ThemeOverrideText(const ThemeDef& theme);
// A plain table of names, footprints, heights and flags for the map author.
std::string SummaryText();

} // namespace mediagen
