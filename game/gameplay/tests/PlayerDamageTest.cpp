// Hits, armour, death and its presentation, kill messages and the respawn.
#include "PlayerTestSupport.h"
#include "PlayerTestWeapon.h"

#include "gameplay/Accessory.h"
#include "gameplay/GameMode.h"
#include "gameplay/Gib.h"
#include "world/World.h"

#include <cmath>

namespace
{
// Every test here plays on an open 10 by 10 map and holds test weapons. The tests step the game by
// hand and read results from the players, the console and the record of sounds, effects and
// notifications.
class PlayerDamageTest : public PlayerGameTest
{
protected:
    void SetUp() override
    {
        PlayerGameTest::SetUp();
        // Set after the base SetUp and taken back before the base TearDown, so weapons handed out
        // in a test are TestWeapon objects whose calls can be read back.
        SetWeaponMaker([](int type) { return new TestWeapon(WEAPON_TYPE(type)); });
    }
    void TearDown() override
    {
        SetWeaponMaker(nullptr);
        PlayerGameTest::TearDown();
    }
    // The two spawn squares lie away from (4, 4), where several tests put their victim, so a
    // respawn there shows up as a change of place.
    void PlayOpen(int mode = DM)
    {
        TextMap map(10, 10);
        map.Put(2, 2, "Player Spawn Deathmatch");
        map.Put(7, 7, "Player Spawn Deathmatch");
        Play(map.Text(), mode);
    }
    boost::shared_ptr<CPlayer> Alive(const Ogre::Vector3& at, int team = NEUTRAL)
    {
        auto p = AddPlayer(at, team);
        p->SetName("P" + std::to_string(p->GetCollisionIndex()));
        return p;
    }
    // 70 steps of 0.015 s are 1.05 s, just over the one second of spawn protection. Call it after
    // each spawn or respawn, or the next hit is ignored.
    void PastProtection() { Steps(70); }
    int CountGibs()
    {
        return int(game->GetEntities().count("CGib"));
    }
};
}

TEST_F(PlayerDamageTest, HitsThatDoNotCount)
{
    PlayOpen(TDM);
    auto red = Alive(SquareCentre(1, 1), RED);
    auto mate = Alive(SquareCentre(3, 1), RED);
    auto blue = Alive(SquareCentre(5, 1), BLUE);
    // Spawn protection: nothing changes, but the hit reaction plays.
    EXPECT_FALSE(red->Damage(60, DAMAGE_SHOTGUN, Ogre::Vector3::UNIT_Z, blue.get()));
    EXPECT_EQ(red->health, 100);
    // Either side may be picked, so the two counts are added: exactly one of the animations must
    // have played.
    EXPECT_EQ(red->oneShotAnimations.count("hitfrontleft") + red->oneShotAnimations.count("hitfrontright"), 1u);
    PastProtection();
    struct CASE
    {
        CPlayer* attacker;
        bool friendlyFire, god;
        int healthAfter;
    };
    // Only a teammate's hit depends on friendly fire. Hitting yourself, or being hit with no
    // attacker, costs the full 20 even with it off, and god mode stops an enemy's hit.
    const CASE cases[] = {
        {mate.get(), false, false, 100}, {mate.get(), true, false, 80}, {blue.get(), false, false, 80},
        {red.get(), false, false, 80},   {nullptr, false, false, 80},   {blue.get(), false, true, 100},
    };
    for (const CASE& c : cases)
    {
        red->health = 100;
        game->friendlyFire = c.friendlyFire;
        red->SetGodMode(c.god);
        red->Damage(20, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, c.attacker);
        EXPECT_EQ(red->health, c.healthAfter);
    }
    red->SetGodMode(false);
    game->friendlyFire = false;
    // Deathmatch players are all NEUTRAL and always hurt each other.
    game->SetGameState(MAIN_MENU);
    PlayOpen(DM);
    auto a = Alive(SquareCentre(1, 1), BLUE);
    auto b = Alive(SquareCentre(5, 1), RED);
    // The team asked for was BLUE, but deathmatch puts the player on NEUTRAL.
    EXPECT_EQ(a->team, NEUTRAL);
    PastProtection();
    a->Damage(20, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, b.get());
    EXPECT_EQ(a->health, 80);
}

TEST_F(PlayerDamageTest, ArmourTakesTwoThirds)
{
    PlayOpen();
    auto p = Alive(SquareCentre(1, 1));
    PastProtection();
    struct CASE
    {
        int armor, amount, armorAfter, healthAfter;
    };
    // Armour takes two thirds of a hit, rounded down, as far as it lasts; health pays the rest. A
    // hit of 50 on 100 armour takes 33 from it and 17 from health, leaving 67 and 83. With 10
    // armour, a hit of 30 should take 20 but finds only 10, so health loses 20.
    for (const CASE& c : {CASE{10, 30, 0, 80}, CASE{30, 30, 10, 90}, CASE{100, 50, 67, 83}, CASE{10, 50, 0, 60},
                          CASE{0, 1, 0, 99}, CASE{0, 150, 0, 0}})
    {
        // A respawn refills health but also empties the armour and starts protection again, so the
        // wait and the armour value must come after it.
        p->Respawn(nullptr);
        PastProtection();
        p->armor = c.armor;
        record.Clear();
        const bool dead = p->Damage(c.amount, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, nullptr);
        EXPECT_EQ(p->armor, c.armorAfter) << c.armor << " " << c.amount;
        EXPECT_EQ(p->health, c.healthAfter) << c.armor << " " << c.amount;
        EXPECT_EQ(dead, c.healthAfter == 0);
        // The floating number shows the health lost, never the armour.
        EXPECT_EQ(record.effects.back(), "DamageText " + std::to_string(100 - c.healthAfter));
    }
}

TEST_F(PlayerDamageTest, PainSoundAtMostOncePerSecond)
{
    PlayOpen();
    auto p = Alive(SquareCentre(1, 1));
    PastProtection();
    record.Clear();
    p->Damage(5, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, nullptr);
    // 30 steps are 0.45 s, too soon for a second sound. The 40 steps further on bring the gap
    // since the first sound to 1.05 s. The notification has no such limit and comes with all three
    // hits.
    Steps(30);
    p->Damage(5, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, nullptr);
    EXPECT_EQ(record.CountSounds(21), 1);
    Steps(40);
    p->Damage(5, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, nullptr);
    EXPECT_EQ(record.CountSounds(21), 2);
    EXPECT_EQ(record.CountNotifications("PlayerHit"), 3);
}

TEST_F(PlayerDamageTest, DeathPresentationByTypeAmountBloodAndDirection)
{
    PlayOpen();
    enum SHOWN
    {
        ANIMATION,
        RAGDOLL,
        BURST,
        CUT
    };
    struct CASE
    {
        int type, amount;
        bool noBlood;
        Ogre::Vector3 direction;
        SHOWN shown;
        const char* animation;   // with ANIMATION; "dieballs|diesideways" either
        int sound;
        float yawDegrees;        // NAN: unchanged
    };
    // These are the directions the shot travels. The player aims along +X, so a shot with negative
    // X meets the front and one with positive X comes from behind.
    const Ogre::Vector3 front(-1, 0, -1), back(1, 0, 1);
    // A rocket bursts the body above 60 damage: 61 gives gibs, 60 a ragdoll. Without blood, the
    // cut and the burst become ragdolls too, while animated deaths stay as they are. The flying
    // deaths turn the body from 90 to 45 degrees: facing the shot when hit in front, facing along
    // it when hit from behind.
    const CASE cases[] = {
        {DAMAGE_KATANA, 40, false, front, CUT, nullptr, 19, NAN},
        {DAMAGE_KATANA, 40, true, front, RAGDOLL, nullptr, 19, NAN},
        {DAMAGE_ROCKET_LAUNCHER, 61, false, front, BURST, nullptr, 20, NAN},
        {DAMAGE_ROCKET_LAUNCHER, 60, false, front, RAGDOLL, nullptr, 19, NAN},
        {DAMAGE_ROCKET_LAUNCHER, 61, true, front, RAGDOLL, nullptr, 19, NAN},
        {DAMAGE_BANANA_COCKTAIL, 100, false, front, BURST, nullptr, 20, NAN},
        {DAMAGE_SHOCK_COMBO, 30, false, front, RAGDOLL, nullptr, 19, NAN},
        {DAMAGE_ADMIN, 0, false, front, RAGDOLL, nullptr, 19, NAN},
        {DAMAGE_MACHINE_GUN, 15, false, front, ANIMATION, "dieballs|diesideways", 19, NAN},
        {DAMAGE_SHOCK_BALL, 40, false, front, ANIMATION, "dieballs|diesideways", 19, NAN},
        {DAMAGE_SHOTGUN, 70, false, front, ANIMATION, "dieflyback", 19, 45},
        {DAMAGE_SHOCK_RIFLE, 70, false, back, ANIMATION, "dieflyforwards", 19, 45},
        {DAMAGE_SHOTGUN, 70, true, back, ANIMATION, "dieflyforwards", 19, 45},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.amount) + (c.noBlood ? " no blood" : ""));
        auto p = Alive(SquareCentre(4, 4));
        PastProtection();
        p->yaw = Ogre::Degree(90).valueRadians();   // aiming along +X
        game->noBlood = c.noBlood;
        // Gibs of earlier cases may still be in the game, so only the difference counts.
        const int gibsBefore = CountGibs();
        record.Clear();
        // Health is set to the damage, so the hit kills exactly and its size alone decides the
        // presentation. The amount 0 becomes 1 on both sides, as a hit must land to kill.
        p->health = c.amount > 0 ? c.amount : 1;
        p->Damage(c.amount > 0 ? c.amount : 1, c.type, c.direction.normalisedCopy(), nullptr);
        ASSERT_EQ(p->health, 0);
        const int gibs = CountGibs() - gibsBefore;
        switch (c.shown)
        {
        case ANIMATION:
            // The search runs backwards: the played name must occur in the allowed list. An empty
            // name would be found in any list, hence the check after it.
            EXPECT_NE(std::string(c.animation).find(p->deathAnimation), std::string::npos) << p->deathAnimation;
            EXPECT_FALSE(p->deathAnimation.empty());
            EXPECT_EQ(p->GetBodyMode(), BODY_ANIMATED);
            EXPECT_EQ(gibs, 0);
            break;
        case RAGDOLL:
            EXPECT_EQ(p->GetBodyMode(), BODY_RAGDOLL);
            EXPECT_EQ(gibs, 0);
            break;
        case BURST:
            EXPECT_EQ(p->GetBodyMode(), BODY_REMOVED);
            EXPECT_EQ(gibs, 6);
            break;
        case CUT:
            EXPECT_EQ(p->GetBodyMode(), BODY_REMOVED);
            EXPECT_EQ(gibs, 2);
            break;
        }
        EXPECT_EQ(record.CountSounds(c.sound), 1);
        // Sounds 19 and 20 exclude each other: a burst plays 20, the other deaths 19.
        EXPECT_EQ(record.CountSounds(c.sound == 19 ? 20 : 19), 0);
        if (!std::isnan(c.yawDegrees))
        {
            EXPECT_NEAR(Ogre::Radian(p->yaw).valueDegrees(), c.yawDegrees, 1e-3);
        }
        EXPECT_EQ(p->GetWeapon(KATANA), nullptr);
        EXPECT_EQ(p->GetActor()->GetGroup(), DEAD_PLAYER);
        // The next case puts its new player on the same square.
        game->RemoveEntity(p.get());
    }
    game->noBlood = false;
}

TEST_F(PlayerDamageTest, KillMessagesAndFrags)
{
    PlayOpen(TDM);
    auto red = Alive(SquareCentre(1, 1), RED);
    auto mate = Alive(SquareCentre(3, 1), RED);
    auto blue = Alive(SquareCentre(5, 1), BLUE);
    red->SetName("Red");
    mate->SetName("Mate");
    blue->SetName("Blue");
    PastProtection();
    struct CASE
    {
        CPlayer* killer;
        CPlayer* victim;
        int type;
        const char* line;
        int killerFrags;
    };
    // Without friendly fire Red's hit on Mate would not count, and there would be no kill to
    // report.
    game->friendlyFire = true;
    // The frags add up from row to row: Red falls to -1 by killing himself, then to -2 by killing
    // a teammate. With no killer the name is empty, so the line starts with a space.
    const CASE cases[] = {
        {blue.get(), red.get(), DAMAGE_ROCKET_LAUNCHER, "Blue killed Red with Rocket Launcher", 1},
        {red.get(), red.get(), DAMAGE_ROCKET_LAUNCHER, "Red killed himself with Rocket Launcher", -1},
        {red.get(), mate.get(), DAMAGE_KATANA, "Red killed Mate with Katana", -2},
        {nullptr, blue.get(), DAMAGE_SHOTGUN, " killed Blue with Shotgun", 0},
    };
    for (const CASE& c : cases)
    {
        c.victim->Respawn(nullptr);
        // Ends the protection at once instead of stepping the game. No time passes in this loop,
        // so Red stays dead after the second row.
        c.victim->spawnProtection.repeatsLeft = 0;
        c.victim->Damage(200, c.type, Ogre::Vector3::UNIT_Z, c.killer);
        EXPECT_EQ(Console().back(), c.line);
        if (c.killer)
        {
            EXPECT_EQ(c.killer->frags, c.killerFrags);
        }
    }
    EXPECT_EQ(red->deaths, 2);
    EXPECT_FALSE(red->Kill());   // already dead
    red->Respawn(nullptr);
    const int frags = red->frags;
    // Kill works although the respawn has just started protection, and it changes no frags.
    EXPECT_TRUE(red->Kill());
    EXPECT_EQ(Console().back(), "Red died");
    EXPECT_EQ(red->frags, frags);
    EXPECT_EQ(red->GetBodyMode(), BODY_RAGDOLL);
}

TEST_F(PlayerDamageTest, RespawnAfterFiveSecondsWithTheLoadout)
{
    PlayOpen(TDM);
    auto p = Alive(SquareCentre(4, 4), RED);
    PastProtection();
    // The vest and armour are given so that their loss at the respawn can be seen.
    p->SetVestVisible(true);
    p->armor = 50;
    ASSERT_TRUE(p->Kill());
    const float died = Now();
    record.Clear();
    int steps = 0;
    // The limit of 1000 steps, 15 s, ends the loop if no respawn comes.
    while (p->health <= 0 && steps < 1000)
    {
        Steps(1);
        ++steps;
    }
    // Time moves in whole steps, so the respawn may be off by one step of 0.015 s, plus a little
    // for float rounding.
    EXPECT_NEAR(Now() - died, 5.0f, 0.015f + 1e-4f);
    EXPECT_EQ(p->health, 100);
    EXPECT_EQ(p->armor, 0);
    EXPECT_FALSE(p->hasVest);
    EXPECT_FALSE(p->hasHelmet);
    ASSERT_TRUE(p->GetWeapon(KATANA));
    ASSERT_TRUE(p->GetWeapon(MACHINE_GUN));
    EXPECT_EQ(p->GetWeapon(KATANA)->GetOwner(), p);
    EXPECT_EQ(p->currentWeapon, MACHINE_GUN);
    EXPECT_TRUE(p->GetCigar());
    EXPECT_EQ(p->GetActor()->GetGroup(), PLAYER);
    EXPECT_EQ(p->spawnProtection.repeatsLeft, 1);
    EXPECT_EQ(record.CountSounds(22), 1);
    EXPECT_EQ(record.CountNotifications("PlayerRespawn"), 1);
    // A red player of team deathmatch spawns on a deathmatch square.
    CSquare* square = game->world->GetSquareAt(Ogre::Vector2(p->GetPosition().x, p->GetPosition().z));
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->GetTopTypeName(), "Player Spawn Deathmatch");
    // Protected for one second.
    Steps(60);
    EXPECT_FALSE(p->Damage(10, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, nullptr));
    // The first 60 steps are 0.9 s, still protected; these 10 make it 1.05 s.
    Steps(10);
    p->Damage(10, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, nullptr);
    EXPECT_EQ(p->health, 90);
}

TEST_F(PlayerDamageTest, ANetworkClientLeavesKillsAndRespawnsToTheServer)
{
    PlayOpen();
    auto p = Alive(SquareCentre(4, 4));
    auto killer = Alive(SquareCentre(7, 7));
    PastProtection();
    // The role changes only once both players are in the game and can be hurt.
    game->network->SetRole(ROLE_CLIENT);
    record.Clear();
    const size_t lines = Console().size();
    // The client still takes the health to 0 and removes the weapons, but reports no kill, frag or
    // dropped weapon.
    p->Damage(200, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, killer.get());
    EXPECT_EQ(p->health, 0);
    EXPECT_EQ(Console().size(), lines);   // no kill message
    EXPECT_EQ(killer->frags, 0);
    EXPECT_EQ(record.CountNotifications("DroppedWeapon"), 0);
    EXPECT_EQ(p->GetWeapon(MACHINE_GUN), nullptr);
    // Longer than the 5 s after which a respawn would come elsewhere; here the timer has not even
    // moved.
    Steps(400);   // 6 s
    EXPECT_EQ(p->health, 0);
    EXPECT_FLOAT_EQ(p->respawnTimer, 0.0f);
    game->network->SetRole(ROLE_FROM_HOST);
}

TEST_F(PlayerDamageTest, DeathDropsTheWeaponInHandAndKnocksOnlyTheHelmetOff)
{
    PlayOpen();
    auto p = Alive(SquareCentre(4, 4));
    PastProtection();
    p->SetHelmet(true);
    // These pointers are taken before the death, so the objects can still be examined once the
    // player has let go of them.
    auto helmet = p->GetHelmet();
    auto cigar = p->GetCigar();
    ASSERT_TRUE(helmet);
    // The cast relies on the weapon maker from SetUp, which makes each weapon a TestWeapon.
    auto gun = boost::static_pointer_cast<TestWeapon>(p->GetWeapon(MACHINE_GUN));
    p->Damage(200, DAMAGE_MACHINE_GUN, Ogre::Vector3::UNIT_Z, nullptr);
    EXPECT_EQ(gun->calls.back(), "drop");
    EXPECT_EQ(record.CountNotifications("DroppedWeapon"), 1);
    EXPECT_FALSE(p->GetHelmet());
    EXPECT_FALSE(helmet->GetOwner());
    EXPECT_EQ(p->GetCigar(), cigar);
    EXPECT_TRUE(cigar->IsAttached());
}
