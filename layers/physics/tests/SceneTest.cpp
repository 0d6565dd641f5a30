// Physics scene: contact and trigger collection, stepping, deferred release, queries, cooking,
// joints and a long soak.
#include "TestArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace phys;
using namespace phys::testing;

namespace
{
const float DT = 0.015f;

struct EventScene : public ::testing::Test
{
    Scene scene;
    void SetUp() override
    {
        AddFloor(scene, -100, -100, 100, 100, 0, 1);
        scene.SetActorGroupPairFlags(8, 1, NOTIFY_ON_START_TOUCH | NOTIFY_ON_TOUCH);
        scene.SetActorGroupPairFlags(8, 4, NOTIFY_ON_START_TOUCH);
    }
    // Events of one step for the pair (a, b) in either order.
    std::vector<unsigned> StepEvents(Actor* a, Actor* b)
    {
        scene.Simulate(DT);
        std::vector<unsigned> out;
        for (const ContactEvent& e : scene.GetContactEvents())
            if ((e.actors[0] == a && e.actors[1] == b) || (e.actors[0] == b && e.actors[1] == a))
                out.push_back(e.events);
        return out;
    }
};
}

// A report pair with start and touch: start once, then touch every step of the contact.
TEST_F(EventScene, StartTouchThenTouch)
{
    Actor* floor = nullptr;
    Actor* ball = AddDynamicSphere(scene, Vec3(0, 0.52f, 0), 0.5f, 8);  // lands too slowly to bounce
    std::vector<unsigned> seen;
    for (int i = 0; i < 60; ++i)
    {
        scene.Simulate(DT);
        for (const ContactEvent& e : scene.GetContactEvents())
        {
            ASSERT_TRUE(e.actors[0] == ball || e.actors[1] == ball);
            floor = e.actors[0] == ball ? e.actors[1] : e.actors[0];
            seen.push_back(e.events);
        }
    }
    ASSERT_NE(nullptr, floor);
    ASSERT_GT(seen.size(), 30u);
    EXPECT_EQ(unsigned(NOTIFY_ON_START_TOUCH), seen[0]);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(unsigned(NOTIFY_ON_TOUCH), seen[i]);
}

// Each side's normal points from the other actor toward it.
TEST_F(EventScene, NormalsPointTowardEachSide)
{
    Actor* ball = AddDynamicSphere(scene, Vec3(0, 0.5f, 0), 0.5f, 8);
    scene.Simulate(DT);
    ASSERT_EQ(1u, scene.GetContactEvents().size());
    const ContactEvent& e = scene.GetContactEvents()[0];
    int side = e.actors[0] == ball ? 0 : 1;
    EXPECT_GT(e.normal[side].y, 0.9f);
    EXPECT_LT(e.normal[1 - side].y, -0.9f);
    EXPECT_NEAR(0.0f, e.point.y, 0.05f);
}

// A start-only pair reports the first touch and nothing while the touch lasts; pairs without
// flags report nothing.
TEST_F(EventScene, StartOnlyAndSilentPairs)
{
    ActorDesc wall;
    wall.shape.type = SHAPE_BOX;
    wall.shape.halfExtents = Vec3(5, 5, 5);
    wall.pose.position = Vec3(20, 5, 0);
    wall.group = 4;
    Actor* player = scene.CreateActor(wall);
    Actor* ball = AddDynamicSphere(scene, Vec3(14.4f, 0.5f, 0), 0.5f, 8);
    ball->SetLinearVelocity(Vec3(5, 0, 0));
    int starts = 0, touches = 0;
    for (int i = 0; i < 40; ++i)
        for (unsigned e : StepEvents(ball, player))
            (e == NOTIFY_ON_START_TOUCH ? starts : touches)++;
    EXPECT_EQ(1, starts);
    EXPECT_EQ(0, touches);

    Actor* silent = AddDynamicSphere(scene, Vec3(-10, 0.5f, 0), 0.5f, 0);
    for (int i = 0; i < 10; ++i)
    {
        scene.Simulate(DT);
        for (const ContactEvent& e : scene.GetContactEvents())
            EXPECT_TRUE(e.actors[0] != silent && e.actors[1] != silent);
    }
}

// Simulate(0) moves nothing and reports nothing, but queries see actors placed before it.
TEST_F(EventScene, ZeroStepOnlyRefreshesQueries)
{
    Actor* ball = AddDynamicSphere(scene, Vec3(0, 5, 0), 0.5f, 8);
    ball->SetLinearVelocity(Vec3(3, 0, 0));
    scene.Simulate(0);
    EXPECT_EQ(Vec3(0, 5, 0), ball->GetGlobalPosition());
    EXPECT_TRUE(scene.GetContactEvents().empty());
    EXPECT_TRUE(scene.GetTriggerEvents().empty());
    ball->SetGlobalPosition(Vec3(50, 5, 0));
    scene.Simulate(0);
    RaycastHit hit;
    EXPECT_EQ(ball, scene.RaycastClosestShape(Vec3(50, 20, 0), Vec3(0, -1, 0), ALL_SHAPES, hit));
}

// A body knocked away within a step ends outside the bounds the broadphase gave it for that
// step (they cover where it was and where it was heading); Simulate(0) brings them to it.
TEST_F(EventScene, ZeroStepRefreshesBoundsOfSteppedBodies)
{
    Actor* struck = AddDynamicSphere(scene, Vec3(0, 5, 0), 0.25f, 8);
    Actor* striker = AddDynamicSphere(scene, Vec3(-0.5f, 5, 0), 0.25f, 8);
    for (Actor* a : {struck, striker})
        a->SetGravityEnabled(false);
    striker->SetLinearVelocity(Vec3(400, 0, 0));
    scene.Simulate(DT);
    scene.Simulate(0);
    const Vec3 at = struck->GetGlobalPosition();
    ASSERT_GT(at.x, 1.0f);
    RaycastHit hit;
    EXPECT_EQ(struck, scene.RaycastClosestShape(Vec3(at.x, 20, 0), Vec3(0, -1, 0), ALL_SHAPES, hit));
    EXPECT_NEAR(5.25f, hit.point.y, 0.01f);
    // A second zero step changes nothing.
    scene.Simulate(0);
    EXPECT_EQ(struck, scene.RaycastClosestShape(Vec3(at.x, 20, 0), Vec3(0, -1, 0), ALL_SHAPES, hit));
}

// Moving an actor keeps its orientation exactly, however often, and puts an offset shape where
// the actor's frame carries it; bodies and kinematic actors alike.
TEST(SceneActors, SetGlobalPositionKeepsOrientation)
{
    for (bool kinematic : {false, true})
    {
        Scene scene;
        ActorDesc desc;
        desc.shape.type = SHAPE_BOX;
        desc.shape.halfExtents = Vec3(1, 0.5f, 2);
        desc.shape.local.position = Vec3(0, 0, 3);
        desc.shape.local.orientation = Quat(0.9238795f, 0, 0.3826834f, 0);   // 45 degrees about Y
        desc.pose.orientation = Quat(0.7071068f, 0.7071068f, 0, 0);            // 90 degrees about X
        desc.density = 1;
        desc.kinematic = kinematic;
        desc.gravity = false;
        Actor* box = scene.CreateActor(desc);
        ASSERT_NE(nullptr, box);
        const Quat before = box->GetGlobalOrientation();
        for (int i = 0; i < 1000; ++i)
            box->SetGlobalPosition(Vec3(float(i % 7), 1.5f * float(i % 3), -float(i % 5)));
        box->SetGlobalPosition(Vec3(10, 20, 30));
        const Pose pose = box->GetGlobalPose();
        EXPECT_NEAR(10, pose.position.x, 1e-4f);
        EXPECT_NEAR(20, pose.position.y, 1e-4f);
        EXPECT_NEAR(30, pose.position.z, 1e-4f);
        const Quat after = box->GetGlobalOrientation();
        EXPECT_FLOAT_EQ(before.w, after.w);
        EXPECT_FLOAT_EQ(before.x, after.x);
        EXPECT_FLOAT_EQ(before.y, after.y);
        EXPECT_FLOAT_EQ(before.z, after.z);
        // The shape sits 3 units along the actor's Z, which the X quarter turn points down -Y:
        // centred at (10, 17, 30), its top at most 2.2 above the centre.
        RaycastHit hit;
        EXPECT_EQ(box, scene.RaycastClosestShape(Vec3(10, 40, 30), Vec3(0, -1, 0), ALL_SHAPES, hit));
        EXPECT_GT(hit.point.y, 17.5f) << kinematic;
        EXPECT_LT(hit.point.y, 19.3f) << kinematic;
    }
}

// An actor released during dispatch stays readable as released until the dispatch ends.
TEST_F(EventScene, ReleaseDuringDispatchIsDeferred)
{
    Actor* a = AddDynamicSphere(scene, Vec3(0, 0.5f, 0), 0.5f, 8);
    Actor* b = AddDynamicSphere(scene, Vec3(3, 0.5f, 0), 0.5f, 8);
    scene.Simulate(DT);
    ASSERT_EQ(2u, scene.GetContactEvents().size());
    scene.BeginDispatch();
    scene.ReleaseActor(a);
    EXPECT_TRUE(a->IsReleased());
    EXPECT_FALSE(b->IsReleased());
    int count = scene.GetActorCount();
    scene.EndDispatch();
    EXPECT_EQ(count - 1, scene.GetActorCount());
    scene.Simulate(DT);
    EXPECT_EQ(1u, scene.GetContactEvents().size());
}

namespace
{
Actor* AddTrigger(Scene& scene, const Vec3& at, const Vec3& half, int group)
{
    ActorDesc d;
    d.shape.type = SHAPE_BOX;
    d.shape.halfExtents = half;
    d.shape.trigger = true;
    d.pose.position = at;
    d.group = group;
    return scene.CreateActor(d);
}
}

// Triggers report entries only: once per entry of a moving (kinematic or dynamic) actor of a
// group that collides with the trigger's; static and switched-off actors never.
TEST_F(EventScene, TriggerEntriesOnly)
{
    scene.SetGroupCollisionFlag(12, 5, false);
    Actor* trigger = AddTrigger(scene, Vec3(0, 5, 0), Vec3(4, 1, 4), 12);
    ControllerDesc cd;
    cd.position = Vec3(-20, 4.1f, 0);
    cd.group = 4;
    Controller* walker = scene.CreateController(cd);
    ActorDesc still;
    still.shape.type = SHAPE_SPHERE;
    still.shape.radius = 1;
    still.pose.position = Vec3(0, 5, 0);
    still.group = 4;
    scene.CreateActor(still);  // static: never reported

    int entries = 0;
    auto step = [&] {
        scene.Simulate(DT);
        for (const TriggerEvent& e : scene.GetTriggerEvents())
        {
            EXPECT_EQ(trigger, e.trigger);
            EXPECT_EQ(walker->GetActor(), e.other);
            ++entries;
        }
    };
    for (int i = 0; i < 100; ++i)  // walk in and stay
    {
        walker->Move(Vec3(i < 50 ? 0.4f : 0.0f, 0, 0), 2);
        step();
    }
    EXPECT_EQ(1, entries);
    for (int i = 0; i < 60; ++i)  // out and back in
    {
        walker->Move(Vec3(i < 30 ? 0.6f : -0.6f, 0, 0), 2);
        step();
    }
    EXPECT_EQ(2, entries);
    walker->SetPosition(Vec3(-20, 4.1f, 0));
    step();
    walker->GetActor()->SetGroup(5);  // a group the trigger ignores
    walker->SetPosition(Vec3(0, 4.1f, 0));
    step();
    walker->GetActor()->SetGroup(4);
    walker->GetActor()->SetCollisionEnabled(false);
    step();
    EXPECT_EQ(2, entries);
    walker->GetActor()->SetCollisionEnabled(true);
    step();
    EXPECT_EQ(3, entries);
}

// Closest ray by groups and shape kind, with the face normal and the distance; masks that share a
// bit with the shape's make the ray pass through it.
TEST(SceneQueries, ClosestRay)
{
    Scene scene;
    AddFloor(scene, -100, -100, 100, 100, 0, 1);
    AddBox(scene, Vec3(20, 0, -5), Vec3(22, 10, 5), 3);
    ControllerDesc cd;
    cd.position = Vec3(10, 4.1f, 0);
    cd.group = 4;
    Controller* player = scene.CreateController(cd);
    player->GetActor()->SetGroupsMask(GroupsMask::FromIndex(5));

    struct Case { uint32_t groups; ShapesType types; const GroupsMask* mask; float distance; Vec3 normal; };
    GroupsMask own = GroupsMask::FromIndex(5), other = GroupsMask::FromIndex(6);
    const Case cases[] = {
        {1u << 4, ALL_SHAPES, nullptr, 7.5f, Vec3(-1, 0, 0)},      // the player's capsule
        {1u << 4, STATIC_SHAPES, nullptr, -1, Vec3()},             // the capsule is not static
        {(1u << 4) | (1u << 3), ALL_SHAPES, &own, 20, Vec3(-1, 0, 0)},  // own mask: the block behind
        {(1u << 4) | (1u << 3), ALL_SHAPES, &other, 7.5f, Vec3(-1, 0, 0)},
        {1u << 1, ALL_SHAPES, nullptr, -1, Vec3()},                // horizontal ray, no wall of group 1
    };
    for (const Case& c : cases)
    {
        RaycastHit hit;
        Actor* a = scene.RaycastClosestShape(Vec3(0, 4, 0), Vec3(1, 0, 0), c.types, hit, c.groups, 1000, c.mask);
        if (c.distance < 0)
        {
            EXPECT_EQ(nullptr, a);
            continue;
        }
        ASSERT_NE(nullptr, a) << c.groups;
        EXPECT_NEAR(c.distance, hit.distance, 0.05f);
        EXPECT_NEAR(c.normal.x, hit.normal.x, 1e-3f);
        EXPECT_NEAR(4.0f, hit.point.y, 1e-3f);
    }
    // Triangle meshes are one-sided: from below, the floor is not hit.
    RaycastHit hit;
    EXPECT_EQ(nullptr, scene.RaycastClosestShape(Vec3(50, -5, 50), Vec3(0, 1, 0), ALL_SHAPES, hit, 1u << 1));
    ASSERT_NE(nullptr, scene.RaycastClosestShape(Vec3(50, 5, 50), Vec3(0, -1, 0), ALL_SHAPES, hit, 1u << 1));
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
    EXPECT_NEAR(5.0f, hit.distance, 1e-3f);
    EXPECT_GE(hit.faceIndex, 0);
}

// Overlaps return at most the asked number of actors, in creation order.
TEST(SceneQueries, OverlapsAreCapped)
{
    Scene scene;
    std::vector<Actor*> balls;
    for (int i = 0; i < 15; ++i)
        balls.push_back(AddDynamicSphere(scene, Vec3(float(i), 0, 0), 0.4f, 11));
    AddDynamicSphere(scene, Vec3(5, 0, 0.5f), 0.4f, 7);
    Actor* out[10] = {};
    int n = scene.OverlapCapsuleShapes(Vec3(-1, 0, 0), Vec3(16, 0, 0), 2.5f, DYNAMIC_SHAPES, 10, out, 1u << 11);
    ASSERT_EQ(10, n);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(balls[i], out[i]);
    EXPECT_EQ(0, scene.OverlapSphereShapes(Vec3(5, 0, 0), 2, STATIC_SHAPES, 10, out, 1u << 11));
    EXPECT_EQ(3, scene.OverlapSphereShapes(Vec3(5, 0, 0), 0.7f, DYNAMIC_SHAPES, 10, out, 1u << 11));
    balls[5]->SetCollisionEnabled(false);
    EXPECT_EQ(2, scene.OverlapSphereShapes(Vec3(5, 0, 0), 0.7f, DYNAMIC_SHAPES, 10, out, 1u << 11));
    // Bounds only: the sphere's box corner reaches a ball the sphere itself misses.
    Actor* corner = AddDynamicSphere(scene, Vec3(30, 0, 0), 0.2f, 11);
    Actor* one[1] = {};
    EXPECT_EQ(0, scene.OverlapSphereShapes(Vec3(28.4f, 1.4f, 0), 1.7f, DYNAMIC_SHAPES, 1, one, 1u << 11, nullptr, true));
    EXPECT_EQ(1, scene.OverlapSphereShapes(Vec3(28.4f, 1.4f, 0), 1.7f, DYNAMIC_SHAPES, 1, one, 1u << 11, nullptr, false));
    EXPECT_EQ(corner, one[0]);
}

// Cooking keeps exactly the given triangles; bad input cooks nothing.
TEST(SceneCooking, CookedMeshHasTheTriangles)
{
    Scene scene;
    std::vector<Vec3> points;
    std::vector<uint32_t> indices;
    AddBoxTriangles(Vec3(0, 0, 0), Vec3(1, 2, 3), points, indices);
    indices.push_back(0);  // a stray index that makes no triangle
    TriangleMesh* mesh = scene.CookTriangleMesh(points, indices);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(12, mesh->GetTriangleCount());
    for (int t = 0; t < 12; ++t)
    {
        Vec3 c[3];
        mesh->GetTriangle(t, c);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(points[indices[size_t(t) * 3 + k]], c[k]);
    }
    EXPECT_EQ(nullptr, scene.CookTriangleMesh(points, {0, 1, 99}));
    EXPECT_EQ(nullptr, scene.CookTriangleMesh({}, {}));

    ActorDesc d;
    d.shape.type = SHAPE_TRIANGLE_MESH;
    d.shape.mesh = mesh;
    d.pose.position = Vec3(10, 0, 0);
    Actor* a = scene.CreateActor(d);
    std::vector<int> found;
    EXPECT_EQ(2, a->OverlapAABBTriangles(Vec3(10.2f, 1.9f, 0.5f), Vec3(10.8f, 2.5f, 1), found));  // the top face
    Vec3 c[3];
    a->GetWorldTriangle(found[0], c);
    EXPECT_FLOAT_EQ(2.0f, c[0].y);
    EXPECT_GT(((c[1] - c[0]).Cross(c[2] - c[0])).y, 0);

    // Actor and mesh released during dispatch stay readable until it ends.
    scene.BeginDispatch();
    scene.ReleaseActor(a);
    scene.ReleaseTriangleMesh(mesh);
    EXPECT_EQ(12, a->GetTriangleMesh()->GetTriangleCount());
    scene.EndDispatch();
    EXPECT_EQ(0, scene.GetActorCount());
}

// A distance joint keeps its actors within the maximum; without limits it holds nothing.
TEST(SceneJoints, DistanceJointLimitsOnlyMaximum)
{
    for (float maxDistance : {5.0f, 0.0f})
    {
        Scene scene;
        scene.SetGravity(Vec3(0, 0, 0));
        Actor* a = AddDynamicSphere(scene, Vec3(0, 0, 0), 0.5f, 0);
        Actor* b = AddDynamicSphere(scene, Vec3(3, 0, 0), 0.5f, 0);
        JointDesc j;
        j.type = JOINT_DISTANCE;
        j.actors[0] = a;
        j.actors[1] = b;
        j.maxDistance = maxDistance;
        j.collideConnected = true;
        ASSERT_NE(nullptr, scene.CreateJoint(j));
        b->SetLinearVelocity(Vec3(20, 0, 0));
        for (int i = 0; i < 100; ++i)
            scene.Simulate(DT);
        float d = (b->GetGlobalPosition() - a->GetGlobalPosition()).Length();
        if (maxDistance > 0)
            EXPECT_LT(d, 5.5f);
        else
            EXPECT_GT(d, 20.0f);
    }
}

namespace
{
// A box hanging under a fixed one, the joint between them at (0, 9.5, 0); the box is actor 1.
JointDesc HangingJoint(Scene& scene, JointType type, const Vec3& axis)
{
    ActorDesc fixed;
    fixed.shape.type = SHAPE_BOX;
    fixed.shape.halfExtents = Vec3(0.5f, 0.5f, 0.5f);
    fixed.pose.position = Vec3(0, 10, 0);
    JointDesc j;
    j.type = type;
    j.actors[0] = scene.CreateActor(fixed);
    j.actors[1] = AddDynamicBox(scene, Vec3(0, 8, 0), Vec3(0.5f, 1.5f, 0.5f), 7);
    j.globalAnchor = Vec3(0, 9.5f, 0);
    j.globalAxis = axis;
    return j;
}
}

// Spherical and revolute joints hold two bodies together at the anchor.
TEST(SceneJoints, RagdollJointsHold)
{
    for (JointType type : {JOINT_SPHERICAL, JOINT_REVOLUTE})
    {
        Scene scene;
        JointDesc j = HangingJoint(scene, type, Vec3(0, 0, 1));
        Actor* b = j.actors[1];
        j.swingLimit = 0.5f;
        j.twistLow = -0.5f;
        j.twistHigh = 0.5f;
        ASSERT_NE(nullptr, scene.CreateJoint(j));
        b->SetLinearVelocity(Vec3(10, 0, 0));
        for (int i = 0; i < 200; ++i)
            scene.Simulate(DT);
        EXPECT_NEAR(8.0f, b->GetGlobalPosition().y, 1.0f) << type;
        EXPECT_LT(std::fabs(b->GetGlobalPosition().x), 1.5f) << type;
    }
}

// Sixty simulated seconds of thirty bodies in an arena: no NaN, nothing through the floor.
TEST(SceneSoak, ThirtyBodiesStayInTheArena)
{
    Scene scene;
    AddArena(scene, 100, 1);
    AddBox(scene, Vec3(40, 0, 40), Vec3(60, 5, 60), 1);
    std::vector<Actor*> bodies;
    for (int i = 0; i < 30; ++i)
    {
        Vec3 at(10.0f + 6 * (i % 10), 10.0f + 2 * (i / 10), 20.0f + 25 * (i / 10));
        bodies.push_back(i % 2 ? AddDynamicSphere(scene, at, 1.0f, 8) : AddDynamicBox(scene, at, Vec3(1, 0.5f, 1.5f), 11));
        bodies.back()->SetLinearVelocity(Vec3(float(i % 7) * 10 - 30, 20, float(i % 5) * 10 - 20));
    }
    for (int step = 0; step < 4000; ++step)
        scene.Simulate(DT);
    for (Actor* a : bodies)
    {
        Vec3 p = a->GetGlobalPosition();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_GT(p.y, 0.0f);
        EXPECT_LT(p.y, 20.0f);
        EXPECT_TRUE(p.x > 0 && p.x < 100 && p.z > 0 && p.z < 100);
        EXPECT_LT(a->GetLinearVelocity().Length(), 20.0f);  // balls may still roll; nothing gains energy
    }
}

// Switching kinematic off and on keeps a body's gravity switch.
TEST(SceneActors, KinematicToggleKeepsGravitySwitch)
{
    Scene scene;
    Actor* a = AddDynamicSphere(scene, Vec3(0, 10, 0), 0.5f, 8);
    a->SetGravityEnabled(false);
    a->SetKinematic(true);
    a->SetKinematic(false);
    for (int i = 0; i < 20; ++i)
        scene.Simulate(DT);
    EXPECT_FLOAT_EQ(10.0f, a->GetGlobalPosition().y);
}

// A body made kinematic at creation falls and turns once it is freed, as a dropped flag does.
TEST(SceneActors, BodyCreatedKinematicMovesOnceFreed)
{
    Scene scene;
    ActorDesc d;
    d.shape.type = SHAPE_CAPSULE;
    d.shape.radius = 0.5f;
    d.shape.height = 7;
    d.density = 1;
    d.kinematic = true;
    d.pose.position = Vec3(0, 50, 0);
    Actor* a = scene.CreateActor(d);
    scene.Simulate(DT);
    a->SetKinematic(false);
    a->SetAngularVelocity(Vec3(3, 0, 0));
    for (int i = 0; i < 30; ++i)
        scene.Simulate(DT);
    EXPECT_LT(a->GetGlobalPosition().y, 45.0f);
    EXPECT_LT(a->GetGlobalOrientation().w, 0.99f);
}

// The actor pose is its own frame, not the shape's centre.
TEST(SceneActors, ShapeOffsetKeepsActorFrame)
{
    Scene scene;
    ActorDesc d;
    d.shape.type = SHAPE_BOX;
    d.shape.halfExtents = Vec3(1, 1, 1);
    d.shape.local.position = Vec3(0, 3.5f, 0);
    d.pose.position = Vec3(5, 0, 0);
    d.density = 1;
    Actor* a = scene.CreateActor(d);
    EXPECT_EQ(Vec3(5, 0, 0), a->GetGlobalPosition());
    RaycastHit hit;
    EXPECT_EQ(a, scene.RaycastClosestShape(Vec3(5, 10, 0), Vec3(0, -1, 0), ALL_SHAPES, hit));
    EXPECT_NEAR(4.5f, hit.point.y, 1e-3f);
}

// Switching collisions back on (or changing group or mask) takes effect at once, also for a
// body that does not move: the pair is looked at again.
TEST_F(EventScene, FilterChangesTakeEffectAtOnce)
{
    Actor* ball = AddDynamicSphere(scene, Vec3(0, 0.5f, 0), 0.5f, 8);
    ball->SetGravityEnabled(false);
    ball->SetCollisionEnabled(false);
    scene.Simulate(DT);
    EXPECT_TRUE(scene.GetContactEvents().empty());
    ball->SetCollisionEnabled(true);
    scene.Simulate(DT);
    EXPECT_EQ(1u, scene.GetContactEvents().size());
    ball->SetGroup(5);  // no reports for (5, 1)
    scene.Simulate(DT);
    EXPECT_TRUE(scene.GetContactEvents().empty());
    ball->SetGroup(8);
    scene.Simulate(DT);
    ASSERT_EQ(1u, scene.GetContactEvents().size());
    EXPECT_EQ(unsigned(NOTIFY_ON_START_TOUCH), scene.GetContactEvents()[0].events);
}

// A walking controller pushes loose bodies it does not collide with in its sweeps.
TEST(SceneActors, ControllerPushesBodies)
{
    Scene scene;
    AddFloor(scene, -100, -100, 100, 100, 0, 1);
    Actor* ball = AddDynamicSphere(scene, Vec3(6, 1, 0), 1.0f, 7);
    ControllerDesc cd;
    cd.position = Vec3(0, 4.1f, 0);
    cd.group = 4;
    Controller* c = scene.CreateController(cd);
    for (int i = 0; i < 60; ++i)
    {
        c->Move(Vec3(0.3f, 0, 0), 1u << 1);
        scene.Simulate(DT);
    }
    EXPECT_GT(ball->GetGlobalPosition().x, 15.0f);
    // A teleport implies no velocity: a body next to the new place is not thrown.
    Actor* still = AddDynamicSphere(scene, Vec3(-50, 1, 0), 1.0f, 7);
    c->SetPosition(Vec3(-53.6f, 4.1f, 0));
    scene.Simulate(DT);
    EXPECT_LT(still->GetLinearVelocity().Length(), 5.0f);
}

// Fast small bodies do not pass through the zero-thickness walls of the arena.
TEST(SceneActors, FastBodiesStopAtWalls)
{
    Scene scene;
    scene.SetGravity(Vec3(0, 0, 0));
    AddArena(scene, 100, 1);
    for (float speed : {82.0f, 150.0f, 300.0f})
    {
        Actor* rocket = AddDynamicSphere(scene, Vec3(50, 5, 50), 0.5f, 8);
        rocket->SetLinearVelocity(Vec3(speed, 0, speed * 0.3f));
        for (int i = 0; i < 100; ++i)
            scene.Simulate(DT);
        Vec3 p = rocket->GetGlobalPosition();
        EXPECT_TRUE(p.x > 0 && p.x < 100 && p.z > 0 && p.z < 100) << speed << " " << p.x << " " << p.z;
        scene.ReleaseActor(rocket);
    }
}

// Switching continuous collision reaches the bodies that exist already.
TEST(SceneActors, ContinuousCollisionSwitchesExistingBodies)
{
    for (bool on : {false, true})
    {
        Scene scene;
        scene.SetGravity(Vec3(0, 0, 0));
        AddArena(scene, 100, 1);
        scene.SetContinuousCollision(false);
        Actor* rocket = AddDynamicSphere(scene, Vec3(50, 5, 50), 0.5f, 8);
        scene.SetContinuousCollision(on);
        rocket->SetLinearVelocity(Vec3(300, 0, 90));
        for (int i = 0; i < 100; ++i)
            scene.Simulate(DT);
        Vec3 p = rocket->GetGlobalPosition();
        EXPECT_EQ(on, p.x > 0 && p.x < 100 && p.z > 0 && p.z < 100) << p.x << " " << p.z;
    }
}

// A body put to sleep stays put until woken; setting a velocity wakes it.
TEST(SceneActors, SleepStopsIntegration)
{
    Scene scene;
    Actor* held = AddDynamicSphere(scene, Vec3(0, 10, 0), 0.5f, 11);
    held->PutToSleep();
    for (int i = 0; i < 30; ++i)
        scene.Simulate(DT);
    EXPECT_TRUE(held->IsSleeping());
    EXPECT_FLOAT_EQ(10.0f, held->GetGlobalPosition().y);
    held->SetLinearVelocity(Vec3(0, 1, 0));
    scene.Simulate(DT);
    EXPECT_FALSE(held->IsSleeping());
    held->PutToSleep();
    held->WakeUp();
    scene.Simulate(DT);
    EXPECT_LT(held->GetGlobalPosition().y, 10.0f);
}

TEST(SceneActors, StatisticsKeepTheirMaxima)
{
    Scene scene;
    Actor* a = AddDynamicSphere(scene, Vec3(0, 0, 0), 1, 0);
    AddDynamicSphere(scene, Vec3(5, 0, 0), 1, 0);
    std::vector<SceneStatistic> stats;
    scene.GetStatistics(stats);
    scene.ReleaseActor(a);
    scene.GetStatistics(stats);
    auto it = std::find_if(stats.begin(), stats.end(), [](const SceneStatistic& s) { return s.name == "DynamicActors"; });
    ASSERT_NE(stats.end(), it);
    EXPECT_EQ(1, it->current);
    EXPECT_EQ(2, it->maximum);
}

// A revolute joint turns only within [low, high] about its axis, in the axis's own sense.
TEST(SceneJoints, RevoluteLimitsFollowTheAxis)
{
    for (float spin : {-6.0f, 6.0f})
    {
        Scene scene;
        scene.SetGravity(Vec3(0, 0, 0));
        JointDesc j = HangingJoint(scene, JOINT_REVOLUTE, Vec3(0, 0, 1));
        Actor* b = j.actors[1];
        j.twistLow = 0.0f;
        j.twistHigh = 0.5f;
        ASSERT_NE(nullptr, scene.CreateJoint(j));
        b->SetAngularVelocity(Vec3(0, 0, spin));
        float lowest = 0, highest = 0;
        for (int i = 0; i < 60; ++i)
        {
            scene.Simulate(DT);
            Quat q = b->GetGlobalOrientation();
            float angle = 2.0f * std::atan2(q.z, q.w);
            lowest = std::min(lowest, angle);
            highest = std::max(highest, angle);
        }
        if (spin < 0)
            EXPECT_GT(lowest, -0.15f);
        else
            EXPECT_GT(highest, 0.35f);
        EXPECT_LT(highest, 0.65f);
    }
}

// Spherical springs damp the relative spin and pull back toward the rest pose; without them the
// twist goes on.
TEST(SceneJoints, SphericalSpringsDampTheTwist)
{
    for (bool springs : {false, true})
    {
        Scene scene;
        scene.SetGravity(Vec3(0, 0, 0));
        JointDesc j = HangingJoint(scene, JOINT_SPHERICAL, Vec3(0, 1, 0));
        j.swingLimit = 1.0f;
        j.twistLow = -2.0f;
        j.twistHigh = 2.0f;
        if (springs)
        {
            j.springStiffness = 0.5f;
            j.springDamping = 1.0f;
        }
        ASSERT_NE(nullptr, scene.CreateJoint(j));
        Actor* box = j.actors[1];
        box->SetAngularVelocity(Vec3(0, 0.5f, 0));
        for (int i = 0; i < 67; ++i)
            scene.Simulate(DT);
        Quat q = box->GetGlobalOrientation();
        float twist = 2.0f * std::atan2(q.y, q.w);
        float spin = box->GetAngularVelocity().y;
        if (springs)
        {
            EXPECT_LT(std::fabs(spin), 0.2f);
            EXPECT_LT(twist, 0.3f);
            // A sleeping body stores no spring impulses for its wake-up.
            box->PutToSleep();
            for (int i = 0; i < 20; ++i)
                scene.Simulate(DT);
            EXPECT_TRUE(box->IsSleeping());
            EXPECT_EQ(Vec3(), box->GetAngularVelocity());
        }
        else
        {
            EXPECT_GT(spin, 0.45f);
            EXPECT_GT(twist, 0.4f);
        }
    }
}

// An actor released between the step and the dispatch takes its events with it.
TEST_F(EventScene, ReleaseBeforeDispatchDropsItsEvents)
{
    Actor* a = AddDynamicSphere(scene, Vec3(0, 0.5f, 0), 0.5f, 8);
    AddDynamicSphere(scene, Vec3(3, 0.5f, 0), 0.5f, 8);
    Actor* trigger = AddTrigger(scene, Vec3(0, 0.5f, 0), Vec3(2, 2, 2), 12);
    scene.Simulate(DT);
    ASSERT_EQ(2u, scene.GetContactEvents().size());
    ASSERT_EQ(1u, scene.GetTriggerEvents().size());
    scene.ReleaseActor(trigger);
    EXPECT_TRUE(scene.GetTriggerEvents().empty());
    scene.ReleaseActor(a);
    ASSERT_EQ(1u, scene.GetContactEvents().size());
    EXPECT_TRUE(scene.GetContactEvents()[0].actors[0] != a && scene.GetContactEvents()[0].actors[1] != a);
}

// Positions, velocities, moves and rays that are not finite change nothing and find nothing.
TEST(SceneActors, NonFiniteInputsAreIgnored)
{
    Scene scene;
    AddFloor(scene, -100, -100, 100, 100, 0, 1);
    Actor* ball = AddDynamicSphere(scene, Vec3(0, 5, 0), 0.5f, 8);
    ControllerDesc cd;
    cd.position = Vec3(10, 4.1f, 0);
    Controller* walker = scene.CreateController(cd);
    for (float bad : {std::nanf(""), INFINITY, -INFINITY})
    {
        ball->SetGlobalPosition(Vec3(bad, 0, 0));
        ball->SetLinearVelocity(Vec3(0, bad, 0));
        ball->SetAngularVelocity(Vec3(0, 0, bad));
        EXPECT_EQ(0u, walker->Move(Vec3(bad, 0, 1), ~0u));
        walker->SetPosition(Vec3(0, bad, 0));
        walker->GetActor()->MoveGlobalPose(Pose{Vec3(bad, 1, 1), Quat()});
        RaycastHit hit;
        EXPECT_EQ(nullptr, scene.RaycastClosestShape(Vec3(bad, 10, 0), Vec3(0, -1, 0), ALL_SHAPES, hit));
        EXPECT_FALSE(scene.RaycastAnyShape(Vec3(0, 10, 0), Vec3(0, bad, 0), ALL_SHAPES));
    }
    EXPECT_EQ(Vec3(0, 5, 0), ball->GetGlobalPosition());
    EXPECT_EQ(Vec3(10, 4.1f, 0), walker->GetPosition());
    scene.Simulate(DT);
    EXPECT_TRUE(ball->GetGlobalPosition().IsFinite() && ball->GetLinearVelocity().IsFinite());
    EXPECT_EQ(Vec3(10, 4.1f, 0), walker->GetActor()->GetGlobalPosition());
}
