// ShadowCameraTest.cpp: where the directional light's shadow camera stands, looks and what it covers.
#include "presentation/CustomLightShadowCameraSetup.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <gtest/gtest.h>

namespace
{
// Checks where CCustomLightShadowCameraSetup puts a texture camera for a directional light,
// without opening a render window. The suite shares one Ogre root and scene, while each test gets
// a new camera and light on nodes of their own. A test turns the light with Aim, runs the setup
// with Place, then reads the result back from the camera. Both helpers update the node they touch,
// so the values are current although no frame is rendered.
class ShadowCamera : public ::testing::Test
{
protected:
    // The log manager comes first because Ogre::Root makes its own when none exists. Buffers in
    // plain memory stand in for a render system's, and the material manager is initialised by hand
    // because no render window does it.
    static void SetUpTestSuite()
    {
        logs = new Ogre::LogManager();
        logs->createLog("shadow-camera-tests.log", true, false, true);
        root = new Ogre::Root("", "", "");
        buffers = new Ogre::DefaultHardwareBufferManager();
        Ogre::MaterialManager::getSingleton().initialise();
        scene = root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "ShadowScene");
    }
    static void TearDownTestSuite()
    {
        // Root goes first: its shutdown still writes to the log and releases resources that may
        // hold buffers.
        delete root;
        delete buffers;
        delete logs;
    }

    void SetUp() override
    {
        // The shared scene keeps the cameras and lights of earlier tests, so the static counter
        // makes each name new.
        camera = scene->createCamera("TextureCam" + std::to_string(++count));
        // A ratio of 1 makes the orthographic window square, so one window value per case serves
        // both width and height.
        camera->setAspectRatio(1.0f);
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
        light = scene->createLight("Light" + std::to_string(count));
        light->setType(Ogre::Light::LT_DIRECTIONAL);
        lightNode = scene->getRootSceneNode()->createChildSceneNode();
        lightNode->attachObject(light);
    }

    void Aim(const Ogre::Vector3& direction)
    {
        lightNode->setDirection(direction, Ogre::Node::TS_WORLD);
        lightNode->_update(true, false);
    }

    void Place(const CCustomLightShadowCameraSetup& setup)
    {
        setup.getShadowCamera(scene, nullptr, nullptr, light, camera, 0);
        camera->getParentSceneNode()->_update(true, false);
    }

    static Ogre::LogManager* logs;
    static Ogre::Root* root;
    static Ogre::DefaultHardwareBufferManager* buffers;
    static Ogre::SceneManager* scene;
    static int count;
    Ogre::Camera* camera = nullptr;
    Ogre::Light* light = nullptr;
    Ogre::SceneNode* lightNode = nullptr;
};
Ogre::LogManager* ShadowCamera::logs = nullptr;
Ogre::Root* ShadowCamera::root = nullptr;
Ogre::DefaultHardwareBufferManager* ShadowCamera::buffers = nullptr;
Ogre::SceneManager* ShadowCamera::scene = nullptr;
int ShadowCamera::count = 0;

bool Near(const Ogre::Vector3& a, const Ogre::Vector3& b)
{
    return a.distance(b) < 1e-3f;
}

// Catches a camera that stands, looks or covers anywhere but where the light's shadow of the box is.
TEST_F(ShadowCamera, PlacementTable)
{
    struct Case
    {
        const char* name;
        Ogre::Vector3 light;
        Ogre::AxisAlignedBox bounds;
        Ogre::Vector3 position;
        float nearClip, farClip, window;
    };
    const Ogre::Vector3 slanted = Ogre::Vector3(0, 1, 0.5f).normalisedCopy();
    // The diagonal of 600 by 60 by 600 is about 850.6, more than 500 / 3, so the expected distance
    // grows from 500 to about 1275.9.
    const Ogre::AxisAlignedBox huge(Ogre::Vector3(0, 0, 0), Ogre::Vector3(600, 60, 600));
    const float diagonal = huge.getSize().length();
    // The small box's diagonal is sqrt(400 + 100 + 400) = 30, which gives near 30 and window 60;
    // the camera stands 500 above the centre (10, 5, 10), at y = 505.
    const Case cases[] = {
        {"no bounds, straight down", {0, -1, 0}, Ogre::AxisAlignedBox::BOX_NULL, {50, 500, 50}, 50, 1000, 100},
        {"small box", {0, -1, 0}, Ogre::AxisAlignedBox({0, 0, 0}, {20, 10, 20}), {10, 505, 10}, 30, 1000, 60},
        {"slanted light", {0, -1, -0.5f}, Ogre::AxisAlignedBox({0, 0, 0}, {20, 10, 20}),
         Ogre::Vector3(10, 5, 10) + 500 * slanted, 30, 1000, 60},
        // A box whose diagonal is beyond a third of the distance backs the camera off.
        {"huge box", {0, -1, 0}, huge, Ogre::Vector3(300, 30, 300) + Ogre::Vector3(0, 1.5f * diagonal, 0), diagonal,
         2.5f * diagonal, 2 * diagonal},
    };
    for (const Case& c : cases)
    {
        Aim(c.light);
        CCustomLightShadowCameraSetup setup;
        setup.SetBounds(c.bounds);
        Place(setup);
        EXPECT_EQ(camera->getProjectionType(), Ogre::PT_ORTHOGRAPHIC) << c.name;
        EXPECT_TRUE(Near(camera->getRealPosition(), c.position)) << c.name << " " << camera->getRealPosition();
        EXPECT_FLOAT_EQ(camera->getNearClipDistance(), c.nearClip) << c.name;
        EXPECT_FLOAT_EQ(camera->getFarClipDistance(), c.farClip) << c.name;
        EXPECT_FLOAT_EQ(camera->getOrthoWindowHeight(), c.window) << c.name;
        EXPECT_FLOAT_EQ(camera->getOrthoWindowWidth(), c.window) << c.name;
        // It looks along the light.
        EXPECT_TRUE(Near(camera->getRealDirection(), c.light.normalisedCopy())) << c.name;
        // The box lies between the near and far planes.
        if (!c.bounds.isNull())
        {
            // half is the radius of the sphere around the box, so the check holds however the box
            // is turned to the light. For the huge box 1275.9 - 425.3 is just the near distance,
            // hence the tolerance.
            const float depth = (c.bounds.getCenter() - camera->getRealPosition()).dotProduct(camera->getRealDirection());
            const float half = c.bounds.getSize().length() / 2;
            EXPECT_GE(depth - half, c.nearClip - 1e-3f) << c.name;
            EXPECT_LE(depth + half, c.farClip + 1e-3f) << c.name;
        }
    }
}

// Catches a looking-down camera turned about its view axis (the page would come out rotated).
TEST_F(ShadowCamera, StraightDownUsesZAsUp)
{
    Aim(Ogre::Vector3(0, -1, 0));
    CCustomLightShadowCameraSetup setup;
    Place(setup);
    // The view direction cannot show a roll, so the axes are compared. A camera looks along its
    // own -Z, so here its Z is world up; with X on world X, Y must be Z cross X = (0, 0, -1).
    const Ogre::Quaternion q = camera->getRealOrientation();
    EXPECT_TRUE(Near(q.xAxis(), Ogre::Vector3(1, 0, 0))) << q.xAxis();
    EXPECT_TRUE(Near(q.yAxis(), Ogre::Vector3(0, 0, -1))) << q.yAxis();
}

// Catches bounds that cannot be taken back, or placements that drift between renders.
TEST_F(ShadowCamera, NullBoundsRestoreTheDefaultAndRendersRepeat)
{
    Aim(Ogre::Vector3(0.3f, -1, 0.2f));
    CCustomLightShadowCameraSetup setup;
    setup.SetBounds(Ogre::AxisAlignedBox({0, 0, 0}, {20, 10, 20}));
    Place(setup);
    const Ogre::Vector3 first = camera->getRealPosition();
    Place(setup);
    EXPECT_TRUE(Near(camera->getRealPosition(), first));
    setup.SetBounds(Ogre::AxisAlignedBox::BOX_NULL);
    Place(setup);
    // d points back towards the light; 500 along it from the default centre (50, 0, 50) is about
    // (-91.1, 470.4, -44.1).
    const Ogre::Vector3 d = Ogre::Vector3(-0.3f, 1, -0.2f).normalisedCopy();
    EXPECT_TRUE(Near(camera->getRealPosition(), Ogre::Vector3(50, 0, 50) + 500 * d));
    EXPECT_FLOAT_EQ(camera->getNearClipDistance(), 50);
}
}
