// Portals, jump pads and item spawners in a small arena.
#include "GameplayTestSupport.h"

#include "gameplay/Block.h"
#include "gameplay/GameMode.h"
#include "gameplay/ItemSpawn.h"
#include "gameplay/JumpPad.h"
#include "gameplay/Player.h"
#include "gameplay/Portal.h"
#include "gameplay/Projectile.h"

#include <OgreEntity.h>

#include <cmath>

namespace
{
BLOCK_TYPE Type(const std::string& mesh, int item = 0)
{
    BLOCK_TYPE t;
    t.mesh = mesh;
    t.shape = BLOCK_SHAPE_NONE;
    t.itemId = item;
    return t;
}

struct MapObjects : public GameplayTest
{
    void SetUp() override
    {
        GameplayTest::SetUp();
        MakeBoxMesh("portal.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(30, 20, 2));
        MakeBoxMesh("portal_exit.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(30, 20, 2));
        MakeBoxMesh("jumppad_high.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(10, 1, 10));
        MakeBoxMesh("jumppad_long.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(10, 1, 10));
        MakeBoxMesh("item_spawn.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(10, 0.2f, 10));
        MakeBoxMesh("shadow_spawn.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(10, 0.1f, 10));
        MakeBoxMesh("health_megapack.mesh", Ogre::Vector3(-1, -1, -1), Ogre::Vector3(1, 1, 1));
        MakeBoxMesh("health_pack_05.mesh", Ogre::Vector3(-0.5f, 0, -0.5f), Ogre::Vector3(0.5f, 1, 0.5f));
        AddFloor();
    }
    template <class T> T* Place(const std::string& name, const BLOCK_TYPE& type, const Ogre::Vector3& at, int rotation = 0)
    {
        CBlock* block = CreateBlockEntity(name, type, at, rotation, false, false, 0);
        game->world->AddEntity(block);
        return dynamic_cast<T*>(block);
    }
    CPlayer* AddPlayer(const Ogre::Vector3& at, int team = NEUTRAL)
    {
        CPlayer* p = new CPlayer();
        game->AddEntity(p);
        p->health = 100;
        p->team = team;
        p->SetPosition(at);
        return p;
    }
    // Walks the player along dir until something hides it or the steps run out.
    int WalkUntilHidden(CPlayer* p, const Ogre::Vector3& velocity, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            p->velocity = velocity;
            p->GetController()->Move(ToPhys(velocity * 0.015f), CPlayer::walkGroups);
            Step();
            if (p->IsHidden())
                return i;
        }
        return -1;
    }
};
}

// Entrance and exit 100 units apart: one second of travel, arriving 5 in front of the exit and
// 15 along it, at the height of entry, moving away from it.
TEST_F(MapObjects, PortalCarriesToThePairedExit)
{
    CPortal* in = Place<CPortal>("Red portal", Type("portal.mesh"), Ogre::Vector3(0, 0, 0));
    CPortal* out = Place<CPortal>("red exit", Type("portal_exit.mesh"), Ogre::Vector3(100, 0, 0));
    Place<CPortal>("Blue portal", Type("portal_exit.mesh"), Ogre::Vector3(0, 0, 100));
    ASSERT_TRUE(in && out);
    EXPECT_EQ(0, in->GetColourIndex());
    CPlayer* p = AddPlayer(Ogre::Vector3(15, 4.1f, 20));
    ASSERT_GE(WalkUntilHidden(p, Ogre::Vector3(0, 0, -20), 100), 0);
    EXPECT_EQ(out, in->FindDestination());
    EXPECT_FALSE(p->GetActor()->IsCollisionEnabled());
    int steps = 0;
    while (p->IsHidden() && steps < 200)
    {
        Step();
        ++steps;
    }
    EXPECT_NEAR(1.0f, steps * 0.015f, 0.015f);   // one second, to the step
    EXPECT_TRUE(p->GetPosition().positionEquals(Ogre::Vector3(115, 4.1f, 5), 0.05f)) << p->GetPosition();
    EXPECT_TRUE(p->GetLinearVelocity().positionEquals(Ogre::Vector3(0, 0, 20), 1e-3f)) << p->GetLinearVelocity();
    EXPECT_TRUE(p->GetActor()->IsCollisionEnabled());
}

// Two entrances and no exit send to each other; an arrival is immune for ten updates.
TEST_F(MapObjects, EntrancesSendToEachOtherWithImmunity)
{
    CPortal* a = Place<CPortal>("green a", Type("portal.mesh"), Ogre::Vector3(0, 0, 0));
    CPortal* b = Place<CPortal>("GREEN b", Type("portal.mesh"), Ogre::Vector3(200, 0, 0));
    EXPECT_EQ(b, a->FindDestination());
    EXPECT_EQ(a, b->FindDestination());
    CPlayer* p = AddPlayer(Ogre::Vector3(15, 4.1f, 20));
    ASSERT_GE(WalkUntilHidden(p, Ogre::Vector3(0, 0, -20), 100), 0);
    while (p->IsHidden())
        Step();
    // Arrived at b, in front of it: placed into b's trigger it is not sent back at once.
    p->SetPosition(Ogre::Vector3(215, 4.1f, 3));
    for (int i = 0; i < 9; ++i)
    {
        Step();
        EXPECT_FALSE(p->IsHidden()) << i;
    }
}

// In capture the flag the red and blue portals serve only their own team; projectiles pass.
TEST_F(MapObjects, TeamPortalsInCaptureTheFlag)
{
    Place<CPortal>("blue portal", Type("portal.mesh"), Ogre::Vector3(0, 0, 0));
    Place<CPortal>("blue exit", Type("portal_exit.mesh"), Ogre::Vector3(100, 0, 0));
    game->gameMode.reset(new CCaptureTheFlag());
    CPlayer* red = AddPlayer(Ogre::Vector3(15, 4.1f, 20), RED);
    EXPECT_EQ(-1, WalkUntilHidden(red, Ogre::Vector3(0, 0, -20), 60));
    game->RemoveEntity(red);
    CPlayer* blue = AddPlayer(Ogre::Vector3(15, 4.1f, 20), BLUE);
    EXPECT_GE(WalkUntilHidden(blue, Ogre::Vector3(0, 0, -20), 60), 0);

    CProjectile* shot = new CProjectile();
    game->AddEntity(shot);
    shot->SetActor(MakeBall(phys::Vec3(15, 10, 12), PROJECTILE, false));
    shot->SetLinearVelocity(Ogre::Vector3(0, 0, -40));
    for (int i = 0; i < 30 && !shot->IsHidden(); ++i)
        Step();
    EXPECT_TRUE(shot->IsHidden());
}

// The colour by the name's first word, without regard to case; no colour word counts as red.
TEST_F(MapObjects, PortalColourByName)
{
    struct Case { const char* name; int index; } cases[] = {
        {"red a", 0}, {"BLUE", 1}, {"Green portal", 2}, {"yellow", 3}, {"orange", 4}, {"cyan", 5}, {"PURPLE", 6},
        {"portal", 0}, {"", 0}, {"re", 0}};
    for (const Case& c : cases)
    {
        std::unique_ptr<CBlock> portal(CreateBlockEntity(c.name, Type("portal_exit.mesh"), Ogre::Vector3::ZERO, 0,
                                                         false, false, 0));
        EXPECT_EQ(c.index, static_cast<CPortal*>(portal.get())->GetColourIndex()) << c.name;
    }
}

// Two portals on one spot: the shortest travel still ends in front of the destination.
TEST_F(MapObjects, CoincidentPortals)
{
    Place<CPortal>("orange a", Type("portal.mesh"), Ogre::Vector3(0, 0, 0));
    Place<CPortal>("orange b", Type("portal_exit.mesh"), Ogre::Vector3(0, 0, 0));
    CPlayer* p = AddPlayer(Ogre::Vector3(15, 4.1f, 20));
    ASSERT_GE(WalkUntilHidden(p, Ogre::Vector3(0, 0, -20), 100), 0);
    int steps = 0;
    while (p->IsHidden() && steps < 20)
    {
        Step();
        ++steps;
    }
    EXPECT_FALSE(p->IsHidden());
    EXPECT_TRUE(p->GetPosition().positionEquals(Ogre::Vector3(15, 4.1f, 5), 0.05f)) << p->GetPosition();
}

// A destination removed during the travel: the entity shows again at the end of its path.
TEST_F(MapObjects, DestinationGoneDuringTravel)
{
    Place<CPortal>("cyan in", Type("portal.mesh"), Ogre::Vector3(0, 0, 0));
    CPortal* out = Place<CPortal>("cyan out", Type("portal_exit.mesh"), Ogre::Vector3(100, 0, 0));
    CPlayer* p = AddPlayer(Ogre::Vector3(15, 4.1f, 20));
    ASSERT_GE(WalkUntilHidden(p, Ogre::Vector3(0, 0, -20), 100), 0);
    Step();
    game->world->RemoveEntity(out);
    int steps = 0;
    while (p->IsHidden() && steps < 200)
    {
        Step();
        ++steps;
    }
    EXPECT_FALSE(p->IsHidden());
    EXPECT_TRUE(p->GetPosition().positionEquals(Ogre::Vector3(115, 4.1f, 5), 0.05f)) << p->GetPosition();
}

// Without a portal of its colour an entrance does nothing.
TEST_F(MapObjects, PortalWithoutDestination)
{
    Place<CPortal>("purple portal", Type("portal.mesh"), Ogre::Vector3(0, 0, 0));
    CPlayer* p = AddPlayer(Ogre::Vector3(15, 4.1f, 20));
    EXPECT_EQ(-1, WalkUntilHidden(p, Ogre::Vector3(0, 0, -20), 60));
}

// A player running onto an unturned high pad leaves with (4, 90, -5); a turned long pad launches
// along its turned -Z.
TEST_F(MapObjects, JumpPadLaunchesPlayers)
{
    struct Case { const char* mesh; int rotation; Ogre::Vector3 corner; Ogre::Vector3 expected; } cases[] = {
        {"jumppad_high.mesh", 0, Ogre::Vector3(0, 0, 0), Ogre::Vector3(4, 90, -5)},
        {"jumppad_long.mesh", 1, Ogre::Vector3(0, 0, 100), Ogre::Vector3(4 - 60, 50, 0)},
    };
    for (const Case& c : cases)
    {
        CJumpPad* pad = Place<CJumpPad>("pad", Type(c.mesh), c.corner, c.rotation);
        ASSERT_NE(nullptr, pad);
        CPlayer* p = AddPlayer(Ogre::Vector3(-8, 4.1f, c.corner.z + 5));
        bool launched = false;
        for (int i = 0; i < 60 && !launched; ++i)
        {
            p->velocity = Ogre::Vector3(20, 0, 0);
            p->GetController()->Move(phys::Vec3(0.3f, 0, 0), CPlayer::walkGroups);
            Step();
            launched = p->velocity.y > 0;
        }
        ASSERT_TRUE(launched) << c.mesh;
        EXPECT_TRUE(p->velocity.positionEquals(c.expected, 1e-3f)) << c.mesh << " " << p->velocity;
        game->RemoveEntity(p);
    }
    EXPECT_TRUE(CJumpPad::GetLaunchVector(7).isZeroLength());
}

// Loose bodies: a cocktail is launched on the arc, one thrown to burst is not, a rocket keeps
// its velocity.
TEST_F(MapObjects, JumpPadAndLooseBodies)
{
    Place<CJumpPad>("pad", Type("jumppad_high.mesh"), Ogre::Vector3(0, 0, 0));
    auto drop = [this](CProjectile* body, const phys::Vec3& at) {
        game->AddEntity(body);
        body->SetActor(MakeBall(at));
        body->SetLinearVelocity(Ogre::Vector3(10, -5, 0));
    };
    CCocktailProjectile* cocktail = new CCocktailProjectile();
    drop(cocktail, phys::Vec3(5, 4, 5));
    Ogre::Vector3 launch = Ogre::Vector3::ZERO;
    for (int i = 0; i < 40 && launch.y <= 0; ++i)
    {
        Step();
        launch = cocktail->GetLinearVelocity();
    }
    EXPECT_TRUE(launch.positionEquals(Ogre::Vector3(2, 90, -5), 0.5f)) << launch;
    // On the arc: the apex lies v²/2g above the launch point.
    float startY = cocktail->GetPosition().y, top = startY;
    for (int i = 0; i < 150; ++i)
    {
        Step();
        top = std::max(top, cocktail->GetPosition().y);
    }
    EXPECT_NEAR(90.0f * 90.0f / (2 * 98.0f), top - startY, 1.0f);

    CCocktailProjectile* bursting = new CCocktailProjectile();
    bursting->explodeOnImpact = true;
    drop(bursting, phys::Vec3(3, 4, 3));
    CProjectile* rocket = new CProjectile();
    drop(rocket, phys::Vec3(7, 4, 7));
    for (int i = 0; i < 20; ++i)
    {
        Step();
        EXPECT_LT(bursting->GetLinearVelocity().y, 30.0f);  // a bounce off the floor at most
        EXPECT_LT(rocket->GetLinearVelocity().y, 30.0f);
    }
}

// The spawner produces its item in the first step, floats it, and brings it back after its time
// once taken, pulsing for the last 2.5 s.
TEST_F(MapObjects, ItemSpawnerCycle)
{
    CItemSpawn* spawner = Place<CItemSpawn>("mega", Type("item_spawn.mesh", ITEM_HEALTH_MEGA), Ogre::Vector3(30, 0, 40));
    ASSERT_NE(nullptr, spawner);
    Step();
    EntityPtr item = spawner->GetLinkedEntity().lock();
    ASSERT_TRUE(item);
    EXPECT_EQ(1u, game->entities.count("CHealthPack"));
    CHealthPack* pack = dynamic_cast<CHealthPack*>(item.get());
    ASSERT_NE(nullptr, pack);
    EXPECT_EQ(100, pack->amount);
    EXPECT_EQ(150, pack->cap);
    EXPECT_EQ(39, pack->GetPickupSoundEvent());
    EXPECT_EQ(spawner, pack->GetSpawner().lock().get());
    EXPECT_TRUE(item->GetActor()->IsKinematic());
    EXPECT_EQ(PICKUP, item->GetActor()->GetGroup());
    Ogre::Vector3 centre = item->GetCenterPosition();
    EXPECT_NEAR(35.0f, centre.x, 1e-3f);
    EXPECT_NEAR(45.0f, centre.z, 1e-3f);
    EXPECT_NEAR(5.0f + std::sin(4.0f * game->gameTime), centre.y, 1e-3f);
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_EQ(item, spawner->GetLinkedEntity().lock());   // nothing respawns while it floats

    spawner->OnItemTaken();
    game->RemoveEntity(item.get());
    item.reset();
    float waited = 0;
    bool blinkSeen = false;
    while (!spawner->GetLinkedEntity().lock() && waited < 70)
    {
        Step();
        waited += 0.015f;
        bool blinking = spawner->GetBlinkTimer().repeatsLeft != 0;
        if (blinking && !blinkSeen)
        {
            blinkSeen = true;
            EXPECT_NEAR(57.5f, waited, 0.05f);
        }
    }
    EXPECT_TRUE(blinkSeen);
    EXPECT_NEAR(60.0f, waited, 0.05f);
    for (int i = 0; i < 40; ++i)
        Step();
    EXPECT_EQ(0, spawner->GetBlinkTimer().repeatsLeft);
    EXPECT_EQ(0.0f, spawner->GetHighlight());
}

// Every health and armour spawner makes its item in the first step of a local game: the right
// class, figures and spawner, floating kinematic in the pick-up group. Weapon ids wait for the
// weapons; unknown ids make nothing.
TEST_F(MapObjects, SpawnersMakeTheirItems)
{
    for (const char* mesh : {"health_pack_25.mesh", "health_pack_50.mesh", "armor_armor.mesh", "armor_helmet.mesh",
                             "armor_shard.mesh"})
        MakeBoxMesh(mesh, Ogre::Vector3(-1, -1, -1), Ogre::Vector3(1, 1, 1));
    struct Case { int id; const char* className; int amount; int sound; } cases[] = {
        {ITEM_HEALTH_5, "CHealthPack", 5, 41},   {ITEM_HEALTH_20, "CHealthPack", 20, 38},
        {ITEM_HEALTH_50, "CHealthPack", 50, 37}, {ITEM_HEALTH_MEGA, "CHealthPack", 100, 39},
        {ITEM_ARMOR, "CArmorPack", 70, 42},      {ITEM_ARMOR_HELMET, "CArmorPack", 30, 36},
        {ITEM_ARMOR_SHARD, "CArmorPack", 10, 40}, {14, nullptr, 0, 0}};
    std::vector<CItemSpawn*> spawners;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        spawners.push_back(Place<CItemSpawn>("item", Type("item_spawn.mesh", cases[i].id), Ogre::Vector3(20.0f * i, 0, 0)));
    Step();
    for (size_t i = 0; i < spawners.size(); ++i)
    {
        const Case& c = cases[i];
        EntityPtr item = spawners[i]->GetLinkedEntity().lock();
        if (!c.className)
        {
            EXPECT_FALSE(item) << c.id;
            continue;
        }
        ASSERT_TRUE(item) << c.id;
        EXPECT_EQ(c.className, item->GetClassName());
        ASSERT_TRUE(item->GetActor());
        EXPECT_TRUE(item->GetActor()->IsKinematic());
        EXPECT_EQ(PICKUP, item->GetActor()->GetGroup());
        if (CHealthPack* pack = dynamic_cast<CHealthPack*>(item.get()))
        {
            EXPECT_EQ(c.amount, pack->amount);
            EXPECT_EQ(c.sound, pack->GetPickupSoundEvent());
            EXPECT_EQ(spawners[i], pack->GetSpawner().lock().get());
        }
        else
        {
            CArmorPack* armour = dynamic_cast<CArmorPack*>(item.get());
            ASSERT_NE(nullptr, armour);
            EXPECT_EQ(c.amount, armour->GetArmorAmount());
            EXPECT_EQ(c.sound, armour->GetPickupSoundEvent());
            EXPECT_EQ(c.id, armour->GetItemId());
            EXPECT_EQ(spawners[i], armour->GetSpawner().lock().get());
        }
        EXPECT_TRUE(item->GetCenterPosition().positionEquals(
            Ogre::Vector3(20.0f * i + 5, 5 + std::sin(4.0f * game->gameTime), 5), 0.1f)) << c.id;
    }
}

// A small pack's marker shows only while the pack floats and never pulses; destroying the
// spawner takes its item out of the game.
TEST_F(MapObjects, ShadowMarkerAndSpawnerRemoval)
{
    CItemSpawn* spawner = Place<CItemSpawn>("small", Type("shadow_spawn.mesh", ITEM_HEALTH_5), Ogre::Vector3(0, 0, 0));
    Step();
    Step();
    EntityPtr item = spawner->GetLinkedEntity().lock();
    ASSERT_TRUE(item);
    EXPECT_TRUE(spawner->GetOgreEntity()->getVisible());
    spawner->OnItemTaken();
    game->RemoveEntity(item.get());
    item.reset();
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_FALSE(spawner->GetOgreEntity()->getVisible());
    for (int i = 0; i < 2000; ++i)
        Step();
    EXPECT_EQ(0.0f, spawner->GetHighlight());
    EXPECT_TRUE(spawner->GetLinkedEntity().lock());
    EXPECT_EQ(1u, game->entities.count("CHealthPack"));
    game->world->RemoveEntity(spawner);
    game->ProcessPendingRemovals();
    EXPECT_EQ(0u, game->entities.count("CHealthPack"));
}

TEST(ItemTable, AmountsAndSounds)
{
    struct Case { int id; int armour; int sound; } cases[] = {{11, 70, 42}, {12, 30, 36}, {13, 10, 40}, {10, 0, -1}, {0, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.armour, CArmorPack::GetArmorAmountOf(c.id)) << c.id;
    EXPECT_EQ(30.0f, GetItemInfo(99).respawnTime);
    EXPECT_EQ(Ogre::ColourValue(1, 1, 1), GetItemInfo(-4).glow);
    EXPECT_EQ(60.0f, GetItemInfo(ITEM_HEALTH_MEGA).respawnTime);
}
