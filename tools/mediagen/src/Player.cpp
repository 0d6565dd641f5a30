// The player: skeleton, authored animations, skinned body, gib parts and worn accessories.
#include "Output.h"
#include "PlayerRig.h"

#include <OgreAnimation.h>
#include <OgreBone.h>
#include <OgreKeyFrame.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>
#include <OgreSkeletonSerializer.h>

#include <functional>
#include <map>
#include <set>

namespace mediagen
{

using Ogre::Quaternion;
using Ogre::Vector3;

// Describes the player as tables of bones, gib parts and clips, then turns them into OGRE
// skeletons and meshes. Clips are authored as sparse poses in model axes; AddClips converts them
// to the bone axes that CreateSkeleton sets up, and BuildBody ties pieces drawn at the bind pose
// to the bone handles of the skeleton it is given. A skeleton must therefore exist before its
// clips and its mesh are made. The joints and the drawn pieces hold separate coordinates, so
// moving a joint also means moving the shapes around it.
const std::vector<BoneSpec>& PlayerBones()
{
    // Each row holds name, parent, joint position in model space and the axis frame. Parents stand
    // before their children, because CreateSkeleton links a bone only to bones it has already
    // made. The arms lie straight out along X, +X being the left side, and +Z is forward.
    static const std::vector<BoneSpec> bones = {
        {"root", "", 0, 3.0f, 0, 0},
        {"vertebre_1", "root", 0, 3.5f, 0, 1},
        {"vertebre_2", "vertebre_1", 0, 4.1f, 0, 1},
        {"vertebre_3", "vertebre_2", 0, 4.7f, 0, 1},
        {"vertebre_4", "vertebre_3", 0, 5.3f, 0, 2},
        {"vertebre_5", "vertebre_4", 0, 5.9f, 0, 2},
        {"cou", "vertebre_5", 0, 6.55f, 0, 2},
        {"bras_gauche", "vertebre_5", 0.95f, 6.1f, 0, 0},
        {"grandavantbras_gauche", "bras_gauche", 2.05f, 6.1f, 0, 0},
        {"poignet_gauche", "grandavantbras_gauche", 3.1f, 6.1f, 0, 0},
        {"doigts_gauche", "poignet_gauche", 3.55f, 6.1f, 0, 0},
        {"bras_droite", "vertebre_5", -0.95f, 6.1f, 0, 0},
        {"grandavantbras_droite", "bras_droite", -2.05f, 6.1f, 0, 0},
        {"poignet_droite", "grandavantbras_droite", -3.1f, 6.1f, 0, 0},
        {"hanche_gauche", "root", 0.55f, 2.9f, 0, 0},
        {"tibia_gauche", "hanche_gauche", 0.55f, 1.6f, 0.05f, 0},
        {"cheville_gauche", "tibia_gauche", 0.55f, 0.4f, 0, 0},
        {"orteils_gauche", "cheville_gauche", 0.55f, 0.15f, 0.9f, 0},
        {"end_leftfeet", "orteils_gauche", 0.55f, 0.15f, 1.5f, 0},
        {"hanche_droite", "root", -0.55f, 2.9f, 0, 0},
        {"tibia_droite", "hanche_droite", -0.55f, 1.6f, 0.05f, 0},
        {"cheville_droite", "tibia_droite", -0.55f, 0.4f, 0, 0},
        {"orteils_droite", "cheville_droite", -0.55f, 0.15f, 0.9f, 0},
        {"end_rightfeet", "orteils_droite", -0.55f, 0.15f, 1.5f, 0},
    };
    return bones;
}

const std::vector<GibSpec>& GibParts()
{
    // A wound is a bone, a centre, an outward normal and a radius. The normal points away from the
    // part that keeps the wound: the head's neck disc faces down and the body's neck disc faces
    // up.
    const WoundSpec neckDown{"cou", 0, 6.32f, 0.02f, 0, -1, 0, 0.34f};
    const WoundSpec neckUp{"vertebre_5", 0, 6.42f, 0, 0, 1, 0, 0.36f};
    const WoundSpec shoulderL{"vertebre_5", 0.7f, 6.1f, 0, 1, 0, 0, 0.42f};
    const WoundSpec shoulderR{"vertebre_5", -0.7f, 6.1f, 0, -1, 0, 0, 0.42f};
    const WoundSpec armL{"bras_gauche", 1.05f, 6.1f, 0, -1, 0, 0, 0.42f};
    const WoundSpec armR{"bras_droite", -1.05f, 6.1f, 0, 1, 0, 0, 0.42f};
    const WoundSpec hipL{"hanche_gauche", 0.55f, 2.98f, 0, 0, 1, 0, 0.48f};
    const WoundSpec hipR{"hanche_droite", -0.55f, 2.98f, 0, 0, 1, 0, 0.48f};
    const WoundSpec hipsL{"root", 0.55f, 2.54f, 0, 0, -1, 0, 0.45f};
    const WoundSpec hipsR{"root", -0.55f, 2.54f, 0, 0, -1, 0, 0.45f};
    const WoundSpec waistDown{"vertebre_1", 0, 3.3f, 0, 0, -1, 0, 0.85f};
    const WoundSpec waistUp{"root", 0, 3.46f, 0, 0, 1, 0, 0.9f};
    // Each entry lists mesh name, kept bones, wounds and bare bones. A wound's bone must be among
    // the kept ones, since BuildWounds looks it up in the part's own skeleton. A bare bone stays
    // in the skeleton but draws nothing: parts_bodyarms keeps "root" this way, while parts_legs
    // draws the hips.
    static const std::vector<GibSpec> parts = {
        {"parts_body", {"root", "vertebre_1", "vertebre_2", "vertebre_3", "vertebre_4", "vertebre_5"},
         {neckUp, shoulderL, shoulderR, hipsL, hipsR}, {}},
        {"parts_head", {"cou"}, {neckDown}, {}},
        {"parts_leftarm", {"bras_gauche", "grandavantbras_gauche", "poignet_gauche", "doigts_gauche"}, {armL}, {}},
        {"parts_rightarm", {"bras_droite", "grandavantbras_droite", "poignet_droite"}, {armR}, {}},
        {"parts_leftleg", {"hanche_gauche", "tibia_gauche", "cheville_gauche", "orteils_gauche", "end_leftfeet"},
         {hipL}, {}},
        {"parts_rightleg", {"hanche_droite", "tibia_droite", "cheville_droite", "orteils_droite", "end_rightfeet"},
         {hipR}, {}},
        {"parts_bodyarms",
         {"root", "vertebre_1", "vertebre_2", "vertebre_3", "vertebre_4", "vertebre_5", "cou", "bras_gauche",
          "grandavantbras_gauche", "poignet_gauche", "doigts_gauche", "bras_droite", "grandavantbras_droite",
          "poignet_droite"},
         {waistDown}, {"root"}},
        {"parts_legs",
         {"root", "hanche_gauche", "tibia_gauche", "cheville_gauche", "orteils_gauche", "end_leftfeet", "hanche_droite",
          "tibia_droite", "cheville_droite", "orteils_droite", "end_rightfeet"},
         {waistUp}, {}},
    };
    return parts;
}

namespace
{

const Vector3 X = Vector3::UNIT_X, Y = Vector3::UNIT_Y, Z = Vector3::UNIT_Z;

// Positive degrees about X tip an upright part forward, from +Y to +Z, but swing a hanging one
// back, from -Y to -Z. That is why a forward lean has positive pitch and a raised thigh a negative
// one.
Quaternion Q(const Vector3& axis, float degrees) { return Quaternion(Ogre::Degree(degrees), axis); }

// Gives the model directions of a bone's own axes at the bind pose. In frame 1 the bone's X points
// up, Y forward and Z left; in frame 2 X still points up, but Y points back and Z right. Other
// values leave the model axes as they are.
Quaternion Frame(int frame)
{
    if (frame == 1)
        return Quaternion(Y, Z, X);
    if (frame == 2)
        return Quaternion(Y, -Z, -X);
    return Quaternion::IDENTITY;
}

// Searches the table by name and throws for an unknown one, so a misspelt bone stops the run. The
// reference points into the static table and stays valid.
const BoneSpec& Bone(const std::string& name)
{
    for (const BoneSpec& b : PlayerBones())
        if (name == b.name)
            return b;
    throw std::runtime_error("no bone " + name);
}

Vector3 BindPos(const std::string& name)
{
    const BoneSpec& b = Bone(name);
    return {b.x, b.y, b.z};
}

// ---------------------------------------------------------------------------------------------
// Poses: per bone a rotation in model axes about the bone's own joint, composed down the chain.

using Pose = std::map<std::string, Quaternion>;

// One moment of a clip. Bones missing from the pose count as unturned, and root is an offset from
// the root joint's bind position, not an absolute place.
struct Key
{
    float time;
    Pose pose;
    Vector3 root = Vector3::ZERO;
};

// The keys stand in rising time, with the first at 0 and the last at length.
struct Clip
{
    std::string name;
    float length;
    std::vector<Key> keys;
};

Quaternion Get(const Pose& p, const std::string& bone)
{
    // A missing bone reads as the identity, which is the bind pose. Poses can so name only the
    // bones they care about.
    auto it = p.find(bone);
    return it == p.end() ? Quaternion::IDENTITY : it->second;
}

// Adds a rotation in model axes on top of what the pose already turns at this joint.
void Turn(Pose& p, const std::string& bone, const Quaternion& q) { p[bone] = q * Get(p, bone); }

const Quaternion HandGunRight(-Z, X, -Y); // barrel (bone -X) forward, bone Y to the left, bone Z down
const Quaternion HandGunLeft(Z, X, Y);    // barrel (bone +X) forward, bone Y to the left, bone Z up

// Points the upper arm and the forearm along the given directions (model space, before the spine turns);
// the hand takes the given orientation, or continues the forearm.
void Arm(Pose& p, bool left, Vector3 upper, Vector3 fore, const Quaternion* hand = nullptr)
{
    const char* side = left ? "gauche" : "droite";
    Vector3 bind = left ? X : -X;
    upper.normalise();
    fore.normalise();
    // The turn from the bind direction to the wanted one. The second argument is the axis to use
    // when the two are exactly opposite and no single shortest turn exists.
    Quaternion rs = bind.getRotationTo(upper, Y);
    Quaternion rf = bind.getRotationTo(fore, Y);
    // Plain assignment replaces what the pose held for this arm, including the wrist, so any extra
    // Turn on these bones has to follow the call to Arm.
    p[std::string("bras_") + side] = rs;
    // The forearm inherits the upper arm's turn, so only the difference is stored: rs *
    // (rs.Inverse() * rf) gives rf again. If both directions point straight down, the forearm
    // stores the identity. The hand takes out rf in the same way.
    p[std::string("grandavantbras_") + side] = rs.Inverse() * rf;
    p[std::string("poignet_") + side] = hand ? rf.Inverse() * *hand : Quaternion::IDENTITY;
}

void Leg(Pose& p, bool left, float hip, float knee, float ankle, float spread = 0)
{
    const char* side = left ? "gauche" : "droite";
    // The thigh is pitched first and then swung sideways. The sign flips per side, so a positive
    // spread moves either foot outwards and a negative one inwards.
    p[std::string("hanche_") + side] = Q(Z, left ? spread : -spread) * Q(X, hip);
    p[std::string("tibia_") + side] = Q(X, knee);
    p[std::string("cheville_") + side] = Q(X, ankle);
}

void Spine(Pose& p, float pitch, float yaw = 0, float roll = 0)
{
    // Four vertebrae each take a quarter, and the turns add up along the chain: a pitch of 40 is
    // 10 per joint. The values replace an earlier spine pose instead of adding to it.
    Quaternion q = Q(Y, yaw / 4) * Q(X, pitch / 4) * Q(Z, roll / 4);
    for (const char* b : {"vertebre_2", "vertebre_3", "vertebre_4", "vertebre_5"})
        p[b] = q;
}

Pose Relaxed()
{
    // The bind pose has the arms straight out, so they must be turned down even for standing. No
    // leg or spine bone is named here.
    Pose p;
    Arm(p, false, {-0.3f, -1, 0.05f}, {-0.15f, -1, 0.3f});
    Arm(p, true, {0.3f, -1, 0.05f}, {0.15f, -1, 0.3f});
    return p;
}

Pose UpperOnly(const Pose& full)
{
    static const std::set<std::string> lower = {"root", "hanche_gauche", "tibia_gauche", "cheville_gauche",
                                                "orteils_gauche", "end_leftfeet", "hanche_droite", "tibia_droite",
                                                "cheville_droite", "orteils_droite", "end_rightfeet"};
    Pose out;
    // A bone that no key names gets no track in AddClips. Leaving out the root and leg bones
    // therefore leaves them free for another clip, such as the run.
    for (const auto& [bone, q] : full)
        if (!lower.count(bone))
            out[bone] = q;
    return out;
}

// Hold poses, one per weapon family (upper body only).
Pose HoldMg2()
{
    Pose p;
    Arm(p, false, {-0.15f, -0.7f, 0.7f}, {0.08f, 0.05f, 1}, &HandGunRight);
    Arm(p, true, {0.15f, -0.7f, 0.7f}, {-0.08f, 0.05f, 1}, &HandGunLeft);
    return p;
}
Pose HoldMg1()
{
    // The relaxed left arm stays in the pose, so clips built on it also hold that arm down instead
    // of leaving it without a track.
    Pose p = UpperOnly(Relaxed());
    Arm(p, false, {-0.12f, -0.3f, 0.95f}, {0.12f, 0.02f, 1}, &HandGunRight);
    return p;
}
Pose HoldLongGun()
{
    Pose p;
    Arm(p, false, {-0.2f, -0.75f, 0.6f}, {0.35f, 0.1f, 0.93f}, &HandGunRight);
    Arm(p, true, {0.05f, -0.6f, 0.8f}, {-0.8f, 0.15f, 0.6f});
    // The arm directions are given before the spine turns, so this also carries the gun along: the
    // barrel ends up about 4 degrees down and 8 degrees to the player's right.
    Spine(p, 4, -8);
    return p;
}
Pose HoldRl()
{
    Pose p;
    Arm(p, false, {-0.6f, -0.5f, 0.65f}, {-0.05f, 0.3f, 0.95f}, &HandGunRight);
    Arm(p, true, {0.1f, -0.45f, 0.9f}, {-0.75f, 0.45f, 0.5f});
    return p;
}
Pose HoldKatana()
{
    // The left hand holds the sheath at the hip, pointing back.
    Pose p = UpperOnly(Relaxed());
    Arm(p, false, {-0.3f, -0.8f, 0.45f}, {0.25f, 0.15f, 1}, &HandGunRight);
    Arm(p, true, {0.25f, -1, 0.05f}, {0.1f, -1, 0.15f});
    return p;
}
Pose HoldCocktail()
{
    Pose p;
    Arm(p, false, {-0.3f, -0.8f, 0.4f}, {0.1f, 0.55f, 0.85f});
    Arm(p, true, {0.35f, -0.85f, 0.3f}, {-0.35f, 0.25f, 0.9f});
    return p;
}

// Legs of a run cycle at phase t (0..1): the left foot lands at 0.25, the right one at 0.75.
Key RunKey(float t, bool backwards)
{
    float a = Ogre::Math::TWO_PI * (t - 0.25f); // 0 at the left foot's landing
    // The cosine of a, written as a shifted sine. At t = 0.25 it is 1, so the left thigh is 38
    // degrees forward and the right one 38 back; at t = 0.75 they have changed places.
    float s = std::sin(a + Ogre::Math::HALF_PI);
    Key k;
    k.time = t;
    float dir = backwards ? -1.0f : 1.0f;
    // Left thigh forward (negative pitch) when s > 0.
    float hipL = -38 * s * dir, hipR = 38 * s * dir;
    // Each knee keeps at least 15 degrees and bends up to 65 in its own half of the cycle, as max
    // cuts off the other half. Running forwards at t = 0.25, the left knee has 15 degrees and the
    // right one about 54. The 0.9 moves the peak earlier in the cycle, or later when running
    // backwards.
    float kneeL = 15 + 50 * std::max(0.0f, -std::sin(a + (backwards ? -0.9f : 0.9f))),
          kneeR = 15 + 50 * std::max(0.0f, std::sin(a + (backwards ? -0.9f : 0.9f)));
    Leg(k.pose, true, hipL, kneeL, -0.3f * hipL);
    Leg(k.pose, false, hipR, kneeR, -0.3f * hipR);
    k.pose["root"] = Q(Y, 6 * s * dir) * Q(X, backwards ? -4.0f : 8.0f);
    // The absolute cosine peaks twice per cycle, giving one bob per step: offset 0 at each landing
    // and -0.25 halfway between.
    k.root = Vector3(0, -0.25f + 0.25f * std::fabs(std::cos(a)), 0);
    return k;
}

Clip RunClip(const char* name, bool backwards)
{
    Clip c{name, 1.0f, {}};
    // Nine keys cover eight steps. The key at t = 1 has the same phase as the one at 0, so the
    // loop closes without a jump.
    for (int i = 0; i <= 8; ++i)
        c.keys.push_back(RunKey(i / 8.0f, backwards));
    return c;
}

// A one-shot on the upper body: the hold pose, a change reached at `peak`, back to the hold at the end.
Clip Shot(const char* name, float length, const Pose& hold, float peak, const std::function<void(Pose&)>& change)
{
    // Starting from a copy keeps every bone that the change does not touch still. Peak must lie
    // between 0 and length; at 0.08 of 0.6 seconds the kick is quick and the return slow.
    Pose p = hold;
    change(p);
    return Clip{name, length, {{0, hold}, {peak, p}, {length, hold}}};
}

Clip Hold(const char* name, const Pose& base, float length = 2.0f)
{
    // Breathing moves only bones the pose already turns: the game layers the weapon one-shots
    // relative to this pose and expects them to cover the same bones.
    Pose breathe = base;
    for (const char* arm : {"bras_gauche", "bras_droite"})
        if (base.count(arm))
            Turn(breathe, arm, Q(X, -2.0f));
    return Clip{name, length, {{0, base}, {length / 2, breathe}, {length, base}}};
}

// Each step starts from a fresh relaxed pose, not from the step before. A step must set again
// everything that should last, and limbs it leaves out return to their relaxed or bind position.
// Steps are given in rising time.
Clip Death(const char* name, float length, const std::vector<std::pair<float, std::function<void(Key&)>>>& steps)
{
    Clip c{name, length, {}};
    for (const auto& [t, fn] : steps)
    {
        Key k;
        k.time = t;
        k.pose = Relaxed();
        fn(k);
        c.keys.push_back(k);
    }
    return c;
}

// Builds the whole list anew on each call. Both the skeleton's clips and the name and length table
// come from here, so the two cannot drift apart.
std::vector<Clip> AuthorClips()
{
    std::vector<Clip> clips;
    clips.push_back(RunClip("run", false));
    clips.push_back(RunClip("reverse", true));
    {
        Key a, b;
        a.time = 0;
        Leg(a.pose, true, 0, 10, 0);
        Leg(a.pose, false, 0, 10, 0);
        // The clip ends in the tucked pose, 0.2 up, and does not return to standing.
        b.time = 0.5f;
        Leg(b.pose, true, -55, 80, 20);
        Leg(b.pose, false, -25, 60, 25);
        b.root = Vector3(0, 0.2f, 0);
        clips.push_back(Clip{"jump", 0.5f, {a, b}});
    }
    {
        Key a, b, c;
        a.time = 0;
        b.time = 0.12f;
        // Hip, knee and ankle add up to the tilt of the foot: -35 + 70 - 35 = 0 keeps the soles
        // level while the body drops by 1.
        Leg(b.pose, true, -35, 70, -35);
        Leg(b.pose, false, -35, 70, -35);
        b.root = Vector3(0, -1.0f, 0);
        Spine(b.pose, 18);
        c.time = 0.4f;
        clips.push_back(Clip{"land", 0.4f, {a, b, c}});
    }

    // Hold clips and one-shots are built from the same poses, so a shot begins and ends exactly
    // where the hold begins. A change to one of these poses moves all clips of that weapon; "gun"
    // serves both the shotgun and the shock weapon.
    const Pose mg2 = HoldMg2(), mg1 = HoldMg1(), gun = HoldLongGun(), rl = HoldRl(), kat = HoldKatana(),
               cock = HoldCocktail();
    clips.push_back(Hold("holdkatana", kat));
    clips.push_back(Hold("holdmg1hand", mg1));
    clips.push_back(Hold("holdmg2hands", mg2));
    clips.push_back(Hold("holdshotgun", gun));
    clips.push_back(Hold("holdcocktail", cock, 1.0f));
    clips.push_back(Hold("holdrl", rl));
    clips.push_back(Hold("holdshock", gun));

    clips.push_back(Shot("firemg1hand", 0.2f, mg1, 0.05f, [](Pose& p) {
        Turn(p, "poignet_droite", Q(X, -14));
        Turn(p, "grandavantbras_droite", Q(X, -6));
    }));
    {
        Pose l = mg2, r = mg2;
        Turn(l, "poignet_gauche", Q(X, -14));
        Turn(r, "poignet_droite", Q(X, -14));
        // The right hand kicks at 0.04 and the left one at 0.11. The plain hold at 0.075 lets the
        // right hand settle before the left one starts.
        clips.push_back(Clip{"firemg2hands", 0.15f, {{0, mg2}, {0.04f, r}, {0.075f, mg2}, {0.11f, l}, {0.15f, mg2}}});
    }
    {
        Pose raised = kat, cut = kat;
        Arm(raised, false, {-0.6f, 0.6f, 0.2f}, {0.1f, 0.9f, 0.3f}, &HandGunRight);
        Spine(raised, -5, -30);
        // Turns the forward-pointing hand 70 degrees about the vertical, so it points mostly to
        // the player's left at the end of the cut.
        Quaternion across = Q(Y, 70) * HandGunRight;
        Arm(cut, false, {0.2f, -0.4f, 0.9f}, {0.9f, -0.2f, 0.5f}, &across);
        Spine(cut, 15, 35);
        Key k0{0, kat}, k1{0.12f, raised}, k2{0.28f, cut}, k3{0.5f, kat};
        // The end keys name no leg bones, so the legs start and end at the bind pose. Still, the
        // clip gets leg and root tracks for its whole length, unlike clips that move only the
        // upper body.
        Leg(k1.pose, true, 10, 15, 0);
        Leg(k1.pose, false, -10, 15, 0);
        Leg(k2.pose, true, 20, 20, -5);
        Leg(k2.pose, false, -45, 40, 10);
        k2.root = Vector3(0, -0.4f, 0);
        clips.push_back(Clip{"attackkatana", 0.5f, {k0, k1, k2, k3}});
    }
    for (int i = 1; i <= 2; ++i)
    {
        Pose block = kat;
        // The roll is about +Z, the direction in which HandGunRight points the bone's -X. That
        // axis stays forward while the hand turns around it.
        Quaternion flat = Q(Z, i == 1 ? -90.0f : -70.0f) * HandGunRight;
        Arm(block, false, {-0.35f, -0.2f, 0.9f}, {0.5f, 0.5f, 0.7f}, &flat);
        Arm(block, true, {0.35f, -0.2f, 0.9f}, {-0.5f, 0.5f, 0.7f});
        Spine(block, i == 1 ? -8.0f : 6.0f, i == 1 ? 10.0f : -10.0f);
        std::string name = "blockkatana" + std::to_string(i);
        // The same pose at 0.1 and 0.25 makes the block stand still for 0.15 seconds before it
        // drops.
        clips.push_back(Clip{name, 0.4f, {{0, kat}, {0.1f, block}, {0.25f, block}, {0.4f, kat}}});
    }
    clips.push_back(Shot("fireshotgun", 0.6f, gun, 0.08f, [](Pose& p) {
        Turn(p, "bras_droite", Q(X, -18));
        Turn(p, "bras_gauche", Q(X, -18));
        // Spine replaces the hold's 4 degrees of pitch with -10, a jolt of 14 backwards. The yaw
        // repeats the hold's -8 so that the body does not swing sideways.
        Spine(p, -10, -8);
    }));
    clips.push_back(Shot("firerl", 0.5f, rl, 0.08f, [](Pose& p) {
        Turn(p, "bras_droite", Q(X, -12));
        Turn(p, "bras_gauche", Q(X, -12));
        Spine(p, -14);
    }));
    clips.push_back(Shot("fireshock", 0.5f, gun, 0.07f, [](Pose& p) {
        Turn(p, "bras_droite", Q(X, -10));
        Turn(p, "bras_gauche", Q(X, -10));
        Spine(p, -8, -12);
    }));
    clips.push_back(Shot("lightcocktail", 0.6f, cock, 0.3f, [](Pose& p) {
        Arm(p, true, {0.2f, -0.7f, 0.6f}, {-0.8f, 0.4f, 0.45f});
        // The hold does not name the neck, so its end keys read as unturned and the head comes
        // back level.
        Turn(p, "cou", Q(X, 12));
    }));
    {
        Pose back = cock, thrown = cock;
        Arm(back, false, {-0.7f, 0.5f, -0.5f}, {-0.2f, 0.9f, -0.4f});
        Spine(back, -10, -30);
        Arm(thrown, false, {-0.2f, 0.1f, 1}, {0, -0.1f, 1});
        // Between 0.25 and 0.4 seconds the spine swings from 30 degrees right to 25 left and from
        // 10 back to 20 forward, which drives the throw.
        Spine(thrown, 20, 25);
        clips.push_back(Clip{"throwcocktail", 0.6f, {{0, cock}, {0.25f, back}, {0.4f, thrown}, {0.6f, cock}}});
    }
    {
        Pose mouth = cock;
        Arm(mouth, true, {0.35f, -0.55f, 0.55f}, {-0.6f, 0.8f, 0.25f});
        // Has to follow Arm, which has just reset this wrist to continue the forearm.
        Turn(mouth, "poignet_gauche", Q(Z, 30));
        Pose puff = mouth;
        Turn(puff, "cou", Q(X, -15));
        clips.push_back(Clip{"smokecocktail", 2.0f, {{0, cock}, {0.5f, mouth}, {1.1f, mouth}, {1.5f, puff}, {2.0f, cock}}});
    }
    {
        Pose low = mg1;
        Arm(low, false, {-0.2f, -0.8f, 0.5f}, {0.6f, 0.1f, 0.8f}, &HandGunRight);
        // A copy of the lowered pose, so the gun hand stays put while the left hand comes over to
        // it and rests there from 0.7 to 1.0.
        Pose load = low;
        Arm(load, true, {0.2f, -0.8f, 0.5f}, {-0.7f, 0.0f, 0.7f});
        clips.push_back(Clip{"reloadmg1hand", 1.5f, {{0, mg1}, {0.3f, low}, {0.7f, load}, {1.0f, load}, {1.5f, mg1}}});
    }
    {
        // A negative turn about X lifts a forward barrel: these point 60 degrees up, and the pair
        // below points 50 degrees down.
        Quaternion upR = Q(X, -60) * HandGunRight, upL = Q(X, -60) * HandGunLeft;
        Pose up = mg2;
        Arm(up, false, {-0.3f, -0.8f, 0.5f}, {0.3f, 0.6f, 0.6f}, &upR);
        Arm(up, true, {0.3f, -0.8f, 0.5f}, {-0.3f, 0.6f, 0.6f}, &upL);
        Pose down = mg2;
        Quaternion dnR = Q(X, 50) * HandGunRight, dnL = Q(X, 50) * HandGunLeft;
        Arm(down, false, {-0.3f, -0.9f, 0.3f}, {0.4f, -0.4f, 0.8f}, &dnR);
        Arm(down, true, {0.3f, -0.9f, 0.3f}, {-0.4f, -0.4f, 0.8f}, &dnL);
        clips.push_back(
            Clip{"reloadmg2hand", 2.2f, {{0, mg2}, {0.4f, up}, {0.9f, down}, {1.5f, down}, {1.8f, up}, {2.2f, mg2}}});
    }
    {
        Pose tilt = gun;
        Turn(tilt, "poignet_droite", Q(Z, -35));
        Pose shell = tilt;
        Arm(shell, true, {0.2f, -0.9f, 0.3f}, {-0.6f, -0.2f, 0.8f});
        // The reload is cut into three clips that meet in the tilted pose. The middle one starts
        // and ends in it, so it can be repeated for several shells before the last clip leads back
        // to the hold.
        clips.push_back(Clip{"reloadshotgunstart", 0.4f, {{0, gun}, {0.4f, tilt}}});
        clips.push_back(Clip{"reloadshotgunmiddle", 0.4f, {{0, tilt}, {0.2f, shell}, {0.4f, tilt}}});
        Pose pump = gun;
        Arm(pump, true, {0.05f, -0.7f, 0.6f}, {-0.8f, 0.1f, 0.5f});
        clips.push_back(Clip{"reloadshotgunend", 0.4f, {{0, tilt}, {0.2f, pump}, {0.4f, gun}}});
    }
    {
        Pose down = rl;
        Arm(down, false, {-0.5f, -0.8f, 0.3f}, {0.1f, 0.1f, 1}, &HandGunRight);
        Pose load = down;
        Arm(load, true, {0.1f, -0.6f, -0.6f}, {-0.8f, 0.1f, -0.5f});
        // The left hand reaches behind the back here, and the spine turns 20 degrees to the right
        // with it. The other keys name no spine bone, so the turn fades out on both sides.
        Spine(load, 6, -20);
        clips.push_back(Clip{"reloadrl", 1.6f, {{0, rl}, {0.4f, down}, {0.8f, load}, {1.2f, down}, {1.6f, rl}}});
    }
    for (int side = 0; side < 2; ++side)
    {
        float s = side == 0 ? 1.0f : -1.0f;
        // Starts from an empty pose instead of a weapon hold, and both end keys are empty too. The
        // arm turns are thus measured from the bind pose, and the legs get no track.
        Pose hit;
        Spine(hit, -16, 25 * s, 10 * s);
        Turn(hit, "cou", Q(X, -15));
        Turn(hit, "bras_gauche", Q(Y, 15 * s));
        Turn(hit, "bras_droite", Q(Y, 15 * s));
        clips.push_back(Clip{side == 0 ? "hitfrontleft" : "hitfrontright", 0.4f, {{0, Pose{}}, {0.08f, hit}, {0.4f, Pose{}}}});
    }

    clips.push_back(Death("dieflyback", 0.8f,
                          {{0, [](Key&) {}},
                           {0.25f,
                            [](Key& k) {
                                // The lean and the root offset belong together: the body tips 40
                                // degrees backwards while the root travels 2 units back and half a
                                // unit up.
                                k.pose["root"] = Q(X, -40);
                                k.root = Vector3(0, 0.5f, -2);
                                Arm(k.pose, false, {-0.6f, 0.7f, 0.2f}, {-0.5f, 0.8f, 0});
                                Arm(k.pose, true, {0.6f, 0.7f, 0.2f}, {0.5f, 0.8f, 0});
                                Leg(k.pose, true, -30, 20, 0);
                                Leg(k.pose, false, -10, 10, 0);
                            }},
                           {0.8f, [](Key& k) {
                                k.pose["root"] = Q(X, -88);
                                // The root joint stands at height 3.0, so -2.3 leaves it 0.7 above
                                // the ground with the body on its back.
                                k.root = Vector3(0, -2.3f, -4.5f);
                                Arm(k.pose, false, {-1, 0.1f, 0.4f}, {-1, 0, 0.6f});
                                Arm(k.pose, true, {1, 0.1f, 0.4f}, {1, 0, 0.6f});
                                Leg(k.pose, true, -15, 20, 0, 10);
                                Leg(k.pose, false, -5, 10, 0, 10);
                                Turn(k.pose, "cou", Q(X, -20));
                            }}}));
    clips.push_back(Death("dieflyforwards", 0.8f,
                          {{0, [](Key&) {}},
                           {0.25f,
                            [](Key& k) {
                                // The legs are not set in this key, so they trail straight behind
                                // the leaning body until the last key bends them.
                                k.pose["root"] = Q(X, 35);
                                k.root = Vector3(0, 0.3f, 1.5f);
                                Arm(k.pose, false, {-0.5f, -0.3f, -0.8f}, {-0.3f, -0.5f, -0.8f});
                                Arm(k.pose, true, {0.5f, -0.3f, -0.8f}, {0.3f, -0.5f, -0.8f});
                            }},
                           {0.8f, [](Key& k) {
                                k.pose["root"] = Q(X, 85);
                                k.root = Vector3(0, -2.3f, 4.0f);
                                Arm(k.pose, false, {-0.8f, 0.2f, 0.6f}, {-0.3f, 0.3f, 0.9f});
                                Arm(k.pose, true, {0.8f, 0.2f, 0.6f}, {0.3f, 0.3f, 0.9f});
                                Leg(k.pose, true, 10, 30, 20);
                                Leg(k.pose, false, -5, 10, 20);
                                Turn(k.pose, "cou", Q(Y, 40));
                            }}}));
    clips.push_back(Death("dieballs", 1.5f,
                          {{0, [](Key&) {}},
                           {0.3f,
                            [](Key& k) {
                                Spine(k.pose, 40);
                                Arm(k.pose, false, {-0.2f, -0.6f, 0.5f}, {0.6f, -0.8f, 0.1f});
                                Arm(k.pose, true, {0.2f, -0.6f, 0.5f}, {-0.6f, -0.8f, 0.1f});
                                // The negative spread of 8 degrees presses the thighs together.
                                Leg(k.pose, true, -20, 40, 0, -8);
                                Leg(k.pose, false, -20, 40, 0, -8);
                                k.root = Vector3(0, -0.6f, 0);
                            }},
                           {0.9f,
                            [](Key& k) {
                                Spine(k.pose, 55);
                                Arm(k.pose, false, {-0.2f, -0.6f, 0.5f}, {0.6f, -0.8f, 0.1f});
                                Arm(k.pose, true, {0.2f, -0.6f, 0.5f}, {-0.6f, -0.8f, 0.1f});
                                // Thighs 70 forward and knees bent by 120 leave the shins 50
                                // degrees backwards. With the root lowered to 1.2, this is the
                                // kneeling stage before the fall.
                                Leg(k.pose, true, -70, 120, 10);
                                Leg(k.pose, false, -70, 120, 10);
                                k.root = Vector3(0, -1.8f, 0.3f);
                            }},
                           {1.5f, [](Key& k) {
                                // The 20-degree pitch is applied first, then the roll of 80 about
                                // Z lays the body over towards -X, its right side.
                                k.pose["root"] = Q(Z, 80) * Q(X, 20);
                                Spine(k.pose, 50);
                                Arm(k.pose, false, {-0.2f, -0.6f, 0.5f}, {0.6f, -0.8f, 0.1f});
                                Arm(k.pose, true, {0.2f, -0.6f, 0.5f}, {-0.6f, -0.8f, 0.1f});
                                Leg(k.pose, true, -80, 110, 10);
                                Leg(k.pose, false, -80, 110, 10);
                                k.root = Vector3(-1.8f, -2.2f, 0.3f); // fallen onto the right side
                            }}}));
    clips.push_back(Death("diesideways", 0.8f,
                          {{0, [](Key&) {}},
                           {0.3f,
                            [](Key& k) {
                                k.pose["root"] = Q(Z, -35);
                                k.root = Vector3(1.0f, -0.2f, 0);
                                // Only the left arm is thrown up here; the right one keeps hanging
                                // as the relaxed pose has it.
                                Arm(k.pose, true, {0.7f, 0.7f, 0}, {0.6f, 0.8f, 0});
                                Leg(k.pose, true, 0, 10, 0, 25);
                            }},
                           {0.8f, [](Key& k) {
                                k.pose["root"] = Q(Z, -86);
                                k.root = Vector3(2.9f, -2.4f, 0); // fallen onto the left side
                                Arm(k.pose, true, {0.3f, 1, 0.2f}, {0.2f, 1, 0.3f});
                                Arm(k.pose, false, {-0.2f, -1, 0.4f}, {-0.1f, -1, 0.5f});
                                Leg(k.pose, true, -20, 30, 0, 15);
                                Leg(k.pose, false, -5, 10, 0, 0);
                                Turn(k.pose, "cou", Q(Z, 25));
                            }}}));

    {
        // The settings preview: a relaxed stance, a look around and a wave.
        Clip c{"settingsanim", 4.0f, {}};
        Key k0{0, Relaxed()}, k1{1.0f, Relaxed()}, k2{1.6f, Relaxed()}, k3{2.2f, Relaxed()}, k4{2.8f, Relaxed()},
            k5{4.0f, Relaxed()};
        Turn(k1.pose, "cou", Q(Y, 35));
        Spine(k1.pose, 0, 15);
        Arm(k2.pose, false, {-0.9f, 0.5f, 0.1f}, {-0.2f, 1, 0.1f});
        // The wave is made by the forearm alone: the upper arm has the same direction in k2, k3
        // and k4, while the forearm tips outwards in k3 and back in k4.
        Arm(k3.pose, false, {-0.9f, 0.5f, 0.1f}, {-0.7f, 0.8f, 0.1f});
        Arm(k4.pose, false, {-0.9f, 0.5f, 0.1f}, {-0.2f, 1, 0.1f});
        Turn(k4.pose, "cou", Q(Y, -20));
        // The loop goes through pointers so that it changes the keys themselves, and it must run
        // before they are copied into the clip. Afterwards k0 and k5 are equal and the clip can
        // loop.
        for (Key* k : {&k0, &k1, &k2, &k3, &k4, &k5})
        {
            Leg(k->pose, true, 0, 4, 0, 6);
            Leg(k->pose, false, 0, 4, 0, 6);
        }
        k2.root = k4.root = Vector3(0, -0.1f, 0);
        c.keys = {k0, k1, k2, k3, k4, k5};
        clips.push_back(c);
    }
    return clips;
}

// ---------------------------------------------------------------------------------------------
// Skeletons

Ogre::SkeletonPtr CreateSkeleton(const std::string& name, const std::vector<std::string>& keep)
{
    Ogre::SkeletonManager& sm = Ogre::SkeletonManager::getSingleton();
    // Creating a resource under a name already in use throws, so one left from an earlier call is
    // removed first.
    if (sm.resourceExists(name, "General"))
        sm.remove(name, "General");
    // The last argument marks the skeleton as manual, filled in by code instead of loaded from a
    // file.
    Ogre::SkeletonPtr skel = sm.create(name, "General", true);
    std::map<std::string, Ogre::Bone*> made;
    unsigned short handle = 0;
    for (const BoneSpec& b : PlayerBones())
    {
        if (std::find(keep.begin(), keep.end(), b.name) == keep.end())
            continue;
        // The nearest kept ancestor is the parent.
        std::string parent = b.parent;
        // Climbs over parents that were left out. In parts_head the neck finds no made ancestor,
        // ends with an empty name and becomes a root at its model position, 6.55 high.
        while (!parent.empty() && !made.count(parent))
            parent = Bone(parent).parent;
        // Handles count only the kept bones, so one bone can have different handles: the neck is 6
        // in the full skeleton and 0 in parts_head. Mesh code must ask the skeleton it is built
        // for.
        Ogre::Bone* bone = skel->createBone(b.name, handle++);
        Vector3 pos(b.x, b.y, b.z);
        Quaternion orient = Frame(b.frame);
        if (!parent.empty())
        {
            Quaternion po = Frame(Bone(parent).frame);
            made[parent]->addChild(bone);
            // A child's position is stored along the parent's axes. From vertebre_1 to vertebre_2
            // the model offset is (0, 0.6, 0); in frame 1, whose X points up, it becomes (0.6, 0,
            // 0). The orientation is made relative in the same way, and here it is the identity.
            bone->setPosition(po.Inverse() * (pos - BindPos(parent)));
            bone->setOrientation(po.Inverse() * orient);
        }
        else
        {
            bone->setPosition(pos);
            bone->setOrientation(orient);
        }
        made[b.name] = bone;
    }
    // Takes the current placement as the pose the skin is bound to, so it has to follow the last
    // bone.
    skel->setBindingPose();
    return skel;
}

void AddClips(const Ogre::SkeletonPtr& skel, const std::vector<Clip>& clips)
{
    for (const Clip& clip : clips)
    {
        Ogre::Animation* anim = skel->createAnimation(clip.name, clip.length);
        // Collects the bones of all keys first. A bone named in a single key gets a track with a
        // key at every time, and Get supplies the identity where a pose leaves it out.
        std::set<std::string> bones;
        bool moves = false;
        for (const Key& k : clip.keys)
        {
            for (const auto& [bone, q] : k.pose)
                bones.insert(bone);
            moves |= k.root != Vector3::ZERO;
        }
        // An offset needs a track even if no pose turns the root: "jump" names only leg bones, yet
        // its last key rises by 0.2.
        if (moves)
            bones.insert("root");
        for (const std::string& name : bones)
        {
            Ogre::Bone* bone = skel->getBone(name);
            Quaternion bind = Frame(Bone(name).frame);
            Ogre::NodeAnimationTrack* track = anim->createNodeTrack(bone->getHandle(), bone);
            for (const Key& k : clip.keys)
            {
                Ogre::TransformKeyFrame* kf = track->createNodeKeyFrame(k.time);
                // OGRE applies a key after the bind orientation, in the bone's own axes, while
                // poses are written in model axes. Wrapping q makes the product right: bind *
                // (bind.Inverse() * q * bind) = q * bind. For a vertebra in frame 1, a pitch about
                // model X thus becomes a turn about its own Z.
                kf->setRotation(bind.Inverse() * Get(k.pose, name) * bind);
                if (name == "root")
                    kf->setTranslate(k.root);
            }
        }
    }
}

void SaveSkeleton(Output& out, const Ogre::SkeletonPtr& skel, const std::string& file)
{
    Ogre::SkeletonSerializer serializer;
    serializer.exportSkeleton(skel.get(), out.Path("meshes/" + file));
}

// ---------------------------------------------------------------------------------------------
// The body: pieces tagged with the bone they follow.

// Regions of "player_alpha.png" (alpha 0 is tinted with the player's colour).
const UvRect ShirtUv{0, 0, 0.5f, 0.5f};
const UvRect PantsUv{0.5f, 0, 1, 0.25f};
const UvRect ShoesUv{0.5f, 0.25f, 0.75f, 0.5f};
const UvRect SkinUv{0.75f, 0.25f, 1, 0.5f};
const UvRect FaceUv{0, 0.5f, 1, 0.75f};
const UvRect LeatherUv{0, 0.75f, 0.25f, 1};
const UvRect FleshUv{0.25f, 0.75f, 0.5f, 1};
const UvRect HairUv{0.5f, 0.75f, 0.75f, 1};
const UvRect SleeveUv{0.75f, 0.75f, 1, 1};

// The callback draws in model space at the bind pose and leaves the choice of bone to the caller,
// which lets the whole body and the gibs use one list.
struct Piece
{
    std::string bone;
    std::function<void(MeshBuilder&)> draw;
};

std::vector<Piece> BodyPieces()
{
    std::vector<Piece> pieces;
    auto add = [&](const std::string& bone, std::function<void(MeshBuilder&)> fn) { pieces.push_back({bone, fn}); };
    // Hips and belt.
    add("root", [](MeshBuilder& b) {
        b.SetUvRect(PantsUv);
        b.Cylinder({0, 2.55f, 0}, 0.95f, 0.9f, 0.9f, 10);
        b.SetUvRect(LeatherUv);
        // At the height where the belt starts, the hips have a radius of about 0.91, so 0.93 keeps
        // it just outside the cloth.
        b.Cylinder({0, 3.25f, 0}, 0.93f, 0.93f, 0.28f, 10, false);
    });
    // Torso in five rings so the spine can bend.
    const float ys[] = {3.3f, 3.95f, 4.55f, 5.15f, 5.75f, 6.45f};
    const float rs[] = {0.86f, 0.9f, 0.98f, 1.05f, 1.08f, 0.8f};
    const char* spine[] = {"vertebre_1", "vertebre_2", "vertebre_3", "vertebre_4", "vertebre_5"};
    for (int i = 0; i < 5; ++i)
    {
        float y0 = ys[i], y1 = ys[i + 1], r0 = rs[i], r1 = rs[i + 1];
        // Each ring takes its share of the shirt picture by height, with small v at the top, so
        // the picture runs on across the joints. The lowest ring, from 3.3 to 3.95, gets v from
        // about 0.38 to 0.47.
        float v0 = 0.05f + 0.42f * (6.45f - y1) / 3.15f, v1 = 0.05f + 0.42f * (6.45f - y0) / 3.15f;
        add(spine[i], [=](MeshBuilder& b) {
            b.SetUvRect({ShirtUv.u0, v0, ShirtUv.u1, v1});
            // Half a turn about the ring's own axis leaves its shape unchanged and only moves the
            // texture to the opposite side.
            b.PushTransform(Ogre::Matrix4(Quaternion(Ogre::Degree(180), Y)));
            // Every ring is 0.02 longer at each end, so neighbours overlap by 0.04 and no gap
            // shows when the spine bends a little. Only the topmost ring has caps.
            b.Cylinder({0, y0 - 0.02f, 0}, r0, r1, y1 - y0 + 0.04f, 12, i == 4);
            b.PopTransform();
        });
    }
    add("cou", [](MeshBuilder& b) {
        b.SetUvRect(SkinUv);
        b.Cylinder({0, 6.3f, 0.02f}, 0.34f, 0.3f, 0.5f, 8, false);
        b.SetUvRect(FaceUv);
        b.PushTransform(Ogre::Matrix4(Quaternion(Ogre::Degree(180), Y)));
        // The half turn also flips the offset: -0.05 ends up at +0.05 in the model, slightly
        // towards the face.
        b.Sphere({0, 7.25f, -0.05f}, {0.74f, 0.82f, 0.76f}, 14, 9);
        b.PopTransform();
        b.SetUvRect(SkinUv);
        b.Sphere({0, 7.12f, 0.76f}, {0.13f, 0.16f, 0.14f}, 6, 4); // nose
        b.Sphere({0.74f, 7.2f, 0}, {0.1f, 0.2f, 0.14f}, 6, 4);   // ears
        b.Sphere({-0.74f, 7.2f, 0}, {0.1f, 0.2f, 0.14f}, 6, 4);
    });
    for (int side = 0; side < 2; ++side)
    {
        bool left = side == 0;
        const std::string s = left ? "gauche" : "droite";
        const float sx = left ? 1.0f : -1.0f;
        add("bras_" + s, [=](MeshBuilder& b) {
            b.SetUvRect(SleeveUv);
            // The ball sits on the joint and is wider than the open end of the sleeve, so it fills
            // the shoulder however the arm turns.
            b.Sphere({0.95f * sx, 6.1f, 0}, {0.5f, 0.48f, 0.48f}, 10, 6);
            b.Segment({0.95f * sx, 6.1f, 0}, {2.05f * sx, 6.1f, 0}, 0.42f, 0.36f, 8, false);
        });
        add("grandavantbras_" + s, [=](MeshBuilder& b) {
            b.SetUvRect(SkinUv);
            b.Sphere({2.05f * sx, 6.1f, 0}, {0.36f, 0.36f, 0.36f}, 8, 5);
            b.Segment({2.05f * sx, 6.1f, 0}, {3.1f * sx, 6.1f, 0}, 0.34f, 0.27f, 8, false);
            b.SetUvRect(LeatherUv);
            b.Segment({2.75f * sx, 6.1f, 0}, {3.12f * sx, 6.1f, 0}, 0.33f, 0.32f, 8, true); // cuff
        });
        add("poignet_" + s, [=](MeshBuilder& b) {
            b.SetUvRect(SkinUv);
            // The corners are written out per side because min must stay below max: multiplying by
            // sx would give -3.1 as min and -3.55 as max on the right.
            b.Box({(left ? 3.1f : -3.55f), 5.85f, -0.28f}, {(left ? 3.55f : -3.1f), 6.32f, 0.28f});
            b.Sphere({3.3f * sx, 6.05f, 0.3f}, {0.14f, 0.12f, 0.14f}, 6, 4); // thumb
        });
        // The right hand has no finger bone in the table, so its fingers are fixed to the wrist.
        add(left ? "doigts_gauche" : "poignet_droite", [=](MeshBuilder& b) {
            b.SetUvRect(SkinUv);
            b.Box({(left ? 3.55f : -3.85f), 5.88f, -0.26f}, {(left ? 3.85f : -3.55f), 6.26f, 0.26f});
        });
        add("hanche_" + s, [=](MeshBuilder& b) {
            b.SetUvRect(PantsUv);
            b.Segment({0.55f * sx, 3.0f, 0}, {0.55f * sx, 1.6f, 0.05f}, 0.5f, 0.42f, 9, true);
        });
        add("tibia_" + s, [=](MeshBuilder& b) {
            b.SetUvRect(PantsUv);
            b.Sphere({0.55f * sx, 1.6f, 0.05f}, {0.42f, 0.42f, 0.42f}, 8, 5);
            b.Segment({0.55f * sx, 1.6f, 0.05f}, {0.55f * sx, 0.45f, 0}, 0.4f, 0.33f, 9, false);
        });
        add("cheville_" + s, [=](MeshBuilder& b) {
            b.SetUvRect(ShoesUv);
            b.Segment({0.55f * sx, 0.62f, -0.05f}, {0.55f * sx, 0.25f, -0.05f}, 0.38f, 0.4f, 9, true);
            b.Box({0.55f * sx - 0.36f, 0, -0.45f}, {0.55f * sx + 0.36f, 0.5f, 0.95f});
        });
        add("orteils_" + s, [=](MeshBuilder& b) {
            b.SetUvRect(ShoesUv);
            b.Box({0.55f * sx - 0.35f, 0, 0.9f}, {0.55f * sx + 0.35f, 0.42f, 1.55f});
        });
    }
    // Hair on top of the head.
    add("cou", [](MeshBuilder& b) {
        b.SetUvRect(HairUv);
        b.Sphere({0, 7.42f, -0.1f}, {0.8f, 0.62f, 0.8f}, 12, 6);
    });
    return pieces;
}

// Builds the body's pieces for the kept bones (but the bare ones), skinned to the given skeleton's handles.
void BuildBody(MeshBuilder& b, const std::vector<std::string>& keep, const Ogre::SkeletonPtr& skel,
               const std::string& material, const std::vector<std::string>& bare = {})
{
    b.SetMaterial(material);
    for (const Piece& piece : BodyPieces())
    {
        // Skipping comes before the bone lookup, because the given skeleton holds only the kept
        // bones and asking for another one would fail.
        if (std::find(keep.begin(), keep.end(), piece.bone) == keep.end() ||
            std::find(bare.begin(), bare.end(), piece.bone) != bare.end())
            continue;
        b.SetBone(skel->getBone(piece.bone)->getHandle());
        piece.draw(b);
    }
    // The bone is a setting that stays on the builder, so it is cleared to keep later geometry
    // from following the last piece's bone.
    b.SetBone(-1);
}

// Raw discs where a gib was torn off.
void BuildWounds(MeshBuilder& b, const GibSpec& gib, const Ogre::SkeletonPtr& skel)
{
    // Sets no material of its own, so the discs join the one chosen by BuildBody, which has to run
    // first.
    b.SetUvRect(FleshUv);
    for (const WoundSpec& w : gib.wounds)
    {
        b.SetBone(skel->getBone(w.bone)->getHandle());
        const Vector3 n(w.nx, w.ny, w.nz), c(w.x, w.y, w.z);
        // The disc is 0.08 thick, centred on the wound, and narrows to 85 percent along the
        // normal: the waist disc of radius 0.9 ends at 0.765.
        b.Segment(c - n * 0.04f, c + n * 0.04f, w.radius, w.radius * 0.85f, 10, true);
    }
    b.SetBone(-1);
}

std::vector<std::string> AllBoneNames()
{
    std::vector<std::string> names;
    for (const BoneSpec& b : PlayerBones())
        names.push_back(b.name);
    return names;
}

// A prop modelled in model space at the bind pose, stored in the frame of the bone it hangs on.
Ogre::Matrix4 IntoBoneFrame(const std::string& bone)
{
    Ogre::Matrix4 m;
    m.makeTransform(BindPos(bone), Vector3::UNIT_SCALE, Frame(Bone(bone).frame));
    // The inverse of the bone's bind transform, so attaching the prop to the bone puts it back
    // where it was modelled. For the neck, the model point (0, 7.2, 0) becomes (0.65, 0, 0): 0.65
    // above the joint, along the bone's X.
    return m.inverse();
}

void Helmet(Output& out)
{
    MeshBuilder b;
    b.SetMaterial("Tarn/Helmet");
    b.PushTransform(IntoBoneFrame("cou"));
    b.SetUvRect({0, 0, 1, 0.6f});
    // A dome over the head, open below.
    const int seg = 14, rings = 5;
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < seg; ++i)
        {
            auto pt = [&](int ii, int jj) {
                // The angle a runs around the head from the front towards the left, and e climbs
                // from the rim at 0 to the top at a right angle. There the radius falls to zero,
                // so the highest row narrows to a single point at 8.15.
                float a = Ogre::Math::TWO_PI * ii / seg, e = Ogre::Math::HALF_PI * jj / rings;
                return Vector3(std::sin(a) * std::cos(e) * 0.9f, 7.3f + std::sin(e) * 0.85f,
                               std::cos(a) * std::cos(e) * 0.92f - 0.05f);
            };
            // Seen from outside, i + 1 lies to the right and j + 1 above, so this order is
            // counter-clockwise and the dome faces outwards.
            b.Quad(pt(i, j), pt(i + 1, j), pt(i + 1, j + 1), pt(i, j + 1));
        }
    b.SetUvRect({0, 0.6f, 1, 1});
    b.Box({-0.95f, 7.2f, -0.95f}, {0.95f, 7.32f, 0.95f});   // rim
    b.Box({-0.12f, 7.5f, -0.9f}, {0.12f, 8.22f, 0.95f});     // crest
    b.PopTransform();
    out.Mesh(b, "helmet.mesh");
}

void Cigar(Output& out)
{
    MeshBuilder b;
    b.SetMaterial("Tarn/Cigar");
    // Lies along the neck frame's -Y (forward when worn), from the mouth outwards.
    b.SetUvRect({0, 0, 1, 0.8f});
    b.Segment({-0.45f, -0.15f, 0.3f}, {-0.5f, -1.05f, 0.3f}, 0.1f, 0.09f, 8, true);
    b.SetUvRect({0, 0.8f, 1, 1});
    // Begins at the point and radius where the body ends, so the two pieces join without a step.
    b.Segment({-0.5f, -1.05f, 0.3f}, {-0.5f, -1.12f, 0.3f}, 0.09f, 0.085f, 8, true); // glowing tip
    out.Mesh(b, "cigar.mesh");
}

} // namespace

const std::vector<AnimationSpec>& PlayerAnimations()
{
    // Filled once, on the first call, from the clip data alone; no skeleton is needed. The order
    // is that of AuthorClips.
    static const std::vector<AnimationSpec> specs = [] {
        std::vector<AnimationSpec> s;
        for (const Clip& c : AuthorClips())
            s.push_back({c.name, c.length});
        return s;
    }();
    return specs;
}

void GeneratePlayer(Output& out)
{
    const std::vector<std::string> all = AllBoneNames();
    // Comes first because the clips, the saved file and the mesh all depend on its bones. The
    // clips are added before saving so that they are in the file.
    Ogre::SkeletonPtr skel = CreateSkeleton("player.skeleton", all);
    AddClips(skel, AuthorClips());
    SaveSkeleton(out, skel, "player.skeleton");
    {
        MeshBuilder b;
        BuildBody(b, all, skel, "Tarn/Player");
        // Generous bounds: the death animations carry the body up to 4.5 units from its origin.
        out.Mesh(b, "player.mesh", "meshes", "player.skeleton", 2.5f);
    }
    for (const GibSpec& gib : GibParts())
    {
        const std::string skelName = std::string(gib.mesh) + ".skeleton";
        // Each gib has its own small skeleton without clips. It is made before the mesh, because
        // the body pieces and the wounds read their bone handles from it.
        Ogre::SkeletonPtr part = CreateSkeleton(skelName, gib.bones);
        SaveSkeleton(out, part, skelName);
        MeshBuilder b;
        BuildBody(b, gib.bones, part, "Tarn/Player", gib.bare);
        BuildWounds(b, gib, part);
        out.Mesh(b, std::string(gib.mesh) + ".mesh", "meshes", skelName, 1.0f);
    }
    Helmet(out);
    Cigar(out);
}

} // namespace mediagen
