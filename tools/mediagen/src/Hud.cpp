// The HUD's pictures and their materials: the health bar, the weapon icons, the flag and
// ammunition icons and the glass of the panels, in the menus' colours (media/textures and
// materials/hud.material).
#include "Output.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace mediagen
{

namespace
{

using Points = std::vector<std::pair<float, float>>;

// The menus' palette.
const Colour kGlassTop = Hex(0x2c3444, 0.86f);
// The palette is built by Hex, which reads no other global, so it does not matter which source
// file is initialised first. The two glass colours also differ in alpha, and Mix blends that as
// well: from 0.86 at the top to 0.9 at the bottom.
const Colour kGlassBottom = Hex(0x151a22, 0.9f);
const Colour kBorder = Hex(0x5a6a96);
const Colour kLight = Hex(0xdce2ec);
// The rim is stamped several times over the same pixels. Blend keeps the larger alpha instead of
// adding, so overlaps stay at 0.9 while the colour closes in on this one.
const Colour kOutline = Hex(0x0c0f16, 0.9f);
const Colour kRed = Hex(0xd83a34);
const Colour kBlue = Hex(0x3a66d8);

// Even-odd test: a ray runs from the point towards larger x, and an odd number of crossed edges
// means inside. The outline may therefore run in either direction.
bool Inside(const Points& p, float x, float y)
{
    bool in = false;
    // j trails i by one and starts at the last point, so the closing edge is tested without
    // repeating the first point. For an empty list the size minus one wraps, but the body does not
    // run and the answer is false.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    {
        const float xi = p[i].first, yi = p[i].second, xj = p[j].first, yj = p[j].second;
        // The first half holds when the edge's ends lie on different sides of y, which also keeps
        // yj - yi from being zero in the division. An edge from (0, 0) to (4, 8) crosses y = 2 at
        // x = 1, so x = 0.5 toggles the result and x = 3 does not.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

// Fills the polygon over the image with 4 x 4 samples a pixel; dx, dy shift it.
void FillPolygon(Image& img, const Points& p, const Colour& c, float dx = 0, float dy = 0)
{
    // The box starts inside out; an empty polygon leaves it so, and the loops below visit nothing.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& q : p)
    {
        x0 = std::min(x0, q.first + dx);
        x1 = std::max(x1, q.first + dx);
        y0 = std::min(y0, q.second + dy);
        y1 = std::max(y1, q.second + dy);
    }
    // The clipping is needed because Blend wraps its coordinates: a rim hanging over the left edge
    // would otherwise show up on the right. The extra pixel makes up for the truncation to int.
    for (int y = std::max(0, int(y0) - 1); y <= std::min(img.Height() - 1, int(y1) + 1); ++y)
        for (int x = std::max(0, int(x0) - 1); x <= std::min(img.Width() - 1, int(x1) + 1); ++x)
        {
            int hits = 0;
            // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel. The shift is applied to
            // them in the opposite direction, so the points need not be copied.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += Inside(p, x + (sx + 0.5f) / 4 - dx, y + (sy + 0.5f) / 4 - dy) ? 1 : 0;
            // 4 hits of 16 give a coverage of 0.25, which Blend multiplies by the colour's alpha.
            if (hits)
                img.Blend(x, y, c, hits / 16.0f);
        }
}

// The arguments are two corners, not a corner and a size: Rect(22, 20, 90, 34) is 68 wide and 14
// high. The points must go round the outline, or Inside would see a bow tie.
Points Rect(float x0, float y0, float x1, float y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// More steps give a smoother edge; the large rings of the flags ask for 40.
Points Ellipse(float cx, float cy, float rx, float ry, int steps = 28)
{
    Points p;
    for (int i = 0; i < steps; ++i)
    {
        // The angle stops one step short of the full turn, because Inside joins the last point to
        // the first.
        const float a = 6.2831853f * i / steps;
        p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
}

// A set of shapes, each with its colour, drawn as an icon: first a dark rim around all of them,
// then the shapes themselves.
struct Icon
{
    // The order is the painting order: a shape added later covers the earlier ones.
    std::vector<std::pair<Points, Colour>> shapes;
    void Add(const Points& p, const Colour& c) { shapes.push_back({p, c}); }
    // The rims are finished before the first fill, so a rim cannot cut across a neighbouring
    // shape, and parts that touch share one outline.
    Image Draw(int w, int h) const
    {
        // The start must be fully transparent, since Blend can raise a pixel's alpha but not lower
        // it.
        Image img(w, h, Colour(0, 0, 0, 0));
        // Eight copies, shifted by 1.5 pixels to the sides and corners, make the rim. The values
        // -1.5, 0 and 1.5 are exact in binary, so the loops run three times and the comparison
        // with 0 is reliable.
        for (const auto& s : shapes)
            for (float dy = -1.5f; dy <= 1.5f; dy += 1.5f)
                for (float dx = -1.5f; dx <= 1.5f; dx += 1.5f)
                    if (dx != 0 || dy != 0)
                        FillPolygon(img, s.first, kOutline, dx, dy);
        for (const auto& s : shapes)
            FillPolygon(img, s.first, s.second);
        return img;
    }
};

const Colour kSteel = Hex(0xc8d0de);
const Colour kDark = Hex(0x46506a);
const Colour kAccent = Hex(0x8fa4e0);

// The weapon icons are laid out in pixels of a 128 x 64 picture with y pointing down.
Image Katana()
{
    Icon icon;
    icon.Add({{34, 37}, {70, 24}, {104, 13}, {124, 8}, {106, 17}, {72, 30}, {36, 42}}, kSteel);
    icon.Add(Ellipse(31, 41, 3.5f, 7), Hex(0xd8b040));
    icon.Add({{4, 49}, {28, 40}, {30, 45}, {6, 54}}, kDark);
    // The marks climb with the slope of the dark shape under them, 5 pixels right and 2 up a step:
    // the last one is Rect(23, 41, 25, 44).
    for (int i = 0; i < 4; ++i)
        icon.Add(Rect(8.0f + 5 * i, 47.0f - 2 * i, 10.0f + 5 * i, 50.0f - 2 * i), kAccent);
    return icon.Draw(128, 64);
}

Image MachineGun()
{
    Icon icon;
    icon.Add({{4, 22}, {22, 24}, {22, 33}, {6, 38}}, kDark);
    icon.Add(Rect(22, 20, 90, 34), kSteel);
    // Starts at x = 90, where the previous shape ends; with the rims underneath the fills, no dark
    // line shows at the joint.
    icon.Add(Rect(90, 24, 122, 29), kSteel);
    icon.Add(Rect(100, 20, 104, 24), kSteel);
    icon.Add({{50, 34}, {62, 34}, {66, 56}, {55, 57}}, kDark);
    icon.Add({{30, 34}, {40, 34}, {38, 52}, {28, 52}}, kDark);
    icon.Add(Rect(28, 16, 60, 20), kAccent);
    return icon.Draw(128, 64);
}

Image Shotgun()
{
    Icon icon;
    icon.Add({{2, 30}, {26, 22}, {26, 36}, {4, 44}}, Hex(0x8a5a34));
    icon.Add(Rect(26, 20, 58, 35), kSteel);
    icon.Add(Rect(58, 21, 124, 27), kSteel);
    // The row left free between y = 27 and 28 lets the rim show through as a dark line between the
    // two bars.
    icon.Add(Rect(58, 28, 116, 31), kSteel);
    icon.Add(Rect(70, 31, 100, 38), Hex(0x8a5a34));
    icon.Add({{34, 35}, {44, 35}, {42, 50}, {32, 50}}, kDark);
    return icon.Draw(128, 64);
}

Image BananaCocktail()
{
    Icon icon;
    // A bottle of banana liqueur with a burning rag in its neck.
    icon.Add({{48, 58}, {80, 58}, {84, 50}, {84, 34}, {72, 26}, {72, 14}, {56, 14}, {56, 26}, {44, 34}, {44, 50}},
             Hex(0xe8d048, 0.95f));
    icon.Add(Rect(50, 38, 78, 50), Hex(0x6a8a3a));
    // Reaches down to y = 16, two pixels over the bottle's top at 14, so that no gap opens between
    // them.
    icon.Add(Rect(58, 8, 70, 16), Hex(0xe4dcc8));
    icon.Add({{60, 8}, {58, 0}, {64, 4}, {68, 0}, {68, 8}}, Hex(0xff8a2a));
    return icon.Draw(128, 64);
}

Image RocketLauncher()
{
    Icon icon;
    icon.Add(Rect(12, 20, 106, 36), Hex(0x6a7a5a));
    icon.Add({{106, 18}, {122, 22}, {122, 34}, {106, 38}}, kSteel);
    icon.Add({{4, 18}, {12, 20}, {12, 36}, {4, 38}}, kSteel);
    icon.Add(Rect(48, 12, 64, 20), kDark);
    icon.Add({{40, 36}, {50, 36}, {48, 52}, {38, 52}}, kDark);
    icon.Add({{66, 36}, {76, 36}, {74, 48}, {64, 48}}, kDark);
    // Added last so that the stripe lies over the tube.
    icon.Add(Rect(20, 25, 100, 29), Hex(0xd8b040));
    return icon.Draw(128, 64);
}

Image ShockRifle()
{
    Icon icon;
    icon.Add({{4, 26}, {24, 20}, {24, 36}, {6, 42}}, kDark);
    icon.Add({{24, 18}, {96, 22}, {96, 34}, {24, 38}}, Hex(0x7a6ab0));
    icon.Add({{96, 24}, {124, 27}, {124, 30}, {96, 32}}, kSteel);
    // Centres at x = 44, 58, 72 and 86. With a vertical radius of 11 the rings reach from y = 17
    // to 39 and stand out above and below the body.
    for (int i = 0; i < 4; ++i)
        icon.Add(Ellipse(44.0f + 14 * i, 28, 3.5f, 11), Hex(0x5ee0f0));
    icon.Add({{34, 38}, {44, 38}, {42, 54}, {32, 54}}, kDark);
    return icon.Draw(128, 64);
}

Image CocoFlash()
{
    Icon icon;
    // A coconut with a fuse and the star of its flash.
    icon.Add(Ellipse(58, 38, 20, 18), Hex(0x7a5030));
    icon.Add(Ellipse(52, 32, 3, 3), Hex(0x2e1e14));
    icon.Add(Ellipse(60, 30, 3, 3), Hex(0x2e1e14));
    icon.Add({{72, 24}, {82, 14}, {84, 16}, {75, 26}}, Hex(0xe4dcc8));
    Points star;
    for (int i = 0; i < 16; ++i)
    {
        // Sixteen points alternate between radius 11 and 4, which gives eight rays. The star is
        // added after the fuse and covers its end.
        const float a = 6.2831853f * i / 16, r = i % 2 ? 4.0f : 11.0f;
        star.push_back({88 + r * std::cos(a), 12 + r * std::sin(a)});
    }
    icon.Add(star, Hex(0xfff4a0));
    return icon.Draw(128, 64);
}

// A flag on its pole. At home it is faint: the carried (ring) and dropped (tilted, with an arrow)
// pictures are drawn over it on a dark disc that hides it.
Image Flag(const Colour& team, int kind)
{
    Icon icon;
    // About 57 degrees. With y pointing down, the negative angle tips the pole's top to the left.
    const float angle = kind == 2 ? -1.0f : 0.0f;
    const float cx = 32, cy = 36, c = std::cos(angle), s = std::sin(angle);
    // Works on its own copy of the points and turns them about (cx, cy). For kinds 0 and 1 the
    // angle is 0 and the points come back unchanged; kind 2 is also moved 8 pixels down.
    auto turn = [&](Points p) {
        for (auto& q : p)
        {
            const float x = q.first - cx, y = q.second - cy;
            q = {cx + x * c - y * s, cy + x * s + y * c + (kind == 2 ? 8.0f : 0.0f)};
        }
        return p;
    };
    if (kind == 1)
    {
        // The ring is a full disc with a smaller dark one over it, which leaves a band 5 pixels
        // wide.
        Points ring = Ellipse(32, 32, 29, 29, 40), inner = Ellipse(32, 32, 24, 24, 40);
        icon.Add(ring, Hex(0xf0d040));
        icon.Add(inner, Hex(0x151a22));
    }
    else if (kind == 2)
    {
        icon.Add(Ellipse(32, 32, 29, 29, 40), Hex(0x151a22));
    }
    icon.Add(turn(Rect(16, 8, 20, 58)), kLight);
    icon.Add(turn({{20, 10}, {34, 14}, {48, 10}, {50, 24}, {36, 30}, {20, 28}}), team);
    // The arrow does not go through turn, so it points straight down whatever the flag's tilt.
    if (kind == 2)
        icon.Add({{44, 44}, {58, 44}, {51, 54}}, Hex(0xf0d040));
    Image img = icon.Draw(64, 64);
    // The finished picture is faded, not the colours: a translucent fill would let the rim beneath
    // it show through. Solid parts end at alpha 0.45.
    if (kind == 0)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                Colour c = img.Get(x, y);
                c.a *= 0.45f;
                img.Set(x, y, c);
            }
    return img;
}

// Drawn as wide as the weapon icons: the ammunition panel shows either.
Image Ammo()
{
    Icon icon;
    for (int i = 0; i < 3; ++i)
    {
        // Left edges at 46, 59 and 72; at 9 pixels wide they stand 4 apart, near the middle of the
        // picture.
        const float x = 46.0f + 13 * i;
        icon.Add(Rect(x, 26, x + 9, 54), Hex(0xd8b040));
        icon.Add({{x, 26}, {x + 4.5f, 12}, {x + 9, 26}}, Hex(0xc89060));
        icon.Add(Rect(x, 50, x + 9, 54), Hex(0x8a6a20));
    }
    return icon.Draw(128, 64);
}

Image Shield()
{
    Icon icon;
    icon.Add({{8, 8}, {32, 2}, {56, 8}, {54, 34}, {32, 62}, {10, 34}}, kAccent);
    icon.Add({{16, 14}, {32, 10}, {48, 14}, {46, 32}, {32, 52}, {18, 32}}, Hex(0x3c4a74));
    return icon.Draw(64, 64);
}

// A rounded rectangle's coverage of a pixel.
float RoundRect(float x, float y, float x0, float y0, float x1, float y1, float r)
{
    // How far the point lies beyond the rectangle shrunk by r, per axis; 0 between its sides. The
    // radius must not exceed half of the shorter side.
    const float qx = std::max({x0 + r - x, x - (x1 - r), 0.0f});
    const float qy = std::max({y0 + r - y, y - (y1 - r), 0.0f});
    // Negative inside the outline and positive outside. In a corner with r = 12, the point (0.5,
    // 0.5) gives 16.26 - 12 = 4.26 and no coverage; halfway down the left side, x = 0.5 gives -0.5
    // and full coverage.
    const float d = std::sqrt(qx * qx + qy * qy) - r;
    return std::min(1.0f, std::max(0.0f, 0.5f - d));
}

// The health bar's three pictures share one 512 x 512 texture: the empty bar at (5, 5), the low
// fill (red) at (94, 5) and the fill (green) at (183, 5), each 84 x 90. The fills are cut from
// the bottom up as health falls.
Image HealthBar()
{
    Image img(512, 512, Colour(0, 0, 0, 0));
    // The offsets follow from the width and a gap of 5: 5 + 84 + 5 = 94 and 94 + 84 + 5 = 183. The
    // transparent gap keeps bilinear filtering from mixing neighbouring pictures.
    const int w = 84, h = 90;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float px = x + 0.5f, py = y + 0.5f, t = py / h;
            const float outer = RoundRect(px, py, 0, 0, w, h, 12);
            const float inner = RoundRect(px, py, 3, 3, w - 3, h - 3, 10);
            // The step from border to glass is hard, 3 pixels in; the outer edge is smoothed
            // through alpha.
            Colour back = inner > 0.5f ? Mix(kGlassTop, kGlassBottom, t) : kBorder;
            back.a *= outer;
            img.Set(5 + x, 5 + y, back);
            const float fill = RoundRect(px, py, 5, 5, w - 5, h - 5, 8);
            // A vertical streak centred at 32 % of the width: 0.35 in the middle, half of that 5
            // pixels away and nothing from 10 pixels on.
            const float shine = std::max(0.0f, 1.0f - std::fabs(px - w * 0.32f) / 10.0f) * 0.35f;
            // The sums may pass 1; EncodePng clamps them.
            Colour low = Mix(Hex(0xff7058), Hex(0xa01e14), t) + Colour(shine, shine, shine);
            Colour good = Mix(Hex(0x7ce07c), Hex(0x24803a), t) + Colour(shine, shine, shine);
            // Set stores the full colour even where alpha is 0, so filtered edges do not turn
            // dark.
            low.a = good.a = fill;
            img.Set(94 + x, 5 + y, low);
            img.Set(183 + x, 5 + y, good);
        }
    // A cross on the empty bar shows what it measures.
    img.FillRect(5 + w / 2 - 6, 5 + h / 2 - 18, 5 + w / 2 + 6, 5 + h / 2 + 18, Hex(0x3a4660));
    img.FillRect(5 + w / 2 - 18, 5 + h / 2 - 6, 5 + w / 2 + 18, 5 + h / 2 + 6, Hex(0x3a4660));
    return img;
}

// The panels' glass, top to bottom, and their border.
Image Glass()
{
    // Four columns are enough, as the colour changes with y alone. Dividing by 63 makes the first
    // and last rows hit the two colours exactly.
    Image img(4, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 4; ++x)
            img.Set(x, y, Mix(kGlassTop, kGlassBottom, y / 63.0f));
    return img;
}

// The depth check is off so that the scene's depth cannot hide the HUD, and clamping keeps one
// edge of a picture from bleeding into the opposite one.
std::string Material(const std::string& name, const std::string& texture)
{
    return "material " + name +
           "\n{\n    technique\n    {\n        pass\n        {\n            lighting off\n            depth_check off\n"
           "            scene_blend alpha_blend\n            texture_unit\n            {\n                texture " +
           texture + "\n                tex_address_mode clamp\n                filtering bilinear\n            }\n"
           "        }\n    }\n}\n\n";
}

// A flat colour, for the ammunition bars and the panels' borders.
std::string Flat(const std::string& name, const Colour& c)
{
    // Prints fixed notation with six decimals, so 0.45 becomes 0.450000. The texture unit names no
    // texture: source1 selects the manual value for colour and alpha.
    const auto n = [](float v) { return std::to_string(v); };
    return "material " + name +
           "\n{\n    technique\n    {\n        pass\n        {\n            lighting off\n            depth_check off\n"
           "            scene_blend alpha_blend\n            texture_unit\n            {\n"
           "                colour_op_ex source1 src_manual src_current " +
           n(c.r) + " " + n(c.g) + " " + n(c.b) + "\n                alpha_op_ex source1 src_manual src_current " + n(c.a) +
           "\n            }\n        }\n    }\n}\n\n";
}

} // namespace

// Pictures are written as they are made, while their materials gather in one script that is
// written at the end. A texture name given to Texture must be repeated exactly in Material.
void GenerateHud(Output& out)
{
    std::string script;
    out.Texture(HealthBar(), "hud_health.png");
    script += Material("HUD/HealthBar", "hud_health.png");
    out.Texture(Glass(), "hud_glass.png");
    script += Material("HUD/Glass", "hud_glass.png");
    script += Flat("HUD/Border", kBorder);
    script += Flat("HUD/AmmoBar", Hex(0x0a0e16, 0.8f));
    script += Flat("HUD/AmmoBarFilled", Hex(0xf0d040));
    script += Flat("HUD/RedTeam", Hex(0xd83a34, 0.45f));
    script += Flat("HUD/BlueTeam", Hex(0x3a66d8, 0.45f));
    // The name forms both the file and the material: Shotgun gives hud_weapon_Shotgun.png and
    // HUD/Weapon/Shotgun.
    const std::pair<const char*, Image (*)()> weapons[] = {
        {"Katana", Katana},         {"MachineGun", MachineGun},         {"Shotgun", Shotgun},
        {"BananaCocktail", BananaCocktail}, {"RocketLauncher", RocketLauncher}, {"ShockRifle", ShockRifle},
        {"CocoFlash", CocoFlash}};
    for (const auto& weapon : weapons)
    {
        const std::string texture = std::string("hud_weapon_") + weapon.first + ".png";
        out.Texture(weapon.second(), texture);
        script += Material(std::string("HUD/Weapon/") + weapon.first, texture);
    }
    const std::pair<const char*, Colour> teams[] = {{"Red", kRed}, {"Blue", kBlue}};
    // The position in this list is the kind passed to Flag, so the two must be changed together.
    const char* const kinds[] = {"Home", "Taken", "Dropped"};
    for (const auto& team : teams)
        for (int kind = 0; kind < 3; ++kind)
        {
            const std::string name = std::string(team.first) + "Flag" + kinds[kind];
            out.Texture(Flag(team.second, kind), "hud_" + name + ".png");
            script += Material("HUD/" + name, "hud_" + name + ".png");
        }
    out.Texture(Ammo(), "hud_ammo.png");
    script += Material("HUD/Ammo", "hud_ammo.png");
    out.Texture(Shield(), "hud_armor.png");
    script += Material("HUD/Armor", "hud_armor.png");
    out.Script("materials/hud.material", script);
}

} // namespace mediagen
