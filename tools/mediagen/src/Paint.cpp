// Procedural surface painters shared by the prop, player and block textures (all tileable).
#include "Paint.h"

#include <algorithm>
#include <cmath>

namespace mediagen
{

namespace
{

// Paints square textures from noise, sine waves and small drawn shapes. Each painter starts from a
// filled image, sets pixels or draws over them in layers, and returns the result, so later layers
// cover earlier ones. Random choices come from a generator state that starts at the caller's seed
// and lives only inside the call; the same arguments therefore give the same sequence, and adding
// or moving one random draw changes every draw after it.
const float Pi = 3.14159265f;
const float TwoPi = 2 * Pi;

uint32_t Rand(uint32_t& state)
{
    // A linear congruential step that wraps at 32 bits. The low bits of such a generator repeat
    // after short cycles, so the shift drops the lowest eight.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}
// Sixteen bits divided by 65535 give 0 to 1 with both ends possible, so a caller that scales by
// size can get size itself.
float Frand(uint32_t& state) { return (Rand(state) & 0xFFFF) / 65535.0f; }

} // namespace

Image Noisy(int size, Colour base, float grain, uint32_t seed, int period)
{
    Image img(size, size, base);
    img.Grain(grain, period, 5, seed);
    return img;
}

Image Bricks(int size, Colour brick, Colour mortar, int rows, int cols, uint32_t seed)
{
    Image img(size, size, mortar);
    img.Grain(0.3f, 8, 3, seed + 1);
    // With size 512, 8 rows and 4 columns, a cell is 128 by 64 pixels and the mortar gap is 5.
    int rh = size / rows, cw = size / cols, gap = std::max(2, size / 96);
    uint32_t st = seed;
    for (int r = 0; r < rows; ++r)
    {
        // Odd rows move left by half a brick, and the extra column at c == cols fills their right
        // end. With 128-pixel bricks in a 512-pixel image the first one starts at -59 and the last
        // ends at 576, so Set and Bevel receive x values outside the image.
        int shift = (r % 2) * cw / 2;
        for (int c = 0; c <= cols; ++c)
        {
            float v = 0.82f + 0.3f * Frand(st);
            Colour col = brick * v;
            int x0 = c * cw - shift + gap, x1 = (c + 1) * cw - shift;
            int y0 = r * rh + gap, y1 = (r + 1) * rh;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    float n = Fbm(float(x) / size, float(y) / size, 6, 4, seed + 7);
                    img.Set(x, y, col * (0.8f + 0.35f * n));
                }
            img.Bevel(x0, y0, x1, y1, std::max(2, size / 64), 0.12f, 0.25f);
        }
    }
    return img;
}

Image Tiles(int size, Colour a, Colour b, int count, bool checker, uint32_t seed)
{
    Image img(size, size, a);
    int t = size / count, gap = std::max(1, size / 128);
    uint32_t st = seed;
    for (int j = 0; j < count; ++j)
        for (int i = 0; i < count; ++i)
        {
            // The colours alternate by the parity of i + j. Only an even count keeps them
            // alternating across the seam when the texture repeats.
            Colour c = (checker && (i + j) % 2) ? b : a;
            c = c * (0.93f + 0.12f * Frand(st));
            for (int y = j * t; y < (j + 1) * t; ++y)
                for (int x = i * t; x < (i + 1) * t; ++x)
                {
                    // Only the left and top borders are darkened; the neighbouring tile supplies
                    // the joint on the other two sides.
                    bool edge = (x - i * t) < gap || (y - j * t) < gap;
                    float n = Fbm(float(x) / size, float(y) / size, 8, 3, seed);
                    img.Set(x, y, edge ? Mix(c, Hex(0x5a5048), 0.75f) : c * (0.92f + 0.14f * n));
                }
            img.Bevel(i * t + gap, j * t + gap, (i + 1) * t, (j + 1) * t, std::max(2, t / 12), 0.1f, 0.18f);
        }
    return img;
}

Image Sand(int size, Colour base, uint32_t seed)
{
    Image img(size, size, base);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = float(x) / size, v = float(y) / size;
            float warp = Fbm(u, v, 3, 3, seed) * 2.0f;
            // Nine whole waves fit the height, so the sine itself meets at the top and bottom
            // edges; the warp shifts its phase and bends the ripples.
            float ripple = 0.5f + 0.5f * std::sin((v * 9 + warp) * TwoPi);
            float n = Fbm(u, v, 16, 3, seed + 5);
            img.Set(x, y, base * (0.86f + 0.1f * ripple + 0.12f * n));
        }
    return img;
}

Image Cracked(int size, Colour base, Colour crack, uint32_t seed)
{
    Image img = Noisy(size, base, 0.35f, seed, 4);
    uint32_t st = seed;
    for (int i = 0; i < 9; ++i)
    {
        float x = Frand(st) * size, y = Frand(st) * size;
        float ang = Frand(st) * TwoPi;
        for (int s = 0; s < 14; ++s)
        {
            // A crack is a walk of 14 steps, each size / 18 long, so it spans at most 14/18 of the
            // image. The heading changes by up to 0.8 radians per step.
            float nx = x + std::cos(ang) * size / 18, ny = y + std::sin(ang) * size / 18;
            img.Line(x, y, nx, ny, std::max(1.5f, size / 160.0f), crack);
            x = nx;
            y = ny;
            ang += (Frand(st) - 0.5f) * 1.6f;
        }
    }
    return img;
}

Image Rock(int size, Colour base, uint32_t seed)
{
    Image img(size, size, base);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = float(x) / size, v = float(y) / size;
            float n = Fbm(u, v, 4, 5, seed);
            // Six layers over the height. The noise moves their phase by 1.5 cycles per unit, so a
            // difference of 0.1 shifts a layer by 0.15 of a cycle.
            float strata = 0.5f + 0.5f * std::sin((v * 6 + n * 1.5f) * TwoPi);
            img.Set(x, y, base * (0.65f + 0.45f * n + 0.12f * strata));
        }
    return img;
}

Image Planks(int size, Colour wood, int planks, bool crate, uint32_t seed)
{
    Image img(size, size, wood);
    int pw = size / planks;
    uint32_t st = seed;
    for (int p = 0; p < planks; ++p)
    {
        float shade = 0.85f + 0.25f * Frand(st);
        for (int y = 0; y < size; ++y)
            for (int x = p * pw; x < (p + 1) * pw; ++x)
            {
                float u = float(x) / size, v = float(y) / size;
                // Adding p to the seed gives each plank its own grain, so the lines break at the
                // joints instead of running across the boards.
                float grain = 0.5f + 0.5f * std::sin((u * 40 + Fbm(u, v, 2, 3, seed + p) * 4) * 3.0f);
                img.Set(x, y, wood * (shade * (0.8f + 0.25f * grain)));
            }
        img.Bevel(p * pw, 0, (p + 1) * pw, size, std::max(2, size / 80), 0.05f, 0.35f);
    }
    if (crate)
    {
        Colour frame = wood * 0.7f;
        int b = size / 9;
        img.FillRect(0, 0, size, b, frame);
        img.FillRect(0, size - b, size, size, frame);
        img.FillRect(0, 0, b, size, frame);
        img.FillRect(size - b, 0, size, size, frame);
        // The brace is drawn over the planks and the frame, and the nails come after the bevel so
        // it does not shade them. At size 256 the frame is 28 pixels wide and the nails have a
        // radius of about 5.
        img.Line(b, b, size - b, size - b, b * 0.9f, frame);
        img.Bevel(0, 0, size, size, b / 2, 0.1f, 0.3f);
        for (float c : {b * 0.5f, size - b * 0.5f})
            for (float d : {b * 0.5f, size - b * 0.5f})
                img.FillCircle(c, d, b * 0.18f, Hex(0x3a3a3a));
    }
    return img;
}

Image Leaves(int size, Colour dark, Colour light, uint32_t seed)
{
    Image img = Noisy(size, dark, 0.4f, seed, 4);
    uint32_t st = seed;
    for (int i = 0; i < size * size / 180; ++i)
    {
        float x = Frand(st) * size, y = Frand(st) * size;
        float ang = Frand(st) * TwoPi, len = size / 28.0f * (0.6f + Frand(st));
        Colour c = Mix(dark, light, 0.3f + 0.7f * Frand(st));
        float dx = std::cos(ang), dy = std::sin(ang);
        for (float t = 0; t < 1; t += 0.12f)
        {
            // The sine makes the leaf widest halfway along and narrow at both ends; the added 0.5
            // keeps the tips from vanishing.
            float w = std::sin(t * Pi) * len * 0.35f;
            img.FillCircle(x + dx * len * t, y + dy * len * t, w + 0.5f, c, 1.0f);
        }
        img.Line(x, y, x + dx * len, y + dy * len, 0.8f, c * 0.7f);
    }
    return img;
}

Image Grass(int size, Colour dark, Colour light, uint32_t seed)
{
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = float(x) / size, v = float(y) / size;
            float patches = Fbm(u, v, 3, 3, seed);
            float fine = Fbm(u, v, 32, 2, seed + 1);
            img.Set(x, y, Mix(dark, light, 0.1f + 0.9f * patches) * (0.8f + 0.4f * fine));
        }
    uint32_t st = seed;
    // The count follows the area to keep the density equal at each size: 256 by 256 pixels get
    // 1638 blades.
    for (int i = 0; i < size * size / 40; ++i)
    {
        float x = Frand(st) * size, y = Frand(st) * size, len = 2 + Frand(st) * 4, lean = (Frand(st) - 0.5f) * 2;
        Colour c = Mix(dark, light, Frand(st)) * 1.1f;
        img.Line(x, y, x + lean, y - len, 1.0f, Colour(c.r, c.g, c.b, 0.6f));
    }
    return img;
}

Image Pavement(int size, Colour stone, Colour gap, uint32_t seed)
{
    Image img(size, size, gap);
    img.Grain(0.4f, 8, 3, seed);
    uint32_t st = seed;
    const int rows = 4;
    int rh = size / rows;
    for (int r = 0; r < rows; ++r)
    {
        int x = int(Frand(st) * rh);
        int start = x;
        while (x < start + size)
        {
            int w = int(rh * (0.7f + 0.8f * Frand(st)));
            // The last stone takes all the remaining width if less than half a row height would be
            // left, which avoids slivers and ends the row exactly at start + size. With rh 64, an
            // end at 286, x 200 and w 60, the stone would stop at 260, past 254, so w becomes 86.
            if (x + w > start + size - rh / 2)
                w = start + size - x;
            Colour c = stone * (0.85f + 0.25f * Frand(st));
            int g = std::max(2, size / 100);
            for (int y = r * rh + g; y < (r + 1) * rh; ++y)
                for (int xx = x + g; xx < x + w; ++xx)
                {
                    float n = Fbm(float(xx) / size, float(y) / size, 8, 3, seed + 3);
                    img.Set(xx, y, c * (0.85f + 0.25f * n));
                }
            img.Bevel(x + g, r * rh + g, x + w, (r + 1) * rh, std::max(2, size / 60), 0.12f, 0.25f);
            x += w;
        }
    }
    return img;
}

Image Metal(int size, Colour base, uint32_t seed)
{
    Image img(size, size, base);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float u = float(x) / size, v = float(y) / size;
            // The first noise varies 32 times faster along u than along v, which stretches it into
            // streaks along v; the second adds soft blotches.
            float brushed = TileNoise(u * 64, v * 2, 64, seed) * 0.5f + Fbm(u, v, 4, 3, seed + 1) * 0.5f;
            img.Set(x, y, base * (0.85f + 0.3f * brushed));
        }
    return img;
}

Image Spot(int size, Colour centre, Colour edge, float power)
{
    Image img(size, size, Colour(0, 0, 0, 0));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            // Distance is measured from pixel centres and clamped to 1, so the corners outside the
            // circle become fully transparent.
            float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            Colour c = Mix(centre, edge, std::pow(d, power));
            // Replaces the mixed alpha, so the alpha of edge has no effect. With power 2, a pixel
            // at half the radius keeps 0.75 of the centre's alpha.
            c.a = centre.a * (1 - std::pow(d, power));
            img.Set(x, y, c);
        }
    return img;
}

} // namespace mediagen
