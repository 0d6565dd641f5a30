// The software rasteriser.
#include "SoftwareRenderInterface.h"

#include "CImg.h"

#include <algorithm>
#include <cmath>

namespace ui
{
// Draws indexed triangles into a float RGBA picture that is at least 1 by 1 and starts as
// transparent black. Compiled geometry is stored and later goes through RenderGeometry, which
// finds the texture and passes each index triple to Triangle. That clips to the picture and
// scissor, samples the texture and blends over what is already there, so the order of draws
// matters. Loaded and generated textures share one map and one handle counter. Pixel converts the
// floats back to bytes, and SavePNG reads through it.
SoftwareRenderInterface::SoftwareRenderInterface(int w, int h)
    : width(std::max(1, w)), height(std::max(1, h)), pixels((size_t)width * height * 4, 0.0f)
{
}

// Overwrites the whole picture whatever the scissor is. The scissor state, textures, compiled
// geometry and drawCalls are kept.
void SoftwareRenderInterface::Clear(Colourb c)
{
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i] = c.red / 255.0f;
        pixels[i + 1] = c.green / 255.0f;
        pixels[i + 2] = c.blue / 255.0f;
        pixels[i + 3] = c.alpha / 255.0f;
    }
}

void SoftwareRenderInterface::RenderGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices,
                                             TextureHandle texture, const Vector2f& translation)
{
    ++drawCalls;
    auto found = textures.find(texture);
    // An unknown or released handle gives null, and the triangles are then filled with vertex
    // colour alone.
    const Image* image = found == textures.end() ? nullptr : &found->second;
    // Leftover indices that make no full triple are ignored: 7 indices give 2 triangles.
    for (int i = 0; i + 2 < numIndices; i += 3)
    {
        const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // One index out of range drops its own triangle only; the rest are still drawn.
        if (a < 0 || b < 0 || c < 0 || a >= numVertices || b >= numVertices || c >= numVertices)
            continue;
        Triangle(vertices[a], vertices[b], vertices[c], image, translation);
    }
}

CompiledGeometryHandle SoftwareRenderInterface::CompileGeometry(Vertex* vertices, int numVertices, int* indices,
                                                                int numIndices, TextureHandle texture)
{
    const CompiledGeometryHandle handle = nextGeometry++;
    compiled[handle] = Geometry{std::vector<Vertex>(vertices, vertices + numVertices),
                                std::vector<int>(indices, indices + numIndices), texture};
    return handle;
}

void SoftwareRenderInterface::RenderCompiledGeometry(CompiledGeometryHandle handle, const Vector2f& translation)
{
    auto found = compiled.find(handle);
    if (found == compiled.end())
        return;
    Geometry& g = found->second;
    // The texture is looked up again at each draw, so geometry whose texture was released after
    // compiling is drawn untextured. This path also counts in drawCalls.
    RenderGeometry(g.vertices.data(), (int)g.vertices.size(), g.indices.data(), (int)g.indices.size(), g.texture,
                   translation);
}

void SoftwareRenderInterface::ReleaseCompiledGeometry(CompiledGeometryHandle handle)
{
    compiled.erase(handle);
}

void SoftwareRenderInterface::EnableScissorRegion(bool enable)
{
    scissor = enable;
}

void SoftwareRenderInterface::SetScissorRegion(int x, int y, int w, int h)
{
    // Setting a region switches clipping on as well, so drawing unclipped afterwards needs
    // EnableScissorRegion(false).
    scissor = true;
    scissorX = x;
    scissorY = y;
    scissorW = w;
    scissorH = h;
}

bool SoftwareRenderInterface::LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source)
{
    const std::string name = source.CString();
    Image image;
    auto found = named.find(name);
    // The named picture is copied, so releasing the handle leaves it available for later loads.
    if (found != named.end())
        image = found->second;
    else
    {
        if (name.empty() || name.find("..") != std::string::npos)
            return false;
        const std::string path = (baseDirectory.empty() || name[0] == '/') ? name : baseDirectory + "/" + name;
        try
        {
            cimg_library::CImg<unsigned char> picture;
            picture.load_png(path.c_str());
            image.width = picture.width();
            image.height = picture.height();
            image.rgba.resize((size_t)image.width * image.height * 4);
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        // A one-channel value of 90 becomes 90, 90, 90, 255: grey is repeated and
                        // a missing alpha is opaque.
                        unsigned char v = 255;
                        if (c < picture.spectrum())
                            v = picture(x, y, 0, c);
                        else if (c < 3 && picture.spectrum() > 0)
                            v = picture(x, y, 0, 0);
                        image.rgba[((size_t)y * image.width + x) * 4 + c] = v;
                    }
        }
        catch (const cimg_library::CImgException&)
        {
            return false;
        }
    }
    // Reached only on success, so a failed load uses up no handle and leaves both outputs
    // untouched.
    texture = nextTexture++;
    dimensions = Vector2i{image.width, image.height};
    textures[texture] = std::move(image);
    return true;
}

bool SoftwareRenderInterface::GenerateTexture(TextureHandle& texture, const unsigned char* source,
                                              const Vector2i& dimensions)
{
    if (dimensions.x <= 0 || dimensions.y <= 0)
        return false;
    Image image;
    image.width = dimensions.x;
    image.height = dimensions.y;
    // The source must hold width * height * 4 bytes in tightly packed rows; 16 by 8 needs 512.
    image.rgba.assign(source, source + (size_t)dimensions.x * dimensions.y * 4);
    texture = nextTexture++;
    textures[texture] = std::move(image);
    return true;
}

void SoftwareRenderInterface::ReleaseTexture(TextureHandle texture)
{
    textures.erase(texture);
}

void SoftwareRenderInterface::AddNamedTexture(const std::string& name, int w, int h,
                                              const std::vector<unsigned char>& rgba)
{
    // Replaces an earlier picture of the same name, while textures already loaded keep their own
    // copy. The size of rgba is not checked, and Sample relies on 4 bytes per pixel.
    named[name] = Image{w, h, rgba};
}

namespace
{
float Edge(float ax, float ay, float bx, float by, float px, float py)
{
    // Twice the signed area of the triangle a, b, p: zero on the line, with the sign telling the
    // side. Points (0,0), (4,0), (0,4) give 16, and swapping the last two gives -16.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

void Sample(const std::vector<unsigned char>& rgba, int w, int h, float u, float v, float out[4])
{
    // Texel centres at half-integers; edges clamp.
    const float x = u * w - 0.5f, y = v * h - 0.5f;
    // Floor is needed because x can be negative. With u = 0, x is -0.5, x0 is -1 and fx is 0.5,
    // and both neighbours clamp to texel 0. A plain cast would give x0 = 0 and a negative weight.
    const int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int xi, int yi, int c) {
        xi = std::max(0, std::min(w - 1, xi));
        yi = std::max(0, std::min(h - 1, yi));
        return rgba[((size_t)yi * w + xi) * 4 + c] / 255.0f;
    };
    for (int c = 0; c < 4; ++c)
        out[c] = (at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx) * (1 - fy) +
                 (at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx) * fy;
}
}

// Tests each pixel centre in the clipped bounding box against the three edges, then reuses the
// edge values as weights for colour and texture coordinates. Both windings are drawn.
void SoftwareRenderInterface::Triangle(const Vertex& a, const Vertex& b, const Vertex& c, const Image* image,
                                       const Vector2f& t)
{
    const float ax = a.position.x + t.x, ay = a.position.y + t.y;
    const float bx = b.position.x + t.x, by = b.position.y + t.y;
    const float cx = c.position.x + t.x, cy = c.position.y + t.y;
    float area = Edge(ax, ay, bx, by, cx, cy);
    // A zero area would divide by zero in the weights below, and infinite or NaN coordinates must
    // not reach the conversions to int.
    if (area == 0 || !std::isfinite(area))
        return;
    int minX = (int)std::floor(std::min({ax, bx, cx})), maxX = (int)std::ceil(std::max({ax, bx, cx}));
    int minY = (int)std::floor(std::min({ay, by, cy})), maxY = (int)std::ceil(std::max({ay, by, cy}));
    int clipX0 = 0, clipY0 = 0, clipX1 = width, clipY1 = height;
    if (scissor)
    {
        // The upper bounds are exclusive. On a picture 100 wide, scissorX -10 with scissorW 30
        // leaves columns 0 to 19; a zero width leaves none.
        clipX0 = std::max(0, scissorX);
        clipY0 = std::max(0, scissorY);
        clipX1 = std::min(width, scissorX + scissorW);
        clipY1 = std::min(height, scissorY + scissorH);
    }
    minX = std::max(minX, clipX0);
    minY = std::max(minY, clipY0);
    maxX = std::min(maxX, clipX1);
    maxY = std::min(maxY, clipY1);
    // Multiplying by the sign makes inside values positive for either winding.
    const float sign = area > 0 ? 1.0f : -1.0f;
    area *= sign;
    // Top-left rule: a pixel centre on a shared edge belongs to one triangle only.
    auto topLeft = [&](float x0, float y0, float x1, float y1) {
        // Triangles on opposite sides of a shared edge run along it in opposite directions, so
        // this holds for just one of them. Otherwise a translucent seam would be blended twice or
        // left open.
        const float dy = (y1 - y0) * sign, dx = (x1 - x0) * sign;
        return (dy == 0 && dx < 0) || dy > 0;
    };
    const bool tlA = topLeft(bx, by, cx, cy), tlB = topLeft(cx, cy, ax, ay), tlC = topLeft(ax, ay, bx, by);
    for (int py = minY; py < maxY; ++py)
        for (int px = minX; px < maxX; ++px)
        {
            const float fx = px + 0.5f, fy = py + 0.5f;
            // Each weight comes from the edge opposite its vertex, and together they add up to the
            // area. For (0,0), (4,0), (0,4) and centre (0.5,0.5) they are 12, 2 and 2 out of 16,
            // so vertex a contributes 0.75.
            const float wa = Edge(bx, by, cx, cy, fx, fy) * sign;
            const float wb = Edge(cx, cy, ax, ay, fx, fy) * sign;
            const float wc = Edge(ax, ay, bx, by, fx, fy) * sign;
            if (wa < 0 || wb < 0 || wc < 0 || (wa == 0 && !tlA) || (wb == 0 && !tlB) || (wc == 0 && !tlC))
                continue;
            const float la = wa / area, lb = wb / area, lc = wc / area;
            float src[4] = {
                (a.colour.red * la + b.colour.red * lb + c.colour.red * lc) / 255.0f,
                (a.colour.green * la + b.colour.green * lb + c.colour.green * lc) / 255.0f,
                (a.colour.blue * la + b.colour.blue * lb + c.colour.blue * lc) / 255.0f,
                (a.colour.alpha * la + b.colour.alpha * lb + c.colour.alpha * lc) / 255.0f};
            if (image && image->width > 0)
            {
                const float u = a.texCoord.x * la + b.texCoord.x * lb + c.texCoord.x * lc;
                const float v = a.texCoord.y * la + b.texCoord.y * lb + c.texCoord.y * lc;
                float texel[4];
                Sample(image->rgba, image->width, image->height, u, v, texel);
                for (int k = 0; k < 4; ++k)
                    src[k] *= texel[k];
            }
            // Nothing with zero alpha is written, as the engine's alpha rejection does.
            if (src[3] <= 0)
                continue;
            float* dst = &pixels[((size_t)py * width + px) * 4];
            const float alpha = src[3];
            // Alpha is blended by the same formula as colour: 0.5 over an opaque pixel stores 0.25
            // + 0.5 = 0.75.
            for (int k = 0; k < 4; ++k)
                dst[k] = src[k] * alpha + dst[k] * (1 - alpha);
        }
}

Colourb SoftwareRenderInterface::Pixel(int x, int y) const
{
    // Coordinates outside the picture read as transparent black, just like an untouched pixel of a
    // new picture.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return Colourb{0, 0, 0, 0};
    const float* p = &pixels[((size_t)y * width + x) * 4];
    // Clamps before scaling, then rounds to nearest: 0.5 becomes 127.5 and so 128.
    auto byte = [](float v) { return (unsigned char)std::lround(std::max(0.0f, std::min(1.0f, v)) * 255); };
    return Colourb{byte(p[0]), byte(p[1]), byte(p[2]), byte(p[3])};
}

bool SoftwareRenderInterface::SavePNG(const std::string& path) const
{
    // A window shows colour only: the picture is saved without the blended alpha channel.
    cimg_library::CImg<unsigned char> picture(width, height, 1, 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Colourb c = Pixel(x, y);
            picture(x, y, 0, 0) = c.red;
            picture(x, y, 0, 1) = c.green;
            picture(x, y, 0, 2) = c.blue;
        }
    try
    {
        picture.save_png(path.c_str());
    }
    catch (const cimg_library::CImgException&)
    {
        return false;
    }
    return true;
}
}
