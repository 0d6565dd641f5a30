// The weapons' figures, ammunition and reloads, and weapons lying on the ground.
#include "WeaponTestSupport.h"

#include <OgreEntity.h>
#include <OgreMaterial.h>
#include <OgreMesh.h>
#include <OgrePass.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

namespace
{
// Enters a flat arena before each test. Alive supplies a player that is ready to act, and the
// tests then advance the game with Steps, where one step is 0.015 s of game time. Durations are
// therefore written as seconds divided by 0.015.
class WeaponTest : public WeaponGameTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: Arena starts a map in the game and clears the effect
        // log, which the base has hooked up by then.
        WeaponGameTest::SetUp();
        Arena();
    }
    boost::shared_ptr<CPlayer> Alive(const Ogre::Vector3& at = SquareCentre(5, 5))
    {
        auto p = AddPlayer(at);
        Steps(70);   // settled, past the spawn protection
        // Clears any wait left from spawning, so that a test's first shot or weapon change starts
        // from a known state.
        p->fireCooldown = 0;
        return p;
    }
    // The diffuse alpha the weapon's first sub-entity is drawn with.
    static float Alpha(CWeapon& weapon)
    {
        // Returns -1 when there is no entity, technique or pass. No real alpha has that value, so
        // a comparison with an expected alpha fails instead of passing by chance.
        Ogre::Entity* entity = weapon.GetOgreEntity();
        if (!entity)
            return -1;
        Ogre::Technique* t = entity->getSubEntity(0)->getMaterial()->getTechnique(0);
        return t && t->getNumPasses() ? t->getPass(0)->getDiffuse().a : -1;
    }
};

// One row of expected values for a weapon fresh from CreateWeapon. An empty subMesh means that the
// weapon has no second part, and clip and reserve are the starting rounds, not the limits.
struct FIGURES
{
    int type;
    const char* name;
    const char* mesh;
    const char* subMesh;
    float interval, secondaryInterval, reload;
    int clipSize, maxReserve, clip, reserve;
    float lifetime;
    int pickupSound;
    bool dual;
    Ogre::Vector3 rightMuzzle, leftMuzzle;
};

// The machine gun row, for instance, reads: clip size 30, reserve limit 60, starting with 30 in
// the clip and 30 in reserve. It starts single, so its two muzzles differ.
const FIGURES kFigures[] = {
    {KATANA, "Katana", "katana.mesh", "katana_sheath.mesh", 0.9f, 0.9f, 1.5f, 1, 0, 1, 0, 10, -1, true,
     Ogre::Vector3(-1, -0.33f, 6), Ogre::Vector3(-1, -0.33f, 6)},
    {MACHINE_GUN, "Machine Gun", "mp5-right.mesh", "mp5-left.mesh", 0.1f, 0.1f, 1.5f, 30, 60, 30, 30, 30, 29, false,
     Ogre::Vector3(-4.8f, 0.5f, -0.89f), Ogre::Vector3(4.8f, -0.5f, 0.89f)},
    {SHOTGUN, "Shotgun", "shotgun.mesh", "", 1.2f, 1.2f, 999, 8, 8, 8, 0, 30, 58, true,
     Ogre::Vector3(-5.957f, 0.465f, -0.651f), Ogre::Vector3(-5.957f, 0.465f, -0.651f)},
    // Unlit: 0.5 between presses; the fresh end of the fuse is the right muzzle.
    {BANANA_COCKTAIL, "Banana Cocktail", "coktail_banana.mesh", "", 0.5f, 0.5f, 0.5f, 1, 6, 1, 3, 30, 5, false,
     Ogre::Vector3(-1.30651f, 0.716426f, -3.25073f), Ogre::Vector3(0.532f, -0.508f, 1.618f)},
    {ROCKET_LAUNCHER, "Rocket Launcher", "rocket_launcher.mesh", "", 0.5f, 0.5f, 0.8f, 1, 10, 1, 5, 30, 49, true,
     Ogre::Vector3(-3.3f, 0.44f, -1.2f), Ogre::Vector3(-3.3f, 0.44f, -1.2f)},
    {SHOCK_RIFLE, "Shock Rifle", "shock_rifle.mesh", "", 0.9f, 0.7f, 0.0f, 1, 20, 1, 10, 30, 55, true,
     Ogre::Vector3(-3.0f, 0.0f, 0.09f), Ogre::Vector3(-3.0f, 0.0f, 0.09f)},
    {COCO_FLASH, "Coco Flash", "coco_flash.mesh", "", 0.8f, 0.8f, 0.5f, 1, 1, 1, 0, 30, 12, true, Ogre::Vector3::ZERO,
     Ogre::Vector3::ZERO},
};
}

TEST_F(WeaponTest, FiguresOfEveryKind)
{
    for (const FIGURES& f : kFigures)
    {
        SCOPED_TRACE(f.name);
        WeaponPtr w = CreateWeapon(f.type);
        ASSERT_TRUE(w);
        // The class name is the same for every kind, so the kind has to be told by GetType or by a
        // cast, not by this name.
        EXPECT_EQ(w->GetClassName(), "CWeapon");
        EXPECT_TRUE(game->IsRegistered(w.get()));
        EXPECT_EQ(w->GetType(), f.type);
        EXPECT_EQ(w->GetName(), f.name);
        EXPECT_EQ(GetWeaponName(f.type), f.name);
        EXPECT_EQ(GetWeaponMeshName(f.type), f.mesh);
        EXPECT_EQ(GetSubWeaponMeshName(f.type), f.subMesh);
        ASSERT_TRUE(w->GetOgreEntity());
        EXPECT_EQ(w->GetOgreEntity()->getMesh()->getName(), f.mesh);
        // The katana and the machine gun are the two rows with a second mesh, so they alone must
        // have a sub-weapon.
        EXPECT_EQ(w->GetSubWeapon() != nullptr, std::string(f.subMesh) != "");
        // Lying, the weapon is a pick-up box of its mesh's size.
        ASSERT_TRUE(w->GetActor());
        EXPECT_EQ(w->GetActor()->GetGroup(), PICKUP);
        EXPECT_FLOAT_EQ(w->GetFireInterval(false), f.interval);
        EXPECT_FLOAT_EQ(w->GetFireInterval(true), f.secondaryInterval);
        EXPECT_FLOAT_EQ(w->GetReloadTime(), f.reload);
        EXPECT_EQ(w->GetClipSize(), f.clipSize);
        EXPECT_EQ(w->GetMaxReserve(), f.maxReserve);
        EXPECT_EQ(w->GetClip(), f.clip);
        EXPECT_EQ(w->GetReserve(), f.reserve);
        EXPECT_FLOAT_EQ(w->GetGroundLifetime(), f.lifetime);
        EXPECT_EQ(w->GetPickupSoundEvent(), f.pickupSound);
        EXPECT_EQ(w->IsDual(), f.dual);
        EXPECT_TRUE(w->GetMuzzleOffset(false).positionEquals(f.rightMuzzle, 1e-4f));
        EXPECT_TRUE(w->GetMuzzleOffset(true).positionEquals(f.leftMuzzle, 1e-4f));
        game->RemoveEntity(w.get());
    }
    // Types outside the table must give a null weapon and empty mesh names, not a default weapon.
    // Type 0 still has the name "None", while 8 has an empty one.
    for (int type : {0, 8, -1, 1000})
    {
        EXPECT_FALSE(CreateWeapon(type)) << type;
        EXPECT_EQ(GetWeaponMeshName(type), "") << type;
        EXPECT_EQ(GetSubWeaponMeshName(type), "") << type;
    }
    EXPECT_EQ(GetWeaponName(0), "None");
    EXPECT_EQ(GetWeaponName(8), "");
}

TEST_F(WeaponTest, ReloadMovesRoundsFromTheReserve)
{
    auto p = Alive();
    struct CASE
    {
        int clip, reserve, clipAfter, reserveAfter;
    };
    // A reload moves the smaller of the clip's free room and the reserve. With 10/5 there is room
    // for 20 but only 5 rounds, giving 15/0; with 10/25 20 rounds move, giving 30/5; with 0/60 a
    // full 30 move, giving 30/30.
    for (const CASE& c : {CASE{10, 5, 15, 0}, CASE{10, 25, 30, 5}, CASE{0, 60, 30, 30}})
    {
        WeaponPtr gun = p->GetWeapon(MACHINE_GUN);
        ASSERT_TRUE(gun);
        gun->SetClip(c.clip);
        gun->SetReserve(c.reserve);
        p->Reload(false);
        ASSERT_TRUE(gun->IsReloading());
        EXPECT_EQ(record.CountSounds(30), 1);
        record.Clear();
        // 1.5 s is 100 steps. After 98 the reload must still run with the clip unchanged, since
        // the rounds move at the end; the 3 further steps take it past the end.
        Steps(int(1.5f / 0.015f) - 2);
        EXPECT_TRUE(gun->IsReloading());
        EXPECT_EQ(gun->GetClip(), c.clip);
        Steps(3);
        EXPECT_FALSE(gun->IsReloading());
        EXPECT_EQ(gun->GetClip(), c.clipAfter) << c.clip << "/" << c.reserve;
        EXPECT_EQ(gun->GetReserve(), c.reserveAfter) << c.clip << "/" << c.reserve;
    }
    // Refused: a full clip, an empty reserve, a reload already running.
    WeaponPtr gun = p->GetWeapon(MACHINE_GUN);
    // 30 is the single gun's full clip, so there is no room to load into even though the reserve
    // may hold rounds.
    gun->SetClip(30);
    EXPECT_FALSE(gun->StartReload());
    gun->SetClip(3);
    gun->SetReserve(0);
    EXPECT_FALSE(gun->StartReload());
    gun->SetReserve(10);
    EXPECT_TRUE(gun->StartReload());
    EXPECT_FALSE(gun->StartReload());
    // Switching away mid-reload ends it and moves nothing.
    Steps(20);
    // The switch comes 0.3 s into the reload. The 200 steps after it last 3 s, twice the reload
    // time, so a reload that was still running unseen would have moved its rounds by then.
    p->SelectWeapon(KATANA, false);
    Steps(200);
    EXPECT_FALSE(gun->IsReloading());
    EXPECT_EQ(gun->GetClip(), 3);
    EXPECT_EQ(gun->GetReserve(), 10);
}

TEST_F(WeaponTest, AmmunitionIsAddedAndClamped)
{
    // Into an empty clip the clip takes the rounds; otherwise all go to the reserve.
    struct CASE
    {
        int clip, reserve, addClip, addReserve, clipAfter, reserveAfter;
    };
    // The shotgun holds 8 in the clip and 8 in reserve. From 0/0, adding 30 and 30 is cut to 8/8.
    // From 5/1, adding 2 and 3 leaves the clip at 5 and brings the reserve to 1+2+3=6.
    for (const CASE& c : {CASE{0, 0, 30, 30, 8, 8}, CASE{3, 0, 30, 30, 3, 8}, CASE{0, 2, 4, 1, 4, 3},
                          CASE{5, 1, 2, 3, 5, 6}})
    {
        WeaponPtr shotgun = CreateWeapon(SHOTGUN);
        shotgun->SetClip(c.clip);
        shotgun->SetReserve(c.reserve);
        shotgun->AddAmmo(c.addClip, c.addReserve);
        EXPECT_EQ(shotgun->GetClip(), c.clipAfter) << c.clip << " " << c.addClip;
        EXPECT_EQ(shotgun->GetReserve(), c.reserveAfter) << c.clip << " " << c.addClip;
        game->RemoveEntity(shotgun.get());
    }
    // A second machine gun makes a single one dual with both guns' rounds, clamped.
    struct GUNS
    {
        int clip, reserve;
        bool dual;
        int addClip, addReserve, clipAfter, reserveAfter;
    };
    // A single gun adds clip to clip and reserve to reserve: 20/10 plus 30/30 gives 50/40. A gun
    // that is already dual follows the ordinary rule: 40/50 plus 30/30 keeps the clip at 40 and
    // puts all 60 into the reserve, giving 110, while an empty clip takes the 30 itself.
    for (const GUNS& c : {GUNS{20, 10, false, 30, 30, 50, 40}, GUNS{30, 60, false, 30, 60, 60, 120},
                          GUNS{0, 0, false, 30, 30, 30, 30}, GUNS{40, 50, true, 30, 30, 40, 110},
                          GUNS{0, 10, true, 30, 30, 30, 40}})
    {
        WeaponPtr gun = CreateWeapon(MACHINE_GUN);
        gun->SetDual(c.dual);
        gun->SetClip(c.clip);
        gun->SetReserve(c.reserve);
        EXPECT_TRUE(gun->CanTakeAmmo());
        gun->AddAmmo(c.addClip, c.addReserve);
        EXPECT_TRUE(gun->IsDual());
        EXPECT_TRUE(gun->HasDualJoint());
        // Being dual doubles both limits, from 30 and 60 to 60 and 120, shortens the fire interval
        // from 0.1 to 0.075 and lengthens the reload from 1.5 to 2.2.
        EXPECT_EQ(gun->GetClipSize(), 60);
        EXPECT_EQ(gun->GetMaxReserve(), 120);
        EXPECT_FLOAT_EQ(gun->GetFireInterval(false), 0.075f);
        EXPECT_FLOAT_EQ(gun->GetReloadTime(), 2.2f);
        EXPECT_EQ(gun->GetClip(), c.clipAfter) << c.clip << "/" << c.reserve;
        EXPECT_EQ(gun->GetReserve(), c.reserveAfter) << c.clip << "/" << c.reserve;
        // Only the case that ends at 60/120 has no room left, so it alone must refuse more
        // ammunition.
        EXPECT_EQ(gun->CanTakeAmmo(), c.reserveAfter < 120);
        game->RemoveEntity(gun.get());
    }
}

TEST_F(WeaponTest, ShotgunLoadsShellByShellAndFireEndsTheReload)
{
    auto p = Alive();
    auto shotgun = Give(*p, SHOTGUN);
    Steps(10);
    // Three shells missing: start, middle twice, end; three shells through LoadShell.
    shotgun->SetClip(5);
    // The reserve exceeds the three missing shells, so the full clip ends the reload and 8-3=5
    // must remain.
    shotgun->SetReserve(8);
    record.Clear();
    p->Reload(false);
    ASSERT_TRUE(shotgun->IsReloading());
    int steps = 0;
    // The limit of 1000 steps, 15 s of game time, turns a reload that never ends into a failed
    // check instead of a hang.
    while (shotgun->IsReloading() && steps < 1000)
    {
        Steps(1);
        ++steps;
    }
    EXPECT_EQ(record.CountSounds(59), 3);
    EXPECT_EQ(shotgun->GetClip(), 8);
    EXPECT_EQ(shotgun->GetReserve(), 5);
    // Fire held during a reload: the current shell loads, the reload ends 0.5 s later.
    shotgun->SetClip(2);
    record.Clear();
    p->Reload(false);
    ASSERT_TRUE(shotgun->IsReloading());
    int shells = 0;
    float lastShell = 0;
    steps = 0;
    while (shotgun->IsReloading() && steps < 1000)
    {
        p->ClearInput();
        // Fire is pressed only once the first shell has sounded. The second shell is then already
        // under way and still loads, so the clip goes from 2 to 4 and not to 8.
        if (record.CountSounds(59) > 0)
            p->PressFire();
        Steps(1);
        ++steps;
        // A change in the count marks the step in which a shell went in; the last such time is the
        // start of the 0.5 s measured below.
        if (record.CountSounds(59) != shells)
        {
            shells = record.CountSounds(59);
            lastShell = Now();
        }
    }
    p->ClearInput();
    EXPECT_EQ(shells, 2);
    EXPECT_EQ(shotgun->GetClip(), 4);
    // The tolerance is a little more than one step, because both times are read only between
    // steps.
    EXPECT_NEAR(Now() - lastShell, 0.5f, 0.02f);
    // Firing resumes: the next shot is a shotgun blast.
    record.Clear();
    // Five steps are 0.075 s, far below the shotgun's 1.2 s interval, so holding fire gives
    // exactly one blast.
    Hold(*p, FIRE, 5);
    EXPECT_EQ(record.CountSounds(57), 1);
}

TEST_F(WeaponTest, DroppedWeaponsPickUpRulesAndLifetimes)
{
    auto p = Alive();
    struct CASE
    {
        int type;
        bool empty;
        float lifetime;   // seconds it lies
        bool pickable;    // after the first second
    };
    // An empty gun lies for 3 s instead of 30 and cannot be picked up. The katana can't be picked
    // up either, although it has a round in its clip, and it lies for 10 s.
    for (const CASE& c : {CASE{MACHINE_GUN, false, 30, true}, CASE{SHOTGUN, false, 30, true},
                          CASE{MACHINE_GUN, true, 3, false}, CASE{KATANA, false, 10, false}})
    {
        SCOPED_TRACE(GetWeaponName(c.type) + (c.empty ? " empty" : ""));
        WeaponPtr w = Give(*p, c.type);
        if (c.empty)
        {
            w->SetClip(0);
            w->SetReserve(0);
        }
        p->fireCooldown = 0;
        ASSERT_EQ(p->DropWeapon(true), w);
        EXPECT_FALSE(w->GetOwner());
        EXPECT_FALSE(w->CanBePickedUp());
        EXPECT_FLOAT_EQ(w->GetGroundTimeLeft(), c.lifetime);
        // 60 steps are 0.9 s, still inside the first second in which nobody may take the weapon.
        // The next 13 bring it to about 1.1 s, where the kind and the ammunition decide.
        Steps(int(0.9f / 0.015f));
        EXPECT_FALSE(w->CanBePickedUp());
        Steps(int(0.2f / 0.015f));
        EXPECT_EQ(w->CanBePickedUp(), c.pickable);
        // Fades over its last second, then leaves the game; the server is told once.
        record.Clear();
        // Subtracts the 73 steps already spent. For 30 s that leaves 2000-73=1927; stopping 33
        // steps short of it puts the weapon about half a second before its end, so its alpha
        // should be near 0.5. The 40 steps after that carry it past the end.
        const int lying = int(c.lifetime / 0.015f) - int(1.1f / 0.015f);
        Steps(lying - int(0.5f / 0.015f));
        EXPECT_TRUE(game->IsRegistered(w.get()));
        EXPECT_NEAR(Alpha(*w), 0.5f, 0.05f);
        Steps(int(0.6f / 0.015f));
        EXPECT_FALSE(game->IsRegistered(w.get()));
        EXPECT_EQ(record.CountNotifications("WeaponExpire"), 1);
        // The holder never takes it back meanwhile: he stands elsewhere.
        p->SetPosition(SquareCentre(5, 5, p->height / 2));
    }
}

TEST_F(WeaponTest, ClientKeepsAnExpiredWeaponUntilTheServerSays)
{
    auto p = Alive();
    WeaponPtr w = Give(*p, SHOTGUN);
    p->DropWeapon(true);
    // The role changes after the drop, so that only the weapon's time on the ground runs as on a
    // client.
    game->network->SetRole(ROLE_CLIENT);
    record.Clear();
    Steps(int(30.0f / 0.015f) + 10);
    EXPECT_TRUE(game->IsRegistered(w.get()));
    // With no word from a server the client still lets go in the end: the weapon is there after
    // about 30 s and gone after about 60 s.
    Steps(int(30.0f / 0.015f));
    EXPECT_FALSE(game->IsRegistered(w.get()));
    game->network->SetRole(ROLE_FROM_HOST);
}

TEST_F(WeaponTest, AmmoStatusShowsTheViewedPlayersCurrentWeaponOnly)
{
    auto p = Alive();
    auto other = AddPlayer(SquareCentre(8, 8));
    Steps(2);
    game->SetViewedPlayer(p);
    WeaponPtr gun = p->GetWeapon(MACHINE_GUN);
    gun->SetClip(17);
    // The caption is "^5", the name, "^1", then clip and reserve. "^117/30" is thus the mark "^1"
    // followed by 17/30, not 117 rounds.
    EXPECT_EQ(CWeapon::GetShownAmmoStatus(), "^5Machine Gun ^117/30");
    // Another player's gun and the viewed player's other weapon leave the caption alone.
    other->GetWeapon(MACHINE_GUN)->SetClip(3);
    p->GetWeapon(KATANA)->SetClip(1);
    EXPECT_EQ(CWeapon::GetShownAmmoStatus(), "^5Machine Gun ^117/30");
    p->SelectWeapon(KATANA, false);
    EXPECT_EQ(CWeapon::GetShownAmmoStatus(), "^5Katana ^11/0");
}

TEST_F(WeaponTest, RespawnHandsOutTheKatanaAndTheMachineGun)
{
    auto p = Alive();
    for (int round = 0; round < 2; ++round)
    {
        // The cast checks the concrete class, which GetClassName can't show.
        auto katana = boost::dynamic_pointer_cast<CKatana>(p->GetWeapon(KATANA));
        auto gun = boost::dynamic_pointer_cast<CMachineGun>(p->GetWeapon(MACHINE_GUN));
        ASSERT_TRUE(katana);
        ASSERT_TRUE(gun);
        EXPECT_EQ(p->currentWeapon, MACHINE_GUN);
        EXPECT_TRUE(gun->IsInHands());
        EXPECT_FALSE(katana->IsInHands());
        EXPECT_EQ(gun->GetOwner(), p);
        EXPECT_EQ(katana->GetOwner(), p);
        for (int slot = SHOTGUN; slot < WEAPON_SLOTS; ++slot)
            EXPECT_FALSE(p->GetWeapon(slot)) << slot;
        // Held weapons collide with nothing and never expire.
        EXPECT_FALSE(gun->GetActor()->IsCollisionEnabled());
        // The first round waits 31 s, longer than the 30 s a gun may lie on the ground, to show
        // that a held one has no such limit. The second round multiplies the wait by 0 and skips
        // it.
        Steps(int(31.0f / 0.015f) * (1 - round));
        EXPECT_TRUE(game->IsRegistered(gun.get()));
        p->Kill();
        Steps(int(5.2f / 0.015f));
        ASSERT_TRUE(p->IsAlive());
        // The local pointer still holds the old gun, so a new one can't be created at the same
        // address and the comparison proves that the gun was replaced.
        EXPECT_NE(p->GetWeapon(MACHINE_GUN), gun);
    }
}
