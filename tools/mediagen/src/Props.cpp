// Weapons, projectiles, items, flags and the bots' aim sphere (media/meshes).
#include "Materials.h"
#include "Output.h"
#include "Paint.h"
#include "PropsAtlas.h"
#include "gameplay/CocktailFuse.h"

#include <OgreAnimation.h>
#include <OgreBone.h>
#include <OgreKeyFrame.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>
#include <OgreSkeletonSerializer.h>

#include <cmath>

namespace mediagen
{

using Ogre::Vector3;

namespace
{

// Meshes refer to their material by name, so this string has to be the same in the script
// GenerateProps writes and in each SetMaterial call; sharing one constant keeps them equal.
const char* PropsMaterial = "Tarn/Props";

// Weapons are modelled in (forward, left, up) around the fist (about (1, 0.33, 0) from the wrist).
// Right-hand meshes hang on the wrist turned 180 degrees about X: forward is mesh -X, left mesh -Y.
Ogre::Matrix4 RightHand()
{
    // Negating two axes is a half turn, not a mirror: the determinant stays +1, so triangle
    // winding and outward faces survive. A muzzle modelled at (4.8, 0.5, 0.89) lands at (-4.8,
    // -0.5, 0.89) in the mesh. Negating only one axis would turn the weapon inside out.
    Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
    m[0][0] = -1;
    m[1][1] = -1;
    return m;
}
// Left-hand meshes hang unturned: forward is mesh +X, left mesh +Y.
Ogre::Matrix4 LeftHand() { return Ogre::Matrix4::IDENTITY; }

// The chosen rectangle stays in force for the shapes that follow, until the next call. Moving a
// shape above or below a Region line therefore changes its surface, not just its place in the
// list.
void Region(MeshBuilder& b, PropRegion r) { b.SetUvRect(PropRect(r)); }

// A cylinder along the forward axis.
void Barrel(MeshBuilder& b, float f0, float f1, float l, float u, float r, int seg = 10)
{
    b.Segment({f0, l, u}, {f1, l, u}, r, r, seg, true);
}

// Side is 1 for the right-hand gun and -1 for the left-hand one. It only moves the centre plane l
// to 0.5 or -0.5, and each part is symmetric about l. After the hand matrices both guns sit at
// mesh Y = -0.5, with the muzzle at X = -4.8 for the right and +4.8 for the left.
void MachineGun(MeshBuilder& b, float side)
{
    const float l = 0.5f * side;
    Region(b, PropRegion::DarkMetal);
    b.Box({-0.8f, l - 0.28f, 0.45f}, {3.4f, l + 0.28f, 1.25f});          // receiver
    Region(b, PropRegion::GunMetal);
    Barrel(b, 3.4f, 4.8f, l, 0.89f, 0.16f);                                // barrel
    // The block spans 3.0 to 3.6 and so hides the joint at 3.4, where the receiver ends and the
    // barrel begins.
    b.Box({3.0f, l - 0.2f, 0.6f}, {3.6f, l + 0.2f, 1.12f});               // front sight block
    Region(b, PropRegion::Rubber);
    b.Box({0.75f, l - 0.22f, -0.55f}, {1.3f, l + 0.22f, 0.5f});          // grip
    b.Box({2.0f, l - 0.18f, -0.9f}, {2.45f, l + 0.18f, 0.5f});           // magazine
    Region(b, PropRegion::GunMetal);
    b.Box({-1.9f, l - 0.12f, 0.55f}, {-0.8f, l + 0.12f, 0.75f});         // folding stock
    b.Box({-2.0f, l - 0.2f, 0.3f}, {-1.8f, l + 0.2f, 1.05f});
}

void Shotgun(MeshBuilder& b)
{
    const float l = 0.465f;
    Region(b, PropRegion::GunMetal);
    Barrel(b, 1.4f, 5.957f, l, 0.651f, 0.2f);
    Barrel(b, 1.6f, 5.5f, l, 0.3f, 0.16f);                                 // magazine tube
    Region(b, PropRegion::DarkMetal);
    b.Box({0.2f, l - 0.27f, 0.2f}, {1.6f, l + 0.27f, 0.95f});             // receiver
    Region(b, PropRegion::Wood);
    b.Box({3.0f, l - 0.26f, 0.05f}, {4.3f, l + 0.26f, 0.5f});             // pump
    b.Box({0.7f, l - 0.2f, -0.45f}, {1.2f, l + 0.2f, 0.3f});              // grip
    // The tilt turns about the origin near the wrist, not about the end of the receiver. At -12
    // degrees the stock's lower rear edge, at forward -2.6 and height 0, drops to about -0.54. The
    // front end reaches 0.3, inside the receiver that starts at 0.2, so the tilt opens no gap. The
    // pop limits the turn to the stock.
    b.PushTransform(Ogre::Matrix4(Ogre::Quaternion(Ogre::Degree(-12), Vector3::UNIT_Y)));
    b.Box({-2.6f, l - 0.24f, 0.0f}, {0.3f, l + 0.24f, 0.75f});            // stock
    b.PopTransform();
}

void RocketLauncher(MeshBuilder& b)
{
    const float l = 0.44f, u = 1.2f;
    Region(b, PropRegion::Green);
    // The tube runs exactly from the exhaust's end at -2.4 to the muzzle ring's start at 3.0, and
    // both of those are wider. If the tube's length changes, those two pieces must move with it.
    b.Segment({-2.4f, l, u}, {3.0f, l, u}, 0.45f, 0.45f, 12, false);
    Region(b, PropRegion::DarkMetal);
    b.Segment({3.0f, l, u}, {3.3f, l, u}, 0.52f, 0.5f, 12, true);        // muzzle ring
    b.Segment({-2.7f, l, u}, {-2.4f, l, u}, 0.55f, 0.5f, 12, true);      // exhaust
    Region(b, PropRegion::Rubber);
    b.Box({0.75f, l - 0.2f, -0.4f}, {1.25f, l + 0.2f, 0.9f});             // grip
    b.Box({1.9f, l - 0.18f, 0.0f}, {2.3f, l + 0.18f, 0.85f});             // front grip
    Region(b, PropRegion::GunMetal);
    // At 0.3 beside the tube's axis the tube's surface is about 1.54 high, so a box starting at
    // 1.5 sinks slightly into it and does not float.
    b.Box({0.2f, l + 0.3f, 1.5f}, {1.3f, l + 0.55f, 1.95f});              // sight
    Region(b, PropRegion::Red);
    // The radius is 0.02 larger than the tube's, which keeps the two surfaces from flickering
    // through each other.
    b.Segment({2.0f, l, u}, {2.3f, l, u}, 0.47f, 0.47f, 12, false);      // warning band
}

void Katana(MeshBuilder& b)
{
    const float f = 1.0f, l = 0.33f;
    // This replaces the material set by the weapon lambda and has to come before the first shape.
    // The order of materials also decides the sub-mesh numbers: blade and handle first, swing
    // second.
    b.SetMaterial("Tarn/Katana");
    Region(b, PropRegion::Wrap);
    b.Segment({f, l, -1.3f}, {f, l, 0.55f}, 0.2f, 0.2f, 8, true);        // handle (takes the colour)
    Region(b, PropRegion::Gold);
    b.Segment({f, l, 0.55f}, {f, l, 0.75f}, 0.55f, 0.55f, 10, true);    // guard
    b.Segment({f, l, -1.45f}, {f, l, -1.3f}, 0.23f, 0.23f, 8, true);     // pommel
    Region(b, PropRegion::Steel);
    // A slightly curved blade, edge forward.
    const int n = 6;
    for (int i = 0; i < n; ++i)
    {
        float t0 = float(i) / n, t1 = float(i + 1) / n;
        // Gives the back edge fb and the cutting edge ff at height fraction t. The bend grows with
        // t squared, so the blade leaves the guard straight and curves backwards. At t = 0 the
        // edges are 0.88 and 1.28; at t = 1 they are 0.53 and 0.75, so the blade also narrows from
        // 0.4 to 0.22.
        auto at = [&](float t, float& fb, float& ff) {
            float bend = 0.35f * t * t;
            fb = f - 0.12f - bend;
            ff = f + 0.18f * (1 - t) + 0.1f - bend;
        };
        float b0, f0, b1, f1;
        at(t0, b0, f0);
        at(t1, b1, f1);
        float u0 = 0.75f + 5.9f * t0, u1 = 0.75f + 5.9f * t1;
        // The last slice closes to a tip 0.02 wide instead of 0.22. It is not zero, so the side
        // quads keep four distinct corners.
        if (i == n - 1)
            f1 = b1 + 0.02f;
        const float w = 0.05f;
        // Four quads wrap each slice: the two flats, the cutting edge and the back. Corners run
        // counter-clockwise seen from outside, which is why opposite sides list them in opposite
        // directions; keep that order when editing.
        b.Quad({b0, l - w, u0}, {f0, l - w, u0}, {f1, l - w, u1}, {b1, l - w, u1});
        b.Quad({f0, l + w, u0}, {b0, l + w, u0}, {b1, l + w, u1}, {f1, l + w, u1});
        b.Quad({f0, l - w, u0}, {f0, l + w, u0}, {f1, l + w, u1}, {f1, l - w, u1});
        b.Quad({b0, l + w, u0}, {b0, l - w, u0}, {b1, l - w, u1}, {b1, l + w, u1});
    }
    // Sub-mesh 1: the swing, a translucent fan behind the blade shown while slashing.
    b.SetMaterial("Tarn/KatanaSwing");
    // The swing has its own texture, not the atlas, so the steel rectangle must be replaced by the
    // full image.
    b.SetUvRect({0, 0, 1, 1});
    const int fan = 8;
    for (int i = 0; i < fan; ++i)
    {
        float a0 = Ogre::Math::HALF_PI * i / fan, a1 = Ogre::Math::HALF_PI * (i + 1) / fan;
        Vector3 c(f, l, 0.75f);
        // Angle 0 points straight up along the blade and 90 degrees points straight back, so the
        // fan trails behind the cutting direction. Each of the eight slices covers 11.25 degrees,
        // from radius 0.5 to 6.4 around a pivot at the guard.
        auto p = [&](float a, float r) { return c + Vector3(-std::sin(a) * r, 0, std::cos(a) * r); };
        std::vector<Vector3> quad = {p(a0, 0.5f), p(a0, 6.4f), p(a1, 6.4f), p(a1, 0.5f)};
        std::vector<Vector3> normals(4, Vector3::UNIT_Y);
        float u0 = float(i) / fan, u1 = float(i + 1) / fan;
        // The fan is a single flat layer with its normal along the left axis; it is visible from
        // both sides only because its material is two-sided. Across the texture, u runs from 0 at
        // the blade to 1 at the far end of the trail, and v from 1 at the pivot to 0 at the rim.
        b.Polygon(quad, normals, {{u0, 1}, {u0, 0}, {u1, 0}, {u1, 1}});
    }
}

void Sheath(MeshBuilder& b)
{
    Region(b, PropRegion::Tint);
    // From the mouth at 0.95 to the tip at -5.45 the sheath is 6.4 long, a little more than the
    // 5.9 of the blade.
    b.Segment({1.0f, 0.0f, 0.9f}, {1.0f, 0.0f, -5.2f}, 0.24f, 0.2f, 8, true);
    Region(b, PropRegion::Gold);
    b.Segment({1.0f, 0.0f, 0.95f}, {1.0f, 0.0f, 0.7f}, 0.28f, 0.28f, 8, true);
    b.Segment({1.0f, 0.0f, -5.2f}, {1.0f, 0.0f, -5.45f}, 0.21f, 0.12f, 8, true);
}

// The fuse's curve, shared with the spark that burns along it in the game.
Vector3 FusePoint(float t)
{
    return CocktailFuse::Point(t);
}

void Cocktail(MeshBuilder& b)
{
    // A curved banana along +Z whose stalk ends where the fuse starts.
    const int n = 10;
    // The parameter t runs from -1 to 1. The centre line bulges to x = -0.45 in the middle and
    // returns to -1.4 at both ends, while z goes from -1.55 to 2.15.
    auto centre = [](float t) { return Vector3(-1.4f + 0.95f * (1 - t * t), -1.0f, 0.3f + 1.85f * t); };
    // The thickness follows a half circle on top of a 0.2 minimum: 0.62 in the middle and 0.2 at
    // the ends. The max guards the square root should rounding push t slightly past 1.
    auto radius = [](float t) { return 0.2f + 0.42f * std::sqrt(std::max(0.0f, 1 - t * t)); };
    Region(b, PropRegion::Banana);
    for (int i = 0; i < n; ++i)
    {
        float t0 = -1 + 2.0f * i / n, t1 = -1 + 2.0f * (i + 1) / n;
        // Neighbouring pieces share the same centre and radius at their joint, so the skin has no
        // steps. The final flag is set just for the first and last piece, the two outer ends.
        b.Segment(centre(t0), centre(t1), radius(t0), radius(t1), 8, i == 0 || i == n - 1);
    }
    Region(b, PropRegion::Wood);
    b.Segment(centre(1.0f), centre(1.0f) + Vector3(0, 0, 0.15f), 0.12f, 0.1f, 6, true);
    Region(b, PropRegion::Rubber);
    const int m = 8;
    for (int i = 0; i < m; ++i)
        b.Segment(FusePoint(float(i) / m), FusePoint(float(i + 1) / m), 0.06f, 0.06f, 5, i == m - 1);
}

void Coconut(MeshBuilder& b)
{
    const Vector3 c(-0.556f, -1.133f, 0.0155f);
    Region(b, PropRegion::Coconut);
    b.Sphere(c, {1.0f, 1.0f, 1.05f}, 12, 8);
    Region(b, PropRegion::GunMetal);
    // The cap starts 0.9 above the centre, inside the shell that reaches 1.05, so no gap shows
    // under it.
    b.Segment(c + Vector3(0, 0, 0.9f), c + Vector3(0, 0, 1.35f), 0.22f, 0.2f, 8, true); // fuse cap
    b.Torus(c + Vector3(0.3f, 0, 1.35f), 0.25f, 0.05f, 10, 4);                            // ring pull
}

// Size is half the width; the height is 0.6 of the width and the origin lies in the centre. With
// size 1.2 the box is 2.4 wide and 1.44 high, and the handle rises from 0.72 to 0.9.
void HealthPack(MeshBuilder& b, float size)
{
    Region(b, PropRegion::WhiteCross);
    b.Box({-size, -size * 0.6f, -size}, {size, size * 0.6f, size});
    Region(b, PropRegion::Red);
    b.Box({-size * 0.3f, size * 0.6f, -size * 0.15f}, {size * 0.3f, size * 0.75f, size * 0.15f}); // handle
}

} // namespace

// Writes the materials and textures first, then one mesh after another. Each mesh gets a fresh
// MeshBuilder, so the material, UV rectangle, transform and bone of one prop can't leak into the
// next.
void GenerateProps(Output& out)
{
    // Materials: one atlas for every prop; glowing parts use their own.
    out.Script("materials/props.material", TintableMaterial(PropsMaterial, "props.png"));
    out.Script("materials/props.material", TintableMaterial("Tarn/Katana", "props.png"));
    {
        MaterialOptions glow;
        glow.shade = Shade::Glow;
        glow.twoSided = true;
        out.Script("materials/props.material", TintableMaterial("Tarn/KatanaSwing", "katana_trace.png", glow));
        out.Script("materials/props.material", TintableMaterial("Tarn/ShockBall", "shock_ball.png", glow));
        // Copies the glow settings, then changes just the colour, so the aim sphere is a red
        // version of the shock ball and uses the same texture.
        MaterialOptions target = glow;
        target.blend[0] = 1;
        target.blend[1] = 0.2f;
        target.blend[2] = 0.2f;
        out.Script("materials/props.material", TintableMaterial("Tarn/BotTarget", "shock_ball.png", target));
    }
    out.Texture(Spot(64, Colour(1, 1, 1, 1), Hex(0x3aa0ff), 1.0f), "shock_ball.png");
    // Team 0 is red and team 1 is blue; each pass writes the pole material, the cloth material,
    // the banner texture and the pole mesh. The cloth is not part of that mesh.
    for (int team = 0; team < 2; ++team)
    {
        const bool red = team == 0;
        MaterialOptions pole;
        pole.blend[0] = red ? 0.9f : 0.15f;
        pole.blend[1] = red ? 0.12f : 0.35f;
        pole.blend[2] = red ? 0.1f : 0.95f;
        out.Script("materials/flags.material", TintableMaterial(red ? "Tarn/RedFlagPole" : "Tarn/BlueFlagPole", "props.png", pole));
        MaterialOptions cloth;
        cloth.twoSided = true;
        out.Script("materials/flags.material",
                   TintableMaterial(red ? "red_flag" : "blue_flag", red ? "red_flag.png" : "blue_flag.png", cloth));
        Image banner(128, 128, red ? Hex(0xc8231e) : Hex(0x1f4fc8));
        banner.Grain(0.25f, 4, 4, red ? 61 : 62);
        Colour light = red ? Hex(0xffd9c8) : Hex(0xd8e6ff);
        banner.FillCircle(64, 64, 30, light);
        // Painting the base colour over the light disc leaves a ring 8 pixels wide. The cross arms
        // then reach 24 pixels from the centre, past the ring's inner radius of 22, so they join
        // it. The order of these calls matters, since later paint covers earlier paint.
        banner.FillCircle(64, 64, 22, red ? Hex(0xc8231e) : Hex(0x1f4fc8));
        banner.Line(40, 64, 88, 64, 7, light);
        banner.Line(64, 40, 64, 88, 7, light);
        banner.FillRect(0, 0, 128, 8, light);
        banner.FillRect(0, 120, 128, 128, light);
        out.Texture(banner, red ? "red_flag.png" : "blue_flag.png");

        MeshBuilder b;
        b.SetMaterial(red ? "Tarn/RedFlagPole" : "Tarn/BlueFlagPole");
        Region(b, PropRegion::GunMetal);
        b.Cylinder({0, 0, 0}, 1.3f, 1.1f, 0.35f, 12);
        b.Cylinder({0, 0.35f, 0}, 0.18f, 0.16f, 7.4f, 8);
        Region(b, PropRegion::Tint);
        // The shaft ends at 0.35 + 7.4 = 7.75 and the ball spans 7.6 to 8.3, so it covers the open
        // top.
        b.Sphere({0, 7.95f, 0}, {0.35f, 0.35f, 0.35f}, 10, 6);
        b.Cylinder({0, 0.35f, 0}, 0.9f, 0.6f, 0.25f, 12);
        out.Mesh(b, red ? "red_flag.mesh" : "blue_flag.mesh");
    }

    const Ogre::Matrix4 right = RightHand(), left = LeftHand();
    // Pushes the hand matrix before drawing, so the draw functions can work in forward, left and
    // up. There is no matching pop because the builder ends with the call.
    auto weapon = [&](const std::string& name, const Ogre::Matrix4& hand, auto&& draw) {
        MeshBuilder b;
        b.SetMaterial(PropsMaterial);
        b.PushTransform(hand);
        draw(b);
        out.Mesh(b, name);
    };
    weapon("mp5-right.mesh", right, [](MeshBuilder& b) { MachineGun(b, 1); });
    weapon("mp5-left.mesh", left, [](MeshBuilder& b) { MachineGun(b, -1); });
    weapon("shotgun.mesh", right, Shotgun);
    weapon("rocket_launcher.mesh", right, RocketLauncher);
    weapon("katana.mesh", right, Katana);
    weapon("katana_sheath.mesh", left, Sheath);
    // Thrown weapons are their own projectiles: modelled directly in the projectile's space.
    weapon("coktail_banana.mesh", Ogre::Matrix4::IDENTITY, Cocktail);
    weapon("coco_flash.mesh", Ogre::Matrix4::IDENTITY, Coconut);

    {
        // The shock rifle's "fire": the coil kicks back and spins.
        Ogre::SkeletonManager& sm = Ogre::SkeletonManager::getSingleton();
        // The last argument marks the skeleton as manual: its bones and animation are filled in
        // here, not loaded from a file.
        Ogre::SkeletonPtr skel = sm.create("shock_rifle.skeleton", "General", true);
        Ogre::Bone* body = skel->createBone("body", 0);
        Ogre::Bone* coil = skel->createBone("coil", 1);
        body->addChild(coil);
        // The bone sits in mesh space, so it has to be turned by the same matrix as the vertices:
        // (0.6, 0, 0.66) becomes (-0.6, 0, 0.66). That is the centre of the coil drawn below,
        // which spans 0.1 to 1.1. With any other height the coil would swing around the bone
        // instead of spinning in place.
        const Vector3 coilPos = right * Vector3(0.6f, 0, -0.09f + 0.75f);
        coil->setPosition(coilPos);
        // Must follow the bone positions, because animation keys are offsets from the binding
        // pose.
        skel->setBindingPose();
        Ogre::Animation* fire = skel->createAnimation("fire", 0.6f);
        Ogre::NodeAnimationTrack* track = fire->createNodeTrack(1, coil);
        // The three arrays are read in step, one column for each key. The coil jumps back 0.5
        // within 0.06 seconds and then eases home. A full turn needs the keys in between: 0 and
        // 360 degrees are the same orientation, so those two alone would show no spin. For the
        // same reason the clip ends exactly in its starting pose.
        const float times[] = {0, 0.06f, 0.3f, 0.6f};
        const float kick[] = {0, 0.5f, 0.15f, 0};
        const float spin[] = {0, 120, 300, 360};
        for (int i = 0; i < 4; ++i)
        {
            Ogre::TransformKeyFrame* k = track->createNodeKeyFrame(times[i]);
            k->setTranslate(Vector3(kick[i], 0, 0)); // mesh +X is backwards for a right-hand gun
            k->setRotation(Ogre::Quaternion(Ogre::Degree(spin[i]), Vector3::UNIT_X));
        }
        Ogre::SkeletonSerializer().exportSkeleton(skel.get(), out.Path("meshes/shock_rifle.skeleton"));

        MeshBuilder b;
        b.SetMaterial(PropsMaterial);
        b.PushTransform(right);
        // The numbers given to SetBone are the handles from createBone: 0 for the body, 1 for the
        // coil. Shapes drawn after a call follow that bone, so a coil part moved above SetBone(1)
        // would stay still.
        b.SetBone(0);
        Region(b, PropRegion::GunMetal);
        b.Box({-1.8f, -0.3f, -0.44f}, {1.6f, 0.3f, 0.36f});
        Region(b, PropRegion::Rubber);
        b.Box({0.75f, -0.22f, -1.0f}, {1.25f, 0.22f, -0.3f});
        b.Box({-2.6f, -0.2f, -0.75f}, {-1.8f, 0.2f, 0.2f});
        Region(b, PropRegion::DarkMetal);
        b.Segment({1.6f, 0, -0.09f}, {3.0f, 0, -0.09f}, 0.2f, 0.26f, 10, true);
        b.SetBone(1);
        Region(b, PropRegion::Shock);
        b.Segment({0.1f, 0, 0.66f}, {1.1f, 0, 0.66f}, 0.28f, 0.28f, 10, true);
        // Three rings, each 0.1 wide and 0.08 proud of the coil, lie evenly around its centre at
        // 0.6.
        for (float f : {0.25f, 0.6f, 0.95f})
            b.Segment({f - 0.05f, 0, 0.66f}, {f + 0.05f, 0, 0.66f}, 0.36f, 0.36f, 10, true);
        b.SetBone(-1);
        out.Mesh(b, "shock_rifle.mesh", "meshes", "shock_rifle.skeleton", 0.6f);
    }

    {
        MeshBuilder b;
        b.SetMaterial(PropsMaterial);
        Region(b, PropRegion::Red);
        // The rocket points along +Y. Its body is left open because the nose starts at 0.8 and the
        // tail ends at -1.2 with the same 0.3 radius.
        b.Segment({0, -1.2f, 0}, {0, 0.8f, 0}, 0.3f, 0.3f, 10, false);
        Region(b, PropRegion::GunMetal);
        b.Segment({0, 0.8f, 0}, {0, 1.35f, 0}, 0.3f, 0.02f, 10, false);
        b.Segment({0, -1.35f, 0}, {0, -1.2f, 0}, 0.2f, 0.3f, 10, true);
        for (int i = 0; i < 4; ++i)
        {
            b.PushTransform(Ogre::Matrix4(Ogre::Quaternion(Ogre::Degree(90.0f * i), Vector3::UNIT_Y)));
            // Each fin starts at 0.25, inside the 0.3 body radius, so it stays joined to the
            // many-sided hull. The four copies differ by quarter turns about the rocket's axis.
            b.Box({-0.04f, -1.25f, 0.25f}, {0.04f, -0.55f, 0.6f});
            b.PopTransform();
        }
        out.Mesh(b, "rocket.mesh");
    }
    {
        MeshBuilder b;
        b.SetMaterial("Tarn/ShockBall");
        // The texture is a single spot and not the atlas, so the whole image is mapped.
        b.SetUvRect({0, 0, 1, 1});
        b.Sphere(Vector3::ZERO, {0.9f, 0.9f, 0.9f}, 12, 8);
        b.Sphere(Vector3::ZERO, {0.5f, 0.5f, 0.5f}, 10, 6);
        out.Mesh(b, "shock_balls.mesh");
    }
    {
        MeshBuilder b;
        b.SetMaterial("Tarn/BotTarget");
        b.SetUvRect({0, 0, 1, 1});
        b.Sphere(Vector3::ZERO, {1, 1, 1}, 12, 8);
        out.Mesh(b, "mysphere.mesh");
    }

    // Health and armour items.
    const std::pair<const char*, float> packs[] = {
        {"health_pack_05.mesh", 0.7f}, {"health_pack_25.mesh", 1.2f}, {"health_pack_50.mesh", 1.7f}};
    for (const auto& [name, size] : packs)
    {
        MeshBuilder b;
        b.SetMaterial(PropsMaterial);
        HealthPack(b, size);
        out.Mesh(b, name);
    }
    {
        MeshBuilder b;
        b.SetMaterial(PropsMaterial);
        // Slightly larger than the 1.7 of the biggest normal pack, with the same proportions; the
        // two gold rings set it apart.
        HealthPack(b, 1.8f);
        Region(b, PropRegion::Gold);
        b.Torus({0, 0, 0}, 2.6f, 0.18f, 20, 6);
        b.PushTransform(Ogre::Matrix4(Ogre::Quaternion(Ogre::Degree(90), Vector3::UNIT_Y)));
        b.Torus({0, 0, 0}, 2.6f, 0.18f, 20, 6);
        b.PopTransform();
        out.Mesh(b, "health_megapack.mesh");
    }
    {
        MeshBuilder b;
        b.SetMaterial(PropsMaterial);
        Region(b, PropRegion::Green);
        // The outline lies in the XZ plane and is extruded from y = -2.0 to 1.2. The shoulder
        // pieces below start at that same 1.2, so a new height must be changed in both places.
        b.Prism({{-1.6f, -0.5f}, {1.6f, -0.5f}, {1.8f, 0.4f}, {0.6f, 0.6f}, {-0.6f, 0.6f}, {-1.8f, 0.4f}}, -2.0f, 1.2f);
        Region(b, PropRegion::Rubber);
        b.Box({-1.7f, 1.2f, -0.45f}, {-0.9f, 1.9f, 0.45f});
        b.Box({0.9f, 1.2f, -0.45f}, {1.7f, 1.9f, 0.45f});
        Region(b, PropRegion::GunMetal);
        // The bands reach from z = -0.6 to 0.7 while the vest spans -0.5 to 0.6, so they stand out
        // by 0.1 at front and back.
        for (float y : {-1.2f, -0.2f, 0.8f})
            b.Box({-1.65f, y, -0.6f}, {1.65f, y + 0.25f, 0.7f});
        out.Mesh(b, "armor_armor.mesh");
    }
    {
        MeshBuilder b;
        b.SetMaterial(PropsMaterial);
        Region(b, PropRegion::Green);
        b.Sphere({0, 0, 0}, {1.3f, 1.1f, 1.35f}, 12, 6);
        Region(b, PropRegion::GunMetal);
        // The brim's radius of 1.45 exceeds the shell's widest 1.35, and its height from -0.15 to
        // 0.05 wraps the shell's middle.
        b.Cylinder({0, -0.15f, 0}, 1.45f, 1.45f, 0.2f, 14);
        out.Mesh(b, "armor_helmet.mesh");
    }
    {
        MeshBuilder b;
        b.SetMaterial(PropsMaterial);
        Region(b, PropRegion::Steel);
        b.Prism({{0, -0.9f}, {0.8f, -0.2f}, {0.5f, 0.9f}, {-0.5f, 0.9f}, {-0.8f, -0.2f}}, -0.15f, 0.15f);
        Region(b, PropRegion::Green);
        // The inlay begins at 0.15, where the steel plate ends, and rises 0.1 above it, so its
        // front face never shares a plane with the steel.
        b.Prism({{0, -0.5f}, {0.45f, -0.1f}, {0.3f, 0.5f}, {-0.3f, 0.5f}, {-0.45f, -0.1f}}, 0.15f, 0.25f);
        out.Mesh(b, "armor_shard.mesh");
    }
}

} // namespace mediagen
