// The diagnostic overlays: memory usage, network statistics and the network graph.
#include "presentation/UserInterface.h"

#include "app/Game.h"
#include "presentation/OverlayElements.h"

#include <OgreMeshManager.h>
#include <OgreRenderWindow.h>
#include <OgreTextureManager.h>

namespace
{
// The shift drops the remainder, so 2047 bytes read as 1kb and anything under 1024 as 0kb.
std::string Kilobytes(size_t bytes)
{
    return std::to_string(bytes >> 10) + "kb";
}
}

void CUserInterface::ShowMemoryUsage(bool show)
{
    // A repeated request returns here, so the overlay is switched only when the flag changes.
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
    // The flag records what was asked, even if no such overlay exists.
    netGraphShown = show;
    ShowOverlay("NetGraph", show);
}

void CUserInterface::UpdateDiagnostics()
{
    // While hidden, the captions keep their last text; the two net overlays get none here.
    if (!memoryUsageShown)
        return;
    const Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
    const Ogre::MeshManager* meshes = Ogre::MeshManager::getSingletonPtr();
    const CGame* game = CGame::getSingletonPtr();
    SetOverlayCaption("MemoryUsage/Texture", "Texture usage: " + Kilobytes(textures ? textures->getMemoryUsage() : 0));
    SetOverlayCaption("MemoryUsage/Mesh", "Mesh usage: " + Kilobytes(meshes ? meshes->getMemoryUsage() : 0));
    // Without a game or a window, as in a headless run, the count is 0 and the caption is still
    // written.
    const size_t batches = game && game->renderWindow ? game->renderWindow->getStatistics().batchCount : 0;
    SetOverlayCaption("MemoryUsage/BatchCount", "Batch count: " + std::to_string(batches));
}
