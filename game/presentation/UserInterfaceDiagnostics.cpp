// The diagnostic overlays: memory usage, network statistics and the network graph.
#include "presentation/UserInterface.h"

#include "app/Game.h"

#include <OgreMeshManager.h>
#include <OgreOverlay.h>
#include <OgreOverlayElement.h>
#include <OgreOverlayManager.h>
#include <OgreRenderWindow.h>
#include <OgreTextureManager.h>

namespace
{
// Shows or hides the overlay; nothing when it is not defined.
void ShowOverlay(const char* name, bool show)
{
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    Ogre::Overlay* overlay = overlays ? overlays->getByName(name) : nullptr;
    if (!overlay)
        return;
    if (show)
        overlay->show();
    else
        overlay->hide();
}

void SetCaption(const char* element, const std::string& caption)
{
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (overlays && overlays->hasOverlayElement(element))
        overlays->getOverlayElement(element)->setCaption(caption);
}

std::string Kilobytes(size_t bytes)
{
    return std::to_string(bytes >> 10) + "kb";
}
}

void CUserInterface::ShowMemoryUsage(bool show)
{
    if (show == memoryUsageShown)
        return;
    memoryUsageShown = show;
    ShowOverlay("MemoryUsage", show);
}

void CUserInterface::ShowNetStats(bool show)
{
    if (show == netStatsShown)
        return;
    netStatsShown = show;
    ShowOverlay("NetStats", show);
}

void CUserInterface::ShowNetGraph(bool show)
{
    if (show == netGraphShown)
        return;
    netGraphShown = show;
    ShowOverlay("NetGraph", show);
}

void CUserInterface::UpdateDiagnostics()
{
    if (!memoryUsageShown)
        return;
    const Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
    const Ogre::MeshManager* meshes = Ogre::MeshManager::getSingletonPtr();
    const CGame* game = CGame::getSingletonPtr();
    SetCaption("MemoryUsage/Texture", "Texture usage: " + Kilobytes(textures ? textures->getMemoryUsage() : 0));
    SetCaption("MemoryUsage/Mesh", "Mesh usage: " + Kilobytes(meshes ? meshes->getMemoryUsage() : 0));
    const size_t batches = game && game->renderWindow ? game->renderWindow->getStatistics().batchCount : 0;
    SetCaption("MemoryUsage/BatchCount", "Batch count: " + std::to_string(batches));
}
