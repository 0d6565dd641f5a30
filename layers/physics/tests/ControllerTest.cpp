// Character controller: steps, slopes, flags, blocked axes, controllers blocking one another, and
// replay of recorded moves.
#include "TestArena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace phys;
using namespace phys::testing;

namespace
{
const float DT = 0.015f;
const uint32_t WALK_GROUPS = (1u << 1) | (1u << 2) | (1u << 4);
const float STAND_Y = 0.1f + 2.5f + 1.5f;  // centre of a capsule standing on y 0

ControllerDesc PlayerCapsule(const Vec3& at, int group = 4)
{
    ControllerDesc d;
    d.position = at;
    d.group = group;
    return d;
}

struct ControllerScene : public ::testing::Test
{
    Scene scene;
    void SetUp() override { AddFloor(scene, -100, -100, 100, 100, 0, 1); }
};
}

// A step lower than the step offset is climbed, a higher one stops the walk.
TEST_F(ControllerScene, ClimbsLowStepsOnly)
{
    struct Case { float stepHeight; bool climbs; } cases[] = {{2.9f, true}, {3.5f, false}, {1.0f, true}};
    for (const Case& c : cases)
    {
        Scene s;
        AddFloor(s, -100, -100, 100, 100, 0, 1);
        AddBox(s, Vec3(5, 0, -20), Vec3(90, c.stepHeight, 20), 1);
        Walker w;
        w.controller = s.CreateController(PlayerCapsule(Vec3(-5, STAND_Y, 0)));
        for (int i = 0; i < 150; ++i)
            w.Step(22, 0, DT, WALK_GROUPS);
        Vec3 p = w.controller->GetPosition();
        if (c.climbs)
        {
            EXPECT_GT(p.x, 20) << c.stepHeight;
            EXPECT_NEAR(p.y, STAND_Y + c.stepHeight, 0.15f) << c.stepHeight;
        }
        else
        {
            EXPECT_LT(p.x, 5 - 2.5f + 0.01f) << c.stepHeight;
            EXPECT_NEAR(p.y, STAND_Y, 0.15f) << c.stepHeight;
            EXPECT_TRUE(w.flags & COLLISION_SIDES);
        }
        EXPECT_TRUE(w.flags & COLLISION_DOWN) << c.stepHeight;
    }
}

// Walkable slopes are climbed; slopes steeper than the limit (45 degrees) are not.
TEST_F(ControllerScene, SlopeLimit)
{
    struct Case { float degrees; bool climbs; } cases[] = {{30, true}, {60, false}};
    for (const Case& c : cases)
    {
        Scene s;
        AddFloor(s, -100, -100, 100, 100, 0, 1);
        float rise = 80.0f * std::tan(c.degrees * 3.14159265f / 180.0f);
        AddRamp(s, 5, 85, -20, 20, rise, 1);
        Walker w;
        w.controller = s.CreateController(PlayerCapsule(Vec3(-5, STAND_Y, 0)));
        for (int i = 0; i < 120; ++i)
            w.Step(22, 0, DT, WALK_GROUPS);
        Vec3 p = w.controller->GetPosition();
        if (c.climbs)
            EXPECT_GT(p.y, STAND_Y + 10) << c.degrees;
        else
            EXPECT_LT(p.y, STAND_Y + 2.0f) << c.degrees;
    }
}

TEST_F(ControllerScene, FlagsDownSidesUp)
{
    AddBox(scene, Vec3(10, 0, -20), Vec3(12, 20, 20), 1);     // wall at x 10
    AddBox(scene, Vec3(-40, 9, -40), Vec3(-20, 10, -20), 1);  // ceiling over (-30, -30)
    Controller* c = scene.CreateController(PlayerCapsule(Vec3(0, STAND_Y, 0)));

    EXPECT_EQ(COLLISION_DOWN, c->Move(Vec3(0, -0.3f, 0), WALK_GROUPS));
    EXPECT_NEAR(STAND_Y, c->GetPosition().y, 0.02f);

    c->SetPosition(Vec3(10 - 2.5f - 0.2f, STAND_Y, 0));
    EXPECT_TRUE(c->Move(Vec3(1, 0, 0), WALK_GROUPS) & COLLISION_SIDES);
    EXPECT_LT(c->GetPosition().x, 10 - 2.5f);

    c->SetPosition(Vec3(-30, STAND_Y, -30));
    unsigned f = c->Move(Vec3(0, 3, 0), WALK_GROUPS);
    EXPECT_TRUE(f & COLLISION_UP);
    EXPECT_LT(c->GetPosition().y + 4.0f, 9.0f);
}

// Running diagonally into a wall: the blocked axis stops, the other keeps its motion.
TEST_F(ControllerScene, BlockedAxisSlides)
{
    AddBox(scene, Vec3(10, 0, -50), Vec3(12, 20, 50), 1);
    Controller* c = scene.CreateController(PlayerCapsule(Vec3(10 - 2.5f - 0.15f, STAND_Y, 0)));
    unsigned f = c->Move(Vec3(1, 0, 1), WALK_GROUPS);
    EXPECT_TRUE(f & COLLISION_SIDES);
    EXPECT_LT(c->GetPosition().x, 10 - 2.5f);
    EXPECT_NEAR(1.0f, c->GetPosition().z, 0.05f);
}

// Controllers stop one another when the mover's groups include the other's group.
TEST_F(ControllerScene, ControllersBlockEachOther)
{
    struct Reports : ControllerHitReport
    {
        int controllers = 0;
        void OnShapeHit(const ControllerShapeHit&) override {}
        void OnControllerHit(const ControllersHit&) override { ++controllers; }
    } reports;
    ControllerDesc da = PlayerCapsule(Vec3(0, STAND_Y, 0));
    da.hitReport = &reports;
    Controller* a = scene.CreateController(da);
    Controller* b = scene.CreateController(PlayerCapsule(Vec3(10, STAND_Y, 0)));
    a->Move(Vec3(8, 0, 0), WALK_GROUPS);
    EXPECT_LT(a->GetPosition().x, 5.0f);
    EXPECT_GT(a->GetPosition().x, 4.5f);
    EXPECT_EQ(1, reports.controllers);

    // A dead player (group 5) is not among the walking groups.
    b->GetActor()->SetGroup(5);
    a->Move(Vec3(8, 0, 0), WALK_GROUPS);
    EXPECT_NEAR(a->GetPosition().x, 12.9f, 0.2f);
}

// Controllers started inside one another: moving into the other stops at once, moving away is
// free, and those sharing one spot (a crowd at a spawn point) walk apart in any direction.
TEST_F(ControllerScene, OverlappingControllersMoveApart)
{
    Controller* a = scene.CreateController(PlayerCapsule(Vec3(0, STAND_Y, 0)));
    scene.CreateController(PlayerCapsule(Vec3(2, STAND_Y, 0)));
    a->Move(Vec3(3, 0, 0), WALK_GROUPS);
    EXPECT_NEAR(0.0f, a->GetPosition().x, 0.01f);
    a->Move(Vec3(-5, 0, 0), WALK_GROUPS);
    EXPECT_NEAR(-5.0f, a->GetPosition().x, 0.01f);

    const Vec3 spot(30, STAND_Y, 30);
    const Vec3 ways[] = {Vec3(6, 0, 0), Vec3(0, 0, -6), Vec3(-4, 0, 4), Vec3(0, 0, 0)};
    std::vector<Controller*> crowd;
    for (size_t i = 0; i < 4; ++i)
        crowd.push_back(scene.CreateController(PlayerCapsule(spot)));
    for (size_t i = 0; i < 3; ++i)
    {
        crowd[i]->Move(ways[i], WALK_GROUPS);
        const Vec3 p = crowd[i]->GetPosition();
        EXPECT_NEAR(spot.x + ways[i].x, p.x, 0.01f) << i;
        EXPECT_NEAR(spot.z + ways[i].z, p.z, 0.01f) << i;
        EXPECT_NEAR(STAND_Y, p.y, 0.01f) << i;
    }
}

// Starting inside a shape, the controller can still move out.
TEST_F(ControllerScene, MovesOutOfInitialOverlap)
{
    AddBox(scene, Vec3(0, 0, -20), Vec3(2, 20, 20), 1);
    Controller* c = scene.CreateController(PlayerCapsule(Vec3(3, STAND_Y, 0)));
    c->Move(Vec3(2, 0, 0), WALK_GROUPS);
    EXPECT_NEAR(5.0f, c->GetPosition().x, 0.01f);
}

namespace
{
// An arena with steps and loose bodies; the controller's moves do not see the bodies.
struct ReplayRun
{
    std::unique_ptr<Scene> scene;
    Walker walker;
    std::vector<Actor*> bodies;

    explicit ReplayRun(bool reversed)
    {
        scene.reset(new Scene);
        std::vector<std::function<void()>> makers;
        makers.push_back([this] { AddArena(*scene, 120, 1); });
        makers.push_back([this] { AddBox(*scene, Vec3(30, 0, 30), Vec3(50, 2.5f, 50), 1); });
        makers.push_back([this] { AddBox(*scene, Vec3(60, 0, 20), Vec3(70, 20, 90), 1); });
        makers.push_back([this] { AddRamp(*scene, 80, 100, 10, 40, 8, 1); });
        for (int i = 0; i < 20; ++i)
            makers.push_back([this, i] {
                bodies.push_back(AddDynamicSphere(*scene, Vec3(10.0f + 5 * (i % 10), 10.0f + i, 60.0f + 3 * (i / 10)), 1, 8));
            });
        makers.push_back([this] {
            walker.controller = scene->CreateController(PlayerCapsule(Vec3(20, STAND_Y, 20)));
        });
        if (reversed)
            for (auto it = makers.rbegin(); it != makers.rend(); ++it)
                (*it)();
        else
            for (auto& m : makers)
                m();
    }
};
}

// Recorded moves replayed from a recorded state give exactly the recorded positions, whatever
// the order in which the actors were created and wherever the loose bodies are.
TEST(ControllerReplay, ReplayGivesRecordedPositions)
{
    struct State { Vec3 position, velocity; unsigned flags; };
    std::vector<State> states;  // before each move
    std::vector<Vec3> inputs, positions;
    {
        ReplayRun run(false);
        uint32_t seed = 12345;
        auto random = [&seed] { seed = seed * 1664525u + 1013904223u; return float(seed >> 8) / float(1 << 24); };
        for (int i = 0; i < 200; ++i)
        {
            float angle = random() * 6.2831853f;
            float speed = random() < 0.2f ? 0.0f : 22.0f;
            inputs.push_back(Vec3(speed * std::sin(angle), 0, speed * std::cos(angle)));
            states.push_back({run.walker.controller->GetPosition(), run.walker.velocity, run.walker.flags});
            run.walker.Step(inputs[i].x, inputs[i].z, DT, WALK_GROUPS);
            positions.push_back(run.walker.controller->GetPosition());
            run.scene->Simulate(DT);
        }
    }
    for (bool reversed : {false, true})
        for (int from : {0, 100})
        {
            ReplayRun run(reversed);
            for (int i = 0; i < 37; ++i)
                run.scene->Simulate(DT);  // the bodies are elsewhere now
            run.walker.controller->SetPosition(states[from].position);
            run.walker.velocity = states[from].velocity;
            run.walker.flags = states[from].flags;
            for (int i = from; i < 200; ++i)
            {
                run.walker.Step(inputs[i].x, inputs[i].z, DT, WALK_GROUPS);
                ASSERT_EQ(positions[i], run.walker.controller->GetPosition())
                    << "move " << i << " from " << from << " reversed " << reversed;
                run.scene->Simulate(DT);
            }
        }
}
