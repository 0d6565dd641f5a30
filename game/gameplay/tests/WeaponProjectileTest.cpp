// Projectiles and the weapons that fire and throw them: radius damage, the shock combo chain,
// the cocktail's fuse, the coco flash, lifetimes, rewinds, snapshots and flights through the frame.
#include "WeaponTestSupport.h"

#include "gameplay/Projectile.h"

#include <OgreEntity.h>

#include <cmath>

namespace
{
// Checks blast damage, fuses, bounces, rewinds and snapshots by placing or firing projectiles in a
// small arena, running the frame and comparing the dummies' hits and the recorded sounds, effects
// and notices with worked-out values. Float puts a still projectile into the game, and Detonate
// takes effect in the next step, so tests step before they read results. Players are given time to
// settle before anything is aimed at them. Logs keep growing within a test and are cleared just
// before a measured action. Expected times are counted in steps, so kStep has to equal the length
// of one frame step. The last fixture plays a seeded barrage twice and compares the transcripts.
const float kStep = 0.015f;

// Gives each test the same arena with one blocking wall and one no-walk column. Squares are 10
// units wide, which is why square 6 starts at x = 60, and tests pick their rows to meet or avoid
// these two obstacles.
class WeaponProjectileTest : public WeaponGameTest
{
protected:
    void SetUp() override
    {
        WeaponGameTest::SetUp();
        TextMap map(12, 12);
        // A wall across square (6, 6), a no-walk column on square (6, 10).
        map.Put(6, 6, "Big Wall Style 1");
        map.Put(6, 10, "No Walk");
        Arena(map);
    }
    // A projectile floating at the point, gravity off, registered.
    template <class T>
    boost::shared_ptr<T> Float(T* projectile, const Ogre::Vector3& at)
    {
        // Takes a newly made projectile and hands it to the game, so callers keep the returned
        // pointer and never delete the raw one. A test that wants it to fly sets the velocity
        // afterwards.
        projectile->SetPosition(at);
        projectile->SetLinearVelocity(Ogre::Vector3::ZERO);
        // Without this the projectile would sink during the steps before it is used, and the
        // distances worked out from its position would be off.
        if (projectile->GetActor())
            projectile->GetActor()->SetGravityEnabled(false);
        return boost::static_pointer_cast<T>(game->AddEntity(projectile));
    }
    // Steps until the projectile leaves the game; the steps taken (-1: it stayed).
    int StepsUntilGone(CEntity* entity, int limit)
    {
        // The count starts at 1, so 1 means it went in the very next step. The entity is only
        // looked up here, and the caller's shared pointer keeps it alive after it leaves the game.
        for (int i = 1; i <= limit; ++i)
        {
            Steps(1);
            if (!game->IsRegistered(entity))
                return i;
        }
        return -1;
    }
    boost::shared_ptr<DamageDummy> Settled(const Ogre::Vector3& feet)
    {
        auto d = Dummy(feet);
        // 70 steps are 1.05 s. The whole game runs on meanwhile, so a projectile already in flight
        // ages by the same time.
        Steps(70);
        return d;
    }
};

// A projectile whose explosion is only recorded.
struct QuietProjectile : public CProjectile
{
    QuietProjectile(float lifetime, float hitRadius) : CProjectile(boost::weak_ptr<CPlayer>(), 20, lifetime, hitRadius)
    {
        phys::ShapeDesc sphere;
        sphere.type = phys::SHAPE_SPHERE;
        sphere.radius = 0.5f;
        CreateFlightActor(sphere, 1.0f, false);
    }
    // Deals no damage and leaves the game alone: removing the projectile after it explodes is up
    // to the frame, which the lifetime test shows.
    void Explode() override { ++explosions; }
    int explosions = 0;
};
}

TEST_F(WeaponProjectileTest, RadiusDamageFallsOffWithDistanceAndPushes)
{
    // R 20, max 100: the centre takes 100, d 5 takes 75, d = R nothing and no push.
    struct CASE
    {
        float distance;
        int damage;
    };
    // Damage falls in a straight line, 100 * (1 - d / 20): at 5 units 100 * 0.75 = 75, at 10 units
    // 50, and at 20 nothing.
    for (const CASE& c : {CASE{0, 100}, CASE{5, 75}, CASE{10, 50}, CASE{20, 0}})
    {
        SCOPED_TRACE(c.distance);
        auto v = Settled(SquareCentre(2, 2));
        // Keeps the player alive through the full 100 while its hits are still recorded.
        v->SetGodMode(true);
        // The distance is measured from the player's position after settling, not from the point
        // where it was put down.
        const Ogre::Vector3 centre = v->GetPosition() + Ogre::Vector3(c.distance, 0, 0);
        auto rocket = Float(new CRocketProjectile(5, 1, boost::weak_ptr<CPlayer>()), centre);
        rocket->Detonate();
        // Detonate has not pushed anyone yet, so this is the speed before the blast.
        const Ogre::Vector3 before = v->velocity;
        EXPECT_EQ(StepsUntilGone(rocket.get(), 3), 1);
        if (c.damage > 0)
        {
            ASSERT_EQ(v->hits.size(), 1u);
            // A rocket inside the capsule is pushed out of it a little by the step.
            EXPECT_NEAR(v->hits[0].amount, c.damage, c.distance == 0 ? 3 : 0);
            EXPECT_EQ(v->hits[0].type, DAMAGE_ROCKET_LAUNCHER);
        }
        else
        {
            EXPECT_TRUE(v->hits.empty());
            // The tolerance leaves room for what an ordinary step does to the velocity.
            EXPECT_TRUE(v->velocity.positionEquals(before, 1.0f));
        }
        // A player left behind would stand in the next case's blast.
        game->RemoveEntity(v.get());
        Steps(1);
    }
    // One blast sound for each of the four cases, including the one that hurt nobody.
    EXPECT_EQ(record.CountSounds(47), 4);
}

TEST_F(WeaponProjectileTest, SurvivorsGetTheFullPushTheDeadOnlyAPush)
{
    auto survivor = Settled(SquareCentre(2, 2));
    survivor->SetGodMode(true);
    auto dead = Settled(SquareCentre(2, 4));
    dead->Kill();
    Steps(20);
    // Clears what dying itself may have recorded, so that a hit found later can come only from the
    // blast.
    dead->hits.clear();
    // The midpoint puts both players at the same distance, so only being dead can make the
    // difference.
    const Ogre::Vector3 centre = (survivor->GetPosition() + dead->GetPosition()) / 2;
    auto rocket = Float(new CRocketProjectile(5, 1, boost::weak_ptr<CPlayer>()), centre);
    rocket->Detonate();
    Steps(1);
    EXPECT_EQ(survivor->hits.size(), 1u);
    EXPECT_TRUE(dead->hits.empty());
    // The survivor was pushed away from the centre by the full force.
    const Ogre::Vector3 away = (survivor->GetPosition() - centre).normalisedCopy();
    // The dot product keeps only the speed along the line away from the blast, so falling or
    // sliding sideways does not count.
    EXPECT_GT(survivor->velocity.dotProduct(away), 5.0f);
}

TEST_F(WeaponProjectileTest, NobodyBehindAWallAndAtMostTenPlayers)
{
    // A blast on one side of square 6 and a player 13 units away on the other: in the open and
    // behind the no-walk column it hurts (the column only stops walking), behind the wall not.
    struct CASE
    {
        const char* what;
        int row;
        bool hurt;
    };
    for (const CASE& c : {CASE{"open", 3, true}, CASE{"wall", 6, false}, CASE{"no-walk column", 10, true}})
    {
        SCOPED_TRACE(c.what);
        // Square 7 has its centre at x = 75, so the player stands at 72 and the blast at 59, just
        // short of the square's near face at 60. Whatever fills square 6 lies between them.
        auto player = Settled(SquareCentre(7, c.row) + Ogre::Vector3(-3, 0, 0));
        player->SetGodMode(true);
        const Ogre::Vector3 centre = player->GetPosition() - Ogre::Vector3(13, 0, 0);
        auto rocket = Float(new CRocketProjectile(5, 1, boost::weak_ptr<CPlayer>()), centre);
        rocket->Detonate();
        Steps(1);
        if (c.hurt)
        {
            ASSERT_EQ(player->hits.size(), 1u);
            // 13 units away gives 100 * (1 - 13 / 20) = 35, the same in the open and through the
            // column.
            EXPECT_EQ(player->hits[0].amount, 35);
        }
        else
        {
            EXPECT_TRUE(player->hits.empty());
        }
        game->RemoveEntity(player.get());
        Steps(1);
    }
    // Twelve players around the centre: at most ten are found.
    std::vector<boost::shared_ptr<DamageDummy>> crowd;
    for (int i = 0; i < 12; ++i)
    {
        const float a = Ogre::Math::TWO_PI * i / 12;
        // The twelve stand 30 degrees apart on a circle of radius 7, all well inside the blast's
        // reach of 20, so the limit on players decides and not the distance.
        crowd.push_back(Dummy(SquareCentre(2, 2) + Ogre::Vector3(7 * std::cos(a), 0, 7 * std::sin(a))));
        crowd.back()->SetGodMode(true);
    }
    Steps(70);
    auto second = Float(new CRocketProjectile(5, 1, boost::weak_ptr<CPlayer>()),
                        SquareCentre(2, 2, crowd[0]->GetPosition().y));
    second->Detonate();
    Steps(1);
    int hurt = 0;
    for (const auto& p : crowd)
    {
        // Nobody may be hit twice by one blast, even if the search finds the same player more than
        // once.
        EXPECT_LE(p->hits.size(), 1u);
        hurt += int(p->hits.size());
    }
    // Without this the upper limit would also hold for a blast that hit nobody.
    EXPECT_GT(hurt, 0);
    EXPECT_LE(hurt, 10);
}

TEST_F(WeaponProjectileTest, ShockBeamDamagesMarksWallsAndReachesAHundredUnits)
{
    auto shooter = Settled(SquareCentre(2, 2));
    auto victim = Settled(SquareCentre(2, 4));
    Give(*shooter, SHOCK_RIFLE);
    Steps(10);
    struct CASE
    {
        const char* what;
        Ogre::Vector3 target;
        int kind;
    };
    const float y = shooter->GetPosition().y;
    // The kind sent with the beam is 2 for a player, 1 for a wall and 0 for neither. The sky
    // target is moved 1 unit sideways so that the aim is not straight up.
    for (const CASE& c : {CASE{"player", victim->GetPosition(), 2}, CASE{"wall", SquareCentre(6, 6, y), 1},
                          CASE{"sky", shooter->GetPosition() + Ogre::Vector3(0, 100, 1), 0}})
    {
        SCOPED_TRACE(c.what);
        AimAt(*shooter, c.target);
        shooter->GetCurrentWeapon()->SetClip(1);
        // Refilling the clip and clearing the cooldown let each case fire in its single step,
        // whatever the case before it used up.
        shooter->fireCooldown = 0;
        notifyLog.notices.clear();
        effectLog.effects.clear();
        record.Clear();
        Hold(*shooter, FIRE, 1);
        const auto beams = notifyLog.Of("ShockBeamFired");
        ASSERT_EQ(beams.size(), 1u);
        EXPECT_EQ(beams[0].value, c.kind);
        EXPECT_EQ(record.CountSounds(54), 1);
        const auto laser = effectLog.Of("LaserBeam");
        ASSERT_EQ(laser.size(), 1u);
        if (c.kind == 0)
        {
            // The effect sits at the beam's far end and the first sound at the shot, so their
            // distance is the beam's length.
            EXPECT_NEAR(laser[0].position.distance(record.sounds[0].position), 100.0f, 0.1f);
            EXPECT_TRUE(record.decals.empty());
        }
        if (c.kind == 1)
        {
            ASSERT_EQ(record.decals.size(), 1u);
            EXPECT_EQ(record.decals[0].type, LASER_IMPACT);
            EXPECT_FLOAT_EQ(record.decals[0].lifetime, 2.0f);
        }
        Steps(70);
    }
    // Checked after the loop on purpose: one hit in all shows that the wall and sky shots did not
    // touch the player.
    ASSERT_EQ(victim->hits.size(), 1u);
    EXPECT_EQ(victim->hits[0].amount, 40);
    EXPECT_EQ(victim->hits[0].type, DAMAGE_SHOCK_RIFLE);
}

TEST_F(WeaponProjectileTest, ShockBallHitsForThirtyFiveAndPopsOnWalls)
{
    auto shooter = Settled(SquareCentre(2, 2));
    auto victim = Settled(SquareCentre(2, 5));
    Give(*shooter, SHOCK_RIFLE);
    Steps(10);
    AimAt(*shooter, victim->GetPosition());
    notifyLog.notices.clear();
    Hold(*shooter, ALT_FIRE, 1);
    EXPECT_EQ(notifyLog.Of("Projectile").size(), 1u);
    // Keys are released and the ball gets 120 steps, 1.8 s, to reach the player three squares
    // away.
    Hold(*shooter, 0, 120);
    ASSERT_EQ(victim->hits.size(), 1u);
    EXPECT_EQ(victim->hits[0].amount, 35);
    EXPECT_EQ(victim->hits[0].type, DAMAGE_SHOCK_BALL);
    // A plain ball on the wall only pops.
    record.Clear();
    effectLog.effects.clear();
    AimAt(*shooter, SquareCentre(6, 6, shooter->GetPosition().y));
    shooter->GetCurrentWeapon()->SetClip(1);
    shooter->fireCooldown = 0;
    Hold(*shooter, ALT_FIRE, 1);
    Hold(*shooter, 0, 200);
    // Event 52 is the pop and 53 the blast of the combo, so a ball that only pops plays the first
    // and never the second.
    EXPECT_EQ(record.CountSounds(52), 1);
    EXPECT_EQ(record.CountSounds(53), 0);
    EXPECT_EQ(effectLog.Count("ShockExplosion"), 0);
    ASSERT_EQ(record.decals.size(), 1u);
    EXPECT_EQ(record.decals[0].type, BALL_IMPACT);
}

TEST_F(WeaponProjectileTest, BeamSetsOffTheComboChainOneStepAtATime)
{
    auto shooter = Settled(SquareCentre(1, 2));
    Give(*shooter, SHOCK_RIFLE);
    Steps(10);
    const float y = shooter->GetPosition().y + 6;
    std::vector<boost::shared_ptr<CShockProjectile>> balls;
    // The balls are 15 units apart, so each blast of radius 20 reaches its neighbour but not the
    // ball after it, 30 away. The chain therefore has to pass through the middle ball.
    for (int i = 0; i < 3; ++i)
        balls.push_back(Float(new CShockProjectile(boost::weak_ptr<CPlayer>()), SquareCentre(3, 2, y) + Ogre::Vector3(15.0f * i, 0, 0)));
    // Seven rows from the balls, 70 units, so their blasts cannot set it off before the second
    // beam does.
    auto rocket = Float(new CRocketProjectile(5, 1, boost::weak_ptr<CPlayer>()), SquareCentre(3, 9, y));
    Steps(2);
    AimMuzzleAt(*shooter, balls[0]->GetPosition());
    notifyLog.notices.clear();
    record.Clear();
    Hold(*shooter, FIRE, 1);
    // Read after the firing step, so the first ball is expected one step later and not at the same
    // time.
    const float fired = Now();
    EXPECT_TRUE(balls[0]->IsCombo());
    Steps(5);
    const auto explosions = notifyLog.Of("ProjectileExploded");
    ASSERT_EQ(explosions.size(), 3u);
    // Ball i explodes i + 1 steps after the shot: 0.015, 0.030 and 0.045 s. Half a step of
    // tolerance is too little for two balls to go off in the same step.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(explosions[i].time - fired, kStep * (i + 1), kStep / 2) << i;
    EXPECT_EQ(record.CountSounds(53), 3);
    EXPECT_EQ(effectLog.Count("ShockExplosion"), 3);
    // The beam on a rocket sets it off too, and marks nothing.
    shooter->GetCurrentWeapon()->SetClip(1);
    AimMuzzleAt(*shooter, rocket->GetPosition());
    shooter->fireCooldown = 0;
    record.Clear();
    Hold(*shooter, FIRE, 1);
    // The notices were not cleared since the first beam, so the latest one is read. A rocket
    // counts as neither wall nor player, hence kind 0.
    EXPECT_EQ(notifyLog.Of("ShockBeamFired").back().value, 0);
    Steps(2);
    EXPECT_FALSE(game->IsRegistered(rocket.get()));
    EXPECT_EQ(record.CountSounds(47), 1);
    EXPECT_TRUE(record.decals.empty());
}

TEST_F(WeaponProjectileTest, CombosExplodeWithTwoHundredAtMost)
{
    auto v = Settled(SquareCentre(3, 3));
    v->SetGodMode(true);
    auto ball = Float(new CShockProjectile(boost::weak_ptr<CPlayer>()), v->GetPosition() + Ogre::Vector3(5, 0, 0));
    ball->Detonate();
    Steps(1);
    ASSERT_EQ(v->hits.size(), 1u);
    // The same falloff as a rocket's with 200 as its maximum: 200 * (1 - 5 / 20) = 150.
    EXPECT_EQ(v->hits[0].amount, 150);
    EXPECT_EQ(v->hits[0].type, DAMAGE_SHOCK_COMBO);
}

TEST_F(WeaponProjectileTest, CocktailFuseTimeline)
{
    struct CASE
    {
        float throwAt;        // seconds after lighting; < 0 never thrown
        float releasedAt;     // seconds after lighting
        float fuseLeft;
    };
    // The release comes 0.44 s after the throw is pressed: 2.0 + 0.44 = 2.44, which leaves 5 -
    // 2.44 = 2.56 s of fuse. Never thrown, the cocktail leaves the hand when the 5 s are up, with
    // nothing left.
    for (const CASE& c : {CASE{2.0f, 2.44f, 2.56f}, CASE{-1, 5.0f, 0.0f}})
    {
        SCOPED_TRACE(c.throwAt);
        auto p = Settled(SquareCentre(2, 2));
        auto cocktail = boost::dynamic_pointer_cast<CCocktailWeapon>(Give(*p, BANANA_COCKTAIL));
        ASSERT_TRUE(cocktail);
        p->SetPitch(Ogre::Degree(20).valueRadians());
        Steps(10);
        notifyLog.notices.clear();
        Hold(*p, FIRE, 1);
        ASSERT_TRUE(cocktail->IsFuseLit());
        EXPECT_TRUE(p->oneShotAnimations.count("lightcocktail"));
        // The fuse was lit during the step that just ran, so its time starts one step back.
        const float lit = Now() - kStep;
        EXPECT_FALSE(p->DropWeapon(false));   // a lit cocktail stays in hand unless forced
        boost::shared_ptr<CCocktailProjectile> thrown;
        float explodedAt = -1, releasedAt = -1;
        // At most 533 steps, so a fuse that never ends fails the checks below instead of hanging
        // the test.
        for (int i = 0; i < int(8.0f / kStep) && explodedAt < 0; ++i)
        {
            // Keys are cleared before every step, which makes the throw a press of a single step.
            p->ClearInput();
            // A soft throw: it bounces until its fuse ends.
            if (c.throwAt >= 0 && std::fabs(Now() - lit - c.throwAt) < kStep / 2)
                p->PressAltFire();
            Steps(1);
            // Runs only for the first projectile notice. In the case without a throw that notice
            // comes at the end of the fuse, so both cases pass through here.
            if (!thrown && !notifyLog.Of("Projectile").empty())
            {
                releasedAt = Now() - lit;
                for (const auto& e : game->GetEntities())
                    if (auto proj = boost::dynamic_pointer_cast<CCocktailProjectile>(e.second))
                        thrown = proj;
                ASSERT_TRUE(thrown);
                EXPECT_NEAR(thrown->GetLifetime(), c.fuseLeft, kStep * 1.5f);
                EXPECT_FALSE(thrown->explodeOnImpact);
            }
            if (!notifyLog.Of("ProjectileExploded").empty())
                explodedAt = Now() - lit;
        }
        EXPECT_NEAR(releasedAt, c.releasedAt, kStep * 1.5f);
        // The fuse ends in the step after 5 s; a cocktail released with none left explodes at
        // its first update.
        EXPECT_NEAR(explodedAt, 5.0f, kStep * 2);
        EXPECT_FALSE(cocktail->IsFuseLit());
        // The cocktail is spent in both cases, thrown or not.
        EXPECT_EQ(cocktail->GetClip() + cocktail->GetReserve(), 3);   // one of four spent
        game->RemoveEntity(p.get());
        Steps(2);
    }
}

TEST_F(WeaponProjectileTest, HardThrowsBurstSoftThrowsBounce)
{
    auto p = Settled(SquareCentre(2, 2));
    // Fire throws hard and the projectile bursts on impact, alternate fire throws softly and it
    // bounces.
    for (unsigned keys : {unsigned(FIRE), unsigned(ALT_FIRE)})
    {
        auto flash = boost::dynamic_pointer_cast<CCocoFlashWeapon>(Give(*p, COCO_FLASH));
        notifyLog.notices.clear();
        Hold(*p, keys, 1);
        EXPECT_TRUE(flash->IsThrowPending());
        // Pressing only starts the throw, and the projectile appears later, so 33 steps run before
        // it is searched for.
        Hold(*p, 0, int(0.5f / kStep));
        boost::shared_ptr<CCocoFlashProjectile> thrown;
        for (const auto& e : game->GetEntities())
            if (auto proj = boost::dynamic_pointer_cast<CCocoFlashProjectile>(e.second))
                thrown = proj;
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->explodeOnImpact, keys == FIRE);
        // The last coco flash leaves the slots.
        EXPECT_FALSE(p->GetWeapon(COCO_FLASH));
        // Taken out before it can explode, and so that the next pass cannot find this one in place
        // of its own.
        game->RemoveEntity(thrown.get());
        Steps(1);
    }
}

TEST_F(WeaponProjectileTest, ThrownProjectilesBounceOffPlayersInTheirFirstHalfSecond)
{
    auto v = Settled(SquareCentre(3, 3));
    v->SetGodMode(true);
    for (float age : {0.2f, 0.7f})
    {
        SCOPED_TRACE(age);
        auto cocktail = Float(new CCocktailProjectile(5.0f, 1.0f, boost::weak_ptr<CPlayer>()),
                              v->GetPosition() + Ogre::Vector3(-12, 0, 0));
        // Let it age in the air, then throw it at the player.
        Steps(int(age / kStep) - int(0.2f / kStep));
        // It has floated for 13 - 13 = 0 steps at age 0.2 and for 46 - 13 = 33 steps, 0.495 s, at
        // age 0.7. The flight to the player at 0.6 units a step then brings the older one past
        // half a second before it touches.
        cocktail->SetPosition(v->GetPosition() + Ogre::Vector3(-5, 0, 0));
        cocktail->SetLinearVelocity(Ogre::Vector3(40, 0, 0));
        v->hits.clear();
        // 20 steps are 0.3 s, so the young cocktail is still inside its first half second when the
        // watch ends.
        const int gone = StepsUntilGone(cocktail.get(), 20);
        if (age < 0.5f)
        {
            EXPECT_EQ(gone, -1);
            game->RemoveEntity(cocktail.get());
        }
        else
        {
            EXPECT_GT(gone, 0);
            EXPECT_EQ(v->hits.size(), 1u);
        }
        Steps(2);
    }
}

TEST_F(WeaponProjectileTest, DroppedCocktailsLitAndUnlit)
{
    auto p = Settled(SquareCentre(2, 2));
    // Unlit: dropped as a weapon.
    auto unlit = Give(*p, BANANA_COCKTAIL);
    // A forced drop of an unlit cocktail hands back the same weapon, which stays in the game to be
    // picked up.
    ASSERT_EQ(p->DropWeapon(true), unlit);
    EXPECT_TRUE(game->IsRegistered(unlit.get()));
    EXPECT_TRUE(notifyLog.Of("Projectile").empty());
    // Lit: a live bomb, the weapon gone, clients told the dropped weapon is gone.
    auto lit = Give(*p, BANANA_COCKTAIL);
    Hold(*p, FIRE, 1);
    ASSERT_TRUE(lit->IsFuseLit());
    notifyLog.notices.clear();
    p->DropWeapon(true);
    Steps(1);
    EXPECT_FALSE(game->IsRegistered(lit.get()));
    // The drop is announced first and the weapon then expired, so clients do not keep a weapon
    // lying where the bomb is.
    EXPECT_EQ(notifyLog.Of("DroppedWeapon").size(), 1u);
    EXPECT_EQ(notifyLog.Of("WeaponExpire").size(), 1u);
    ASSERT_EQ(notifyLog.Of("Projectile").size(), 1u);
    EXPECT_EQ(notifyLog.Of("Projectile")[0].value, PROJECTILE_COCKTAIL);
    boost::shared_ptr<CCocktailProjectile> bomb;
    for (const auto& e : game->GetEntities())
        if (auto proj = boost::dynamic_pointer_cast<CCocktailProjectile>(e.second))
            bomb = proj;
    ASSERT_TRUE(bomb);
    EXPECT_FALSE(bomb->explodeOnImpact);
    // The fuse keeps running through the drop: one step in the hand and one after it make 5 - 0.03
    // = 4.97 s.
    EXPECT_NEAR(bomb->GetLifetime(), 5.0f - 2 * kStep, kStep * 1.5f);
}

TEST_F(WeaponProjectileTest, ClientReleasesMakeNoProjectile)
{
    auto p = Settled(SquareCentre(2, 2));
    auto cocktail = boost::dynamic_pointer_cast<CCocktailWeapon>(Give(*p, BANANA_COCKTAIL));
    // Changed only after the cocktail is given, so that everything from lighting to release runs
    // as on a client.
    game->network->SetRole(ROLE_CLIENT);
    Hold(*p, FIRE, 1);
    p->fireCooldown = 0;
    // The first press lights the fuse and the second starts the throw. The cooldown is cleared in
    // between so that the second one counts.
    Hold(*p, FIRE, 1);
    ASSERT_TRUE(cocktail->IsThrowPending());
    notifyLog.notices.clear();
    Hold(*p, 0, int(0.5f / kStep));
    game->network->SetRole(ROLE_FROM_HOST);
    EXPECT_TRUE(notifyLog.Of("Projectile").empty());
    // The client still spends its cocktail and hides the model, so its hand looks right before the
    // server's projectile arrives.
    EXPECT_EQ(cocktail->GetClip(), 0);
    EXPECT_FALSE(cocktail->GetOgreEntity()->getVisible());
    // The sync bits round-trip.
    for (int bits : {0, 1, 3, 1, 0})
    {
        cocktail->SetSyncState(bits);
        EXPECT_EQ(cocktail->GetSyncState(), bits) << bits;
    }
}

TEST_F(WeaponProjectileTest, CocoFlashBlindsByFacing)
{
    struct CASE
    {
        const char* what;
        Ogre::Vector3 feet;
        bool facing;
        float strength;   // of m
    };
    const Ogre::Vector3 centre = SquareCentre(3, 6, 4);
    for (const CASE& c : {CASE{"facing", SquareCentre(3, 3), true, 1.0f}, CASE{"away", SquareCentre(3, 3), false, 0.5f},
                          CASE{"behind the wall", SquareCentre(8, 6), true, 0.0f}})
    {
        SCOPED_TRACE(c.what);
        auto v = Settled(c.feet);
        // Twice the player's position minus the centre is the centre mirrored through the player,
        // so aiming there looks straight away from the flash.
        AimAt(*v, c.facing ? centre : 2 * v->GetPosition() - centre);
        // Full strength at the centre, fading to 0 at 50 units: 30 units away leaves (50 - 30) /
        // 50 = 0.4.
        const float m = (50 - v->GetPosition().distance(centre)) / 50;
        // Cleared so that a running timer after the step can only come from this flash.
        v->flashTimer.repeatsLeft = 0;
        auto flash = Float(new CCocoFlashProjectile(boost::weak_ptr<CPlayer>()), centre);
        flash->Detonate();
        Steps(1);
        // A weaker flash starts its timer part of the way through, so the strength is the share of
        // the interval that is left. A timer that is not running means no flash.
        const float strength = v->flashTimer.repeatsLeft ? 1.0f - v->flashTimer.elapsed / v->flashTimer.interval : 0.0f;
        const float c_ = v->GetAimDirection().dotProduct((v->GetPosition() - centre).normalisedCopy());
        // c_ is -1 when looking at the flash and 1 when looking away, which gives (3 + 1) / 4 = 1
        // and (3 - 1) / 4 = 0.5 of m.
        const float expected = c.strength > 0 ? (3 - c_) * 0.25f * m : 0.0f;
        EXPECT_NEAR(strength, expected, 0.02f);
        EXPECT_NEAR(strength, c.strength * m, 0.05f);
        game->RemoveEntity(v.get());
        Steps(1);
    }
}

TEST_F(WeaponProjectileTest, LifetimeEndsInAnExplosionOnTheAuthoritativeSideOnly)
{
    // A step's lifetime reaches exactly 0 in the first step and explodes in the next.
    auto zero = Float(new QuietProjectile(kStep, 1.0f), SquareCentre(3, 3, 5));
    Steps(1);
    EXPECT_TRUE(game->IsRegistered(zero.get()));
    // The exact comparison holds because the lifetime and the step are the same float, so taking
    // one from the other leaves 0 with no rounding.
    EXPECT_EQ(zero->GetLifetime(), 0.0f);
    Steps(1);
    EXPECT_FALSE(game->IsRegistered(zero.get()));
    EXPECT_EQ(zero->explosions, 1);
    game->network->SetRole(ROLE_CLIENT);
    auto client = Float(new QuietProjectile(0.0f, 1.0f), SquareCentre(3, 3, 5));
    Steps(100);
    EXPECT_TRUE(game->IsRegistered(client.get()));
    EXPECT_EQ(client->explosions, 0);
    // On a client the lifetime just runs on below zero: 100 steps bring it to about -1.5 while the
    // projectile waits for the server.
    EXPECT_LT(client->GetLifetime(), -1.0f);
    game->network->SetRole(ROLE_FROM_HOST);
}

TEST_F(WeaponProjectileTest, RewindPicksTheHistoryEntryByTheStepWalk)
{
    // The role only has to be the server's while the projectile is made. The history it gets then
    // stays after the role is set back.
    game->network->SetRole(ROLE_SERVER);
    auto p = Float(new QuietProjectile(100.0f, 1.0f), SquareCentre(3, 3, 5));
    game->network->SetRole(ROLE_FROM_HOST);
    EXPECT_EQ(p->GetHistoryLength(), 66);
    // An empty history: the current position.
    EXPECT_TRUE(p->GetRewoundPosition(20).positionEquals(p->GetPosition()));
    // Moving 1 unit a step along X from x0: entry k is x0 + 9 - k after 10 steps.
    const Ogre::Vector3 start = p->GetPosition();
    for (int i = 0; i < 10; ++i)
    {
        // Placed before the step, which records it. The newest entry comes first, so entry 0 is x0
        // + 9 and entry 9 is x0.
        p->SetPosition(start + Ogre::Vector3(float(i), 0, 0));
        Steps(1);
    }
    struct CASE
    {
        int ms, entry;
    };
    // Entry k covers times up to 16k + 15 ms, so the changes fall after 15, 31 and 47. A time
    // older than the whole history takes the oldest entry, 9.
    for (const CASE& c : {CASE{1, 0}, CASE{15, 0}, CASE{16, 1}, CASE{31, 1}, CASE{32, 2}, CASE{47, 2}, CASE{48, 3},
                          CASE{10000, 9}})
    {
        const Ogre::Vector3 at = p->GetRewoundPosition(c.ms);
        EXPECT_NEAR(at.x - start.x, 9.0f - c.entry, 1e-3f) << c.ms;
    }
    p->RewindHitShape(32);
    // 32 ms is entry 2, so the hit shape stands at 9 - 2 = 7 while the projectile itself does not
    // move.
    EXPECT_NEAR(p->GetHitActor()->GetGlobalPosition().x - start.x, 7.0f, 1e-3f);
    // The walk the players share.
    for (int ms = 1; ms < 200; ++ms)
    {
        int walk = -1, t = 0;
        for (int k = 0; k < 12 && walk < 0; ++k)
        {
            // Each entry adds 15 ms before the comparison and 1 ms after it, so the limits are 15,
            // 31, 47 and so on, not multiples of 15.
            t += 15;
            if (ms <= t)
                walk = k;
            t += 1;
        }
        // Twelve entries reach to 191 ms, and anything later is held at the last index, 11.
        EXPECT_EQ(RewindHistoryIndex(ms, 12, 0.015f), walk < 0 ? 11 : walk) << ms;
    }
    // An empty history gives -1, so callers have to check for it before they index.
    EXPECT_EQ(RewindHistoryIndex(5, 0, 0.015f), -1);
}

TEST_F(WeaponProjectileTest, SnapshotsInterpolateSafely)
{
    auto p = Float(new QuietProjectile(100.0f, 1.0f), SquareCentre(3, 3, 5));
    PROJECTILE_SNAPSHOT a, b;
    a.time = 10;
    a.position = Ogre::Vector3(0, 10, 0);
    b.time = 11;
    b.position = Ogre::Vector3(10, 10, 0);
    // Opposite hemispheres: the same rotation as q and -q; the blend stays a unit quaternion.
    a.orientation = Ogre::Quaternion(Ogre::Degree(10), Ogre::Vector3::UNIT_Y);
    b.orientation = -Ogre::Quaternion(Ogre::Degree(30), Ogre::Vector3::UNIT_Y);
    // Halfway between 10 and 30 degrees is 20. Blending the raw values would nearly cancel them
    // out, because b is stored with its sign turned round, so the blend has to flip one of them
    // first.
    p->ApplyPoseBlend(a, b, 0.5f);
    EXPECT_TRUE(p->GetPosition().positionEquals(Ogre::Vector3(5, 10, 0), 1e-3f));
    const Ogre::Quaternion q = p->GetOrientation();
    EXPECT_NEAR(q.Norm(), 1.0f, 1e-3f);
    EXPECT_TRUE(q.equals(Ogre::Quaternion(Ogre::Degree(20), Ogre::Vector3::UNIT_Y), Ogre::Degree(0.5f)));
    // Snapshots through the frame: before the first, its pose; equal times, no NaN; old ones go.
    const float now = Now();
    // The first argument is subtracted from the current time, so -1 puts the snapshot one second
    // ahead and the next step still comes before it.
    p->AddSnapshot(-1.0f, Ogre::Vector3(1, 10, 1), Ogre::Quaternion::IDENTITY, Ogre::Vector3::ZERO, Ogre::Vector3::ZERO);
    Steps(1);
    EXPECT_TRUE(p->GetPosition().positionEquals(Ogre::Vector3(1, 10, 1), 1e-3f));
    p->AddSnapshot(now - Now() - 1.0f, Ogre::Vector3(2, 10, 2), Ogre::Quaternion::IDENTITY, Ogre::Vector3::ZERO,
                   Ogre::Vector3::ZERO);
    // The same time as the snapshot above, so the span between the two is zero and must not be
    // divided by.
    p->AddSnapshot(now - Now() - 1.0f, Ogre::Vector3(3, 10, 3), Ogre::Quaternion::IDENTITY, Ogre::Vector3::ZERO,
                   Ogre::Vector3::ZERO);
    p->InterpolatePoses(now + 1.0f - 1e-3f);
    const Ogre::Vector3 at = p->GetPosition();
    // A single NaN or infinity makes the sum not finite, so one check covers all three components.
    EXPECT_TRUE(std::isfinite(at.x + at.y + at.z));
    p->InterpolatePoses(now + 1.5f);
    EXPECT_LE(p->GetSnapshots().size(), 3u);
    auto fresh = Float(new QuietProjectile(100.0f, 1.0f), SquareCentre(3, 3, 5));
    for (int i = 0; i < 6; ++i)
        fresh->AddSnapshot(-0.1f * i, Ogre::Vector3(float(i), 10, 0), Ogre::Quaternion::IDENTITY, Ogre::Vector3::ZERO,
                           Ogre::Vector3::ZERO);
    // Snapshot i lies 0.1 * i s ahead, so 0.25 falls halfway between numbers 2 and 3, which gives
    // x = 2.5. Numbers 0 and 1 are dropped and four remain.
    fresh->InterpolatePoses(Now() + 0.25f);
    EXPECT_EQ(fresh->GetSnapshots().size(), 4u);   // the two before the bracketing pair went
    EXPECT_NEAR(fresh->GetPosition().x, 2.5f, 1e-3f);
}

TEST_F(WeaponProjectileTest, HiddenProjectilesHaveNoHitSphereAndDoNotArm)
{
    auto p = Float(new QuietProjectile(100.0f, 1.0f), SquareCentre(3, 3, 5));
    ASSERT_TRUE(p->GetHitActor());
    p->SetHidden(true);
    // Hiding destroys the hit sphere and showing makes it again, so a pointer to it must not be
    // kept across the change.
    EXPECT_FALSE(p->GetHitActor());
    // 50 steps are 0.75 s, more than the 0.6 s that arm it below, so only being hidden can hold it
    // back.
    Steps(50);
    EXPECT_FALSE(p->IsArmed());
    EXPECT_FLOAT_EQ(p->GetArmingElapsed(), 0.0f);
    p->SetHidden(false);
    EXPECT_TRUE(p->GetHitActor());
    Steps(40);
    EXPECT_TRUE(p->IsArmed());
}

TEST_F(WeaponProjectileTest, RocketsAndBallsNeverPassAThinWall)
{
    // The zero-thickness wall: a big wall block's face; fired at it from every sub-step offset.
    auto shooter = Settled(SquareCentre(2, 6));
    const float y = shooter->GetPosition().y;
    for (int kind = 0; kind < 2; ++kind)
        for (int offset = 0; offset < 8; ++offset)
        {
            SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(offset));
            CProjectile* body = kind == 0 ? static_cast<CProjectile*>(new CRocketProjectile(5, 1, boost::weak_ptr<CPlayer>()))
                                          : new CShockProjectile(boost::weak_ptr<CPlayer>());
            // The speed decides how far it moves between two checks: 81.5 units a second is about
            // 1.22 a step for the rocket, and 46.5 is about 0.70 for the ball.
            const float speed = kind == 0 ? 65.0f + 0.75f * 22.0f : 30.0f + 0.75f * 22.0f;
            // Shifts the start by eighths of one step's travel, so the wall is met at a different
            // point within the step each time.
            auto p = Float(body, SquareCentre(4, 6, y) + Ogre::Vector3(speed * kStep * offset / 8, 0, 0));
            p->SetLinearVelocity(Ogre::Vector3(speed, 0, 0));
            float furthest = -1e9f;
            for (int i = 0; i < 200 && game->IsRegistered(p.get()); ++i)
            {
                Steps(1);
                // Checked again after the step, so that only places reached while still in the
                // game count towards the furthest point.
                if (game->IsRegistered(p.get()))
                    furthest = std::max(furthest, p->GetPosition().x);
            }
            EXPECT_FALSE(game->IsRegistered(p.get()));
            EXPECT_LT(furthest, 60.0f);   // the wall square starts at x = 60
        }
}

namespace
{
// Builds its own arena inside the barrage, so a run depends on nothing but the seed and a fresh
// game.
class WeaponReplayTest : public WeaponGameTest
{
protected:
    // A scripted barrage of every kind from a fixed seed; the transcript of explosions (step and
    // position, bit for bit) and of every Damage call.
    std::string Barrage()
    {
        // Seeded before the arena and the players are made, so each random draw from there on
        // falls the same way in both runs.
        game->random.Seed(777);
        notifyLog.notices.clear();
        effectLog.effects.clear();
        TextMap map(12, 12);
        map.Put(6, 6, "Big Wall Style 1");
        map.Put(3, 8, "Box Style 3");
        Arena(map);
        auto shooter = Dummy(SquareCentre(2, 2));
        auto a = Dummy(SquareCentre(4, 6));
        auto b = Dummy(SquareCentre(7, 3));
        a->SetGodMode(true);
        b->SetGodMode(true);
        Steps(70);
        struct SHOT
        {
            int weapon;
            unsigned keys;
            CPlayer* target;
        };
        const SHOT shots[] = {{ROCKET_LAUNCHER, FIRE, a.get()},  {SHOCK_RIFLE, ALT_FIRE, b.get()},
                              {BANANA_COCKTAIL, FIRE, a.get()},  {BANANA_COCKTAIL, ALT_FIRE, b.get()},
                              {COCO_FLASH, ALT_FIRE, a.get()},   {MACHINE_GUN, FIRE, b.get()},
                              {SHOTGUN, FIRE, a.get()},          {SHOCK_RIFLE, FIRE, b.get()},
                              {ROCKET_LAUNCHER, FIRE, b.get()},  {COCO_FLASH, FIRE, b.get()}};
        for (const SHOT& s : shots)
        {
            Give(*shooter, s.weapon);
            AimAt(*shooter, s.target->GetPosition() + Ogre::Vector3(0, 4, 0));
            Hold(*shooter, s.keys, 1);
            // The first press lights a cocktail, so its key is held for 40 more steps, 0.6 s, to
            // throw it as well. The other weapons get one more step.
            Hold(*shooter, s.keys, s.weapon == BANANA_COCKTAIL ? 40 : 1);
            Hold(*shooter, 0, 120);
        }
        // 400 steps are 6 s, longer than a 5 s fuse, so nothing is still waiting to explode when
        // the transcript is written.
        Steps(400);
        std::string out;
        char line[256];
        for (const auto& e : effectLog.effects)
            if (e.what.find("Explosion") != std::string::npos)
            {
                // %a writes the exact bits in hexadecimal. Rounded decimals could hide a small
                // drift between the runs.
                std::snprintf(line, sizeof(line), "%s %a %a %a\n", e.what.c_str(), e.position.x, e.position.y,
                              e.position.z);
                out += line;
            }
        for (const auto& n : notifyLog.Of("ProjectileExploded"))
        {
            std::snprintf(line, sizeof(line), "exploded %d at %a\n", n.value, n.time);
            out += line;
        }
        // Hits are grouped by player in a fixed order, and the time in each line still shows a
        // change in when they fell.
        for (const auto* d : {shooter.get(), a.get(), b.get()})
            for (const auto& h : d->hits)
            {
                std::snprintf(line, sizeof(line), "hit %d type %d at %a\n", h.amount, h.type, h.time);
                out += line;
            }
        return out;
    }
};
}

TEST_F(WeaponReplayTest, TheSameSeedGivesTheSameBarrage)
{
    const std::string first = Barrage();
    // Taking the game down and setting it up by hand gives the second run a new one. The
    // framework's own closing call then matches this SetUp.
    TearDown();
    SetUp();
    const std::string second = Barrage();
    EXPECT_EQ(first, second);
    // Every kind exploded, and damage was dealt.
    for (const char* kind : {"Explosion", "BananaExplosion", "FlashExplosion"})
        EXPECT_NE(first.find(std::string(kind) + " "), std::string::npos) << kind << "\n" << first;
    // Two empty transcripts would be equal as well, so the contents are checked too.
    EXPECT_NE(first.find("hit "), std::string::npos);
}
