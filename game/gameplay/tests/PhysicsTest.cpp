// CPhysics: the group table, contact pairs, groups masks, report dispatch and the splash query.
#include "GameplayTestSupport.h"

#include "gameplay/Flag.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/Projectile.h"

#include <OgreManualObject.h>
#include <OgreSceneManager.h>

#include <set>

namespace
{
// Each group with the groups it still collides with.
const std::set<int> COLLIDES_WITH[COLLISION_GROUP_COUNT] = {
    {0, 1, 3, 4, 5, 7, 8, 9, 11},   {0, 1, 4, 5, 7, 8, 9, 10, 11}, {2, 4, 9, 11},
    {0, 3, 7, 8, 9, 10, 11, 12, 13}, {0, 1, 2, 4, 7, 8, 9, 10, 12}, {0, 1},
    {6, 10},                         {0, 1, 3, 4, 7, 8, 9},        {0, 1, 3, 4, 7, 8, 9, 12},
    {0, 1, 2, 3, 4, 7, 8, 9, 11},   {1, 3, 4, 6, 10},             {0, 1, 2, 3, 9, 11},
    {3, 4, 8, 12},                   {3, 13}};

phys::Actor* StaticBox(phys::Scene& scene, const Ogre::Vector3& centre, const Ogre::Vector3& half, int group)
{
    phys::ActorDesc d;
    d.shape.type = phys::SHAPE_BOX;
    d.shape.halfExtents = ToPhys(half);
    d.pose.position = ToPhys(centre);
    d.group = group;
    return scene.CreateActor(d);
}

struct RecordingProjectile : public CProjectile
{
    std::vector<Ogre::Vector3> normals;
    std::vector<CEntity*> others;
    std::vector<Ogre::Vector3> approach;
    bool releaseOther = false;
    void OnContact(const Ogre::Vector3&, const Ogre::Vector3& normal, CEntity* other,
                   const Ogre::Vector3& velocityBefore) override
    {
        normals.push_back(normal);
        others.push_back(other);
        approach.push_back(velocityBefore);
        if (releaseOther && other)
            other->SetActor(nullptr);
    }
};

struct RecordingMode : public CGameMode
{
    RecordingMode() : CGameMode(CTF) {}
    std::vector<std::pair<CPlayer*, CFlag*>> touches;
    void OnFlagTouched(CPlayer* player, CFlag* flag) override { touches.push_back({player, flag}); }
};
}

TEST_F(GameplayTest, GroupTableMatchesTheGame)
{
    for (int a = 0; a < COLLISION_GROUP_COUNT; ++a)
        for (int b = 0; b < COLLISION_GROUP_COUNT; ++b)
            EXPECT_EQ(COLLIDES_WITH[a].count(b) == 1, Scene().GetGroupCollisionFlag(a, b)) << a << "," << b;
    const unsigned both = phys::NOTIFY_ON_START_TOUCH | phys::NOTIFY_ON_TOUCH;
    EXPECT_EQ(unsigned(phys::NOTIFY_ON_START_TOUCH), Scene().GetActorGroupPairFlags(8, 4));
    for (auto pair : {std::make_pair(8, 1), {8, 3}, {8, 8}, {8, 7}, {8, 9}, {7, 1}, {7, 3}, {7, 4}})
        EXPECT_EQ(both, Scene().GetActorGroupPairFlags(pair.first, pair.second));
    EXPECT_EQ(0u, Scene().GetActorGroupPairFlags(4, 1));
    EXPECT_EQ(0u, Scene().GetActorGroupPairFlags(11, 1));
}

TEST_F(GameplayTest, GroupsMaskFromIndex)
{
    struct Case { int index; int word; uint32_t bits; } cases[] = {
        {0, 0, 1u}, {31, 0, 1u << 31}, {32, 1, 1u}, {95, 2, 1u << 31}, {127, 3, 1u << 31}, {-1, -1, 0}, {128, -1, 0}};
    for (const Case& c : cases)
    {
        phys::GroupsMask m = CPhysics::GroupsMaskFromIndex(c.index);
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(w == c.word ? c.bits : 0u, m.bits[w]) << c.index;
    }
}

// A player's rays pass his own controller; another player's rays hit it.
TEST_F(GameplayTest, PlayerRaysSkipOwnShapes)
{
    CPlayer* shooter = new CPlayer();
    CPlayer* other = new CPlayer();
    game->AddEntity(shooter);
    game->AddEntity(other);
    shooter->SetCollisionIndex(3);
    other->SetCollisionIndex(4);
    shooter->SetPosition(Ogre::Vector3(0, 4.1f, 0));
    other->SetPosition(Ogre::Vector3(20, 4.1f, 0));
    Step(0);
    const uint32_t shot = (1u << WORLD) | (1u << WALK_THROUGH) | (1u << PLAYER);
    phys::RaycastHit hit;
    phys::GroupsMask own = shooter->GetGroupsMask();
    EXPECT_EQ(other->GetActor(),
              Scene().RaycastClosestShape(phys::Vec3(-10, 4, 0), phys::Vec3(1, 0, 0), phys::ALL_SHAPES, hit, shot, 1000, &own));
    phys::GroupsMask theirs = other->GetGroupsMask();
    EXPECT_EQ(shooter->GetActor(),
              Scene().RaycastClosestShape(phys::Vec3(-10, 4, 0), phys::Vec3(1, 0, 0), phys::ALL_SHAPES, hit, shot, 1000, &theirs));
}

// Trigger dispatch: flag touches reach the game mode; jump pads launch; portals do not run here
// (covered with the map objects).
TEST_F(GameplayTest, TriggerDispatchToFlag)
{
    RecordingMode* mode = new RecordingMode();
    game->gameMode.reset(mode);
    CFlag* flag = new CFlag(0);
    game->AddEntity(flag);
    phys::ActorDesc d;
    d.shape.type = phys::SHAPE_SPHERE;
    d.shape.radius = 2.5f;
    d.shape.trigger = true;
    d.group = FLAG_TRIGGER;
    d.pose.position = phys::Vec3(30, 4, 0);
    flag->SetActor(Scene().CreateActor(d));
    CPlayer* player = new CPlayer();
    game->AddEntity(player);
    player->health = 100;
    player->SetPosition(Ogre::Vector3(0, 4.1f, 0));
    for (int i = 0; i < 60; ++i)
    {
        player->GetController()->Move(phys::Vec3(1, 0, 0), CPlayer::walkGroups);
        Step();
    }
    ASSERT_EQ(1u, mode->touches.size());
    EXPECT_EQ(player, mode->touches[0].first);
    EXPECT_EQ(flag, mode->touches[0].second);
}

// Contact dispatch: a projectile gets the contact with the normal pointing at it and its
// velocity before the step; a removal asked for inside the report is deferred.
TEST_F(GameplayTest, ContactDispatchToProjectile)
{
    StaticBox(Scene(), Ogre::Vector3(0, -1, 0), Ogre::Vector3(50, 1, 50), WORLD);
    RecordingProjectile* p = new RecordingProjectile();
    game->AddEntity(p);
    p->SetActor(MakeBall(phys::Vec3(0, 2, 0)));
    p->SetLinearVelocity(Ogre::Vector3(0, -20, 0));
    for (int i = 0; i < 20 && p->normals.empty(); ++i)
        Step();
    ASSERT_FALSE(p->normals.empty());
    EXPECT_GT(p->normals[0].y, 0.9f);
    EXPECT_EQ(nullptr, p->others[0]);   // the world box has no entity
    EXPECT_LT(p->approach[0].y, -15.0f);

    // The report removes the projectile: it stays registered until the step is over.
    struct Remover : public CProjectile
    {
        CGame* game = nullptr;
        int* contacts = nullptr;
        void OnContact(const Ogre::Vector3&, const Ogre::Vector3&, CEntity*, const Ogre::Vector3&) override
        {
            ++*contacts;
            game->RemoveEntity(this);
            EXPECT_EQ(1u, game->entities.count("CProjectile") - 1);
        }
    };
    int contacts = 0;
    Remover* r = new Remover();
    r->game = game.get();
    r->contacts = &contacts;
    game->AddEntity(r);
    r->SetActor(MakeBall(phys::Vec3(10, 0.5f, 0)));
    Step();
    EXPECT_EQ(1, contacts);
    EXPECT_EQ(1u, game->entities.count("CProjectile"));
}

// A side whose actor was released earlier in the same dispatch is skipped; the other side sees
// no entity.
TEST_F(GameplayTest, ContactWithReleasedActorSkipsItsSide)
{
    RecordingProjectile* a = new RecordingProjectile();
    RecordingProjectile* b = new RecordingProjectile();
    game->AddEntity(a);
    game->AddEntity(b);
    Scene().SetGravity(phys::Vec3(0, 0, 0));
    a->SetActor(MakeBall(phys::Vec3(0, 10, 0)));
    b->SetActor(MakeBall(phys::Vec3(0.99f, 10, 0)));
    a->releaseOther = true;
    b->releaseOther = true;
    Step();
    // Exactly one side ran: the first released the other's actor before its turn.
    EXPECT_EQ(1u, a->normals.size() + b->normals.size());
    EXPECT_TRUE(a->GetActor() == nullptr || b->GetActor() == nullptr);
}

// A pair reported without contact points gives the projectile zero point and normal.
TEST_F(GameplayTest, ContactWithoutPoints)
{
    phys::Actor* world = StaticBox(Scene(), Ogre::Vector3(0, -1, 0), Ogre::Vector3(50, 1, 50), WORLD);
    RecordingProjectile* p = new RecordingProjectile();
    game->AddEntity(p);
    p->SetActor(MakeBall(phys::Vec3(0, 5, 0)));
    phys::ContactEvent pair;
    pair.actors[0] = world;
    pair.actors[1] = p->GetActor();
    pair.events = phys::NOTIFY_ON_START_TOUCH;
    pair.point = phys::Vec3(1, 2, 3);
    pair.normal[1] = phys::Vec3(0, 1, 0);
    Physics().onContactNotify(pair);
    ASSERT_EQ(1u, p->normals.size());
    EXPECT_EQ(Ogre::Vector3::ZERO, p->normals[0]);
    EXPECT_EQ(nullptr, p->others[0]);
}

// The physics output: the start-up failure texts by code, and an assertion as an engine
// exception.
TEST_F(GameplayTest, OutputAndFailureTexts)
{
    EXPECT_STREQ("Unable to find the PhysX libraries. The PhysX drivers are not installed correctly",
                 CPhysics::GetInitErrorText(1));
    EXPECT_STREQ("A PhysX card was found, but it is already in use by another application", CPhysics::GetInitErrorText(6));
    for (int code : {0, 7, -1})
        EXPECT_STREQ("Unknown error", CPhysics::GetInitErrorText(code));
    Physics().reportError(1, "ignored", "file", 1);
    try
    {
        Physics().reportAssertViolation("broken", "Scene.cpp", 12);
        ADD_FAILURE();
    }
    catch (const Ogre::Exception& e)
    {
        EXPECT_EQ("broken", e.getDescription());
        EXPECT_EQ("CPhysics::reportAssertViolation", e.getSource());
        EXPECT_NE(std::string::npos, e.getFullDescription().find("Physx Assert")) << e.getFullDescription();
    }
}

// Simulate(0) moves nothing and reports nothing.
TEST_F(GameplayTest, ZeroStepFiresNothing)
{
    StaticBox(Scene(), Ogre::Vector3(0, -1, 0), Ogre::Vector3(50, 1, 50), WORLD);
    RecordingProjectile* p = new RecordingProjectile();
    game->AddEntity(p);
    p->SetActor(MakeBall(phys::Vec3(0, 0.5f, 0)));
    for (int i = 0; i < 5; ++i)
        Step(0);
    EXPECT_TRUE(p->normals.empty());
    EXPECT_EQ(Ogre::Vector3(0, 0.5f, 0), p->GetPosition());
}

// The splash query: dead players always, living ones only in line of sight through groups 1
// and 3; at most 10.
TEST_F(GameplayTest, PlayersInRadius)
{
    StaticBox(Scene(), Ogre::Vector3(10, 5, 0), Ogre::Vector3(0.5f, 10, 50), WORLD);
    StaticBox(Scene(), Ogre::Vector3(0, 5, 10), Ogre::Vector3(50, 10, 0.5f), WALK_THROUGH);
    StaticBox(Scene(), Ogre::Vector3(-10, 5, 0), Ogre::Vector3(0.5f, 10, 50), NO_WALK);
    struct Case { Ogre::Vector3 at; int health; bool found; } cases[] = {
        {Ogre::Vector3(20, 4, 0), 100, false},  // behind a wall
        {Ogre::Vector3(20, 4, 0), 0, true},     // dead, behind the wall
        {Ogre::Vector3(0, 4, 20), 100, false},  // behind a walk-through block
        {Ogre::Vector3(-20, 4, 0), 100, true},  // a no-walk column does not hide
        {Ogre::Vector3(0, 4, 0), 100, true},    // at the centre
        {Ogre::Vector3(0, 4, -8), 100, true},
    };
    std::vector<CPlayer*> players;
    for (const Case& c : cases)
    {
        CPlayer* p = new CPlayer();
        game->AddEntity(p);
        p->health = c.health;
        p->SetPosition(c.at);
        players.push_back(p);
    }
    Step(0);
    std::vector<CPlayer*> scratch;
    std::vector<CPlayer*> found = Physics().GetPlayersInRadius(scratch, Ogre::Vector3(0, 4, 0), 30);
    for (size_t i = 0; i < players.size(); ++i)
        EXPECT_EQ(cases[i].found, std::count(found.begin(), found.end(), players[i]) == 1) << i;

    for (int i = 0; i < 12; ++i)
    {
        CPlayer* p = new CPlayer();
        game->AddEntity(p);
        p->health = 100;
        p->SetPosition(Ogre::Vector3(-5.0f + i * 0.1f, 40, 3));
    }
    Step(0);
    EXPECT_EQ(10u, Physics().GetPlayersInRadius(scratch, Ogre::Vector3(-5, 40, 3), 8).size());
}

// Ragdoll builders: density 0 is static; a capsule pointing down turns about X.
TEST_F(GameplayTest, RagdollBuilders)
{
    ActorHandle fixed = Physics().CreateBoxActor(Ogre::Vector3(0, 0, 0), Ogre::Vector3(2, 2, 2), Ogre::Vector3(1, 0, 1), 0);
    ActorHandle loose = Physics().CreateSphereActor(Ogre::Vector3(5, 5, 5), 1, Ogre::Vector3(5, 4, 5), 1);
    ActorHandle down = Physics().CreateCapsuleActor(Ogre::Vector3(0, 10, 0), Ogre::Vector3(0, 6, 0), 0.5f, 1);
    ASSERT_TRUE(fixed && loose && down);
    EXPECT_TRUE(fixed->IsStatic());
    EXPECT_TRUE(loose->IsDynamic());
    EXPECT_EQ(RAGDOLL, down->GetGroup());
    Ogre::Quaternion q = ToOgre(down->GetGlobalOrientation());
    EXPECT_NEAR(1.0f, std::fabs(q.x), 1e-4f);
    EXPECT_TRUE((q * Ogre::Vector3::UNIT_Y).positionEquals(Ogre::Vector3::NEGATIVE_UNIT_Y, 1e-4f));
    // The capsule spans from -> to: a ray down the axis meets its far end's cap at y 5.5.
    phys::RaycastHit hit;
    EXPECT_EQ(down.get(), Scene().RaycastClosestShape(phys::Vec3(0, 0, 0), phys::Vec3(0, 1, 0), phys::ALL_SHAPES, hit));
    EXPECT_NEAR(5.5f, hit.point.y, 1e-3f);
}

// The debug drawing: nothing drawn for an empty scene, lines once there are actors.
TEST_F(GameplayTest, DebugRender)
{
    Physics().RenderDebug();
    EXPECT_FALSE(sceneManager->hasManualObject("DebugRender"));
    Physics().debugRender = true;
    Physics().RenderDebug();
    ASSERT_TRUE(sceneManager->hasManualObject("DebugRender"));
    EXPECT_EQ(0u, sceneManager->getManualObject("DebugRender")->getSections().size());
    StaticBox(Scene(), Ogre::Vector3(0, 0, 0), Ogre::Vector3(1, 1, 1), WORLD);
    Physics().RenderDebug();
    EXPECT_EQ(1u, sceneManager->getManualObject("DebugRender")->getSections().size());
    ASSERT_TRUE(Physics().SetParameter(9, 0));
    Physics().RenderDebug();
    EXPECT_EQ(0u, sceneManager->getManualObject("DebugRender")->getSections().size());
}

// Parameters by number: the ones the scene honours take effect, unknown numbers are refused.
TEST_F(GameplayTest, ParametersByNumber)
{
    // The values set at start and the defaults the console shows.
    struct Case { int number; float value; } cases[] = {
        {1, 0.025f}, {2, 0.0225f}, {4, -3.0f}, {7, 7.0f}, {8, 1.0f}, {9, 1.0f}, {68, 0.0f}, {69, 1.0f},
        {73, 0.01f}, {75, 0.001f}, {76, 5.0f}, {79, 4096.0f}, {97, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.value, Physics().GetParameter(c.number)) << c.number;
    EXPECT_FALSE(Physics().SetParameter(98, 1));
    EXPECT_FALSE(Physics().SetParameter(-1, 1));
    EXPECT_EQ(0.0f, Physics().GetParameter(200));
    ASSERT_TRUE(Physics().SetParameter(4, -50));
    EXPECT_FLOAT_EQ(50.0f, Scene().GetDesc().bounceThreshold);
    ASSERT_TRUE(Physics().SetParameter(7, 2));
    EXPECT_FLOAT_EQ(2.0f, Scene().GetDesc().maxAngularVelocity);
    ASSERT_TRUE(Physics().SetParameter(2, 0.25f));
    EXPECT_FLOAT_EQ(0.5f, Scene().GetDesc().sleepLinearVelocity);
    ASSERT_TRUE(Physics().SetParameter(1, 0.05f));
    EXPECT_FLOAT_EQ(0.05f, Scene().GetDesc().contactDistance);
}
