// Replaying held input through the three movement steps - what the client's prediction does -
// gives the positions, velocities and collision flags of the real run bit for bit: from the
// start, from the middle, and in a physics scene built afresh from the same map.
#include "PlayerTestSupport.h"

#include "world/World.h"

#include <cstring>

namespace
{
// What the prediction writes before one step, and what the step gave.
struct STEP_RECORD
{
    unsigned inputFlags;
    bool jumpRequested;
    float yaw;
    float inEyesBlend;
    unsigned collisionFlagsBefore;
    int lastHitGroupBefore;
    Ogre::Vector3 lastHitNormalBefore;
    Ogre::Vector3 positionBefore, velocityBefore;
    Ogre::Vector3 positionAfter, velocityAfter;
    unsigned collisionFlagsAfter;
};

// One leg of the route: held keys, aim heading, how long, and a jump on the listed steps.
struct LEG
{
    unsigned keys;
    float yawDegrees;
    int steps;
    std::vector<int> jumps;
};

bool Same(const Ogre::Vector3& a, const Ogre::Vector3& b)
{
    return std::memcmp(&a.x, &b.x, sizeof(float)) == 0 && std::memcmp(&a.y, &b.y, sizeof(float)) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof(float)) == 0;
}

class PlayerReplayTest : public PlayerGameTest
{
protected:
    // The route on ctf-rumble from the deathmatch spawn at square (8, 4): east into a standing
    // player and onto its head, south, east to the red base's ramp, up onto the base, west off
    // its edge, back against its wall with a wall jump, and south-west to a stop.
    std::vector<LEG> Route()
    {
        return {
            {MOVE_RIGHT, 90, 130, {60}},
            {MOVE_DOWN, 180, 150, {}},
            {MOVE_RIGHT, 90, 125, {}},
            {MOVE_UP, 0, 100, {}},
            {MOVE_LEFT, 270, 90, {}},
            {MOVE_RIGHT, 90, 70, {35, 55, 57, 59, 61, 63, 65, 67}},
            {MOVE_DOWN | MOVE_LEFT, 225, 40, {20}},
            {0, 225, 20, {}},
        };
    }
    const Ogre::Vector3 start = SquareCentre(8, 4);
    const Ogre::Vector3 blocker = Ogre::Vector3(100, 0, 47);

    std::vector<STEP_RECORD> Record(const boost::shared_ptr<CPlayer>& p)
    {
        std::vector<STEP_RECORD> records;
        for (const LEG& leg : Route())
            for (int i = 0; i < leg.steps; ++i)
            {
                p->ClearInput();
                p->inputFlags = leg.keys;
                p->yaw = Ogre::Degree(leg.yawDegrees).valueRadians();
                if (std::find(leg.jumps.begin(), leg.jumps.end(), i) != leg.jumps.end())
                    p->Jump();
                STEP_RECORD r;
                r.inputFlags = p->inputFlags;
                r.jumpRequested = p->jumpRequested;
                r.yaw = p->yaw;
                r.inEyesBlend = p->inEyesBlend;
                r.collisionFlagsBefore = p->collisionFlags;
                r.lastHitGroupBefore = p->lastHitGroup;
                r.lastHitNormalBefore = p->lastHitNormal;
                r.positionBefore = p->GetPosition();
                r.velocityBefore = p->velocity;
                Steps(1);
                r.positionAfter = p->GetPosition();
                r.velocityAfter = p->velocity;
                r.collisionFlagsAfter = p->collisionFlags;
                records.push_back(r);
            }
        return records;
    }

    // Replays records[from..] on the player; the first differing step, or -1.
    int Replay(CPlayer& p, const std::vector<STEP_RECORD>& records, size_t from)
    {
        p.SetPosition(records[from].positionBefore);
        p.velocity = records[from].velocityBefore;
        const float dt = game->physics->GetStep();
        for (size_t i = from; i < records.size(); ++i)
        {
            const STEP_RECORD& r = records[i];
            p.inputFlags = r.inputFlags;
            p.jumpRequested = r.jumpRequested;
            p.yaw = r.yaw;
            p.inEyesBlend = r.inEyesBlend;
            p.collisionFlags = r.collisionFlagsBefore;
            p.lastHitGroup = r.lastHitGroupBefore;
            p.lastHitNormal = r.lastHitNormalBefore;
            p.jumpWindow = 1.0f;
            p.UpdateVelocity(dt);
            p.UpdateJump(dt);
            p.MoveController(dt);
            if (!Same(p.GetPosition(), r.positionAfter) || !Same(p.velocity, r.velocityAfter) ||
                p.collisionFlags != r.collisionFlagsAfter)
                return int(i);
        }
        return -1;
    }
};
}

TEST_F(PlayerReplayTest, ScriptedRouteReplaysBitForBit)
{
    PlayShipped("ctf-rumble");
    auto standing = AddPlayer(blocker);
    auto p = AddPlayer(start);
    Steps(10);
    const Ogre::Vector3 standingAt = standing->GetPosition();
    const std::vector<STEP_RECORD> records = Record(p);
    ASSERT_GE(records.size(), 400u);

    // The route meets what it should: walls, the ground, heights, jumps and the other player.
    int sides = 0, airborne = 0, jumps = 0, wallJumps = 0, touchedPlayer = 0;
    float highest = 0;
    int index = 0;
    for (const STEP_RECORD& r : records)
    {
        sides += (r.collisionFlagsAfter & phys::COLLISION_SIDES) ? 1 : 0;
        airborne += (r.collisionFlagsAfter & phys::COLLISION_DOWN) ? 0 : 1;
        const bool jumped = r.velocityAfter.y > 0 && r.velocityBefore.y <= 0;
        jumps += jumped ? 1 : 0;
        wallJumps += (r.jumpRequested && !(r.collisionFlagsBefore & phys::COLLISION_DOWN) &&
                      (r.collisionFlagsBefore & phys::COLLISION_SIDES) && r.velocityAfter.y > 20)
                         ? 1
                         : 0;
        touchedPlayer += r.lastHitGroupBefore == PLAYER ? 1 : 0;
        highest = std::max(highest, r.positionAfter.y - 4.0f);
        if (getenv("TARN_TRACE_ROUTE"))
            printf("%d %.2f %.2f %.2f v %.2f %.2f %.2f f %u g %d\n", index, r.positionAfter.x, r.positionAfter.y,
                   r.positionAfter.z, r.velocityAfter.x, r.velocityAfter.y, r.velocityAfter.z, r.collisionFlagsAfter,
                   r.lastHitGroupBefore);
        ++index;
    }
    EXPECT_GT(sides, 0);
    EXPECT_GT(airborne, 0);
    EXPECT_GE(jumps, 2);
    EXPECT_GE(wallJumps, 1);
    EXPECT_GT(touchedPlayer, 0);
    EXPECT_GT(highest, 5.0f);

    EXPECT_EQ(Replay(*p, records, 0), -1);
    EXPECT_EQ(Replay(*p, records, records.size() / 2), -1);

    // A fresh game with the same map and the other player where it stood.
    p.reset();
    standing.reset();
    TearDown();
    SetUp();
    PlayShipped("ctf-rumble");
    auto again = AddPlayer(start);
    auto standingAgain = AddPlayer(blocker);
    standingAgain->SetPosition(standingAt);
    game->physics->Simulate(0);
    EXPECT_EQ(Replay(*again, records, 0), -1);
}
