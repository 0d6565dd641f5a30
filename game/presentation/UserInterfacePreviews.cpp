// The off-screen previews the documents show: the editor's turning block and the coloured player.
#include "presentation/UserInterface.h"

#include "app/Game.h"
#include "world/MaterialUtilities.h"

#include <Ogre.h>

#include <cmath>

namespace
{
// Both previews render 256 x 256 texels through an orthographic camera whose window matches what
// a perspective camera with the default 45 degree field of view sees at its near distance 1.2:
// 2 x 1.2 x tan(22.5 degrees), about 0.99 units, square. The editor scales its block to unit
// size and the player model is scaled to just under it, so both fill the picture.
const unsigned kPreviewSize = 256;
const float kPreviewNear = 1.2f;
const float kPreviewWindow = 2.0f * kPreviewNear * std::tan(Ogre::Degree(22.5f).valueRadians());

const char* const kBlockScene = "PreviewBlock";
const char* const kBlockTexture = "BlockRttTex";
const char* const kPlayerScene = "TarnPreview";
const char* const kPlayerTexture = "TarnRttTex";
const char* const kPlayerMesh = "player.mesh";
const char* const kPreviewAnimation = "settingsanim";
// Our player model scaled to 0.94 units, its feet near the picture's bottom edge: the whole
// figure shows, head to feet.
const float kPlayerScale = 0.105f;
const float kPlayerLift = -0.44f;

void AddDirectionalLight(Ogre::SceneManager* scene, const char* name, const Ogre::Vector3& direction,
                         const Ogre::ColourValue& diffuse, const Ogre::ColourValue& specular)
{
    Ogre::Light* light = scene->createLight(name);
    light->setType(Ogre::Light::LT_DIRECTIONAL);
    light->setDiffuseColour(diffuse);
    light->setSpecularColour(specular);
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(light);
    node->setDirection(direction.normalisedCopy(), Ogre::Node::TS_WORLD);
}

// The render target of a new 256 x 256 texture, or null when the render system gives none.
Ogre::RenderTarget* CreatePreviewTexture(const char* name)
{
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        name, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, kPreviewSize, kPreviewSize, 0, Ogre::PF_A8R8G8B8,
        Ogre::TU_RENDERTARGET);
    return texture && texture->getBuffer() ? texture->getBuffer()->getRenderTarget() : nullptr;
}

// The camera "RttCam" on its node "rttCamNode", aimed at the origin from eye, orthographic, with
// one viewport over the whole target: no overlays, cleared to transparent black every frame.
void AddPreviewCamera(Ogre::SceneManager* scene, Ogre::RenderTarget* target, const Ogre::Vector3& eye)
{
    Ogre::Camera* camera = scene->createCamera("RttCam");
    camera->setNearClipDistance(kPreviewNear);
    camera->setAspectRatio(1.0f);
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("rttCamNode");
    node->attachObject(camera);
    node->setPosition(eye);
    node->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    camera->setOrthoWindow(kPreviewWindow, kPreviewWindow);
    Ogre::Viewport* viewport = target->addViewport(camera);
    viewport->setOverlaysEnabled(false);
    viewport->setClearEveryFrame(true);
    viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
}
}

void CUserInterface::CreatePreviewScene()
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || !root->getRenderSystem() || root->hasSceneManager(kBlockScene))
        return;

    Ogre::SceneManager* blockScene =
        root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, kBlockScene);
    blockScene->setAmbientLight(Ogre::ColourValue(0.6f, 0.6f, 0.6f, 1.0f));
    AddDirectionalLight(blockScene, "MainLight", Ogre::Vector3(0, -1, 0), Ogre::ColourValue(0.4f, 0.4f, 0.4f),
                        Ogre::ColourValue::Black);
    blockPreviewTarget = CreatePreviewTexture(kBlockTexture);
    if (blockPreviewTarget)
        AddPreviewCamera(blockScene, blockPreviewTarget, Ogre::Vector3(0, 10, 10));

    Ogre::SceneManager* playerScene =
        root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, kPlayerScene);
    Ogre::SceneNode* modelNode = playerScene->getRootSceneNode()->createChildSceneNode();
    playerPreviewEntity = playerScene->createEntity(kPlayerScene, kPlayerMesh);
    // The model takes its own colour: its materials are copies, named after the preview.
    for (unsigned i = 0; i < playerPreviewEntity->getNumSubEntities(); ++i)
    {
        Ogre::SubEntity* sub = playerPreviewEntity->getSubEntity(i);
        const std::string copy = std::string(kPlayerScene) + "/" + std::to_string(i);
        if (sub->getMaterial() && !Ogre::MaterialManager::getSingleton().resourceExists(copy))
            sub->setMaterial(sub->getMaterial()->clone(copy));
    }
    if (playerPreviewEntity->hasAnimationState(kPreviewAnimation))
        playerPreviewEntity->getAnimationState(kPreviewAnimation)->setEnabled(true);
    modelNode->attachObject(playerPreviewEntity);
    modelNode->setScale(Ogre::Vector3(kPlayerScale));
    modelNode->setPosition(0, kPlayerLift, 0);
    playerScene->setAmbientLight(Ogre::ColourValue(0.4f, 0.4f, 0.4f, 1.0f));
    AddDirectionalLight(playerScene, "Light1", Ogre::Vector3(0, -1, -0.5f), Ogre::ColourValue(0.6f, 0.6f, 0.6f),
                        Ogre::ColourValue::Black);
    playerPreviewTarget = CreatePreviewTexture(kPlayerTexture);
    CMaterialUtilities::SetEntityHue(playerPreviewEntity, 0);
    if (playerPreviewTarget)
    {
        AddPreviewCamera(playerScene, playerPreviewTarget, Ogre::Vector3(0, 2, 10));
        playerPreviewTarget->setAutoUpdated(false);
        playerPreviewTarget->update();
    }
}

void CUserInterface::SetPlayerColor(int hue)
{
    if (!playerPreviewEntity)
        return;
    CMaterialUtilities::SetEntityHue(playerPreviewEntity, hue);
    // The settings' scripts call this from inside the window's rendering, where drawing another
    // target would leave the render system's state to the documents drawn after it: the render
    // waits for the next Update, before the frame's rendering.
    playerPreviewPending = playerPreviewTarget != nullptr;
}
