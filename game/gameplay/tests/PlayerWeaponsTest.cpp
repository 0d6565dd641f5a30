// The player's side of its weapons and of what it touches, with a test weapon.
#include "PlayerTestSupport.h"
#include "PlayerTestWeapon.h"

#include "gameplay/GameMode.h"
#include "gameplay/Items.h"

namespace
{
// Gives each test a small running game and one way to make weapons, so that what a player holds is
// exactly what the test handed over. Tests then set `fireCooldown`, keys or positions directly,
// run steps, and read the outcome from the player, from the weapon's `calls` and from `record`.
class PlayerWeaponsTest : public PlayerGameTest
{
protected:
    // Players respawn empty-handed here: every weapon is a test weapon the test gives.
    void SetUp() override
    {
        // Installed before the base set-up, so no player can respawn with a real weapon in the
        // meantime. It is taken away only after the base has torn the game down.
        SetWeaponMaker([](int) -> CWeapon* { return nullptr; });
        PlayerGameTest::SetUp();
        TextMap map(8, 8);
        Play(map.Text());
    }
    void TearDown() override
    {
        PlayerGameTest::TearDown();
        SetWeaponMaker(nullptr);
    }
    boost::shared_ptr<TestWeapon> Weapon(WEAPON_TYPE type, int clip = 5, int reserve = 10)
    {
        // The game shares ownership of the new weapon. The static cast holds because the object
        // was just made as a TestWeapon.
        return boost::static_pointer_cast<TestWeapon>(game->AddEntity(new TestWeapon(type, clip, reserve)));
    }
    boost::shared_ptr<CPlayer> Alive(const Ogre::Vector3& at = SquareCentre(3, 3))
    {
        auto p = AddPlayer(at);
        Steps(70);   // settled, past the spawn protection
        // Starts each test free to fire or switch at once, whatever the settling steps left.
        p->fireCooldown = 0;
        return p;
    }
    void Hold(CPlayer& p, unsigned keys, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            // The keys are written afresh before each step, so a step sees these keys and no
            // others; passing 0 plays the released trigger.
            p.ClearInput();
            p.inputFlags = keys;
            Steps(1);
        }
    }
};
}

TEST_F(PlayerWeaponsTest, SelectionIgnoresTheCurrentAnEmptyOrABadSlotAndTheDead)
{
    auto p = Alive();
    auto katana = Weapon(KATANA);
    p->GiveWeapon(katana);
    p->SelectWeapon(KATANA, false);
    ASSERT_EQ(p->currentWeapon, KATANA);
    record.Clear();
    const float cooldown = p->fireCooldown;
    // The held slot, an empty slot, one below the range and two above it, each tried both at once
    // and deferred. None may change the weapon, add the switch delay or send a notification, and
    // GetWeapon must answer null for the bad ones instead of reading past its slots.
    for (int slot : {int(KATANA), int(SHOTGUN), -1, 8, 1000000})
    {
        p->SelectWeapon(slot, false);
        p->SelectWeapon(slot, true);
        EXPECT_EQ(p->currentWeapon, KATANA) << slot;
        EXPECT_EQ(p->GetWeapon(slot), slot == KATANA ? WeaponPtr(katana) : WeaponPtr()) << slot;
    }
    EXPECT_EQ(p->fireCooldown, cooldown);
    EXPECT_EQ(record.CountNotifications("PlayerWeapon"), 0);
    // With only the katana the next weapon is the katana again: nothing changes.
    p->SelectNextWeapon(false);
    p->SelectPreviousWeapon(false);
    EXPECT_EQ(p->currentWeapon, KATANA);
    EXPECT_EQ(record.CountNotifications("PlayerWeapon"), 0);
    p->GiveWeapon(Weapon(SHOTGUN));
    // The shotgun is in its slot when the player dies, so the refusal below comes from being dead
    // and not from an empty slot.
    p->Kill();
    p->SelectWeapon(SHOTGUN, false);
    EXPECT_EQ(p->currentWeapon, WEAPON_NONE);
    EXPECT_EQ(record.CountNotifications("PlayerWeapon"), 0);
}

TEST_F(PlayerWeaponsTest, DeferredSwitchWaitsForTheCooldownAndAddsTheSwitchDelay)
{
    auto p = Alive();
    p->GiveWeapon(Weapon(KATANA));
    p->GiveWeapon(Weapon(SHOTGUN));
    p->SelectWeapon(KATANA, false);
    p->fireCooldown = 0.3f;
    p->SelectWeapon(SHOTGUN, true);
    EXPECT_EQ(p->pendingWeapon, SHOTGUN);
    int steps = 0;
    // The limit of 100 steps makes a switch that never comes fail the checks below instead of
    // hanging the test.
    while (p->currentWeapon != SHOTGUN && steps < 100)
    {
        Steps(1);
        ++steps;
    }
    // 0.3 s of cooldown is 20 steps (21 with the steps' rounding); the switch comes in the
    // step it runs out and adds its delay to what is left.
    EXPECT_NEAR(steps, 20, 1);
    // The tolerance is about one step of 0.015 s: the cooldown may run out part of the way through
    // a step, and that remainder stays in the sum.
    EXPECT_NEAR(p->fireCooldown, 0.1f, 0.016f);
    EXPECT_EQ(p->lastWeapon, KATANA);
    p->SelectLastUsedWeapon(true);
    EXPECT_EQ(p->pendingWeapon, KATANA);
    // With the cooldown at zero, the same choice made without deferring takes effect within the
    // call, with no step run.
    p->fireCooldown = 0;
    p->SelectLastUsedWeapon(false);
    EXPECT_EQ(p->currentWeapon, KATANA);
}

TEST_F(PlayerWeaponsTest, FiringAddsTheIntervalAndAnEmptyWeaponClicksEvery02s)
{
    auto p = Alive();
    // Two rounds and no reserve: the second shot empties the gun, and no reload can begin that
    // would replace the clicks.
    auto gun = Weapon(SHOTGUN, 2, 0);
    p->GiveWeapon(gun);
    p->SelectWeapon(SHOTGUN, false);
    Steps(10);
    record.Clear();
    Hold(*p, FIRE, 1);
    EXPECT_EQ(gun->calls.back(), "fire");
    EXPECT_NEAR(p->fireCooldown, 0.3f, 1e-4f);
    EXPECT_EQ(p->oneShotAnimations.count("fireshotgun"), 1u);
    EXPECT_EQ(record.CountNotifications("PlayerFire"), 1);
    // Released after a shot: the ammunition is announced once.
    Hold(*p, 0, 30);
    EXPECT_EQ(record.CountNotifications("PlayerAmmo"), 1);
    // The 30 released steps before this are 0.45 s, longer than the 0.3 s interval, so the second
    // round leaves at the start of this hold.
    Hold(*p, FIRE, 25);   // the second round
    EXPECT_EQ(gun->GetClip(), 0);
    record.Clear();
    Hold(*p, FIRE, 67);   // about one second of clicks with nothing to reload
    // 67 steps of 0.015 s are about 1 s, which holds five clicks 0.2 s apart, or four when the
    // first falls late.
    const int clicks = record.CountSounds(63);
    EXPECT_GE(clicks, 4);
    EXPECT_LE(clicks, 5);
}

TEST_F(PlayerWeaponsTest, FireDuringAShotgunReloadCancelsIt)
{
    auto p = Alive();
    auto gun = Weapon(SHOTGUN, 1, 10);
    p->GiveWeapon(gun);
    p->SelectWeapon(SHOTGUN, false);
    Steps(10);
    p->Reload(false);
    ASSERT_TRUE(gun->IsReloading());
    EXPECT_EQ(p->oneShotAnimations.count("reloadshotgunstart"), 1u);
    gun->secondaryAllowed = false;
    gun->SetClip(0);   // the gun refuses to fire while reloading; the trigger cancels
    gun->SetClip(1);
    Hold(*p, FIRE, 1);
    // "cancel" being the last word also shows that the trigger did not fire a round in the same
    // step.
    EXPECT_EQ(gun->calls.back(), "cancel");
    EXPECT_FALSE(gun->IsReloading());
}

TEST_F(PlayerWeaponsTest, KatanaBlocksOnlyWithin30DegreesOfStraightAhead)
{
    auto p = Alive();
    p->GiveWeapon(Weapon(KATANA));
    p->SelectWeapon(KATANA, false);
    Steps(10);
    p->yaw = 0;   // facing +Z
    p->pitch = 0;
    struct CASE
    {
        float fromDegrees;   // where the shot comes from, about Y from +Z
        bool altFire;
        bool blocked;
    };
    // The angles lie one degree either side of the 30 degree limit, to the left as well as just
    // inside it, then directly behind. The last case comes from straight ahead but without the
    // alternate fire key, so direction alone does not block.
    for (const CASE& c : {CASE{0, true, true}, CASE{29, true, true}, CASE{-29, true, true}, CASE{31, true, false},
                          CASE{180, true, false}, CASE{0, false, false}})
    {
        // Zeroed for each case so that a cooldown left by an earlier block cannot decide this one.
        p->fireCooldown = 0;
        p->inputFlags = c.altFire ? ALT_FIRE : 0;
        const Ogre::Vector3 from = Ogre::Quaternion(Ogre::Degree(c.fromDegrees), Ogre::Vector3::UNIT_Y) *
                                   Ogre::Vector3::UNIT_Z;
        // TryBlock takes the direction in which the shot travels, the opposite of where it comes
        // from, hence the minus sign. A shot from +Z travels along -Z into a player facing +Z.
        EXPECT_EQ(p->TryBlock(-from, DAMAGE_SHOTGUN), c.blocked) << c.fromDegrees;
    }
    EXPECT_TRUE(record.CountSounds(15) > 0);
    p->fireCooldown = 0;
    p->inputFlags = ALT_FIRE;
    EXPECT_TRUE(p->TryBlock(Ogre::Vector3::NEGATIVE_UNIT_Z, DAMAGE_SHOCK_RIFLE));
    EXPECT_EQ(record.CountSounds(16), 1);
    // A network client tells and leaves the animation to the server's message.
    game->network->SetRole(ROLE_CLIENT);
    p->fireCooldown = 0;
    p->oneShotAnimations.clear();
    EXPECT_TRUE(p->TryBlock(Ogre::Vector3::NEGATIVE_UNIT_Z, DAMAGE_SHOTGUN));
    EXPECT_TRUE(p->oneShotAnimations.empty());
    // The role goes back to what it was for a hosted game before the fixture tears the game down.
    game->network->SetRole(ROLE_FROM_HOST);
}

TEST_F(PlayerWeaponsTest, DropsAndRemovals)
{
    auto p = Alive();
    auto katana = Weapon(KATANA);
    auto gun = Weapon(MACHINE_GUN);
    p->GiveWeapon(katana);
    p->GiveWeapon(gun);
    p->SelectWeapon(KATANA, false);
    EXPECT_FALSE(p->DropWeapon(false));   // the katana stays unless forced
    p->SelectWeapon(MACHINE_GUN, false);
    // The dropped weapon is handed back to the caller, its slot is emptied and one notification is
    // sent. The drop leaves slot 0 pending instead of switching at once; with the cooldown zeroed,
    // the next step makes the katana current.
    EXPECT_EQ(p->DropWeapon(false), gun);
    EXPECT_EQ(gun->calls.back(), "drop");
    EXPECT_EQ(p->GetWeapon(MACHINE_GUN), nullptr);
    EXPECT_EQ(record.CountNotifications("DroppedWeapon"), 1);
    EXPECT_EQ(p->pendingWeapon, 0);
    p->fireCooldown = 0;
    Steps(1);
    EXPECT_EQ(p->currentWeapon, KATANA);
    EXPECT_EQ(p->DropWeapon(true), katana);
    p->GiveWeapon(Weapon(SHOTGUN));
    p->GiveWeapon(Weapon(ROCKET_LAUNCHER));
    // A slot out of range must be ignored, as the removals after it still have to work.
    p->RemoveWeapon(99);
    p->RemoveWeapon(SHOTGUN);
    EXPECT_EQ(p->GetWeapon(SHOTGUN), nullptr);
    p->RemoveAllWeapons();
    EXPECT_EQ(p->GetWeapon(ROCKET_LAUNCHER), nullptr);
    EXPECT_EQ(p->currentWeapon, WEAPON_NONE);
}

TEST_F(PlayerWeaponsTest, WeaponPickUps)
{
    auto p = Alive(SquareCentre(3, 3));
    // A gun and its second gun under the player: one touch, one pick-up.
    auto pair = Weapon(MACHINE_GUN, 5, 5);
    // Three units below the player's centre puts the boxes at his feet, within reach of the touch
    // test. Two overlapping boxes can report two touches in the same steps, so the counts of one
    // below show that the second touch is ignored.
    pair->LayDown(p->GetPosition() - Ogre::Vector3(0, 3, 0), true);
    Steps(4);
    EXPECT_EQ(p->GetWeapon(MACHINE_GUN), pair);
    EXPECT_EQ(std::count(pair->calls.begin(), pair->calls.end(), "pickup"), 1);
    EXPECT_EQ(record.CountNotifications("ItemPickedUp"), 1);
    EXPECT_EQ(record.CountSounds(29), 1);
    // A second machine gun adds its ammunition and leaves the game.
    auto second = Weapon(MACHINE_GUN, 5, 5);
    second->LayDown(p->GetPosition() - Ogre::Vector3(0, 3, 0), false);
    Steps(4);
    EXPECT_EQ(p->GetWeapon(MACHINE_GUN), pair);
    EXPECT_EQ(pair->calls.back(), "ammo");
    // The reserve of 5 takes the clip of 5 and the reserve of 5 from the second gun. The first
    // gun's own clip is not refilled.
    EXPECT_EQ(pair->GetReserve(), 15);
    EXPECT_FALSE(game->IsRegistered(second.get()));
    // A weapon that may not be picked up stays.
    auto refused = Weapon(SHOTGUN);
    refused->pickable = false;
    refused->LayDown(p->GetPosition() - Ogre::Vector3(0, 3, 0), false);
    Steps(4);
    EXPECT_EQ(p->GetWeapon(SHOTGUN), nullptr);
    EXPECT_TRUE(game->IsRegistered(refused.get()));
}

TEST_F(PlayerWeaponsTest, HealthAndArmourRules)
{
    auto p = Alive(SquareCentre(3, 3));
    struct CASE
    {
        int item;
        int health, armor;
        bool vest, helmet;
        bool taken;
        int healthAfter, armorAfter;
    };
    // Each row gives the state before, whether the pack is taken, and the state after.
    // ITEM_HEALTH_50 fills only up to 100 and is refused there, while the small and the mega pack
    // may go above it, the mega up to 150. A shard needs armour to add to and stops at 70 with the
    // vest alone. The helmet item is refused when a helmet is already worn, even with armour at
    // only 30.
    const CASE cases[] = {
        {ITEM_HEALTH_50, 100, 0, false, false, false, 100, 0},
        {ITEM_HEALTH_50, 70, 0, false, false, true, 100, 0},
        {ITEM_HEALTH_5, 100, 0, false, false, true, 105, 0},
        {ITEM_HEALTH_MEGA, 100, 0, false, false, true, 150, 0},
        {ITEM_HEALTH_MEGA, 150, 0, false, false, false, 150, 0},
        {ITEM_ARMOR_SHARD, 100, 0, false, false, false, 100, 0},
        {ITEM_ARMOR_SHARD, 100, 60, true, false, true, 100, 70},
        {ITEM_ARMOR_SHARD, 100, 70, true, false, false, 100, 70},
        {ITEM_ARMOR, 100, 0, false, false, true, 100, 70},
        {ITEM_ARMOR_HELMET, 100, 70, true, false, true, 100, 100},
        {ITEM_ARMOR_HELMET, 100, 30, false, true, false, 100, 30},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.item);
        p->health = c.health;
        p->armor = c.armor;
        // Vest and helmet are set again for each row, because a pack taken in an earlier row
        // changes them.
        p->SetVestVisible(c.vest);
        p->SetHelmet(c.helmet);
        EntityPtr item;
        // This relies on the health items being numbered up to ITEM_HEALTH_MEGA and the armour
        // items above it. A new health item past that value would be made as armour here.
        if (c.item <= ITEM_HEALTH_MEGA)
            item = game->AddEntity(new CHealthPack(c.item, boost::shared_ptr<CItemSpawn>()));
        else
            item = game->AddEntity(new CArmorPack(c.item, boost::shared_ptr<CItemSpawn>()));
        item->SetPosition(p->GetPosition());
        record.Clear();
        Steps(4);
        EXPECT_EQ(!game->IsRegistered(item.get()), c.taken);
        EXPECT_EQ(p->health, c.healthAfter);
        EXPECT_EQ(p->armor, c.armorAfter);
        if (c.taken)
        {
            EXPECT_EQ(record.CountNotifications("ItemPickedUp"), 1);
        }
        // A refused pack still lies on the player and would be touched again in the next row.
        // `item` keeps a taken pack alive, so its pointer is still valid for the calls after it
        // has left the game.
        game->RemoveEntity(item.get());
    }
}
