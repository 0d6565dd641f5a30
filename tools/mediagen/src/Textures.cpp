// Textures of the player, the props, the sky and the katana trail (media/textures).
#include "Output.h"
#include "Paint.h"
#include "PropsAtlas.h"

#include <cmath>

namespace mediagen
{

namespace
{

// Copies `src` scaled into the pixel rectangle of `rect` (in [0, 1] texture space).
void Place(Image& dst, const Image& src, const UvRect& rect)
{
    // Truncation gives a half-open pixel range: u from 0.5 to 0.75 on a 256-wide image covers
    // columns 128 to 191. Neighbouring rectangles that share an edge value truncate it alike, so
    // they neither overlap nor leave a gap.
    int x0 = int(rect.u0 * dst.Width()), x1 = int(rect.u1 * dst.Width());
    int y0 = int(rect.v0 * dst.Height()), y1 = int(rect.v1 * dst.Height());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            dst.Set(x, y, src.Get((x - x0) * src.Width() / std::max(1, x1 - x0), (y - y0) * src.Height() / std::max(1, y1 - y0)));
}

// Takes the colour by value, so the caller's colour keeps its own alpha.
Colour WithAlpha(Colour c, float a)
{
    c.a = a;
    return c;
}

// Fabric that takes the player's colour: alpha 0, grey detail around 0.5.
Image TintFabric(int w, int h, uint32_t seed)
{
    Image img(w, h, Colour(0.5f, 0.5f, 0.5f, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The product of the two sines lies in -1 to 1, so weave lies in 0 to 1 and its weight
            // of 0.03 leaves it a faint thread pattern beneath the noise.
            float weave = 0.5f + 0.5f * std::sin(x * 1.7f) * std::sin(y * 1.7f);
            float n = Fbm(float(x) / w, float(y) / h, 4, 4, seed);
            float g = 0.42f + 0.12f * n + 0.03f * weave;
            img.Set(x, y, Colour(g, g, g, 0));
        }
    return img;
}

// Builds one square atlas by pasting separately painted patches into fixed rectangles. Both
// variants use the same rectangles, so one set of mesh coordinates fits either. Alpha 0 marks
// cloth that takes the player's colour, alpha 1 keeps the painted colour.
Image PlayerTexture(bool vest)
{
    const int S = 256;
    Image img(S, S, Colour(0.5f, 0.5f, 0.5f, 1));
    // Shirt: tinted, with a lighter chest band and darker seams.
    Image shirt = TintFabric(128, 128, 11);
    // The band goes on before the seams, so the seams cut through it, and its alpha stays 0 so
    // that it is tinted with the rest of the shirt.
    for (int y = 40; y < 58; ++y)
        for (int x = 0; x < 128; ++x)
        {
            Colour c = shirt.Get(x, y);
            shirt.Set(x, y, Colour(c.r + 0.18f, c.g + 0.18f, c.b + 0.18f, 0));
        }
    // The shirt is two halves of 64 columns, front and back; dark columns 0, 1, 63 and 64 mark
    // where they meet.
    for (int y = 0; y < 128; ++y)
        for (int dx : {0, 1, 63, 64})
            shirt.Set(dx, y, Colour(0.3f, 0.3f, 0.3f, 0));
    if (vest)
    {
        // Armour vest: plates over the chest and back, straps at the sides.
        Image plate = Noisy(128, Hex(0x5c6a3c), 0.35f, 31);
        for (int y = 8; y < 118; ++y)
            for (int x = 0; x < 128; ++x)
            {
                // Folding x onto one half paints the same plate twice, at columns 6 to 58 and 70
                // to 122. The skipped columns keep the tinted shirt, so the player's colour still
                // shows beside the armour.
                int cx = x % 64;
                if (cx < 6 || cx > 58)
                    continue;
                Colour p = plate.Get(x, y);
                // Every 27 rows two rows are darkened, at 8-9, 35-36, 62-63, 89-90 and 116-117,
                // which splits the plate into horizontal bands. Alpha is set to 1 afterwards,
                // whatever the scaling did to it.
                if ((y - 8) % 27 < 2)
                    p = p * 0.6f;
                shirt.Set(x, y, WithAlpha(p, 1));
            }
        // Straps five columns wide cover the plates' side edges, for example columns 2 to 6 over
        // the edge at 6. They must be drawn after the plates.
        for (int x : {4, 60, 68, 124})
            for (int y = 0; y < 128; ++y)
                for (int d = -2; d <= 2; ++d)
                    shirt.Set(x + d, y, Hex(0x2e2a22));
    }
    Place(img, shirt, {0, 0, 0.5f, 0.5f});
    // The 64 x 64 source fills 128 x 64 pixels, so each source column appears twice.
    Place(img, Noisy(64, Hex(0x33394a), 0.35f, 12, 8), {0.5f, 0, 1, 0.25f});
    {
        Image shoes = Noisy(64, Hex(0x4a3424), 0.3f, 13);
        shoes.FillRect(0, 52, 64, 64, Hex(0x1e1a16));
        Place(img, shoes, {0.5f, 0.25f, 0.75f, 0.5f});
    }
    // The bare skin patch and the face strip start from this one colour, so the two match where
    // they meet on the model.
    const Colour skin = Hex(0xd9a27a);
    Place(img, Noisy(64, skin, 0.12f, 14), {0.75f, 0.25f, 1, 0.5f});
    {
        // Face strip: the front of the head is the middle of the strip.
        Image face(256, 64, skin);
        face.Grain(0.1f, 4, 3, 15);
        const Colour hair = Hex(0x3b2618);
        for (int x = 0; x < 256; ++x)
        {
            // Distance from the front, 0 at column 128 and 1 at column 0. The hairline adds 20
            // rows per unit beyond 0.3, so it lies near row 21 at the front and near row 32 at the
            // back, with the sine making its edge uneven.
            float fromFront = std::fabs(x - 128.0f) / 128.0f;
            // The hair reaches lower towards the back of the head.
            int hairline = int(18 + 6 * std::sin(x * 0.3f) + 20 * std::max(0.0f, fromFront - 0.3f));
            for (int y = 0; y < std::min(64, hairline); ++y)
                face.Set(x, y, hair * (0.85f + 0.3f * TileNoise(x * 0.5f, y * 0.1f, 128, 16)));
        }
        for (int side : {-1, 1})
        {
            // The eyes are centred at columns 113 and 143. Multiplying the small offsets by side
            // mirrors them, and the painting order matters: white, then iris, then pupil, each
            // smaller than the one before.
            float ex = 128 + side * 15.0f;
            face.FillCircle(ex, 30, 5.5f, Hex(0xf4f1ea));
            face.FillCircle(ex + side * 0.5f, 30.5f, 3.2f, Hex(0x2a4d6e));
            face.FillCircle(ex + side * 0.5f, 30.5f, 1.6f, Hex(0x0c0c0c));
            face.Line(ex - 6, 22 - side * 0.5f, ex + 6, 22 + side * 0.5f, 2.2f, hair);
            face.FillCircle(ex + side * 4, 40, 4, Colour(0.85f, 0.45f, 0.4f, 0.25f));
        }
        // Two strokes meet at (128, 48.5) and end higher, at rows 46 and 45, which gives a
        // slightly lopsided smile.
        face.Line(118, 46, 128, 48.5f, 1.8f, Hex(0x6b2f26));
        face.Line(128, 48.5f, 139, 45, 1.8f, Hex(0x6b2f26));
        Place(img, face, {0, 0.5f, 1, 0.75f});
    }
    Place(img, Noisy(64, Hex(0x3c2a1c), 0.3f, 17), {0, 0.75f, 0.25f, 1});
    {
        // Flesh for the torn ends of gibs.
        Image flesh = Noisy(64, Hex(0x8a1010), 0.5f, 20, 4);
        // Multiplying by 37 and 23 modulo 64 scatters the blobs without a random generator, so
        // each run paints the same ones: (0, 0), (37, 23), (10, 46) and so on, with radii cycling
        // through 3, 4 and 5.
        for (int i = 0; i < 10; ++i)
            flesh.FillCircle(float((i * 37) % 64), float((i * 23) % 64), 3 + i % 3, Hex(0xc84a40, 0.8f));
        Place(img, flesh, {0.25f, 0.75f, 0.5f, 1});
    }
    {
        Image hair(64, 64, Hex(0x3b2618));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                hair.Set(x, y, Hex(0x3b2618) * (0.75f + 0.5f * TileNoise(x * 0.6f, y * 0.08f, 64, 18)));
        Place(img, hair, {0.5f, 0.75f, 0.75f, 1});
    }
    Place(img, TintFabric(64, 64, 19), {0.75f, 0.75f, 1, 1});
    return img;
}

Image PropsTexture()
{
    const int S = 512;
    Image img(S, S);
    // Inset 0 fills the whole 128-pixel cell, while PropRect's default inset of 6 keeps mesh
    // coordinates inside it, so filtering at the border still meets the right material. Banana,
    // index 6, fills columns 256 to 383 and rows 128 to 255.
    auto put = [&](const Image& src, PropRegion r) { Place(img, src, PropRect(r, 0)); };
    put(Metal(128, Hex(0x4a4e54), 21), PropRegion::GunMetal);
    put(Metal(128, Hex(0x26282c), 22), PropRegion::DarkMetal);
    put(Planks(128, Hex(0x8a5a32), 2, false, 23), PropRegion::Wood);
    put(Metal(128, Hex(0xd8dde2), 24), PropRegion::Steel);
    {
        Image wrap = TintFabric(128, 128, 25);
        // Two sets of diagonals cross into a lattice. Adding 256, a multiple of 32, leaves the
        // pattern unchanged but keeps x - y from going negative; a negative remainder would pass
        // the test below and blacken nearly half the cell.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                if ((x + y) % 32 < 3 || (x - y + 256) % 32 < 3)
                    wrap.Set(x, y, Colour(0.15f, 0.15f, 0.15f, 1));
        put(wrap, PropRegion::Wrap);
    }
    put(Metal(128, Hex(0xd4a63a), 26), PropRegion::Gold);
    {
        Image banana = Noisy(128, Hex(0xf2d13a), 0.2f, 27);
        uint32_t st = 5;
        for (int i = 0; i < 14; ++i)
        {
            // A linear congruential step, wrapping at 32 bits, makes the spots repeatable. From 5
            // it yields 1022226848, which gives a first spot at (32, 113) with radius 4.
            st = st * 1664525u + 1013904223u;
            banana.FillCircle(float(st % 128), float((st >> 8) % 128), 2.0f + (st >> 20) % 3, Hex(0x5a3a18, 0.8f));
        }
        put(banana, PropRegion::Banana);
    }
    put(Noisy(128, Hex(0x3f7a4a), 0.25f, 28), PropRegion::Glass);
    {
        Image coco(128, 128, Hex(0x5b3a22));
        // The noise advances six times faster across than down, so it stretches into vertical
        // fibres.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                coco.Set(x, y, Hex(0x5b3a22) * (0.7f + 0.6f * TileNoise(x * 0.9f, y * 0.15f, 128, 29)));
        put(coco, PropRegion::Coconut);
    }
    put(Noisy(128, Hex(0xc8302a), 0.2f, 30), PropRegion::Red);
    {
        Image white = Noisy(128, Hex(0xeeeeea), 0.1f, 31);
        // Two bars, each 28 by 88 texels and centred on 64, overlap to form the cross.
        white.FillRect(50, 20, 78, 108, Hex(0xd0202a));
        white.FillRect(20, 50, 108, 78, Hex(0xd0202a));
        put(white, PropRegion::WhiteCross);
    }
    put(Noisy(128, Hex(0x4d6b3a), 0.3f, 32), PropRegion::Green);
    put(Spot(128, Hex(0xe8ffff), Hex(0x2a8cff), 1.2f), PropRegion::Shock);
    put(Spot(128, Hex(0xfff2a0), Hex(0xff6a10), 1.5f), PropRegion::Flame);
    put(Noisy(128, Hex(0x1c1c1e), 0.25f, 33), PropRegion::Rubber);
    put(TintFabric(128, 128, 34), PropRegion::Tint);
    // The cells are opaque except the glowing ones.
    return img;
}

Image KatanaTrace()
{
    Image img(128, 32, Colour(1, 1, 1, 0));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // Dividing by 127 and 31 makes u and v reach exactly 1 on the last column and row,
            // where alpha falls to 0 and the trail ends without a hard border.
            float u = x / 127.0f, v = y / 31.0f;
            float along = std::pow(1.0f - u, 1.6f);
            // The sine moves the strongest alpha inward: at u = 0 it is 0.78 on the edge v = 0 and
            // about 0.97 near v = 0.3. The colour core behaves differently and is brightest right
            // at v = 0.
            float across = std::pow(1.0f - v, 0.6f) * (0.6f + 0.4f * std::sin(v * Ogre::Math::PI));
            float a = std::min(1.0f, along * across * 1.3f);
            float core = std::pow(1.0f - v, 3.0f) * along;
            img.Set(x, y, Colour(0.75f + 0.25f * core, 0.75f + 0.25f * core, 0.75f + 0.25f * core, a));
        }
    return img;
}

float Noise3(const Ogre::Vector3& p, uint32_t seed)
{
    // Value noise on the direction sphere from three tileable planes (seam-free on the cube).
    return (TileNoise(p.x * 3 + 10, p.y * 3 + 10, 64, seed) + TileNoise(p.y * 3 + 10, p.z * 3 + 10, 64, seed + 1) +
            TileNoise(p.z * 3 + 10, p.x * 3 + 10, 64, seed + 2)) /
           3.0f;
}

void Sky(Output& out)
{
    const int S = 256;
    struct Face
    {
        const char* suffix;
        int axis; // +X, -X, +Y, -Y, +Z, -Z
    };
    const Face faces[] = {{"rt", 0}, {"lf", 1}, {"up", 2}, {"dn", 3}, {"fr", 4}, {"bk", 5}};
    const Colour zenith = Hex(0x3f78c8), horizon = Hex(0xcfe0ea), ground = Hex(0xc9d0c8);
    for (const Face& f : faces)
    {
        Image img(S, S);
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x)
            {
                // Sampling at pixel centres maps column 0 to about -0.996 and column 255 to about
                // 0.996, so the samples of adjoining faces lie evenly on both sides of the cube's
                // edge.
                float sc = (x + 0.5f) / S * 2 - 1, tc = (y + 0.5f) / S * 2 - 1;
                Ogre::Vector3 d;
                switch (f.axis)
                {
                case 0: d = {1, -tc, -sc}; break;
                case 1: d = {-1, -tc, sc}; break;
                case 2: d = {sc, 1, tc}; break;
                case 3: d = {sc, -1, -tc}; break;
                case 4: d = {sc, -tc, 1}; break;
                default: d = {-sc, -tc, -1}; break;
                }
                // After this d.y is the sine of the elevation, so the gradient and the cloud
                // limits mean the same on each face.
                d.normalise();
                Colour c;
                // Both branches give the horizon colour at d.y = 0, so there is no step between
                // sky and ground. The split also keeps negative values out of pow, which would
                // return NaN for them.
                if (d.y >= 0)
                {
                    c = Mix(horizon, zenith, std::pow(d.y, 0.55f));
                    float n = 0;
                    float amp = 1, norm = 0;
                    for (int o = 0; o < 4; ++o)
                    {
                        // Each octave doubles the frequency and halves the weight; dividing by
                        // their sum, 1.875, brings n back to the range of a single octave.
                        n += amp * Noise3(d * float(1 << o), 40 + o);
                        norm += amp;
                        amp *= 0.5f;
                    }
                    n /= norm;
                    // Noise up to 0.52 is clear sky and 0.6 gives a cover of 0.32. The second
                    // factor fades clouds out below d.y = 1/6, towards the horizon.
                    float cloud = std::max(0.0f, (n - 0.52f) * 4.0f) * std::min(1.0f, d.y * 6.0f);
                    c = Mix(c, Hex(0xffffff), std::min(0.85f, cloud));
                }
                else
                    c = Mix(horizon, ground, std::min(1.0f, -d.y * 4));
                img.Set(x, y, c);
            }
        out.Texture(img, std::string("sky_") + f.suffix + ".png");
    }
}

} // namespace

void GenerateTextures(Output& out)
{
    out.Texture(PlayerTexture(false), "player_alpha.png");
    out.Texture(PlayerTexture(true), "player_alpha_vest.png");
    out.Texture(KatanaTrace(), "katana_trace.png");
    out.Texture(PropsTexture(), "props.png");
    {
        // On 128 rows the split at 0.6 truncates to 76: the shell fills rows 0 to 75 and the
        // tintable band rows 76 to 127.
        Image helmet(128, 128);
        Place(helmet, Noisy(64, Hex(0x55663a), 0.3f, 51), {0, 0, 1, 0.6f});
        Image band = TintFabric(64, 32, 52);
        Place(helmet, band, {0, 0.6f, 1, 1});
        out.Texture(helmet, "helmet.png");
    }
    {
        Image cigar(64, 64);
        Place(cigar, Noisy(32, Hex(0x6a4424), 0.4f, 53), {0, 0, 1, 0.8f});
        cigar.FillRect(0, 8, 64, 14, Hex(0xc99a2e));
        Place(cigar, Spot(32, Hex(0xffd070), Hex(0xd0401a), 0.7f), {0, 0.8f, 1, 1});
        for (int y = 52; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                Colour c = cigar.Get(x, y);
                cigar.Set(x, y, WithAlpha(c, 1));
            }
        out.Texture(cigar, "cigar.png");
    }
    Sky(out);
}

} // namespace mediagen
