// BotPictureTest.cpp: a client in a local capture-the-flag game on ctf-rumble with six bots, the
// map's walk links and the bots' aim markers shown, seen from a free camera over the whole arena,
// drawn in a real window on a virtual display after 20 s of simulated time and when a bot first
// carries a flag. Both are kept as artefacts.
#include "PictureWindows.h"
#include "TestPicture.h"
#include "TestRunDirectory.h"

#include "app/EntryPoint.h"
#include "app/Game.h"
#include "gameplay/Flag.h"
#include "gameplay/GameMode.h"
#include "gameplay/PlayerBot.h"
#include "world/Square.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{
struct BOT_STATE
{
    Ogre::Vector3 position, aim, nearestEnemy;
    bool alive = false, hasTarget = false, grounded = false;
    float floor = 0;
};
}

TEST(BotPicture, SixBotsInCaptureTheFlagOnTheLargestMap)
{
    TestRunDirectory dir;
    const std::string shot = dir.File("bots-ctf-rumble-20s.png");
    const std::string carried = dir.File("bots-ctf-rumble-flag-carried.png");
    bool loaded = false, shotTaken = false, carrierShot = false;
    float carrierToFlag = 1e9f;
    int bots = 0;
    float simulated = 0;
    std::vector<BOT_STATE> states;
    PictureStats stats;
    {
        CGame game;
        int count = 0;
        unsigned long now = 0;
        int addedAt = -1;
        game.SetClockSource([&] {
            ++count;
            unsigned long step = 16;
            if (count == 5)
            {
                game.random.Seed(99);
                game.SetGameMode(CTF);
                loaded = game.SetMap("ctf-rumble");
                game.SetGameState(PLAY);
            }
            if (count >= 20)
                CloseQuestionWindows(game);
            if (count == 20)
            {
                // Watch as a spectator from above the middle of the arena.
                game.ChangeTeam(NONE);
                const float size = game.world->GetSquareSize();
                Ogre::SceneNode* node = game.camera->getParentSceneNode();
                node->setPosition(game.world->GetWidth() * size / 2, 330.0f, game.world->GetHeight() * size / 2 + 60.0f);
                node->setDirection(Ogre::Vector3(0.0f, -1.0f, -0.18f).normalisedCopy(), Ogre::Node::TS_WORLD);
                game.world->SetRenderWayPoints(true);
                game.SetRenderBotAim(true);
                const int skills[] = {SKILL_EASY, SKILL_HARD, SKILL_INSTANT, SKILL_MEDIUM, SKILL_MEDIUM, SKILL_MEDIUM};
                for (int i = 0; i < 6; ++i)
                    game.AddBot(i % 2 ? BLUE : RED, skills[i]);
                bots = game.CountBots(NONE);
                addedAt = count;
            }
            if (addedAt > 0 && count > addedAt)
            {
                step = 120;   // eight steps a frame
                simulated += 0.12f;
            }
            if (addedAt > 0 && !carrierShot && simulated <= 200.0f)
            {
                auto* ctf = dynamic_cast<CCaptureTheFlag*>(game.GetGameMode());
                for (int team = 0; ctf && team < 2 && !carrierShot; ++team)
                {
                    const boost::shared_ptr<CFlag> flag = ctf->GetFlag(team);
                    const boost::shared_ptr<CPlayer> carrier = flag ? flag->GetCarrier() : nullptr;
                    if (!carrier)
                        continue;
                    // Frame the carrier from nearer, then draw the step it first carries.
                    Ogre::SceneNode* node = game.camera->getParentSceneNode();
                    const Ogre::Vector3 overPosition = node->getPosition();
                    const Ogre::Quaternion overOrientation = node->getOrientation();
                    const Ogre::Vector3 p = carrier->GetPosition();
                    node->setPosition(p + Ogre::Vector3(0, 90, 45));
                    node->lookAt(p, Ogre::Node::TS_WORLD);
                    game.renderWindow->update(false);
                    game.renderWindow->writeContentsToFile(carried);
                    carrierToFlag = flag->GetPosition().distance(p);
                    carrierShot = true;
                    node->setPosition(overPosition);
                    node->setOrientation(overOrientation);
                }
            }
            if (addedAt > 0 && simulated >= 20.0f && !shotTaken)
            {
                shotTaken = true;
                game.renderWindow->update(false);
                game.renderWindow->writeContentsToFile(shot);
                for (const auto& bot : game.GetBots())
                {
                    BOT_STATE s;
                    s.position = bot->GetFeetPosition();
                    s.aim = bot->GetAimPoint();
                    s.alive = bot->IsAlive();
                    s.grounded = (bot->collisionFlags & phys::COLLISION_DOWN) != 0;
                    s.hasTarget = bool(bot->GetTarget());
                    if (s.hasTarget)
                        s.nearestEnemy = bot->GetTarget()->GetPosition();
                    if (CSquare* square = game.world->GetSquareAt(Ogre::Vector2(s.position.x, s.position.z)))
                        s.floor = square->GetSurfacePoint().y;
                    states.push_back(s);
                }
            }
            if (shotTaken && (carrierShot || simulated > 200.0f))
                game.Quit();
            return now += step;
        });
        EXPECT_EQ(RunGame(game, false), 0);
        if (std::filesystem::exists(shot))
            stats = InspectPicture(shot);
    }
    ASSERT_TRUE(loaded);
    KeepPicture(shot, "bots-ctf-rumble-20s.png");
    KeepPicture(carried, "bots-ctf-rumble-flag-carried.png");
    EXPECT_TRUE(carrierShot) << "no bot carried a flag within 200 s";
    EXPECT_LT(carrierToFlag, 15.0f) << "the carried flag is not with its carrier";
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(bots, 6);
    EXPECT_GT(stats.colours, 50u) << "the picture is flat";
    EXPECT_GT(stats.litShare, 0.4) << "the picture is mostly black";
    ASSERT_EQ(states.size(), 6u);
    for (const BOT_STATE& s : states)
    {
        if (!s.alive)
            continue;
        // Feet on the surface of their square when on the ground (a ramp's surface point is its
        // middle height); a bot may be in the air off a jump pad.
        if (s.grounded)
        {
            EXPECT_NEAR(s.position.y, s.floor, 5.5f);
        }
        if (s.hasTarget)
        {
            EXPECT_LT(s.aim.distance(s.nearestEnemy), 25.0f);
        }
    }
}
