// ClothScreenshotTest.cpp: banners on their poles in a loaded capture-the-flag arena, simulated
// by the game's own frames in a real window; the picture is kept as a test artefact.
#include "TestPicture.h"
#include "TestRunDirectory.h"

#include "app/Game.h"
#include "gameplay/Cloth.h"
#include "gameplay/Entity.h"
#include "gameplay/Physics.h"
#include "phys/Cloth.h"
#include "world/Square.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace
{
// A pole of the flags' size with its banner; a steady wind from a fixed heading, or still air
// after a breath that takes the banner out of its plane.
class PoleWithBanner : public CEntity
{
public:
    PoleWithBanner(const Ogre::Vector3& at, int team, float windHeadingDegrees, bool windy)
        : CEntity("TestBanner"), windy(windy)
    {
        CreateOgreEntity(team == 0 ? "red_flag.mesh" : "blue_flag.mesh", false, false);
        phys::ActorDesc d;
        d.shape.type = phys::SHAPE_CAPSULE;
        d.shape.radius = 0.5f;
        d.shape.height = 7.0f;
        d.shape.local.position = phys::Vec3(0, 3.5f, 0);
        d.density = 1;
        d.kinematic = true;
        d.group = FLAG_BODY;
        d.userData = this;
        SetActor(CPhysics::getSingleton().GetScene()->CreateActor(d));
        SetPosition(at);
        banner = CCloth::Create(at + Ogre::Vector3(0, 3, 0), 5, 4, 0.5f, team == 0 ? "red_flag" : "blue_flag");
        if (banner)
            pinned = banner->GetCloth()->AttachToShape(GetActor());
        const float heading = Ogre::Degree(windHeadingDegrees).valueRadians();
        wind = Ogre::Quaternion(Ogre::Radian(heading), Ogre::Vector3::UNIT_Y) * Ogre::Vector3(50, 50, 0);
    }
    void Update(float dt) override
    {
        elapsed += dt;
        if (!banner)
            return;
        const Ogre::Vector3 now = windy || elapsed < 0.15f ? wind : Ogre::Vector3::ZERO;
        banner->GetCloth()->SetWindAcceleration(ToPhys(windy ? now : now * 0.1f));
        banner->Update();
    }

    ClothPtr banner;
    int pinned = 0;

private:
    Ogre::Vector3 wind;
    bool windy;
    float elapsed = 0;
};
}

TEST(ClothScreenshot, BannersHangAndWaveOnTheirPoles)
{
    TestRunDirectory dir;
    const std::string shot = dir.File("cloth_banners.png");
    CGame game;
    ASSERT_TRUE(game.Setup(false));
    game.shadowType = SHADOW_NONE;
    ASSERT_TRUE(game.SetMap("ctf-classic"));
    game.SetGameState(PLAY);
    unsigned long now = 1000;
    game.SetClockSource([&] { return now += 16; });
    for (int frame = 0; frame < 40 && game.IsLoading(); ++frame)
        game.Frame();
    ASSERT_FALSE(game.IsLoading());

    CSquare* base = game.world->GetFlagSpawnSquare(0);
    ASSERT_NE(nullptr, base);
    const Ogre::Vector3 at = base->GetSurfacePoint();
    // Waving in the wind on the left, hanging in still air on the right.
    auto* waving = new PoleWithBanner(at, 0, 30, true);
    auto* hanging = new PoleWithBanner(at + Ogre::Vector3(9, 0, 0), 1, 90, false);
    game.AddEntity(waving);
    game.AddEntity(hanging);
    ASSERT_TRUE(waving->banner && hanging->banner);
    EXPECT_EQ(9, waving->pinned);
    EXPECT_EQ(9, hanging->pinned);
    const std::vector<Ogre::Vector3> start = hanging->banner->GetPositions();

    for (int frame = 0; frame < 180; ++frame)
        game.Frame();

    // The still banner hangs from its pole: the pinned column where it was, the free edge fallen,
    // nothing under the floor. The waving one stands out from its pole.
    const std::vector<Ogre::Vector3>& hung = hanging->banner->GetPositions();
    float drop = 0;
    for (unsigned y = 0; y <= 8; ++y)
    {
        EXPECT_TRUE(hung[y * 11].positionEquals(start[y * 11], 1e-3f)) << "row " << y;
        drop += (start[y * 11 + 10].y - hung[y * 11 + 10].y) / 9;
    }
    EXPECT_GT(drop, 1.0f);
    for (const Ogre::Vector3& p : hung)
        EXPECT_GE(p.y, at.y + 0.2f - 1e-3f);
    auto reach = [](const CCloth& banner, const Ogre::Vector3& pole) {
        float farthest = 0;
        for (const Ogre::Vector3& p : banner.GetPositions())
            farthest = std::max(farthest, Ogre::Vector2(p.x - pole.x, p.z - pole.z).length());
        return farthest;
    };
    for (const Ogre::Vector3& p : waving->banner->GetPositions())
        ASSERT_FALSE(p.isNaN());
    EXPECT_GT(reach(*waving->banner, at), 2.5f);
    EXPECT_GT(reach(*waving->banner, at), reach(*hanging->banner, at + Ogre::Vector3(9, 0, 0)) + 1.0f);

    Ogre::SceneNode* eye = game.camera->getParentSceneNode();
    eye->setPosition(at + Ogre::Vector3(6, 7, 24));
    eye->lookAt(at + Ogre::Vector3(5, 4, 0), Ogre::Node::TS_WORLD);
    game.renderWindow->update(false);
    game.renderWindow->writeContentsToFile(shot);
    KeepPicture(shot, "cloth_banners.png");

    // Both banners' colours show up in the middle of the picture.
    const Ogre::Image image = LoadPicture(shot);
    ASSERT_GT(image.getWidth(), 0u);
    unsigned red = 0, blue = 0, total = 0;
    for (unsigned y = 0; y < image.getHeight(); y += 2)
        for (unsigned x = 0; x < image.getWidth(); x += 2)
        {
            const Ogre::ColourValue c = image.getColourAt(x, y, 0);
            red += c.r > 0.35f && c.r > 2 * c.g && c.r > 2 * c.b ? 1 : 0;
            blue += c.b > 0.35f && c.b > 1.6f * c.r && c.b > 1.3f * c.g ? 1 : 0;
            ++total;
        }
    EXPECT_GT(red, total / 200) << "no red banner in the picture";
    EXPECT_GT(blue, total / 200) << "no blue banner in the picture";
}
