// Procedural RGBA images: noise, simple painting and PNG output.
#include "Image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mediagen
{

// Alpha is mixed like the colour channels. t is not clamped: 0 gives a, 1 gives b, and values
// outside that range extrapolate.
Colour Mix(const Colour& a, const Colour& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Bits above the lowest 24 are ignored; alpha comes separately. 0x5a6a96 gives 90, 106 and 150,
// each divided by 255.
Colour Hex(uint32_t rgb, float alpha)
{
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

namespace
{

// Unsigned arithmetic wraps by definition, negative coordinates included, so equal inputs give
// equal pictures on every run. The shifts carry high bits down into the low ones that Lattice
// uses.
uint32_t Hash(int x, int y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float Lattice(int x, int y, int period, uint32_t seed)
{
    // The second step brings negative remainders back into range: with a period of 8, -1 becomes
    // 7. The period must be positive.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    // 24 bits fit a float exactly, and the division reaches both 0 and 1.
    return (Hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF);
}

// The slope is 0 at both ends, which hides the lattice lines in the noise.
float Smooth(float t) { return t * t * (3 - 2 * t); }

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// PNG stores its numbers with the highest byte first.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The length counts the data alone, while the checksum covers type and data. The start is kept as
// an index because inserting may move the buffer.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutU32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, uInt(out.size() - start));
    PutU32(out, uint32_t(crc));
}

std::vector<uint8_t> EncodeRgba(int width, int height, const uint8_t* rgba)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32(header, uint32_t(width));
    PutU32(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter set, no interlace
    PutChunk(out, "IHDR", header);

    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (int y = 0; y < height; ++y)
    {
        // PNG puts a filter type before each row; 0 means unfiltered. This is the extra byte in
        // the reserve above.
        raw.push_back(0);
        const uint8_t* row = rgba + size_t(y) * width * 4;
        raw.insert(raw.end(), row, row + size_t(width) * 4);
    }
    // compressBound gives the worst case; compress2 replaces it with the size used, and the buffer
    // is cut to that.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6);
    packed.resize(packedSize);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

} // namespace

float TileNoise(float x, float y, int period, uint32_t seed)
{
    // floor, unlike a cast, rounds down below zero too: -0.5 belongs to cell -1 with a fraction of
    // 0.5.
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = Smooth(x - x0), fy = Smooth(y - y0);
    float a = Lattice(x0, y0, period, seed), b = Lattice(x0 + 1, y0, period, seed);
    float c = Lattice(x0, y0 + 1, period, seed), d = Lattice(x0 + 1, y0 + 1, period, seed);
    // Blends along x on the upper and lower lattice rows, then between the two along y.
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// The coordinates grow with the period, so each octave still wraps at the edge of the unit square.
// Four octaves weigh 1 + 0.5 + 0.25 + 0.125 = 1.875, and dividing by that keeps the range; at
// least one octave is required.
float Fbm(float u, float v, int basePeriod, int octaves, uint32_t seed)
{
    float sum = 0, norm = 0, amp = 1;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o)
    {
        sum += amp * TileNoise(u * period, v * period, period, seed + o * 7919u);
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    return sum / norm;
}

Image::Image(int w, int h, Colour fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}

Colour Image::Get(int x, int y) const
{
    // Coordinates wrap, so x = -1 reads the last column. Set does the same for writing.
    x = ((x % width) + width) % width;
    y = ((y % height) + height) % height;
    return pixels[size_t(y) * width + x];
}

void Image::Set(int x, int y, const Colour& c)
{
    x = ((x % width) + width) % width;
    y = ((y % height) + height) % height;
    pixels[size_t(y) * width + x] = c;
}

void Image::Blend(int x, int y, const Colour& c, float coverage)
{
    float t = Clamp01(c.a * coverage);
    Colour base = Get(x, y);
    Colour out = Mix(base, c, t);
    // Mix has blended the alpha as well, which would make an opaque pixel translucent under a
    // translucent layer; the larger value replaces it. Base alpha 1 with t = 0.45 stays 1.
    out.a = std::max(base.a, t);
    Set(x, y, out);
}

// x1 and y1 are exclusive, so an empty or reversed rectangle paints nothing.
void Image::FillRect(int x0, int y0, int x1, int y1, const Colour& c)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            Blend(x, y, c);
}

void Image::FillCircle(float cx, float cy, float radius, const Colour& c, float softness)
{
    int r = int(std::ceil(radius + softness));
    for (int y = int(cy) - r; y <= int(cy) + r; ++y)
        for (int x = int(cx) - r; x <= int(cx) + r; ++x)
        {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // softness is the width of the ramp centred on the edge and must not be 0. With radius
            // 10 and softness 1, coverage is 1 at distance 9.5, 0.5 at 10 and 0 at 10.5.
            float cov = Clamp01((radius - d) / softness + 0.5f);
            if (cov > 0)
                Blend(x, y, c, cov);
        }
}

void Image::Line(float x0, float y0, float x1, float y1, float thickness, const Colour& c)
{
    float len = std::hypot(x1 - x0, y1 - y0);
    // Discs are stamped about half a pixel apart. The minimum of one step avoids dividing by zero
    // for a line of no length.
    int steps = std::max(1, int(len * 2));
    for (int i = 0; i <= steps; ++i)
    {
        float t = float(i) / steps;
        FillCircle(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness * 0.5f, c, 0.75f);
    }
}

void Image::Grain(float amount, int basePeriod, int octaves, uint32_t seed)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float n = Fbm(float(x) / width, float(y) / height, basePeriod, octaves, seed);
            // Centred on 1: an amount of 0.4 gives factors from 0.8 to 1.2. Alpha is left alone.
            float f = 1.0f - amount * 0.5f + amount * n;
            Colour& p = pixels[size_t(y) * width + x];
            p.r *= f;
            p.g *= f;
            p.b *= f;
        }
}

void Image::Bevel(int x0, int y0, int x1, int y1, int w, float light, float dark)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            int dl = x - x0, dt = y - y0, dr = x1 - 1 - x, db = y1 - 1 - y;
            float f = 1.0f;
            // The left and top edges are lit, the right and bottom ones darkened, and ties go to
            // the lit side. With w = 4 and light = 0.3 the factors run 1.3, 1.225, 1.15, 1.075.
            if (std::min(dl, dt) < w && std::min(dl, dt) <= std::min(dr, db))
                f = 1.0f + light * (1.0f - float(std::min(dl, dt)) / w);
            else if (std::min(dr, db) < w)
                f = 1.0f - dark * (1.0f - float(std::min(dr, db)) / w);
            Colour p = Get(x, y);
            Set(x, y, {p.r * f, p.g * f, p.b * f, p.a});
        }
}

std::vector<uint8_t> Image::EncodePng() const
{
    std::vector<uint8_t> rgba(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        // Clamped first, as shine and grain can push a channel past 1; rounding then turns 0.5
        // into 128.
        rgba[i * 4 + 0] = uint8_t(std::lround(Clamp01(pixels[i].r) * 255));
        rgba[i * 4 + 1] = uint8_t(std::lround(Clamp01(pixels[i].g) * 255));
        rgba[i * 4 + 2] = uint8_t(std::lround(Clamp01(pixels[i].b) * 255));
        rgba[i * 4 + 3] = uint8_t(std::lround(Clamp01(pixels[i].a) * 255));
    }
    return EncodeRgba(width, height, rgba.data());
}

bool Image::SavePng(const std::string& path) const
{
    std::vector<uint8_t> data = EncodePng();
    // Binary mode matters: text mode on Windows would alter the newline bytes in the data.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered data may fail to reach the disk there.
    return (std::fclose(f) == 0) && ok;
}

// The caller's buffer must hold width * height * 4 bytes without padding between rows.
bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba)
{
    std::vector<uint8_t> data = EncodeRgba(width, height, rgba);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return (std::fclose(f) == 0) && ok;
}

} // namespace mediagen
