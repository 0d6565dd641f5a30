// The recording render interface.
#include "RecordingRenderInterface.h"

#include <cstdio>

namespace ui
{
namespace
{
// Stands in for a renderer by counting requests and keeping copies of the geometry, without
// drawing. Compiled geometry stays in a map from its compile call until its release, while
// immediate draws pile up in a list until ClearFrame. With recordCalls set, most calls also add a
// line of text built by Format. Texture loads succeed only for names entered in knownTextures
// beforehand.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters plus the terminator, so a long texture name may be
    // recorded incomplete.
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}
}

void RecordingRenderInterface::RenderGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices,
                                              TextureHandle texture, const Vector2f& translation)
{
    ++drawCalls;
    // The arrays are copied, so the record outlives the caller's buffers. The translation is not
    // kept here, only in the call line.
    immediate.push_back(Geometry{std::vector<Vertex>(vertices, vertices + numVertices),
                                 std::vector<int>(indices, indices + numIndices), texture});
    if (recordCalls)
        calls.push_back(Format("RenderGeometry %d %d %lu %g %g", numVertices, numIndices, (unsigned long)texture,
                               translation.x, translation.y));
}

CompiledGeometryHandle RecordingRenderInterface::CompileGeometry(Vertex* vertices, int numVertices, int* indices,
                                                                 int numIndices, TextureHandle texture)
{
    ++compiled;
    // Handles count up from 1 and are not reused after a release.
    const CompiledGeometryHandle handle = next++;
    geometry[handle] = Geometry{std::vector<Vertex>(vertices, vertices + numVertices),
                                std::vector<int>(indices, indices + numIndices), texture};
    if (recordCalls)
        calls.push_back(Format("CompileGeometry %d %d %lu", numVertices, numIndices, (unsigned long)texture));
    return handle;
}

void RecordingRenderInterface::RenderCompiledGeometry(CompiledGeometryHandle handle, const Vector2f& translation)
{
    // The handle is not looked up, so drawing a released one still counts.
    ++drawCalls;
    if (recordCalls)
        calls.push_back(Format("RenderCompiledGeometry %lu %g %g", (unsigned long)handle, translation.x, translation.y));
}

void RecordingRenderInterface::ReleaseCompiledGeometry(CompiledGeometryHandle handle)
{
    ++released;
    geometry.erase(handle);
    if (recordCalls)
        calls.push_back(Format("ReleaseCompiledGeometry %lu", (unsigned long)handle));
}

void RecordingRenderInterface::EnableScissorRegion(bool enable)
{
    if (recordCalls)
        calls.push_back(Format("EnableScissorRegion %d", enable ? 1 : 0));
}

void RecordingRenderInterface::SetScissorRegion(int x, int y, int width, int height)
{
    if (recordCalls)
        calls.push_back(Format("SetScissorRegion %d %d %d %d", x, y, width, height));
}

bool RecordingRenderInterface::LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source)
{
    // Recorded before the lookup, so failed loads appear too.
    if (recordCalls)
        calls.push_back(Format("LoadTexture %s", source.CString()));
    auto found = knownTextures.find(source.CString());
    if (found == knownTextures.end())
        return false;
    ++loadedTextures;
    // Loaded and generated textures share this counter, so their handles never collide.
    texture = nextTexture++;
    dimensions = found->second;
    return true;
}

bool RecordingRenderInterface::GenerateTexture(TextureHandle& texture, const unsigned char*, const Vector2i& dimensions)
{
    ++generatedTextures;
    texture = nextTexture++;
    if (recordCalls)
        calls.push_back(Format("GenerateTexture %d %d", dimensions.x, dimensions.y));
    return true;
}

void RecordingRenderInterface::ReleaseTexture(TextureHandle)
{
    ++releasedTextures;
}

void RecordingRenderInterface::ClearFrame()
{
    // Only per-frame records are reset. Live geometry, the texture and compile totals and the
    // handle counters carry on, since handles stay in use across frames.
    drawCalls = 0;
    immediate.clear();
    calls.clear();
}
}
