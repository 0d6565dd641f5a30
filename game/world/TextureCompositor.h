// TextureCompositor.h: runs a chain of compositors over a texture off screen and keeps the result.
#pragma once

#include <OgreSingleton.h>
#include <OgreTexture.h>

#include <string>
#include <vector>

namespace Ogre
{
class SceneManager;
class Viewport;
}

// Draws a source texture into its own render target through the compositors "RenderQuad" and the
// added passes, then copies the target into a new texture. One process-wide instance, owned by the
// light baker; its engine objects stay with the engine.
class CTextureCompositor : public Ogre::Singleton<CTextureCompositor>
{
public:
    CTextureCompositor(int width, int height);
    ~CTextureCompositor();

    // Adds a compositor at the end of the chain (enabled only while compositing).
    void AddPass(const std::string& compositorName);
    // The source drawn through every pass, copied into a new texture "CompositedTexture-N"; its name,
    // or an empty name when there is no render target.
    std::string Composite(const std::string& sourceName);
    const std::vector<std::string>& GetPasses() const { return passes; }

private:
    std::vector<std::string> passes;
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::TexturePtr target;
    Ogre::Viewport* viewport = nullptr;
};
