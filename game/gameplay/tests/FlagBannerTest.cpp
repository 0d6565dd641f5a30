// The flag's banner on a client's game: attached to the pole, carried along, waving in the wind
// on a base or in hand, still when dropped, asleep with dynamic flags off.
#include "GameplayTestSupport.h"

#include "gameplay/Cloth.h"
#include "gameplay/Flag.h"
#include "gameplay/Player.h"
#include "phys/Cloth.h"

#include <OgreMaterialManager.h>

#include <cmath>

namespace
{
// Runs flags in a headless game and judges their banners by the simulated cloth behind them. Each
// test places a flag on the fixture's floor, steps frames, then reads the gameplay cloth's
// positions or the pins, wind and sleep state of the physics cloth it wraps. The first test is one
// sequence on a single flag, so each stage starts from the state the previous one left; the second
// only watches a flag standing at its base.
struct FlagBannerTest : public GameplayTest
{
    void SetUp() override
    {
        // Must come first: it creates the Ogre root, and with it the material manager used below.
        GameplayTest::SetUp();
        for (const char* material : {"red_flag", "blue_flag"})
            Ogre::MaterialManager::getSingleton().create(material, "General");
        AddFloor();
    }
    boost::shared_ptr<CFlag> MakeFlag(int team, const Ogre::Vector3& at)
    {
        auto flag = boost::static_pointer_cast<CFlag>(game->AddEntity(new CFlag(team)));
        flag->MoveTo(at, true);
        return flag;
    }
    static float Lowest(const CCloth& cloth)
    {
        // Starts above any real height, so the first position replaces it; a cloth with no
        // positions gives 1e9.
        float low = 1e9f;
        for (const Ogre::Vector3& p : cloth.GetPositions())
            low = std::min(low, p.y);
        return low;
    }
};
}

TEST_F(FlagBannerTest, BannerHangsFromThePoleAndGoesWithIt)
{
    auto flag = MakeFlag(0, Ogre::Vector3(10, 0, 10));
    ASSERT_TRUE(flag->GetCloth());
    phys::Cloth* cloth = flag->GetCloth()->GetCloth();
    ASSERT_TRUE(cloth);
    EXPECT_EQ(flag->GetCloth()->GetMaterialName(), "red_flag");
    int pinned = 0;
    for (int i = 0; i < cloth->GetParticleCount(); ++i)
        pinned += cloth->IsPinned(i) ? 1 : 0;
    EXPECT_GT(pinned, 0);
    for (int i = 0; i < 100; ++i)
        Step();
    // Carried: the pinned column follows the pole to the carrier.
    CPlayer* carrier = new CPlayer();
    game->AddEntity(carrier);
    carrier->health = 100;
    // 30 units along x from the flag's base, far beyond the 0.6 tolerance below, so pins left
    // behind at the base would fail.
    carrier->SetPosition(Ogre::Vector3(40, 4.1f, 10));
    flag->Take(carrier);
    for (int i = 0; i < 30; ++i)
        Step();
    for (int i = 0; i < cloth->GetParticleCount(); ++i)
        if (cloth->IsPinned(i))
        {
            const phys::Vec3 p = cloth->GetPosition(i);
            EXPECT_NEAR(p.x, flag->GetPosition().x, 0.6f);
            EXPECT_NEAR(p.z, flag->GetPosition().z, 0.6f);
        }
    EXPECT_NEAR(flag->GetPosition().x, 40.0f, 1e-3f);
    const phys::Vec3 wind = cloth->GetWindAcceleration();
    // Horizontal strength only; the vertical part is left out.
    EXPECT_GT(std::sqrt(wind.x * wind.x + wind.z * wind.z), 1.0f);   // waving in hand
    // Dropped: no wind; it lies with its banner above the floor.
    flag->Drop();
    for (int i = 0; i < 300; ++i)
        Step();
    const phys::Vec3 still = cloth->GetWindAcceleration();
    EXPECT_EQ(still.x, 0.0f);
    EXPECT_EQ(still.y, 0.0f);
    EXPECT_EQ(still.z, 0.0f);
    EXPECT_GT(Lowest(*flag->GetCloth()), -0.05f);
    // One NaN or infinite coordinate makes the sum non-finite, so a single test covers all three.
    for (const Ogre::Vector3& p : flag->GetCloth()->GetPositions())
        EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
    // Dynamic flags off: the banner sleeps and keeps its shape.
    game->dynamicFlag = false;
    // The switch is only a field on the game; a frame has to run before the flag's state is
    // checked.
    Step();
    EXPECT_FALSE(flag->IsClothActive());
    EXPECT_TRUE(cloth->IsSleeping());
    // A copy, so that the later comparison is with the old shape and not with the live positions.
    const std::vector<Ogre::Vector3> before = flag->GetCloth()->GetPositions();
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_EQ(flag->GetCloth()->GetPositions(), before);
    game->dynamicFlag = true;
    Step();
    EXPECT_TRUE(flag->IsClothActive());
    game->RemoveEntity(carrier);
}

TEST_F(FlagBannerTest, WindTurnsOnTheBase)
{
    auto flag = MakeFlag(1, Ogre::Vector3(10, 0, 10));
    ASSERT_TRUE(flag->GetCloth());
    EXPECT_EQ(flag->GetCloth()->GetMaterialName(), "blue_flag");
    std::vector<float> headings;
    // 30 s of 15 ms frames, 2000 steps.
    for (int i = 0; i < int(30.0f / 0.015f); ++i)
    {
        Step();
        headings.push_back(flag->GetWindHeading());
        ASSERT_GE(headings.back(), 0.0f);
        // Headings stay in the half-open range from 0 to two pi; the first one outside ends the
        // test.
        ASSERT_LT(headings.back(), Ogre::Math::TWO_PI);
    }
    EXPECT_NE(headings.front(), headings.back());
    for (const Ogre::Vector3& p : flag->GetCloth()->GetPositions())
        EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
    EXPECT_GT(Lowest(*flag->GetCloth()), -0.05f);
}
