// Whole bot matches on the shipped maps through the frame in simulated time: six bots of mixed
// skills play to the frag or capture limit, the pause leads to the next map with as many bots, and
// leaving PLAY leaves the scene as it was. One seed replays a match exactly.
#include "PlayerTestSupport.h"
#include "ProbeEntity.h"

#include "gameplay/GameMode.h"
#include "gameplay/PlayerBot.h"
#include "world/Square.h"
#include "world/World.h"

#include <OgreSceneManager.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
const bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

// The largest map: the one the sanitizer run plays.
const char* const kLargestMap = "ctf-rumble";

struct MATCH
{
    std::string map;
    int mode;
};

std::string ModeName(int mode)
{
    return mode == CTF ? "ctf" : mode == DM ? "dm" : "tdm";
}

std::vector<MATCH> AllMatches()
{
    const char* const maps[] = {"ctf-blender", "ctf-classic", "ctf-doom", "ctf-mirror", "ctf-monkeyday",
                                "ctf-rooms", "ctf-ruins", "ctf-rumble", "dm-campgrounds", "dm-cornered",
                                "dm-firstblood", "dm-maze-beginner", "dm-maze-intermediate", "dm-positive",
                                "dm-ship", "dm-tikra", "fun-banana", "fun-tetris-duel", "fun-tetris-solo"};
    std::vector<MATCH> matches;
    for (const char* map : maps)
    {
        for (const int mode : {DM, TDM})
            matches.push_back({map, mode});
        if (std::string(map).compare(0, 4, "ctf-") == 0)
            matches.push_back({map, CTF});
    }
    return matches;
}

bool Finite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The highest team score any notice of the match carried.
struct ScoreWatch : NetworkListener
{
    void OnNotify(const std::string& what, CPlayer*, int) override
    {
        const auto* tdm = dynamic_cast<CTeamDeathMatch*>(CGame::getSingleton().GetGameMode());
        if (what == "TeamScore" && tdm)
            best = std::max(best, std::max(tdm->GetTeamScore(RED), tdm->GetTeamScore(BLUE)));
    }
    int best = 0;
};

// How a match went, per bot in the order they joined.
struct RESULT
{
    int steps = 0;
    bool endedByLimit = false;
    float matchTime = 0;
    std::vector<int> frags, deaths;
    std::vector<bool> fired, leftSpawn;
    bool finite = true;
    std::string firstNonFinite;
    int bestTeamScore = 0;
};

class BotMatch : public PlayerGameTest
{
protected:
    void SetLimits()
    {
        game->dmFragLimit = 10;
        game->tdmFragLimit = 20;
        game->captureLimit = 2;
        game->timeLimit = 15;
    }

    // Six bots: EASY, HARD, INSTANT and three MEDIUM, sides alternating in team games.
    void AddBots()
    {
        const int skills[] = {SKILL_EASY, SKILL_HARD, SKILL_INSTANT, SKILL_MEDIUM, SKILL_MEDIUM, SKILL_MEDIUM};
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(game->AddBot(game->GetGameMode()->TeamGame() ? (i % 2 ? BLUE : RED) : NEUTRAL, skills[i]));
    }

    // Plays the running match until it ends or the time limit's backstop passes.
    RESULT PlayToTheEnd()
    {
        RESULT result;
        const std::vector<boost::shared_ptr<CPlayerBot>> bots = game->GetBots();
        std::vector<CSquare*> spawnSquares;
        for (const auto& bot : bots)
        {
            const Ogre::Vector3 p = bot->GetPosition();
            spawnSquares.push_back(game->world->GetSquareAt(Ogre::Vector2(p.x, p.z)));
        }
        result.fired.assign(bots.size(), false);
        result.leftSpawn.assign(bots.size(), false);
        // Checks every step from inside the entity pass.
        auto* probe = new ProbeEntity();
        probe->onUpdate = [&] {
            ++result.steps;
            for (const auto& entry : game->GetEntities())
            {
                CEntity* entity = entry.second.get();
                if (entity == probe)
                    continue;
                if (result.finite && (!Finite(entity->GetPosition()) || !Finite(entity->GetLinearVelocity())))
                {
                    result.finite = false;
                    result.firstNonFinite = entry.first;
                }
            }
            for (size_t i = 0; i < bots.size(); ++i)
            {
                CPlayerBot* bot = bots[i].get();
                if (result.finite && (!Finite(bot->GetAimPoint()) || !std::isfinite(bot->yaw) ||
                                      !std::isfinite(bot->pitch)))
                {
                    result.finite = false;
                    result.firstNonFinite = bot->GetName() + " aim";
                }
                result.fired[i] = result.fired[i] || bot->FiredLastStep();
                const Ogre::Vector3 p = bot->GetPosition();
                if (bot->IsAlive() && game->world->GetSquareAt(Ogre::Vector2(p.x, p.z)) != spawnSquares[i])
                    result.leftSpawn[i] = true;
            }
        };
        game->AddEntity(probe);
        ScoreWatch scores;
        game->network->listener = &scores;
        const int maxFrames = 15 * 60 * 1000 / 120 + 100;
        for (int i = 0; i < maxFrames && !game->endOfGame; ++i)
            FrameAfter(120);
        game->network->listener = &record;
        result.bestTeamScore = scores.best;
        result.matchTime = game->GetMatchTime();
        result.endedByLimit = game->endOfGame && result.matchTime < game->timeLimit * 60.0f;
        for (const auto& bot : bots)
        {
            result.frags.push_back(bot->frags);
            result.deaths.push_back(bot->deaths);
        }
        return result;
    }

    bool Sanitized() const { return kSanitized; }
};

class BotMatchTest : public BotMatch, public ::testing::WithParamInterface<MATCH>
{
};
}

// Catches bots that never fight, never leave their spawn, or stall a match until the time limit;
// any non-finite position, velocity or aim; a pause that is not 15 s or loses bots; and anything
// left in the scene or the registry after the match.
TEST_P(BotMatchTest, SixBotsPlayToTheLimit)
{
    const MATCH match = GetParam();
    if (Sanitized() && match.map != kLargestMap)
        GTEST_SKIP() << "the sanitizer run plays the largest map only";
    const std::string next = match.map == "ctf-ruins" ? "ctf-rumble" : "ctf-ruins";
    game->world->ClearMapCycle();
    game->world->AddToMapCycle({match.map, next});

    // The scene after one empty match on the map is the one to come back to.
    PlayShipped(match.map, match.mode);
    ASSERT_EQ(game->GetGameMode()->GetGameModeType(), match.mode);
    game->SetGameState(MAIN_MENU);
    const size_t nodes = CountSceneNodes(game->sceneManager), sceneEntities = CountSceneEntities(game->sceneManager);

    PlayShipped(match.map, match.mode);
    SetLimits();
    AddBots();
    const RESULT result = PlayToTheEnd();
    EXPECT_TRUE(result.endedByLimit) << "match time " << result.matchTime;
    EXPECT_TRUE(result.finite) << result.firstNonFinite;
    for (size_t i = 0; i < result.fired.size(); ++i)
    {
        EXPECT_TRUE(result.fired[i]) << "bot " << i;
        EXPECT_TRUE(result.leftSpawn[i]) << "bot " << i;
    }
    int best = 0;
    for (const int frags : result.frags)
        best = std::max(best, frags);
    // The kill that reaches the limit ends the match; the other deaths of the same explosion
    // still count, kills up and suicides down, so one blast among six bots moves the score by 4
    // at most either way.
    if (match.mode == DM)
    {
        EXPECT_NEAR(best, 10, 4);
    }
    if (match.mode == TDM)
    {
        const auto* tdm = dynamic_cast<CTeamDeathMatch*>(game->GetGameMode());
        ASSERT_NE(tdm, nullptr);
        EXPECT_NEAR(std::max(tdm->GetTeamScore(RED), tdm->GetTeamScore(BLUE)), 20, 4);
        // Scores move by one: some notice carried the limit itself.
        EXPECT_GE(result.bestTeamScore, 20);
    }
    if (match.mode == CTF)
    {
        const auto* ctf = dynamic_cast<CCaptureTheFlag*>(game->GetGameMode());
        ASSERT_NE(ctf, nullptr);
        EXPECT_EQ(std::max(ctf->GetTeamScore(RED), ctf->GetTeamScore(BLUE)), 2);
    }

    // The pause: 15 s of steps (counting those already run in the frame that ended the match), then
    // the next map with as many bots.
    int steps = int(std::lround(game->endOfGameTimer.elapsed / 0.015f));
    while (game->endOfGame && steps < 2000)
    {
        FrameAfter(15);
        ++steps;
    }
    EXPECT_NEAR(steps * 0.015, 15.0, 0.015 + 1e-6);
    EXPECT_EQ(game->world->GetCurrentMapName(), next);
    EXPECT_EQ(game->GetGameState(), PLAY);
    EXPECT_EQ(game->CountBots(NONE), 6);
    Steps(200);
    for (const auto& bot : game->GetBots())
        EXPECT_TRUE(Finite(bot->GetPosition()));

    game->SetGameState(MAIN_MENU);
    EXPECT_TRUE(game->GetEntities().empty());
    EXPECT_EQ(CountSceneNodes(game->sceneManager), nodes);
    EXPECT_EQ(CountSceneEntities(game->sceneManager), sceneEntities);
}

INSTANTIATE_TEST_SUITE_P(Maps, BotMatchTest, ::testing::ValuesIn(AllMatches()),
                         [](const ::testing::TestParamInfo<MATCH>& info) {
                             std::string name = info.param.map + "_" + ModeName(info.param.mode);
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// Catches any draw outside the game's seeded source and any order that depends on addresses: the
// same seed plays the same match to the same step.
TEST_F(BotMatch, TheSameSeedReplaysTheMatch)
{
    if (Sanitized())
        GTEST_SKIP() << "played in the normal run";
    std::vector<RESULT> results;
    for (int run = 0; run < 2; ++run)
    {
        if (run > 0)
        {
            TearDown();
            SetUp();
        }
        game->random.Seed(777);
        PlayShipped("dm-ship", DM);
        SetLimits();
        AddBots();
        results.push_back(PlayToTheEnd());
        ASSERT_TRUE(results.back().endedByLimit);
    }
    EXPECT_EQ(results[0].steps, results[1].steps);
    EXPECT_EQ(results[0].frags, results[1].frags);
    EXPECT_EQ(results[0].deaths, results[1].deaths);
}
