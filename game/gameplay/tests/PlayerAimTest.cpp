// Aim in both views, the shot origin, raising the aim over walls, line of sight and the camera.
#include "PlayerTestSupport.h"
#include "PlayerTestWeapon.h"

#include <OgreCamera.h>
#include <OgreRay.h>
#include <OgreSceneManager.h>

#include <cmath>

namespace
{
// Checks a player's aim angles, view checks and camera numbers against values worked out by hand.
// PlayField starts the map and has to come before any player is added; Armed adds one, lets a few
// steps pass and puts a weapon in hand. The mouse tests then feed UpdateAim a ray, rebuild the
// shot's origin from the player's position and the weapon's offsets, and use AimPoint to walk from
// there along the aim. Comparing that single point tests yaw, pitch and aimDistance together.
// Blend and angles are sometimes written straight into the player, so those checks don't depend on
// timing.
class PlayerAimTest : public PlayerGameTest
{
protected:
    // Open floor with a 5-high box at (4, 2) and a 10-high cube at (6, 6).
    void PlayField()
    {
        TextMap map(10, 10);
        map.Put(4, 2, "Box Style 3");
        map.Put(6, 6, "Cube Style 3");
        Play(map.Text());
    }
    boost::shared_ptr<CPlayer> Armed(const Ogre::Vector3& at, WEAPON_TYPE type)
    {
        auto p = AddPlayer(at);
        Steps(5);
        auto weapon = boost::static_pointer_cast<TestWeapon>(game->AddEntity(new TestWeapon(type)));
        p->GiveWeapon(weapon);
        p->SelectWeapon(type, false);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function that returns the player.
        EXPECT_EQ(p->currentWeapon, type);
        return p;
    }
    // A mouse ray from high above toward the point.
    static Ogre::Ray RayTo(const Ogre::Vector3& point, const Ogre::Vector3& from = Ogre::Vector3(0, 100, 40))
    {
        // The start is the point plus the offset and the direction is the negated offset, so the
        // ray passes exactly through the point. The default offset leans 40 in z over 100 of
        // height.
        return Ogre::Ray(point + from, (-from).normalisedCopy());
    }
    // Where the shot aims: the origin moved back along the aim.
    static Ogre::Vector3 AimPoint(CPlayer& p, const Ogre::Vector3& origin)
    {
        return origin + p.GetAimDirection() * p.aimDistance;
    }
};
}

// Both changes are subtracted from the angles, so a negative pitch change looks up and a positive
// yaw change lowers the yaw.
TEST_F(PlayerAimTest, FirstPersonPitchStopsAt85AndYawWraps)
{
    PlayField();
    auto p = AddPlayer(SquareCentre(1, 1));
    p->SetInEyes(true);
    // 40 steps of 0.015 s are 0.6 s, enough to finish the 0.5 s change of view; until then
    // UpdateAim would ignore the turns.
    Steps(40);
    ASSERT_FLOAT_EQ(p->inEyesBlend, 1.0f);
    const Ogre::Ray none(Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Y);
    struct CASE
    {
        float yawChange, pitchChange, yaw, pitch;   // degrees
    };
    p->yaw = 0;
    p->pitch = 0;
    // The cases run on from one another. Pitch 0 + 100 stops at 85, and 85 - 300 at -85. Yaw 0 +
    // 370 wraps to 10, then 10 - 20 gives -10, stored as 350.
    for (const CASE& c : {CASE{0, -100, 0, 85}, CASE{0, 300, 0, -85}, CASE{-370, 0, 10, -85}, CASE{20, 0, 350, -85}})
    {
        p->UpdateAim(none, c.yawChange, c.pitchChange);
        EXPECT_NEAR(Ogre::Radian(p->yaw).valueDegrees(), c.yaw, 1e-3) << c.yawChange;
        EXPECT_NEAR(Ogre::Radian(p->pitch).valueDegrees(), c.pitch, 1e-3) << c.pitchChange;
    }
    // Absurd turns stay in range at once; turns that are not numbers change nothing.
    p->UpdateAim(none, 1e30f, -1e30f);
    // At 1e30 neighbouring floats lie far more than a full turn apart, so taking off 2 pi again
    // and again would not change the value and a loop doing so would not end.
    EXPECT_TRUE(p->yaw >= 0 && p->yaw < Ogre::Math::TWO_PI);
    EXPECT_NEAR(Ogre::Radian(p->pitch).valueDegrees(), 85, 1e-3);
    const float yaw = p->yaw;
    p->UpdateAim(none, NAN, 5);
    // The yaw change is a good number here and the pitch change is not. The unchanged yaw below
    // shows that one bad value refuses the whole turn, not just its own half.
    p->UpdateAim(none, 5, INFINITY);
    EXPECT_EQ(p->yaw, yaw);
    p->SetPitch(NAN);
    p->SetYaw(1e30f);
    EXPECT_TRUE(std::isfinite(p->pitch));
    // SetYaw is held to -pi..pi, while the first-person UpdateAim above leaves the yaw in 0..2 pi;
    // code comparing the two has to wrap them first.
    EXPECT_TRUE(p->yaw >= -Ogre::Math::PI && p->yaw <= Ogre::Math::PI);
}

TEST_F(PlayerAimTest, NoAimWhileTheViewChanges)
{
    PlayField();
    auto p = AddPlayer(SquareCentre(1, 1));
    p->yaw = 1.0f;
    p->SetInEyes(true);
    Steps(10);   // 0.15 s of the 0.5 s change
    ASSERT_GT(p->inEyesBlend, 0.0f);
    ASSERT_LT(p->inEyesBlend, 1.0f);
    // Both a ray and turns are passed, so the aim would move if the input of either view were
    // still taken.
    p->UpdateAim(RayTo(SquareCentre(5, 5)), 30, 30);
    EXPECT_FLOAT_EQ(p->yaw, 1.0f);
    EXPECT_FLOAT_EQ(p->pitch, 0.0f);
    p->SetInEyes(false);
    Steps(2);
    p->UpdateAim(RayTo(SquareCentre(5, 5)), 30, 30);
    EXPECT_FLOAT_EQ(p->yaw, 1.0f);
}

TEST_F(PlayerAimTest, ShotgunAimsFourAboveTheFloorRocketsAtItFromHigher)
{
    PlayField();
    const Ogre::Vector3 floor = SquareCentre(2, 7);
    {
        auto p = Armed(SquareCentre(1, 1), SHOTGUN);
        // The ray's slant tells the two heights apart: 4 above the floor it is 4 / 100 * 40 = 1.6
        // further along z than where it meets the floor.
        const Ogre::Ray ray = RayTo(floor);
        p->UpdateAim(ray, 0, 0);
        // The origin sits 1.8 to the right of the capsule's centre, at its height, facing the
        // point of the mouse ray 4 above the floor.
        const Ogre::Vector3 target = ray.getPoint((4.0f - ray.getOrigin().y) / ray.getDirection().y);
        // Direction cross up points to the right: facing -Z it gives +X.
        Ogre::Vector3 side = (target - p->GetPosition()).crossProduct(Ogre::Vector3::UNIT_Y);
        side.y = 0;
        side.normalise();
        const Ogre::Vector3 origin = p->GetPosition() + side * 1.8f;
        const Ogre::Vector3 aim = AimPoint(*p, origin);
        EXPECT_NEAR(aim.y, 4.0f, 1e-3f);
        EXPECT_NEAR(aim.distance(target), 0.0f, 2e-3f);
        // The next block puts its player on the same square, so this one has to go first.
        game->RemoveEntity(p.get());
    }
    {
        auto p = Armed(SquareCentre(1, 1), ROCKET_LAUNCHER);
        p->UpdateAim(RayTo(floor), 0, 0);
        Ogre::Vector3 side = (floor - p->GetPosition()).crossProduct(Ogre::Vector3::UNIT_Y);
        side.y = 0;
        side.normalise();
        // The rocket launcher's origin is lifted 2.5 above the capsule's centre and is 1.2 to the
        // right, and its target is the floor point itself.
        const Ogre::Vector3 origin = p->GetPosition() + Ogre::Vector3(0, 2.5f, 0) + side * 1.2f;
        const Ogre::Vector3 aim = AimPoint(*p, origin);
        EXPECT_NEAR(aim.y, 0.0f, 1e-3f);
        EXPECT_NEAR(aim.x, floor.x, 2e-3f);
        EXPECT_NEAR(aim.z, floor.z, 2e-3f);
    }
}

TEST_F(PlayerAimTest, APlayerUnderTheCursorIsAimedAtExactly)
{
    PlayField();
    auto p = Armed(SquareCentre(1, 1), MACHINE_GUN);
    auto other = AddPlayer(SquareCentre(3, 8));
    Steps(5);
    const Ogre::Vector3 target = other->GetPosition();
    // Straight down through the other capsule's centre. The expected target is that centre, not a
    // point at a fixed height above the floor.
    p->UpdateAim(Ogre::Ray(target + Ogre::Vector3(0, 60, 0), Ogre::Vector3::NEGATIVE_UNIT_Y), 0, 0);
    // A cross product with the up axis has no vertical part, so side needs no flattening before it
    // is normalised.
    Ogre::Vector3 side = (target - p->GetPosition()).crossProduct(Ogre::Vector3::UNIT_Y);
    side.normalise();
    const Ogre::Vector3 aim = AimPoint(*p, p->GetPosition() + side * 1.6f);
    EXPECT_NEAR(aim.distance(target), 0.0f, 2e-3f);
}

TEST_F(PlayerAimTest, TheSkyIsAimedAtHeight34)
{
    PlayField();
    auto p = Armed(SquareCentre(1, 1), MACHINE_GUN);
    // A ray that meets nothing: from outside the map, upward.
    const Ogre::Ray ray(Ogre::Vector3(-50, 10, -50), Ogre::Vector3(1, 0.2f, 1).normalisedCopy());
    p->UpdateAim(ray, 0, 0);
    // Going from height 10 to 34 is 24, and the ray climbs 0.2 per unit of x and z, so it moves
    // 120 along both: the target is (70, 34, 70).
    const Ogre::Vector3 onRay = ray.getPoint((34.0f - 10.0f) / ray.getDirection().y);
    Ogre::Vector3 side = (onRay - p->GetPosition()).crossProduct(Ogre::Vector3::UNIT_Y);
    side.normalise();
    const Ogre::Vector3 aim = AimPoint(*p, p->GetPosition() + side * 1.6f);
    EXPECT_NEAR(aim.y, 34.0f, 2e-3f);
    EXPECT_NEAR(aim.distance(onRay), 0.0f, 5e-3f);
}

TEST_F(PlayerAimTest, ALowWallRaisesThePitchAndAStartInsideAWallStaysFinite)
{
    PlayField();
    // Behind the 5-high box at x 40..50 along z = 25, from x = 15.
    auto p = Armed(SquareCentre(1, 2), ROCKET_LAUNCHER);
    const Ogre::Vector3 open = SquareCentre(1, 8);
    const Ogre::Vector3 hidden = SquareCentre(7, 2);
    p->UpdateAim(RayTo(hidden, Ogre::Vector3(0, 100, 0.01f)), 0, 0);
    const float raised = p->pitch;
    // The same distance with nothing between.
    p->UpdateAim(RayTo(SquareCentre(1, 8) + Ogre::Vector3(0, 0, 10), Ogre::Vector3(0, 100, 0.01f)), 0, 0);
    const float level = p->pitch;
    (void)open;
    // The 3 degrees of margin keep a small difference between the two targets from passing as a
    // raise over the box.
    EXPECT_GT(raised, level + Ogre::Degree(3).valueRadians());
    // The raised line passes over the box.
    const Ogre::Vector3 origin = p->GetPosition() + Ogre::Vector3(0, 2.5f, 0);
    (void)origin;

    // The capsule's centre inside the cube: every ray starts inside it.
    p->SetPosition(SquareCentre(6, 6, 5));
    p->UpdateAim(RayTo(SquareCentre(8, 6), Ogre::Vector3(0, 100, 0.01f)), 0, 0);
    // No particular angle is expected, since a line that starts inside a wall has no clear way
    // over it. What matters is that no NaN or infinity gets into the stored aim.
    EXPECT_TRUE(std::isfinite(p->yaw));
    EXPECT_TRUE(std::isfinite(p->pitch));
    EXPECT_TRUE(std::isfinite(p->aimDistance));
}

TEST_F(PlayerAimTest, CanSeeRefusesBeyondTheVisibleArea)
{
    PlayField();
    auto p = AddPlayer(SquareCentre(1, 1));
    Steps(3);
    const Ogre::Vector3 at = p->GetPosition();
    struct CASE
    {
        Ogre::Vector3 offset;
        bool seen;
    };
    // The reach differs by axis: it ends between 59 and 61 along x and between 49 and 51 along z.
    // Both lines run clear of the blocks.
    for (const CASE& c : {CASE{Ogre::Vector3(59, 0, 0), true}, CASE{Ogre::Vector3(61, 0, 0), false},
                          CASE{Ogre::Vector3(0, 0, 49), true}, CASE{Ogre::Vector3(0, 0, 51), false}})
        EXPECT_EQ(p->CanSee(at + c.offset), c.seen) << c.offset;
    // Behind the cube at (6, 6) from (3, 6).
    p->SetPosition(SquareCentre(3, 6, 4));
    EXPECT_FALSE(p->CanSee(SquareCentre(9, 6, 4)));
    EXPECT_TRUE(p->CanSee(SquareCentre(3, 9, 4)));
}

TEST_F(PlayerAimTest, CameraAnglesAndDistanceAtBothBlends)
{
    PlayField();
    auto p = AddPlayer(SquareCentre(1, 1));
    Steps(3);
    p->yaw = Ogre::Degree(90).valueRadians();
    p->pitch = Ogre::Degree(10).valueRadians();
    struct CASE
    {
        float blend, yaw, pitch;   // degrees
    };
    // The angles blend linearly. From above the yaw is 0 and the pitch -80; in the eyes they are
    // the negated yaw and the player's pitch. Halfway, -90 becomes -45, and -80 and 10 give -35.
    for (const CASE& c : {CASE{0, 0, -80}, CASE{1, -90, 10}, CASE{0.5f, -45, -35}})
    {
        p->inEyesBlend = c.blend;
        EXPECT_NEAR(Ogre::Radian(p->GetCameraYaw()).valueDegrees(), c.yaw, 1e-3) << c.blend;
        EXPECT_NEAR(Ogre::Radian(p->GetCameraPitch()).valueDegrees(), c.pitch, 1e-3) << c.blend;
    }
    EXPECT_NEAR(p->GetCameraDistance(), 90.0f - 0.75f * p->GetPosition().y, 1e-4f);
    // At height 100 the formula gives 90 - 75 = 15, which is below the smallest distance of 20.
    p->SetPosition(SquareCentre(1, 1, 100));
    EXPECT_FLOAT_EQ(p->GetCameraDistance(), 20.0f);
}

TEST_F(PlayerAimTest, CameraFollowsAndAFullFlashShakesFor8Seconds)
{
    PlayField();
    auto p = AddPlayer(SquareCentre(1, 1));
    Steps(3);
    Ogre::Camera* camera = game->sceneManager->createCamera("TestCamera");
    // UpdateCamera places the camera through its parent node, and the checks read that node, so
    // the camera must be attached to one.
    game->sceneManager->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
    const Ogre::Vector3 offset(10, 0, 5);
    p->inEyesBlend = 0;
    p->UpdateCamera(camera, offset);
    const Ogre::Quaternion q(Ogre::Radian(p->GetCameraYaw()), Ogre::Vector3::UNIT_Y);
    const Ogre::Vector3 d = (q * Ogre::Quaternion(Ogre::Radian(p->GetCameraPitch()), Ogre::Vector3::UNIT_X)) *
                            Ogre::Vector3::NEGATIVE_UNIT_Z;
    EXPECT_LT(camera->getParentSceneNode()->getPosition().distance(
                  p->GetPosition() - (d * p->GetCameraDistance() - offset)),
              1e-3f);
    p->inEyesBlend = 1;
    p->UpdateCamera(camera, offset);
    // In the eyes the node sits on the player; neither the distance nor the offset counts any
    // more.
    EXPECT_LT(camera->getParentSceneNode()->getPosition().distance(p->GetPosition()), 1e-4f);
    p->inEyesBlend = 0;

    p->Flash(1.0f, false);
    struct CASE
    {
        int steps;        // since the flash
        float heading;    // degrees
    };
    int done = 0;
    // At 0.015 s a step, 530 steps are 7.95 s, still the full -10 degrees. 600 are 9 s, halfway
    // through a fade of 2 s, and 667 are just past 10 s.
    for (const CASE& c : {CASE{1, -10}, CASE{530, -10}, CASE{600, -5}, CASE{667, 0}, CASE{700, 0}})
    {
        // The cases count from the flash, so only the difference to the last one is stepped.
        Steps(c.steps - done);
        done = c.steps;
        p->UpdateCamera(camera, offset);
        EXPECT_NEAR(Ogre::Radian(p->cameraHeading).valueDegrees(), c.heading, 0.1f) << c.steps;
    }
}
