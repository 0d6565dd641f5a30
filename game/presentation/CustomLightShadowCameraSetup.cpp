// CustomLightShadowCameraSetup.cpp: placement of the directional light's shadow camera.
#include "presentation/CustomLightShadowCameraSetup.h"

#include <OgreCamera.h>
#include <OgreLight.h>
#include <OgreSceneNode.h>

#include <algorithm>
#include <cmath>

void CCustomLightShadowCameraSetup::getShadowCamera(const Ogre::SceneManager*, const Ogre::Camera*,
                                                    const Ogre::Viewport*, const Ogre::Light* light,
                                                    Ogre::Camera* textureCamera, size_t) const
{
    textureCamera->setCustomViewMatrix(false);
    textureCamera->setCustomProjectionMatrix(false);
    if (!light || light->getType() != Ogre::Light::LT_DIRECTIONAL)
        return;

    float nearClip = defaultNear;
    float farClip = defaultFar;
    float distance = cameraDistance;
    Ogre::Vector3 centre(50.0f, 0.0f, 50.0f);
    if (!bounds.isNull() && !bounds.isInfinite())
    {
        centre = bounds.getCenter();
        const float diagonal = bounds.getSize().length();
        nearClip = diagonal;
        // A large box would put the near plane into the box itself: the camera backs off and the
        // far plane follows, so the whole box always lies between the planes.
        distance = std::max(cameraDistance, 1.5f * diagonal);
        farClip = std::max(defaultFar, distance + diagonal);
    }
    if (!(nearClip > 0.0f))
        nearClip = defaultNear;
    textureCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    textureCamera->setFOVy(Ogre::Degree(90.0f));
    textureCamera->setNearClipDistance(nearClip);
    textureCamera->setFarClipDistance(farClip);
    // The orthographic window is not derived from the field of view: 2 x near high.
    textureCamera->setOrthoWindowHeight(2.0f * nearClip);

    Ogre::Vector3 d = -light->getDerivedDirection();
    d.normalise();
    Ogre::Vector3 up = Ogre::Vector3::UNIT_Y;
    if (std::fabs(up.dotProduct(d)) >= 1.0f - 1e-6f)
        up = Ogre::Vector3::UNIT_Z;
    const Ogre::Vector3 x = d.crossProduct(up).normalisedCopy();
    const Ogre::Vector3 y = d.crossProduct(x).normalisedCopy();
    const Ogre::Quaternion orientation(x, y, d);
    // The engine's texture cameras hang on nodes of their own.
    if (Ogre::Node* node = textureCamera->getParentNode())
    {
        node->setPosition(centre + distance * d);
        node->setOrientation(orientation);
    }
}
