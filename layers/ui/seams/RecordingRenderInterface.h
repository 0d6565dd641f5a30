// A render interface that draws nothing and records what the library asked of it.
#pragma once

#include "ui/Core.h"

#include <map>
#include <string>
#include <vector>

namespace ui
{
class RecordingRenderInterface : public RenderInterface
{
public:
    struct Geometry
    {
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        TextureHandle texture;
    };

    void RenderGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices, TextureHandle texture,
                        const Vector2f& translation) override;
    CompiledGeometryHandle CompileGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices,
                                           TextureHandle texture) override;
    void RenderCompiledGeometry(CompiledGeometryHandle geometry, const Vector2f& translation) override;
    void ReleaseCompiledGeometry(CompiledGeometryHandle geometry) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    bool LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source) override;
    bool GenerateTexture(TextureHandle& texture, const unsigned char* source, const Vector2i& dimensions) override;
    void ReleaseTexture(TextureHandle texture) override;

    // Names LoadTexture knows, with their sizes (render targets, test images).
    std::map<std::string, Vector2i> knownTextures;
    std::vector<std::string> calls;          // one line per call, when recordCalls is set
    bool recordCalls = false;
    int generatedTextures = 0;
    int loadedTextures = 0;
    int releasedTextures = 0;
    int compiled = 0;
    int released = 0;
    int drawCalls = 0;                       // per frame: compiled and immediate draws
    std::map<CompiledGeometryHandle, Geometry> geometry;   // live compiled geometry
    std::vector<Geometry> immediate;         // immediate draws since the last Clear
    void ClearFrame();

private:
    CompiledGeometryHandle next = 1;
    TextureHandle nextTexture = 1;
};
}
