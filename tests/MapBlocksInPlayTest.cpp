// Jump pads and item spawners of the generated catalogue, placed on a grid and played
// through the frame on the injected clock.
#include "HeadlessGame.h"
#include "ProbeEntity.h"

#include "gameplay/ItemSpawn.h"
#include "gameplay/JumpPad.h"
#include "gameplay/Physics.h"
#include "gameplay/Projectile.h"
#include "network/Network.h"
#include "world/Square.h"
#include "world/World.h"

#include <phys/Scene.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const float kStep = 0.015f;

// (x, y, z) turned by a number of quarter turns about +Y.
Ogre::Vector3 QuarterTurns(Ogre::Vector3 v, int turns)
{
    for (int i = 0; i < ((turns % 4) + 4) % 4; ++i)
        v = Ogre::Vector3(v.z, v.y, -v.x);
    return v;
}

class MapBlocksTest : public GameTest
{
protected:
    // Entering PLAY builds the grid's block entities.
    void Play() { game->SetGameState(PLAY); }

    CEntity* BlockOn(int x, int y)
    {
        const float size = game->world->GetSquareSize();
        for (const boost::shared_ptr<CEntity>& block : game->world->GetEntities())
        {
            const Ogre::Vector3 centre = block->GetCenterPosition();
            if (centre.x > x * size && centre.x < (x + 1) * size && centre.z > y * size && centre.z < (y + 1) * size)
                return block.get();
        }
        return nullptr;
    }

    // A loose coco flash: a ball of radius 0.5 in the projectile group.
    CEntity* DropCocoFlash(const Ogre::Vector3& at, const Ogre::Vector3& velocity)
    {
        auto* flash = new CCocoFlashProjectile();
        game->AddEntity(flash);
        phys::ActorDesc d;
        d.shape.type = phys::SHAPE_SPHERE;
        d.shape.radius = 0.5f;
        d.density = 1;
        d.group = PROJECTILE;
        d.pose.position = phys::Vec3(at.x, at.y, at.z);
        flash->SetActor(game->physics->GetScene()->CreateActor(d));
        flash->SetLinearVelocity(velocity);
        return flash;
    }
};
}

// Every power in every rotation: the launch vector of the power turned with the pad, plus a
// fifth of the horizontal velocity. Catches a wrong vector in the table, a power taken from
// the wrong mesh, or a launch turned the wrong way.
TEST_F(MapBlocksTest, EveryJumpPadPowerInEveryRotation)
{
    struct Pad { const char* type; Ogre::Vector3 launch; };
    const Pad pads[] = {{"High Jump Pad", Ogre::Vector3(0, 90, -5)},
                        {"Medium Jump Pad", Ogre::Vector3(0, 70, -30)},
                        {"Long Jump Pad", Ogre::Vector3(0, 50, -60)}};
    const Ogre::Vector3 approach(5, 0, -10);
    game->world->CreateGrid(24, 3);
    struct Case { std::string what; Ogre::Vector3 expected; CEntity* flash; bool launched; Ogre::Vector3 velocity; };
    std::vector<Case> cases;
    std::vector<std::pair<int, int>> squares;
    int x = 0;
    for (const Pad& pad : pads)
        for (int rotation = 0; rotation < 4; ++rotation, x += 2)
        {
            ASSERT_TRUE(game->world->GetSquare(x, 1)->AddBlock(pad.type, rotation)) << pad.type << " " << rotation;
            cases.push_back({std::string(pad.type) + " rotation " + std::to_string(rotation),
                             QuarterTurns(pad.launch, rotation) + 0.2f * approach, nullptr, false,
                             Ogre::Vector3::ZERO});
            squares.push_back({x, 1});
        }
    Play();
    const float size = game->world->GetSquareSize();
    for (size_t i = 0; i < cases.size(); ++i)
    {
        CJumpPad* pad = dynamic_cast<CJumpPad*>(BlockOn(squares[i].first, squares[i].second));
        ASSERT_NE(pad, nullptr) << cases[i].what;
        EXPECT_EQ(pad->GetPower(), static_cast<int>(i / 4)) << cases[i].what;
        // Over the middle of the pad's square, falling onto its trigger.
        cases[i].flash = DropCocoFlash(Ogre::Vector3((squares[i].first + 0.5f) * size, 5.0f,
                                                     (squares[i].second + 0.5f) * size),
                                       approach);
    }
    for (int step = 0; step < 60; ++step)
    {
        FrameAfter(15);
        for (Case& c : cases)
            if (!c.launched && c.flash->GetLinearVelocity().y > 20.0f)
            {
                c.launched = true;
                c.velocity = c.flash->GetLinearVelocity();
            }
    }
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.launched) << c.what;
        EXPECT_TRUE(c.velocity.positionEquals(c.expected, 1e-3f)) << c.what << ": " << c.velocity << ", not "
                                                                   << c.expected;
    }
}

namespace
{
// Writes down the match clock of the step in which a spawner's item appears.
struct SpawnWatch
{
    SpawnWatch(CGame& game, CItemSpawn* spawner) : spawner(spawner)
    {
        auto* probe = new ProbeEntity();
        probe->onUpdate = [this, &game] {
            const bool present = !this->spawner->GetLinkedEntity().expired();
            if (present && !wasPresent)
                appearedAt = game.gameTime;
            wasPresent = present;
        };
        game.AddEntity(probe);
    }
    CItemSpawn* spawner;
    bool wasPresent = false;
    float appearedAt = -1.0f;
};

// The player's pick-up: the spawner is told, the item leaves play.
float Take(CGame& game, CItemSpawn* spawner)
{
    boost::shared_ptr<CEntity> item = spawner->GetLinkedEntity().lock();
    EXPECT_TRUE(item);
    spawner->OnItemTaken();
    game.RemoveEntity(item.get());
    return game.gameTime;
}
}

// Taking an item restarts its spawner's time from 0: the item returns a whole respawn time
// after it was taken, also when the item before it came back early (a round restart, or the
// server's spawn message on a client) while the spawner was still counting.
TEST_F(MapBlocksTest, TakingAnItemRestartsItsSpawnersTime)
{
    enum Early { NOT_EARLY, ROUND_RESTART, SPAWNED_BY_MESSAGE };
    struct Case { const char* type; float respawn; Early early; };
    const Case cases[] = {{"Medium Health Pack", 30.0f, NOT_EARLY},
                          {"Mega Health Pack", 60.0f, NOT_EARLY},
                          {"Medium Health Pack", 30.0f, ROUND_RESTART},
                          {"Helmet", 30.0f, SPAWNED_BY_MESSAGE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " early " + std::to_string(c.early));
        game->world->CreateGrid(3, 3);
        ASSERT_TRUE(game->world->GetSquare(1, 1)->AddBlock(c.type, 0));
        Play();
        CItemSpawn* spawner = dynamic_cast<CItemSpawn*>(BlockOn(1, 1));
        ASSERT_NE(spawner, nullptr);
        SpawnWatch watch(*game, spawner);
        FrameAfter(15);   // every spawner makes its item in the first step
        ASSERT_FALSE(spawner->GetLinkedEntity().expired());
        FrameAfter(120);

        float takenAt = Take(*game, spawner);
        if (c.early != NOT_EARLY)
        {
            for (int i = 0; i < 167; ++i)   // about 20 s into the wait
                FrameAfter(120);
            ASSERT_TRUE(spawner->GetLinkedEntity().expired());
            if (c.early == ROUND_RESTART)
                game->RestartRound();
            else
                spawner->SpawnItem();
            ASSERT_FALSE(spawner->GetLinkedEntity().expired());
            for (int i = 0; i < 40; ++i)
                FrameAfter(120);
            takenAt = Take(*game, spawner);
        }
        watch.appearedAt = -1.0f;
        for (int i = 0; i < 10000 && watch.appearedAt < 0.0f; ++i)
            FrameAfter(120);
        EXPECT_NEAR(watch.appearedAt - takenAt, c.respawn, 2 * kStep);
    }
}

// On a client only the server's spawn message brings an item; its marker still counts the
// whole time again from a pick-up, so it pulses 2.5 s before the server's item is due.
// Catches a client that spawns by its own timer, or a marker pulsing early after an item the
// message brought while the spawner was still counting.
TEST_F(MapBlocksTest, OnAClientTheMarkerCountsAWholeTimeFromAPickUp)
{
    game->network->SetRole(ROLE_CLIENT);
    game->world->CreateGrid(3, 3);
    ASSERT_TRUE(game->world->GetSquare(1, 1)->AddBlock("Medium Health Pack", 0));
    Play();
    CItemSpawn* spawner = dynamic_cast<CItemSpawn*>(BlockOn(1, 1));
    ASSERT_NE(spawner, nullptr);
    float pulseFrom = -1.0f;
    auto* probe = new ProbeEntity();
    probe->onUpdate = [&] {
        if (pulseFrom < 0.0f && spawner->GetBlinkTimer().repeatsLeft != 0)
            pulseFrom = game->gameTime;
    };
    game->AddEntity(probe);
    for (int i = 0; i < 20; ++i)
        FrameAfter(120);
    EXPECT_TRUE(spawner->GetLinkedEntity().expired());   // the timer was due: still nothing
    spawner->SpawnItem();                                 // the server's message
    FrameAfter(120);
    float takenAt = Take(*game, spawner);
    for (int i = 0; i < 84; ++i)                          // about 10 s into the wait
        FrameAfter(120);
    spawner->SpawnItem();
    FrameAfter(120);
    pulseFrom = -1.0f;
    takenAt = Take(*game, spawner);
    for (int i = 0; i < 300; ++i)                         // 36 s: past the whole time
        FrameAfter(120);
    EXPECT_NEAR(pulseFrom - takenAt, 27.5f, 2 * kStep);
    EXPECT_TRUE(spawner->GetLinkedEntity().expired());
    game->network->SetRole(ROLE_FROM_HOST);
}
