// PlayerPictureTest.cpp: a client on a shipped map with dynamic shadows and four players - the
// viewed one running and aiming a gun, one standing, one running the other way with its upper
// body turned to its aim, one killed and fallen as a ragdoll - drawn in a real window on a
// virtual display, in third and then first person. Both pictures are kept as test artefacts;
// the kill shows in the chat with both players' names.
#include "TestPicture.h"
#include "TestRunDirectory.h"

#include "app/EntryPoint.h"
#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/Weapon.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace
{
// A gun that shows the machine gun's mesh in the right hand.
class HandGun : public CWeapon
{
public:
    HandGun() : CWeapon(MACHINE_GUN) { CreateOgreEntity("mp5-right.mesh", true, false); }
    void AttachToHands() override
    {
        boost::shared_ptr<CPlayer> holder = GetOwner();
        if (!holder || !holder->GetOgreEntity() || !ogreEntity)
            return;
        if (ogreEntity->isAttached())
            ogreEntity->detachFromParent();
        holder->GetOgreEntity()->attachObjectToBone("poignet_droite", ogreEntity,
                                                    Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_X));
        inHands = true;
    }
};


// How far apart the feet stand along the heading: mid-stride legs are well apart.
float Stride(CPlayer& p)
{
    Ogre::Vector3 left, right;
    Ogre::Quaternion turn;
    p.GetBoneWorldTransform("cheville_gauche", left, turn);
    p.GetBoneWorldTransform("cheville_droite", right, turn);
    const Ogre::Vector3 heading = Ogre::Quaternion(Ogre::Radian(p.moveYaw), Ogre::Vector3::UNIT_Y) * Ogre::Vector3::UNIT_Z;
    return std::fabs((left - right).dotProduct(heading));
}

TEST(PlayerPicture, RunnersAimersAndARagdollInBothViews)
{
    TestRunDirectory dir;
    const std::string third = dir.File("players-third-person.png");
    const std::string first = dir.File("players-first-person.png");
    SetWeaponMaker([](int type) { return type == MACHINE_GUN ? new HandGun() : nullptr; });
    bool loaded = false;
    float viewedStride = 0, otherStride = 0, twist = 0;
    float headY = 99, rootY = 99, hipY = 0;
    int bodyMode = -1;
    std::vector<std::string> chatShown;
    PictureStats thirdStats, firstStats;
    {
        CGame game;
        int count = 0;
        unsigned long now = 0;
        boost::shared_ptr<CPlayer> viewed, standing, runner, fallen;
        auto add = [&](const Ogre::Vector3& at, const std::string& name) {
            auto p = boost::static_pointer_cast<CPlayer>(game.AddEntity(new CPlayer()));
            p->SetName(name);
            p->SetTeam(NEUTRAL);
            const Ogre::Vector3 centre = at + Ogre::Vector3(0, p->height / 2, 0);
            p->Respawn(&centre);
            return p;
        };
        game.SetClockSource([&] {
            ++count;
            if (count == 5)
            {
                // The player the map's loading puts in joins under the viewed player's name.
                game.playerName = "Vale";
                game.SetShadowType(SHADOW_DYNAMIC);
                loaded = game.SetMap("dm-firstblood");
                game.SetGameState(PLAY);
            }
            if (count == 20)
            {
                // The player the loading queue joined is the viewed one.
                viewed = game.GetLocalPlayer().lock();
                if (!viewed)
                {
                    viewed = add(Ogre::Vector3(80, 0, 100), "Vale");
                    game.SetLocalPlayer(viewed);
                }
                viewed->SetName("Vale");
                const Ogre::Vector3 at(80, 0, 100);
                viewed->SetPosition(at + Ogre::Vector3(0, viewed->height / 2, 0));
                standing = add(Ogre::Vector3(100, 0, 85), "Moss");
                runner = add(Ogre::Vector3(125, 0, 112), "Wren");
                fallen = add(Ogre::Vector3(105, 0, 118), "Fen");
                fallen->SetColor(200);
                runner->SetColor(120);
                standing->SetColor(40);
            }
            if (count > 20 && count < 160)
            {
                // The viewed player runs east aiming north-east; the runner west, aiming 60
                // degrees off its run.
                viewed->ClearInput();
                if (count < 110)
                {
                    viewed->PressMoveRight();
                    viewed->yaw = Ogre::Degree(150).valueRadians();
                }
                else
                {
                    // In the eyes: standing, looking down at the fallen body.
                    const Ogre::Vector3 d = fallen->GetPosition() - viewed->GetPosition();
                    viewed->yaw = std::atan2(d.x, d.z);
                    viewed->pitch = Ogre::Degree(-20).valueRadians();
                }
                runner->ClearInput();
                runner->PressMoveLeft();
                runner->yaw = Ogre::Degree(330).valueRadians();
                if (count == 40)
                {
                    fallen->spawnProtection.repeatsLeft = 0;
                    fallen->health = 60;
                    // The viewed player's rocket kill: the hit, then the blast's push on the dead body.
                    if (fallen->Damage(60, DAMAGE_ROCKET_LAUNCHER, Ogre::Vector3(1, 0, 0), viewed.get()))
                        fallen->Blast(fallen->GetPosition() - Ogre::Vector3(4, 2, 0), 12.0f);
                }
            }
            if (count == 110)
            {
                game.renderWindow->update(false);
                game.renderWindow->writeContentsToFile(third);
                for (const CHAT_LINE& line : game.userInterface->GetChatLayout())
                    chatShown.push_back(StripColorCodes(line.caption));
                viewedStride = Stride(*viewed);
                otherStride = Stride(*runner);
                twist = Ogre::Radian(runner->twist).valueDegrees();
                viewed->SetInEyes(true);
                viewed->velocity = Ogre::Vector3::ZERO;
            }
            if (count == 160)
            {
                game.renderWindow->update(false);
                game.renderWindow->writeContentsToFile(first);
                Ogre::Vector3 head, root, hip;
                Ogre::Quaternion turn;
                fallen->GetBoneWorldTransform("cou", head, turn);
                fallen->GetBoneWorldTransform("root", root, turn);
                standing->GetBoneWorldTransform("hanche_gauche", hip, turn);
                headY = head.y;
                rootY = root.y;
                hipY = hip.y;
                bodyMode = fallen->GetBodyMode();
                viewed.reset();
                standing.reset();
                runner.reset();
                fallen.reset();
                game.Quit();
            }
            return now += 16;
        });
        EXPECT_EQ(RunGame(game, false), 0);
        if (std::filesystem::exists(third))
            thirdStats = InspectPicture(third);
        if (std::filesystem::exists(first))
            firstStats = InspectPicture(first);
    }
    SetWeaponMaker(nullptr);
    ASSERT_TRUE(loaded);
    KeepPicture(third, "players-third-person.png");
    KeepPicture(first, "players-first-person.png");
    ASSERT_TRUE(std::filesystem::exists(third));
    ASSERT_TRUE(std::filesystem::exists(first));
    EXPECT_GT(thirdStats.colours, 50u) << "the third-person picture is flat";
    EXPECT_GT(thirdStats.litShare, 0.4) << "the third-person picture is mostly black";
    EXPECT_GT(firstStats.colours, 50u) << "the first-person picture is flat";
    EXPECT_GT(firstStats.litShare, 0.4) << "the first-person picture is mostly black";
    EXPECT_EQ(bodyMode, BODY_RAGDOLL);
    EXPECT_LT(headY, hipY) << "the ragdoll's head is not below a standing hip";
    EXPECT_LT(rootY, 2.0f) << "the ragdoll's root is off the floor";
    EXPECT_GT(viewedStride, 0.5f) << "the viewed runner's legs are together";
    EXPECT_GT(otherStride, 0.5f) << "the other runner's legs are together";
    EXPECT_NEAR(std::fabs(twist), 45.0f, 1.0f);
    // The kill line over the third-person picture names the killer and the killed.
    EXPECT_NE(std::find(chatShown.begin(), chatShown.end(), "Vale killed Fen with Rocket Launcher"), chatShown.end())
        << ::testing::PrintToString(chatShown);
}
}
