// Procedural RGBA images: noise, simple painting and PNG output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediagen
{

struct Colour
{
    float r = 0, g = 0, b = 0, a = 1;
    Colour() = default;
    Colour(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    Colour operator*(float s) const { return {r * s, g * s, b * s, a}; }
    Colour operator+(const Colour& o) const { return {r + o.r, g + o.g, b + o.b, a}; }
};

Colour Mix(const Colour& a, const Colour& b, float t);
// Hex colour 0xRRGGBB.
Colour Hex(uint32_t rgb, float alpha = 1.0f);

// Tileable value noise in [0, 1]: the lattice wraps every `period` cells.
float TileNoise(float x, float y, int period, uint32_t seed);
// Sum of octaves of TileNoise over the unit square (u, v in [0, 1)), tileable.
float Fbm(float u, float v, int basePeriod, int octaves, uint32_t seed);

class Image
{
public:
    Image(int width, int height, Colour fill = Colour(0, 0, 0, 1));

    int Width() const { return width; }
    int Height() const { return height; }
    Colour Get(int x, int y) const;
    void Set(int x, int y, const Colour& c);
    // Alpha-blends c over the pixel (wrapping coordinates, for tileable art).
    void Blend(int x, int y, const Colour& c, float coverage = 1.0f);

    void FillRect(int x0, int y0, int x1, int y1, const Colour& c);
    void FillCircle(float cx, float cy, float radius, const Colour& c, float softness = 1.0f);
    void Line(float x0, float y0, float x1, float y1, float thickness, const Colour& c);
    // Multiplies the colour by (1 - amount/2 + amount * fbm) for a grainy look.
    void Grain(float amount, int basePeriod, int octaves, uint32_t seed);
    // Darkens towards the borders of the rectangle (bevel look for tiles and bricks).
    void Bevel(int x0, int y0, int x1, int y1, int width, float light, float dark);

    // Writes an 8-bit RGBA PNG; returns false when the file cannot be written.
    bool SavePng(const std::string& path) const;
    // Encodes the pixels as an 8-bit RGBA PNG in memory.
    std::vector<uint8_t> EncodePng() const;
    const std::vector<Colour>& Pixels() const { return pixels; }

private:
    int width, height;
    std::vector<Colour> pixels;
};

// Writes raw RGBA8 rows (top first) as a PNG file.
bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba);

} // namespace mediagen
