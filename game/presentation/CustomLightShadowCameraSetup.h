// CustomLightShadowCameraSetup.h: the shadow camera of the directional light, centred on a given box.
#pragma once

#include <OgreAxisAlignedBox.h>
#include <OgreSharedPtr.h>
#include <OgreShadowCameraSetup.h>

// Places the camera that renders a directional light's shadow texture: orthographic, looking along
// the light, centred on the box handed in with SetBounds (or on a fixed point without one) and
// sized to it. The light baker installs one per baked page on the scene manager, which then owns it.
class CCustomLightShadowCameraSetup : public Ogre::ShadowCameraSetup
{
public:
    // Without bounds: centred on (50, 0, 50), 100 units across, near 50 and far 1000.
    static constexpr float defaultNear = 50.0f;
    static constexpr float defaultFar = 1000.0f;
    // The camera stands at least this far from the centre, towards the light.
    static constexpr float cameraDistance = 500.0f;

    CCustomLightShadowCameraSetup() = default;
    ~CCustomLightShadowCameraSetup() override = default;

    // The box the next shadow cameras cover; a null box brings back the default placement.
    void SetBounds(const Ogre::AxisAlignedBox& box) { bounds = box; }
    const Ogre::AxisAlignedBox& GetBounds() const { return bounds; }

    void getShadowCamera(const Ogre::SceneManager* sceneManager, const Ogre::Camera* camera,
                         const Ogre::Viewport* viewport, const Ogre::Light* light, Ogre::Camera* textureCamera,
                         size_t iteration) const override;

private:
    Ogre::AxisAlignedBox bounds;
};
