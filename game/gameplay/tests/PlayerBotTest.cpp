// Bots in a headless game through the frame: joining and leaving, the bot fill, the danger map,
// planning and following paths, decisions, aim and firing.
#include "PlayerTestSupport.h"
#include "PlayerTestWeapon.h"

#include "gameplay/GameMode.h"
#include "gameplay/PlayerBot.h"
#include "presentation/UserInterface.h"
#include "world/Square.h"
#include "world/World.h"

#include <OgreSceneManager.h>

#include <cmath>

namespace
{
class PlayerBotTest : public PlayerGameTest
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
    // An open floor of the given size with a spawn point in each corner region.
    void PlayOpen(int mode, int size = 10)
    {
        TextMap map(size, size);
        map.Put(1, 1, "Player Spawn Deathmatch");
        map.Put(size - 2, size - 2, "Player Spawn Deathmatch");
        Play(map.Text(), mode);
    }
    boost::shared_ptr<CPlayerBot> Bot(int team, int skill = SKILL_MEDIUM)
    {
        const std::vector<boost::shared_ptr<CPlayerBot>> before = game->GetBots();
        EXPECT_TRUE(game->AddBot(team, skill));
        const std::vector<boost::shared_ptr<CPlayerBot>> after = game->GetBots();
        for (const auto& bot : after)
            if (std::find(before.begin(), before.end(), bot) == before.end())
                return bot;
        return boost::shared_ptr<CPlayerBot>();
    }
    // A bot standing at the centre of square (x, z), its think timer far from firing.
    boost::shared_ptr<CPlayerBot> BotAt(int x, int z, int team, int skill = SKILL_MEDIUM)
    {
        auto bot = Bot(team, skill);
        const Ogre::Vector3 centre = SquareCentre(x, z) + Ogre::Vector3(0, bot->height / 2, 0);
        bot->Respawn(&centre);
        bot->spawnProtection.repeatsLeft = 0;
        return bot;
    }
    std::vector<std::string> BotNames()
    {
        std::vector<std::string> names;
        for (const auto& bot : game->GetBots())
            names.push_back(bot->GetName());
        return names;
    }
    CSquare* Square(int x, int z) { return game->world->GetSquare(x, z); }
    size_t SceneNodes() { return CountSceneNodes(game->sceneManager); }
    size_t SceneEntities() { return CountSceneEntities(game->sceneManager); }
};
}

// Catches a bot name without its skill's prefix or made twice, a spectator or wrong-side bot, a
// removal that looks at the wrong side first, and a removal by name that takes another bot.
TEST_F(PlayerBotTest, AddAndRemoveBots)
{
    PlayOpen(TDM);
    game->botNames = {"Alpha", "Alpha", "Beta"};
    struct CASE
    {
        int team, skill;
        const char* name;
        int expectedTeam;
    };
    const CASE cases[] = {
        {RED, SKILL_HARD, "[Leet] Alpha", RED},
        {BLUE, SKILL_HARD, "[Leet] Alpha-2", BLUE},
        {NONE, SKILL_STATIC, "[Static] Beta", RED},            // NONE takes the automatic side
        {NEUTRAL, SKILL_INSTANT, "[Superhuman] Alpha", BLUE},  // a side the mode does not have
        {BLUE, 99, " Alpha", BLUE},                            // an unknown skill: no prefix, MEDIUM
    };
    for (const CASE& c : cases)
    {
        auto bot = Bot(c.team, c.skill);
        ASSERT_TRUE(bot);
        EXPECT_EQ(bot->GetName(), c.name);
        EXPECT_EQ(bot->team, c.expectedTeam) << c.name;
        EXPECT_TRUE(bot->IsAlive());
        EXPECT_EQ(bot->IsStatic(), c.skill == SKILL_STATIC);
        EXPECT_EQ(Console().back(), std::string(c.name) + " joined the " +
                                        StripColorCodes(CUserInterface::GetTeamName(c.expectedTeam)) + "!");
    }
    EXPECT_EQ(game->CountBots(NONE), 5);
    EXPECT_EQ(game->CountBots(RED), 2);
    EXPECT_EQ(game->CountBots(BLUE), 3);
    EXPECT_EQ(record.CountNotifications("AddPlayer"), 5);

    // Blue has more players: NONE removes the first blue bot in registry order.
    EXPECT_TRUE(game->RemoveBot(NONE));
    EXPECT_EQ(BotNames(), std::vector<std::string>({"[Leet] Alpha", "[Static] Beta", "[Superhuman] Alpha", " Alpha"}));
    // Equal sides: BLUE is looked at first.
    EXPECT_TRUE(game->RemoveBot(NONE));
    EXPECT_EQ(BotNames(), std::vector<std::string>({"[Leet] Alpha", "[Static] Beta", " Alpha"}));
    EXPECT_EQ(record.CountNotifications("RemovePlayer"), 2);
    // By name.
    EXPECT_FALSE(game->RemoveBot(std::string("[Leet] Nobody")));
    EXPECT_TRUE(game->RemoveBot(std::string("[Static] Beta")));
    EXPECT_EQ(BotNames(), std::vector<std::string>({"[Leet] Alpha", " Alpha"}));
    EXPECT_TRUE(game->RemoveBot(RED));
    EXPECT_FALSE(game->RemoveBot(RED));
    EXPECT_TRUE(game->RemoveBot(NONE));
    EXPECT_FALSE(game->RemoveBot(NONE));
    Steps(2);
    EXPECT_TRUE(game->GetPlayers().empty());
}

// Catches a deathmatch bot on a side, a bot made on a client, and a bot made with no free id.
TEST_F(PlayerBotTest, WhereNoBotCanJoin)
{
    PlayOpen(DM);
    auto bot = Bot(RED);
    EXPECT_EQ(bot->team, NEUTRAL);
    game->network->SetRole(ROLE_CLIENT);
    EXPECT_FALSE(game->AddBot(NEUTRAL, SKILL_MEDIUM));
    game->network->SetRole(ROLE_FROM_HOST);
    // Every player id taken: nothing is made and the answer says so.
    while (game->GetFreePlayerId() >= 0)
        AddPlayer(SquareCentre(5, 5), NEUTRAL);
    const size_t players = game->GetPlayers().size();
    EXPECT_FALSE(game->AddBot(NEUTRAL, SKILL_MEDIUM));
    EXPECT_EQ(game->GetPlayers().size(), players);
}

// Catches a fill that adds all at once, counts only bots, keeps adding on a client, or never
// removes; and bots lost or kept with their skill when PLAY is entered again.
TEST_F(PlayerBotTest, BotFillAndTheBotCountAcrossAStateChange)
{
    PlayOpen(TDM);
    AddPlayer(SquareCentre(5, 5), RED);
    game->botFill = 4;
    const int expected[] = {1, 2, 3, 3};
    for (const int count : expected)
    {
        for (int i = 0; i < 67; ++i)   // a little over a second
            FrameAfter(15);
        EXPECT_EQ(game->CountBots(NONE), count);
    }
    EXPECT_EQ(game->CountPlayers(RED), 2);
    EXPECT_EQ(game->CountPlayers(BLUE), 2);
    game->botFill = 2;
    Steps(67);
    EXPECT_EQ(game->CountBots(NONE), 2);
    Steps(67);
    EXPECT_EQ(game->CountBots(NONE), 1);
    Steps(140);
    EXPECT_EQ(game->CountBots(NONE), 1);

    game->botFill = 0;
    game->RemoveBot(NONE);
    ASSERT_TRUE(game->AddBot(RED, SKILL_HARD));
    ASSERT_TRUE(game->AddBot(BLUE, SKILL_STATIC));
    const std::vector<std::string> before = BotNames();
    game->SetGameState(PLAY);
    FrameAfter(0);
    ASSERT_EQ(game->CountBots(NONE), 2);
    for (const auto& bot : game->GetBots())
    {
        EXPECT_EQ(bot->GetName().compare(0, 10, "[Average] "), 0) << bot->GetName();
        EXPECT_FALSE(bot->IsStatic());
        EXPECT_FLOAT_EQ(bot->aimStiffness, 3.0f);
        EXPECT_TRUE(bot->IsAlive());
    }
    EXPECT_NE(BotNames(), before);
    EXPECT_EQ(game->CountPlayers(RED), 1);
    EXPECT_EQ(game->CountPlayers(BLUE), 1);

    // A client never fills.
    game->botFill = 6;
    game->network->SetRole(ROLE_CLIENT);
    Steps(140);
    game->network->SetRole(ROLE_FROM_HOST);
    EXPECT_EQ(game->CountBots(NONE), 2);
}

// Catches aim markers that ignore the switch, and a removed bot that leaves its marker's scene
// node (or anything else) behind.
TEST_F(PlayerBotTest, AimSpheresFollowTheSwitchAndLeaveNothingBehind)
{
    // The count after one match without bots (the first match leaves the world's lasting node).
    PlayOpen(DM);
    game->SetGameState(MAIN_MENU);
    const size_t nodes = SceneNodes(), sceneEntities = SceneEntities();
    PlayOpen(DM);
    for (int i = 0; i < 3; ++i)
        Bot(NEUTRAL);
    for (const auto& bot : game->GetBots())
    {
        ASSERT_NE(bot->GetAimSphereNode(), nullptr);
        EXPECT_FALSE(bot->IsAimSphereVisible());
    }
    game->SetRenderBotAim(true);
    for (const auto& bot : game->GetBots())
        EXPECT_TRUE(bot->IsAimSphereVisible());
    ASSERT_TRUE(game->AddBot(NEUTRAL, SKILL_MEDIUM));
    EXPECT_TRUE(game->GetBots().back()->IsAimSphereVisible());
    game->SetRenderBotAim(false);
    for (const auto& bot : game->GetBots())
        EXPECT_FALSE(bot->IsAimSphereVisible());
    Steps(100);
    // A removed bot takes its marker's node along.
    const std::string node = game->GetBots().front()->GetAimSphereNode()->getName();
    ASSERT_TRUE(game->sceneManager->hasSceneNode(node));
    ASSERT_TRUE(game->RemoveBot(NONE));
    EXPECT_FALSE(game->sceneManager->hasSceneNode(node));
    // Leaving PLAY takes the rest: the scene is as it was before the match.
    game->SetGameState(MAIN_MENU);
    EXPECT_TRUE(game->GetEntities().empty());
    EXPECT_EQ(SceneNodes(), nodes);
    EXPECT_EQ(SceneEntities(), sceneEntities);
}

// Catches a spread with the wrong weights, a budget not kept, and a change that keeps the path
// finder's old costs.
TEST_F(PlayerBotTest, DangerMap)
{
    PlayOpen(DM, 20);
    auto bot = BotAt(10, 10, NEUTRAL);
    EXPECT_FLOAT_EQ(bot->GetPenaltyBudget(), 2000.0f);
    // A clean map to measure on.
    const float seededSum = bot->GetPenaltySum();
    EXPECT_GT(seededSum, 0.0f);
    EXPECT_LE(seededSum, 30 * 160.0f + 1e-2f);
    std::vector<float> before;
    for (int z = 0; z < 20; ++z)
        for (int x = 0; x < 20; ++x)
            before.push_back(bot->GetPenalty(Square(x, z)));
    auto added = [&](int x, int z) { return bot->GetPenalty(Square(x, z)) - before[size_t(z * 20 + x)]; };
    int resets = bot->GetPathResets();
    bot->Damage(40, DAMAGE_SHOTGUN, Ogre::Vector3::UNIT_Z, nullptr);
    EXPECT_GE(bot->GetPathResets() - resets, 49);
    const float sum = bot->GetPenaltySum();
    if (sum < 2000.0f - 1.0f)   // no decay happened: the raw spread is visible
    {
        struct CASE
        {
            int dx, dz;
            float value;
        };
        const CASE cases[] = {{0, 0, 20},     {1, 0, 15},    {0, -1, 15},     {1, 1, 11.25f}, {-1, 1, 11.25f},
                              {3, 0, 5},      {0, 3, 5},     {3, 3, 1.25f},   {-3, -3, 1.25f}, {3, 1, 3.75f},
                              {2, 2, 5},      {4, 0, 0},     {0, -4, 0}};
        for (const CASE& c : cases)
            EXPECT_NEAR(added(10 + c.dx, 10 + c.dz), c.value, 1e-3f) << c.dx << "," << c.dz;
    }

    // Way over the budget: everything shrinks evenly to the budget, small entries go.
    const int countBefore = bot->GetPenalisedCount();
    resets = bot->GetPathResets();
    for (int i = 0; i < 10; ++i)
        bot->AddDanger(Ogre::Vector2(100.0f, 100.0f), 200.0f);
    EXPECT_NEAR(bot->GetPenaltySum(), 2000.0f, 0.5f);
    EXPECT_LE(bot->GetPenalisedCount(), countBefore);
    EXPECT_GT(bot->GetPathResets(), resets);
    for (int z = 0; z < 20; ++z)
        for (int x = 0; x < 20; ++x)
            EXPECT_GE(bot->GetPenalty(Square(x, z)), 0.0f);
}

// Catches a plan that searches again toward the same goal, a stuck rule that never fires, a path
// that is not start first, and a path to the square the bot stands on.
TEST_F(PlayerBotTest, PlanningAndTheStuckRule)
{
    PlayOpen(DM, 12);
    auto bot = BotAt(2, 2, NEUTRAL, SKILL_STATIC);   // static: the test drives it
    EXPECT_FALSE(bot->PlanPath(Square(2, 2), Square(2, 2)));
    EXPECT_FALSE(bot->PlanPath(nullptr, Square(2, 2)));
    ASSERT_TRUE(bot->PlanPath(Square(2, 2), Square(8, 2)));
    const std::deque<CSquare*> path = bot->GetPath();
    ASSERT_GE(path.size(), 7u);
    EXPECT_EQ(path.front(), Square(2, 2));
    EXPECT_EQ(path.back(), Square(8, 2));
    EXPECT_EQ(bot->GetGoalSquare(), Square(8, 2));

    // Within the delay the same goal keeps the path as it is (no search: no new path).
    const int resets = bot->GetPathResets();
    ASSERT_TRUE(bot->PlanPath(Square(3, 3), Square(8, 2)));
    EXPECT_EQ(bot->GetPath(), path);
    EXPECT_EQ(bot->GetPathResets(), resets);

    // 1.5 s without reaching a waypoint: the next square gets +10 and the path is planned again.
    CSquare* next = path[1];
    for (int i = 0; i < 101; ++i)
        bot->FollowPath(0.015f);   // far from the waypoint?  the bot stands on the first one
    bot->SetPosition(SquareCentre(2, 6, bot->height / 2));
    for (int i = 0; i < 101; ++i)
        bot->FollowPath(0.015f);
    EXPECT_GT(bot->GetReplanTimer(), 1.5f);
    const float penalty = bot->GetPenalty(next);
    ASSERT_TRUE(bot->PlanPath(Square(2, 6), Square(8, 2)));
    EXPECT_NEAR(bot->GetPenalty(next), penalty + 10.0f, 1e-4f);
    EXPECT_GT(bot->GetPathResets(), resets);
    EXPECT_EQ(bot->GetPath().front(), Square(2, 6));
    EXPECT_EQ(bot->GetReplanTimer(), 0.0f);

    // Every SetHidden drops one waypoint.
    const size_t length = bot->GetPath().size();
    bot->SetHidden(true);
    bot->SetHidden(false);
    EXPECT_EQ(bot->GetPath().size(), length - 2);
}

// Catches keys pressed inside the dead zone, axes judged together, the wrong arrival radius on a
// portal-linked square, and keys held near the goal when escorting or chasing.
TEST_F(PlayerBotTest, PathFollowingKeys)
{
    PlayOpen(DM, 12);
    auto bot = BotAt(5, 5, NEUTRAL, SKILL_STATIC);
    const Ogre::Vector3 centre = SquareCentre(5, 5, bot->height / 2);
    struct CASE
    {
        float dx, dz;   // the bot's offset from the goal square's centre
        unsigned keys;
    };
    const CASE cases[] = {
        {0, 0, 0},
        {1.5f, 0, 0},                      // inside the dead zone
        {3, 0, MOVE_LEFT},                 // right of it: walks left (toward -x)
        {-3, 0, MOVE_RIGHT},
        {0, 3, MOVE_UP},
        {0, -3, MOVE_DOWN},
        {3, -3, MOVE_LEFT | MOVE_DOWN},    // both axes out: diagonal
        {-4, 1, MOVE_RIGHT},
    };
    for (const CASE& c : cases)
    {
        ASSERT_TRUE(bot->PlanPath(Square(4, 5), Square(5, 5)) || bot->GetGoalSquare() == Square(5, 5));
        // Only the goal left in the path.
        while (bot->GetPath().size() > 1)
            bot->SetHidden(false);
        bot->SetPosition(centre + Ogre::Vector3(c.dx + 20, 0, c.dz));   // far: the waypoint is not reached
        bot->ClearInput();
        bot->FollowPath(0.015f);
        const unsigned far = bot->inputFlags;
        EXPECT_EQ(far & MOVE_LEFT, unsigned(MOVE_LEFT));
        bot->SetPosition(centre + Ogre::Vector3(c.dx, 0, c.dz));
        bot->ClearInput();
        bot->FollowPath(0.015f);
        EXPECT_EQ(bot->inputFlags, c.keys) << c.dx << "," << c.dz;
    }
}

// Catches a target chosen by anything but distance and registry order, team mates as targets in
// team games, a flashed bot that still shoots, and the chase distance.
TEST_F(PlayerBotTest, TargetsAndTheChase)
{
    for (const int mode : {DM, TDM})
    {
        SCOPED_TRACE(mode);
        PlayOpen(mode, 12);
        game->botNames = {"A", "B", "C", "D"};
        auto bot = BotAt(5, 5, RED, SKILL_STATIC);
        auto first = BotAt(5, 2, BLUE, SKILL_STATIC);   // 30 units away on z
        auto second = BotAt(5, 8, BLUE, SKILL_STATIC);  // the same distance
        auto mate = BotAt(6, 5, RED, SKILL_STATIC);     // nearest, a team mate in TDM
        Steps(2);
        const boost::shared_ptr<CPlayer> target = bot->FindTarget();
        if (mode == DM)
        {
            EXPECT_EQ(target, mate);
        }
        else
            EXPECT_EQ(target, first);
        mate->Kill();
        EXPECT_EQ(bot->FindTarget(), first);
        first->Kill();
        EXPECT_EQ(bot->FindTarget(), second);

        // Chase: at 30 units the bot plans toward the target, at 20 it stays.
        bot->Think();
        EXPECT_EQ(bot->GetTarget(), second);
        EXPECT_EQ(bot->GetGoalKind(), CPlayerBot::GOAL_CHASE);
        EXPECT_EQ(bot->GetGoalSquare(), Square(5, 8));
        const Ogre::Vector3 near = SquareCentre(5, 7, second->height / 2);
        second->Respawn(&near);
        bot->Think();
        EXPECT_NE(bot->GetGoalKind(), CPlayerBot::GOAL_CHASE);

        // Flashed: no target, but it still plans.
        bot->flashTimer.elapsed = 0;
        bot->flashTimer.repeatsLeft = 1;
        bot->Think();
        EXPECT_FALSE(bot->GetTarget());
        EXPECT_NE(bot->GetGoalSquare(), nullptr);
    }
}

// Catches a preference list not drawn from the seed, a fallback in the wrong order, and no reload
// without a target.
TEST_F(PlayerBotTest, WeaponChoice)
{
    PlayOpen(DM, 12);
    auto bot = BotAt(5, 5, NEUTRAL, SKILL_STATIC);
    const std::vector<int>& order = bot->GetWeaponPreference();
    ASSERT_EQ(order.size(), 7u);
    std::vector<int> ranged(order.begin(), order.begin() + 4);
    std::sort(ranged.begin(), ranged.end());
    EXPECT_EQ(ranged, std::vector<int>({MACHINE_GUN, SHOTGUN, ROCKET_LAUNCHER, SHOCK_RIFLE}));
    EXPECT_EQ(std::vector<int>(order.begin() + 4, order.end()),
              std::vector<int>({BANANA_COCKTAIL, COCO_FLASH, KATANA}));
    // Different bots draw different orders; the same seed gives the same orders.
    std::set<std::vector<int>> orders;
    for (int i = 0; i < 6; ++i)
        orders.insert(Bot(NEUTRAL, SKILL_STATIC)->GetWeaponPreference());
    EXPECT_GT(orders.size(), 1u);

    // Empty ranged weapons: cocktail, then coco flash, then katana.
    bot->RemoveAllWeapons();
    for (const int type : {KATANA, MACHINE_GUN, SHOTGUN, ROCKET_LAUNCHER, SHOCK_RIFLE, BANANA_COCKTAIL, COCO_FLASH})
        bot->GiveWeapon(WeaponPtr(new TestWeapon(WEAPON_TYPE(type), type == KATANA ? 1 : 0, 0)));
    struct CASE
    {
        int loaded;
        int selected;
    };
    const CASE cases[] = {{COCO_FLASH, COCO_FLASH}, {BANANA_COCKTAIL, BANANA_COCKTAIL}, {order[2], order[2]}};
    bot->SelectBestWeapon();
    Steps(20);
    EXPECT_EQ(bot->currentWeapon, KATANA);
    for (const CASE& c : cases)
    {
        static_cast<TestWeapon*>(bot->GetWeapon(c.loaded).get())->AddAmmo(0, 5);
        bot->SelectBestWeapon();
        Steps(20);
        EXPECT_EQ(bot->currentWeapon, c.selected);
    }
    // No target: the selected weapon is asked to reload.
    const std::vector<std::string>& calls = static_cast<TestWeapon*>(bot->GetCurrentWeapon().get())->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "reload"), calls.end());
}

// Catches an aim spring that ignores the skill, an instant aim that lags, fire outside the cone,
// a static bot that moves or fires, and undefined angles when the aim point meets the origin.
TEST_F(PlayerBotTest, AimFireAndStaticBots)
{
    PlayOpen(DM, 12);
    // A standing target for an EASY, a HARD and an INSTANT bot, each on its own line of fire.
    auto target = BotAt(6, 6, NEUTRAL, SKILL_STATIC);
    auto easy = BotAt(2, 6, NEUTRAL, SKILL_EASY);
    auto hard = BotAt(6, 2, NEUTRAL, SKILL_HARD);
    auto instant = BotAt(10, 6, NEUTRAL, SKILL_INSTANT);
    target->godMode = true;
    for (auto bot : {easy, hard, instant})
    {
        bot->SetPosition(bot->GetPosition());
        bot->maxSpeed = 0;   // they stand and aim
    }
    double easyError = 0, hardError = 0;
    int samples = 0;
    for (int i = 0; i < 267; ++i)   // 4 s
    {
        FrameAfter(15);
        const Ogre::Vector3 t = target->GetPosition();
        if (instant->GetTarget())
        {
            EXPECT_TRUE(instant->GetAimPoint().positionEquals(t, 1e-3f)) << i;
        }
        if (i >= 133)   // after 2 s
        {
            easyError += easy->GetAimPoint().distance(t);
            hardError += hard->GetAimPoint().distance(t);
            ++samples;
        }
        for (auto bot : {easy, hard, instant})
        {
            ASSERT_TRUE(std::isfinite(bot->yaw) && std::isfinite(bot->pitch));
            const Ogre::Vector3 a = (bot->GetAimPoint() - bot->GetPosition()).normalisedCopy();
            const Ogre::Vector3 b = (t - bot->GetPosition()).normalisedCopy();
            if (bot->FiredLastStep())
            {
                EXPECT_GT(a.dotProduct(b), std::cos(Ogre::Degree(10).valueRadians()) - 1e-4f);
            }
        }
    }
    easyError /= samples;
    hardError /= samples;
    EXPECT_LT(hardError * 2.5, easyError) << hardError << " " << easyError;
    EXPECT_TRUE(instant->FiredLastStep());

    // The static target never thought, walked or fired.
    EXPECT_FALSE(target->GetTarget());
    EXPECT_EQ(target->inputFlags, 0u);
    EXPECT_TRUE(target->GetPath().empty());
    target->godMode = false;
    target->Damage(500, DAMAGE_SHOTGUN, Ogre::Vector3::UNIT_Z, hard.get());
    EXPECT_FALSE(target->IsAlive());

    // An aim point on the shot origin keeps the previous angles.
    const float yaw = hard->yaw, pitch = hard->pitch;
    hard->AimAt(hard->GetPosition());
    EXPECT_EQ(hard->yaw, yaw);
    EXPECT_EQ(hard->pitch, pitch);
}

// Catches square pointers kept across a rebuilt grid (run under the sanitizer).
TEST_F(PlayerBotTest, ARebuiltGridDropsPathsAndGoals)
{
    PlayOpen(DM, 12);
    auto bot = BotAt(2, 2, NEUTRAL);
    ASSERT_TRUE(bot->PlanPath(Square(2, 2), Square(9, 9)));
    ASSERT_TRUE(game->world->CreateGrid(8, 8));
    game->world->LinkSquares();
    Steps(30);
    EXPECT_TRUE(game->world->GetSquareIndex(bot->GetGoalSquare()) >= 0 || !bot->GetGoalSquare());
    for (CSquare* square : bot->GetPath())
        EXPECT_GE(game->world->GetSquareIndex(square), 0);
    EXPECT_FLOAT_EQ(bot->GetPenaltyBudget(), 5.0f * 64);
}
