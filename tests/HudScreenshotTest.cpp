// HudScreenshotTest.cpp: pictures of the client in a real window on a virtual display, kept as
// test artefacts for people to look at - the HUD in deathmatch, team deathmatch and capture the
// flag, the HUD of a dead player, the chat with system lines and the typing line over the game
// and over a white view, the console over the game, the settings with the player preview and
// the editor with its block preview. Each is checked for the colours its parts must bring.
#include "ClientGameTest.h"
#include "TestPicture.h"

#include "app/Game.h"
#include "gameplay/Flag.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerBot.h"
#include "gameplay/Weapon.h"
#include "gameplay/WeaponKinds.h"
#include "presentation/OverlayElements.h"
#include "presentation/RocketInterface.h"
#include "presentation/UserInterface.h"
#include "ui/Core.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace
{
const int kKeyA = 30;

class HudScreenshot : public ClientGameTest
{
protected:
    void TearDown() override
    {
        local.reset();
        ClientGameTest::TearDown();
    }
    // Plays the map in the mode, on the team in team games.
    void Play(int mode, const std::string& map, int team)
    {
        ClientGameTest::Play(mode, map);
        if (mode != DM)
            game->ChangeTeam(team);
        Frames(5);
        local = game->GetLocalPlayer().lock();
        ASSERT_TRUE(local);
    }
    // The local player holds every weapon, the chosen one in hand, with this health and armour.
    void Arm(int current, int health, int armor)
    {
        for (int type = KATANA; type <= COCO_FLASH; ++type)
            if (!local->GetWeapon(type))
                local->GiveWeapon(CreateWeapon(type));
        local->SelectWeapon(current, false);
        local->health = health;
        local->armor = armor;
        local->RefreshHud();
        Frames(30);
        // The team choice stays out of the pictures.
        if (ui::ElementDocument* choice = game->rocketInterface->GetContext()->GetDocument("selectteam"))
            choice->Close();
        Frames(2);
    }
    // Writes the window's picture and keeps it under name; the picture's pixels.
    Ogre::Image Shot(const std::string& name)
    {
        const std::string shot = dir.File(name);
        game->renderWindow->update(false);
        game->renderWindow->writeContentsToFile(shot);
        KeepPicture(shot, name);
        return LoadPicture(shot);
    }
    // Pixels of the rectangle (fractions of the picture) for which the test holds.
    static unsigned Count(const Ogre::Image& image, float x0, float y0, float x1, float y1,
                          const std::function<bool(const Ogre::ColourValue&)>& test)
    {
        unsigned n = 0;
        for (unsigned y = unsigned(y0 * image.getHeight()); y < unsigned(y1 * image.getHeight()); ++y)
            for (unsigned x = unsigned(x0 * image.getWidth()); x < unsigned(x1 * image.getWidth()); ++x)
                n += test(image.getColourAt(x, y, 0)) ? 1 : 0;
        return n;
    }
    static bool Green(const Ogre::ColourValue& c) { return c.g > 0.4f && c.g > 1.5f * c.r && c.g > 1.3f * c.b; }
    static bool Red(const Ogre::ColourValue& c) { return c.r > 0.45f && c.r > 2 * c.g && c.r > 1.8f * c.b; }
    static bool Blue(const Ogre::ColourValue& c) { return c.b > 0.45f && c.b > 1.5f * c.r && c.b > 1.2f * c.g; }
    static bool White(const Ogre::ColourValue& c) { return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f; }
    static bool Light(const Ogre::ColourValue& c) { return c.r > 0.7f && c.g > 0.7f && c.b > 0.75f; }
    static bool Dark(const Ogre::ColourValue& c) { return c.r < 0.35f && c.g < 0.35f && c.b < 0.35f; }
    // The ammunition caption's glyphs: white figures, the amber name.
    static bool CaptionInk(const Ogre::ColourValue& c) { return c.r > 0.75f && c.g > 0.6f; }

    // An overlay element's rectangle in the picture's pixels: left, top, right, bottom.
    static std::array<int, 4> PixelBox(const Ogre::Image& image, const char* name)
    {
        Ogre::OverlayElement* element = FindOverlayElement(name);
        if (!element)
            return {0, 0, 0, 0};
        const float w = float(image.getWidth()), h = float(image.getHeight());
        const int left = int(std::lround(element->_getDerivedLeft() * w));
        const int top = int(std::lround(element->_getDerivedTop() * h));
        return {left, top, left + int(std::lround(element->_getWidth() * w)),
                top + int(std::lround(element->_getHeight() * h))};
    }

    boost::shared_ptr<CPlayer> local;
};
}

// Catches a HUD that does not draw in play: the health bar's fill, its white figures, the
// weapon slots and the ammunition panel, and overlay names the game writes that no overlay has.
TEST_F(HudScreenshot, DeathmatchHud)
{
    Play(DM, "dm-firstblood", NEUTRAL);
    Arm(MACHINE_GUN, 64, 35);
    const Ogre::Image image = Shot("hud_dm.png");
    EXPECT_GT(Count(image, 0, 0.8f, 0.15f, 1, Green), 400u) << "no green health fill at the bottom left";
    EXPECT_GT(Count(image, 0.1f, 0.8f, 0.3f, 1, White), 80u) << "no health figures";
    EXPECT_GT(Count(image, 0.25f, 0.9f, 0.75f, 1, Light), 200u) << "no weapon icons at the bottom";
    EXPECT_TRUE(GetMissingOverlayElements().empty()) << *GetMissingOverlayElements().begin();

    // The ammunition caption keeps clear of the panel's right border.
    const std::array<int, 4> panel = PixelBox(image, "AmmoStatus");
    ASSERT_GT(panel[2] - panel[0], 100) << "no ammunition panel";
    int inkRight = -1;
    for (int y = panel[1] + 4; y < panel[3] - 4; ++y)
        for (int x = panel[0] + 60; x < panel[2]; ++x)
            if (CaptionInk(image.getColourAt(x, y, 0)))
                inkRight = std::max(inkRight, x);
    ASSERT_GE(inkRight, 0) << "no caption in the ammunition panel";
    EXPECT_GE(panel[2] - 1 - inkRight, 6) << "the caption touches the panel's border";
}

// Catches a dead player's HUD that still shows the ammunition ("Katana 1/0") or the slots of
// weapons the body no longer holds.
TEST_F(HudScreenshot, DeadPlayerHud)
{
    Play(DM, "dm-firstblood", NEUTRAL);
    ASSERT_TRUE(game->AddBot(NEUTRAL, SKILL_MEDIUM));
    const boost::shared_ptr<CPlayerBot> bot = game->GetBots().front();
    Arm(KATANA, 100, 0);
    // The HUD alone over a black view, so that only its own pixels count.
    Ogre::Viewport* view = game->renderWindow->getViewport(0);
    view->setBackgroundColour(Ogre::ColourValue::Black);
    view->setVisibilityMask(0);
    const auto lit = [](const Ogre::ColourValue& c) { return c.r + c.g + c.b > 0.15f; };
    Frames(2);
    const Ogre::Image alive = Shot("hud_alive_katana.png");
    const std::array<int, 4> box = PixelBox(alive, "AmmoStatus");
    const auto panel = [&](const Ogre::Image& image) {
        return Count(image, float(box[0]) / image.getWidth(), float(box[1]) / image.getHeight(),
                     float(box[2]) / image.getWidth(), float(box[3]) / image.getHeight(), lit);
    };
    EXPECT_GT(panel(alive), 3000u) << "no ammunition panel while alive";
    EXPECT_GT(Count(alive, 0.25f, 0.9f, 0.75f, 1, lit), 2000u) << "no weapon slots while alive";
    local->spawnProtection.repeatsLeft = 0;
    local->Damage(500, DAMAGE_ROCKET_LAUNCHER, Ogre::Vector3(1, 0, 0), bot.get());
    ASSERT_FALSE(local->IsAlive());
    Frames(20);
    const Ogre::Image dead = Shot("hud_dead.png");
    EXPECT_LT(panel(dead), 100u) << "the ammunition panel still shows on a dead player";
    EXPECT_LT(Count(dead, 0.25f, 0.9f, 0.75f, 1, lit), 100u) << "weapon slots still show on a dead player";
    EXPECT_GT(Count(dead, 0.1f, 0.8f, 0.3f, 1, White), 40u) << "no health figures";
}

// Catches the team scores missing over team deathmatch.
TEST_F(HudScreenshot, TeamDeathmatchHud)
{
    Play(TDM, "dm-firstblood", RED);
    game->AddBot(BLUE, SKILL_MEDIUM);
    static_cast<CTeamDeathMatch*>(game->GetGameMode())->SetTeamScores(7, 4);
    Arm(SHOTGUN, 100, 0);
    const Ogre::Image image = Shot("hud_tdm.png");
    EXPECT_GT(Count(image, 0.35f, 0, 0.5f, 0.1f, Red), 300u) << "no red score";
    EXPECT_GT(Count(image, 0.5f, 0, 0.65f, 0.1f, Blue), 300u) << "no blue score";
    EXPECT_EQ(FindOverlayElement("TDMScore/RedScore/Text")->getCaption().asUTF8(), "7");
}

// Catches the flag icons and capture scores missing in capture the flag, and a low health bar
// that stays green.
TEST_F(HudScreenshot, CaptureTheFlagHud)
{
    Play(CTF, "ctf-classic", BLUE);
    ASSERT_TRUE(game->AddBot(RED, SKILL_MEDIUM));
    auto* ctf = static_cast<CCaptureTheFlag*>(game->GetGameMode());
    ctf->SetTeamScores(2, 3);
    ASSERT_EQ(game->GetBots().size(), 1u);
    const boost::shared_ptr<CPlayerBot> bot = game->GetBots().front();
    Arm(ROCKET_LAUNCHER, 20, 80);
    // The red flag carried by the player, the blue one dropped by the bot.
    ctf->TakeFlag(local.get(), ctf->GetFlag(0).get());
    ctf->TakeFlag(bot.get(), ctf->GetFlag(1).get());
    ctf->DropFlag(bot.get(), ctf->GetFlag(1).get());
    game->Frame();
    const Ogre::Image image = Shot("hud_ctf.png");
    EXPECT_GT(Count(image, 0.3f, 0, 0.7f, 0.13f, Red), 300u) << "no red flag or score";
    EXPECT_GT(Count(image, 0.3f, 0, 0.7f, 0.13f, Blue), 300u) << "no blue flag or score";
    EXPECT_GT(Count(image, 0, 0.8f, 0.15f, 1, Red), 100u) << "the low health fill is not red";
    EXPECT_TRUE(GetMissingOverlayElements().empty()) << *GetMissingOverlayElements().begin();
}

// Catches chat lines that do not draw, system lines or the typing line missing.
TEST_F(HudScreenshot, ChatAndConsoleOverTheGame)
{
    Play(DM, "dm-firstblood", NEUTRAL);
    Arm(MACHINE_GUN, 100, 0);
    ui->AppendConsole("Server: map dm-firstblood, deathmatch", true);
    ui->AppendConsole("^3Welcome^1 to ^2Tarn", true);
    ui->AddChatMessage("Ajax", "anyone up for a duel?", nullptr, false);
    ui->StartChat(false);
    for (const char c : std::string("sure, bring it on"))
        ui->OnKeyPressed(kKeyA, static_cast<unsigned char>(c));
    Frames(3);
    const Ogre::Image chat = Shot("hud_chat.png");
    EXPECT_GT(Count(chat, 0, 0.5f, 0.6f, 0.85f, White), 300u) << "no chat text above the HUD";

    // Over a white view (the brightest floor) the lines keep a dark ground under their light text.
    Ogre::Viewport* view = game->renderWindow->getViewport(0);
    const Ogre::ColourValue background = view->getBackgroundColour();
    const Ogre::uint32 mask = view->getVisibilityMask();
    view->setBackgroundColour(Ogre::ColourValue::White);
    view->setVisibilityMask(0);
    Frames(2);
    const Ogre::Image bright = Shot("hud_chat_bright.png");
    view->setBackgroundColour(background);
    view->setVisibilityMask(mask);
    EXPECT_GT(Count(bright, 0, 0.55f, 0.6f, 0.82f, Dark), 8000u) << "the chat has no dark ground on a bright view";
    EXPECT_GT(Count(bright, 0, 0.55f, 0.6f, 0.82f, White), 300u) << "no chat text over the white view";
    // So do the health and armour figures.
    EXPECT_GT(Count(bright, 0.12f, 0.84f, 0.22f, 0.98f, Dark), 3000u) << "the health figures have no dark ground";
    EXPECT_GT(Count(bright, 0.12f, 0.84f, 0.22f, 0.98f, White), 150u) << "no health figures over the white view";

    ui->FinishChat(false);
    game->rocketInterface->ShowConsole(true);
    Frames(3);
    Shot("hud_console.png");
}

// Catches a player preview that stays empty or keeps its old colour in the settings.
TEST_F(HudScreenshot, SettingsPlayerPreviewAtHue120)
{
    game->playerColor = 120;
    ASSERT_NE(nullptr, game->rocketInterface->ShowWindow("settings.rml"));
    ui->SetPlayerColor(120);
    Frames(10);
    const Ogre::Image image = Shot("settings_preview.png");
    EXPECT_GT(Count(image, 0.55f, 0.1f, 0.9f, 0.6f, Green), 300u) << "no green player in the preview";
}

// Catches an editor whose block preview stays empty, and documents that vanish once the block's
// copy under the pointer and its selection box are drawn (the interface took the last drawn
// object's world matrix).
TEST_F(HudScreenshot, EditorBlockPreview)
{
    EditWithABlock();
    Frames(30);
    ASSERT_TRUE(game->rocketInterface->IsDocumentOpen("editmode"));
    ASSERT_TRUE(game->previewBlock && game->previewBlock->GetSceneNode()->getAttachedObject(0)->isVisible());
    const Ogre::Image image = Shot("editor_block_preview.png");
    // The toolbar's slate blue over the beige floor.
    const unsigned toolbar = Count(image, 0, 0, 1, 0.05f, [](const Ogre::ColourValue& c) { return c.b > c.r; });
    EXPECT_GT(toolbar, 10000u) << "the editor's toolbar does not show";
    const unsigned lit = Count(image, 0.75f, 0.63f, 0.98f, 0.93f, [](const Ogre::ColourValue& c) {
        return c.r + c.g + c.b > 0.6f;
    });
    EXPECT_GT(lit, 2000u) << "the block preview is nearly empty";
}

// Catches a scoreboard that does not draw over a capture-the-flag game with bots: both teams'
// tables with their rows.
TEST_F(HudScreenshot, ScoreBoardInCaptureTheFlagWithBots)
{
    Play(CTF, "ctf-classic", BLUE);
    for (const int team : {RED, RED, BLUE})
        ASSERT_TRUE(game->AddBot(team, SKILL_MEDIUM));
    Arm(MACHINE_GUN, 100, 0);
    game->rocketInterface->ShowScoreBoard(true);
    Frames(60);
    ASSERT_TRUE(game->rocketInterface->IsScoreBoardShown());
    ASSERT_TRUE(game->rocketInterface->IsDocumentOpen("scoreboard"));
    const Ogre::Image image = Shot("scoreboard_ctf.png");
    EXPECT_GT(Count(image, 0.05f, 0.1f, 0.95f, 0.9f, Red), 100u) << "no red team's names";
    EXPECT_GT(Count(image, 0.05f, 0.1f, 0.95f, 0.9f, Blue), 100u) << "no blue team's names";
    game->rocketInterface->ShowScoreBoard(false);
    Frames(2);
    EXPECT_FALSE(game->rocketInterface->IsDocumentOpen("scoreboard"));
}
