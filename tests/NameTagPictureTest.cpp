// NameTagPictureTest.cpp: a client in a team game on dm-firstblood with three bots near its
// player, drawn in a real window on a virtual display. The pointer passes over each bot in
// turn: the bot under it shows its floating name tag in its team's colour, the tags it left
// fade and are detached a second later. The picture with the tags over the bots is kept.
#include "PictureWindows.h"
#include "TestPicture.h"
#include "TestRunDirectory.h"

#include "app/EntryPoint.h"
#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerBot.h"
#include "presentation/ColourCodeTextArea.h"
#include "presentation/FloatingText.h"
#include "presentation/Input.h"
#include "presentation/OverlayElements.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// A snapshot of one player's tag, copied by value so that the checks can run after the game and
// its players are gone. Without a tag the fields keep their defaults, and a default Ogre colour
// has alpha 1, so a missing tag cannot pass for a faded one.
struct TAG_STATE
{
    bool exists = false, attachedToBody = false;
    std::string caption, name, type;
    Ogre::ColourValue colour;
    Ogre::ColourValue teamColour;
};

// Reads the tag without changing it. The colour expected for the player's team is stored beside
// the actual one, because the team can no longer be asked for once the game has ended.
TAG_STATE Tag(CPlayer& player)
{
    TAG_STATE s;
    const FloatingText* tag = player.GetNameTag();
    s.exists = tag != nullptr;
    if (!tag)
        return s;
    // Being attached is not enough: the parent must be this player's own scene node.
    s.attachedToBody = tag->isAttached() && tag->getParentSceneNode() == player.GetSceneNode();
    s.caption = tag->getCaption();
    s.name = tag->getName();
    s.type = tag->getMovableType();
    s.colour = tag->getColor();
    // Alpha 0.75 is part of the expected colour, so a tag that has begun to fade does not match.
    s.teamColour = player.team == RED    ? Ogre::ColourValue(1, 0.5f, 0.5f, 0.75f)
                   : player.team == BLUE ? Ogre::ColourValue(0.75f, 0.75f, 1, 0.75f)
                                         : Ogre::ColourValue(1, 1, 1, 0.75f);
    return s;
}
}

// The clock callback is the script of the test: each call counts as one frame and moves time on by
// 16 ms. It sets up, steers and samples the game by frame number, and the results go to variables
// outside the inner block, to be checked after the game is destroyed.
TEST(NameTagPicture, TheBotUnderThePointerShowsItsTag)
{
    TestRunDirectory dir;
    const std::string shot = dir.File("name-tags-over-bots.png");
    bool loaded = false, shotTaken = false;
    std::vector<TAG_STATE> underPointer, afterLeaving;
    std::vector<std::string> names;
    PictureStats stats;
    float ammoTextWidth = 0, ammoPanelWidth = 0;
    {
        CGame game;
        int count = 0;
        unsigned long now = 0;
        boost::shared_ptr<CPlayer> local;
        std::vector<boost::shared_ptr<CPlayerBot>> bots;
        const Ogre::Vector3 offsets[] = {{-22, 0, -8}, {0, 0, -26}, {22, 0, -8}};
        game.SetClockSource([&] {
            ++count;
            if (count == 5)
            {
                game.random.Seed(7);
                game.SetGameMode(TDM);
                loaded = game.SetMap("dm-firstblood");
                game.SetGameState(PLAY);
            }
            if (count == 20)
            {
                local = game.GetLocalPlayer().lock();
                if (!local)
                {
                    local = boost::static_pointer_cast<CPlayer>(game.AddEntity(new CPlayer()));
                    game.SetLocalPlayer(local);
                }
                // Half the height is the centre of the body, which puts the feet at y 0.
                const Ogre::Vector3 at(80, local->height / 2, 100);
                local->Respawn(&at);
                local->godMode = true;
                // Two red bots and a blue one, so both team colours are checked.
                game.AddBot(RED, SKILL_EASY);
                game.AddBot(BLUE, SKILL_EASY);
                game.AddBot(RED, SKILL_EASY);
                bots = game.GetBots();
            }
            CloseQuestionWindows(game);
            if (count > 20 && local)
            {
                // The bots stand around the player, alive and unhurt.
                for (size_t i = 0; i < bots.size() && i < 3; ++i)
                {
                    if (!bots[i]->IsAlive())
                    {
                        const Ogre::Vector3 at = local->GetPosition() + offsets[i];
                        bots[i]->Respawn(&at);
                    }
                    bots[i]->godMode = true;
                    bots[i]->SetPosition(local->GetPosition() + offsets[i]);
                    // Position and velocity are set again on each call, so the bots' own movement
                    // cannot carry them away from the pointer.
                    bots[i]->velocity = Ogre::Vector3::ZERO;
                }
                local->SetPosition(Ogre::Vector3(80, local->height / 2, 100));
                // From frame 60 the pointer rests on one bot after another, 20 frames each,
                // then on the empty corner of the window.
                const int sweep = (count - 60) / 20;
                if (count >= 60 && sweep < 3 && size_t(sweep) < bots.size())
                {
                    // Multiplying by the projection matrix also divides by w, which leaves x and y
                    // from -1 to 1 inside the view. The pointer runs from 0 to 1 with y downwards:
                    // (0, 0.5) becomes (0.5, 0.25).
                    const Ogre::Vector3 p = game.camera->getProjectionMatrix() *
                                            (game.camera->getViewMatrix() * bots[sweep]->GetPosition());
                    game.input->pointerX = (p.x + 1) / 2;
                    game.input->pointerY = (1 - p.y) / 2;
                    // Sampled on the last frame of each stay, at 79, 99 and 119, when the pointer
                    // has followed the bot for 19 frames, about 0.3 s.
                    if ((count - 60) % 20 == 19)
                        underPointer.push_back(Tag(*bots[sweep]));
                }
                if (count == 60 + 3 * 20 - 1)
                {
                    // The ammunition panel fits its caption as drawn.
                    if (const WeaponPtr weapon = local->GetCurrentWeapon())
                        weapon->UpdateAmmoStatus();
                    auto* ammo = dynamic_cast<ColourCodeTextArea*>(FindOverlayElement("AmmoStatus/Text"));
                    // A missing text element leaves 0, which fails the width check at the end.
                    ammoTextWidth = ammo ? ammo->GetTextWidth() : 0;
                    if (Ogre::OverlayElement* panel = FindOverlayElement("AmmoStatus"))
                        ammoPanelWidth = panel->getWidth();
                    // Draws without swapping the buffers, then saves that frame.
                    game.renderWindow->update(false);
                    game.renderWindow->writeContentsToFile(shot);
                    shotTaken = true;
                }
                if (count >= 120)
                {
                    game.input->pointerX = 0.02f;
                    game.input->pointerY = 0.02f;
                }
                // 100 frames after the pointer went to the corner, 1.6 s of game time, so even the
                // last tag has had its second to fade.
                if (count == 220)
                {
                    for (const auto& bot : bots)
                    {
                        afterLeaving.push_back(Tag(*bot));
                        names.push_back(bot->GetName());
                    }
                    // The test's own references are dropped before quitting, so they do not keep
                    // players alive through the shutdown. An empty local also turns off this whole
                    // branch for later calls.
                    bots.clear();
                    local.reset();
                    game.Quit();
                }
            }
            return now += 16;
        });
        EXPECT_EQ(RunGame(game, false), 0);
        if (std::filesystem::exists(shot))
            stats = InspectPicture(shot);
    }
    ASSERT_TRUE(loaded);
    KeepPicture(shot, "name-tags-over-bots.png");
    ASSERT_TRUE(shotTaken);
    EXPECT_GT(stats.colours, 50u) << "the picture is flat";
    ASSERT_EQ(underPointer.size(), 3u);
    // Each name was stored together with a tag state, so three names also prove that the last loop
    // checks three tags.
    ASSERT_EQ(names.size(), 3u);
    for (size_t i = 0; i < underPointer.size(); ++i)
    {
        const TAG_STATE& s = underPointer[i];
        ASSERT_TRUE(s.exists) << "bot " << i << " has no name tag";
        EXPECT_TRUE(s.attachedToBody) << "the tag of the bot under the pointer is not shown";
        EXPECT_EQ(s.caption, names[i]);
        EXPECT_EQ(s.type, "FloatingText");
        // With rfind started at 0, only a match at the very beginning counts.
        EXPECT_EQ(s.name.rfind("NameTag-Entity-", 0), 0u) << s.name;
        EXPECT_EQ(s.colour, s.teamColour) << "bot " << i;
    }
    EXPECT_GT(ammoTextWidth, 60.0f) << "the ammunition caption was not measured";
    EXPECT_FLOAT_EQ(ammoPanelWidth, ammoTextWidth + 70);
    for (const TAG_STATE& s : afterLeaving)
    {
        EXPECT_FALSE(s.attachedToBody) << "a tag stays after the pointer left";
        EXPECT_EQ(s.colour.a, 0.0f);
    }
}
