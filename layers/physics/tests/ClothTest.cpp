// Cloth: creation checks, hanging from a pole under gravity, following the pole, the floor,
// bodies nearby, wind, sleep and exact replay.
#include "TestArena.h"

#include "phys/Cloth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace phys;
using namespace phys::testing;

namespace
{
const float DT = 0.015f;
const int COLUMNS = 10, ROWS = 8;
const float CELL = 0.5f;

std::vector<Vec3> Positions(const Cloth& cloth)
{
    std::vector<Vec3> p(size_t(cloth.GetParticleCount()));
    cloth.GetPositions(p.data(), int(p.size()));
    return p;
}

// Longest edge of the grid over its rest length.
float MaxStretch(const Cloth& cloth)
{
    std::vector<Vec3> p = Positions(cloth);
    float worst = 0;
    for (int y = 0; y <= ROWS; ++y)
        for (int x = 0; x <= COLUMNS; ++x)
        {
            const Vec3& a = p[size_t(y * (COLUMNS + 1) + x)];
            if (x < COLUMNS)
                worst = std::max(worst, (p[size_t(y * (COLUMNS + 1) + x + 1)] - a).Length() / CELL);
            if (y < ROWS)
                worst = std::max(worst, (p[size_t((y + 1) * (COLUMNS + 1) + x)] - a).Length() / CELL);
        }
    return worst;
}

float Lowest(const Cloth& cloth)
{
    float y = 1e9f;
    for (const Vec3& p : Positions(cloth))
        y = std::min(y, p.y);
    return y;
}

bool AllFinite(const Cloth& cloth)
{
    for (const Vec3& p : Positions(cloth))
        if (!p.IsFinite())
            return false;
    return true;
}

struct ClothScene : public ::testing::Test
{
    Scene scene;
    void SetUp() override
    {
        AddFloor(scene, -100, -100, 100, 100, 0, 1);
        KeepBannersApart(scene);
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            scene.Simulate(DT);
    }
};
}

TEST(ClothCreation, RefusesWhatCannotMakeACloth)
{
    Scene scene;
    const ClothDesc good = BannerDesc(Vec3(0, 3, 0));
    struct Case
    {
        const char* name;
        void (*spoil)(ClothDesc&);
    } cases[] = {
        {"no points", [](ClothDesc& d) { d.points.clear(); }},
        {"no triangles", [](ClothDesc& d) { d.indices.clear(); }},
        {"a partial triangle only", [](ClothDesc& d) { d.indices.resize(2); }},
        {"an index past the points", [](ClothDesc& d) { d.indices[4] = uint32_t(d.points.size()); }},
        {"a point not finite", [](ClothDesc& d) { d.points[7].y = std::nanf(""); }},
        {"a place not finite", [](ClothDesc& d) { d.globalPose.position.x = INFINITY; }},
        {"no density", [](ClothDesc& d) { d.density = 0; }},
    };
    for (const Case& c : cases)
    {
        ClothDesc d = good;
        c.spoil(d);
        EXPECT_EQ(nullptr, scene.CreateCloth(d)) << c.name;
    }
    EXPECT_EQ(0, scene.GetClothCount());
    Cloth* cloth = scene.CreateCloth(good);
    ASSERT_NE(nullptr, cloth);
    EXPECT_EQ(99, cloth->GetParticleCount());
    EXPECT_EQ(1, scene.GetClothCount());
    // Particles start where the description puts them, with unit normals across the plane.
    std::vector<Vec3> n(99);
    cloth->GetNormals(n.data(), 99);
    for (int i = 0; i < 99; ++i)
    {
        EXPECT_EQ(good.points[size_t(i)] + Vec3(0, 3, 0), cloth->GetPosition(i));
        EXPECT_NEAR(1.0f, std::fabs(n[size_t(i)].z), 1e-5f);
    }
    scene.ReleaseCloth(cloth);
    EXPECT_EQ(0, scene.GetClothCount());
}

// The column inside the pole is pinned; the rest falls and hangs, stretched only a little, above
// the floor.
TEST_F(ClothScene, HangsFromThePoleUnderGravity)
{
    Actor* pole = AddPole(scene, Vec3(0, 0, 0));
    Cloth* cloth = scene.CreateCloth(BannerDesc(Vec3(0, 3, 0)));
    ASSERT_NE(nullptr, cloth);
    EXPECT_EQ(ROWS + 1, cloth->AttachToShape(pole));
    for (int i = 0; i < cloth->GetParticleCount(); ++i)
        EXPECT_EQ(i % (COLUMNS + 1) == 0, cloth->IsPinned(i)) << i;
    const std::vector<Vec3> start = Positions(*cloth);
    // A breath of wind takes it out of its plane; then it hangs in still air.
    cloth->SetWindAcceleration(Vec3(0, 0, 5));
    Run(10);
    cloth->SetWindAcceleration(Vec3(0, 0, 0));
    Run(400);
    const std::vector<Vec3> hung = Positions(*cloth);
    ASSERT_TRUE(AllFinite(*cloth));
    float drop = 0;
    for (int y = 0; y <= ROWS; ++y)
    {
        const size_t pin = size_t(y * (COLUMNS + 1));
        EXPECT_EQ(start[pin], hung[pin]);
        drop += (start[pin + COLUMNS].y - hung[pin + COLUMNS].y) / (ROWS + 1);
    }
    // The free edge has fallen well below where it started.
    EXPECT_GT(drop, 1.0f);
    EXPECT_LT(hung[COLUMNS].y, start[COLUMNS].y - 1.5f);
    EXPECT_LT(MaxStretch(*cloth), 1.5f);
    EXPECT_GE(Lowest(*cloth), 0.2f - 1e-3f);
}

// The pinned column follows the pole when it is carried and when it tumbles as a body.
TEST_F(ClothScene, PinnedColumnFollowsThePole)
{
    Actor* pole = AddPole(scene, Vec3(0, 0, 0));
    Cloth* cloth = scene.CreateCloth(BannerDesc(Vec3(0, 3, 0)));
    ASSERT_EQ(ROWS + 1, cloth->AttachToShape(pole));
    Run(20);
    auto expectOnPole = [&](const char* when) {
        for (int y = 0; y <= ROWS; ++y)
        {
            Vec3 p = cloth->GetPosition(y * (COLUMNS + 1));
            Pose pose = pole->GetGlobalPose();
            // In the pole's frame the pinned particle stays at (0, 3 + y * cell, 0).
            Vec3 d = p - pose.position;
            const Quat& q = pose.orientation;
            // Rotate d by the inverse of q.
            Vec3 u(-q.x, -q.y, -q.z);
            Vec3 t = u.Cross(d) * 2.0f;
            Vec3 local = d + t * q.w + u.Cross(t);
            EXPECT_NEAR(0, local.x, 1e-3f) << when << " row " << y;
            EXPECT_NEAR(3 + y * CELL, local.y, 1e-3f) << when << " row " << y;
            EXPECT_NEAR(0, local.z, 1e-3f) << when << " row " << y;
        }
    };
    for (int i = 0; i < 60; ++i)
    {
        pole->SetGlobalPosition(Vec3(i * 0.2f, 0, i * 0.1f));
        scene.Simulate(DT);
    }
    expectOnPole("carried");
    EXPECT_TRUE(AllFinite(*cloth));

    pole->SetGlobalPosition(Vec3(20, 5, 20));
    pole->SetKinematic(false);
    pole->WakeUp();
    pole->SetAngularVelocity(Vec3(3, 0, 2));
    pole->SetLinearVelocity(Vec3(10, 5, 0));
    Run(30);
    ASSERT_NE(pole->GetGlobalOrientation().w, 1.0f) << "the pole should be tumbling";
    expectOnPole("tumbling");
    Run(200);
    expectOnPole("lying");
    EXPECT_TRUE(AllFinite(*cloth));
    EXPECT_GE(Lowest(*cloth), 0.2f - 1e-3f);
}

// Released with the pole, the cloth falls freely and comes to rest on the floor.
TEST_F(ClothScene, ReleasingThePoleFreesTheCloth)
{
    Actor* pole = AddPole(scene, Vec3(0, 0, 0));
    Cloth* cloth = scene.CreateCloth(BannerDesc(Vec3(0, 3, 0)));
    ASSERT_EQ(ROWS + 1, cloth->AttachToShape(pole));
    cloth->SetWindAcceleration(Vec3(0, 0, 50));  // out of its plane first, as a flag in the wind
    Run(30);
    scene.ReleaseActor(pole);
    for (int i = 0; i < cloth->GetParticleCount(); ++i)
        EXPECT_FALSE(cloth->IsPinned(i));
    cloth->SetWindAcceleration(Vec3(0, 0, 0));
    Run(400);
    EXPECT_TRUE(AllFinite(*cloth));
    EXPECT_GE(Lowest(*cloth), 0.2f - 1e-3f);
    for (const Vec3& p : Positions(*cloth))
        EXPECT_LT(p.y, 1.0f) << "everything lies on the floor";
}

// Wind acts along the particles' normals: a hanging banner swings away from it about the pole.
TEST_F(ClothScene, WindPushesTheBannerAway)
{
    for (float wind : {50.0f, -50.0f})
    {
        Scene local;
        AddFloor(local, -100, -100, 100, 100, 0, 1);
        Actor* pole = AddPole(local, Vec3(0, 0, 0));
        Cloth* cloth = local.CreateCloth(BannerDesc(Vec3(0, 3, 0)));
        ASSERT_EQ(ROWS + 1, cloth->AttachToShape(pole));
        cloth->SetWindAcceleration(Vec3(0, 0, wind));
        EXPECT_EQ(Vec3(0, 0, wind), cloth->GetWindAcceleration());
        for (int i = 0; i < 50; ++i)
            local.Simulate(DT);
        // Averaged over a swing and a half.
        float meanZ = 0;
        for (int i = 0; i < 100; ++i)
        {
            local.Simulate(DT);
            for (const Vec3& p : Positions(*cloth))
                meanZ += p.z / (99.0f * 100.0f);
        }
        EXPECT_GT(meanZ * (wind > 0 ? 1 : -1), 0.5f) << wind;
    }
}

// A minute of turning wind: every particle finite, edges stretched within bounds, none below
// the floor or inside the pole.
TEST_F(ClothScene, MinuteOfWindStaysSound)
{
    Actor* pole = AddPole(scene, Vec3(0, 0, 0));
    Cloth* cloth = scene.CreateCloth(BannerDesc(Vec3(0, 3, 0)));
    ASSERT_EQ(ROWS + 1, cloth->AttachToShape(pole));
    float worst = 0, lowest = 1e9f;
    for (int i = 0; i < 4000; ++i)
    {
        const float heading = i * DT * 1.3f;
        cloth->SetWindAcceleration(Vec3(50 * std::cos(heading), 50, -50 * std::sin(heading)));
        scene.Simulate(DT);
        ASSERT_TRUE(AllFinite(*cloth)) << "step " << i;
        worst = std::max(worst, MaxStretch(*cloth));
        lowest = std::min(lowest, Lowest(*cloth));
    }
    EXPECT_LT(worst, 1.6f);
    EXPECT_GE(lowest, 0.2f - 1e-3f);
    EXPECT_FALSE(cloth->IsSleeping());
}

// A body of a group the cloth meets pushes the particles out; one the table keeps apart does not.
TEST_F(ClothScene, NearbyBodiesPushTheClothByTheGroupTable)
{
    struct Case
    {
        int group;
        bool pushes;
    } cases[] = {{4, true}, {6, true}, {5, false}, {8, false}};
    for (const Case& c : cases)
    {
        Scene local;
        KeepBannersApart(local);
        ClothDesc desc = BannerDesc(Vec3(0, 3, 0));
        Cloth* cloth = local.CreateCloth(desc);
        ASSERT_NE(nullptr, cloth);
        cloth->SetWindAcceleration(Vec3(0, 0, 0));
        // A player-sized kinematic capsule standing in the middle of the falling sheet.
        ActorDesc body;
        body.shape.type = SHAPE_CAPSULE;
        body.shape.radius = 1.0f;
        body.shape.height = 10.0f;
        body.pose.position = Vec3(2.5f, 5, 0);
        body.density = 1;
        body.kinematic = true;
        body.group = c.group;
        Actor* player = local.CreateActor(body);
        int inside = 0;
        for (int i = 0; i < 10; ++i)
        {
            local.Simulate(DT);
            for (const Vec3& p : Positions(*cloth))
            {
                Vec3 d = p - Vec3(2.5f, p.y, 0);
                inside += d.Length() < 1.0f + 0.2f - 1e-3f ? 1 : 0;
            }
        }
        EXPECT_EQ(c.pushes, inside == 0) << "group " << c.group << ": " << inside;
        local.ReleaseActor(player);
    }
}

// Asleep, a cloth keeps its shape; woken, it moves on. Settled by itself, a change of wind wakes it.
TEST_F(ClothScene, SleepKeepsTheShape)
{
    Actor* pole = AddPole(scene, Vec3(0, 0, 0));
    Cloth* cloth = scene.CreateCloth(BannerDesc(Vec3(0, 3, 0)));
    ASSERT_EQ(ROWS + 1, cloth->AttachToShape(pole));
    Run(10);
    cloth->PutToSleep();
    EXPECT_TRUE(cloth->IsSleeping());
    const std::vector<Vec3> shape = Positions(*cloth);
    cloth->SetWindAcceleration(Vec3(50, 50, 0));  // held asleep: wind does not wake it
    Run(50);
    EXPECT_EQ(shape, Positions(*cloth));
    cloth->WakeUp(0.4f);
    EXPECT_FALSE(cloth->IsSleeping());
    scene.Simulate(DT);
    EXPECT_NE(shape, Positions(*cloth));

    // Without wind it settles and sleeps by itself.
    cloth->SetWindAcceleration(Vec3(0, 0, 0));
    int settled = -1;
    for (int i = 0; i < 4000 && settled < 0; ++i)
    {
        scene.Simulate(DT);
        if (cloth->IsSleeping())
            settled = i;
    }
    ASSERT_GE(settled, 0) << "a banner without wind never came to rest";
    cloth->SetWindAcceleration(Vec3(0, 0, 50));
    EXPECT_FALSE(cloth->IsSleeping());
    // Moving its pole wakes a settled cloth too.
    cloth->SetWindAcceleration(Vec3(0, 0, 0));
    for (int i = 0; i < 4000 && !cloth->IsSleeping(); ++i)
        scene.Simulate(DT);
    ASSERT_TRUE(cloth->IsSleeping());
    pole->SetGlobalPosition(Vec3(1, 0, 0));
    scene.Simulate(DT);
    EXPECT_FALSE(cloth->IsSleeping());
    EXPECT_NEAR(1.0f, cloth->GetPosition(0).x, 1e-5f);
}

// Teleported particles come to rest where they are put; what is not finite is ignored.
TEST_F(ClothScene, SetPositionsMovesParticles)
{
    Cloth* cloth = scene.CreateCloth(BannerDesc(Vec3(0, 3, 0)));
    std::vector<Vec3> p = Positions(*cloth);
    for (Vec3& v : p)
        v += Vec3(0, 0, 10);
    p[5] = Vec3(std::nanf(""), 0, 0);
    cloth->SetPositions(p.data(), int(p.size()) + 50);  // a count past the particles is cut
    const std::vector<Vec3> moved = Positions(*cloth);
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_EQ(i == 5 ? Vec3(2.5f, 3, 0) : p[i], moved[i]) << i;
}

// The same inputs give the same cloth, bit for bit.
TEST(ClothReplay, SameInputsSameCloth)
{
    auto run = [] {
        Scene scene;
        AddFloor(scene, -100, -100, 100, 100, 0, 1);
        Actor* pole = AddPole(scene, Vec3(0, 0, 0));
        Cloth* cloth = scene.CreateCloth(BannerDesc(Vec3(0, 3, 0)));
        cloth->AttachToShape(pole);
        for (int i = 0; i < 600; ++i)
        {
            cloth->SetWindAcceleration(Vec3(50 * std::cos(i * 0.02f), 50, 50 * std::sin(i * 0.02f)));
            if (i == 300)
            {
                pole->SetKinematic(false);
                pole->WakeUp();
                pole->SetLinearVelocity(Vec3(20, 10, 0));
            }
            scene.Simulate(DT);
        }
        return Positions(*cloth);
    };
    const std::vector<Vec3> a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)));
}
