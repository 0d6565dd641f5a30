// The client's pace between frames: no faster than the display shows, rarely when nobody looks,
// and no render of a screen that would not change.
#include "app/Game.h"

#include "app/WindowSystem.h"
#include "presentation/Input.h"
#include "presentation/RocketInterface.h"
#include "presentation/ScreenStamp.h"

#include <OgreCamera.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>
#include <OgreLight.h>
#include <OgreRenderWindow.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>

#include <chrono>
#include <thread>

namespace
{
// Used when the display does not say its refresh rate.
const float kDefaultRefreshRate = 60.0f;
// Frames per second of a window that is hidden or has lost the focus; the physics steps of a
// frame (at most 8 of 15 ms) still cover the time between two.
const float kBackgroundFrameRate = 10.0f;

// An overlay element as drawn: place, size, caption, colour and material, then its children.
void StampOverlayElement(ScreenStamp& stamp, Ogre::OverlayElement* element)
{
    stamp.Value(element->isVisible());
    if (!element->isVisible())
        return;
    stamp.Text(element->getName());
    const float box[4] = {element->_getDerivedLeft(), element->_getDerivedTop(), element->getWidth(),
                          element->getHeight()};
    stamp.Value(box);
    stamp.Text(element->getCaption().asUTF8());
    stamp.Value(element->getColour());
    stamp.Text(element->getMaterialName());
    if (element->isContainer())
        for (const auto& child : static_cast<Ogre::OverlayContainer*>(element)->getChildren())
            StampOverlayElement(stamp, child.second);
}

void StampOverlays(ScreenStamp& stamp)
{
    Ogre::OverlayManager* overlays = Ogre::OverlayManager::getSingletonPtr();
    if (!overlays)
        return;
    for (Ogre::OverlayManager::OverlayMapIterator it = overlays->getOverlayIterator(); it.hasMoreElements();)
    {
        Ogre::Overlay* overlay = it.getNext();
        if (!overlay->isVisible())
            continue;
        stamp.Text(overlay->getName());
        const float placement[6] = {overlay->getScrollX(), overlay->getScrollY(), overlay->getScaleX(),
                                    overlay->getScaleY(), overlay->getRotate().valueRadians(),
                                    float(overlay->getZOrder())};
        stamp.Value(placement);
        for (Ogre::OverlayContainer* element : overlay->get2DElements())
            StampOverlayElement(stamp, element);
    }
}

// Whether a visible object that draws (not empty, a light or a camera) hangs in the scene under
// the node.
bool ShowsObjects(const Ogre::SceneNode* node)
{
    for (const Ogre::MovableObject* object : node->getAttachedObjects())
        if (object->isVisible() && !object->getBoundingBox().isNull() && !dynamic_cast<const Ogre::Light*>(object) &&
            !dynamic_cast<const Ogre::Camera*>(object))
        {
            return true;
        }
    for (const Ogre::Node* child : node->getChildren())
        if (ShowsObjects(static_cast<const Ogre::SceneNode*>(child)))
            return true;
    return false;
}

// Whether the viewport draws through an enabled compositor.
bool HasCompositorOn(Ogre::Viewport* viewport)
{
    Ogre::CompositorManager* compositors = Ogre::CompositorManager::getSingletonPtr();
    if (!viewport || !compositors || !compositors->hasCompositorChain(viewport))
        return false;
    for (const Ogre::CompositorInstance* instance : compositors->getCompositorChain(viewport)->getCompositorInstances())
        if (instance->getEnabled())
            return true;
    return false;
}
}

void CGame::PresentFrame()
{
    // A game or its loading changes the picture every frame: drawn without stamping it first,
    // and the next menu frame is drawn whatever its stamp.
    if (dedicated || !renderWindow || !rocketInterface || !sceneManager || gameState != MAIN_MENU || IsLoading())
    {
        RenderFrame();
        drawnOnce = false;
        return;
    }
    rocketInterface->PrepareFrame();
    Ogre::Viewport* viewport = renderWindow->getNumViewports() > 0 ? renderWindow->getViewport(0) : nullptr;
    // A preview drawn into the interface, anything in the scene or a compositor may change the
    // picture without a trace here: drawn every frame.
    const bool live = rocketInterface->IsFrameLive() || renderWindow->getNumViewports() != 1 ||
                      HasCompositorOn(viewport) || ShowsObjects(sceneManager->getRootSceneNode());
    ScreenStamp stamp;
    stamp.Value(rocketInterface->GetFrameStamp());
    StampOverlays(stamp);
    stamp.Value(renderWindow->getWidth());
    stamp.Value(renderWindow->getHeight());
    if (viewport)
        stamp.Value(viewport->getBackgroundColour());
    // The sky behind the menu turns with the camera.
    const bool sky[3] = {sceneManager->isSkyBoxEnabled(), sceneManager->isSkyDomeEnabled(),
                         sceneManager->isSkyPlaneEnabled()};
    stamp.Value(sky);
    if (camera)
    {
        stamp.Value(camera->getDerivedPosition());
        stamp.Value(camera->getDerivedOrientation());
        const float lens[4] = {camera->getFOVy().valueRadians(), camera->getAspectRatio(),
                               camera->getNearClipDistance(), camera->getFarClipDistance()};
        stamp.Value(lens);
    }
    // Within the clock's reading of the frame; anything the stamp misses (an uncovered window
    // without a compositor, say) is drawn again within idleRedrawMs.
    const unsigned long now = previousClockReading;
    if (live || !drawnOnce || stamp.value != drawnScreenStamp || now < drawnAt || now - drawnAt >= idleRedrawMs)
    {
        RenderFrame();
        drawnScreenStamp = stamp.value;
        drawnAt = now;
        drawnOnce = true;
    }
    rocketInterface->FinishFrame();
}

void CGame::WaitForNextFrame()
{
    using Clock = std::chrono::steady_clock;
    if (!renderWindow)
        return;
    if (refreshRate <= 0.0f)
    {
        refreshRate = windowSystem ? windowSystem->GetRefreshRate(*renderWindow) : 0.0f;
        if (refreshRate <= 0.0f)
            refreshRate = kDefaultRefreshRate;
    }
    // Synchronised buffer swaps already pace a real display; where the display gives none (a
    // virtual one) the same rate is kept here, so a menu never spins a core.
    const bool seen = renderWindow->isVisible() && (!input || !input->HasDevices() || input->HasFocus());
    const Clock::duration interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / (seen ? refreshRate : kBackgroundFrameRate)));
    const Clock::time_point now = Clock::now();
    if (nextFrameTime < now - interval || nextFrameTime > now + interval)
        nextFrameTime = now;   // the first frame, or a frame far behind: no catching up
    nextFrameTime += interval;
    std::this_thread::sleep_until(nextFrameTime);
}
