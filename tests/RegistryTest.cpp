// CGame's entity, effect and decal registries, on an application object without start-up.
#include "ProbeEntity.h"

#include "app/Game.h"
#include "gameplay/Entity.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "presentation/Decal.h"
#include "presentation/Effect.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Builds CGame objects directly and drives their registries through the public calls, then reads
// the result back from the getters. Probe objects add to a test's counter in their destructors, so
// a count proves that an object was destroyed, and only once. The games take ownership of what is
// added to them. Where a counter is declared after the game it dies first, so those tests empty
// the registry before they end. A test plays the physics step itself by setting inPhysicsStep, and
// deferred removals wait until the flag is cleared and ProcessPendingRemovals is called.
class ProbeEffect : public CEffect
{
public:
    explicit ProbeEffect(int* destroyed) : destroyed(destroyed) {}
    ~ProbeEffect() override { ++*destroyed; }
    void Update(float) override
    {
        ++updates;
        if (onUpdate)
            onUpdate();
    }
    int updates = 0;
    std::function<void()> onUpdate;

private:
    int* destroyed;
};
}

TEST(Registry, RemovalInsidePhysicsStepIsDeferredAndDoneOnce)
{
    CGame game;
    int destroyed = 0;
    auto* entity = new ProbeEntity(&destroyed);
    game.AddEntity(entity);
    EXPECT_EQ(game.GetEntities().size(), 1u);
    EXPECT_EQ(entity->SharedFromThis().get(), entity);   // weak self-reference set

    game.inPhysicsStep = true;
    game.RemoveEntity(entity);
    // The repeated request must merge with the first: two pending entries for one pointer would
    // delete it twice, and the count below would not stay at 1.
    game.RemoveEntity(entity);
    game.ProcessPendingRemovals();   // still inside the step: nothing happens
    EXPECT_EQ(game.GetEntities().size(), 1u);
    EXPECT_EQ(destroyed, 0);
    game.inPhysicsStep = false;
    game.ProcessPendingRemovals();
    EXPECT_TRUE(game.GetEntities().empty());
    EXPECT_EQ(destroyed, 1);
    game.ProcessPendingRemovals();   // the set was emptied
    EXPECT_EQ(destroyed, 1);
}

TEST(Registry, PendingEntityAlreadyTakenByAnotherRemovalIsNotFollowed)
{
    // Two removals deferred in one step; whichever is carried out first takes the other
    // with it from its destructor. The second pointer of the set is then stale.
    CGame game;
    int destroyed = 0;
    auto* a = new ProbeEntity(&destroyed);
    auto* b = new ProbeEntity(&destroyed);
    game.AddEntity(a);
    game.AddEntity(b);
    // The callbacks mirror each other because either entity may be processed first. If it is a,
    // its destructor removes b at once, since the flag is already clear. Then b's destructor asks
    // about a, which must have left the registry before its destruction began, or a would be
    // deleted again. The pointers are only compared until IsRegistered has confirmed them.
    a->onDestroy = [&] {
        if (game.IsRegistered(b))
            game.RemoveEntity(b);
    };
    b->onDestroy = [&] {
        if (game.IsRegistered(a))
            game.RemoveEntity(a);
    };
    game.inPhysicsStep = true;
    game.RemoveEntity(a);
    game.RemoveEntity(b);
    game.inPhysicsStep = false;
    game.ProcessPendingRemovals();
    EXPECT_TRUE(game.GetEntities().empty());
    EXPECT_EQ(destroyed, 2);
}

TEST(Registry, DeleteEntitiesInsidePhysicsStepTerminatesAndDefers)
{
    // Deleting everything from a script during a step must not loop for ever.
    CGame game;
    int destroyed = 0;
    for (int i = 0; i < 3; ++i)
        game.AddEntity(new ProbeEntity(&destroyed));
    game.inPhysicsStep = true;
    // Removals made now leave the registry at three entries, so a loop that waits for it to become
    // empty would never finish.
    game.DeleteEntities();
    EXPECT_EQ(game.GetEntities().size(), 3u);
    game.inPhysicsStep = false;
    game.ProcessPendingRemovals();
    EXPECT_TRUE(game.GetEntities().empty());
    EXPECT_EQ(destroyed, 3);
}

TEST(Registry, RegistryOrdersByClassNameThenInsertion)
{
    CGame game;
    auto* b1 = new ProbeEntity(nullptr, "CPlayer");
    auto* a = new ProbeEntity(nullptr, "CAccessory");
    auto* b2 = new ProbeEntity(nullptr, "CPlayer");
    game.AddEntity(b1);
    game.AddEntity(a);
    game.AddEntity(b2);
    std::vector<CEntity*> order;
    for (const auto& entry : game.GetEntities())
        order.push_back(entry.second.get());
    // The key is the class name, so "CAccessory" comes before "CPlayer" although it was added
    // second. The two equal keys keep their insertion order, b1 before b2.
    EXPECT_EQ(order, (std::vector<CEntity*>{a, b1, b2}));
    game.RemoveEntity(nullptr);   // ignored
    // It lives on the stack and shares its class name with two registered entities. A removal that
    // matched by name alone would take one of those, and one that deleted the argument unchecked
    // would free stack memory.
    ProbeEntity stranger(nullptr, "CPlayer");
    game.RemoveEntity(&stranger);   // not registered: ignored
    EXPECT_EQ(game.GetEntities().size(), 3u);
}

TEST(Registry, DecalLimitFadesTheOldestSurplus)
{
    struct Case { int maxDecals; int added; int fading; };
    // The expected number is the count added less the limit, with a negative limit acting as 0:
    // 102 against 100 gives 2, and 3 against -5 gives 3.
    const Case cases[] = {{100, 100, 0}, {100, 101, 1}, {100, 102, 2}, {0, 3, 3}, {-5, 3, 3}};
    for (const Case& c : cases)
    {
        CGame game;
        // The limit is set before the first decal because the surplus is expected to fade through
        // AddDecal alone; no update runs in this test.
        game.maxDecals = c.maxDecals;
        for (int i = 0; i < c.added; ++i)
            game.AddDecal(new CDecal(5, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY, 0.0f, false));
        int fading = 0;
        bool oldestFirst = true;
        int index = 0;
        for (const auto& decal : game.GetDecals())
        {
            fading += decal->IsFading() ? 1 : 0;
            // Fading decals stay in the list, oldest first. For 102 added, positions 0 and 1 must
            // be fading and 2 to 101 must not, so the right number in the wrong places still
            // fails.
            oldestFirst = oldestFirst && (decal->IsFading() == (index < c.fading));
            ++index;
        }
        EXPECT_EQ(fading, c.fading) << "maxDecals " << c.maxDecals << ", added " << c.added;
        EXPECT_TRUE(oldestFirst) << "maxDecals " << c.maxDecals;
    }
}

TEST(Registry, EffectRemovalAndClearing)
{
    CGame game;
    int destroyed = 0;
    auto* a = new ProbeEffect(&destroyed);
    auto* b = new ProbeEffect(&destroyed);
    game.AddEffect(a);
    game.AddEffect(b);
    EXPECT_TRUE(game.RemoveEffect(a));
    EXPECT_EQ(destroyed, 1);
    // This one shares the counter but is destroyed at the end of the scope, after the last check,
    // so the 2 expected below stands for a and b alone.
    ProbeEffect stranger(&destroyed);
    EXPECT_FALSE(game.RemoveEffect(&stranger));
    game.ClearEffects();
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(game.GetEffects().empty());
}

TEST(Registry, MatchRulesWithoutStartUp)
{
    CGame game;
    EXPECT_EQ(game.GetVersion(), "1.1.0");
    // Switching to the running mode keeps the object (and its scores).
    CGameMode* before = game.GetGameMode();
    game.SetGameMode(DM);
    EXPECT_EQ(game.GetGameMode(), before);
    // A number the game does not accept as a mode must leave the current mode object in place, not
    // clear it.
    game.SetGameMode(7);
    EXPECT_EQ(game.GetGameMode(), before);
    struct Case { int mode; int team; bool allowed; };
    // All cases run on one game, so the answer must follow the latest switch: RED is refused under
    // DM and accepted in the next case under CTF.
    const Case cases[] = {{DM, NONE, true},  {DM, NEUTRAL, true}, {DM, RED, false},   {CTF, RED, true},
                          {CTF, BLUE, true}, {TDM, NEUTRAL, false}, {TDM, 9, false}, {CTF, NONE, true}};
    for (const Case& c : cases)
    {
        game.SetGameMode(c.mode);
        EXPECT_EQ(game.IsTeamAllowed(c.team), c.allowed) << "mode " << c.mode << " team " << c.team;
    }
    // The bot-name queue hands out every name once before starting over.
    const std::string first = game.NextBotName();
    // The call above was the first and these are calls 2 to 16. The one after the loop is the 17th
    // and must give the first name again, which fixes the cycle at 16 names.
    for (int i = 1; i < 16; ++i)
        EXPECT_NE(game.NextBotName(), first);
    EXPECT_EQ(game.NextBotName(), first);
}

namespace
{
// Registers a player with the given id and team; players here have no physics.
CPlayer* AddPlayer(CGame& game, int id, int team)
{
    auto* player = new CPlayer();
    // Id and team are set before AddEntity, so the game never holds a half-prepared player. It
    // owns the player from then on, and the returned pointer is valid only until the player is
    // removed.
    player->SetCollisionIndex(id);
    player->team = team;
    game.AddEntity(player);
    return player;
}
}

TEST(Registry, FreePlayerIdIsTheLowestUnusedAndBounded)
{
    CGame game;
    EXPECT_EQ(game.GetFreePlayerId(), 0);
    // With 3, 0 and 1 taken, the gap at 2 tells the lowest free id from the player count, 3, and
    // from the highest id plus one, 4.
    AddPlayer(game, 3, NEUTRAL);
    AddPlayer(game, 0, NEUTRAL);
    AddPlayer(game, 1, NEUTRAL);
    EXPECT_EQ(game.GetFreePlayerId(), 2);
    // Ids are groups-mask bits and one-byte network ids: none is handed out from 128 on.
    for (int id = 2; id < CGame::maxPlayerIds; ++id)
        if (id != 3)
            AddPlayer(game, id, NEUTRAL);
    // The loop filled the remaining ids and skipped 3, which was already in use. With 0 to 127
    // taken the result is -1, not 128.
    EXPECT_EQ(game.GetFreePlayerId(), -1);
}

TEST(Registry, PlayerCountsAndAutomaticTeams)
{
    CGame game;
    EXPECT_EQ(game.AutoSelectTeam(), NEUTRAL);   // deathmatch
    game.SetGameMode(TDM);
    AddPlayer(game, 0, RED);
    AddPlayer(game, 1, BLUE);
    AddPlayer(game, 2, RED);
    // Two RED against one BLUE: the smaller team is chosen.
    EXPECT_EQ(game.AutoSelectTeam(), BLUE);
    AddPlayer(game, 3, BLUE);
    EXPECT_EQ(game.AutoSelectTeam(), RED);       // ties go to RED
    // A player without a team raises the total to 2 + 2 + 1 = 5 but must not show up in the RED
    // count.
    AddPlayer(game, 4, NONE);
    EXPECT_EQ(game.CountPlayers(NONE), 5);       // NONE counts every team
    EXPECT_EQ(game.CountPlayers(RED), 2);
    EXPECT_EQ(game.CountBots(NONE), 0);
}

TEST(Registry, ViewNextPlayerCycles)
{
    CGame game;
    game.ViewNextPlayer();                        // no players: nothing changes
    EXPECT_TRUE(game.GetViewedPlayer().expired());
    CPlayer* a = AddPlayer(game, 0, NEUTRAL);
    CPlayer* b = AddPlayer(game, 1, NEUTRAL);
    CPlayer* c = AddPlayer(game, 2, NEUTRAL);
    std::vector<CPlayer*> seen;
    // Three players and four steps: the last one shows the wrap back to a.
    for (int i = 0; i < 4; ++i)
    {
        game.ViewNextPlayer();
        seen.push_back(game.GetViewedPlayer().lock().get());
    }
    EXPECT_EQ(seen, (std::vector<CPlayer*>{a, b, c, a}));
    game.RemoveEntity(a);                         // the viewed player leaves: the view empties
    EXPECT_TRUE(game.GetViewedPlayer().expired());
    // From an empty view the cycle starts at the first player still registered, now b.
    game.ViewNextPlayer();
    EXPECT_EQ(game.GetViewedPlayer().lock().get(), b);
}
