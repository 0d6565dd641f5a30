// The library's process state: interfaces, start and shutdown, contexts, textures, logging.
#include "Font.h"
#include "Internal.h"

#include <cstdarg>
#include <fstream>
#include <cstdio>
#include <map>

namespace ui
{
namespace
{
// The three host pointers are borrowed. Their setters only store them, and Shutdown neither
// deletes nor clears them, so a host must outlive its use here.
RenderInterface* renderInterface = nullptr;
SystemInterface* systemInterface = nullptr;
ScriptHost* scriptHost = nullptr;
bool initialised = false;
// Keyed by exact name. Shutdown deletes whatever is still registered.
std::map<std::string, Context*> contexts;
std::map<std::string, ElementInstancer> instancers;
// A failed load stays here as an entry with valid false, so the same source is not tried again
// until ReleaseTextures empties the map.
std::map<std::string, detail::Texture> textures;
}

RenderInterface::~RenderInterface() {}

CompiledGeometryHandle RenderInterface::CompileGeometry(Vertex*, int, int*, int, TextureHandle)
{
    return 0;
}

void RenderInterface::RenderCompiledGeometry(CompiledGeometryHandle, const Vector2f&) {}
void RenderInterface::ReleaseCompiledGeometry(CompiledGeometryHandle) {}

bool RenderInterface::LoadTexture(TextureHandle&, Vector2i&, const String&)
{
    return false;
}

bool RenderInterface::GenerateTexture(TextureHandle&, const unsigned char*, const Vector2i&)
{
    return false;
}

void RenderInterface::ReleaseTexture(TextureHandle) {}

float RenderInterface::GetHorizontalTexelOffset()
{
    return 0;
}

float RenderInterface::GetVerticalTexelOffset()
{
    return 0;
}

SystemInterface::~SystemInterface() {}

int SystemInterface::TranslateString(String& translated, const String& input)
{
    translated = input;
    return 0;
}

bool SystemInterface::LogMessage(LogType, const String& message)
{
    // No newline is added because Log has already appended one.
    fputs(message.CString(), stderr);
    return true;
}

ScriptHost::~ScriptHost() {}
void ScriptHost::OnDocumentDestroy(ElementDocument*) {}
void ScriptHost::OnContextUpdate(Context*) {}

void SetRenderInterface(RenderInterface* r)
{
    renderInterface = r;
}

RenderInterface* GetRenderInterface()
{
    return renderInterface;
}

void SetSystemInterface(SystemInterface* s)
{
    systemInterface = s;
}

SystemInterface* GetSystemInterface()
{
    return systemInterface;
}

void SetScriptHost(ScriptHost* host)
{
    scriptHost = host;
}

ScriptHost* GetScriptHost()
{
    return scriptHost;
}

bool Initialise()
{
    if (!renderInterface || !systemInterface)
    {
        fputs("The UI library needs a render and a system interface before it starts.\n", stderr);
        return false;
    }
    initialised = true;
    return true;
}

void Shutdown()
{
    // Contexts release their documents silently.
    while (!contexts.empty())
    {
        // The entry leaves the map before the context is deleted. ForgetContext, run during the
        // release, then finds nothing to erase, and the loop starts again from begin() instead of
        // holding an iterator across the delete.
        Context* context = contexts.begin()->second;
        contexts.erase(contexts.begin());
        delete context;
    }
    // Fonts and textures go after the contexts, whose documents hold batches that refer to texture
    // handles. ReleaseTextures still needs the render interface at this point.
    detail::ShutdownFonts();
    detail::ReleaseTextures();
    instancers.clear();
    initialised = false;
}

bool IsInitialised()
{
    return initialised;
}

bool LoadFontFace(const String& fileName)
{
    if (!initialised)
        return false;
    return detail::LoadFontFace(fileName.CString());
}

Context* CreateContext(const String& name, const Vector2i& dimensions)
{
    // A name already in use gives null; the existing context is neither replaced nor returned.
    if (!initialised || contexts.count(name.CString()))
        return nullptr;
    Context* context = new Context(name, dimensions);
    contexts[name.CString()] = context;
    return context;
}

Context* GetContext(const String& name)
{
    auto found = contexts.find(name.CString());
    return found == contexts.end() ? nullptr : found->second;
}

void RegisterElementInstancer(const String& tag, ElementInstancer instancer)
{
    // Stored in lower case because the markup builder lowers tags before it calls CreateElement.
    // Registering a tag again replaces its instancer.
    instancers[detail::Lower(tag.CString())] = instancer;
}

void Log(LogType type, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // A long message is cut to 1021 characters. The line break is added to the string afterwards,
    // so a cut message still ends its line.
    vsnprintf(buffer, sizeof buffer - 2, format, args);
    va_end(args);
    std::string text = buffer;
    text += "\n";
    if (systemInterface)
        systemInterface->LogMessage(type, text.c_str());
    else
        fputs(text.c_str(), stderr);
}

namespace detail
{
bool ReadFileCapped(const std::string& path, size_t maxBytes, const char* what, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        Log(LT_ERROR, "%s %s could not be opened.", what, path.c_str());
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The size is checked before any memory is reserved. A failed seek reports -1 and is refused
    // here too.
    if (size < 0 || (unsigned long long)size > maxBytes)
    {
        Log(LT_ERROR, "%s %s is larger than %zu bytes: refused.", what, path.c_str(), maxBytes);
        return false;
    }
    in.seekg(0);
    text.resize((size_t)size);
    in.read(&text[0], size);
    // A short read sets the stream's fail state and returns false, though text has been resized by
    // then. An empty file counts as success.
    return (bool)in || size == 0;
}

// Contexts remove themselves from the registry when released.
void ForgetContext(Context* context)
{
    for (auto it = contexts.begin(); it != contexts.end(); ++it)
        if (it->second == context)
        {
            contexts.erase(it);
            return;
        }
}

Element* CreateElement(const std::string& tag)
{
    // An instancer may decline by returning null, and the tag then becomes a plain Element. The
    // caller receives a reference that it must release.
    auto found = instancers.find(tag);
    if (found != instancers.end())
        if (Element* e = found->second(tag.c_str()))
            return e;
    return new Element(tag.c_str());
}

const Texture& GetTexture(const std::string& source)
{
    auto found = textures.find(source);
    if (found != textures.end())
        return found->second;
    // The entry is made before loading so that failures are remembered too. Map nodes do not move,
    // so the returned reference holds until ReleaseTextures.
    Texture& texture = textures[source];
    if (renderInterface && !source.empty())
    {
        texture.valid = renderInterface->LoadTexture(texture.handle, texture.size, source.c_str());
        if (!texture.valid)
        {
            // The host may have written a handle before it failed.
            texture.handle = 0;
            Log(LT_WARNING, "Image %s could not be loaded.", source.c_str());
        }
    }
    return texture;
}

void ReleaseTextures()
{
    for (auto& t : textures)
        if (t.second.valid && renderInterface)
            renderInterface->ReleaseTexture(t.second.handle);
    textures.clear();
}
}
}
