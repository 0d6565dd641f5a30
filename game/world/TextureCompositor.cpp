// TextureCompositor.cpp: compositor chains over textures for the light baker.
#include "world/TextureCompositor.h"

#include <OgreCamera.h>
#include <OgreCompositorManager.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

// Renders a texture through a chain of Ogre compositors into one shared off-screen target and
// hands back a copy under a new name. The constructor sets up the target and its viewport, AddPass
// extends the chain, and Composite switches the chain on, draws once, copies the result and
// switches the added passes off. Passes therefore have to be added before the Composite call that
// should use them, and they run in the order they were added.
template<> CTextureCompositor* Ogre::Singleton<CTextureCompositor>::msSingleton = nullptr;

namespace
{
const char* const kName = "TextureCompositor";
const char* const kQuadCompositor = "RenderQuad";
const char* const kQuadMaterial = "TextureCompositor/RenderQuad";
// Counter of composited textures; one per process, never reset.
unsigned compositedCounter = 0;
}

CTextureCompositor::CTextureCompositor(int width, int height)
{
    Ogre::Root& root = Ogre::Root::getSingleton();
    // Scene manager and target are looked up by name first, because they outlive this object and
    // creating a second one under the same name would fail. When the target already exists, width
    // and height have no effect.
    sceneManager = root.hasSceneManager(kName)
                       ? root.getSceneManager(kName)
                       : root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, kName);
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    target = textures.getByName(kName, Ogre::RGN_DEFAULT);
    if (!target)
        target = textures.createManual(kName, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, width, height, 0,
                                       Ogre::PF_A8R8G8B8, Ogre::TU_RENDERTARGET);
    Ogre::RenderTarget* renderTarget = target->getBuffer() ? target->getBuffer()->getRenderTarget() : nullptr;
    // Without a render target the viewport stays null, which AddPass and Composite both test.
    if (!renderTarget)
        return;
    Ogre::Camera* camera =
        sceneManager->hasCamera("Camera") ? sceneManager->getCamera("Camera") : sceneManager->createCamera("Camera");
    viewport = renderTarget->getNumViewports() ? renderTarget->getViewport(0) : renderTarget->addViewport(camera);
    viewport->setOverlaysEnabled(false);
    viewport->setClearEveryFrame(false);
    Ogre::CompositorManager::getSingleton().addCompositor(viewport, kQuadCompositor);
    // With automatic updates off, the target is drawn only by the explicit update in Composite and
    // not with every frame.
    renderTarget->setAutoUpdated(false);
}

CTextureCompositor::~CTextureCompositor()
{
    passes.clear();
}

// Ogre adds a compositor disabled, so a new pass stays idle until Composite enables it.
void CTextureCompositor::AddPass(const std::string& compositorName)
{
    if (viewport)
        Ogre::CompositorManager::getSingleton().addCompositor(viewport, compositorName);
    passes.push_back(compositorName);
}

std::string CTextureCompositor::Composite(const std::string& sourceName)
{
    if (!viewport)
        return std::string();
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    Ogre::MaterialPtr quad = Ogre::MaterialManager::getSingleton().getByName(kQuadMaterial);
    Ogre::TexturePtr source = textures.getByName(sourceName, Ogre::RGN_DEFAULT);
    if (quad && source && quad->getNumTechniques() && quad->getTechnique(0)->getNumPasses() &&
        quad->getTechnique(0)->getPass(0)->getNumTextureUnitStates())
        quad->getTechnique(0)->getPass(0)->getTextureUnitState(0)->setTexture(source);
    Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
    compositors.setCompositorEnabled(viewport, kQuadCompositor, true);
    for (const std::string& pass : passes)
        compositors.setCompositorEnabled(viewport, pass, true);
    viewport->getTarget()->update();

    // The counter is raised first, so names start at 1, and as it never restarts, a later
    // compositor object does not reuse a name.
    const std::string name = "CompositedTexture-" + std::to_string(++compositedCounter);
    Ogre::TexturePtr copy =
        textures.createManual(name, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, target->getWidth(), target->getHeight(), 0,
                              target->getFormat(), Ogre::TU_STATIC);
    // The copy is needed because the next call draws over the same target.
    target->copyToTexture(copy);
    for (const std::string& pass : passes)
        compositors.setCompositorEnabled(viewport, pass, false);
    return name;
}
