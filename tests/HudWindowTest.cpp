// HudWindowTest.cpp: the client's HUD in a real window on a virtual display - which overlays and
// elements show by state, loading, viewed player and mode; the diagnostics and the captions the
// frame writes; the two previews the documents show.
#include "ClientGameTest.h"
#include "TestPicture.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "presentation/OverlayElements.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreOverlay.h>
#include <OgreOverlayManager.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>

namespace
{
// Counts the renders of a target.
struct RenderCounter : Ogre::RenderTargetListener
{
    void preRenderTargetUpdate(const Ogre::RenderTargetEvent&) override { ++renders; }
    int renders = 0;
};

class HudWindow : public ClientGameTest
{
protected:
    static bool OverlayShown(const char* name)
    {
        const Ogre::Overlay* overlay = FindOverlay(name);
        return overlay && overlay->isVisible();
    }
    static bool ElementShown(const char* name)
    {
        const Ogre::OverlayElement* element = FindOverlayElement(name);
        return element && element->isVisible();
    }
    static std::string Caption(const char* name)
    {
        const Ogre::OverlayElement* element = FindOverlayElement(name);
        return element ? element->getCaption().asUTF8() : "<missing>";
    }
};

// What the HUD shows: the two overlays and the five switched elements.
struct HudView
{
    bool hud, dots, health, ammo, weapons, flags, tdm;
    bool operator==(const HudView& o) const
    {
        return hud == o.hud && dots == o.dots && health == o.health && ammo == o.ammo && weapons == o.weapons &&
               flags == o.flags && tdm == o.tdm;
    }
};

std::ostream& operator<<(std::ostream& out, const HudView& v)
{
    return out << "HUD " << v.hud << " dots " << v.dots << " health " << v.health << " ammo " << v.ammo
               << " weapons " << v.weapons << " flags " << v.flags << " tdm " << v.tdm;
}
}

// Catches a HUD shown in the menus, the editor or while a map loads, health and weapons shown
// while spectating freely, the flags outside capture the flag and the team scores outside team
// deathmatch, and an overlay the frame's own updates switch back.
TEST_F(HudWindow, VisibilityFollowsStateLoadingViewedPlayerAndMode)
{
    const auto view = [] {
        return HudView{OverlayShown("HUD"),          OverlayShown("MiniMapDots"), ElementShown("HealthBar"),
                       ElementShown("AmmoStatus"),   ElementShown("Weapons"),     ElementShown("FlagStatus"),
                       ElementShown("TDMScore")};
    };
    const HudView hidden{false, false, false, false, false, false, false};
    Frames(3);
    EXPECT_FALSE(OverlayShown("HUD")) << "main menu";
    EXPECT_FALSE(OverlayShown("MiniMapDots")) << "main menu";

    struct Case
    {
        int mode;
        const char* map;
        HudView loading, spectating, playing;
    };
    // While loading only the two overlays are known to be hidden: the elements keep what they had.
    const Case cases[] = {
        {DM, "dm-firstblood", hidden, {true, true, false, false, false, false, false},
         {true, true, true, true, true, false, false}},
        {TDM, "dm-firstblood", hidden, {true, true, false, false, false, false, true},
         {true, true, true, true, true, false, true}},
        {CTF, "ctf-classic", hidden, {true, true, false, false, false, true, false},
         {true, true, true, true, true, true, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.map);
        game->SetGameMode(c.mode);
        ASSERT_TRUE(game->SetMap(c.map));
        game->SetGameState(PLAY);
        ASSERT_TRUE(game->IsLoading());
        HudView loading = view();
        loading.health = loading.ammo = loading.weapons = loading.flags = loading.tdm = false;
        EXPECT_EQ(loading, c.loading) << "loading";
        EXPECT_FALSE(OverlayShown("HUD")) << "loading";
        for (int frame = 0; frame < 60 && game->IsLoading(); ++frame)
            game->Frame();
        ASSERT_FALSE(game->IsLoading());
        Frames(3);
        // Deathmatch puts the local player in at once; team games wait for the team choice.
        if (c.mode != DM)
        {
            EXPECT_EQ(view(), c.spectating) << "before choosing a team";
            game->ChangeTeam(RED);
            Frames(3);
        }
        ASSERT_TRUE(game->GetViewedPlayer().lock());
        EXPECT_EQ(view(), c.playing) << "playing";
        game->ClearViewedPlayer();
        Frames(3);
        EXPECT_EQ(view(), c.spectating) << "spectating freely";
        game->SetViewedPlayer(game->GetLocalPlayer().lock());
        Frames(3);
        EXPECT_EQ(view(), c.playing) << "viewing again";
    }
    game->SetGameState(EDIT);
    Frames(3);
    EXPECT_FALSE(OverlayShown("HUD")) << "editor";
    EXPECT_FALSE(OverlayShown("MiniMapDots")) << "editor";
    game->SetGameState(MAIN_MENU);
    Frames(3);
    EXPECT_FALSE(OverlayShown("HUD")) << "main menu";
    EXPECT_FALSE(OverlayShown("MiniMapDots")) << "main menu";
    EXPECT_TRUE(GetMissingOverlayElements().empty()) << *GetMissingOverlayElements().begin();
}

// Catches an ammunition panel or weapon slots that stay up while the viewed player lies dead,
// reading the rounds of weapons the body no longer holds, whatever killed it; and ones that do
// not come back with the respawn's machine gun.
TEST_F(HudWindow, AmmunitionAndWeaponSlotsHideWhileTheViewedPlayerIsDead)
{
    Play(DM, "dm-firstblood");
    Frames(3);
    const boost::shared_ptr<CPlayer> local = game->GetLocalPlayer().lock();
    ASSERT_TRUE(local);
    struct Death
    {
        const char* what;
        std::function<void(CPlayer&)> kill;
    };
    const Death deaths[] = {
        {"killed by the console", [](CPlayer& p) { p.Kill(); }},
        {"shot", [](CPlayer& p) { p.Damage(500, DAMAGE_MACHINE_GUN, Ogre::Vector3(1, 0, 0), nullptr); }},
        {"blown up", [](CPlayer& p) { p.Damage(500, DAMAGE_ROCKET_LAUNCHER, Ogre::Vector3(0, 0, 1), nullptr); }},
    };
    const std::regex machineGun("Machine Gun [0-9]+/[0-9]+");
    for (const Death& death : deaths)
    {
        SCOPED_TRACE(death.what);
        local->spawnProtection.repeatsLeft = 0;
        ASSERT_TRUE(local->IsAlive());
        EXPECT_TRUE(ElementShown("AmmoStatus"));
        // A gun picked up where the player spawned may make the machine guns a pair and add rounds.
        EXPECT_TRUE(std::regex_match(StripColorCodes(Caption("AmmoStatus/Text")), machineGun))
            << Caption("AmmoStatus/Text");
        death.kill(*local);
        ASSERT_FALSE(local->IsAlive());
        Frames(3);
        EXPECT_FALSE(ElementShown("AmmoStatus")) << "reads " << Caption("AmmoStatus/Text");
        EXPECT_FALSE(ElementShown("Weapons"));
        EXPECT_TRUE(ElementShown("HealthBar"));
        EXPECT_TRUE(OverlayShown("HUD"));
        // The view changing while dead keeps the panel down.
        game->SetViewedPlayer(local);
        Frames(1);
        EXPECT_FALSE(ElementShown("AmmoStatus"));
        for (int frame = 0; frame < 600 && !local->IsAlive(); ++frame)
            game->Frame();
        ASSERT_TRUE(local->IsAlive());
        Frames(1);
        EXPECT_TRUE(ElementShown("AmmoStatus"));
        EXPECT_TRUE(ElementShown("Weapons"));
        EXPECT_TRUE(std::regex_match(StripColorCodes(Caption("AmmoStatus/Text")), machineGun))
            << Caption("AmmoStatus/Text");
    }
}

// Catches diagnostics captions in another format or left unwritten, a clock or frame rate
// written once instead of every frame, and a console switch that leaves its overlay as it was.
TEST_F(HudWindow, DiagnosticsAndTheCaptionsOfEveryFrame)
{
    Play(DM, "dm-firstblood");
    EXPECT_FALSE(OverlayShown("MemoryUsage"));
    ui->ParseConsoleInput("show_memory_usage 1");
    EXPECT_TRUE(ui->IsMemoryUsageShown());
    EXPECT_TRUE(OverlayShown("MemoryUsage"));
    Frames(2);
    EXPECT_TRUE(std::regex_match(Caption("MemoryUsage/Texture"), std::regex("Texture usage: [1-9][0-9]*kb")))
        << Caption("MemoryUsage/Texture");
    EXPECT_TRUE(std::regex_match(Caption("MemoryUsage/Mesh"), std::regex("Mesh usage: [1-9][0-9]*kb")))
        << Caption("MemoryUsage/Mesh");
    EXPECT_TRUE(std::regex_match(Caption("MemoryUsage/BatchCount"), std::regex("Batch count: [1-9][0-9]*")))
        << Caption("MemoryUsage/BatchCount");
    ui->ParseConsoleInput("show_memory_usage 0");
    EXPECT_FALSE(OverlayShown("MemoryUsage"));
    for (const char* command : {"show_net_stats", "show_net_graph"})
    {
        const char* overlay = std::string(command) == "show_net_stats" ? "NetStats" : "NetGraph";
        ui->ParseConsoleInput(std::string(command) + " 1");
        EXPECT_TRUE(OverlayShown(overlay)) << command;
        ui->ParseConsoleInput(std::string(command) + " 0");
        EXPECT_FALSE(OverlayShown(overlay)) << command;
    }

    // The clock follows the match time frame by frame; the frame rate keeps its form.
    std::vector<std::string> clocks;
    for (int second = 0; second < 3; ++second)
    {
        for (int frame = 0; frame < 62; ++frame)
            game->Frame();
        clocks.push_back(Caption("TimeLeft/Text"));
        EXPECT_EQ(clocks.back(), CUserInterface::GetClockText(game->GetMatchTime()));
        EXPECT_TRUE(std::regex_match(Caption("FPS/Text"), std::regex("[0-9]+ FPS"))) << Caption("FPS/Text");
    }
    EXPECT_NE(clocks.front(), clocks.back());
    game->gameTimeOffset = 65.9f - game->gameTime;
    game->Frame();
    EXPECT_EQ(Caption("TimeLeft/Text"), "01:05");
}

// Catches previews made after the scene set-up looked for them (no turning block), an
// orthographic window that shrinks them to a dot, a colour change that does not redraw or
// redraws on its own afterwards, and a settings document that does not turn the model.
TEST_F(HudWindow, PreviewsRenderTheBlockAndThePlayer)
{
    Ogre::Root& root = Ogre::Root::getSingleton();
    ASSERT_TRUE(root.hasSceneManager("PreviewBlock"));
    ASSERT_TRUE(root.hasSceneManager("TarnPreview"));
    EXPECT_NE(nullptr, game->editorSpinNode) << "the scene set-up did not find the block preview";
    for (const char* scene : {"PreviewBlock", "TarnPreview"})
    {
        const Ogre::Camera* camera = root.getSceneManager(scene)->getCamera("RttCam");
        EXPECT_EQ(camera->getProjectionType(), Ogre::PT_ORTHOGRAPHIC) << scene;
        EXPECT_NEAR(camera->getOrthoWindowHeight(), 2 * 1.2f * std::tan(Ogre::Degree(22.5f).valueRadians()), 1e-4f)
            << scene;
        EXPECT_NEAR(camera->getOrthoWindowWidth(), camera->getOrthoWindowHeight(), 1e-4f) << scene;
        EXPECT_FLOAT_EQ(camera->getAspectRatio(), 1.0f) << scene;
    }

    Ogre::RenderTarget* player = ui->GetPlayerPreviewTarget();
    ASSERT_NE(nullptr, player);
    EXPECT_FALSE(player->isAutoUpdated());
    RenderCounter counter;
    player->addListener(&counter);
    ui->SetPlayerColor(120);
    game->Frame();
    EXPECT_EQ(counter.renders, 1);
    Frames(5);
    EXPECT_EQ(counter.renders, 1) << "the preview renders without settings open";

    // The model fills a good part of the picture, in the hue's green.
    Ogre::Image picture;
    Ogre::TextureManager::getSingleton().getByName("TarnRttTex", Ogre::RGN_DEFAULT)->convertToImage(picture);
    unsigned covered = 0, green = 0;
    for (unsigned y = 0; y < picture.getHeight(); ++y)
        for (unsigned x = 0; x < picture.getWidth(); ++x)
        {
            const Ogre::ColourValue c = picture.getColourAt(x, y, 0);
            if (c.a < 0.5f)
                continue;
            ++covered;
            green += c.g > c.r * 1.3f && c.g > c.b * 1.3f ? 1 : 0;
        }
    const unsigned total = picture.getWidth() * picture.getHeight();
    EXPECT_GT(covered, total / 20) << "the player preview is nearly empty";
    EXPECT_GT(green, covered / 10) << "the player preview is not green";

    // Open settings: the model turns and the preview renders every frame.
    ASSERT_NE(nullptr, game->rocketInterface->ShowWindow("settings.rml"));
    ASSERT_TRUE(game->rocketInterface->IsDocumentOpen("settings"));
    Ogre::AnimationState* animation = ui->GetPlayerPreviewEntity()->getAnimationState("settingsanim");
    ASSERT_TRUE(animation->getEnabled());
    const float before = animation->getTimePosition();
    game->Frame();
    const int rendered = counter.renders;
    Frames(4);
    EXPECT_EQ(counter.renders, rendered + 4);
    EXPECT_NE(animation->getTimePosition(), before);
    player->removeListener(&counter);

    // The editor's block fills a good part of its picture.
    EditWithABlock();
    Frames(3);
    Ogre::TextureManager::getSingleton().getByName("BlockRttTex", Ogre::RGN_DEFAULT)->convertToImage(picture);
    covered = 0;
    for (unsigned y = 0; y < picture.getHeight(); ++y)
        for (unsigned x = 0; x < picture.getWidth(); ++x)
            covered += picture.getColourAt(x, y, 0).a >= 0.5f ? 1 : 0;
    EXPECT_GT(covered, total / 10) << "the block preview is nearly empty";
}
