// Block meshes per theme, theme textures, marker meshes, arena and template materials, "blocks.cfg".
#include "BlockTable.h"
#include "Materials.h"
#include "Output.h"
#include "Paint.h"

#include <cmath>

namespace mediagen
{

using Ogre::Vector2;
using Ogre::Vector3;

namespace
{

// Edge length of one footprint square. The shapes below also write parts of it as plain numbers,
// such as 5 for the middle and 9.5 for an inset edge, so changing this constant alone would push
// walls, pads and rocks out of line with the square.
const float S = 10.0f; // a square

Ogre::Matrix4 Trans(float x, float y, float z) { Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
    m.setTrans(Vector3(x, y, z));
    return m; }

// ---------------------------------------------------------------------------------------------
// Theme textures

struct Palette
{
    // PaletteOf fills these by position, seventeen colours and then the flag, so a field added or
    // moved here needs the same change in both of its lists.
    Colour stone, stoneDark, brick, mortar, tileA, tileB, rock, clay, wood, sand, dust, dry, pave, grass, leafDark,
        leafLight, accent;
    // Selects more than colours: it adds moss in WallStyle1, changes the carpet's base colour and
    // makes ThemeTextures swap sand for grass or leaves and use another seed range.
    bool jungle;
};

// Matches on the directory, not on the display name. A theme with any directory other than
// "jungle" gets the second, sandy palette, so a new theme looks like the desert until it has a
// branch here.
Palette PaletteOf(const ThemeDef& theme)
{
    if (theme.directory == "jungle")
        return {Hex(0x8d9484), Hex(0x5d6656), Hex(0x6e4a3a), Hex(0x3f4336), Hex(0xb9c2b0), Hex(0x7f9a6a),
                Hex(0x6f7565), Hex(0x7d5b3f), Hex(0x6b4a2c), Hex(0x4f6b2e), Hex(0x5e4a34), Hex(0x6a5238),
                Hex(0x8a8f84), Hex(0x3f7a2e), Hex(0x24481c), Hex(0x76a848), Hex(0x2f9a8a), true};
    return {Hex(0xd8bf8e), Hex(0xa88c5c), Hex(0xb4593a), Hex(0xcfc1a0), Hex(0xece6da), Hex(0xe0c04a),
            Hex(0xa08466), Hex(0xb8754a), Hex(0x9a6a3c), Hex(0xe2c48c), Hex(0xc9ac80), Hex(0xc49a68),
            Hex(0xbdb3a0), Hex(0x8a9a4a), Hex(0x4a6a2a), Hex(0x9ab85a), Hex(0x2f7ab8), false};
}

// Sandstone or mossy blocks with carved bands (wall style 1).
Image WallStyle1(const Palette& p, uint32_t seed)
{
    Image img = Bricks(256, p.stone, p.stoneDark, 4, 2, seed);
    for (int x = 0; x < 256; ++x)
        for (int y = 120; y < 136; ++y)
        {
            // The 16-pixel-high band is split into two halves, and columns 16 pixels wide take
            // turns darkening the upper or the lower one. Columns 0 to 15 darken rows 120 to 127,
            // columns 16 to 31 rows 128 to 135. The pattern repeats after 32 pixels, which divides
            // 256, so it tiles without a seam.
            bool carve = ((x / 16) % 2 == 0) ? (y - 120) < 8 : (y - 120) >= 8;
            if (carve)
                img.Set(x, y, img.Get(x, y) * 0.72f);
        }
    if (p.jungle)
    {
        Image moss = Leaves(256, p.leafDark, p.leafLight, seed + 3);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                float m = Fbm(x / 256.0f, y / 256.0f, 3, 4, seed + 9);
                // Moss starts where the noise passes 0.55 and its weight grows six times as fast
                // as the noise: 0.60 mixes in about 30 %, and from roughly 0.72 the moss covers
                // the stone fully. The min keeps the mix weight from passing 1.
                if (m > 0.55f)
                    img.Set(x, y, Mix(img.Get(x, y), moss.Get(x, y), std::min(1.0f, (m - 0.55f) * 6)));
            }
    }
    return img;
}

// Style 1 is the bare planks; styles 2 and 3 paint over them. The seed depends on the style and
// not on the theme, so a crate of one style has the same planks in both palettes, in another wood
// colour.
Image Crate(const Palette& p, int style)
{
    Image img = Planks(128, p.wood, 4, true, 70 + style);
    if (style == 2)
    {
        // Bananas painted on the side.
        for (int i = 0; i < 3; ++i)
        {
            float cx = 44 + i * 18.0f;
            // Stamps overlapping circles along a bent path. For the first banana (cx 44) the path
            // runs from (34, 42) through (44, 54) to (54, 86), and the radius shrinks from 5.5 in
            // the middle to 2.75 at the ends.
            for (float t = -1; t <= 1; t += 0.05f)
                img.FillCircle(cx + 10 * t, 64 + 22 * t - 10 * (1 - t * t), 5.5f * (1 - 0.5f * t * t), Hex(0xf0cc30));
        }
    }
    if (style == 3)
    {
        // A sign of diagonal stripes, 8 pixels wide measured along a row, on a rectangle in the
        // middle of the crate. The sum x + y is constant along a diagonal, which is what slants
        // the stripes.
        for (int y = 52; y < 76; ++y)
            for (int x = 20; x < 108; ++x)
                img.Set(x, y, ((x + y) / 8) % 2 ? Hex(0xd02a20) : Hex(0xf0f0e8));
    }
    return img;
}

Image Carpet(const Palette& p, int kind)
{
    // kind 0 centre, 1 corner (border on -X and -Z), 2 side (border on -X).
    Colour base = p.jungle ? Hex(0x7a2a4a) : Hex(0x8a1f24), band = Hex(0xd8b04a);
    Image img(128, 128, base);
    img.Grain(0.25f, 8, 3, 80);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // Distances from the middle of a 32-pixel cell. Points where their sum is constant
            // form a diamond, so 10 and 11 together draw a diamond outline two pixels thick in
            // each cell.
            int dx = std::abs((x % 32) - 16), dy = std::abs((y % 32) - 16);
            if (dx + dy == 10 || dx + dy == 11)
                img.Set(x, y, band * 0.9f);
        }
    if (kind >= 1)
    {
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                // Distance from the bordered edge. Taking the smaller of x and y makes the corner
                // piece's border follow both edges, and its bands meet those of the side piece
                // because both share the limits below: clear up to 13, gold from 14 to 21, a dark
                // line from 22 to 24. This pass runs last so that it covers the diamonds.
                int d = kind == 1 ? std::min(x, y) : x;
                if (d < 14)
                    img.Set(x, y, Colour(0, 0, 0, 0));
                else if (d < 22)
                    img.Set(x, y, band);
                else if (d < 25)
                    img.Set(x, y, base * 0.6f);
            }
    }
    return img;
}

Image Decoration(const Palette& p, int kind, uint32_t seed)
{
    const int N = 256;
    // Starts fully transparent, so whatever a motif leaves unpainted lets the ground tile below
    // show through.
    Image img(N, N, Colour(0, 0, 0, 0));
    if (kind == 0)
    {
        // Broken tiles: a few loose, turned tile pieces with chipped edges and dark gaps around them.
        uint32_t st = seed;
        // A small generator with its own state, so the same seed gives the same picture on every
        // run. It drops the low 8 bits, takes the next 16 and scales them to 0..1. The order of
        // the calls is part of the result: adding a draw moves all later tiles.
        auto rnd = [&st]() {
            st = st * 1664525u + 1013904223u;
            return ((st >> 8) & 0xFFFF) / 65535.0f;
        };
        for (int i = 0; i < 6; ++i)
        {
            // The declarators are evaluated from left to right, so the draws go to x, y, size and
            // angle in that fixed order. As arguments of one call their order would be left to the
            // compiler.
            const float cx = 40 + rnd() * 176, cy = 40 + rnd() * 176, half = 18 + rnd() * 14, ang = rnd() * 1.2f;
            const float ca = std::cos(ang), sa = std::sin(ang);
            const Colour tileColour = (i % 2 ? p.tileB : p.tileA) * (0.8f + 0.15f * rnd());
            // The scanned box reaches 1.6 times the half size because a turned square's corners
            // lie up to 1.41 times the half size from its centre.
            for (int y = int(cy - half * 1.6f); y < int(cy + half * 1.6f); ++y)
                for (int x = int(cx - half * 1.6f); x < int(cx + half * 1.6f); ++x)
                {
                    // Turns the pixel back into the tile's own axes, where the larger of the two
                    // distances tells how close it is to the square's edge. The noise added to it
                    // wears the outline irregularly.
                    float lx = (x - cx) * ca + (y - cy) * sa, ly = -(x - cx) * sa + (y - cy) * ca;
                    float chip = 4 * Fbm(x / 256.0f, y / 256.0f, 8, 2, seed + i);
                    float edge = std::max(std::fabs(lx), std::fabs(ly)) + chip;
                    // With a half size of 20, an edge value below 17 is plain tile, 17 to 20 a
                    // darker rim, 20 to 23 the half-transparent gap. A later tile paints over an
                    // earlier one where they overlap.
                    if (edge < half)
                        img.Set(x, y, tileColour * (edge > half - 3 ? 0.8f : 1.0f));
                    else if (edge < half + 3)
                        img.Set(x, y, Colour(0.2f, 0.17f, 0.14f, 0.7f));
                }
        }
    }
    else if (kind == 1)
    {
        // A skeleton half buried in the sand.
        Colour bone = Hex(0xf2ead8);
        for (float t = 0; t < 1; t += 0.01f)
        {
            float x = 40 + 170 * t, y = 140 + 30 * std::sin(t * 3.0f);
            img.FillCircle(x, y, 4.5f, bone);
            // Puts a pair of ribs at about every ninth step of the spine, leaving both ends bare.
            // The rib's reach up and down shrinks as t grows.
            if (int(t * 100) % 9 == 0 && t > 0.15f && t < 0.75f)
            {
                img.Line(x, y, x - 12, y - 45 + 10 * t, 3.5f, bone);
                img.Line(x, y, x - 10, y + 45 - 10 * t, 3.5f, bone);
            }
        }
        img.FillCircle(216, 150, 16, bone);
        img.FillCircle(232, 158, 10, bone);
        img.FillCircle(214, 146, 4, Hex(0x3a2a1a));
        // Fades the finished bones unevenly, as if sand lay over parts of them. It has to run
        // after all drawing, since it scales the alpha already there, and it skips untouched
        // pixels.
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
            {
                Colour c = img.Get(x, y);
                if (c.a > 0)
                    img.Set(x, y, Colour(c.r, c.g, c.b, c.a * std::min(1.0f, 0.4f + Fbm(x / 256.0f, y / 256.0f, 4, 3, seed))));
            }
    }
    else if (kind == 2)
    {
        // An oasis: a pool with a grassy rim.
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
            {
                // An ellipse with half axes of 110 and 90 pixels, its outline roughened by noise.
                // Below 0.62 is water, darkening towards the middle; up to 0.85 solid grass; from
                // there to 1 the grass fades out, with alpha 1 at 0.85 and 0 at 1, so neither
                // limit shows a step.
                float dx = (x - 128) / 110.0f, dy = (y - 128) / 90.0f;
                float d = std::sqrt(dx * dx + dy * dy) + 0.15f * (Fbm(x / 256.0f, y / 256.0f, 4, 3, seed) - 0.5f);
                if (d < 0.62f)
                    img.Set(x, y, Mix(p.accent, Hex(0x0c3a5a), std::max(0.0f, 0.62f - d) * 1.2f) *
                                      (0.95f + 0.1f * std::sin((x + y) * 0.15f)));
                else if (d < 0.85f)
                    img.Set(x, y, Mix(p.grass, p.leafLight, Fbm(x / 64.0f, y / 64.0f, 4, 2, seed + 1)));
                else if (d < 1.0f)
                    img.Set(x, y, Colour(p.grass.r, p.grass.g, p.grass.b, (1.0f - d) / 0.15f));
            }
        for (int i = 0; i < 6; ++i)
        {
            // Six strokes 1.05 radians apart, about 60 degrees, go once round the hub at (40, 60).
            float a = i * 1.05f;
            img.Line(40, 60, 40 + 40 * std::cos(a), 60 + 40 * std::sin(a), 6, p.leafDark);
        }
        img.FillCircle(40, 60, 6, Hex(0x6a4a2a));
    }
    else
    {
        // An impact crater: scorched ring and dark centre.
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
            {
                float d = std::hypot(x - 128.0f, y - 128.0f) / 120.0f + 0.12f * Fbm(x / 256.0f, y / 256.0f, 5, 3, seed);
                if (d < 1)
                {
                    // A bell curve that peaks at distance 0.7, where the rim is lightest, and
                    // drops to about 0.24 at 0.5 and 0.9.
                    float ring = std::exp(-std::pow((d - 0.7f) * 6, 2.0f));
                    Colour c = Mix(Hex(0x1e1a16), p.rock * 0.6f, ring);
                    // Inside the ring the scorch is opaque. Outside, two factors fade it: at 0.9
                    // the first gives 0.4 and the second about 0.66, so alpha is about 0.26, and
                    // it reaches 0 at distance 1.
                    img.Set(x, y, Colour(c.r, c.g, c.b, std::min(1.0f, (1 - d) * 4) * (0.55f + 0.45f * (d < 0.7f ? 1 : ring))));
                }
            }
    }
    return img;
}

// Border pieces: the edge decoration runs along u = 0 (sides, slopes) or sits at the (0, 0) corner.
Image BorderPiece(const Colour& c, int kind, bool stone)
{
    Image img(128, 128, Colour(0, 0, 0, 0));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // For the corner piece this is the distance from (0, 0), which rounds the corner; the
            // other kinds measure from the u = 0 edge. Corner and side use the same limits below,
            // so the pieces join.
            float d = kind == 1 ? std::hypot(float(x), float(y)) : float(x);
            if (kind == 1 && (x > 40 || y > 40))
                continue;
            float n = Fbm(x / 128.0f, y / 128.0f, 4, 3, 90 + kind);
            if (stone)
            {
                // The slope piece's edge steps between 18 and 22 pixels every 16 rows, which gives
                // it a toothed outline. The other kinds stay at 18.
                if (d < 18 + (kind == 2 ? ((y / 16) % 2) * 4 : 0))
                {
                    Colour k = c * (0.8f + 0.3f * n);
                    if (int(d) >= 15)
                        k = k * 0.6f;
                    img.Set(x, y, k);
                }
                else if (d < 26)
                    img.Set(x, y, Colour(0, 0, 0, 0.35f * (26 - d) / 8));
            }
            else
            {
                // The edge wanders around 24 pixels with the noise, and the last 8 pixels before
                // it fade to clear, so sand or leaves thin out without a hard line.
                float edge = 24 + 10 * (n - 0.5f);
                if (d < edge)
                    img.Set(x, y, Colour(c.r * (0.9f + 0.2f * n), c.g * (0.9f + 0.2f * n), c.b * (0.9f + 0.2f * n),
                                         std::min(1.0f, (edge - d) / 8)));
            }
        }
    return img;
}

// Writes the pictures of one theme. The file names are a contract: ThemeMaterials and
// WorldMaterials refer to them by text, so a rename here has to be repeated there.
void ThemeTextures(Output& out, const ThemeDef& theme)
{
    const Palette p = PaletteOf(theme);
    const std::string dir = "blocks/" + theme.directory;
    auto tex = [&](const Image& img, const std::string& name) { out.Texture(img, name, dir); };
    // Base for the noise seeds. The calls below add different offsets so that two pictures from
    // the same generator, such as both pavements, do not come out alike; a new texture should take
    // an unused offset.
    const uint32_t seed = p.jungle ? 500 : 100;

    tex(p.jungle ? Grass(256, p.leafDark * 1.3f, Mix(p.grass, p.dust, 0.25f), seed) : Sand(256, p.sand, seed), "floor.png");
    tex(p.jungle ? WallStyle1(p, seed + 1) : Bricks(256, p.stone, p.stoneDark, 8, 4, seed + 1), "walls.png");
    tex(Pavement(256, p.pave, p.stoneDark, seed + 2), "border.png");
    tex(WallStyle1(p, seed + 3), "wall1.png");
    tex(Bricks(256, p.brick, p.mortar, 8, 4, seed + 4), "wall2.png");
    tex(Noisy(128, p.stoneDark, 0.35f, seed + 5), "trim.png");
    tex(Tiles(256, p.tileA, p.tileA * 0.92f, 4, false, seed + 6), "cube1.png");
    tex(Tiles(256, p.tileB, p.tileB * 0.85f, 4, true, seed + 7), "cube2.png");
    tex(Rock(256, p.rock, seed + 8), "cube3.png");
    tex(Cracked(256, p.clay, p.clay * 0.55f, seed + 9), "cube4.png");
    for (int i = 1; i <= 3; ++i)
        tex(Crate(p, i), "box" + std::to_string(i) + ".png");
    tex(Rock(256, p.rock * 1.05f, seed + 10), "rock.png");
    tex(Noisy(256, p.pave * 0.95f, 0.3f, seed + 11, 8), "ramp.png");

    tex(Tiles(256, p.tileA, p.tileA * 0.9f, 4, false, seed + 12), "ground1.png");
    tex(Tiles(256, p.tileB, p.tileA, 4, true, seed + 13), "ground2.png");
    tex(p.jungle ? Leaves(256, p.leafDark, p.leafLight, seed + 14) : Sand(256, p.sand, seed + 14), "ground3.png");
    tex(Cracked(256, p.dry, p.dry * 0.5f, seed + 15), "ground4.png");
    tex(Noisy(256, p.dust, 0.45f, seed + 16, 6), "ground5.png");
    tex(Pavement(256, p.pave, p.stoneDark, seed + 17), "ground6.png");
    tex(Decoration(p, 0, seed + 18), "ground2_deco1.png");
    tex(Decoration(p, 1, seed + 19), "ground3_deco1.png");
    tex(Decoration(p, 2, seed + 20), "ground3_deco2.png");
    tex(Decoration(p, 3, seed + 21), "ground_deco1.png");
    tex(Carpet(p, 0), "carpet_center.png");
    tex(Carpet(p, 1), "carpet_corner.png");
    tex(Carpet(p, 2), "carpet_side.png");
    // The index is also BorderPiece's kind, so the order must stay side, corner, slope.
    const char* kinds[] = {"side", "corner", "slope"};
    for (int k = 0; k < 3; ++k)
    {
        tex(BorderPiece(p.stoneDark, k, true), std::string("tiles_") + kinds[k] + ".png");
        tex(BorderPiece(p.jungle ? p.leafDark : p.sand * 0.85f, k, false), std::string("sand_") + kinds[k] + ".png");
    }
}

// Makes the names that BuildBlock puts together from a look and a style. A style 2 wall in the
// jungle asks for "jungle/Wall2", which uses "jungle/wall2.png". A further wall, cube or box style
// therefore needs a row here, a picture in ThemeTextures and an entry in the block table.
void ThemeMaterials(Output& out, const ThemeDef& theme)
{
    const std::string d = theme.directory;
    const std::string file = "blocks/" + d + "/" + d + ".material";
    const char* names[][2] = {{"Wall1", "wall1.png"}, {"Wall2", "wall2.png"}, {"Trim", "trim.png"},
                              {"Cube1", "cube1.png"}, {"Cube2", "cube2.png"}, {"Cube3", "cube3.png"},
                              {"Cube4", "cube4.png"}, {"Box1", "box1.png"},   {"Box2", "box2.png"},
                              {"Box3", "box3.png"},   {"Rock", "rock.png"},   {"Ramp", "ramp.png"}};
    for (const auto& n : names)
        out.Script(file, TintableMaterial(d + "/" + n[0], d + "/" + n[1]));
}

// ---------------------------------------------------------------------------------------------
// Block meshes

std::string Mat(const ThemeDef& t, const std::string& name) { return t.directory + "/" + name; }

// A wall segment along X through the middle of the square.
void WallRun(MeshBuilder& b, float x0, float x1, float half, float height, const std::string& body,
             const std::string& trim, bool plinth)
{
    b.SetMaterial(body);
    // The body stops one unit below the full height to leave room for the cap and, with a plinth,
    // starts at 1.2 where the plinth ends. Cap and plinth stand out 0.3 and 0.4 on both sides, so
    // their faces do not coincide with the body's.
    b.Box({x0, plinth ? 1.2f : 0, 5 - half}, {x1, height - 1.0f, 5 + half}, false);
    b.SetMaterial(trim);
    b.Box({x0, height - 1.0f, 5 - half - 0.3f}, {x1, height, 5 + half + 0.3f}, true);
    if (plinth)
        b.Box({x0, 0, 5 - half - 0.4f}, {x1, 1.2f, 5 + half + 0.4f}, false);
}

// Two half runs meeting in the middle of the square: one towards +X, one towards +Z.
void WallCorner(MeshBuilder& b, float half, float height, const std::string& body, const std::string& trim,
                bool plinth)
{
    // The first run starts at 5 - half and so fills the middle of the corner. The second starts at
    // 5 + half, on the first one's side face: with a half width of 1.5 they begin at 3.5 and 6.5,
    // and the bodies do not overlap.
    WallRun(b, 5 - half, S, half, height, body, trim, plinth);
    // The arm towards +Z: the same run turned a quarter about the square's centre.
    b.PushTransform(Trans(5, 0, 5) * Ogre::Matrix4(Ogre::Quaternion(Ogre::Degree(-90), Vector3::UNIT_Y)) *
                    Trans(-5, 0, -5));
    WallRun(b, 5 + half, S, half, height, body, trim, plinth);
    b.PopTransform();
}

// Builds half an ellipsoid from rings of points, roughened by noise and cut flat at top. The
// vertical radius has to be larger than top for the cut to make a flat cap.
void Boulder(MeshBuilder& b, Vector3 centre, Vector3 radii, float top, uint32_t seed)
{
    const int seg = 9, rings = 5;
    std::vector<std::vector<Vector3>> pts(rings + 1, std::vector<Vector3>(seg));
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i < seg; ++i)
        {
            // Odd rings are turned by 0.3 of a segment, so the edges do not line up in straight
            // seams from bottom to top.
            float a = Ogre::Math::TWO_PI * (i + 0.3f * (j % 2)) / seg;
            float e = Ogre::Math::HALF_PI * j / rings;
            float n = 0.8f + 0.35f * TileNoise(i * 1.7f, j * 1.3f, 64, seed);
            // Noise scales only the sideways reach; the height stays regular, so the points of a
            // ring share one height and the lowest ring lies flat on the ground.
            Vector3 p(std::sin(a) * std::cos(e) * n, std::sin(e), std::cos(a) * std::cos(e) * n);
            pts[j][i] = centre + p * radii;
            // Callers pass a vertical radius of 1.15 or 1.2 times top. The fifth ring, 72 degrees
            // up, then has a height of 1.09 or 1.14 times top and is cut down to it like the tip,
            // while the ring at 54 degrees stays just below.
            pts[j][i].y = std::min(top, std::max(0.0f, pts[j][i].y));
        }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < seg; ++i)
        {
            // Wraps the last point round to the first so that the shell closes.
            int k = (i + 1) % seg;
            b.Polygon({pts[j][i], pts[j][k], pts[j + 1][i]});
            if (j + 1 < rings)
                b.Polygon({pts[j][k], pts[j + 1][k], pts[j + 1][i]});
            else
                b.Polygon({pts[j][k], pts[j + 1][k], pts[j + 1][i]});
        }
    std::vector<Vector3> bottom;
    // Reverse order, so the closing face looks down while the shell faces out.
    for (int i = seg - 1; i >= 0; --i)
        bottom.push_back(pts[0][i]);
    b.Polygon(bottom);
}

// Builds one themed block with its origin at the footprint's (0, 0) corner. Ramps and stairs take
// their length from the table and rocks their height; the other shapes have fixed sizes here, so
// the table's levels and top must be kept in step with these numbers by hand. A look without a
// case leaves the builder empty.
void BuildBlock(MeshBuilder& b, const BlockDef& d, const ThemeDef& t)
{
    const std::string style = std::to_string(d.style);
    const std::string wallMat = Mat(t, "Wall" + style), trim = Mat(t, "Trim");
    switch (d.look)
    {
    case BlockLook::SmallWall: WallRun(b, 0, S, 1.5f, 10, wallMat, trim, false); break;
    case BlockLook::SmallWallCorner: WallCorner(b, 1.5f, 10, wallMat, trim, false); break;
    case BlockLook::BigWall: WallRun(b, 0, S, 2.0f, 20, wallMat, trim, true); break;
    case BlockLook::BigWallCorner: WallCorner(b, 2.0f, 20, wallMat, trim, true); break;
    case BlockLook::BigWallColumn:
        b.SetMaterial(wallMat);
        b.Box({2.6f, 1.5f, 2.6f}, {7.4f, 19.0f, 7.4f}, false);
        b.SetMaterial(trim);
        b.Box({2.0f, 0, 2.0f}, {8.0f, 1.5f, 8.0f}, false);
        b.Box({2.0f, 19.0f, 2.0f}, {8.0f, 21.0f, 8.0f});
        break;
    case BlockLook::BigWallWindow:
        b.SetMaterial(wallMat);
        // Four pieces leave an opening from 2.5 to 7.5 across and 7 to 15.5 up. Thickness, plinth
        // and cap repeat what WallRun gives for the big wall, so the window lines up with its
        // neighbours; a change to one belongs in the other too.
        b.Box({0, 1.2f, 3}, {2.5f, 19, 7}, false);
        b.Box({7.5f, 1.2f, 3}, {S, 19, 7}, false);
        b.Box({2.5f, 1.2f, 3}, {7.5f, 7, 7}, false);
        b.Box({2.5f, 15.5f, 3}, {7.5f, 19, 7}, false);
        b.SetMaterial(trim);
        b.Box({0, 0, 2.6f}, {S, 1.2f, 7.4f}, false);
        b.Box({0, 19, 2.7f}, {S, 20, 7.3f});
        b.Box({2.1f, 6.4f, 2.5f}, {7.9f, 7.0f, 7.5f});   // sill
        b.Box({2.1f, 15.5f, 2.5f}, {7.9f, 16.3f, 7.5f}); // lintel
        b.Box({4.6f, 7.0f, 4.4f}, {5.4f, 15.5f, 5.6f});  // mullion
        break;
    case BlockLook::BigWallFusion:
        // The two halves meet at the middle of the square and always use wall styles 1 and 2,
        // whatever style the table gives.
        WallRun(b, 0, 5, 2.0f, 20, Mat(t, "Wall1"), trim, true);
        WallRun(b, 5, S, 2.0f, 20, Mat(t, "Wall2"), trim, true);
        break;
    case BlockLook::Cube:
        b.SetMaterial(Mat(t, "Cube" + style));
        b.Box({0, 0, 0}, {S, S, S}, false);
        break;
    case BlockLook::Box:
        b.SetMaterial(Mat(t, "Box" + style));
        // Maps the whole crate picture onto a face, so its planks and painted side are not cut or
        // repeated.
        b.SetUvRect({0, 0, 1, 1});
        b.Box({0.5f, 0, 0.5f}, {9.5f, 5, 9.5f}, false);
        break;
    case BlockLook::Ramp:
    {
        const float L = d.height * S;
        b.SetMaterial(Mat(t, "Ramp"));
        // Rises 10 units over the full length towards +Z: a footprint height of 2 gives 20 units
        // of length and a slope of about 27 degrees. The block has no underside.
        b.Quad({0, 0, 0}, {0, 10, L}, {S, 10, L}, {S, 0, 0});
        b.SetMaterial(trim);
        b.Polygon({{0, 0, 0}, {0, 0, L}, {0, 10, L}});
        b.Polygon({{S, 0, 0}, {S, 10, L}, {S, 0, L}});
        b.Quad({0, 0, L}, {S, 0, L}, {S, 10, L}, {0, 10, L});
        break;
    }
    case BlockLook::Stairs:
    {
        const float L = d.height * S;
        // Six steps per square of length. One square gives six steps about 1.67 high and deep; two
        // squares give twelve that are half as high and equally deep.
        const int steps = d.height * 6;
        for (int i = 0; i < steps; ++i)
        {
            // Each step is a box from the ground up to its own tread, so no gaps can open between
            // treads and risers. The last tread ends at exactly 10.
            float z0 = L * i / steps, z1 = L * (i + 1) / steps, y = 10.0f * (i + 1) / steps;
            b.SetMaterial(Mat(t, "Ramp"));
            b.Box({0.6f, 0, z0}, {S - 0.6f, y, z1}, false);
        }
        b.SetMaterial(trim);
        b.Box({0, 0, 0}, {0.6f, 10.0f * 1 / steps, L * 1 / steps}, false);
        for (float x : {0.0f, S - 0.6f})
        {
            // Lets the same five faces serve as the side board at x = 0 and at 9.4. The steps are
            // inset by 0.6 to leave room for the boards.
            b.PushTransform(Trans(x, 0, 0));
            b.Polygon({{0, 0, 0}, {0, 0, L}, {0, 10.0f, L}, {0, 1.7f, 0}});
            b.Polygon({{0.6f, 0, 0}, {0.6f, 1.7f, 0}, {0.6f, 10.0f, L}, {0.6f, 0, L}});
            b.Quad({0, 1.7f, 0}, {0, 10.0f, L}, {0.6f, 10.0f, L}, {0.6f, 1.7f, 0});
            b.Quad({0, 0, L}, {0.6f, 0, L}, {0.6f, 10.0f, L}, {0, 10.0f, L});
            b.Quad({0.6f, 0, 0}, {0, 0, 0}, {0, 1.7f, 0}, {0.6f, 1.7f, 0});
            b.PopTransform();
        }
        break;
    }
    case BlockLook::Rock:
    {
        b.SetMaterial(Mat(t, "Rock"));
        const float r = d.style == 3 ? 4.6f : d.style == 2 ? 3.6f : 3.9f;
        // Style 1 is stretched along Z and the others slightly squeezed, and the style also
        // changes the seed, so the rocks differ in outline as well as size.
        Boulder(b, {5, 0, 5}, {r, d.top * 1.15f, r * (d.style == 1 ? 1.15f : 0.95f)}, d.top, 300 + d.style);
        break;
    }
    case BlockLook::FlatRock:
        b.SetMaterial(Mat(t, "Rock"));
        // Centred at (10, 10), the middle of two by two squares, so the table entry needs that
        // footprint.
        Boulder(b, {10, 0, 10}, {9.4f, d.top * 1.2f, 9.0f}, d.top, 350);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Marker blocks (the same in every theme): spawns, jump pads, portals, item spawners.

const std::string MarkerDir = "blocks/markers";

// Paints the pictures shared by all themes. In the tintable ones alpha 0 marks the parts that take
// a material's or an object's colour, and alpha 1 the parts that keep their own.
void MarkerTextures(Output& out)
{
    auto tex = [&](const Image& img, const std::string& name) { out.Texture(img, name, MarkerDir); };
    auto pad = [](Colour ring, Colour centre, bool arrow) {
        Image img(128, 128, Hex(0x3c3f44));
        img.Grain(0.2f, 4, 3, 7);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                // The centre is 63.5 because the pixels run from 0 to 127; 64 would set the ring
                // off centre by half a pixel.
                float d = std::hypot(x - 63.5f, y - 63.5f);
                if (d > 52 && d < 60)
                    img.Set(x, y, ring);
                else if (d < 44)
                    img.Set(x, y, centre * (0.9f + 0.1f * std::cos(d * 0.5f)));
            }
        if (arrow)
        {
            // Points towards +Z (down the texture's v).
            img.Line(64, 30, 64, 96, 10, Hex(0xffffff));
            img.Line(64, 100, 40, 72, 10, Hex(0xffffff));
            img.Line(64, 100, 88, 72, 10, Hex(0xffffff));
        }
        return img;
    };
    tex(pad(Hex(0xff4030), Hex(0xc02a20), true), "spawn_red.png");
    tex(pad(Hex(0x40a0ff), Hex(0x2050c8), true), "spawn_blue.png");
    tex(pad(Hex(0xffd040), Hex(0xe0e0d8), true), "dmspawn.png");
    {
        Image base = pad(Hex(0xffffff), Hex(0xd8d8d8), false);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                Colour c = base.Get(x, y);
                // Picks out the white ring and the light centre by brightness and marks them for
                // tinting. The dark ground, about 0.24, is far below the limit and keeps its own
                // colour.
                if (c.r > 0.7f)
                    base.Set(x, y, Colour(c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, 0));
            }
        tex(base, "flag_base.png");
    }
    {
        // Jump pads: chevrons towards -Z (up the texture) in the tint colour (alpha 0).
        Image img(128, 128, Colour(0.35f, 0.35f, 0.38f, 1));
        img.Grain(0.2f, 4, 3, 8);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                float dx = std::fabs(x - 63.5f);
                bool rim = x < 8 || x > 119 || y < 8 || y > 119;
                for (int i = 0; i < 3 && !rim; ++i)
                {
                    // A chevron: y rises with the distance from the middle line.
                    float along = y - (26 + i * 30.0f) - dx * 0.6f;
                    if (dx < 40 && along > 0 && along < 11)
                        img.Set(x, y, Colour(0.5f + 0.1f * (along / 11), 0.5f, 0.5f, 0));
                }
                if (rim)
                    img.Set(x, y, Colour(0.55f, 0.55f, 0.55f, 0));
            }
        tex(img, "jumppad.png");
    }
    {
        // The portal frame: stone with glowing runes that take the portal's colour.
        Image img = Bricks(128, Hex(0x7a7470), Hex(0x4a4642), 6, 2, 9);
        for (int i = 0; i < 6; ++i)
            for (int y = 8 + i * 21; y < 20 + i * 21; ++y)
                for (int x = 56; x < 72; ++x)
                {
                    // Six signs, 21 rows apart and 12 rows high, the last ending at row 124. Two
                    // upright bars and two crossbars per sign are marked for tinting; the stone
                    // between them is darkened to set them off.
                    bool glyph = (x - 56 < 3 || x - 56 > 12 || (y - 8 - i * 21) % 6 < 2);
                    img.Set(x, y, glyph ? Colour(0.75f, 0.75f, 0.75f, 0) : img.Get(x, y) * 0.6f);
                }
        tex(img, "portal_frame.png");
    }
    for (int exit = 0; exit < 2; ++exit)
    {
        Image img(128, 128, Colour(1, 1, 1, 0));
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                float dx = (x - 63.5f) / 64, dy = (y - 63.5f) / 64;
                float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
                // Three arms. The factor on the angle has to be a whole number, or a seam would
                // show where atan2 jumps from pi to -pi. The opposite sign for the exit makes its
                // arms wind the other way.
                float swirl = 0.5f + 0.5f * std::sin(a * 3 + r * (exit ? -9.0f : 12.0f));
                float alpha = std::min(1.0f, 0.35f + 0.45f * swirl + 0.3f * (1 - r)) * (exit ? 0.6f : 0.85f);
                float v = 0.65f + 0.35f * swirl;
                img.Set(x, y, Colour(v, v, v, alpha));
            }
        tex(img, exit ? "portal_exit_gate.png" : "portal_gate.png");
    }
    {
        Image img(128, 128, Colour(0.6f, 0.6f, 0.6f, 0));
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                float d = std::hypot(x - 63.5f, y - 63.5f);
                if (d > 40 && d < 56)
                    img.Set(x, y, Colour(0.85f, 0.85f, 0.85f, 0));
                else
                    img.Set(x, y, Colour(0.3f, 0.31f, 0.33f, 1));
            }
        img.Grain(0.15f, 4, 3, 10);
        tex(img, "item_spawn.png");
    }
    tex(Spot(64, Colour(0, 0, 0, 0.6f), Colour(0, 0, 0, 0), 1.5f), "shadow_spawn.png");
    {
        Image img(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                img.Set(x, y, ((x + y) / 8) % 2 ? Colour(0.9f, 0.15f, 0.1f, 0.45f) : Colour(1, 1, 1, 0.3f));
        tex(img, "nowalk.png");
    }
}

void MarkerMaterials(Output& out)
{
    const std::string file = "blocks/markers/markers.material";
    MaterialOptions lit;
    out.Script(file, TintableMaterial("markers/SpawnRed", "markers/spawn_red.png", lit));
    out.Script(file, TintableMaterial("markers/SpawnBlue", "markers/spawn_blue.png", lit));
    out.Script(file, TintableMaterial("markers/DeathmatchSpawn", "markers/dmspawn.png", lit));
    // Team 0 is red and 1 is blue, the same numbers as the style that BuildMarker reads for flags
    // and player spawns.
    for (int team = 0; team < 2; ++team)
    {
        MaterialOptions o;
        o.blend[0] = team ? 0.2f : 0.95f;
        o.blend[1] = team ? 0.4f : 0.2f;
        o.blend[2] = team ? 1.0f : 0.15f;
        // The base is white: the blend colour gives it the team's colour.
        out.Script(file, TintableMaterial(team ? "markers/FlagBaseBlue" : "markers/FlagBaseRed", "markers/flag_base.png", o));
    }
    // One picture serves all three pads; only the blend colour differs. The names must match the
    // list in BuildMarker.
    const std::pair<const char*, std::array<float, 3>> pads[] = {{"markers/JumpPadHigh", {1.0f, 0.35f, 0.1f}},
                                                                 {"markers/JumpPadMedium", {1.0f, 0.85f, 0.1f}},
                                                                 {"markers/JumpPadLong", {0.2f, 0.9f, 0.3f}}};
    for (const auto& [name, c] : pads)
    {
        MaterialOptions o;
        o.blend[0] = c[0];
        o.blend[1] = c[1];
        o.blend[2] = c[2];
        out.Script(file, TintableMaterial(name, "markers/jumppad.png", o));
    }
    out.Script(file, TintableMaterial("markers/PortalFrame", "markers/portal_frame.png"));
    MaterialOptions glow;
    glow.shade = Shade::Glow;
    // The gate is a single quad, so without this it would vanish when seen from behind.
    glow.twoSided = true;
    out.Script(file, TintableMaterial("markers/PortalGate", "markers/portal_gate.png", glow));
    out.Script(file, TintableMaterial("markers/PortalExitGate", "markers/portal_exit_gate.png", glow));
    out.Script(file, TintableMaterial("markers/ItemSpawn", "markers/item_spawn.png"));
    MaterialOptions shadow;
    shadow.shade = Shade::Alpha;
    shadow.depthBias = 2;
    shadow.castShadows = false;
    out.Script(file, TintableMaterial("markers/ShadowSpawn", "markers/shadow_spawn.png", shadow));
    MaterialOptions nowalk;
    nowalk.shade = Shade::Glow;
    nowalk.twoSided = true;
    out.Script(file, TintableMaterial("markers/NoWalk", "markers/nowalk.png", nowalk));
}

void Disc(MeshBuilder& b, Vector3 centre, float radius, float height, int seg)
{
    // The second radius is 4 % smaller, which gives a slight taper: 4.5 against 4.32 for the flag
    // base.
    b.Cylinder(centre, radius, radius * 0.96f, height, seg, true, false);
}

// Builds one shared marker. The vertical variant matters for the two spawn looks alone; the others
// ignore it.
void BuildMarker(MeshBuilder& b, const BlockDef& d, bool vertical)
{
    b.SetUvRect({0, 0, 1, 1});
    switch (d.look)
    {
    case BlockLook::PlayerSpawn:
    case BlockLook::DeathmatchSpawn:
    {
        b.SetMaterial(d.look == BlockLook::DeathmatchSpawn ? "markers/DeathmatchSpawn"
                      : d.style == 0                       ? "markers/SpawnRed"
                                                           : "markers/SpawnBlue");
        // A pad whose arrow points along +Z; the vertical variant's picture is turned a quarter,
        // so that a pad placed with a quarter turn still shows its arrow the same way.
        b.SetUvRect({0.02f, 0.02f, 0.98f, 0.1f});
        b.Box({1, 0, 1}, {9, 0.3f, 9}, false);
        std::vector<Vector2> uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        if (vertical)
            uv = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
        // The picture lies 0.01 above the box, whose own top would otherwise flicker through it.
        b.Polygon({{1, 0.31f, 1}, {1, 0.31f, 9}, {9, 0.31f, 9}, {9, 0.31f, 1}}, std::vector<Vector3>(4, Vector3::UNIT_Y),
                  uv);
        break;
    }
    case BlockLook::FlagSpawn:
        b.SetMaterial(d.style == 0 ? "markers/FlagBaseRed" : "markers/FlagBaseBlue");
        Disc(b, {5, 0, 5}, 4.5f, 1.0f, 10);
        break;
    case BlockLook::JumpPad:
    {
        const char* mats[] = {"markers/JumpPadHigh", "markers/JumpPadMedium", "markers/JumpPadLong"};
        // The style is used directly as an index, so the table must give a jump pad 0 for high, 1
        // for medium or 2 for long.
        b.SetMaterial(mats[d.style]);
        b.Box({0.5f, 0, 0.5f}, {9.5f, 0.6f, 9.5f}, false);
        break;
    }
    case BlockLook::Portal:
    case BlockLook::PortalExit:
    {
        b.SetMaterial("markers/PortalFrame");
        // Scales the frame's texture by world size, so posts and beam show stones of the same
        // size. The gate switches back to the full picture below, since its swirl must appear
        // once.
        b.SetWorldUv(6);
        b.Box({7.5f, 0, 0.8f}, {10.5f, 19, 5.2f}, false);
        b.Box({19.5f, 0, 0.8f}, {22.5f, 19, 5.2f}, false);
        b.Box({6.8f, 19, 0.4f}, {23.2f, 22, 5.6f}, false);
        b.SetMaterial(d.look == BlockLook::Portal ? "markers/PortalGate" : "markers/PortalExitGate");
        b.SetUvRect({0, 0, 1, 1});
        // Fills the opening between the posts, at the middle of their depth of 0.8 to 5.2.
        b.Quad({10.5f, 0.2f, 3}, {19.5f, 0.2f, 3}, {19.5f, 19, 3}, {10.5f, 19, 3});
        break;
    }
    case BlockLook::NoWalk:
        b.SetMaterial("markers/NoWalk");
        b.SetWorldUv(5);
        b.Box({0, 0, 0}, {S, S, S}, false);
        break;
    default: break;
    }
}

// A tile laid on a steep ramp: rises from -5 to +5 over the square towards +Z, texture turned by k quarters.
void TriangleMesh(Output& out, int k)
{
    MeshBuilder b;
    b.SetMaterial("Tarn/OpaqueTextureTemplateMaterial");
    // Picture coordinates for a point of the square. For k = 1 the corner (0, 0) takes the
    // picture's (1, 0), for k = 2 its (1, 1).
    auto uv = [k](float x, float z) {
        float u = x / S, v = z / S;
        switch (k)
        {
        case 1: return Vector2(1 - v, u);
        case 2: return Vector2(1 - u, 1 - v);
        case 3: return Vector2(v, 1 - u);
        default: return Vector2(u, v);
        }
    };
    // The tile climbs 10 over 10, so its normal leans back by 45 degrees.
    const Vector3 n = Vector3(0, 1, -1).normalisedCopy();
    b.Polygon({{0, -5, 0}, {0, 5, S}, {S, 5, S}, {S, -5, 0}}, std::vector<Vector3>(4, n),
              {uv(0, 0), uv(0, S), uv(S, S), uv(S, 0)});
    out.Mesh(b, "triangle-" + std::to_string(k) + ".mesh", "blocks");
}

// The pictures named here come from the theme with the directory "desert", so that theme has to
// stay in Themes() even if a map uses another one.
void WorldMaterials(Output& out)
{
    // In the "Blocks" group, where the themes' textures live, so the theme's texture can be swapped in.
    const std::string file = "blocks/world.material";
    MaterialOptions floor;
    out.Script(file, TintableMaterial("World/Floor", "desert/floor.png", floor));
    out.Script(file, TintableMaterial("World/Walls", "desert/walls.png", floor));
    out.Script(file, TintableMaterial("World/Border", "desert/border.png", floor));
    MaterialOptions tile;
    // The biases rise from 1 for tiles to 2 for decorations and 3 for borders, which keeps the
    // order of layers that lie in the same plane.
    tile.depthBias = 1;
    out.Script(file, TintableMaterial("Tarn/OpaqueTextureTemplateMaterial", "desert/ground1.png", tile));
    MaterialOptions clear;
    clear.shade = Shade::Alpha;
    clear.depthBias = 2;
    clear.castShadows = false;
    out.Script(file, TintableMaterial("Tarn/TransparentTextureTemplateMaterial", "desert/ground_deco1.png", clear));
    // Reuses the options above: borders also blend and cast no shadow, and differ in the bias
    // alone.
    clear.depthBias = 3;
    out.Script(file, TintableMaterial("Tarn/BorderTextureTemplateMaterial", "desert/tiles_side.png", clear));
}

} // namespace

// Writes everything for the blocks: textures and materials first, then a mesh per theme or a
// shared one for the table's entries, then the meshes that have no entry, and last the catalogue
// and the summary.
void GenerateBlocks(Output& out)
{
    for (const ThemeDef& theme : Themes())
    {
        ThemeTextures(out, theme);
        ThemeMaterials(out, theme);
        std::string over = ThemeOverrideText(theme);
        if (!over.empty())
            out.Text("blocks/" + theme.directory + "/blocks.cfg", over);
    }
    MarkerTextures(out);
    MarkerMaterials(out);
    WorldMaterials(out);

    for (const BlockDef& d : BlockTable())
    {
        // Texture tiles have no mesh; the catalogue still covers them.
        if (d.mesh.empty())
            continue;
        if (d.themed)
        {
            for (const ThemeDef& theme : Themes())
            {
                MeshBuilder b;
                BuildBlock(b, d, theme);
                out.Mesh(b, d.mesh, "blocks/" + theme.directory);
            }
            continue;
        }
        // Shared marker meshes are written once (the portals share two meshes between their colours).
        bool done = false;
        // Compares with the folder in front, as the names are listed that way. The first entry
        // that uses a mesh decides its shape, so entries sharing one must agree in look and style.
        for (const std::string& m : out.MeshNames())
            done |= m == "blocks/" + d.mesh;
        if (done)
            continue;
        MeshBuilder b;
        BuildMarker(b, d, false);
        out.Mesh(b, d.mesh, "blocks");
        if (d.look == BlockLook::PlayerSpawn)
        {
            MeshBuilder v;
            BuildMarker(v, d, true);
            // Cuts off the five characters of ".mesh", so "pad.mesh" becomes "pad_vertical.mesh".
            // Mesh names in the table must end that way.
            std::string name = d.mesh.substr(0, d.mesh.size() - 5) + "_vertical.mesh";
            out.Mesh(v, name, "blocks");
        }
    }
    for (int k = 0; k < 4; ++k)
        TriangleMesh(out, k);
    {
        MeshBuilder b;
        b.SetMaterial("markers/ItemSpawn");
        b.SetUvRect({0, 0, 1, 1});
        Disc(b, {5, 0, 5}, 3.4f, 0.35f, 16);
        out.Mesh(b, "item_spawn.mesh", "blocks");
    }
    {
        MeshBuilder b;
        b.SetMaterial("markers/ShadowSpawn");
        b.SetUvRect({0, 0, 1, 1});
        // Lies 0.05 above the ground so that it does not flicker against it, and leaves a margin
        // of 2 units around.
        b.Quad({2, 0.05f, 2}, {2, 0.05f, 8}, {8, 0.05f, 8}, {8, 0.05f, 2});
        out.Mesh(b, "shadow_spawn.mesh", "blocks");
    }
    out.Text("blocks/blocks.cfg", CatalogueText());
    out.Text("blocks/blocks-summary.txt", SummaryText());
}

} // namespace mediagen
