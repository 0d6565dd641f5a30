// The block table: one source for the block meshes, "blocks.cfg" and the map author's summary.
#include "BlockTable.h"

#include <cstdio>
#include <sstream>

namespace mediagen
{

// Holds the list of block types in one table and renders it as text in two forms: catalogue
// sections of key=value lines, and a fixed-width summary for people. MakeTable builds the rows
// through small helpers for mesh, tile and special blocks, and BlockTable keeps the finished list.
// The text functions walk that list in order, so the order of the push_back calls is the order of
// the output. Themes supplies the theme names and directories, which both texts print, and the
// directory also selects the override text. Both lists are built on first use and then shared by
// reference, so callers need no set-up call.
const std::vector<ThemeDef>& Themes()
{
    static const std::vector<ThemeDef> themes = {{"Desert", "desert"}, {"Jungle", "jungle"}};
    return themes;
}

namespace
{

using Levels = std::vector<std::array<float, 4>>;

// Gives each footprint cell four equal corner heights. Flat(3, 4) yields four cells of {3, 3, 3,
// 3}, as a 2x2 block needs. The cell count has to equal width times height of the block that
// receives the result, and nothing here checks that.
Levels Flat(float h, int cells = 1) { return Levels(size_t(cells), {h, h, h, h}); }

// Starts a row with collision shape "trimesh" and does not set width or height. A caller whose
// block covers more than one square, or needs another shape, must change the returned copy before
// pushing it into the table.
BlockDef Mesh(const std::string& name, const std::string& mesh, BlockLook look, int style, float top, Levels levels,
              unsigned flags, const std::string& group, const std::string& material, bool themed = true)
{
    BlockDef d;
    d.name = name;
    d.mesh = mesh;
    d.look = look;
    d.style = style;
    d.top = top;
    d.levels = std::move(levels);
    d.flags = flags;
    d.group = group;
    d.material = material;
    d.shape = "trimesh";
    d.themed = themed;
    return d;
}

// Assigns a texture but no mesh, and the text functions tell tiles from mesh blocks by that empty
// mesh name. It assigns no levels or shape either. A non-empty border must be one of the set names
// CatalogueText lists under [Borders], "Sand" or "Tiles".
BlockDef Tile(const std::string& name, const std::string& texture, unsigned flags, const std::string& border,
              const std::string& material, int w = 1, int h = 1)
{
    BlockDef d;
    d.name = name;
    d.texture = texture;
    d.width = w;
    d.height = h;
    d.flags = flags;
    d.group = "Ground";
    d.material = material;
    d.border = border;
    d.look = BlockLook::Texture;
    return d;
}

// Block names become section headers in the catalogue, and ThemeOverrideText repeats some of them
// literally, so renaming a row means changing the name there too.
std::vector<BlockDef> MakeTable()
{
    const unsigned wall = Stackable;                               // stops players, nothing on top
    const unsigned solid = Support | Stackable | Walkable;         // can be walked on and built on
    const unsigned cube = solid | FullyCovered;                    // ... and hides the whole square
    const unsigned marker = Stackable | Walkable | UniqueRotatable; // lies on the ground, walked over
    std::vector<BlockDef> t;

    t.push_back(Mesh("Small Wall Style 1", "wall_small_1.mesh", BlockLook::SmallWall, 1, 10, Flat(10), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Small Wall Style 2", "wall_small_2.mesh", BlockLook::SmallWall, 2, 10, Flat(10), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Small Wall Style 1 Corner", "wall_small_1_corner.mesh", BlockLook::SmallWallCorner, 1, 10, Flat(10), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Small Wall Style 2 Corner", "wall_small_2_corner.mesh", BlockLook::SmallWallCorner, 2, 10, Flat(10), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Big Wall Style 1", "wall_big_1.mesh", BlockLook::BigWall, 1, 20, Flat(20), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Big Wall Style 2", "wall_big_2.mesh", BlockLook::BigWall, 2, 20, Flat(20), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Big Wall Style 1 Corner", "wall_big_1_corner.mesh", BlockLook::BigWallCorner, 1, 20, Flat(20), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Big Wall Style 2 Corner", "wall_big_2_corner.mesh", BlockLook::BigWallCorner, 2, 20, Flat(20), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Big Wall Style 1 Column", "wall_big_1_column.mesh", BlockLook::BigWallColumn, 1, 21, Flat(21), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Big Wall Style 1 Decoration 1", "wall_big_1_window.mesh", BlockLook::BigWallWindow, 1, 20, Flat(20), wall, "Walls", "Concrete"));
    t.push_back(Mesh("Big Wall Fusion Styles 1-2", "wall_big_fusion.mesh", BlockLook::BigWallFusion, 1, 20, Flat(20), wall, "Walls", "Concrete"));

    t.push_back(Mesh("Cube Style 1", "cube_1.mesh", BlockLook::Cube, 1, 10, Flat(10), cube, "Cubes", "Concrete"));
    t.push_back(Mesh("Cube Style 2", "cube_2.mesh", BlockLook::Cube, 2, 10, Flat(10), cube, "Cubes", "Concrete"));
    t.push_back(Mesh("Cube Style 3", "cube_3.mesh", BlockLook::Cube, 3, 10, Flat(10), cube, "Cubes", "Concrete"));
    t.push_back(Mesh("Cube Style 4", "cube_4.mesh", BlockLook::Cube, 4, 10, Flat(10), cube | Footprint, "Cubes", "Dirt"));

    for (int i = 1; i <= 3; ++i)
    {
        // The loop index serves as name suffix, mesh suffix and style at once: i = 2 gives "Box
        // Style 2", "box_2.mesh" and style 2.
        BlockDef box = Mesh("Box Style " + std::to_string(i), "box_" + std::to_string(i) + ".mesh", BlockLook::Box, i, 5,
                            Flat(5), solid, "Boxes", "Wood");
        // Replaces the "trimesh" that Mesh sets, so boxes are the only rows with shape "box".
        box.shape = "box";
        t.push_back(box);
    }

    {
        // Corner order is -X-Z, +X-Z, -X+Z, +X+Z, so {0, 0, 5, 5} climbs from 0 to 5 towards +Z.
        // The second cell starts at 5, where the first ends, and reaches 10; the two heights must
        // meet or the slope would have a step.
        BlockDef ramp = Mesh("Ramp Style 1", "ramp_1.mesh", BlockLook::Ramp, 1, 10, {{0, 0, 5, 5}, {5, 5, 10, 10}},
                             Stackable | Walkable | FullyCovered, "Ramps", "Concrete");
        // Two level cells need a footprint of two squares along Z; cell index is row * width +
        // column, so the upper half is cell 1.
        ramp.height = 2;
        t.push_back(ramp);
        // The steep form climbs the full 10 units within a single cell, and it is the only row
        // that carries Triangle.
        t.push_back(Mesh("Ramp Style 1 Steep", "ramp_1_steep.mesh", BlockLook::Ramp, 1, 10, {{0, 0, 10, 10}},
                         Stackable | Walkable | FullyCovered | Triangle, "Ramps", "Concrete"));
        BlockDef stairs = Mesh("Ramp Style 2", "ramp_2.mesh", BlockLook::Stairs, 1, 10, {{0, 0, 5, 5}, {5, 5, 10, 10}},
                               Stackable | Walkable | FullyCovered, "Ramps", "Concrete");
        stairs.height = 2;
        t.push_back(stairs);
        t.push_back(Mesh("Ramp Style 2 Steep", "ramp_2_steep.mesh", BlockLook::Stairs, 1, 10, {{0, 0, 10, 10}},
                         Stackable | Walkable | FullyCovered, "Ramps", "Concrete"));
    }

    t.push_back(Mesh("Obstacle Small Style 1", "obstacle_small_1.mesh", BlockLook::Rock, 1, 3, Flat(3), Stackable | Walkable, "Obstacles", "Concrete"));
    t.push_back(Mesh("Obstacle Small Style 2", "obstacle_small_2.mesh", BlockLook::Rock, 2, 4.5f, Flat(4.5f), Stackable | Walkable, "Obstacles", "Concrete"));
    t.push_back(Mesh("Obstacle Medium Style 1", "obstacle_medium_1.mesh", BlockLook::Rock, 3, 7, Flat(7), Stackable, "Obstacles", "Concrete"));
    {
        // Four level cells go with the 2x2 footprint set below.
        BlockDef large = Mesh("Obstacle Large Style 1", "obstacle_large_1.mesh", BlockLook::FlatRock, 4, 3, Flat(3, 4),
                              Stackable | Walkable, "Obstacles", "Concrete");
        large.width = large.height = 2;
        t.push_back(large);
    }

    t.push_back(Tile("Ground Style 1", "ground1.png", Stackable | Walkable, "Tiles", "Concrete"));
    t.push_back(Tile("Ground Style 2", "ground2.png", Stackable | Walkable, "Tiles", "Concrete"));
    t.push_back(Tile("Ground Style 3", "ground3.png", Stackable | Walkable | Footprint, "Sand", "Sand"));
    t.push_back(Tile("Ground Style 4", "ground4.png", Stackable | Walkable | Footprint, "Sand", "Dirt"));
    t.push_back(Tile("Ground Style 5", "ground5.png", Stackable | Walkable | Footprint, "Sand", "Dirt"));
    t.push_back(Tile("Ground Style 6", "ground6.png", Stackable | Walkable, "Tiles", "Concrete"));
    t.push_back(Tile("Ground Style 2 Decoration 1", "ground2_deco1.png", Stackable | Walkable | Transparent, "", "None"));
    t.push_back(Tile("Ground Style 3 Decoration 1", "ground3_deco1.png", Stackable | Walkable | Transparent, "", "None", 2, 2));
    t.push_back(Tile("Ground Style 3 Decoration 2", "ground3_deco2.png", Stackable | Walkable | Transparent, "", "None", 2, 2));
    t.push_back(Tile("Ground Decoration 1", "ground_deco1.png", Stackable | Walkable | Transparent, "", "None"));
    t.push_back(Tile("Ground Cover 1 Center", "carpet_center.png", Stackable | Walkable | Transparent, "", "None"));
    t.push_back(Tile("Ground Cover 1 Corner", "carpet_corner.png", Stackable | Walkable | Transparent, "", "None"));
    t.push_back(Tile("Ground Cover 1 Side", "carpet_side.png", Stackable | Walkable | Transparent, "", "None"));

    // Adds a row with material "None" that is not themed, and overrides the shape Mesh chose. The
    // returned pointer refers to the element inside the vector, so a caller can still adjust it,
    // but the next push_back may reallocate the vector and leave the pointer dangling. Use it
    // before adding another row.
    auto special = [&](const std::string& name, const std::string& mesh, BlockLook look, int style, float top,
                       Levels levels, unsigned flags, const std::string& group, const std::string& shape) {
        BlockDef d = Mesh(name, mesh, look, style, top, std::move(levels), flags, group, "None", false);
        d.shape = shape;
        t.push_back(d);
        return &t.back();
    };
    // The two team spawns share one look and differ by style, 0 for red and 1 for blue. Their top
    // is 0.3 while their level heights stay 0, so the marker does not raise the ground height in
    // the table.
    special("Player Spawn Red", "player_spawn_red.mesh", BlockLook::PlayerSpawn, 0, 0.3f, Flat(0), marker, "Spawns", "none");
    special("Player Spawn Blue", "player_spawn_blue.mesh", BlockLook::PlayerSpawn, 1, 0.3f, Flat(0), marker, "Spawns", "none");
    special("Player Spawn Deathmatch", "dmspawn.mesh", BlockLook::DeathmatchSpawn, 0, 0.3f, Flat(0), marker, "Spawns", "none");
    special("Flag Spawn Red", "flag_spawn_red.mesh", BlockLook::FlagSpawn, 0, 1, Flat(1), Stackable | Walkable | Unique, "Spawns", "trimesh");
    special("Flag Spawn Blue", "flag_spawn_blue.mesh", BlockLook::FlagSpawn, 1, 1, Flat(1), Stackable | Walkable | Unique, "Spawns", "trimesh");
    special("High Jump Pad", "jumppad_high.mesh", BlockLook::JumpPad, 0, 0.6f, Flat(0), marker, "Jump Pads", "trimesh");
    special("Medium Jump Pad", "jumppad_medium.mesh", BlockLook::JumpPad, 1, 0.6f, Flat(0), marker, "Jump Pads", "trimesh");
    special("Long Jump Pad", "jumppad_long.mesh", BlockLook::JumpPad, 2, 0.6f, Flat(0), marker, "Jump Pads", "trimesh");
    const char* colours[] = {"Red", "Blue", "Green", "Yellow", "Orange", "Cyan", "Purple"};
    for (const char* c : colours)
    {
        // Every colour gets an entrance and an exit row, 14 in all, and the colours differ only in
        // name because the mesh file is the same for each.
        BlockDef* in = special(std::string(c) + " Portal", "portal.mesh", BlockLook::Portal, 0, 22, Flat(0, 3),
                               Stackable | Walkable | Unique, "Portals", "trimesh");
        // Must be set before the exit row is added, since that call can invalidate this pointer.
        // Width 3 matches the three cells from Flat(0, 3).
        in->width = 3;
        BlockDef* out = special(std::string(c) + " Portal Exit", "portal_exit.mesh", BlockLook::PortalExit, 0, 22,
                                Flat(0, 3), Stackable | Walkable | Unique, "Portals", "trimesh");
        out->width = 3;
    }
    // Unlike the other special rows, this one lacks Walkable.
    special("No Walk", "nowalk.mesh", BlockLook::NoWalk, 0, 10, Flat(0), Stackable | Unique, "Game", "none");
    return t;
}

// Writes a line for a cleared flag too, as 0, so each catalogue section states every flag
// explicitly.
void Flag(std::ostringstream& s, const char* key, const BlockDef& d, unsigned bit)
{
    s << key << "=" << ((d.flags & bit) ? 1 : 0) << "\n";
}

// The %g format drops trailing zeros, so 10 prints as "10" and 4.5 as "4.5", which keeps the level
// lines short.
std::string Number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

// The static local is filled once, on the first call, and the reference stays valid until the
// program's static objects are destroyed.
const std::vector<BlockDef>& BlockTable()
{
    static const std::vector<BlockDef> table = MakeTable();
    return table;
}

// Writes themes, then border sets, then one section per block. Look, style, top and the themed
// mark are not written, so a change to those alone leaves this text the same.
std::string CatalogueText()
{
    std::ostringstream s;
    s << "# The block catalogue, written by tarn_mediagen from its block table.\n"
         "# Levels: footprint cell = corner heights (-X-Z +X-Z -X+Z +X+Z).\n\n[Themes]\n";
    for (const ThemeDef& t : Themes())
        s << t.name << "\t" << t.directory << " floor.png walls.png border.png\n";
    s << "\n[Borders]\nSand\tsand_side.png sand_corner.png sand_slope.png\n"
         "Tiles\ttiles_side.png tiles_corner.png tiles_slope.png\n";
    for (const BlockDef& d : BlockTable())
    {
        s << "\n[" << d.name << "]\n";
        // A section has either a Mesh or a Texture line, never both.
        if (!d.mesh.empty())
            s << "Mesh=" << d.mesh << "\n";
        else
            s << "Texture=" << d.texture << "\n";
        s << "Width=" << d.width << "\nHeight=" << d.height << "\n";
        Flag(s, "Support", d, Support);
        Flag(s, "Stackable", d, Stackable);
        Flag(s, "Walkable", d, Walkable);
        Flag(s, "Transparent", d, Transparent);
        Flag(s, "Footprint", d, Footprint);
        Flag(s, "Unique", d, Unique);
        Flag(s, "UniqueRotatable", d, UniqueRotatable);
        Flag(s, "FullyCovered", d, FullyCovered);
        Flag(s, "Triangle", d, Triangle);
        Flag(s, "WalkThrough", d, WalkThrough);
        if (!d.border.empty())
            s << "Border=" << d.border << "\n";
        s << "Group=" << d.group << "\nMaterial=" << d.material << "\n";
        if (!d.shape.empty())
            s << "Shape=" << d.shape << "\n";
        if (!d.blockedRotations.empty())
            s << "BlockedRotations=" << d.blockedRotations << "\n";
        // The key is the cell index. Ramp Style 1 gives "0=0 0 5 5" and "1=5 5 10 10"; a block
        // with no levels gets no such lines.
        for (size_t i = 0; i < d.levels.size(); ++i)
            s << i << "=" << Number(d.levels[i][0]) << " " << Number(d.levels[i][1]) << " " << Number(d.levels[i][2])
              << " " << Number(d.levels[i][3]) << "\n";
    }
    return s.str();
}

// Matches on the directory, not the display name, and returns an empty string for any other theme.
// The section names must equal names in the block table.
std::string ThemeOverrideText(const ThemeDef& theme)
{
    if (theme.directory != "jungle")
        return "";
    // The jungle's sand is a bed of leaves, its dust soft mud.
    return "# Jungle overrides of the block catalogue.\n\n[Ground Style 3]\nMaterial=Leaves\n\n"
           "[Ground Style 3 Decoration 1]\nMaterial=None\n\n[Ground Style 5]\nMaterial=Dirt\n";
}

std::string SummaryText()
{
    std::ostringstream s;
    s << "Tarn block types (generated by tarn_mediagen; names are exact).\n"
         "Footprint is width x height in squares of 10 units (width along +X, height along +Z at rotation 0).\n"
         "Cell heights: corner heights of each footprint cell (-X-Z +X-Z -X+Z +X+Z), cell index = row * width + column.\n"
         "Flags: S Support, K Stackable, W Walkable, T Transparent, F Footprint, U Unique, R UniqueRotatable,\n"
         "       C FullyCovered, A Triangle (slope), P WalkThrough. Tiles are texture blocks (flat, no mesh).\n\n";
    // One buffer serves the heading and every row. snprintf cuts a longer row to 511 characters,
    // which would also lose its newline.
    char line[512];
    std::snprintf(line, sizeof line, "%-32s %-5s %-22s %-10s %-10s %s\n", "Name", "WxH", "Cell heights", "Flags",
                  "Group", "Mesh / texture");
    s << line;
    for (const BlockDef& d : BlockTable())
    {
        // Cells are joined with "|", so Ramp Style 1 shows "0 0 5 5|5 5 10 10". The column width
        // is a minimum: the 31 characters of the 2x2 obstacle exceed 22 and push the rest of that
        // row to the right.
        std::string heights;
        for (const auto& l : d.levels)
            heights += (heights.empty() ? "" : "|") + Number(l[0]) + " " + Number(l[1]) + " " + Number(l[2]) + " " +
                       Number(l[3]);
        // Rows without levels are shown as one flat cell at height 0, even when the footprint is
        // 2x2.
        if (heights.empty())
            heights = "0 0 0 0";
        std::string flags;
        // The order fixes each letter's position, and the letters must agree with the legend
        // above. A cube's Support, Stackable, Walkable and FullyCovered give "SKW----C--", ten
        // characters that exactly fill the column.
        const std::pair<unsigned, char> names[] = {{Support, 'S'},     {Stackable, 'K'},       {Walkable, 'W'},
                                                   {Transparent, 'T'}, {Footprint, 'F'},       {Unique, 'U'},
                                                   {UniqueRotatable, 'R'}, {FullyCovered, 'C'}, {Triangle, 'A'},
                                                   {WalkThrough, 'P'}};
        for (const auto& [bit, c] : names)
            flags += (d.flags & bit) ? c : '-';
        std::string size = std::to_string(d.width) + "x" + std::to_string(d.height);
        // The temporary string chosen for the last column lives until the end of this statement,
        // so its c_str() pointer is valid throughout the call.
        std::snprintf(line, sizeof line, "%-32s %-5s %-22s %-10s %-10s %s\n", d.name.c_str(), size.c_str(),
                      heights.c_str(), flags.c_str(), d.group.c_str(),
                      (d.mesh.empty() ? "tile " + d.texture : d.mesh).c_str());
        s << line;
    }
    s << "\nThemes: ";
    for (const ThemeDef& t : Themes())
        s << t.name << " (" << t.directory << ") ";
    s << "- Desert is the default.\nWeapons and items (Machine Gun ... Armor Repair) are added by the game itself.\n";
    return s.str();
}

} // namespace mediagen
