// The animated body on the real "player.mesh": legs, twist, one-shots, the shotgun's reload
// chain, footprints, hit reactions, body modes, the ragdoll, gibs, accessories and the hooks.
#include "PlayerTestSupport.h"
#include "PlayerTestWeapon.h"

#include "gameplay/Accessory.h"
#include "gameplay/GameMode.h"
#include "gameplay/Gib.h"
#include "world/VoxelLightMap.h"
#include "world/World.h"

#include <OgreAnimationState.h>
#include <OgreBone.h>
#include <OgreEntity.h>
#include <OgreMaterial.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSkeletonInstance.h>
#include <OgreSubEntity.h>
#include <OgreTagPoint.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <cmath>
#include <set>

namespace
{
// Drives players with the real mesh through running, reloading, being hit, dying and being blown
// apart, and checks the animation, ragdoll and scene state this leaves behind. SetUp starts a
// deathmatch on an open floor with one box; Alive adds a player and lets a second pass, so tests
// begin from a standing body. Run holds keys and a heading for a number of steps, and Damage
// starts the deaths, which lead to a death animation, a ragdoll or gibs. Decals and effects are
// read from the shared record, which has to be cleared just before the part being measured.
class PlayerBodyTest : public PlayerGameTest
{
protected:
    void SetUp() override
    {
        PlayerGameTest::SetUp();
        TextMap map(10, 10);
        map.Put(8, 8, "Box Style 3");
        // Deathmatch matters to the team test below, which expects a team change to be refused.
        Play(map.Text(), DM);
    }
    boost::shared_ptr<CPlayer> Alive(const Ogre::Vector3& at = SquareCentre(4, 4))
    {
        auto p = AddPlayer(at);
        // 70 steps are 1.05 s, time for a new player to come to rest; the leg and footprint tests
        // compare against a body that stands still.
        Steps(70);
        return p;
    }
    Ogre::AnimationState* State(CPlayer& p, const char* name)
    {
        // Ogre throws for a name the mesh does not have, so a missing animation fails the test
        // here instead of giving a null pointer.
        return p.GetOgreEntity()->getAnimationState(name);
    }
    bool InScene(CPlayer& p)
    {
        // A removed body keeps its node but takes it off the root, so the parent tells whether the
        // body is in the scene.
        return p.GetSceneNode()->getParent() == game->sceneManager->getRootSceneNode();
    }
    void Run(CPlayer& p, unsigned keys, int steps, float yawDegrees)
    {
        for (int i = 0; i < steps; ++i)
        {
            // Input and yaw are set again before each single step, so the keys count as held and
            // the heading stays fixed for the whole run.
            p.ClearInput();
            p.inputFlags = keys;
            p.yaw = Ogre::Degree(yawDegrees).valueRadians();
            Steps(1);
        }
    }
};
}

TEST_F(PlayerBodyTest, LegsStandStillAtSpeedZeroAndRunWithTheSpeed)
{
    auto p = Alive();
    ASSERT_TRUE(p->GetOgreEntity());
    Ogre::AnimationState* run = State(*p, "run");
    const float before = run->getTimePosition();
    Steps(20);
    // Exact equality is meant: standing legs must not advance at all, not even by a rounding
    // error.
    EXPECT_EQ(run->getTimePosition(), before);
    EXPECT_TRUE(p->legsAnimation.empty());
    Run(*p, MOVE_RIGHT, 30, 90);
    EXPECT_EQ(p->legsAnimation, "run");
    EXPECT_TRUE(run->getEnabled());
    // Not "greater than": the animation loops, so its time may have wrapped to a smaller value.
    EXPECT_NE(run->getTimePosition(), before);
}

TEST_F(PlayerBodyTest, TwistFollowsTheAimWithin45DegreesAndFlipsToReverseIn02s)
{
    auto p = Alive(SquareCentre(1, 4));
    // Running +X (heading 90) while aiming 60 degrees away.
    Run(*p, MOVE_RIGHT, 40, 150);
    // The aim at 150 is 60 away from the run's 90, and the twist stops at 45. That leaves the node
    // at 150 - 45 = 105, as checked below.
    EXPECT_NEAR(Ogre::Radian(p->twist).valueDegrees(), 45.0f, 0.01f);
    EXPECT_EQ(p->runningBackwards, 0);
    // The legs turn 15 degrees toward the aim: node heading yaw - twist.
    const Ogre::Radian node = p->GetSceneNode()->getOrientation().getYaw();
    EXPECT_NEAR(Ogre::Radian(WrapAngle(node.valueRadians())).valueDegrees(), 105.0f, 0.01f);
    // Aiming against the run: reverse, the twist blending over 0.2 s.
    p->yaw = Ogre::Degree(270).valueRadians();
    // The aim is now 180 degrees from the run, past what the twist can cover. After one step the
    // 0.2 s timer still holds about 0.185.
    Steps(1);
    EXPECT_EQ(p->runningBackwards, 1);
    EXPECT_GT(p->twistTimer, 0.15f);
    // 20 steps are 0.3 s, longer than the blend. With the legs facing 270 like the aim, no twist
    // is left.
    Run(*p, MOVE_RIGHT, 20, 270);
    EXPECT_NEAR(p->twist, 0.0f, 1e-3f);
    EXPECT_EQ(p->legsAnimation, "reverse");
}

TEST_F(PlayerBodyTest, OneShotsAndTheShotgunReloadChain)
{
    auto p = Alive();
    // Two katana attacks: two entries, removed together after the fade.
    p->oneShotAnimations.insert("attackkatana");
    p->oneShotAnimations.insert("attackkatana");
    Ogre::AnimationState* attack = State(*p, "attackkatana");
    int steps = 0;
    // The loop stops as soon as the count is no longer 2, so the 0 expected below shows that both
    // entries went in the same step; removed one by one, they would leave 1. The limit of 400
    // steps keeps a stuck animation from hanging the test.
    while (p->oneShotAnimations.count("attackkatana") == 2 && steps < 400)
    {
        Steps(1);
        ++steps;
    }
    EXPECT_EQ(p->oneShotAnimations.count("attackkatana"), 0u);
    EXPECT_FALSE(attack->getEnabled());
    // The 0.1 is the fade after the animation's own length; the tolerance of 0.05 covers about
    // three steps.
    EXPECT_NEAR(steps * 0.015f, attack->getLength() + 0.1f, 0.05f);

    // A shotgun missing 3 shells: start, middle twice, end; a shell at the end of each of the
    // first three.
    auto gun = boost::static_pointer_cast<TestWeapon>(game->AddEntity(new TestWeapon(SHOTGUN, 5, 10, 8)));
    p->GiveWeapon(gun);
    p->SelectWeapon(SHOTGUN, false);
    Steps(10);
    p->Reload(false);
    std::vector<std::string> played;
    // Goes on while the weapon reloads or a one-shot still plays, so the gap between two links of
    // the chain does not end it early.
    for (int i = 0; i < 600 && gun->IsReloading() + p->oneShotAnimations.size() > 0; ++i)
    {
        Steps(1);
        // A name is noted only when it differs from the last one. The two middles in a row
        // therefore leave one entry, and the list ends up with three names for four animations.
        for (const char* n : {"reloadshotgunstart", "reloadshotgunmiddle", "reloadshotgunend"})
            if (p->oneShotAnimations.count(n) && (played.empty() || played.back() != n))
                played.push_back(n);
        if (played.size() >= 2 && played.back() == "reloadshotgunmiddle" && played[played.size() - 2] == "reloadshotgunmiddle")
            break;
        // A repeated middle shows as the same name: count its restarts by the shells.
    }
    for (int i = 0; i < 600 && !p->oneShotAnimations.empty(); ++i)
    {
        Steps(1);
        for (const char* n : {"reloadshotgunstart", "reloadshotgunmiddle", "reloadshotgunend"})
            if (p->oneShotAnimations.count(n) && (played.empty() || played.back() != n))
                played.push_back(n);
    }
    // One shell for the start and one for each of the two middles; the end adds none, so the clip
    // goes from 5 to 8.
    EXPECT_EQ(std::count(gun->calls.begin(), gun->calls.end(), "shell"), 3);
    EXPECT_EQ(gun->GetClip(), 8);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0], "reloadshotgunstart");
    EXPECT_EQ(played[1], "reloadshotgunmiddle");
    EXPECT_EQ(played[2], "reloadshotgunend");
}

TEST_F(PlayerBodyTest, DeathAnimationEndsAsRagdoll)
{
    auto p = Alive();
    p->Damage(200, DAMAGE_SHOTGUN, Ogre::Vector3(0, 0, -1), nullptr);
    ASSERT_FALSE(p->deathAnimation.empty());
    // Read before the loop, because the animation's name is cleared once the ragdoll takes over.
    const float length = State(*p, p->deathAnimation.c_str())->getLength();
    int steps = 0;
    while (p->GetBodyMode() == BODY_ANIMATED && steps < 300)
    {
        Steps(1);
        ++steps;
    }
    EXPECT_EQ(p->GetBodyMode(), BODY_RAGDOLL);
    // An upper limit only: a body contact may bring the ragdoll earlier. The 0.03 allows two
    // steps.
    EXPECT_LE(steps * 0.015f, length + 0.03f);   // the animation's end at the latest
    EXPECT_TRUE(p->deathAnimation.empty());
}

TEST_F(PlayerBodyTest, FootprintsAtTheQuarterMarksLeftThenRightMirroredBackwards)
{
    auto p = Alive(SquareCentre(1, 4));
    Run(*p, MOVE_RIGHT, 10, 90);
    // The first steps, while the player gathers speed, are dropped so that the stride is measured
    // at running pace.
    record.Clear();
    Run(*p, MOVE_RIGHT, 38, 90);   // about one loop of "run" at full speed
    std::vector<int> feet;
    for (const auto& d : record.decals)
        feet.push_back(d.type);
    ASSERT_GE(feet.size(), 2u);
    // Passes only for type 3 followed by type 4. If the first is 3, the second is compared with 4;
    // if not, the first itself is compared with 3 and fails.
    EXPECT_EQ(feet[0] == 3 ? feet[1] : feet[0], feet[0] == 3 ? 4 : 3);
    for (size_t i = 1; i < feet.size(); ++i)
        EXPECT_NE(feet[i], feet[i - 1]);   // they alternate
    // The first of a stride on "run" is the left foot; on "reverse" the right.
    p->velocity = Ogre::Vector3::ZERO;
    // With both animations back at time 0, the first mark the next run passes is the first one of
    // the stride, so the foot is known beforehand.
    State(*p, "run")->setTimePosition(0);
    State(*p, "reverse")->setTimePosition(0);
    p->SetPosition(SquareCentre(1, 2, 4));
    Steps(5);
    record.Clear();
    Run(*p, MOVE_RIGHT, 20, 90);
    ASSERT_FALSE(record.decals.empty());
    EXPECT_EQ(record.decals[0].type, 3);
    p->velocity = Ogre::Vector3::ZERO;
    p->SetPosition(SquareCentre(1, 6, 4));
    Steps(5);
    // Set back once more right before the run, because the steps since the first reset may have
    // moved the animation on.
    State(*p, "reverse")->setTimePosition(0);
    record.Clear();
    // Moving right while facing 270 is running backwards, so "reverse" plays and the first print
    // is the other foot.
    Run(*p, MOVE_RIGHT, 20, 270);
    ASSERT_FALSE(record.decals.empty());
    EXPECT_EQ(record.decals[0].type, 4);
    // Ground without footprints (the box's top) takes none.
    p->velocity = Ogre::Vector3::ZERO;
    p->SetPosition(SquareCentre(8, 8, 10));
    Steps(10);
    record.Clear();
    // Called directly, without running, so an empty list means that the ground refused the print
    // and not that no mark was reached.
    p->LeaveFootprint(2);
    EXPECT_TRUE(record.decals.empty());
}

TEST_F(PlayerBodyTest, AHitOf50KnocksTheHelmetOff)
{
    auto p = Alive();
    p->SetHelmet(true);
    auto first = p->GetHelmet();
    p->SetHelmet(true);
    EXPECT_EQ(p->GetHelmet(), first);   // no second helmet
    EXPECT_EQ(game->GetEntities().count("CAccessory"), 2u);   // helmet and cigar
    // One below the limit: the helmet stays on and no hit animation starts.
    p->PlayHitReaction(49, DAMAGE_MACHINE_GUN);
    EXPECT_TRUE(p->GetHelmet());
    EXPECT_EQ(p->oneShotAnimations.count("hitfrontleft") + p->oneShotAnimations.count("hitfrontright"), 0u);
    p->PlayHitReaction(50, DAMAGE_MACHINE_GUN);
    EXPECT_FALSE(p->GetHelmet());
    EXPECT_FALSE(p->hasHelmet);
    // Left or right is not fixed, so the two counts are added; exactly one of them may have
    // started.
    EXPECT_EQ(p->oneShotAnimations.count("hitfrontleft") + p->oneShotAnimations.count("hitfrontright"), 1u);
    // A hit of 60 always bleeds: two decals where the rays meet the floor.
    record.Clear();
    p->PlayHitReaction(60, DAMAGE_MACHINE_GUN);
    EXPECT_EQ(record.decals.size(), 2u);
    // A huge amount from a peer scatters a bounded number.
    record.Clear();
    // Without a cap the number of rays and decals would grow with the damage, and a single message
    // could stall the game.
    p->PlayHitReaction(1000000, DAMAGE_MACHINE_GUN);
    EXPECT_LE(record.decals.size(), 8u);
}

TEST_F(PlayerBodyTest, BodyModesMoveTheNodeAndSwitchBonesAndBodies)
{
    auto p = Alive();
    Ogre::SkeletonInstance* skeleton = p->GetOgreEntity()->getSkeleton();
    const RAGDOLL_BONE& first = p->GetRagdollBones().front();
    EXPECT_TRUE(InScene(*p));
    // This bone is under manual control even while the body is animated; "root" changes over with
    // the ragdoll, which is why the two are checked separately.
    EXPECT_TRUE(skeleton->getBone("vertebre_1")->isManuallyControlled());
    EXPECT_FALSE(skeleton->getBone("root")->isManuallyControlled());
    // The ragdoll's bodies exist from the start but don't collide while the animation leads.
    EXPECT_FALSE(first.actor->IsCollisionEnabled());
    p->SetBodyMode(BODY_RAGDOLL);
    EXPECT_TRUE(InScene(*p));
    EXPECT_TRUE(skeleton->getBone("root")->isManuallyControlled());
    EXPECT_TRUE(first.actor->IsCollisionEnabled());
    EXPECT_FALSE(first.actor->IsKinematic());
    p->SetBodyMode(BODY_REMOVED);
    EXPECT_FALSE(InScene(*p));
    // Leaving the ragdoll has to hand the bone back and switch the bodies off, or the next
    // animated mode would start with a root that ignores its animation.
    EXPECT_FALSE(skeleton->getBone("root")->isManuallyControlled());
    EXPECT_FALSE(first.actor->IsCollisionEnabled());
    p->SetBodyMode(BODY_ANIMATED);
    EXPECT_TRUE(InScene(*p));
    // Coming back from a removed body must switch this state on again too, not just put the node
    // back in the scene.
    EXPECT_TRUE(State(*p, "WeaponElevation")->getEnabled());
}

TEST_F(PlayerBodyTest, RagdollOfTheRealMeshAndOfAGibPart)
{
    auto p = Alive();
    EXPECT_EQ(p->GetRagdollBones().size(), 15u);
    // The joints form a tree: each body but one hangs on another, so 15 bodies need 14 joints.
    EXPECT_EQ(p->GetRagdollJoints().size(), 14u);
    // The exempt bodies are kept as actors, so the loop below finds their bones to compare names.
    // Contacts of these two don't start the ragdoll.
    EXPECT_EQ(p->GetRagdollContactExempt().size(), 2u);
    std::set<std::string> exempt;
    for (const RAGDOLL_BONE& r : p->GetRagdollBones())
        if (p->GetRagdollContactExempt().count(r.actor.get()))
            exempt.insert(r.bone->getName());
    EXPECT_EQ(exempt, (std::set<std::string>{"cheville_gauche", "cheville_droite"}));
    // A gib part: only what its skeleton has.
    for (int part = 0; part < 8; ++part)
    {
        CGib gib(part);
        ASSERT_TRUE(gib.GetOgreEntity()) << part;
        Ogre::SkeletonInstance* skeleton = gib.GetOgreEntity()->getSkeleton();
        for (const RAGDOLL_BONE& r : gib.GetRagdollBones())
            EXPECT_TRUE(skeleton->hasBone(r.bone->getName()));
        // A part may lack some of the bones, and a joint needs both of its ends, so a part can't
        // have more joints than bodies.
        EXPECT_LE(gib.GetRagdollJoints().size(), gib.GetRagdollBones().size());
        EXPECT_GE(gib.GetRagdollBones().size(), 1u) << part;
        EXPECT_EQ(gib.GetEmitterCount(), part == 0 ? 4 : 1);
    }
}

TEST_F(PlayerBodyTest, FlyingBackTurnsRagdollOnTheBackNotTheFeet)
{
    auto p = Alive();
    p->yaw = 0;
    p->Damage(200, DAMAGE_SHOTGUN, Ogre::Vector3(0, 0, -1), nullptr);
    // The facing is fixed at 0 first because the push's direction relative to it chooses the
    // animation; the contacts below count for this one.
    ASSERT_EQ(p->deathAnimation, "dieflyback");
    phys::Actor* foot = *p->GetRagdollContactExempt().begin();
    // A foot touches the floor throughout the fall, so its contact must not end the animation.
    p->OnRagdollContact(foot);
    EXPECT_EQ(p->GetBodyMode(), BODY_ANIMATED);
    phys::Actor* chest = nullptr;
    for (const RAGDOLL_BONE& r : p->GetRagdollBones())
        if (r.bone->getName() == "vertebre_1")
            chest = r.actor.get();
    p->OnRagdollContact(chest);
    EXPECT_EQ(p->GetBodyMode(), BODY_RAGDOLL);
    // Through the real contact reports: the body lies down before the animation ends.
    auto q = Alive(SquareCentre(6, 2));
    q->yaw = 0;
    q->Damage(200, DAMAGE_SHOTGUN, Ogre::Vector3(0, 0, -1), nullptr);
    int steps = 0;
    // No contact is passed in by hand here: the scene's own reports or the end of the animation
    // have to make the change within 3 s.
    while (q->GetBodyMode() == BODY_ANIMATED && steps < 200)
    {
        Steps(1);
        ++steps;
    }
    EXPECT_EQ(q->GetBodyMode(), BODY_RAGDOLL);
}

TEST_F(PlayerBodyTest, BlastsThrowTheDeadOnly)
{
    auto p = Alive();
    p->health = 60;
    // 60 health less 60 damage is exactly 0, which leaves a whole body. In the gib test the same
    // weapon takes 1 down to -99 and tears it apart.
    p->Damage(60, DAMAGE_ROCKET_LAUNCHER, Ogre::Vector3::UNIT_Z, nullptr);
    ASSERT_EQ(p->GetBodyMode(), BODY_RAGDOLL);
    p->Blast(p->GetPosition() + Ogre::Vector3(0, 20, 0), 15.0f);
    // The upward speed is twice the 15 passed in, and it stays upward although the blast's centre
    // lies above the body.
    for (const RAGDOLL_BONE& r : p->GetRagdollBones())
        EXPECT_FLOAT_EQ(r.actor->GetLinearVelocity().y, 30.0f);
    // A living player is not blasted.
    auto alive = Alive(SquareCentre(1, 1));
    const Ogre::Vector3 v = alive->velocity;
    // The centre is the player himself, so distance can't be the reason why nothing happens.
    alive->Blast(alive->GetPosition(), 50);
    EXPECT_EQ(alive->velocity, v);
}

TEST_F(PlayerBodyTest, GibsFlyLiveFadeBleedAndGo)
{
    auto p = Alive();
    // The gibs take over half of this speed, 6, and up to 20 more, which gives the range of 6 to
    // 26 checked below.
    p->velocity = Ogre::Vector3(0, 12, 0);
    p->SetColor(200);
    p->SetVestVisible(true);
    p->health = 1;
    p->Damage(100, DAMAGE_ROCKET_LAUNCHER, Ogre::Vector3::UNIT_Z, nullptr);
    ASSERT_EQ(p->GetBodyMode(), BODY_REMOVED);
    ASSERT_EQ(p->GetGibs().size(), 6u);
    std::vector<int> parts;
    for (const auto& weak : p->GetGibs())
    {
        // The player holds weak pointers and the game owns the gibs. Locking is sure to work here
        // only because no step has run since they were made.
        auto gib = weak.lock();
        parts.push_back(gib->GetPart());
        EXPECT_EQ(gib->GetColor(), 200);
        EXPECT_TRUE(gib->HasVest());
        for (const RAGDOLL_BONE& r : gib->GetRagdollBones())
        {
            const float vy = r.actor->GetLinearVelocity().y;
            // Between half the body's vertical speed and 20 more.
            EXPECT_GE(vy, 6.0f - 1e-3f);
            EXPECT_LE(vy, 26.0f + 1e-3f);
        }
    }
    EXPECT_EQ(parts, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Bleeding, then fading in the last second, gone after 5 s.
    record.Clear();
    Steps(20);
    // rfind with position 0 looks only at the start of the string, so this counts effects whose
    // names begin with "GibBlood".
    EXPECT_GT(std::count_if(record.effects.begin(), record.effects.end(),
                            [](const std::string& e) { return e.rfind("GibBlood", 0) == 0; }),
              0);
    auto gib = p->GetGibs().front().lock();
    Steps(250);   // 4.05 s
    EXPECT_FALSE(gib->IsBleeding());
    // Lets go of the test's own reference, so that it does not keep the part alive after the game
    // drops it.
    gib.reset();
    // 20 + 250 + 70 steps are 5.1 s, just past the 5 s life.
    Steps(70);
    EXPECT_EQ(game->GetEntities().count("CGib"), 0u);
}

TEST_F(PlayerBodyTest, KatanaCutMakesTwoHalvesAndGibPushesFallOffOver30)
{
    auto p = Alive();
    p->Damage(200, DAMAGE_KATANA, Ogre::Vector3::UNIT_Z, nullptr);
    ASSERT_EQ(p->GetGibs().size(), 2u);
    EXPECT_EQ(p->GetGibs().front().lock()->GetPart(), 6);
    EXPECT_EQ(p->GetGibs().back().lock()->GetPart(), 7);
    auto gib = p->GetGibs().front().lock();
    // Taken once, before any push, so that both distances are measured from the same place.
    const Ogre::Vector3 at = ToOgre(gib->GetRagdollBones().front().actor->GetGlobalPosition());
    struct CASE
    {
        float distance;
        bool moved;
    };
    for (const CASE& c : {CASE{31, false}, CASE{15, true}})
    {
        // Speeds are cleared before each case, so whatever is found afterwards comes from that
        // push alone.
        for (const RAGDOLL_BONE& r : gib->GetRagdollBones())
            r.actor->SetLinearVelocity(phys::Vec3(0, 0, 0));
        // The centre lies on the -x side, so a push away from it goes along +x. At 31 it is out of
        // reach.
        gib->ApplyExplosionPush(at - Ogre::Vector3(c.distance, 0, 0), 40);
        const Ogre::Vector3 v = ToOgre(gib->GetRagdollBones().front().actor->GetLinearVelocity());
        EXPECT_EQ(v.length() > 0, c.moved) << c.distance;
        if (c.moved)
        {
            // The upward part is twice the sideways part, whatever the strength at this distance.
            EXPECT_NEAR(v.y, 2 * v.x, 1e-3f);
        }
    }
    // A blast on gibs that have vanished empties the list.
    gib.reset();
    // The locked pointer lasts until the end of the statement, so the gib stays valid during the
    // call that removes it. The held one was released above, or its entry in the list would not
    // expire.
    for (const auto& weak : p->GetGibs())
        game->RemoveEntity(weak.lock().get());
    p->Blast(p->GetPosition(), 10);
    EXPECT_TRUE(p->GetGibs().empty());
}

TEST_F(PlayerBodyTest, HelmetFallsFromTheNeckFadesAndGoes)
{
    auto p = Alive();
    p->SetHelmet(true);
    auto helmet = p->GetHelmet();
    ASSERT_EQ(helmet->GetAttachedBone(), "cou");
    Ogre::Vector3 neck;
    Ogre::Quaternion neckTurn;
    // The neck's place has to be read while the helmet is still worn, to compare it with where the
    // falling body starts.
    p->GetBoneWorldTransform("cou", neck, neckTurn);
    p->SetHelmet(false);
    EXPECT_LT(ToOgre(helmet->GetActor()->GetGlobalPosition()).distance(neck), 1e-3f);
    EXPECT_TRUE(helmet->GetActor()->IsCollisionEnabled());
    Steps(60);   // 0.9 s: still opaque, still there
    EXPECT_TRUE(game->IsRegistered(helmet.get()));
    Steps(60);   // 1.8 s: fading
    EXPECT_TRUE(game->IsRegistered(helmet.get()));
    Steps(15);   // past 2 s
    // Holding the helmet keeps its address from being reused, so the lookup can't match some newer
    // entity.
    EXPECT_FALSE(game->IsRegistered(helmet.get()));
}

TEST_F(PlayerBodyTest, CigarChangesBoneAtOnceWhileWornOnlyItsFlagWhenOff)
{
    auto p = Alive();
    auto cigar = p->GetCigar();
    ASSERT_TRUE(cigar);
    EXPECT_EQ(cigar->GetAttachedBone(), "cou");
    cigar->SetInHand(true);
    EXPECT_EQ(cigar->GetAttachedBone(), "doigts_gauche");
    EXPECT_TRUE(cigar->GetOgreEntity()->isParentTagPoint());
    cigar->SetInHand(false);
    EXPECT_EQ(cigar->GetAttachedBone(), "cou");
    p->SetCigar(false);
    EXPECT_FALSE(cigar->IsAttached());
    // A cigar that is off must not be hung on a bone by this call; the choice of hand is merely
    // remembered.
    cigar->SetInHand(true);
    EXPECT_TRUE(cigar->IsInHand());
    EXPECT_FALSE(cigar->IsAttached());
    EXPECT_FALSE(cigar->GetOgreEntity()->isParentTagPoint());
}

TEST_F(PlayerBodyTest, EveryPlayerKeepsItsOwnMaterials)
{
    auto a = Alive(SquareCentre(1, 1));
    auto b = Alive(SquareCentre(6, 1));
    a->SetColor(10);
    b->SetColor(220);
    a->SetVestVisible(true);
    b->SetVestVisible(false);
    // Transparency is set on one player only, so it too would show if materials were shared, and
    // the vest has to survive it.
    a->SetAlpha(0.5f);
    // The texture names of every unit of a material's passes.
    auto textures = [](const Ogre::MaterialPtr& m) {
        std::set<std::string> names;
        for (Ogre::Technique* t : m->getTechniques())
            for (Ogre::Pass* pass : t->getPasses())
                for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                    names.insert(unit->getTextureName());
        return names;
    };
    // Without this a mesh with no parts would skip the loop and pass unchecked.
    ASSERT_GT(a->GetOgreEntity()->getNumSubEntities(), 0u);
    for (unsigned i = 0; i < a->GetOgreEntity()->getNumSubEntities(); ++i)
    {
        Ogre::MaterialPtr ma = a->GetOgreEntity()->getSubEntity(i)->getMaterial();
        Ogre::MaterialPtr mb = b->GetOgreEntity()->getSubEntity(i)->getMaterial();
        EXPECT_NE(ma->getName(), mb->getName());
        EXPECT_NE(ma.get(), mb.get());
        // The vest on every sub-entity of one, on none of the other.
        EXPECT_TRUE(textures(ma).count("player_alpha_vest.png")) << i;
        EXPECT_FALSE(textures(mb).count("player_alpha_vest.png")) << i;
    }
}

TEST_F(PlayerBodyTest, HudNameTagFlashAndTeams)
{
    auto p = Alive();
    game->SetViewedPlayer(p);
    struct CASE
    {
        int health;
        int height;
        bool low;
    };
    // The bar is 0.9 per point, rounded down and held at 90: 25 gives 22.5 and so 22, 26 gives
    // 23.4 and so 23, 150 stops at 90. The low picture is used up to and including 25.
    for (const CASE& c : {CASE{25, 22, true}, CASE{26, 23, false}, CASE{150, 90, false}, CASE{0, 0, true}})
    {
        p->health = c.health;
        p->UpdateHealthHud();
        EXPECT_EQ(p->GetHealthHud().text, std::to_string(c.health));
        EXPECT_EQ(p->GetHealthHud().height, c.height) << c.health;
        // The top moves down as the bar shrinks, so its lower edge stays at 90.
        EXPECT_EQ(p->GetHealthHud().top, 90 - c.height);
        EXPECT_FLOAT_EQ(p->GetHealthHud().u1, c.low ? 0.183594f : 0.357422f) << c.health;
    }
    p->health = 100;
    auto full = boost::static_pointer_cast<TestWeapon>(game->AddEntity(new TestWeapon(SHOTGUN, 5, 20, 5)));
    auto empty = boost::static_pointer_cast<TestWeapon>(game->AddEntity(new TestWeapon(ROCKET_LAUNCHER, 0, 0, 5)));
    p->GiveWeapon(full);
    p->GiveWeapon(empty);
    p->UpdateWeaponHud();
    EXPECT_TRUE(p->GetWeaponHud()[SHOTGUN].shown);
    EXPECT_EQ(p->GetWeaponHud()[SHOTGUN].height, 21);
    EXPECT_EQ(p->GetWeaponHud()[SHOTGUN].top, 1);
    EXPECT_EQ(p->GetWeaponHud()[ROCKET_LAUNCHER].height, 0);
    // Top and height add up to 22 for both weapons, so an empty bar has its top at the bottom
    // edge.
    EXPECT_EQ(p->GetWeaponHud()[ROCKET_LAUNCHER].top, 22);
    EXPECT_FALSE(p->GetWeaponHud()[COCO_FLASH].shown);

    // The name tag shows at once and fades over one second.
    p->ShowNameTag(true);
    Steps(1);
    EXPECT_FLOAT_EQ(p->GetNameTagAlpha(), 0.75f);
    p->ShowNameTag(false);
    // 33 steps are about half a second; from 0.75 the fade should be near 0.38, and the tag must
    // still hang on the player.
    Steps(33);
    EXPECT_GT(p->GetNameTagAlpha(), 0.3f);
    EXPECT_TRUE(p->IsNameTagAttached());
    p->ShowNameTag(true);
    Steps(1);
    EXPECT_FLOAT_EQ(p->GetNameTagAlpha(), 0.75f);
    p->ShowNameTag(false);
    // 68 steps are 1.02 s, just over the full fade, after which the tag is taken off and not
    // merely invisible.
    Steps(68);
    EXPECT_FLOAT_EQ(p->GetNameTagAlpha(), 0.0f);
    EXPECT_FALSE(p->IsNameTagAttached());

    // Flashes: a weaker second is ignored, a stronger restarts.
    p->Flash(0.5f, false);
    // The strength sets how far into its 10 s the flash starts: 0.5 starts at 5, 0.8 at 2. A flash
    // of 0.3 would start at 7, later than the running one, and is ignored.
    EXPECT_FLOAT_EQ(p->flashTimer.elapsed, 5.0f);
    p->Flash(0.3f, false);
    EXPECT_FLOAT_EQ(p->flashTimer.elapsed, 5.0f);
    p->Flash(0.8f, false);
    EXPECT_FLOAT_EQ(p->flashTimer.elapsed, 2.0f);
    game->network->SetRole(ROLE_CLIENT);
    p->Flash(1.0f, false);   // a client waits for the server
    // Taken at once, a flash of 1.0 would have put this at 0.
    EXPECT_FLOAT_EQ(p->flashTimer.elapsed, 2.0f);
    game->network->SetRole(ROLE_FROM_HOST);

    // A deathmatch has one team.
    p->SetColor(77);
    p->SetTeam(BLUE);
    EXPECT_EQ(p->team, NEUTRAL);
    EXPECT_EQ(p->color, 77);
    EXPECT_EQ(p->GetNameTagColour().r, 1.0f);
    EXPECT_EQ(p->GetNameTagColour().g, 1.0f);
}

namespace
{
// The body's light from its material: the diffuse of the first pass.
float Brightness(CPlayer& p)
{
    // One channel is enough for comparing two players. A material without this technique gives -1,
    // which no real colour can have.
    Ogre::Technique* technique = p.GetOgreEntity()->getSubEntity(0)->getMaterial()->getTechnique("Default");
    return technique ? technique->getPass(0)->getDiffuse().r : -1.0f;
}
}

TEST_F(PlayerGameTest, AShadowedPlayerIsDarkerThanOneInTheOpen)
{
    // A wall of two stacked cubes; the light falls from -x, +z: its shadow lies on the +x side.
    TextMap map(10, 10);
    // Two cubes on each square make a wall 20 high over x 50..60. The test uses the plain fixture
    // because it needs this map and not the one with the box.
    for (int z = 2; z < 9; ++z)
        map.Put(5, z, "Cube Style 3", 0, 0).Put(5, z, "Cube Style 3", 0, 1);
    Play(map.Text(), DM);
    game->shadowType = SHADOW_STATIC;
    game->voxelLightMap->Build();
    // Without a light volume both players would get the same light and the comparison would mean
    // nothing.
    ASSERT_TRUE(game->voxelLightMap->HasVolume());
    // 2.6 beyond the wall's face at x = 60, close enough to stand in its shadow.
    auto shaded = AddPlayer(Ogre::Vector3(62.6f, 0, 40));
    auto open = AddPlayer(SquareCentre(1, 5));
    Steps(5);
    // The frame relights players through their sync on clients; the dedicated server never
    // does, and keeps the materials' own light.
    EXPECT_FLOAT_EQ(Brightness(*shaded), Brightness(*open));
    shaded->SyncFromPhysics();
    open->SyncFromPhysics();
    // The margin of 0.1 asks for a visible difference; a failure prints both light factors to show
    // whether the map or the material is wrong.
    EXPECT_LT(Brightness(*shaded), Brightness(*open) - 0.1f)
        << game->voxelLightMap->GetLightFactor(shaded->GetCenterPosition()) << " "
        << game->voxelLightMap->GetLightFactor(open->GetCenterPosition());
}

// A body dragged along a death animation turns the short way round: from a heading of 359
// degrees to 1 degree is 2 degrees, though the two rotations' quaternions point nearly opposite.
TEST_F(PlayerBodyTest, DeathAnimationDragsTheBodiesTheShortWayRound)
{
    auto p = Alive();
    p->Damage(200, DAMAGE_SHOTGUN, Ogre::Vector3(0, 0, 1), nullptr);
    ASSERT_FALSE(p->deathAnimation.empty());
    // Set by hand so that the two poses can be made without running a step, which would move the
    // bones in between.
    p->deadState = true;
    p->GetSceneNode()->setOrientation(Ogre::Quaternion(Ogre::Degree(359), Ogre::Vector3::UNIT_Y));
    // This pose gives the bodies their starting rotation; the speeds checked come from the second
    // call.
    p->PoseRagdollFromBones(0.015f);
    p->GetSceneNode()->setOrientation(Ogre::Quaternion(Ogre::Degree(1), Ogre::Vector3::UNIT_Y));
    p->PoseRagdollFromBones(0.015f);
    // 2 degrees are 0.0349 rad, so 0.015 s gives about 2.33 rad/s. The long way, 358 degrees,
    // would give over 400.
    const float expected = Ogre::Degree(2).valueRadians() / 0.015f;
    for (const RAGDOLL_BONE& r : p->GetRagdollBones())
        EXPECT_NEAR(ToOgre(r.actor->GetAngularVelocity()).length(), expected, 0.05f) << r.bone->getName();
}
