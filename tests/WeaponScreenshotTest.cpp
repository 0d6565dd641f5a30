// WeaponScreenshotTest.cpp: the weapons, projectiles and flags of a capture-the-flag arena drawn in
// a real window, one frame each, composed into one sheet. Every frame is checked for its subject:
// drawn with and without it, the subject must cover part of the frame.
#include "TestPicture.h"
#include "TestRunDirectory.h"

#include "app/Game.h"
#include "gameplay/Cloth.h"
#include "gameplay/Flag.h"
#include "gameplay/ItemSpawn.h"
#include "gameplay/Katana.h"
#include "gameplay/Player.h"
#include "gameplay/Projectile.h"
#include "gameplay/WeaponKinds.h"
#include "phys/Cloth.h"
#include "presentation/RocketInterface.h"
#include "ui/Core.h"
#include "world/Square.h"
#include "world/World.h"

#include <Ogre.h>
#include <OgreRenderWindow.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
// The window's pixels, 8-bit RGB rows from the top.
struct PIXELS
{
    // Rows are packed without padding, so pixel (x, y) starts at byte (y * width + x) * 3 and rgb
    // holds width * height * 3 bytes.
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// What a subject adds to a frame: the pixels it changes and their mean colour with it shown.
struct COVERAGE
{
    unsigned pixels = 0;
    // Stays black when no pixel changed; Hue() answers -1 for that, so a colour check on an unseen
    // subject fails as well.
    Ogre::ColourValue mean = Ogre::ColourValue::Black;
};

// Shows or hides a frame's subject.
typedef std::function<void(bool)> Toggle;

// Hiding keeps what was shown: showing again restores it, so parts hidden by the game stay hidden.
Toggle ShowObject(Ogre::MovableObject* object)
{
    // std::function copies its lambda, so the remembered visibility sits behind a shared pointer
    // and all copies of one toggle use the same value. The object itself is held by raw pointer:
    // it must outlive the toggle. A null object gives a toggle that does nothing.
    auto shown = std::make_shared<bool>(object && object->getVisible());
    return [object, shown](bool on) {
        if (!object)
            return;
        // Only hiding records the state, so showing twice is harmless. Hiding twice in a row would
        // record "hidden" and the next show would leave the object invisible: pair each hide with
        // a show.
        if (!on)
            *shown = object->getVisible();
        object->setVisible(on && *shown);
    };
}

// Declared ahead because ShowNode() needs it before its definition.
Toggle ShowAll(std::vector<Toggle> toggles);

Toggle ShowNode(Ogre::SceneNode* node)
{
    // Collects the objects attached at the time of the call. What is attached later, or hangs on
    // child nodes, is not toggled, so build the toggle just before the picture is taken.
    std::vector<Toggle> parts;
    if (node)
        for (Ogre::MovableObject* object : node->getAttachedObjects())
            parts.push_back(ShowObject(object));
    return ShowAll(parts);
}

Toggle ShowEntity(const boost::shared_ptr<CEntity>& entity)
{
    return ShowObject(entity ? entity->GetOgreEntity() : nullptr);
}

Toggle ShowAll(std::vector<Toggle> toggles)
{
    // The list is captured by value and so outlives the parameter.
    return [toggles](bool on) {
        for (const Toggle& t : toggles)
            t(on);
    };
}

Toggle ShowWeapon(const WeaponPtr& weapon)
{
    // The second gun of a pair is an entity of its own; left out, it would stand in both frames
    // and count for nothing. It is looked up once, so a pair must be joined before this call.
    std::vector<Toggle> parts{ShowEntity(weapon)};
    if (weapon && weapon->GetSubWeapon())
        parts.push_back(ShowEntity(weapon->GetSubWeapon()));
    return ShowAll(parts);
}

Toggle ShowFlag(const boost::shared_ptr<CFlag>& flag)
{
    // The flag's own mesh and its banner are drawn by different objects, so both are toggled. The
    // flag must not be null, though its cloth may be.
    std::vector<Toggle> parts{ShowEntity(flag)};
    if (flag->GetCloth())
        parts.push_back(ShowNode(flag->GetCloth()->GetSceneNode()));
    return ShowAll(parts);
}

// The hue of a colour in degrees, for colours with some saturation; -1 for greys.
float Hue(const Ogre::ColourValue& c)
{
    const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    // Also keeps the divisions below away from zero, as hi equals lo for a pure grey.
    if (hi - lo < 0.05f)
        return -1;
    // The strongest channel picks the sector: red around 0, green around 2, blue around 4, in
    // steps of 60 degrees. (0.2, 0.6, 0.2) gives 2 + 0, hence 120; (0.6, 0.2, 0.4) gives -0.5,
    // hence -30, which the last line turns into 330.
    float h = hi == c.r ? (c.g - c.b) / (hi - lo) : hi == c.g ? 2 + (c.b - c.r) / (hi - lo) : 4 + (c.r - c.g) / (hi - lo);
    h *= 60;
    return h < 0 ? h + 360 : h;
}

class WeaponSheet
{
public:
    // Keeps references only: the game and the directory must outlive the sheet.
    WeaponSheet(CGame& game, TestRunDirectory& dir) : game(game), dir(dir) {}

    void Look(const Ogre::Vector3& eye, const Ogre::Vector3& target)
    {
        // The camera follows its parent node, so the node is what moves. The position is set
        // before lookAt(), which works out the direction from where the node stands.
        Ogre::SceneNode* node = game.camera->getParentSceneNode();
        node->setFixedYawAxis(true);
        node->setPosition(eye);
        node->lookAt(target, Ogre::Node::TS_WORLD);
    }

    PIXELS Grab()
    {
        // Nothing over the scene: no team question, no overlays.
        if (ui::Context* context = game.rocketInterface ? game.rocketInterface->GetContext() : nullptr)
            for (int i = context->GetNumDocuments() - 1; i >= 0; --i)
                context->GetDocument(i)->Hide();
        game.renderWindow->getViewport(0)->setOverlaysEnabled(false);
        // Draws again without running CGame::Frame(), so two grabs in a row can be compared.
        // Passing false leaves out the buffer swap before the copy below.
        game.renderWindow->update(false);
        PIXELS p;
        p.width = game.renderWindow->getWidth();
        p.height = game.renderWindow->getHeight();
        // The cast comes first so the product is computed in size_t. The pixel box only points
        // into this vector, which must have its full size before the copy.
        p.rgb.resize(size_t(p.width) * p.height * 3);
        Ogre::PixelBox box(p.width, p.height, 1, Ogre::PF_BYTE_RGB, p.rgb.data());
        game.renderWindow->copyContentsToMemory(Ogre::Box(0, 0, p.width, p.height), box);
        return p;
    }

    // The pixels the subject changes between the frame with and without it.
    COVERAGE Cover(const Toggle& subject)
    {
        // Hidden first and shown second: the subject is visible again when this returns, and
        // Take() relies on that for the picture it keeps.
        subject(false);
        const PIXELS without = Grab();
        subject(true);
        const PIXELS with = Grab();
        COVERAGE c;
        double r = 0, g = 0, b = 0;
        for (size_t i = 0; i + 2 < with.rgb.size(); i += 3)
        {
            // The bytes are promoted to int, so a difference may be negative before abs(). The
            // three channel differences are summed: a change of 8 in each makes 24 and counts,
            // while 10, 8 and 5 make 23 and are passed over as noise.
            const int d = std::abs(with.rgb[i] - without.rgb[i]) + std::abs(with.rgb[i + 1] - without.rgb[i + 1]) +
                          std::abs(with.rgb[i + 2] - without.rgb[i + 2]);
            if (d < 24)
                continue;
            ++c.pixels;
            r += with.rgb[i];
            g += with.rgb[i + 1];
            b += with.rgb[i + 2];
        }
        // The sums are in 0..255 per pixel; dividing by the count and by 255 brings them to the
        // 0..1 range that Hue() expects. Without changed pixels the division is skipped.
        if (c.pixels)
            c.mean = Ogre::ColourValue(float(r / c.pixels / 255), float(g / c.pixels / 255), float(b / c.pixels / 255));
        return c;
    }

    // Takes the frame as it is, keeps it and checks that it is not blank and that the subject
    // covers at least the share of it.
    COVERAGE Take(const std::string& name, const Toggle& subject, double share = 0.004)
    {
        const COVERAGE c = Cover(subject);
        const PIXELS p = Grab();
        const std::string file = dir.File("weapons-" + name + ".png");
        Ogre::Image image;
        // The image wraps the bytes of p instead of copying them, so p must stay alive until the
        // save. The cast is needed because the call takes a mutable pointer; nothing is written
        // through it here.
        image.loadDynamicImage(const_cast<uint8_t*>(p.rgb.data()), p.width, p.height, 1, Ogre::PF_BYTE_RGB);
        image.save(file);
        KeepPicture(file, "weapons-" + name + ".png");
        // Judged from the saved file, so a picture that was not written or cannot be read back
        // fails too: its statistics are zero.
        const PictureStats stats = InspectPicture(file);
        EXPECT_GT(stats.colours, 50u) << name << ": the frame is flat";
        EXPECT_GT(stats.litShare, 0.4) << name << ": the frame is mostly black";
        // With a window of 800 by 600, the default share of 0.004 asks for more than about 1920
        // changed pixels.
        EXPECT_GT(c.pixels, unsigned(share * p.width * p.height)) << name << ": the subject hardly shows";
        std::cout << name << ": subject covers " << c.pixels << " pixels, mean colour " << c.mean << "\n";
        frames.push_back(p);
        return c;
    }

    // Every frame at half size, four to a row, on a dark ground.
    void WriteSheet(const std::string& name)
    {
        ASSERT_FALSE(frames.empty());
        // The cell size comes from the first frame. The bounds in the loops below keep a smaller
        // frame from being read past its end.
        const unsigned cw = frames[0].width / 2, ch = frames[0].height / 2, gap = 4, columns = 4;
        // Rounds up, so a last row that is not full still gets its place: 15 frames give 18 / 4 =
        // 4 rows.
        const unsigned rows = unsigned(frames.size() + columns - 1) / columns;
        const unsigned w = columns * cw + (columns + 1) * gap, h = rows * ch + (rows + 1) * gap;
        // The fill value shows in the gaps and in cells that no frame takes.
        std::vector<uint8_t> sheet(size_t(w) * h * 3, 32);
        for (size_t f = 0; f < frames.size(); ++f)
        {
            const PIXELS& p = frames[f];
            // With cells 400 by 300, frame 5 falls in column 1 of row 1, at x = 4 + 404 = 408 and
            // y = 4 + 304 = 308.
            const unsigned x0 = gap + unsigned(f % columns) * (cw + gap), y0 = gap + unsigned(f / columns) * (ch + gap);
            for (unsigned y = 0; y < ch && 2 * y + 1 < p.height; ++y)
                for (unsigned x = 0; x < cw && 2 * x + 1 < p.width; ++x)
                    for (unsigned k = 0; k < 3; ++k)
                    {
                        auto at = [&](unsigned xx, unsigned yy) { return unsigned(p.rgb[(size_t(yy) * p.width + xx) * 3 + k]); };
                        // Each sheet pixel is the mean of a 2 by 2 block, per channel. The sum
                        // reaches 1020 at most, so it needs more than a byte, and a quarter of it
                        // fits one again.
                        const unsigned sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                             at(2 * x + 1, 2 * y + 1);
                        sheet[(size_t(y0 + y) * w + x0 + x) * 3 + k] = uint8_t(sum / 4);
                    }
        }
        const std::string file = dir.File(name);
        Ogre::Image image;
        image.loadDynamicImage(sheet.data(), w, h, 1, Ogre::PF_BYTE_RGB);
        image.save(file);
        KeepPicture(file, name);
        const PictureStats stats = InspectPicture(file);
        EXPECT_GT(stats.colours, 200u) << "the sheet is flat";
    }

    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            game.Frame();
    }

private:
    CGame& game;
    TestRunDirectory& dir;
    std::vector<PIXELS> frames;
};

template <class T>
std::vector<boost::shared_ptr<T>> All(CGame& game, const std::string& kind)
{
    std::vector<boost::shared_ptr<T>> out;
    // Entities are keyed by kind, and entries under the key that are not a T are skipped. The
    // result holds shared pointers of its own, so callers may remove entities while walking it.
    const auto range = game.GetEntities().equal_range(kind);
    for (auto it = range.first; it != range.second; ++it)
        if (auto e = boost::dynamic_pointer_cast<T>(it->second))
            out.push_back(e);
    return out;
}

void RemoveAll(CGame& game, const std::string& kind)
{
    // Walks the copy made by All(), since removing while iterating over the game's own container
    // could invalidate the iterator.
    for (const auto& e : All<CEntity>(game, kind))
        game.RemoveEntity(e.get());
}
}

TEST(WeaponScreenshot, SheetOfWeaponsProjectilesAndFlags)
{
    // Comes before the game because its constructor switches the working directory to the fresh
    // one. Destruction runs the other way, so the game is gone before the directory is deleted.
    TestRunDirectory dir;
    CGame game;
    ASSERT_TRUE(game.Setup(false));
    game.shadowType = SHADOW_NONE;
    game.SetGameMode(CTF);
    ASSERT_TRUE(game.SetMap("ctf-classic"));
    game.SetGameState(PLAY);
    unsigned long now = 1000;
    // Time moves 16 per reading, 1016 first and 1032 next, whatever the speed of the machine. The
    // frame counts below therefore stand for the same game time on each run.
    game.SetClockSource([&] { return now += 16; });
    // The limit turns a map that never finishes loading into a failed assertion instead of a hang.
    for (int frame = 0; frame < 40 && game.IsLoading(); ++frame)
        game.Frame();
    ASSERT_FALSE(game.IsLoading());
    WeaponSheet sheet(game, dir);

    auto flags = All<CFlag>(game, "CFlag");
    ASSERT_EQ(flags.size(), 2u);
    CSquare* redBase = game.world->GetFlagSpawnSquare(0);
    ASSERT_TRUE(redBase);
    const Ogre::Vector3 red = redBase->GetSurfacePoint();

    // A player with a green hue on open floor beside the red base.
    auto player = boost::static_pointer_cast<CPlayer>(game.AddEntity(new CPlayer()));
    player->SetTeam(BLUE);
    const Ogre::Vector3 stand = red + Ogre::Vector3(10, player->height / 2 + 0.5f, 10);
    player->Respawn(&stand);
    // This is the hue that the katana's trail is compared with further down.
    player->SetColor(120);
    player->SetYaw(0);
    sheet.Look(stand + Ogre::Vector3(12, 4, 12), stand);
    sheet.Run(80);
    player->health = 10000;

    // The katana mid-swing: its trail in the holder's green.
    player->SelectWeapon(KATANA, false);
    sheet.Run(10);
    auto katana = boost::dynamic_pointer_cast<CKatana>(player->GetWeapon(KATANA));
    ASSERT_TRUE(katana);
    player->fireCooldown = 0;
    player->PressFire();
    sheet.Run(2);
    player->ClearInput();
    sheet.Run(14);
    ASSERT_TRUE(katana->IsSwinging());
    Ogre::Vector3 here = player->GetPosition();
    sheet.Look(here + Ogre::Vector3(11, 4, 9), here + Ogre::Vector3(0, 4, 1));
    // The trail is thin, so half the usual share is asked for. The node's objects are collected
    // now, while the swing is running.
    const COVERAGE trail = sheet.Take("katana-swing", ShowNode(katana->GetTrailNode()), 0.002);
    EXPECT_NEAR(Hue(trail.mean), 120.0f, 30.0f) << "the trail is not in the holder's hue";
    sheet.Run(60);

    // The hit-scan guns firing across the floor: the single gun, the pair, the shotgun.
    auto firing = [&](const std::string& name, int type, bool dual, int frames) {
        if (!player->GetWeapon(type))
            player->GiveWeapon(CreateWeapon(type));
        WeaponPtr gun = player->GetWeapon(type);
        // The player keeps the machine gun between calls, and the extra ammunition is expected to
        // make it a pair. The single gun must therefore be photographed before the dual one.
        if (dual)
            gun->AddAmmo(30, 30);
        if (type == MACHINE_GUN)
        {
            // A failed assertion leaves only this lambda; the test goes on with the next gun.
            ASSERT_EQ(gun->IsDual(), dual) << name;
        }
        player->SelectWeapon(type, false);
        player->SetYaw(Ogre::Degree(-45).valueRadians());
        player->SetPitch(0);
        sheet.Run(30);
        player->fireCooldown = 0;
        // Read after the settling frames and right before the trigger, so a smaller clip
        // afterwards can only come from this shot.
        const int clip = gun->GetClip();
        player->PressFire();
        sheet.Run(frames);
        player->ClearInput();
        EXPECT_LT(gun->GetClip(), clip) << name << " did not fire";
        const Ogre::Vector3 at = player->GetPosition();
        sheet.Look(at + Ogre::Vector3(-4, 4, 14), at + Ogre::Vector3(-2, 1, 2));
        sheet.Take(name, ShowWeapon(gun));
        sheet.Run(40);
    };
    firing("machine-gun-firing", MACHINE_GUN, false, 12);
    firing("dual-machine-guns-firing", MACHINE_GUN, true, 12);
    firing("shotgun-firing", SHOTGUN, false, 6);

    // A lit cocktail in the hand.
    player->GiveWeapon(CreateWeapon(BANANA_COCKTAIL));
    player->SelectWeapon(BANANA_COCKTAIL, false);
    player->SetYaw(0);
    sheet.Run(30);
    WeaponPtr cocktail = player->GetWeapon(BANANA_COCKTAIL);
    player->fireCooldown = 0;
    player->PressFire();
    sheet.Run(3);
    player->ClearInput();
    sheet.Run(20);
    ASSERT_TRUE(cocktail->IsFuseLit());
    here = player->GetPosition();
    sheet.Look(here + Ogre::Vector3(6, 4, 12), here + Ogre::Vector3(0, 2, 1));
    sheet.Take("cocktail-lit-in-hand", ShowWeapon(cocktail));

    // Projectiles in flight, seen from beside their path a few frames after they left.
    auto flight = [&](const std::string& name, int frames) {
        boost::shared_ptr<CProjectile> flying;
        // Looks after each frame and keeps the last projectile seen. The shared pointer holds on
        // to it even if the game drops it before the count is up.
        for (int i = 0; i < frames; ++i)
        {
            sheet.Run(1);
            for (const auto& p : All<CProjectile>(game, "CProjectile"))
                flying = p;
        }
        EXPECT_TRUE(flying) << name << ": nothing in flight";
        if (!flying)
            return boost::shared_ptr<CProjectile>();
        const Ogre::Vector3 at = flying->GetPosition();
        Ogre::Vector3 path = flying->GetLinearVelocity();
        path.y = 0;
        // The level path crossed with the up axis points sideways: (0, 0, -5) gives (1, 0, 0). A
        // projectile that stands still or moves straight up or down has no level path, so a fixed
        // side is used.
        const Ogre::Vector3 side = path.isZeroLength() ? Ogre::Vector3::UNIT_X : path.crossProduct(Ogre::Vector3::UNIT_Y).normalisedCopy();
        sheet.Look(at + side * 7 + Ogre::Vector3(0, 2, 0), at);
        sheet.Take(name, ShowEntity(flying));
        return flying;
    };
    // The cocktail thrown softly, high across the floor.
    player->aimDistance = 25;
    player->SetPitch(Ogre::Degree(10).valueRadians());
    player->fireCooldown = 0;
    player->PressAltFire();
    sheet.Run(3);
    player->ClearInput();
    flight("cocktail-in-flight", 40);
    // flight() takes any projectile it finds, so leftovers must go before the next launch.
    RemoveAll(game, "CProjectile");

    auto launch = [&](const std::string& name, int type, bool secondary, int frames) {
        if (!player->GetWeapon(type))
            player->GiveWeapon(CreateWeapon(type));
        player->SelectWeapon(type, false);
        player->SetYaw(Ogre::Degree(45).valueRadians());
        player->SetPitch(Ogre::Degree(5).valueRadians());
        sheet.Run(30);
        player->fireCooldown = 0;
        if (secondary)
            player->PressAltFire();
        else
            player->PressFire();
        auto flying = flight(name, frames);
        player->ClearInput();
        // The nose (the mesh's Y) along the path.
        float along = 0;
        // The dot product of two unit vectors is the cosine of the angle between them: 1 means
        // nose first, and 0.99 allows about 8 degrees.
        if (flying && !flying->GetLinearVelocity().isZeroLength())
            along = (flying->GetOrientation() * Ogre::Vector3::UNIT_Y).dotProduct(flying->GetLinearVelocity().normalisedCopy());
        const bool flew = flying != nullptr;
        flying.reset();
        RemoveAll(game, "CProjectile");
        sheet.Run(20);
        return std::make_pair(flew, along);
    };
    const auto rocket = launch("rocket-in-flight", ROCKET_LAUNCHER, false, 8);
    ASSERT_TRUE(rocket.first);
    EXPECT_GT(rocket.second, 0.99f) << "the rocket's nose is off its path";
    launch("shock-ball-in-flight", SHOCK_RIFLE, true, 20);
    player->aimDistance = 25;
    launch("coco-flash-in-flight", COCO_FLASH, false, 45);

    // The six weapon items on spawners set on the open floor.
    // Placing a block remakes its neighbours' entities: the spawners are looked up afterwards.
    const char* const offered[] = {"Machine Gun", "Shotgun", "Banana Cocktail", "Rocket Launcher", "Shock Rifle", "Coco Flash"};
    std::vector<CSquare*> squares;
    for (int row = 0; row < 2; ++row)
        for (int dx = 0; dx < 10 && squares.size() < size_t(3 * (row + 1)); ++dx)
        {
            // AddBlock() changes the world, so it is tried last, on squares that are low enough.
            // The loop condition keeps the index into offered below 6.
            CSquare* square = game.world->GetSquareAt(Ogre::Vector2(red.x + 60 + dx * 10, red.z - 40 + row * 10));
            if (square && square->GetSurfacePoint().y < 0.5f && square->AddBlock(offered[squares.size()], 0))
                squares.push_back(square);
        }
    ASSERT_EQ(squares.size(), 6u);
    std::vector<boost::shared_ptr<CItemSpawn>> spawners;
    for (CSquare* square : squares)
        for (CEntity* block : square->CollectEntities())
            if (auto* spawner = dynamic_cast<CItemSpawn*>(block))
                spawners.push_back(spawner->GetSharedThis());
    ASSERT_EQ(spawners.size(), 6u);
    sheet.Run(5);
    Ogre::Vector3 middle = Ogre::Vector3::ZERO;
    std::vector<Toggle> items;
    for (const auto& spawner : spawners)
    {
        auto item = boost::dynamic_pointer_cast<CWeapon>(spawner->GetLinkedEntity().lock());
        ASSERT_TRUE(item) << spawner->GetItemId();
        // Weapon types count one higher than item ids.
        EXPECT_EQ(item->GetType(), spawner->GetItemId() + 1);
        middle += spawner->GetPosition() / 6;
        items.push_back(ShowWeapon(item));
    }
    sheet.Look(middle + Ogre::Vector3(0, 24, 36), middle);
    sheet.Run(30);
    // The joint picture could pass with one item missing, so each is then covered alone.
    sheet.Take("weapon-items-on-spawners", ShowAll(items));
    // Every item shows.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_GT(sheet.Cover(items[i]).pixels, 300u) << "item " << spawners[i]->GetItemId();

    // Dropped weapons: every kind the player holds, the machine guns as a joined pair. The
    // player leaves before he could take them back.
    for (int type : {SHOTGUN, ROCKET_LAUNCHER, SHOCK_RIFLE, MACHINE_GUN})
    {
        if (!player->GetWeapon(type))
            player->GiveWeapon(CreateWeapon(type));
        player->SelectWeapon(type, false);
        sheet.Run(5);
        // The turn depends on the type, 40 degrees per step, so the weapons are thrown in
        // different directions.
        player->SetYaw(Ogre::Degree(120 + 40 * type).valueRadians());
        sheet.Run(2);
        ASSERT_TRUE(player->DropWeapon(true)) << type;
        sheet.Run(5);
    }
    // Read before the player is removed; the camera and the distance test below both need it.
    const Ogre::Vector3 dropPoint = player->GetPosition();
    game.RemoveEntity(player.get());
    player.reset();
    sheet.Look(dropPoint + Ogre::Vector3(0, 14, 14), dropPoint - Ogre::Vector3(0, 3, 0));
    sheet.Run(60);
    std::vector<Toggle> dropped;
    WeaponPtr pair;
    // Weapons on spawners are linked to them and are left out, as are those with an owner or lying
    // 25 units or more away.
    for (const auto& weapon : All<CWeapon>(game, "CWeapon"))
        if (!weapon->GetOwner() && !weapon->GetLinkedEntity().lock() && weapon->GetPosition().distance(dropPoint) < 25)
        {
            dropped.push_back(ShowWeapon(weapon));
            if (weapon->GetType() == MACHINE_GUN)
                pair = weapon;
        }
    EXPECT_EQ(dropped.size(), 4u);
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->IsDual() && pair->HasDualJoint()) << "the machine guns lie apart";
    ASSERT_TRUE(pair->GetSubWeapon());
    EXPECT_LT(pair->GetSubWeapon()->GetPosition().distance(pair->GetPosition()), 3.0f);
    sheet.Take("dropped-weapons", ShowAll(dropped));
    pair.reset();
    // The toggles in dropped point at the meshes of these weapons and must not be called after
    // this.
    for (const auto& weapon : All<CWeapon>(game, "CWeapon"))
        if (!weapon->GetLinkedEntity().lock())
            game.RemoveEntity(weapon.get());

    // Both flags on their bases, their banners in the wind.
    for (const auto& flag : flags)
    {
        const Ogre::Vector3 base = flag->GetPosition();
        const float side = flag->GetTeamIndex() == 0 ? 1.0f : -1.0f;
        sheet.Look(base + Ogre::Vector3(side * 10, 9, 18), base + Ogre::Vector3(0, 4, 0));
        sheet.Run(120);
        ASSERT_TRUE(flag->GetCloth());
        // A copy, so the positions can be compared with those ten frames later.
        const std::vector<Ogre::Vector3> before = flag->GetCloth()->GetPositions();
        sheet.Run(10);
        float moved = 0;
        for (size_t i = 0; i < before.size(); ++i)
            moved = std::max(moved, before[i].distance(flag->GetCloth()->GetPositions()[i]));
        EXPECT_GT(moved, 0.05f) << "banner " << flag->GetTeamIndex() << " is not waving";
        sheet.Take(flag->GetTeamIndex() == 0 ? "red-flag-on-base" : "blue-flag-on-base", ShowFlag(flag));
    }

    // The red flag carried by a runner, then dropped: a banner at rest.
    auto carrier = boost::static_pointer_cast<CPlayer>(game.AddEntity(new CPlayer()));
    carrier->SetTeam(BLUE);
    const Ogre::Vector3 start = red + Ogre::Vector3(12, carrier->height / 2 + 0.5f, 12);
    carrier->Respawn(&start);
    sheet.Look(start + Ogre::Vector3(10, 10, 30), start);
    sheet.Run(70);
    // The order of the flags in the container says nothing about their teams, so the index
    // decides.
    auto redFlag = flags[0]->GetTeamIndex() == 0 ? flags[0] : flags[1];
    redFlag->Take(carrier.get());
    carrier->SetYaw(Ogre::Degree(-90).valueRadians());
    for (int i = 0; i < 40; ++i)
    {
        carrier->ClearInput();
        carrier->PressMoveUp();
        sheet.Run(1);
    }
    here = carrier->GetPosition();
    EXPECT_LT(redFlag->GetPosition().distance(here), 1.0f);
    sheet.Look(here + Ogre::Vector3(-6, 8, 20), here + Ogre::Vector3(0, 2, 0));
    sheet.Take("flag-carried", ShowFlag(redFlag));
    carrier->ClearInput();
    // Dropped on the open floor by a runner, where it falls over and comes to rest.
    carrier->SetPosition(stand);
    sheet.Run(2);
    carrier->SetLinearVelocity(Ogre::Vector3(12, 0, 0));
    redFlag->Drop();
    // No frame runs between the drop and this removal, so the runner cannot pick the flag up
    // again.
    game.RemoveEntity(carrier.get());
    carrier.reset();
    // The pole rolls a while on the floor; the banner goes still with it, out of the wind.
    auto largestMove = [](const std::vector<Ogre::Vector3>& from, const std::vector<Ogre::Vector3>& to) {
        float largest = 0;
        for (size_t i = 0; i < from.size() && i < to.size(); ++i)
            largest = std::max(largest, from[i].distance(to[i]));
        return largest;
    };
    // Ends when the cloth sleeps or when no point moved 0.01 in 20 frames, and after 1000 frames
    // at the latest. The camera follows the rolling flag.
    for (int k = 0; k < 50 && !redFlag->GetCloth()->GetCloth()->IsSleeping(); ++k)
    {
        const Ogre::Vector3 lying = redFlag->GetPosition();
        const std::vector<Ogre::Vector3> before = redFlag->GetCloth()->GetPositions();
        sheet.Look(lying + Ogre::Vector3(6, 8, 10), lying);
        sheet.Run(20);
        if (largestMove(before, redFlag->GetCloth()->GetPositions()) < 0.01f)
            break;
    }
    EXPECT_TRUE(redFlag->GetCloth()->GetCloth()->GetWindAcceleration() == phys::Vec3(0, 0, 0));
    const Ogre::Vector3 fallen = redFlag->GetCenterPosition();
    const std::vector<Ogre::Vector3> resting = redFlag->GetCloth()->GetPositions();
    sheet.Look(fallen + Ogre::Vector3(6, 9, 11), fallen);
    sheet.Run(20);
    EXPECT_LT(largestMove(resting, redFlag->GetCloth()->GetPositions()), 0.05f) << "the dropped banner still moves";
    sheet.Take("flag-dropped", ShowFlag(redFlag));

    // Comes last because it composes the frames gathered by Take(). If an assertion ends the test
    // earlier there is no sheet, but the single pictures have already been handed to
    // KeepPicture().
    sheet.WriteSheet("weapons-sheet.png");
}
