// Headless checks of the generated media through the engine's resource system.
#include "BlockTable.h"
#include "Output.h"
#include "PlayerRig.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace
{

// Checks the media found under this directory, so the generator must have filled it before these
// tests run. The fixture starts one engine for its tests, which load files through it and compare
// them with the generator's own tables and with names, offsets and poses the game relies on.
// Loaded meshes and skeletons stay cached and are shared, so a test resets a skeleton before
// measuring it and takes back animations it added. The two Output tests at the end stand apart and
// write to temporary directories.
const std::string Media = std::string(TARN_RUN_DIR) + "/media/";

class MediaTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the fixture. The log manager comes first so that the root
    // picks it up instead of making its own, and the buffer manager stands in for the one a render
    // system would supply, without which meshes could not hold vertices.
    static void SetUpTestSuite()
    {
        logs = new Ogre::LogManager();
        // The flags make this the default log, keep it off the debugger output and suppress the
        // log file.
        logs->createLog("media-test.log", true, false, true);
        root = new Ogre::Root("", "", "");
        buffers = new Ogre::DefaultHardwareBufferManager();
        auto& rgm = Ogre::ResourceGroupManager::getSingleton();
        for (const char* dir : {"materials", "textures", "meshes"})
            rgm.addResourceLocation(Media + dir, "FileSystem", "General");
        rgm.createResourceGroup("Blocks");
        // The final true makes the location recursive, so files in a theme's directory are found
        // as "directory/file". The three General locations are flat.
        rgm.addResourceLocation(Media + "blocks", "FileSystem", "Blocks", true);
    }

    // The log manager goes last because the engine still logs while it shuts down. A test must not
    // keep a mesh pointer beyond its own scope, or the mesh would outlive the buffers it uses.
    static void TearDownTestSuite()
    {
        delete root; // releases the meshes while their buffer manager still exists
        delete buffers;
        delete logs;
    }

    // A second call with the same name returns the mesh already in memory, together with its
    // skeleton, so changes made to it reach later tests. A missing file throws, which fails the
    // calling test.
    static Ogre::MeshPtr Load(const std::string& name, const std::string& group)
    {
        return Ogre::MeshManager::getSingleton().load(name, group);
    }

    // Looks the name up in the group's index without opening the file, so it tells nothing about
    // the contents.
    static bool Exists(const std::string& group, const std::string& name)
    {
        return Ogre::ResourceGroupManager::getSingleton().resourceExists(group, name);
    }

    // Plain pointers let the teardown choose the order of destruction.
    static Ogre::LogManager* logs;
    static Ogre::Root* root;
    static Ogre::DefaultHardwareBufferManager* buffers;
};

Ogre::LogManager* MediaTest::logs = nullptr;
Ogre::Root* MediaTest::root = nullptr;
Ogre::DefaultHardwareBufferManager* MediaTest::buffers = nullptr;

// The names the game's code looks up (a missing one would stop the game at start-up or at first use).
const std::vector<std::string> GeneralMeshes = {
    "player.mesh", "helmet.mesh", "cigar.mesh", "mysphere.mesh", "parts_body.mesh", "parts_head.mesh",
    "parts_leftarm.mesh", "parts_rightarm.mesh", "parts_leftleg.mesh", "parts_rightleg.mesh", "parts_bodyarms.mesh",
    "parts_legs.mesh", "katana.mesh", "katana_sheath.mesh", "mp5-right.mesh", "mp5-left.mesh", "shotgun.mesh",
    "coktail_banana.mesh", "rocket_launcher.mesh", "shock_rifle.mesh", "coco_flash.mesh", "rocket.mesh",
    "shock_balls.mesh", "health_pack_05.mesh", "health_pack_25.mesh", "health_pack_50.mesh", "health_megapack.mesh",
    "armor_armor.mesh", "armor_helmet.mesh", "armor_shard.mesh", "red_flag.mesh", "blue_flag.mesh"};
// These lie directly in the blocks directory and serve all themes; the light map test below starts
// from the same list.
const std::vector<std::string> BlockMeshes = {
    "nowalk.mesh", "dmspawn.mesh", "jumppad_high.mesh", "jumppad_medium.mesh", "jumppad_long.mesh",
    "player_spawn_red.mesh", "player_spawn_blue.mesh", "player_spawn_red_vertical.mesh",
    "player_spawn_blue_vertical.mesh", "triangle-0.mesh", "triangle-1.mesh", "triangle-2.mesh", "triangle-3.mesh",
    "item_spawn.mesh", "shadow_spawn.mesh", "portal.mesh", "portal_exit.mesh"};

TEST_F(MediaTest, EveryNamedMeshLoads)
{
    for (const std::string& name : GeneralMeshes)
    {
        SCOPED_TRACE(name);
        Ogre::MeshPtr mesh = Load(name, "General");
        ASSERT_TRUE(mesh);
        EXPECT_GE(mesh->getNumSubMeshes(), 1u);
        // Reads the sub-mesh's own vertex data, so the first sub-mesh must not use the mesh's
        // shared vertices: the pointer would then be null.
        EXPECT_GT(mesh->getSubMesh(0)->vertexData->vertexCount, 0u);
    }
    for (const std::string& name : BlockMeshes)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Load(name, "Blocks"));
    }
}

TEST_F(MediaTest, NamedTexturesExist)
{
    for (const char* tex : {"player_alpha.png", "player_alpha_vest.png", "katana_trace.png", "sky_fr.png", "sky_bk.png",
                            "sky_lf.png", "sky_rt.png", "sky_up.png", "sky_dn.png", "red_flag.png", "blue_flag.png"})
        EXPECT_TRUE(Exists("General", tex)) << tex;
}

TEST_F(MediaTest, KatanaHasItsSwingAndTheShockRifleItsFireAnimation)
{
    EXPECT_EQ(Load("katana.mesh", "General")->getNumSubMeshes(), 2u);
    Ogre::MeshPtr rifle = Load("shock_rifle.mesh", "General");
    // Stops here when there is no skeleton, since the next line goes through its pointer.
    ASSERT_TRUE(rifle->hasSkeleton());
    EXPECT_TRUE(rifle->getSkeleton()->hasAnimation("fire"));
}

TEST_F(MediaTest, PlayerSkeletonHasExactlyTheNamedBones)
{
    const std::set<std::string> expected = {
        "root", "vertebre_1", "vertebre_2", "vertebre_3", "vertebre_4", "vertebre_5", "cou", "hanche_gauche",
        "hanche_droite", "tibia_gauche", "tibia_droite", "cheville_gauche", "cheville_droite", "orteils_gauche",
        "orteils_droite", "end_leftfeet", "end_rightfeet", "bras_gauche", "bras_droite", "grandavantbras_gauche",
        "grandavantbras_droite", "poignet_gauche", "poignet_droite", "doigts_gauche"};
    Ogre::SkeletonPtr skel = Load("player.mesh", "General")->getSkeleton();
    ASSERT_TRUE(skel);
    std::set<std::string> names;
    for (Ogre::Bone* b : skel->getBones())
        names.insert(b->getName());
    // Comparing whole sets makes an extra bone fail as well as a missing one, so a bone added to
    // the rig must also be added to the list above.
    EXPECT_EQ(names, expected);
}

TEST_F(MediaTest, PlayerHasEveryNamedAnimation)
{
    const std::vector<std::string> expected = {
        "run", "reverse", "jump", "holdkatana", "holdmg1hand", "holdmg2hands", "holdshotgun", "holdcocktail", "holdrl",
        "holdshock", "firemg1hand", "firemg2hands", "attackkatana", "fireshotgun", "firerl", "fireshock",
        "lightcocktail", "throwcocktail", "reloadmg1hand", "reloadmg2hand", "reloadshotgunstart", "reloadshotgunmiddle",
        "reloadshotgunend", "reloadrl", "blockkatana1", "blockkatana2", "hitfrontleft", "hitfrontright", "land",
        "smokecocktail", "dieflyback", "dieflyforwards", "dieballs", "diesideways", "settingsanim"};
    Ogre::SkeletonPtr skel = Load("player.mesh", "General")->getSkeleton();
    ASSERT_TRUE(skel);
    for (const std::string& name : expected)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(skel->hasAnimation(name));
        // Catches animations that exist by name but hold no real motion.
        EXPECT_GT(skel->getAnimation(name)->getLength(), 0.1f);
    }
    // The footprint marks at 0.25 s and 0.75 s need the run cycles to last longer.
    EXPECT_GT(skel->getAnimation("run")->getLength(), 0.75f);
    EXPECT_GT(skel->getAnimation("reverse")->getLength(), 0.75f);
    // The game makes the two pose dials itself; the file must not hold them.
    EXPECT_FALSE(skel->hasAnimation("WeaponRotation"));
    EXPECT_FALSE(skel->hasAnimation("WeaponElevation"));
    // The equal count, together with the lookup of each table entry by name below, ties the file
    // to the generator's table: an animation left over in the file would raise the count, and a
    // missing one would make getAnimation throw.
    EXPECT_EQ(skel->getNumAnimations(), mediagen::PlayerAnimations().size());
    for (const mediagen::AnimationSpec& a : mediagen::PlayerAnimations())
        EXPECT_FLOAT_EQ(skel->getAnimation(a.name)->getLength(), a.length) << a.name;
}

TEST_F(MediaTest, RelativeAnimationsCoverTheBonesOfTheirHoldPose)
{
    // The game makes these relative to the first key of a hold pose after the engine has dropped identity
    // tracks; a bone that keeps a track in the hold but not in the animation would make that throw.
    const std::pair<const char*, const char*> pairs[] = {
        {"firerl", "holdrl"}, {"attackkatana", "holdkatana"}, {"blockkatana1", "holdkatana"},
        {"blockkatana2", "holdkatana"}, {"throwcocktail", "holdcocktail"}, {"lightcocktail", "holdcocktail"},
        {"fireshotgun", "holdshotgun"}, {"reloadmg1hand", "holdmg1hand"}, {"reloadmg2hand", "holdmg2hands"},
        {"reloadshotgunstart", "holdshotgun"}, {"reloadshotgunmiddle", "holdshotgun"},
        {"reloadshotgunend", "holdshotgun"}, {"reloadrl", "holdrl"}, {"fireshock", "holdshock"},
        {"smokecocktail", "holdcocktail"}};
    Ogre::SkeletonPtr skel = Load("player.mesh", "General")->getSkeleton();
    skel->optimiseAllAnimations(false); // as the game does at start-up; the poses stay the same
    for (const auto& [anim, hold] : pairs)
    {
        Ogre::Animation* a = skel->getAnimation(anim);
        // The check runs one way: each bone tracked in the hold pose needs a track in the
        // animation, while the animation may move further bones. Tracks are keyed by bone handle,
        // which is the same for both because they belong to one skeleton.
        for (const auto& [handle, track] : skel->getAnimation(hold)->_getNodeTrackList())
            EXPECT_TRUE(a->hasNodeTrack(handle)) << anim << " lacks the track of " << skel->getBone(handle)->getName();
    }
}

TEST_F(MediaTest, PlayerLayoutSuitsTheRagdoll)
{
    Ogre::MeshPtr mesh = Load("player.mesh", "General");
    Ogre::SkeletonPtr skel = mesh->getSkeleton();
    // Returns the bones to their binding pose, since another test may have left the shared
    // skeleton posed. The positions read below would otherwise depend on the order of the tests.
    skel->reset();
    auto pos = [&](const char* b) { return skel->getBone(b)->_getDerivedPosition(); };
    // Every capsule of the ragdoll runs between two distinct bones.
    const std::pair<const char*, const char*> capsules[] = {
        {"hanche_gauche", "tibia_gauche"}, {"hanche_droite", "tibia_droite"}, {"tibia_gauche", "cheville_gauche"},
        {"tibia_droite", "cheville_droite"}, {"bras_gauche", "grandavantbras_gauche"},
        {"bras_droite", "grandavantbras_droite"}, {"grandavantbras_gauche", "poignet_gauche"},
        {"grandavantbras_droite", "poignet_droite"}};
    for (const auto& [a, b] : capsules)
        EXPECT_GT(pos(a).distance(pos(b)), 0.5f) << a << " - " << b;
    // Arms stretch along X, the left one towards +X; the feet point to +Z; the body is about 8 tall.
    EXPECT_GT(pos("poignet_gauche").x, pos("bras_gauche").x + 1.5f);
    // The right arm mirrors the left, so the margin of 1.5 changes sign along with the comparison.
    EXPECT_LT(pos("poignet_droite").x, pos("bras_droite").x - 1.5f);
    EXPECT_GT(pos("end_leftfeet").z, pos("cheville_gauche").z + 1.0f);
    EXPECT_GT(pos("end_rightfeet").z, pos("cheville_droite").z + 1.0f);
    // The upper body turns onto the aim about the first vertebra's local X axis: it must stand upright.
    const Ogre::Vector3 twistAxis = skel->getBone("vertebre_1")->_getDerivedOrientation() * Ogre::Vector3::UNIT_X;
    // A y component above 0.99 allows a lean of about 8 degrees from the vertical.
    EXPECT_GT(twistAxis.y, 0.99f);
    const Ogre::AxisAlignedBox box = mesh->getBounds();
    // The bounds are padded evenly for the animations: feet at 0, head at about 8.
    EXPECT_NEAR(box.getMaximum().y + box.getMinimum().y, 8.0f, 0.3f);
    // Equal padding cancels in the sum above: with 3 units, -3 and 11 still add up to 8. This line
    // therefore checks separately that more than 2 units of padding are there.
    EXPECT_LT(box.getMinimum().y, -2.0f);
}

// The ragdoll's knees are hinges about X that bend only backwards; an animation bending a knee about another
// axis or forwards would pose the bodies where the joints can never hold them.
TEST_F(MediaTest, KneesBendBackwardsAboutX)
{
    Ogre::SkeletonPtr skel = Load("player.mesh", "General")->getSkeleton();
    for (unsigned short i = 0; i < skel->getNumAnimations(); ++i)
    {
        Ogre::Animation* a = skel->getAnimation(i);
        for (const char* knee : {"tibia_gauche", "tibia_droite"})
        {
            const unsigned short handle = skel->getBone(knee)->getHandle();
            // An animation without a track for the knee leaves it in its binding pose, so there is
            // nothing to check. Tracks can also be gone because an earlier test optimised the
            // shared skeleton.
            if (!a->hasNodeTrack(handle))
                continue;
            const Ogre::NodeAnimationTrack* track = a->getNodeTrack(handle);
            for (unsigned short k = 0; k < track->getNumKeyFrames(); ++k)
            {
                Ogre::Radian angle;
                Ogre::Vector3 axis;
                track->getNodeKeyFrame(k)->getRotation().ToAngleAxis(angle, axis);
                // At tiny angles rounding decides the axis, so its direction means nothing.
                if (angle.valueDegrees() < 1)
                    continue;
                // The same turn can be reported as an angle about +X or its negative about -X, so
                // the axis test ignores the sign.
                EXPECT_GT(std::fabs(axis.x), 0.99f) << a->getName() << " turns " << knee << " about " << axis;
                // Multiplying by the axis sign gives the signed bend about +X, where positive is
                // backwards. A turn of 40 degrees about (1, 0, 0) gives 40 and passes; 10 degrees
                // about (-1, 0, 0) gives -10 and fails. Three degrees forwards are tolerated.
                EXPECT_GT(axis.x * angle.valueDegrees(), -3) << a->getName() << " bends " << knee << " forwards";
            }
        }
    }
}

// The game hangs the accessories on bones with fixed offsets; the meshes must be modelled in those bones' frames.
TEST_F(MediaTest, AccessoriesHangWhereTheGameAttachesThem)
{
    Ogre::SkeletonPtr skel = Load("player.mesh", "General")->getSkeleton();
    skel->reset();
    // One attachment: turn and offset are expressed in the bone's frame, near in model space. The
    // cigar has two entries because it hangs on two different bones.
    struct Slot
    {
        const char* mesh;
        const char* bone;
        Ogre::Quaternion turn;
        Ogre::Vector3 offset;
        Ogre::Vector3 near; // where the mesh's centre belongs in model space
    };
    const Slot slots[] = {
        {"helmet.mesh", "cou", Ogre::Quaternion::IDENTITY, Ogre::Vector3::ZERO, {0, 7.7f, 0}},       // on the head
        {"cigar.mesh", "cou", Ogre::Quaternion::IDENTITY, {1, -0.6f, -0.3f}, {0, 7.1f, 1.2f}},        // in the mouth
        {"cigar.mesh", "doigts_gauche", Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Z),    // in the hand
         {0.2f, 0, 0.1f}, {4.4f, 5.6f, 0.4f}}};
    for (const Slot& s : slots)
    {
        const Ogre::Bone* bone = skel->getBone(s.bone);
        // Follows the order of an attachment: the mesh centre is turned first, then shifted by the
        // offset, then carried by the bone's orientation and position. Applying the offset before
        // the turn would swing it around as well.
        const Ogre::Vector3 centre = bone->_getDerivedPosition() +
                                     bone->_getDerivedOrientation() * (s.offset + s.turn * Load(s.mesh, "General")->getBounds().getCenter());
        EXPECT_LT(centre.distance(s.near), 0.6f) << s.mesh << " on " << s.bone << " hangs at " << centre;
    }
}

// Shots, sounds and the sword's sweep start at fixed points in the wrist's frame; the guns hang on the right
// wrist turned 180 degrees about X and on the left wrist unturned, so those points must land on the meshes.
TEST_F(MediaTest, MuzzlesAndTheBladeLieOnTheWeapons)
{
    // One fixed point on a weapon. The points are given in the wrist's frame and must be brought
    // into the mesh's frame before they can be compared with its bounds.
    struct Point
    {
        const char* mesh;
        bool right;
        Ogre::Vector3 wrist; // in the wrist's frame
        bool barrelEnd;      // at the forward end of the mesh (right: its -X, left: its +X)
    };
    const Point points[] = {
        {"mp5-right.mesh", true, {-4.8f, 0.5f, -0.89f}, true},
        {"mp5-left.mesh", false, {4.8f, -0.5f, 0.89f}, true},
        {"shotgun.mesh", true, {-5.957f, 0.465f, -0.651f}, true},
        {"rocket_launcher.mesh", true, {-3.3f, 0.44f, -1.2f}, true},
        {"shock_rifle.mesh", true, {-3.0f, 0, 0.09f}, true},
        {"katana.mesh", true, {-1, 0.33f, -6}, false}, // blade tip
        {"katana.mesh", true, {-1, 0.33f, 0}, false},  // blade base
    };
    // Half a turn about X keeps x and negates y and z. The point of the right-hand gun, (-4.8,
    // 0.5, -0.89), thus becomes (-4.8, -0.5, 0.89) in the mesh, the mirror image in x of the
    // left-hand gun's point.
    const Ogre::Quaternion turn(Ogre::Degree(180), Ogre::Vector3::UNIT_X);
    for (const Point& p : points)
    {
        // A copy, because the box is enlarged below and the mesh's own bounds must stay as they
        // are.
        Ogre::AxisAlignedBox box = Load(p.mesh, "General")->getBounds();
        const Ogre::Vector3 local = p.right ? turn.Inverse() * p.wrist : p.wrist;
        // Taken before the box grows, so the margin of 0.1 does not shift the barrel's end.
        const float end = p.right ? box.getMinimum().x : box.getMaximum().x;
        box.setExtents(box.getMinimum() - Ogre::Vector3(0.1f), box.getMaximum() + Ogre::Vector3(0.1f));
        EXPECT_TRUE(box.contains(local)) << p.mesh << " misses " << local;
        // The blade points are exempt: they lie along the sword's length in z, not at an end in x.
        if (p.barrelEnd)
        {
            EXPECT_LT(std::fabs(local.x - end), 0.7f) << p.mesh << ": the muzzle is not at the barrel's end";
        }
    }
}

// The thrown weapons fly as simple shapes placed in their own space, and the cocktail's fuse burns along a
// fixed path there; the meshes must fill those shapes and carry the fuse.
TEST_F(MediaTest, ThrownWeaponsFitTheirFlightShapes)
{
    const Ogre::AxisAlignedBox banana = Load("coktail_banana.mesh", "General")->getBounds();
    const Ogre::AxisAlignedBox coconut = Load("coco_flash.mesh", "General")->getBounds();
    EXPECT_LT(banana.getCenter().distance({-0.65f, -1.0f, 0.5f}), 0.5f) << banana; // capsule along Z
    EXPECT_GT(banana.getSize().z, 4.0f) << banana;
    EXPECT_LT(coconut.getCenter().distance({-0.556f, -1.133f, 0.0155f}), 0.5f) << coconut; // sphere of radius 1
    // A separate copy gets the 0.1 margin for the sparks, so the centre and size checks above use
    // the exact bounds.
    Ogre::AxisAlignedBox fuse = banana;
    fuse.setExtents(banana.getMinimum() - Ogre::Vector3(0.1f), banana.getMaximum() + Ogre::Vector3(0.1f));
    for (const Ogre::Vector3& spark : {Ogre::Vector3(-1.3995f, -1.00977f, 2.11487f), Ogre::Vector3(-1.62293f, -1.00878f, 2.82604f),
                                       Ogre::Vector3(-1.30651f, -0.716426f, 3.25073f)})
        EXPECT_TRUE(fuse.contains(spark)) << "the fuse's spark at " << spark << " is off the banana";
}

// Builds the game's two pose dials on a copy of the player skeleton (the table the game uses).
void AddWeaponDials(const Ogre::SkeletonPtr& skel)
{
    // One row is one bone's track in one dial. Where has0 or has25 is false the key is still
    // created, but without a rotation, so it means no turn and the angle beside it is ignored.
    struct Row
    {
        const char* anim;
        const char* bone;
        Ogre::Vector3 axis;
        float k0, k25, k100; // degrees at 0, 0.25 and 1.0 (none at 0.5)
        bool has0, has25;
    };
    // The turns add up along the chain of bones. At 0.25 four vertebrae give 7.5 degrees each and
    // the wrist 15, together the 45 degrees of pitch -45; at 1.0 they give four times 15 plus 30,
    // the 90 degrees of straight up. The opposite signs on vertebre_4 and vertebre_5 add to the
    // same turn only if their local Z axes point the other way from those of the vertebrae below.
    const Row rows[] = {
        {"WeaponRotation", "poignet_gauche", {0, 0, 1}, 0, 0, -90, false, false},
        {"WeaponRotation", "poignet_droite", {0, 0, 1}, 0, 0, -90, false, false},
        {"WeaponElevation", "vertebre_2", {0, 0, 1}, 7.5f, 7.5f, -15, true, true},
        {"WeaponElevation", "vertebre_3", {0, 0, 1}, 7.5f, 7.5f, -15, true, true},
        {"WeaponElevation", "vertebre_4", {0, 0, 1}, -7.5f, -7.5f, 15, true, true},
        {"WeaponElevation", "vertebre_5", {0, 0, 1}, -7.5f, -7.5f, 15, true, true},
        {"WeaponElevation", "poignet_droite", {0, -1, 0}, -60, -15, 30, true, true},
        {"WeaponElevation", "poignet_gauche", {0, -1, 0}, -60, -15, 30, true, true}};
    for (const Row& r : rows)
    {
        // The first row of a dial creates its animation and later rows add tracks to it. A bone
        // may appear once per dial, since a second track for the same handle is refused.
        Ogre::Animation* a = skel->hasAnimation(r.anim) ? skel->getAnimation(r.anim) : skel->createAnimation(r.anim, 1.0f);
        Ogre::Bone* b = skel->getBone(r.bone);
        Ogre::NodeAnimationTrack* t = a->createNodeTrack(b->getHandle(), b);
        auto key = [&](float time, bool has, float deg) {
            Ogre::TransformKeyFrame* k = t->createNodeKeyFrame(time);
            if (has)
                k->setRotation(Ogre::Quaternion(Ogre::Degree(deg), r.axis.normalisedCopy()));
        };
        key(0, r.has0, r.k0);
        key(0.25f, r.has25, r.k25);
        // The middle key carries no rotation: time 0.5 is level aim and leaves the hold pose
        // unchanged.
        key(0.5f, false, 0);
        key(1.0f, true, r.k100);
    }
}

TEST_F(MediaTest, ElevationDialTurnsTheHeldGunWithTheAim)
{
    Ogre::SkeletonPtr skel = Load("player.mesh", "General")->getSkeleton();
    AddWeaponDials(skel);
    // The dial's time is pitch / 180 + 0.5; the hold is a right-handed gun.
    for (const float pitch : {-45.0f, 0.0f, 45.0f})
    {
        // Applying an animation adds to the current pose, so without a reset the turns of the
        // previous pitch would pile up. The true also resets bones under manual control.
        skel->reset(true);
        skel->getAnimation("holdmg1hand")->apply(skel.get(), 0, 1);
        // The three pitches fall at times 0.25, 0.5 and 0.75. The last lies halfway between two
        // keys, so it also tests the interpolation.
        skel->getAnimation("WeaponElevation")->apply(skel.get(), pitch / 180 + 0.5f, 1);
        skel->getAnimation("WeaponRotation")->apply(skel.get(), 0, 1);
        // A right-hand gun's barrel is its mesh -X; the mesh hangs turned 180 degrees about X, which keeps X.
        const Ogre::Vector3 barrel = skel->getBone("poignet_droite")->_getDerivedOrientation() * Ogre::Vector3::NEGATIVE_UNIT_X;
        // The barrel is a unit vector, so its y component is the sine of the elevation.
        const float elevation = Ogre::Math::ASin(barrel.y).valueDegrees();
        EXPECT_NEAR(elevation, pitch, 8.0f) << "pitch " << pitch;
        // The elevation alone would also accept a gun pointing sideways or backwards. At 45
        // degrees z can be 0.707 at most, so 0.6 leaves limited room for a sideways turn.
        EXPECT_GT(barrel.z, 0.6f) << "the gun points forward at pitch " << pitch;
    }
    // The skeleton is the cached one that other tests load, and one of them demands that it hold
    // no dials and exactly the table's number of animations. The checks above are EXPECT rather
    // than ASSERT, so a failure still reaches this clean-up.
    skel->reset(true);
    skel->removeAnimation("WeaponElevation");
    skel->removeAnimation("WeaponRotation");
}

TEST_F(MediaTest, GibPartsHaveTheirSameNamedBones)
{
    Ogre::SkeletonPtr player = Load("player.mesh", "General")->getSkeleton();
    player->reset();
    for (const mediagen::GibSpec& gib : mediagen::GibParts())
    {
        SCOPED_TRACE(gib.mesh);
        Ogre::MeshPtr mesh = Load(std::string(gib.mesh) + ".mesh", "General");
        ASSERT_TRUE(mesh->hasSkeleton());
        Ogre::SkeletonPtr skel = mesh->getSkeleton();
        skel->reset();
        std::set<std::string> names;
        for (Ogre::Bone* b : skel->getBones())
        {
            names.insert(b->getName());
            // Stops before the next line, where asking the player for an unknown bone would throw.
            ASSERT_TRUE(player->hasBone(b->getName()));
            // Positions are compared in model space, in the binding pose of both skeletons, so a
            // gib's bone must sit where the whole body has it even if its parent differs.
            EXPECT_TRUE(b->_getDerivedPosition().positionEquals(player->getBone(b->getName())->_getDerivedPosition(), 1e-3f));
        }
        // The gib must hold the bones its table entry lists and no others.
        EXPECT_EQ(names, std::set<std::string>(gib.bones.begin(), gib.bones.end()));
    }
    EXPECT_EQ(mediagen::GibParts().size(), 8u);
}

// Reads "blocks.cfg" the way the game does.
struct Catalogue
{
    // A multimap keeps repeated keys of a section side by side, which lets a test below detect a
    // key given twice.
    std::map<std::string, std::multimap<std::string, std::string>> sections;

    explicit Catalogue(const std::string& file = "blocks.cfg")
    {
        Ogre::ConfigFile cf;
        // Tab, colon and equals sign separate key from value, and surrounding blanks are trimmed.
        // Settings placed before any section heading go into a section with an empty name, which
        // the tests skip.
        cf.load(Media + "blocks/" + file, "\t:=", true);
        for (const auto& [name, settings] : cf.getSettingsBySection())
            sections[name] = settings;
    }
};

// The override files of the themes that have one, by theme directory.
std::vector<std::pair<std::string, Catalogue>> ThemeOverrides()
{
    std::vector<std::pair<std::string, Catalogue>> overrides;
    // A theme without an override file uses the catalogue as it stands and is left out here.
    for (const mediagen::ThemeDef& theme : mediagen::Themes())
        if (std::filesystem::exists(Media + "blocks/" + theme.directory + "/blocks.cfg"))
            overrides.emplace_back(theme.directory, Catalogue(theme.directory + "/blocks.cfg"));
    return overrides;
}

TEST_F(MediaTest, CatalogueNamesOnlyExistingMeshesAndTextures)
{
    Catalogue cat;
    ASSERT_TRUE(cat.sections.count("Themes"));
    std::vector<std::string> dirs;
    for (const auto& [theme, value] : cat.sections["Themes"])
    {
        // The value is split at white space into a directory and three file names, so none of them
        // may contain a blank.
        Ogre::StringVector parts = Ogre::StringUtil::split(value);
        ASSERT_EQ(parts.size(), 4u) << theme;
        // The directories are gathered first because the border and block checks below look for
        // their files in each theme.
        dirs.push_back(parts[0]);
        for (size_t i = 1; i < 4; ++i)
            EXPECT_TRUE(Exists("Blocks", parts[0] + "/" + parts[i])) << parts[i];
    }
    ASSERT_TRUE(cat.sections["Themes"].count("Desert"));
    ASSERT_FALSE(cat.sections["Borders"].empty());
    for (const auto& [style, value] : cat.sections["Borders"])
    {
        const Ogre::StringVector textures = Ogre::StringUtil::split(value);
        EXPECT_EQ(textures.size(), 3u) << style << ": side, corner and slope";
        for (const std::string& tex : textures)
            for (const std::string& dir : dirs)
                EXPECT_TRUE(Exists("Blocks", dir + "/" + tex)) << tex;
    }
    int blocks = 0;
    for (const auto& [name, settings] : cat.sections)
    {
        // What remains after the unnamed section and the two lists is one section per block type.
        if (name.empty() || name == "Themes" || name == "Borders")
            continue;
        ++blocks;
        SCOPED_TRACE(name);
        auto mesh = settings.find("Mesh");
        auto tex = settings.find("Texture");
        ASSERT_TRUE(mesh != settings.end() || tex != settings.end());
        // Where a block has a mesh its texture is not looked at; the texture is checked for blocks
        // without one.
        if (mesh != settings.end())
        {
            // A mesh must exist in all theme directories, or else once in the shared directory.
            // Being present in some themes alone is not enough.
            bool everyTheme = true;
            for (const std::string& dir : dirs)
                everyTheme &= Exists("Blocks", dir + "/" + mesh->second);
            EXPECT_TRUE(everyTheme || Exists("Blocks", mesh->second)) << mesh->second;
        }
        else
        {
            for (const std::string& dir : dirs)
                EXPECT_TRUE(Exists("Blocks", dir + "/" + tex->second)) << tex->second;
        }
    }
    // Sections are keyed by name, so two table entries with the same name would merge into one
    // section and make this count too small.
    EXPECT_EQ(size_t(blocks), mediagen::BlockTable().size());
}

// The reader ignores keys it does not know and reads bad values as zero: a typo would silently change a block.
TEST_F(MediaTest, CatalogueUsesOnlyKeysAndValuesTheReaderKnows)
{
    Catalogue cat;
    const std::set<std::string> flags = {"Support", "Stackable", "Walkable", "Transparent", "Footprint", "Unique",
                                         "UniqueRotatable", "FullyCovered", "Triangle", "WalkThrough"};
    const std::set<std::string> materials = {"Concrete", "Dirt", "Leaves", "Sand", "Wood", "None"};
    const std::set<std::string> shapes = {"none", "box", "trimesh", "convex"};
    const std::set<std::string> rotations = {"0", "90", "180", "270"};
    // A list rather than a map, with the theme's directory put before the names, so that an
    // override stands beside the catalogue's section of the same type instead of replacing it.
    std::vector<std::pair<std::string, std::multimap<std::string, std::string>>> sections(cat.sections.begin(),
                                                                                          cat.sections.end());
    for (const auto& [directory, overrides] : ThemeOverrides())
        for (const auto& [name, settings] : overrides.sections)
            sections.emplace_back(directory + ": " + name, settings);
    for (const auto& [name, settings] : sections)
    {
        // The test for empty settings also drops the unnamed section of an override file, whose
        // name is no longer empty once the directory has been put in front.
        if (name.empty() || name == "Themes" || name == "Borders" || settings.empty())
            continue;
        SCOPED_TRACE(name);
        // Cells are numbered from 0 to width times height minus 1, so a block of 2 by 3 accepts
        // the keys 0 to 5. A section that does not give both sizes counts as one cell and accepts
        // key 0 alone.
        int cells = 1;
        if (settings.count("Width") && settings.count("Height"))
            cells = Ogre::StringConverter::parseInt(settings.find("Width")->second) *
                    Ogre::StringConverter::parseInt(settings.find("Height")->second);
        for (const auto& [key, value] : settings)
        {
            EXPECT_EQ(settings.count(key), 1u) << key << " given twice";
            if (flags.count(key))
                EXPECT_TRUE(value == "0" || value == "1") << key << "=" << value;
            else if (key == "Material")
                EXPECT_TRUE(materials.count(value)) << value;
            else if (key == "Shape")
                EXPECT_TRUE(shapes.count(value)) << value;
            else if (key == "Width" || key == "Height")
                EXPECT_GE(Ogre::StringConverter::parseInt(value), 1) << key;
            else if (key == "BlockedRotations")
                for (const std::string& r : Ogre::StringUtil::split(value))
                    EXPECT_TRUE(rotations.count(r)) << r;
            else if (Ogre::StringConverter::isNumber(key))
            {
                // A numeric key names a cell and its value holds four levels for that cell.
                const int cell = Ogre::StringConverter::parseInt(key);
                EXPECT_TRUE(cell >= 0 && cell < cells) << "level of cell " << key;
                EXPECT_EQ(Ogre::StringUtil::split(value).size(), 4u) << key << "=" << value;
            }
            else
                EXPECT_TRUE(key == "Mesh" || key == "Texture" || key == "Border" || key == "Group") << "unknown key " << key;
        }
        if (settings.count("Border"))
        {
            const std::string border = settings.find("Border")->second;
            // Borders are looked up in the main catalogue for overrides as well.
            EXPECT_TRUE(cat.sections["Borders"].count(border)) << border;
        }
    }
}

TEST_F(MediaTest, ThemeOverridesOnlyChangeKnownTypes)
{
    Catalogue cat;
    const auto overrides = ThemeOverrides();
    // Without this the loop below would pass with nothing to check if no override file were found.
    EXPECT_FALSE(overrides.empty()) << "no theme restyles the catalogue";
    for (const auto& [directory, theme] : overrides)
        for (const auto& [name, settings] : theme.sections)
        {
            if (name.empty())
                continue;
            EXPECT_TRUE(cat.sections.count(name)) << directory << " overrides unknown type " << name;
            // A theme may restyle a type but not change its size: maps would then be rejected in one theme only.
            EXPECT_EQ(settings.count("Width") + settings.count("Height") + settings.count("Mesh"), 0u) << name;
        }
}

TEST_F(MediaTest, CatalogueHoldsTheNamesMapsAndCodeUse)
{
    Catalogue cat;
    const char* names[] = {
        "Small Wall Style 1", "Small Wall Style 2", "Small Wall Style 1 Corner", "Small Wall Style 2 Corner",
        "Big Wall Style 1", "Big Wall Style 2", "Big Wall Style 1 Corner", "Big Wall Style 2 Corner",
        "Big Wall Style 1 Column", "Big Wall Style 1 Decoration 1", "Big Wall Fusion Styles 1-2", "Player Spawn Red",
        "Player Spawn Blue", "Flag Spawn Red", "Flag Spawn Blue", "Cube Style 1", "Cube Style 2", "Cube Style 3",
        "Cube Style 4", "Ramp Style 1", "Ramp Style 1 Steep", "Ramp Style 2", "Ramp Style 2 Steep", "Box Style 1",
        "Box Style 2", "Box Style 3", "Obstacle Small Style 1", "Obstacle Small Style 2", "Obstacle Medium Style 1",
        "Obstacle Large Style 1", "Player Spawn Deathmatch", "Ground Decoration 1", "Ground Style 1", "Ground Style 2",
        "Ground Cover 1 Center", "Ground Cover 1 Corner", "Ground Cover 1 Side", "Ground Style 3 Decoration 1",
        "Ground Style 3 Decoration 2", "Ground Style 3", "Ground Style 4", "Ground Style 6", "Ground Style 5",
        "Ground Style 2 Decoration 1", "High Jump Pad"};
    // Names must match to the letter, including capitals and spaces.
    for (const char* n : names)
        EXPECT_TRUE(cat.sections.count(n)) << n;
    for (const char* colour : {"Red", "Blue", "Green", "Yellow", "Orange", "Cyan", "Purple"})
    {
        // The seven colours share one entrance mesh and one exit mesh.
        EXPECT_EQ(cat.sections[std::string(colour) + " Portal"].find("Mesh")->second, "portal.mesh");
        EXPECT_EQ(cat.sections[std::string(colour) + " Portal Exit"].find("Mesh")->second, "portal_exit.mesh");
    }
    // The built-in weapon and item types are the game's own.
    for (const char* builtin : {"Machine Gun", "Shotgun", "Small Health Pack", "Armored Vest", "Armor Repair"})
        EXPECT_FALSE(cat.sections.count(builtin)) << builtin;
}

TEST_F(MediaTest, BlockMeshBoundsMatchTheirCatalogueSize)
{
    Catalogue cat;
    const float eps = 0.02f;
    for (const mediagen::BlockDef& d : mediagen::BlockTable())
    {
        // A block without a mesh has no bounds to compare.
        if (d.mesh.empty())
            continue;
        SCOPED_TRACE(d.name);
        const auto& s = cat.sections[d.name];
        const int w = Ogre::StringConverter::parseInt(s.find("Width")->second);
        const int h = Ogre::StringConverter::parseInt(s.find("Height")->second);
        // The highest level over all cells, where cells without an entry add nothing. If it stays
        // 0, the height is checked against the top given in the block table instead.
        float top = 0;
        for (int cell = 0; cell < w * h; ++cell)
        {
            auto it = s.find(std::to_string(cell));
            if (it == s.end())
                continue;
            for (const std::string& v : Ogre::StringUtil::split(it->second))
                top = std::max(top, Ogre::StringConverter::parseReal(v));
        }
        std::vector<std::string> meshes;
        for (const mediagen::ThemeDef& t : mediagen::Themes())
            meshes.push_back(d.themed ? t.directory + "/" + d.mesh : d.mesh);
        for (const std::string& m : meshes)
        {
            const Ogre::AxisAlignedBox box = Load(m, "Blocks")->getBounds();
            // A block starts at its corner, not its centre, and a cell is 10 units wide. A block 2
            // wide and 1 high must stay within 0 to 20 in x and 0 to 10 in z, with 0.02 of
            // tolerance.
            EXPECT_GE(box.getMinimum().x, -eps) << m;
            EXPECT_GE(box.getMinimum().z, -eps) << m;
            EXPECT_GE(box.getMinimum().y, -eps) << m;
            EXPECT_LE(box.getMaximum().x, w * 10 + eps) << m;
            EXPECT_LE(box.getMaximum().z, h * 10 + eps) << m;
            if (top > 0)
                EXPECT_NEAR(box.getMaximum().y, top, eps) << m; // the surface the catalogue promises
            else
                EXPECT_NEAR(box.getMaximum().y, d.top, eps) << m;
            // The flags are a bit mask, so this picks out the supporting blocks whatever other
            // flags they carry.
            if (d.flags & mediagen::Support)
            {
                // Blocks that carry others fill their footprint.
                EXPECT_NEAR(box.getMinimum().x, 0, 0.6f) << m;
                EXPECT_NEAR(box.getMaximum().x, w * 10, 0.6f) << m;
            }
        }
    }
}

TEST_F(MediaTest, BlockMeshesHaveALightMapCoordinateSet)
{
    // Starts with the shared meshes and adds one mesh per theme for each themed block.
    std::vector<std::string> meshes = BlockMeshes;
    for (const mediagen::BlockDef& d : mediagen::BlockTable())
        if (d.themed)
            for (const mediagen::ThemeDef& t : mediagen::Themes())
                meshes.push_back(t.directory + "/" + d.mesh);
    for (const std::string& name : meshes)
    {
        SCOPED_TRACE(name);
        Ogre::MeshPtr mesh = Load(name, "Blocks");
        for (Ogre::SubMesh* sm : mesh->getSubMeshes())
        {
            // Index 1 asks for the second set of texture coordinates; the first has index 0.
            const Ogre::VertexElement* e =
                sm->vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_TEXTURE_COORDINATES, 1);
            ASSERT_TRUE(e);
            Ogre::HardwareVertexBufferSharedPtr buf = sm->vertexData->vertexBufferBinding->getBuffer(e->getSource());
            std::vector<unsigned char> data(buf->getSizeInBytes());
            buf->readData(0, data.size(), data.data());
            std::vector<Ogre::Vector2> uvs;
            for (size_t v = 0; v < sm->vertexData->vertexCount; ++v)
            {
                // Vertices are interleaved: vertex v starts at v times the vertex size, and the
                // element's offset leads to its two floats.
                const float* uv = reinterpret_cast<const float*>(data.data() + v * buf->getVertexSize() + e->getOffset());
                ASSERT_TRUE(uv[0] >= 0 && uv[0] <= 1 && uv[1] >= 0 && uv[1] <= 1) << uv[0] << " " << uv[1];
                uvs.emplace_back(uv[0], uv[1]);
            }
            // Every texel of the light map belongs to one triangle at most: count the texel centres
            // that two triangles claim.
            const int N = 256;
            // Made anew for each sub-mesh, so two sub-meshes may use the same texels without a
            // failure.
            std::vector<unsigned char> owner(N * N, 0);
            int shared = 0, covered = 0;
            Ogre::HardwareIndexBufferSharedPtr ib = sm->indexData->indexBuffer;
            std::vector<unsigned char> raw(ib->getSizeInBytes());
            ib->readData(0, raw.size(), raw.data());
            // Indices may be stored in 16 or 32 bits, and the raw bytes must be read in the
            // matching width.
            auto index = [&](size_t i) -> size_t {
                return ib->getType() == Ogre::HardwareIndexBuffer::IT_16BIT
                           ? reinterpret_cast<const uint16_t*>(raw.data())[i]
                           : reinterpret_cast<const uint32_t*>(raw.data())[i];
            };
            for (size_t t = 0; t + 2 < sm->indexData->indexCount; t += 3)
            {
                const Ogre::Vector2 a = uvs[index(t)] * N, b = uvs[index(t + 1)] * N, c = uvs[index(t + 2)] * N;
                // Twice the signed area, in texels. Triangles with almost none cover no centre and
                // would cause a division by zero below.
                const float area = (b - a).crossProduct(c - a);
                if (std::fabs(area) < 1e-6f)
                    continue;
                // Only texels in the triangle's bounding box are visited. The upper limit matters
                // for a coordinate of exactly 1, which scales to 256, one past the last texel.
                const int x0 = std::max(0, int(std::min({a.x, b.x, c.x}))), x1 = std::min(N - 1, int(std::max({a.x, b.x, c.x})));
                const int y0 = std::max(0, int(std::min({a.y, b.y, c.y}))), y1 = std::min(N - 1, int(std::max({a.y, b.y, c.y})));
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x)
                    {
                        const Ogre::Vector2 p(x + 0.5f, y + 0.5f);
                        // Barycentric weights, which sum to 1. Dividing by the signed area makes
                        // them positive inside for either winding. For corners (0, 0), (4, 0), (0,
                        // 4) and the centre (1.5, 1.5) they are 0.25, 0.375 and 0.375.
                        const float w0 = (b - p).crossProduct(c - p) / area, w1 = (c - p).crossProduct(a - p) / area,
                                    w2 = (a - p).crossProduct(b - p) / area;
                        // Strict comparison: a centre lying exactly on an edge belongs to neither
                        // neighbour, so triangles that merely touch are not reported.
                        if (w0 > 0 && w1 > 0 && w2 > 0)
                        {
                            // Both counters read the old owner, so the texel must be marked after
                            // them.
                            shared += owner[y * N + x] != 0;
                            covered += owner[y * N + x] == 0;
                            owner[y * N + x] = 1;
                        }
                    }
            }
            EXPECT_EQ(shared, 0) << "texels claimed twice in " << name;
            // The limit is 3276 of 65536 texels, about 5 percent. It catches coordinates squeezed
            // into a corner, which would pass the overlap check easily.
            EXPECT_GT(covered, N * N / 20) << "the light map of " << name << " uses little of its page";
        }
    }
}

TEST(OutputSound, WritesAPlayableWaveFile)
{
    // The process number keeps test runs at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tarn-mediagen-" + std::to_string(::getpid()));
    mediagen::Output out(dir.string());
    out.Sound({0.0f, 0.5f, -1.0f, 2.0f}, 22050, "beep.wav");
    std::ifstream f(dir / "sounds" / "beep.wav", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Removed before the first assertion, since a failed ASSERT leaves the test at once and would
    // leave the directory behind.
    std::filesystem::remove_all(dir);
    // A header of 44 bytes, then four samples of 16 bits.
    ASSERT_EQ(bytes.size(), 44u + 8u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    // Samples are stored with the low byte first. The casts to unsigned stop a byte of 128 or more
    // from spreading its sign into the high byte.
    auto sample = [&](int i) { return int16_t(uint8_t(bytes[44 + i * 2]) | uint8_t(bytes[45 + i * 2]) << 8); };
    // The scale is 32767, so 0.5 gives 16383.5 and rounds up to 16384, while -1 gives -32767 and
    // not -32768.
    EXPECT_EQ(sample(1), 16384);
    EXPECT_EQ(sample(2), -32767);
    EXPECT_EQ(sample(3), 32767); // clamped
}

TEST(OutputManifest, RemovesOnlyWhatAnEarlierRunMadeAndThisOneDidNot)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarn-mediagen-manifest-" + std::to_string(::getpid()));
    // Made by hand so that a file unknown to Output exists before its first run.
    std::filesystem::create_directories(dir / "meshes");
    std::ofstream(dir / "meshes" / "foreign.txt") << "made by someone else";
    {
        mediagen::Output first(dir.string());
        first.Text("meshes/kept.txt", "1");
        first.Text("meshes/dropped.txt", "1");
        first.Flush();
    }
    {
        // A new object stands for a later run: it can learn what the first one made only from what
        // that left on disk. It writes kept.txt again but not dropped.txt, which makes dropped.txt
        // stale when Flush runs.
        mediagen::Output second(dir.string());
        second.Text("meshes/kept.txt", "2");
        second.Flush();
    }
    // The results are recorded first, then the directory is removed, and the checks come last, so
    // a failure leaves no files behind.
    const bool kept = std::filesystem::exists(dir / "meshes" / "kept.txt");
    const bool dropped = std::filesystem::exists(dir / "meshes" / "dropped.txt");
    const bool foreign = std::filesystem::exists(dir / "meshes" / "foreign.txt");
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(foreign);
}

} // namespace
