// A software rasteriser: textured, blended, scissored triangles into an RGBA picture, saved
// as PNG. It blends as the engine is asked to (source alpha, one minus source alpha on all
// four channels) and samples bilinearly with clamped edges.
#pragma once

#include "ui/Core.h"

#include <map>
#include <string>
#include <vector>

namespace ui
{
class SoftwareRenderInterface : public RenderInterface
{
public:
    SoftwareRenderInterface(int width, int height);

    void Clear(Colourb colour);
    void RenderGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices, TextureHandle texture,
                        const Vector2f& translation) override;
    CompiledGeometryHandle CompileGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices,
                                           TextureHandle texture) override;
    void RenderCompiledGeometry(CompiledGeometryHandle geometry, const Vector2f& translation) override;
    void ReleaseCompiledGeometry(CompiledGeometryHandle geometry) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    // Files are read as PNG from the base directory; named pictures added first win.
    bool LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source) override;
    bool GenerateTexture(TextureHandle& texture, const unsigned char* source, const Vector2i& dimensions) override;
    void ReleaseTexture(TextureHandle texture) override;

    void AddNamedTexture(const std::string& name, int width, int height, const std::vector<unsigned char>& rgba);
    bool SavePNG(const std::string& path) const;
    // One pixel as red, green, blue, alpha.
    Colourb Pixel(int x, int y) const;
    int Width() const { return width; }
    int Height() const { return height; }
    std::string baseDirectory;
    int drawCalls = 0;

private:
    struct Image
    {
        int width = 0, height = 0;
        std::vector<unsigned char> rgba;
    };
    struct Geometry
    {
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        TextureHandle texture;
    };
    void Triangle(const Vertex& a, const Vertex& b, const Vertex& c, const Image* image, const Vector2f& t);
    int width, height;
    std::vector<float> pixels;   // 4 floats per pixel, 0..1
    bool scissor = false;
    int scissorX = 0, scissorY = 0, scissorW = 0, scissorH = 0;
    std::map<TextureHandle, Image> textures;
    std::map<std::string, Image> named;
    std::map<CompiledGeometryHandle, Geometry> compiled;
    TextureHandle nextTexture = 1;
    CompiledGeometryHandle nextGeometry = 1;
};
}
