// The body on the controller through the real frame: braking, speed limits, headings, jump
// windows, wall jumps, walls, the floor limit, stairs, landing, the dead, and the hit box.
#include "PlayerTestSupport.h"

#include "gameplay/GameMode.h"
#include "world/World.h"

#include <cmath>

namespace
{
float Horizontal(const Ogre::Vector3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

class PlayerMovementTest : public PlayerGameTest
{
protected:
    // An open 8 x 8 floor with a row of 10-high cubes from x = 60 and a ramp at (2, 2..3).
    void PlayArena()
    {
        TextMap map(8, 8);
        for (int z = 0; z < 8; ++z)
            map.Put(6, z, "Cube Style 3");
        map.Put(2, 2, "Ramp Style 1");
        map.Put(1, 6, "Player Spawn Deathmatch");
        Play(map.Text());
    }
    // Lets a fresh body settle onto the floor.
    void Settle(int steps = 10) { Steps(steps); }
};
}

TEST_F(PlayerMovementTest, BrakingFrom22StopsWithin022sWithoutReversing)
{
    PlayArena();
    auto p = AddPlayer(SquareCentre(1, 1));
    Settle();
    ASSERT_TRUE(p->collisionFlags & phys::COLLISION_DOWN);
    p->velocity = Ogre::Vector3(22, 0, 0);
    float stoppedAt = -1;
    const float start = Now();
    for (int i = 0; i < 30; ++i)
    {
        Steps(1);
        EXPECT_GE(p->velocity.x, 0.0f) << i;
        if (stoppedAt < 0 && p->velocity.x == 0.0f)
            stoppedAt = Now() - start;
    }
    ASSERT_GE(stoppedAt, 0.0f);
    EXPECT_LE(stoppedAt, 0.22f + 0.015f + 1e-4f);
}

TEST_F(PlayerMovementTest, DiagonalInputNeverExceedsTheSpeedLimit)
{
    PlayArena();
    auto p = AddPlayer(SquareCentre(3, 5));
    Settle();
    float fastest = 0;
    for (int i = 0; i < 40; ++i)
    {
        p->ClearInput();
        p->PressMoveUp();
        p->PressMoveLeft();
        Steps(1);
        fastest = std::max(fastest, Horizontal(p->velocity));
    }
    EXPECT_LE(fastest, 22.0f + 1e-3f);
    EXPECT_GT(fastest, 21.9f);
}

TEST_F(PlayerMovementTest, ForwardRunsTowardMinusZInThirdPersonAndAlongTheAimInFirst)
{
    PlayArena();
    auto p = AddPlayer(SquareCentre(3, 5));
    Settle();
    p->yaw = Ogre::Degree(90).valueRadians();   // aiming along +X
    for (int i = 0; i < 10; ++i)
    {
        p->ClearInput();
        p->PressMoveUp();
        Steps(1);
    }
    EXPECT_LT(p->velocity.z, -5.0f);
    EXPECT_NEAR(p->velocity.x, 0.0f, 1e-3f);

    p->velocity = Ogre::Vector3::ZERO;
    p->inEyes = true;
    p->inEyesBlend = 1.0f;
    for (int i = 0; i < 10; ++i)
    {
        p->ClearInput();
        p->PressMoveUp();
        Steps(1);
    }
    EXPECT_GT(p->velocity.x, 5.0f);
    EXPECT_NEAR(p->velocity.z, 0.0f, 1e-3f);
}

TEST_F(PlayerMovementTest, JumpWindows)
{
    PlayArena();
    auto p = AddPlayer(SquareCentre(3, 4));
    Settle();
    // Standing: a jump leaves the ground at 30 units/s.
    p->Jump();
    Steps(1);
    EXPECT_FLOAT_EQ(p->velocity.y, 30.0f - 0.0f);
    EXPECT_FALSE(p->jumpRequested);

    // Pressed 0.05 s before landing: jumps on landing.
    int landed = -1;
    float lastVy = 0;
    while (p->velocity.y > -40.0f || p->collisionFlags & phys::COLLISION_DOWN)
    {
        Steps(1);
        if (p->collisionFlags & phys::COLLISION_DOWN)
            break;
    }
    (void)landed;
    (void)lastVy;
    // Find the step count of a fall: rerun from a known height.
    p->SetPosition(SquareCentre(3, 4, 20.0f + p->height / 2));
    p->velocity = Ogre::Vector3::ZERO;
    p->collisionFlags = 0;
    int fallSteps = 0;
    while (!(p->collisionFlags & phys::COLLISION_DOWN) && fallSteps < 200)
    {
        Steps(1);
        ++fallSteps;
    }
    ASSERT_LT(fallSteps, 200);
    Steps(2);

    // Same fall, the jump pressed 3 steps (0.045 s) before the landing step.
    p->SetPosition(SquareCentre(3, 4, 20.0f + p->height / 2));
    p->velocity = Ogre::Vector3::ZERO;
    p->collisionFlags = 0;
    Steps(fallSteps - 3);
    p->Jump();
    EXPECT_TRUE(p->jumpRequested);
    bool jumped = false;
    for (int i = 0; i < 6 && !jumped; ++i)
    {
        Steps(1);
        jumped = p->velocity.y > 0;
    }
    EXPECT_TRUE(jumped);
    Steps(80);

    // Pressed 10 steps (0.15 s) before landing: dropped, then refused for 0.1 s.
    p->SetPosition(SquareCentre(3, 4, 20.0f + p->height / 2));
    p->velocity = Ogre::Vector3::ZERO;
    p->collisionFlags = 0;
    Steps(fallSteps - 10);
    p->Jump();
    Steps(7);   // 0.105 s: the window has run out
    EXPECT_FALSE(p->jumpRequested);
    EXPECT_GT(p->jumpWindow, 0.0f);
    p->Jump();
    EXPECT_FALSE(p->jumpRequested);   // refused during the cooldown
    Steps(6);
    EXPECT_LE(p->velocity.y, 0.0f);   // landed without jumping
    EXPECT_TRUE(p->collisionFlags & phys::COLLISION_DOWN);
}

TEST_F(PlayerMovementTest, StandingOnAnotherPlayerTheJumpWaitsAndDrops)
{
    PlayArena();
    auto below = AddPlayer(SquareCentre(3, 3));
    Settle();
    auto above = AddPlayer(SquareCentre(3, 3, 8.5f));
    Settle(20);
    ASSERT_EQ(above->lastHitGroup, PLAYER);
    ASSERT_TRUE(above->collisionFlags & phys::COLLISION_DOWN);
    above->Jump();
    Steps(3);
    EXPECT_LE(above->velocity.y, 0.0f);
    EXPECT_TRUE(above->jumpRequested);
    Steps(5);
    EXPECT_FALSE(above->jumpRequested);
    EXPECT_LE(above->velocity.y, 0.0f);
}

TEST_F(PlayerMovementTest, WallJumpPushesOffTheWall)
{
    PlayArena();
    auto p = AddPlayer(SquareCentre(5, 4));
    Settle();
    // Jump, then run into the wall at x = 60 while rising.
    p->Jump();
    Steps(1);
    for (int i = 0; i < 20 && !(p->collisionFlags & phys::COLLISION_SIDES); ++i)
    {
        p->velocity.x = 22.0f;
        Steps(1);
    }
    ASSERT_TRUE(p->collisionFlags & phys::COLLISION_SIDES);
    ASSERT_EQ(p->lastHitGroup, WORLD);
    ASSERT_FALSE(p->collisionFlags & phys::COLLISION_DOWN);
    p->Jump();
    Steps(1);
    EXPECT_FALSE(p->jumpRequested);
    EXPECT_LT(p->velocity.x, -15.0f);   // pushed back off the wall
    EXPECT_GT(p->velocity.y, 25.0f);
}

TEST_F(PlayerMovementTest, AlongAWallTheSpeedStaysStraightInLeavesOne)
{
    PlayArena();
    auto p = AddPlayer(SquareCentre(5, 1));
    Settle();
    // Straight in: +X into the wall.
    for (int i = 0; i < 30; ++i)
    {
        p->ClearInput();
        p->PressMoveRight();
        Steps(1);
    }
    EXPECT_FLOAT_EQ(p->velocity.x, 1.0f);
    // At 45 degrees and full speed: the step that meets the wall keeps the speed along it (+Z).
    p->SetPosition(p->GetPosition() - Ogre::Vector3(2, 0, 0));
    p->velocity = Ogre::Vector3(15.5f, 0, 15.5f);
    for (int i = 0; i < 20 && p->velocity.x > 1.0f; ++i)
    {
        p->ClearInput();
        p->PressMoveRight();
        p->PressMoveDown();
        Steps(1);
    }
    EXPECT_FLOAT_EQ(p->velocity.x, 1.0f);
    EXPECT_GT(p->velocity.z, 15.0f);
}

TEST_F(PlayerMovementTest, FeetNeverBelowTheFloorLimitAndTheRampKeepsStanding)
{
    PlayArena();
    auto p = AddPlayer(SquareCentre(2, 1, 30.0f));
    float lowest = 1e9f;
    for (int i = 0; i < 80; ++i)
    {
        Steps(1);
        lowest = std::min(lowest, p->GetFeetPosition().y);
    }
    EXPECT_GE(lowest, -0.1f);
    // Up the ramp (it rises toward +Z over squares (2, 2) and (2, 3)) and back down: standing
    // at every step of the way down.
    p->SetPosition(SquareCentre(2, 1, 0) + Ogre::Vector3(0, p->height / 2 + 0.1f, 0));
    Settle();
    float highest = 0;
    for (int i = 0; i < 60; ++i)
    {
        p->ClearInput();
        p->PressMoveDown();
        Steps(1);
        highest = std::max(highest, p->GetFeetPosition().y);
    }
    ASSERT_GT(highest, 4.0f);
    int notStanding = 0;
    for (int i = 0; i < 90; ++i)
    {
        p->ClearInput();
        p->PressMoveUp();
        Steps(1);
        notStanding += (p->collisionFlags & phys::COLLISION_DOWN) ? 0 : 1;
    }
    EXPECT_EQ(notStanding, 0);
    EXPECT_LT(p->GetFeetPosition().y, 0.5f);
}

TEST_F(PlayerMovementTest, LandingFasterThan25Lands)
{
    PlayArena();
    struct CASE
    {
        float height;
        bool lands;
    };
    for (const CASE& c : {CASE{20.0f, true}, CASE{1.5f, false}})
    {
        auto p = AddPlayer(SquareCentre(3, 6, c.height));
        p->oneShotAnimations.clear();
        for (int i = 0; i < 80 && !(p->collisionFlags & phys::COLLISION_DOWN); ++i)
            Steps(1);
        EXPECT_EQ(p->oneShotAnimations.count("land") > 0, c.lands) << c.height;
        game->RemoveEntity(p.get());
    }
}

TEST_F(PlayerMovementTest, TheDeadNeverMoveByInput)
{
    PlayArena();
    auto p = AddPlayer(SquareCentre(3, 3));
    Settle();
    ASSERT_TRUE(p->Kill());
    const Ogre::Vector3 start = p->GetPosition();
    for (int i = 0; i < 60; ++i)
    {
        p->ClearInput();
        p->PressMoveRight();
        p->Jump();
        Steps(1);
    }
    EXPECT_LT(std::fabs(p->GetPosition().x - start.x), 2.0f);
    EXPECT_LE(p->GetPosition().y, start.y + 0.5f);
}

TEST_F(PlayerMovementTest, HitBoxRewindsThroughTheHistory)
{
    game->network->SetRole(ROLE_SERVER);
    PlayArena();
    auto p = AddPlayer(SquareCentre(1, 1));
    ASSERT_NE(p->GetHitBox(), nullptr);
    // Without history: now.
    p->RewindHitBox(30);
    EXPECT_EQ(ToOgre(p->GetHitBox()->GetGlobalPosition()), p->GetPosition());
    for (int i = 0; i < 5; ++i)
    {
        p->velocity = Ogre::Vector3(20, 0, 0);
        p->ClearInput();
        p->PressMoveRight();
        Steps(1);
    }
    ASSERT_EQ(p->GetHistoryCount(), 5);
    const auto& history = p->GetPositionHistory();
    (void)history;
    struct CASE
    {
        int ms;
        int entry;   // 0 newest
    };
    const std::vector<Ogre::Vector3> entries = [&] {
        std::vector<Ogre::Vector3> out;
        // Recorded newest first: replay the rewinds to read them back.
        for (int ms : {15, 31, 47, 63, 79})
        {
            p->RewindHitBox(ms);
            out.push_back(ToOgre(p->GetHitBox()->GetGlobalPosition()));
        }
        return out;
    }();
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i].x, entries[i - 1].x) << i;   // older entries lie further back
    for (const CASE& c : {CASE{30, 1}, CASE{15, 0}, CASE{16, 1}, CASE{1000, 4}})
    {
        p->RewindHitBox(c.ms);
        EXPECT_EQ(ToOgre(p->GetHitBox()->GetGlobalPosition()), entries[c.entry]) << c.ms;
        EXPECT_EQ(p->GetHitBox()->GetGroup(), HIT_BOX);
    }
    p->RewindHitBox(0);
    EXPECT_EQ(ToOgre(p->GetHitBox()->GetGlobalPosition()), p->GetPosition());
    p->SetHidden(true);
    p->RewindHitBox(30);
    EXPECT_EQ(p->GetHitBox()->GetGroup(), DEAD_PLAYER);
    p->SetHidden(false);
    p->Kill();
    p->RewindHitBox(30);
    EXPECT_EQ(p->GetHitBox()->GetGroup(), DEAD_PLAYER);
}
