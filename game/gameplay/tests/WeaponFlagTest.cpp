// Flags on a shipped capture-the-flag map, weapon items on their spawners and the round restart,
// through the frame on the dedicated server's game (flags there have no banner).
#include "WeaponTestSupport.h"

#include "gameplay/Flag.h"
#include "gameplay/ItemSpawn.h"
#include "gameplay/Items.h"
#include "gameplay/Projectile.h"
#include "world/World.h"

#include <cmath>

namespace
{
// Checks flags, weapon spawners and the round restart by loading a map, running the frame in fixed
// steps and reading back entity state with the recorded sounds and notices. The helpers look flags
// up among the live entities on each call, so they work only once the map is loaded. Sounds and
// notices pile up in the inherited logs, so a test that counts them first clears them, just before
// the action it measures.
class WeaponFlagTest : public WeaponGameTest
{
protected:
    std::vector<boost::shared_ptr<CFlag>> Flags()
    {
        std::vector<boost::shared_ptr<CFlag>> flags;
        // The cast drops every entity that is not a flag and keeps the container's order, which
        // the base test relies on to tell which flag was made first.
        for (const auto& entry : game->GetEntities())
            if (auto flag = boost::dynamic_pointer_cast<CFlag>(entry.second))
                flags.push_back(flag);
        return flags;
    }
    boost::shared_ptr<CFlag> Flag(int team)
    {
        for (const auto& flag : Flags())
            if (flag->GetTeamIndex() == team)
                return flag;
        // An empty pointer means the team has no flag, so callers assert on it before use.
        return boost::shared_ptr<CFlag>();
    }
    // Sounds of the event with no place (2-D events are heard at the origin).
    int Sounds2D(int event) const
    {
        int n = 0;
        for (const auto& s : record.sounds)
            n += s.event == event && s.position == Ogre::Vector3::ZERO ? 1 : 0;
        return n;
    }
};
}

TEST_F(WeaponFlagTest, FlagsStandOnTheirBases)
{
    PlayShipped("ctf-classic", CTF);
    const auto flags = Flags();
    // A hard assert, because the lines below index both elements.
    ASSERT_EQ(flags.size(), 2u);
    // Made blue first, then red.
    EXPECT_EQ(game->GetEntities().find("CFlag")->second, flags[0]);
    EXPECT_EQ(flags[0]->GetTeamIndex(), 1);
    EXPECT_EQ(flags[1]->GetTeamIndex(), 0);
    for (const auto& flag : flags)
    {
        SCOPED_TRACE(flag->GetTeamIndex());
        EXPECT_TRUE(flag->IsAtBase());
        EXPECT_FALSE(flag->GetCloth());   // the server's flag has no banner
        ASSERT_TRUE(flag->GetActor());
        EXPECT_TRUE(flag->GetActor()->IsKinematic());
        EXPECT_EQ(flag->GetActor()->GetGroup(), FLAG_BODY);
        ASSERT_TRUE(flag->GetTriggerActor());
        EXPECT_TRUE(flag->GetTriggerActor()->IsCollisionEnabled());
        EXPECT_EQ(flag->GetTriggerActor()->GetGroup(), FLAG_TRIGGER);
        // The trigger is centred on the flag's centre, while the flag's own position is its foot
        // on the base surface, so the two are compared with different points.
        EXPECT_TRUE(ToOgre(flag->GetTriggerActor()->GetGlobalPosition()).positionEquals(flag->GetCenterPosition(), 1e-3f));
        CSquare* base = game->world->GetFlagSpawnSquare(flag->GetTeamIndex());
        ASSERT_TRUE(base);
        EXPECT_NEAR(flag->GetPosition().y, base->GetSurfacePoint().y, 1e-3f);
    }
    EXPECT_EQ(CFlag::GetDisplayName(0), "^2red flag^0");
    EXPECT_EQ(CFlag::GetDisplayName(1), "^3blue flag^0");
    EXPECT_EQ(CFlag::GetDisplayName(2), "");
}

TEST_F(WeaponFlagTest, TakeDropAndReturn)
{
    PlayShipped("ctf-classic", CTF);
    // Both teams run in one game, so each pass has to end with its flag back on the base and its
    // players removed.
    for (int team : {0, 1})
    {
        SCOPED_TRACE(team);
        auto flag = Flag(team);
        ASSERT_TRUE(flag);
        const Ogre::Vector3 base = flag->GetPosition();
        const Ogre::Vector3 trigger = ToOgre(flag->GetTriggerActor()->GetGlobalPosition());
        auto carrier = Dummy(SquareCentre(5, 5, 40));
        // 80 steps are 1.2 s. Whatever the new player sends or plays in that time is cleared
        // before the take is counted.
        Steps(80);
        record.Clear();
        notifyLog.notices.clear();
        // Take: the flag follows the carrier; the trigger stays on the base.
        flag->Take(carrier.get());
        EXPECT_EQ(carrier->GetCarriedFlag(), flag);
        EXPECT_EQ(flag->GetCarrier(), carrier);
        EXPECT_FALSE(flag->IsAtBase());
        EXPECT_EQ(Sounds2D(team == 0 ? 46 : 10), 1);
        EXPECT_EQ(notifyLog.Of("FlagTaken").size(), 1u);
        // Moving the carrier after the take shows that the flag is updated each frame and not just
        // placed once. The trigger is compared with the spot saved before the take.
        carrier->SetPosition(carrier->GetPosition() + Ogre::Vector3(10, 0, 0));
        Steps(3);
        EXPECT_TRUE(flag->GetPosition().positionEquals(carrier->GetPosition(), 1e-3f));
        EXPECT_TRUE(ToOgre(flag->GetTriggerActor()->GetGlobalPosition()).positionEquals(trigger, 1e-3f));
        // Drop: a body thrown with the carrier's velocity; the trigger off; lies on the floor.
        carrier->velocity = Ogre::Vector3(0, 5, 10);
        record.Clear();
        // No step runs between setting the velocity and dropping, so movement cannot change the
        // speed the flag inherits.
        flag->Drop();
        EXPECT_FALSE(carrier->GetCarriedFlag());
        EXPECT_FALSE(flag->GetCarrier());
        EXPECT_FALSE(flag->GetActor()->IsKinematic());
        EXPECT_GT(flag->GetLinearVelocity().z, 5.0f);
        EXPECT_FALSE(flag->GetTriggerActor()->IsCollisionEnabled());
        EXPECT_EQ(Sounds2D(team == 0 ? 44 : 8), 1);
        EXPECT_EQ(notifyLog.Of("FlagDropped").size(), 1u);
        // With the carrier gone the body settles alone for 300 steps, 4.5 s, with no player
        // standing in it.
        game->RemoveEntity(carrier.get());
        Steps(300);
        const float floor = flag->GetPosition().y;
        EXPECT_LT(flag->GetLinearVelocity().length(), 1.0f);
        EXPECT_GT(floor, -0.5f);
        EXPECT_LT(floor, 12.0f);
        // The touch poll finds the dropped body (group 10).
        struct Toucher : DamageDummy
        {
            int touches = 0;
            // Counts the touch and does nothing else, so the flag stays on the floor for the
            // return below.
            void OnTouchFlag(CFlag*) override { ++touches; }
        };
        auto toucher = boost::static_pointer_cast<Toucher>(game->AddEntity(new Toucher()));
        const Ogre::Vector3 at = flag->GetPosition() + Ogre::Vector3(0, 4, 0);
        toucher->Respawn(&at);
        Steps(10);
        // The poll may report the same contact in several steps, so only a lower bound is checked.
        EXPECT_GT(toucher->touches, 0);
        game->RemoveEntity(toucher.get());
        // Return, announced: to the base surface, trigger moved, sound and notice.
        record.Clear();
        notifyLog.notices.clear();
        flag->Return(true);
        EXPECT_TRUE(flag->IsAtBase());
        EXPECT_TRUE(flag->GetActor()->IsKinematic());
        EXPECT_TRUE(flag->GetTriggerActor()->IsCollisionEnabled());
        EXPECT_TRUE(flag->GetPosition().positionEquals(base, 1e-3f));
        EXPECT_TRUE(ToOgre(flag->GetTriggerActor()->GetGlobalPosition()).positionEquals(flag->GetCenterPosition(), 1e-3f));
        EXPECT_EQ(Sounds2D(team == 0 ? 45 : 9), 1);
        EXPECT_EQ(notifyLog.Of("FlagReturned").size(), 1u);
        Steps(2);
    }
}

TEST_F(WeaponFlagTest, WithoutABaseTheFlagStaysAndNothingIsSent)
{
    Arena();
    auto flag = boost::static_pointer_cast<CFlag>(game->AddEntity(new CFlag(0)));
    flag->MoveTo(SquareCentre(3, 3), false);
    notifyLog.notices.clear();
    record.Clear();
    // With no base square to go to, the return leaves the flag where MoveTo put it, and the
    // trigger stays off.
    flag->Return(false);
    EXPECT_TRUE(flag->GetPosition().positionEquals(SquareCentre(3, 3)));
    EXPECT_TRUE(notifyLog.Of("FlagReturned").empty());
    EXPECT_FALSE(flag->GetTriggerActor()->IsCollisionEnabled());
    flag->Return(true);
    EXPECT_TRUE(notifyLog.Of("FlagReturned").empty());
    Steps(10);
}

TEST_F(WeaponFlagTest, WindHeadingStaysWithinOneTurn)
{
    const float turn = Ogre::Math::TWO_PI;
    // The tiny negative rates catch a wrap at the edge: from heading 0 with -1e-9 and 0.015 s the
    // angle is -1.5e-11, and adding a turn to that in float rounds to exactly one turn, which the
    // strict upper bound rejects.
    for (float heading : {0.0f, 0.1f, 6.28f, -0.0f})
        for (float rate : {-1.0472f, 0.0f, 1.0472f, 1000.0f, -1000.0f, 1e-9f, -1e-9f})
            for (float dt : {0.015f, 0.0f, 5.0f, 1e4f})
            {
                const float h = CFlag::TurnHeading(heading, rate, dt);
                EXPECT_GE(h, 0.0f) << heading << " " << rate << " " << dt;
                EXPECT_LT(h, turn) << heading << " " << rate << " " << dt;
            }
    // A NaN fails every comparison, so a range check alone would let it through. The result has to
    // be 0.
    EXPECT_EQ(CFlag::TurnHeading(1.0f, std::nanf(""), 0.015f), 0.0f);
}

TEST_F(WeaponFlagTest, SpawnersOfferWeapons)
{
    PlayShipped("dm-firstblood", DM);
    Steps(1);
    std::map<int, int> offered;
    int spawners = 0;
    CItemSpawn* machineGunSpawner = nullptr;
    for (const auto& block : game->world->GetEntities())
    {
        CItemSpawn* spawner = dynamic_cast<CItemSpawn*>(block.get());
        // The range test relies on the weapon item ids being consecutive, and the type is the item
        // id plus one.
        if (!spawner || spawner->GetItemId() < ITEM_MACHINE_GUN || spawner->GetItemId() > ITEM_COCO_FLASH)
            continue;
        auto weapon = boost::dynamic_pointer_cast<CWeapon>(spawner->GetLinkedEntity().lock());
        ASSERT_TRUE(weapon) << spawner->GetItemId();
        EXPECT_EQ(weapon->GetType(), spawner->GetItemId() + 1);
        // Spawner and weapon link to each other, and both links are weak, so each has to be locked
        // before it is read.
        EXPECT_EQ(weapon->GetLinkedEntity().lock().get(), spawner);
        ++offered[weapon->GetType()];
        ++spawners;
        // Lying on its side, the coco flash upright.
        const Ogre::Vector3 up = weapon->GetOrientation() * Ogre::Vector3::UNIT_Y;
        if (weapon->GetType() == COCO_FLASH)
            EXPECT_GT(up.y, 0.99f);
        else
            EXPECT_LT(std::fabs(up.y), 0.01f);
        if (weapon->GetType() == MACHINE_GUN)
            machineGunSpawner = spawner;
    }
    EXPECT_FALSE(offered.empty());
    // A weapon on its spawner never expires.
    Steps(int(35.0f / 0.015f));
    ASSERT_TRUE(machineGunSpawner);
    auto gun = boost::dynamic_pointer_cast<CWeapon>(machineGunSpawner->GetLinkedEntity().lock());
    ASSERT_TRUE(gun);
    EXPECT_TRUE(gun->CanBePickedUp());
    // Taking it restarts the spawner's 30 s.
    auto p = Dummy(machineGunSpawner->GetPosition() + Ogre::Vector3(5, 0, 5));
    int steps = 0;
    // Waits for the pickup by watching the spawner's link go empty, and keeps the number of steps
    // for the timing below.
    while (machineGunSpawner->GetLinkedEntity().lock() && steps < 100)
    {
        Steps(1);
        ++steps;
    }
    ASSERT_LT(steps, 100);
    EXPECT_TRUE(p->GetWeapon(MACHINE_GUN)->IsDual());   // the second gun joined the first
    // Removed so that it cannot take the next weapon as soon as it appears.
    game->RemoveEntity(p.get());
    // This is 1966 steps less those spent waiting, so under 29.5 s after the take.
    Steps(int(29.5f / 0.015f) - steps);
    EXPECT_FALSE(machineGunSpawner->GetLinkedEntity().lock());
    // 66 more steps make 2032 less the wait. The 30 s are 2000 steps, so the pickup has to come
    // within about 32 steps for the weapon to be back here.
    Steps(int(1.0f / 0.015f));
    EXPECT_TRUE(machineGunSpawner->GetLinkedEntity().lock());
    // One notice for each weapon first offered and one for the gun that came back.
    EXPECT_GE(notifyLog.Of("ItemWeapon").size(), size_t(spawners) + 1);
}

TEST_F(WeaponFlagTest, RestartRoundRemovesLooseWeaponsRocketsAndCocktails)
{
    Arena();
    auto p = Dummy(SquareCentre(2, 2));
    Steps(70);
    auto held = p->GetWeapon(MACHINE_GUN);
    auto loose = CreateWeapon(SHOTGUN);
    loose->SetPosition(SquareCentre(5, 5, 3));
    auto rocket = game->AddEntity(new CRocketProjectile(5, 1, boost::weak_ptr<CPlayer>()));
    auto cocktail = game->AddEntity(new CCocktailProjectile(5, 1, boost::weak_ptr<CPlayer>()));
    rocket->SetPosition(SquareCentre(8, 8, 30));
    cocktail->SetPosition(SquareCentre(9, 9, 30));
    // No step runs after the projectiles are placed, so neither a hit nor a fuse can have removed
    // them: only the restart can.
    game->RestartRound();
    EXPECT_FALSE(game->IsRegistered(loose.get()));
    EXPECT_FALSE(game->IsRegistered(rocket.get()));
    EXPECT_FALSE(game->IsRegistered(cocktail.get()));
    // Held weapons stay (the respawn hands out new ones and the old ones go with the slots).
    EXPECT_TRUE(p->GetWeapon(MACHINE_GUN));
    // Looked up again rather than compared with the old pointer, since the respawn may have put a
    // new gun in the slot.
    EXPECT_TRUE(game->IsRegistered(p->GetWeapon(MACHINE_GUN).get()));
    (void)held;
}
