// The match rules of deathmatch and team deathmatch: kill messages with their colour codes, frags,
// team scores, the limits ending the match through the frame, and the pause before the next map.
#include "PlayerTestSupport.h"
#include "PlayerTestWeapon.h"

#include "gameplay/Flag.h"
#include "gameplay/GameMode.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

#include <cmath>

namespace
{
class GameModeTest : public PlayerGameTest
{
protected:
    void SetUp() override
    {
        PlayerGameTest::SetUp();
        SetWeaponMaker([](int type) { return new TestWeapon(WEAPON_TYPE(type)); });
    }
    void TearDown() override
    {
        SetWeaponMaker(nullptr);
        PlayerGameTest::TearDown();
    }
    void PlayOpen(int mode)
    {
        TextMap map(10, 10);
        map.Put(2, 2, "Player Spawn Deathmatch");
        map.Put(7, 7, "Player Spawn Deathmatch");
        Play(map.Text(), mode);
    }
    boost::shared_ptr<CPlayer> Named(const std::string& name, int x, int team)
    {
        auto p = AddPlayer(SquareCentre(x, 1), team);
        p->SetName(name);
        return p;
    }
    // The victim alive again and unprotected, then killed by the killer (or by nobody).
    void KillWith(CPlayer* killer, CPlayer* victim, int type)
    {
        victim->Respawn(nullptr);
        victim->spawnProtection.repeatsLeft = 0;
        if (type == DAMAGE_ADMIN)
            ASSERT_TRUE(victim->Kill());
        else
            victim->Damage(500, type, Ogre::Vector3::UNIT_Z, killer);
        ASSERT_FALSE(victim->IsAlive());
    }
    // The raw console lines (colour codes kept) since the last call.
    std::vector<std::string> RawLines()
    {
        std::vector<std::string> lines = game->userInterface->EndConsoleCapture();
        game->userInterface->BeginConsoleCapture();
        return lines;
    }
    static std::string Coloured(const CPlayer* p)
    {
        return MakeColorCode(CUserInterface::GetPlayerColorIndex(p)) + p->GetName() + MakeColorCode(0);
    }
    CTeamDeathMatch& Tdm() { return *dynamic_cast<CTeamDeathMatch*>(game->GetGameMode()); }
};
}

// Catches a message built from the wrong names or colour codes, a suicide or team kill counted as a
// kill, an anonymous kill that changes frags.
TEST_F(GameModeTest, KillMessagesAndFragsWithTheirColourCodes)
{
    for (const int mode : {DM, TDM})
    {
        SCOPED_TRACE(mode);
        PlayOpen(mode);
        game->friendlyFire = true;
        auto red = Named("Red", 1, RED);
        auto mate = Named("Mate", 3, RED);
        auto blue = Named("Blue", 5, BLUE);
        Steps(2);
        RawLines();
        const std::string weapon = MakeColorCode(4);
        struct CASE
        {
            CPlayer* killer;
            CPlayer* victim;
            int type;
            std::string line;
            int frags;   // the killer's change
        };
        const CASE cases[] = {
            {red.get(), red.get(), DAMAGE_ROCKET_LAUNCHER,
             Coloured(red.get()) + " killed himself with " + weapon + "Rocket Launcher", -1},
            {nullptr, red.get(), DAMAGE_ADMIN, Coloured(red.get()) + " died", 0},
            {red.get(), blue.get(), DAMAGE_SHOCK_COMBO,
             Coloured(red.get()) + " killed " + Coloured(blue.get()) + " with " + weapon + "Shock Combo", 1},
            // A team mate in team deathmatch; in deathmatch everybody is NEUTRAL and it is a kill.
            {red.get(), mate.get(), DAMAGE_KATANA,
             Coloured(red.get()) + " killed " + Coloured(mate.get()) + " with " + weapon + "Katana",
             mode == DM ? 1 : -1},
            {nullptr, blue.get(), DAMAGE_SHOTGUN, " killed " + Coloured(blue.get()) + " with " + weapon + "Shotgun", 0},
        };
        for (const CASE& c : cases)
        {
            const int before = c.killer ? c.killer->frags : 0;
            KillWith(c.killer, c.victim, c.type);
            const std::vector<std::string> lines = RawLines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), c.line);
            if (c.killer)
            {
                EXPECT_EQ(c.killer->frags - before, c.frags) << c.line;
            }
        }
        if (mode == DM)
        {
            EXPECT_EQ(red->team, NEUTRAL);
        }
    }
}

// Catches the limit tested on the victim, tested after an anonymous death, a limit of 0 taken as a
// limit, and a pause that is not 15 s of steps or leads anywhere but the next map of the cycle.
TEST_F(GameModeTest, DeathmatchFragLimitEndsTheMatchAndTheNextMapFollowsFifteenSecondsLater)
{
    game->world->ClearMapCycle();
    game->world->AddToMapCycle({"dm-ship", "ctf-ruins"});
    PlayShipped("dm-ship", DM);
    auto a = Named("A", 0, NEUTRAL);
    auto b = Named("B", 0, NEUTRAL);
    Steps(2);

    game->dmFragLimit = 0;
    for (int i = 0; i < 3; ++i)
        KillWith(a.get(), b.get(), DAMAGE_SHOTGUN);
    Steps(1);
    EXPECT_FALSE(game->endOfGame);

    game->dmFragLimit = 5;
    KillWith(nullptr, a.get(), DAMAGE_ADMIN);   // no killer: no test even past the limit
    KillWith(b.get(), b.get(), DAMAGE_ROCKET_LAUNCHER);
    EXPECT_FALSE(game->endOfGame);
    KillWith(a.get(), b.get(), DAMAGE_SHOTGUN);   // 4
    EXPECT_FALSE(game->endOfGame);
    KillWith(b.get(), a.get(), DAMAGE_SHOTGUN);   // the victim's count is not tested
    EXPECT_FALSE(game->endOfGame);
    KillWith(a.get(), b.get(), DAMAGE_SHOTGUN);   // 5
    EXPECT_EQ(a->frags, 5);
    EXPECT_TRUE(game->endOfGame);

    // The pause: single steps until the next map plays.
    int steps = 0;
    while (game->endOfGame && steps < 2000)
    {
        FrameAfter(15);
        ++steps;
    }
    EXPECT_NEAR(steps * 0.015, 15.0, 0.015 + 1e-6);
    EXPECT_EQ(game->world->GetCurrentMapName(), "ctf-ruins");
    EXPECT_EQ(game->GetGameState(), PLAY);
    EXPECT_EQ(game->GetGameMode()->GetGameModeType(), DM);
    EXPECT_TRUE(game->GetPlayers().empty());
    Steps(10);
    EXPECT_NEAR(game->GetMatchTime(), 10 * 0.015f, 1e-4f);
}

// Catches team scores changed by the wrong side, a score that stops at 0, an anonymous kill that
// counts, the limit reached by a negative score, and a client that ends the match by itself.
TEST_F(GameModeTest, TeamScoresAndTheTeamLimit)
{
    PlayOpen(TDM);
    game->friendlyFire = true;
    game->tdmFragLimit = 3;
    auto red = Named("Red", 1, RED);
    auto mate = Named("Mate", 3, RED);
    auto blue = Named("Blue", 5, BLUE);
    Steps(2);
    struct CASE
    {
        CPlayer* killer;
        CPlayer* victim;
        int red, blue;
    };
    const CASE cases[] = {
        {red.get(), blue.get(), 1, 0},  {blue.get(), blue.get(), 1, -1}, {blue.get(), blue.get(), 1, -2},
        {red.get(), mate.get(), 0, -2}, {red.get(), red.get(), -1, -2},  {nullptr, red.get(), -1, -2},
        {blue.get(), red.get(), -1, -1},
    };
    for (const CASE& c : cases)
    {
        KillWith(c.killer, c.victim, DAMAGE_MACHINE_GUN);
        EXPECT_EQ(Tdm().GetTeamScore(RED), c.red);
        EXPECT_EQ(Tdm().GetTeamScore(BLUE), c.blue);
        EXPECT_EQ(Tdm().GetTeamScore(NONE), c.blue);
        EXPECT_EQ(Tdm().GetTeamScore(NEUTRAL), c.blue);
    }
    EXPECT_GE(record.CountNotifications("TeamScore"), 6);
    EXPECT_FALSE(game->endOfGame);

    // A client takes the server's scores and never ends the match itself.
    game->network->SetRole(ROLE_CLIENT);
    Tdm().SetTeamScores(3, 7);
    EXPECT_EQ(Tdm().GetTeamScore(RED), 3);
    EXPECT_FALSE(game->endOfGame);
    game->network->SetRole(ROLE_FROM_HOST);
    Tdm().SetTeamScores(1, 2);

    for (int i = 0; i < 2; ++i)
        KillWith(blue.get(), red.get(), DAMAGE_MACHINE_GUN);
    EXPECT_EQ(Tdm().GetTeamScore(BLUE), 4);
    EXPECT_TRUE(game->endOfGame);

    // A state change resets the scores.
    game->SetGameState(PLAY);
    EXPECT_EQ(Tdm().GetTeamScore(RED), 0);
    EXPECT_EQ(Tdm().GetTeamScore(BLUE), 0);
}

// Catches captions written on the dedicated server or left behind the scores; an overlay element that
// does not exist is skipped, not looked up in a way that throws.
TEST_F(GameModeTest, TeamScoreCaptionsOutsideTheDedicatedServer)
{
    PlayOpen(TDM);
    Tdm().SetTeamScores(4, -2);
    EXPECT_TRUE(Tdm().GetHud().empty());   // the dedicated server draws nothing
    game->dedicated = false;
    Tdm().SetTeamScores(12, -3);
    game->dedicated = true;
    ASSERT_EQ(Tdm().GetHud().count("TDMScore/RedScore/Text"), 1u);
    EXPECT_EQ(Tdm().GetHud().at("TDMScore/RedScore/Text").caption, "12");
    EXPECT_EQ(Tdm().GetHud().at("TDMScore/BlueScore/Text").caption, "-3");
}

// Capture the flag on a shipped map, one scripted sequence: take, a carrier killed (kill message,
// then the drop), the automatic return 15 s later to the step, a team mate's return, captures with
// their sound events and silent returns, the capture limit, touches that change nothing, a reset
// that stops the return timers, a carrier leaving the match, and a client whose kills drop nothing.
TEST_F(GameModeTest, CaptureTheFlagSequence)
{
    PlayShipped("ctf-ruins", CTF);
    auto* ctf = dynamic_cast<CCaptureTheFlag*>(game->GetGameMode());
    ASSERT_NE(ctf, nullptr);
    boost::shared_ptr<CFlag> red = ctf->GetFlag(0), blue = ctf->GetFlag(1);
    ASSERT_TRUE(red && blue);
    ASSERT_TRUE(red->IsAtBase() && blue->IsAtBase());
    game->captureLimit = 5;
    auto r = Named("Rudd", 1, RED);
    auto b = Named("Blake", 3, BLUE);
    auto mate = Named("Bea", 5, BLUE);
    Steps(2);
    Console();
    auto lastLines = [this](size_t n) {
        const std::vector<std::string> all = Console();
        return std::vector<std::string>(all.end() - std::min(n, all.size()), all.end());
    };

    // Blake takes the red flag; Rudd touching his own flag at base without carrying does nothing.
    b->OnTouchFlag(red.get());
    EXPECT_EQ(red->GetCarrier(), b);
    EXPECT_EQ(lastLines(1), std::vector<std::string>({"Blake has taken the red flag"}));
    r->OnTouchFlag(red.get());   // carried: nobody can touch it
    EXPECT_EQ(red->GetCarrier(), b);
    EXPECT_EQ(Console().size(), consoleLog.size());

    // Killing the carrier: the kill first, then the drop; the flag is back exactly 15 s later.
    r->spawnProtection.repeatsLeft = 0;
    b->spawnProtection.repeatsLeft = 0;
    b->Damage(500, DAMAGE_SHOTGUN, Ogre::Vector3::UNIT_Z, r.get());
    EXPECT_EQ(lastLines(2), std::vector<std::string>({"Rudd killed Blake with Shotgun", "Blake dropped the red flag"}));
    EXPECT_FALSE(red->GetCarrier());
    EXPECT_FALSE(red->IsAtBase());
    EXPECT_TRUE(ctf->GetHud().at("FlagStatus/RedFlag/Dropped").visible);
    b->OnTouchFlag(red.get());   // dead: nothing
    EXPECT_FALSE(red->GetCarrier());
    int steps = 0;
    while (!red->IsAtBase() && steps < 2000)
    {
        FrameAfter(15);
        ++steps;
    }
    EXPECT_NEAR(steps * 0.015, 15.0, 0.015 + 1e-6);
    EXPECT_EQ(lastLines(1), std::vector<std::string>({"The red flag was returned automatically"}));

    // Rudd takes the blue flag, drops it by dying; Bea returns it at once.
    b->Respawn(nullptr);
    r->OnTouchFlag(blue.get());
    r->Damage(500, DAMAGE_KATANA, Ogre::Vector3::UNIT_Z, mate.get());
    mate->OnTouchFlag(blue.get());
    EXPECT_TRUE(blue->IsAtBase());
    EXPECT_EQ(lastLines(1), std::vector<std::string>({"Bea returned the blue flag"}));
    Steps(1100);   // no automatic return follows
    EXPECT_EQ(lastLines(1), std::vector<std::string>({"Bea returned the blue flag"}));

    // Captures: Blake with the red flag touching the blue flag at its base.
    r->Respawn(nullptr);
    record.Clear();
    for (int capture = 1; capture <= 5; ++capture)
    {
        b->OnTouchFlag(red.get());
        b->OnTouchFlag(blue.get());
        EXPECT_EQ(ctf->GetTeamScore(BLUE), capture);
        EXPECT_TRUE(red->IsAtBase() && blue->IsAtBase());
        EXPECT_EQ(lastLines(1), std::vector<std::string>({"Blake captured the red flag"}));
        EXPECT_EQ(game->endOfGame, capture == 5);
    }
    EXPECT_EQ(record.CountSounds(43), 5);
    EXPECT_EQ(record.CountSounds(7), 0);
    EXPECT_EQ(ctf->GetTeamScore(NEUTRAL), 5);
    EXPECT_EQ(ctf->GetTeamScore(RED), 0);
}

// Catches a reset that leaves a return timer running, a leaving carrier whose flag lies forever,
// and a client that drops flags on its own.
TEST_F(GameModeTest, CaptureTheFlagResetLeavingAndClients)
{
    PlayShipped("ctf-ruins", CTF);
    auto* ctf = dynamic_cast<CCaptureTheFlag*>(game->GetGameMode());
    ASSERT_NE(ctf, nullptr);
    boost::shared_ptr<CFlag> red = ctf->GetFlag(0), blue = ctf->GetFlag(1);
    auto r = Named("Rudd", 1, RED);
    auto b = Named("Blake", 3, BLUE);
    Steps(2);
    b->spawnProtection.repeatsLeft = 0;

    // A reset while a dropped flag waits: home silently, and no return is announced later.
    b->OnTouchFlag(red.get());
    b->Damage(500, DAMAGE_SHOTGUN, Ogre::Vector3::UNIT_Z, r.get());
    ASSERT_EQ(ctf->GetReturnTimer(0).repeatsLeft, 1);
    game->RestartRound();
    EXPECT_TRUE(red->IsAtBase());
    EXPECT_EQ(ctf->GetReturnTimer(0).repeatsLeft, 0);
    const size_t lines = Console().size();
    Steps(1100);
    for (size_t i = lines; i < Console().size(); ++i)
        EXPECT_EQ(Console()[i].find("returned"), std::string::npos) << Console()[i];

    // A carrying bot removed from the match drops the flag with its message; it is home 15 s later.
    ASSERT_TRUE(game->AddBot(RED, SKILL_STATIC));
    for (CPlayer* p : game->GetPlayers())
        if (p->GetName().compare(0, 8, "[Static]") == 0)
            p->OnTouchFlag(blue.get());
    ASSERT_TRUE(blue->GetCarrier());
    // Nobody else about to touch the flag where it falls.
    for (CPlayer* p : {r.get(), b.get()})
    {
        p->respawnDelay = 100;
        p->Kill();
    }
    const std::string name = blue->GetCarrier()->GetName();
    ASSERT_TRUE(game->RemoveBot(name));
    EXPECT_EQ(Console().back(), name + " dropped the blue flag");
    EXPECT_FALSE(blue->IsAtBase());
    Steps(1001);
    EXPECT_TRUE(blue->IsAtBase());
    EXPECT_EQ(Console().back(), "The blue flag was returned automatically");

    // On a network client a kill drops nothing.
    r->Respawn(nullptr);
    b->Respawn(nullptr);
    r->OnTouchFlag(blue.get());
    ASSERT_EQ(blue->GetCarrier(), r);
    game->network->SetRole(ROLE_CLIENT);
    ctf->OnKill(b.get(), r.get(), DAMAGE_SHOTGUN);
    EXPECT_EQ(blue->GetCarrier(), r);
    game->network->SetRole(ROLE_FROM_HOST);
}
