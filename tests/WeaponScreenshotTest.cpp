// WeaponScreenshotTest.cpp: a capture-the-flag arena in a real window - both flags on their bases
// with their banners in the wind, a player with a lit cocktail in hand, the weapons he dropped
// (the dual machine guns joined), and a rocket, a shock ball, a cocktail and a coco flash in
// flight. The picture is kept as a test artefact.
#include "TestPicture.h"
#include "TestRunDirectory.h"

#include "app/Game.h"
#include "gameplay/Flag.h"
#include "gameplay/Player.h"
#include "gameplay/Projectile.h"
#include "gameplay/WeaponKinds.h"
#include "world/Square.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
template <class T>
T* Floating(CGame& game, T* projectile, const Ogre::Vector3& at, const Ogre::Vector3& heading)
{
    projectile->SetPosition(at);
    projectile->SetOrientation(Ogre::Vector3::UNIT_Y.getRotationTo(heading.normalisedCopy()));
    projectile->SetLinearVelocity(heading * 0.01f);
    projectile->GetActor()->SetGravityEnabled(false);
    game.AddEntity(projectile);
    return projectile;
}
}

TEST(WeaponScreenshot, FlagsWeaponsAndProjectiles)
{
    TestRunDirectory dir;
    const std::string shot = dir.File("weapons_flags.png");
    CGame game;
    ASSERT_TRUE(game.Setup(false));
    game.shadowType = SHADOW_NONE;
    game.SetGameMode(CTF);
    ASSERT_TRUE(game.SetMap("ctf-classic"));
    game.SetGameState(PLAY);
    unsigned long now = 1000;
    game.SetClockSource([&] { return now += 16; });
    for (int frame = 0; frame < 40 && game.IsLoading(); ++frame)
        game.Frame();
    ASSERT_FALSE(game.IsLoading());
    ASSERT_EQ(game.GetEntities().count("CFlag"), 2u);
    CSquare* base = game.world->GetFlagSpawnSquare(0);
    ASSERT_NE(nullptr, base);
    const Ogre::Vector3 at = base->GetSurfacePoint();

    // A player beside the red base drops every weapon, the machine guns as a pair, and keeps a
    // lit cocktail in hand.
    auto* player = new CPlayer();
    game.AddEntity(player);
    player->SetTeam(BLUE);
    const Ogre::Vector3 standing = at + Ogre::Vector3(8, 5, 6);
    player->Respawn(&standing);
    player->SetYaw(Ogre::Degree(200).valueRadians());
    for (int frame = 0; frame < 80; ++frame)
        game.Frame();
    player->GetWeapon(MACHINE_GUN)->AddAmmo(30, 30);
    for (int type : {SHOTGUN, ROCKET_LAUNCHER, SHOCK_RIFLE, COCO_FLASH, MACHINE_GUN})
    {
        if (!player->GetWeapon(type))
            player->GiveWeapon(CreateWeapon(type));
        player->SelectWeapon(type, false);
        player->SetYaw(Ogre::Degree(120 + 30 * type).valueRadians());
        ASSERT_TRUE(player->DropWeapon(true)) << type;
        for (int frame = 0; frame < 20; ++frame)
            game.Frame();
    }
    player->GiveWeapon(CreateWeapon(BANANA_COCKTAIL));
    player->SelectWeapon(BANANA_COCKTAIL, false);
    player->fireCooldown = 0;
    player->PressFire();
    for (int frame = 0; frame < 3; ++frame)
        game.Frame();
    player->ClearInput();
    ASSERT_TRUE(player->GetCurrentWeapon()->IsFuseLit());

    // Projectiles hanging in their flight in front of the camera.
    Floating(game, new CRocketProjectile(100, 1, boost::weak_ptr<CPlayer>()), at + Ogre::Vector3(2, 9, 8),
             Ogre::Vector3(1, 0.2f, 0));
    Floating(game, new CShockProjectile(boost::weak_ptr<CPlayer>()), at + Ogre::Vector3(6, 9, 9), Ogre::Vector3(1, 0, 0));
    Floating(game, new CCocktailProjectile(100, 1, boost::weak_ptr<CPlayer>()), at + Ogre::Vector3(10, 10, 8),
             Ogre::Vector3(0, 0, 1));
    Floating(game, new CCocoFlashProjectile(boost::weak_ptr<CPlayer>()), at + Ogre::Vector3(13, 9, 9),
             Ogre::Vector3(0, 0, 1));
    for (int frame = 0; frame < 60; ++frame)
        game.Frame();
    for (const auto& entry : game.GetEntities())
        if (auto flag = boost::dynamic_pointer_cast<CFlag>(entry.second))
        {
            EXPECT_TRUE(flag->GetCloth()) << flag->GetTeamIndex();
        }

    Ogre::SceneNode* eye = game.camera->getParentSceneNode();
    eye->setPosition(at + Ogre::Vector3(8, 16, 34));
    eye->lookAt(at + Ogre::Vector3(7, 4, 4), Ogre::Node::TS_WORLD);
    game.renderWindow->update(false);
    game.renderWindow->writeContentsToFile(shot);
    KeepPicture(shot, "weapons_flags.png");

    // Not blank: the picture holds many colours, and the red banner shows.
    const Ogre::Image image = LoadPicture(shot);
    ASSERT_GT(image.getWidth(), 0u);
    unsigned red = 0, total = 0, differing = 0;
    const Ogre::ColourValue first = image.getColourAt(0, 0, 0);
    for (unsigned y = 0; y < image.getHeight(); y += 2)
        for (unsigned x = 0; x < image.getWidth(); x += 2)
        {
            const Ogre::ColourValue c = image.getColourAt(x, y, 0);
            red += c.r > 0.35f && c.r > 2 * c.g && c.r > 2 * c.b ? 1 : 0;
            differing += (c - first).r * (c - first).r + (c - first).g * (c - first).g > 0.01f ? 1 : 0;
            ++total;
        }
    EXPECT_GT(differing, total / 4) << "the picture is nearly blank";
    EXPECT_GT(red, total / 400) << "no red banner in the picture";
}
