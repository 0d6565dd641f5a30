// Match control's player work: joining, changing and leaving teams, names, round restarts,
// the viewed player's HUD and the frame's minimap dots.
#include "PlayerTestSupport.h"

#include "gameplay/GameMode.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

namespace
{
// Adds an obstacle-free map and a console search to the shared fixture. PlayOpen leaves the game
// in PLAY without a local player, so each test that uses it brings in its own players through
// ChangeTeam, AddPlayer or AddEntity.
class PlayerMatchTest : public PlayerGameTest
{
protected:
    void PlayOpen(int mode)
    {
        TextMap map(10, 10);
        map.Put(2, 2, "Player Spawn Deathmatch");
        map.Put(7, 7, "Player Spawn Deathmatch");
        Play(map.Text(), mode);
    }
    // Searches the whole log, because Console() returns the lines since SetUp and not just the new
    // ones. A line from an earlier case would match too; the three announcements expected in
    // ChangeTeam differ, so none can be satisfied by another case.
    bool ConsoleHas(const std::string& line)
    {
        for (const std::string& l : Console())
            if (l == line)
                return true;
        return false;
    }
};
}

TEST_F(PlayerMatchTest, ChangeTeam)
{
    struct CASE
    {
        int mode, role, team;
        bool created;
        const char* announce;
    };
    const CASE cases[] = {
        {DM, ROLE_NONE, BLUE, false, nullptr},                    // refused in deathmatch
        {DM, ROLE_CLIENT, NEUTRAL, false, nullptr},               // a client only asks
        {DM, ROLE_NONE, NEUTRAL, true, "Ann joined the neutral team!"},
        {TDM, ROLE_NONE, RED, true, "Ann joined the red team!"},
        {CTF, ROLE_SERVER, BLUE, true, "Ann joined the blue team!"},
        {TDM, ROLE_NONE, NEUTRAL, false, nullptr},               // refused in team games
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.team);
        SCOPED_TRACE(c.mode);
        game->network->SetRole(NETWORK_ROLE(c.role));
        game->SetPlayerName("Ann", false);
        // Kept by the neutral player only: the checks below expect 220 for BLUE and 10 for RED
        // whatever is set here.
        game->playerColor = 120;
        PlayOpen(c.mode);
        game->ChangeTeam(c.team);
        const boost::shared_ptr<CPlayer> own = game->GetLocalPlayer().lock();
        EXPECT_EQ(own != nullptr, c.created);
        // A client sends one request and creates no player itself, so `own` stays null there. The
        // other roles send no request, even when the change is refused.
        EXPECT_EQ(record.CountNotifications("SendPlayerChangeTeam"), c.role == ROLE_CLIENT ? 1 : 0);
        if (own)
        {
            EXPECT_EQ(own->GetName(), "Ann");
            EXPECT_EQ(own->team, c.team);
            EXPECT_EQ(own->color, c.team == BLUE ? 220 : c.team == RED ? 10 : 120);
            EXPECT_GT(own->health, 0);
            EXPECT_EQ(game->GetViewedPlayer().lock(), own);
            EXPECT_TRUE(game->IsRegistered(own.get()));
            // Play cleared the record after loading, so this one AddPlayer comes from the
            // ChangeTeam above.
            EXPECT_EQ(record.CountNotifications("AddPlayer"), 1);
            EXPECT_TRUE(ConsoleHas(c.announce));
        }
        // The same game goes on to the next case. A local player left over from the CTF case could
        // make `own` non-null in the last one, which expects a refusal.
        game->network->SetRole(ROLE_FROM_HOST);
        game->SetGameState(MAIN_MENU);
        game->localPlayer.reset();
        game->ClearViewedPlayer();
    }
}

TEST_F(PlayerMatchTest, TheSameSideKillsAndAnnouncesAgainAndSpectatingRemoves)
{
    game->SetPlayerName("Ann", false);
    PlayOpen(TDM);
    game->ChangeTeam(RED);
    auto own = game->GetLocalPlayer().lock();
    ASSERT_TRUE(own);
    Steps(80);   // past the spawn protection
    // Drops the notifications of the first join, so the single PlayerChangeTeam counted below
    // belongs to the second call.
    record.Clear();
    game->ChangeTeam(RED);
    EXPECT_LE(own->health, 0);
    EXPECT_EQ(own->deaths, 1);
    EXPECT_EQ(own->team, RED);
    EXPECT_EQ(record.CountNotifications("PlayerChangeTeam"), 1);
    EXPECT_EQ(Console().back(), "Ann joined the red team!");

    // Read while the player is still registered, to compare with the value of the last
    // notification. `own` keeps the object alive after the removal, so expired() below shows that
    // the game let go of its reference, not merely that the player was destroyed.
    const int id = own->GetCollisionIndex();
    game->ChangeTeam(NONE);
    EXPECT_EQ(Console().back(), "Ann is now spectating!");
    EXPECT_FALSE(game->IsRegistered(own.get()));
    EXPECT_TRUE(game->GetLocalPlayer().expired());
    ASSERT_EQ(record.CountNotifications("RemovePlayer"), 1);
    EXPECT_EQ(record.notifications.back().value, id);
}

// Play would run the queue's last step in its closing frame, with the game still marked as
// dedicated. So the map is loaded by hand, FINISH is checked to be still waiting, and the queue is
// drained with the flag off.
TEST_F(PlayerMatchTest, DeathmatchFinishJoinsTheLocalPlayerOnAClient)
{
    game->SetPlayerName("Ann", false);
    TextMap map(10, 10);
    map.Put(2, 2, "Player Spawn Deathmatch");
    game->SetGameMode(DM);
    ASSERT_TRUE(game->world->LoadMapFromText(map.Text(), "test-map"));
    game->SetGameState(PLAY);
    ASSERT_EQ(game->GetLoadSteps().back(), FINISH);
    // The client's loading queue ends by joining NEUTRAL.
    game->dedicated = false;
    while (!game->GetLoadSteps().empty())
        game->ProcessLoadStep();
    game->dedicated = true;
    auto own = game->GetLocalPlayer().lock();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->team, NEUTRAL);
}

TEST_F(PlayerMatchTest, NamesTakenByTheRegistryNotByTheOwnPlayer)
{
    game->SetPlayerName("Bob", false);
    PlayOpen(DM);
    game->ChangeTeam(NEUTRAL);
    auto bot = AddPlayer(SquareCentre(5, 5));
    bot->SetName("Zed");
    EXPECT_TRUE(game->IsPlayerNameTaken("Zed"));
    EXPECT_FALSE(game->IsPlayerNameTaken("Bob"));
    // The colour code is stripped, leaving Bob. The own player does not count as a holder of that
    // name, so no suffix is added; Zed below belongs to the bot and becomes Zed-2, in the setting
    // and on the live player.
    game->SetPlayerName("^2Bob", false);
    EXPECT_EQ(game->GetPlayerName(), "Bob");
    game->SetPlayerName("Zed", false);
    EXPECT_EQ(game->GetPlayerName(), "Zed-2");
    EXPECT_EQ(game->GetLocalPlayer().lock()->GetName(), "Zed-2");
}

TEST_F(PlayerMatchTest, RestartRoundRespawnsEveryoneWithoutScores)
{
    PlayOpen(DM);
    auto a = AddPlayer(SquareCentre(1, 1));
    auto b = AddPlayer(SquareCentre(8, 8));
    // 1.2 s of frames, so that spawn protection no longer stands in the way of the Kill below.
    Steps(80);
    a->frags = 3;
    a->deaths = 2;
    b->frags = 1;
    ASSERT_TRUE(b->Kill());
    // One player is alive with a score and the other is dead, so the loop covers both resetting
    // the living and reviving the dead.
    game->RestartRound();
    for (auto& p : {a, b})
    {
        EXPECT_EQ(p->frags, 0);
        EXPECT_EQ(p->deaths, 0);
        EXPECT_EQ(p->health, 100);
        EXPECT_EQ(p->GetBodyMode(), BODY_ANIMATED);
    }
    EXPECT_FLOAT_EQ(game->GetMatchTime(), 0.0f);
}

TEST_F(PlayerMatchTest, ViewedPlayerGetsItsHudAndTheMiniMapDotsFollowTheViewer)
{
    PlayOpen(TDM);
    // Centres as (x, z): red (15, 15), mate (85, 85), seen (35, 15), hidden (95, 55). The last is
    // about 89 units from red but about 32 from mate.
    auto red = AddPlayer(SquareCentre(1, 1), RED);
    auto mate = AddPlayer(SquareCentre(8, 8), RED);
    auto seen = AddPlayer(SquareCentre(3, 1), BLUE);
    auto hidden = AddPlayer(SquareCentre(9, 5), BLUE);
    Steps(3);
    game->SetViewedPlayer(red);
    EXPECT_EQ(red->GetHealthHud().text, "100");
    EXPECT_EQ(red->GetMiniMapDotMaterial(), "MiniMapDotCurrentRed");
    game->SetViewedPlayer(mate);
    EXPECT_EQ(red->GetMiniMapDotMaterial(), "MiniMapDotRed");
    game->SetViewedPlayer(red);

    // The frame's dots (a client's): team mates, and what any of them can see.
    game->dedicated = false;
    game->UpdateMiniMapDots();
    game->dedicated = true;
    EXPECT_TRUE(red->IsMiniMapDotVisible());
    EXPECT_TRUE(mate->IsMiniMapDotVisible());
    EXPECT_TRUE(seen->IsMiniMapDotVisible());     // 20 units from the viewer
    EXPECT_TRUE(hidden->IsMiniMapDotVisible());   // too far for the viewer, seen by the mate
    mate->SetPosition(SquareCentre(1, 9, 4));
    // Now at (95, 175), about 113 units from the mate at (15, 95) and about 179 from red.
    hidden->SetPosition(SquareCentre(9, 9, 4) + Ogre::Vector3(0, 0, 80));   // beyond everyone
    game->UpdateMiniMapDots();
    EXPECT_FALSE(hidden->IsMiniMapDotVisible());
}

TEST_F(PlayerMatchTest, NoPlayerJoinsWithoutAFreeId)
{
    game->SetPlayerName("Ann", false);
    PlayOpen(DM);
    const int ids = CGame::maxPlayerIds;
    std::vector<boost::shared_ptr<CEntity>> crowd;
    // Each player added takes one id, so after `ids` of them none is left and GetFreePlayerId
    // gives -1.
    for (int i = 0; i < ids; ++i)
        crowd.push_back(game->AddEntity(new CPlayer()));
    ASSERT_EQ(game->GetFreePlayerId(), -1);
    game->ChangeTeam(NEUTRAL);
    EXPECT_TRUE(game->GetLocalPlayer().expired());
    EXPECT_EQ(game->CountPlayers(NONE), ids);
    // `crowd` still holds this player, so its id has to come free through RemoveEntity, not
    // through destruction. It was added last and had id ids - 1, which the next join receives.
    game->RemoveEntity(crowd.back().get());
    game->ChangeTeam(NEUTRAL);
    ASSERT_FALSE(game->GetLocalPlayer().expired());
    EXPECT_EQ(game->GetLocalPlayer().lock()->GetCollisionIndex(), ids - 1);
}
