// What the hit-scan guns and the katana deal: shooters and recording dummies at measured
// distances in a flat arena, through the frame.
#include "WeaponTestSupport.h"

#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>

#include <algorithm>
#include <cmath>

namespace
{
// Shots go through real frame steps: a test presses fire on one dummy and reads what reached the
// other from its `hits`, with sounds and decals in `record` and visual effects in `effectLog`.
// Both logs also fill while players settle or switch weapons, so they are cleared just before the
// shots that are counted.
class WeaponDamageTest : public WeaponGameTest
{
protected:
    void SetUp() override
    {
        WeaponGameTest::SetUp();
        TextMap map(12, 12);
        // A wall across square (9, 2): shots along +X from the west end on it.
        map.Put(9, 2, "Big Wall Style 1");
        Arena(map);
    }
    // A shooter and a dummy `distance` apart along +Z, both settled and past protection.
    void Face(float distance, boost::shared_ptr<DamageDummy>& shooter, boost::shared_ptr<DamageDummy>& dummy)
    {
        shooter = Dummy(SquareCentre(5, 2));
        dummy = Dummy(SquareCentre(5, 2) + Ogre::Vector3(0, 0, distance));
        Steps(70);
        // Aimed only after the 70 steps, when the dummy has settled at its final height.
        AimAt(*shooter, dummy->GetPosition());
        shooter->fireCooldown = 0;
        record.Clear();
        effectLog.effects.clear();
    }
    // Sound positions of an event, in order.
    std::vector<Ogre::Vector3> SoundsAt(int event) const
    {
        std::vector<Ogre::Vector3> out;
        for (const auto& s : record.sounds)
            if (s.event == event)
                out.push_back(s.position);
        return out;
    }
};
}

TEST_F(WeaponDamageTest, MachineGunRoundsFromTheRightHandWithinTheSpread)
{
    boost::shared_ptr<DamageDummy> shooter, dummy;
    Face(20, shooter, dummy);
    WeaponPtr gun = shooter->GetCurrentWeapon();
    ASSERT_EQ(gun->GetType(), MACHINE_GUN);
    ASSERT_FALSE(gun->IsDual());
    // One step with the trigger held and seven without make each pass a single round, so five
    // passes must give five hits.
    for (int i = 0; i < 5; ++i)
    {
        AimAt(*shooter, dummy->GetPosition());
        Hold(*shooter, FIRE, 1);
        Hold(*shooter, 0, 7);
    }
    ASSERT_EQ(dummy->hits.size(), 5u);
    for (const auto& hit : dummy->hits)
    {
        EXPECT_EQ(hit.amount, 5);
        EXPECT_EQ(hit.type, DAMAGE_MACHINE_GUN);
        EXPECT_EQ(hit.attacker, shooter.get());
        // The spread is 3 degrees; the extra hundredth only absorbs rounding.
        EXPECT_LE(AngleBetween(hit.direction, shooter->GetAimDirection()), 3.01f);
    }
    // Five rounds of 5 take 25 from 100. One blood effect per round carries the same 5.
    EXPECT_EQ(dummy->health, 75);
    EXPECT_TRUE(shooter->hits.empty());   // never himself
    EXPECT_EQ(effectLog.Count("BloodSplat"), 5);
    for (const auto& e : effectLog.Of("BloodSplat"))
        EXPECT_EQ(e.value, 5);
    EXPECT_EQ(effectLog.Count("MuzzleFlash"), 0);   // the dedicated server shows nothing
    EXPECT_EQ(effectLog.Count("Tracer"), 0);
    EXPECT_EQ(record.CountSounds(31), 5);
    EXPECT_EQ(record.CountNotifications("RewindPlayersForShot"), 0);   // no server
    // Every round left from the right hand.
    Ogre::Vector3 right, left;
    Ogre::Quaternion q;
    shooter->GetBoneWorldTransform("poignet_droite", right, q);
    shooter->GetBoneWorldTransform("poignet_gauche", left, q);
    // The sound is played at the muzzle, so the nearer wrist tells which hand fired.
    for (const Ogre::Vector3& m : SoundsAt(31))
        EXPECT_LT(m.distance(right), m.distance(left));
    EXPECT_EQ(gun->GetClip(), 25);
}

TEST_F(WeaponDamageTest, DualGunsAlternateAndConvergeOnTheAimPoint)
{
    boost::shared_ptr<DamageDummy> shooter, dummy;
    Face(20, shooter, dummy);
    WeaponPtr gun = shooter->GetCurrentWeapon();
    // Taking a second gun's ammunition is what turns the machine gun into a pair; the assertion
    // below depends on it.
    gun->AddAmmo(30, 30);
    ASSERT_TRUE(gun->IsDual());
    const Ogre::Vector3 aimPoint = dummy->GetPosition();
    std::vector<bool> left;
    for (int i = 0; i < 6; ++i)
    {
        AimAt(*shooter, aimPoint);
        // Read before the trigger is pressed, so entry i names the hand that fires shot i. The
        // shots start with the right hand, which is why odd indexes are the left ones in the check
        // of the muzzle positions.
        left.push_back(static_cast<CMachineGun&>(*gun).IsLeftHandNext());
        Hold(*shooter, FIRE, 1);
        Hold(*shooter, 0, 6);
    }
    EXPECT_EQ(left, std::vector<bool>({false, true, false, true, false, true}));
    ASSERT_EQ(dummy->hits.size(), 6u);
    Ogre::Vector3 right, leftWrist;
    Ogre::Quaternion q;
    shooter->GetBoneWorldTransform("poignet_droite", right, q);
    shooter->GetBoneWorldTransform("poignet_gauche", leftWrist, q);
    const auto muzzles = SoundsAt(31);
    ASSERT_EQ(muzzles.size(), 6u);
    for (size_t i = 0; i < muzzles.size(); ++i)
        EXPECT_EQ(muzzles[i].distance(leftWrist) < muzzles[i].distance(right), bool(i % 2)) << i;
    // The correction turns each gun toward the aim point by atan(1.8 / distance), capped at 5.
    const float correction = Ogre::Radian(gun->GetAimCorrection()).valueDegrees();
    EXPECT_NEAR(correction, 5.0f, 1e-3f);   // atan(1.8 / 20) is over the cap
    // At 40 units the angle is atan(1.8 / 40), about 2.58 degrees, below the cap, so here the
    // formula itself is checked. At 5 units it would be nearly 20 degrees and is cut to 5.
    shooter->aimDistance = 40;
    EXPECT_NEAR(Ogre::Radian(gun->GetAimCorrection()).valueDegrees(), Ogre::Radian(std::atan2(1.8f, 40.0f)).valueDegrees(),
                1e-3f);
    shooter->aimDistance = 5;
    EXPECT_NEAR(Ogre::Radian(gun->GetAimCorrection()).valueDegrees(), 5.0f, 1e-3f);
}

TEST_F(WeaponDamageTest, ShotgunSumsItsPellets)
{
    boost::shared_ptr<DamageDummy> shooter, dummy;
    Face(7, shooter, dummy);
    Give(*shooter, SHOTGUN);
    Steps(8);
    AimAt(*shooter, dummy->GetPosition());
    // Cleared after the switch to the shotgun, so that only the shot itself is counted.
    record.Clear();
    effectLog.effects.clear();
    Hold(*shooter, FIRE, 1);
    // The ten pellets of 7 arrive as a single hit of 70, but each still shows its own blood. A
    // victim damaged pellet by pellet would fail here with ten hits.
    ASSERT_EQ(dummy->hits.size(), 1u);
    EXPECT_EQ(dummy->hits[0].amount, 70);
    EXPECT_EQ(dummy->hits[0].type, DAMAGE_SHOTGUN);
    EXPECT_EQ(effectLog.Count("BloodSplat"), 10);
    EXPECT_EQ(record.CountSounds(57), 1);
    EXPECT_EQ(dummy->health, 30);
}

TEST_F(WeaponDamageTest, ShotgunPelletsSplitBetweenTwoVictimsInFirstPelletOrder)
{
    auto shooter = Dummy(SquareCentre(5, 2));
    auto a = Dummy(SquareCentre(5, 2) + Ogre::Vector3(-2.6f, 0, 12));
    auto b = Dummy(SquareCentre(5, 2) + Ogre::Vector3(2.6f, 0, 12));
    // Six shots of up to 70 would kill a dummy; in god mode both stay standing while their hits
    // are still recorded.
    a->SetGodMode(true);
    b->SetGodMode(true);
    Steps(70);
    Give(*shooter, SHOTGUN);
    shooter->SetYaw(0);
    shooter->SetPitch(0);
    Steps(10);
    int split = 0;
    // Where the pellets go varies from shot to shot, so the checks inside hold for any spread, and
    // six shots make it likely that at least one hits both dummies.
    for (int shot = 0; shot < 6; ++shot)
    {
        a->hits.clear();
        b->hits.clear();
        // The pellets leave the muzzle along +Z: the two stand either side of its line.
        shooter->SetPosition(SquareCentre(5, 2, shooter->height / 2));
        // A step has to pass after the move so that the muzzle position read next belongs to the
        // new place.
        Steps(1);
        const Ogre::Vector3 m = shooter->GetCurrentWeapon()->GetMuzzlePosition(false);
        // At 10 units a spread of 10 degrees reaches about 1.76 sideways, while the centres stand
        // 2.6 from the line, so pellets can only strike the inner side of each body.
        a->SetPosition(Ogre::Vector3(m.x - 2.6f, a->height / 2, m.z + 10));
        b->SetPosition(Ogre::Vector3(m.x + 2.6f, b->height / 2, m.z + 10));
        Steps(1);
        // A full clip and no cooldown for each shot, so that neither a reload nor the interval can
        // swallow the key press.
        shooter->GetCurrentWeapon()->SetClip(8);
        shooter->fireCooldown = 0;
        effectLog.effects.clear();
        Hold(*shooter, FIRE, 1);
        ASSERT_LE(a->hits.size(), 1u);
        ASSERT_LE(b->hits.size(), 1u);
        const int total = (a->hits.empty() ? 0 : a->hits[0].amount) + (b->hits.empty() ? 0 : b->hits[0].amount);
        // With 3 pellets in one dummy and 4 in the other the hits are 21 and 28, together 49, and
        // 49 / 7 matches the 7 blood effects. Pellets that miss both add to neither side.
        EXPECT_EQ(total % 7, 0);
        EXPECT_LE(total, 70);
        EXPECT_EQ(total / 7, effectLog.Count("BloodSplat"));
        if (!a->hits.empty() && !b->hits.empty())
        {
            ++split;
            // The victim of the first bloody pellet is damaged first.
            const auto blood = effectLog.Of("BloodSplat");
            const bool aFirst = blood[0].position.distance(a->GetPosition()) < blood[0].position.distance(b->GetPosition());
            EXPECT_EQ(aFirst, a->hits[0].order < b->hits[0].order);
        }
        Hold(*shooter, 0, 90);
    }
    EXPECT_GT(split, 0);
}

TEST_F(WeaponDamageTest, PelletsStayWithinTenDegreesAndMissesEndAThousandUnitsOut)
{
    // Into the open sky: every tracer of a client's view would end 1000 units out; here the
    // decals and impacts tell nothing was hit, and the wall test below tells the rays' spread.
    auto shooter = Dummy(SquareCentre(2, 2));
    Steps(70);
    Give(*shooter, SHOTGUN);
    // Aim at the wall's face across square (9, 2) from the west: pellets leave holes.
    const Ogre::Vector3 wallFace(90.0f, shooter->GetPosition().y, 25.0f);
    AimAt(*shooter, wallFace);
    record.Clear();
    effectLog.effects.clear();
    Hold(*shooter, FIRE, 1);
    const auto impacts = effectLog.Of("BulletImpact");
    // The wall is wide enough at this distance to catch the whole spread, so each of the ten
    // pellets leaves one impact and one bullet hole.
    ASSERT_EQ(impacts.size(), 10u);
    EXPECT_EQ(record.decals.size(), 10u);
    ASSERT_EQ(record.CountSounds(57), 1);
    const Ogre::Vector3 m = record.sounds.back().position;   // the muzzle as it fired
    // Measured from the muzzle and not from the player's centre, because the pellets start there.
    // Half a degree is allowed over the ten.
    for (const auto& e : impacts)
        EXPECT_LE(AngleBetween(e.position - m, shooter->GetAimDirection()), 10.5f);
    for (const auto& d : record.decals)
        EXPECT_EQ(d.type, BULLET_HOLE);
    // Up into the sky nothing is hit: no impact, no decal, no blood.
    shooter->SetPitch(Ogre::Degree(60).valueRadians());
    shooter->fireCooldown = 0;
    record.Clear();
    effectLog.effects.clear();
    // The wait lets the shot's after-effects run out; the single sound counted below shows that
    // the second shot really left, without which the empty logs would prove nothing.
    Steps(90);
    Hold(*shooter, FIRE, 1);
    EXPECT_EQ(record.CountSounds(57), 1);
    EXPECT_EQ(effectLog.Count("BulletImpact"), 0);
    EXPECT_TRUE(record.decals.empty());
}

TEST_F(WeaponDamageTest, TracersEndAtTheHitOrAThousandUnitsOut)
{
    auto shooter = Dummy(SquareCentre(2, 2));
    Steps(70);
    // A client shows tracers: the game is not the dedicated server for the shot.
    game->dedicated = false;
    WeaponPtr gun = shooter->GetCurrentWeapon();
    shooter->SetPitch(Ogre::Degree(60).valueRadians());
    effectLog.effects.clear();
    // Taken before the step in which the gun fires, so the muzzle may have moved a little by then;
    // the tolerance of 1 unit on the length covers that.
    const Ogre::Vector3 m = gun->GetMuzzlePosition(false);
    Hold(*shooter, FIRE, 1);
    // Set back right after the one shot, so the rest of the test and the tear-down run as the
    // dedicated server again.
    game->dedicated = true;
    const auto tracers = effectLog.Of("Tracer");
    ASSERT_EQ(tracers.size(), 1u);
    EXPECT_NEAR(tracers[0].position.distance(m), 1000.0f, 1.0f);
    EXPECT_EQ(tracers[0].value, 25);
}

TEST_F(WeaponDamageTest, BlockedHitsDealNothingAndShowNoBlood)
{
    boost::shared_ptr<DamageDummy> shooter, dummy;
    Face(15, shooter, dummy);
    dummy->SelectWeapon(KATANA, false);
    // Blocking works only toward the front, so the dummy has to face the shooter before the first
    // round.
    AimAt(*dummy, shooter->GetPosition());
    Steps(20);
    for (int type : {MACHINE_GUN, SHOTGUN})
    {
        Give(*shooter, type);
        Steps(8);
        effectLog.effects.clear();
        // Both hold their keys in the same steps, so a round is never fired at a dummy whose guard
        // is down. The loop lasts eight steps because the guns need their own time between shots.
        for (int i = 0; i < 8; ++i)
        {
            AimAt(*shooter, dummy->GetPosition());
            dummy->ClearInput();
            dummy->PressAltFire();
            shooter->ClearInput();
            shooter->PressFire();
            Steps(1);
        }
        shooter->ClearInput();
        dummy->ClearInput();
        EXPECT_GT(record.CountNotifications("PlayerBlocked"), 0) << type;
        EXPECT_TRUE(dummy->hits.empty()) << type;
        EXPECT_EQ(effectLog.Count("BloodSplat"), 0) << type;
        EXPECT_EQ(dummy->health, 100);
    }
}

TEST_F(WeaponDamageTest, KatanaStrikesEachPlayerOncePerSwing)
{
    boost::shared_ptr<DamageDummy> holder, dummy;
    Face(6, holder, dummy);
    // Three strikes of 50 would kill a dummy with 100 health on the second swing.
    dummy->SetGodMode(true);
    holder->SelectWeapon(KATANA, false);
    Steps(10);
    auto katana = boost::dynamic_pointer_cast<CKatana>(holder->GetCurrentWeapon());
    ASSERT_TRUE(katana);
    for (int swing = 1; swing <= 3; ++swing)
    {
        // Each swing starts from the same place, so the distance to the dummy does not drift from
        // one pass to the next.
        holder->SetPosition(SquareCentre(5, 2, holder->height / 2));
        Steps(2);
        AimAt(*holder, dummy->GetPosition());
        Hold(*holder, FIRE, 1);
        EXPECT_TRUE(katana->IsSwinging());
        // Nine steps in, the swing is still running and has gathered several samples. The 32 steps
        // that follow bring it to 41, about 0.6 s, by when it must be over.
        Hold(*holder, 0, 8);
        // The holder's per-frame sync lays the trail along the samples.
        holder->SyncFromPhysics();
        EXPECT_EQ(katana->GetTrailCoordinates().size(), katana->GetTrailSamples().size());
        EXPECT_GE(katana->GetTrailCoordinates().size(), 3u);
        Hold(*holder, 0, 32);
        EXPECT_FALSE(katana->IsSwinging());
        // The blade is tested along its path over many steps, yet the number of hits grows by just
        // one per swing, so a player already struck is remembered until the swing ends.
        ASSERT_EQ(int(dummy->hits.size()), swing);
        EXPECT_EQ(dummy->hits.back().amount, 50);
        EXPECT_EQ(dummy->hits.back().type, DAMAGE_KATANA);
        // 30 steps are 0.45 s, more than the trail's 0.2 s fade, so the samples are gone by the
        // check after the loop.
        Hold(*holder, 0, 30);
    }
    EXPECT_TRUE(holder->hits.empty());
    EXPECT_EQ(record.CountSounds(18), 3);
    EXPECT_EQ(record.CountSounds(17), 3);
    EXPECT_EQ(effectLog.Count("BloodSplat"), 3);
    // The trail fades 0.2 s after the swing and is emptied.
    EXPECT_TRUE(katana->GetTrailSamples().empty());
    // The swing's blur went with the swing.
    Ogre::Entity* blade = katana->GetOgreEntity();
    // The second sub-entity is the blur, so a mesh with fewer parts has to stop the test before
    // index 1 is used.
    ASSERT_TRUE(blade && blade->getNumSubEntities() > 1);
    EXPECT_FALSE(blade->getSubEntity(1)->isVisible());
    // Held weapons are drawn opaque; the blur stays see-through.
    for (Ogre::Technique* technique : blade->getSubEntity(1)->getMaterial()->getTechniques())
        if (technique->getSchemeName() == Ogre::MaterialManager::DEFAULT_SCHEME_NAME)
            for (Ogre::Pass* pass : technique->getPasses())
            {
                EXPECT_TRUE(pass->isTransparent()) << technique->getName();
                EXPECT_FALSE(pass->getDepthWriteEnabled()) << technique->getName();
            }
}

// Calls SweepHit directly with hand-made blade positions, so that the geometry is tested without
// the timing of a swing.
TEST_F(WeaponDamageTest, KatanaSweepsThatSweepNothingTestNothing)
{
    boost::shared_ptr<DamageDummy> holder, dummy;
    Face(3, holder, dummy);
    holder->SelectWeapon(KATANA, false);
    auto katana = boost::dynamic_pointer_cast<CKatana>(holder->GetCurrentWeapon());
    ASSERT_TRUE(katana);
    const Ogre::Vector3 c = dummy->GetPosition();
    struct CASE
    {
        CKatana::SAMPLE a, b;
        bool hits;
    };
    const Ogre::Vector3 up(0, 3, 0), side(3, 0, 0);
    // A sample holds the two ends of the blade. In the second case the upper end goes from 3 to
    // 4.5 above the centre and the lower from 3 to 1.5 below it, a slide of 1.5 along the blade
    // that covers no area. The third moves the blade 6 units sideways through the dummy.
    for (const CASE& k : {CASE{{c + up, c - up}, {c + up, c - up}, false},                   // no movement
                          CASE{{c + up, c - up}, {c + up * 1.5f, c - up * 0.5f}, false},     // along the blade
                          CASE{{c - side + up, c - side - up}, {c + side + up, c + side - up}, true}})
    {
        katana->SweepHit(k.a, k.b);
        // In the first two cases the blade passes right through the dummy's centre and still must
        // not hit: the hit comes from the area swept between two samples, not from the blade's
        // position.
        EXPECT_EQ(dummy->hits.size(), k.hits ? 1u : 0u);
        dummy->hits.clear();
    }
}
