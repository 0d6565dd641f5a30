// CEntity and map blocks: groups of block colliders, the factory, placement, cooking, triangle
// counts and the life of actors and user data.
#include "GameplayTestSupport.h"

#include "gameplay/Block.h"
#include "gameplay/ItemSpawn.h"
#include "gameplay/JumpPad.h"
#include "gameplay/MemoryStream.h"
#include "gameplay/Portal.h"

#include <OgreEntity.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>

#include <random>

namespace
{
// The flags are added to those a new BLOCK_TYPE already has, so its defaults stay in force.
BLOCK_TYPE Type(const std::string& mesh, int shape = BLOCK_SHAPE_TRIMESH, unsigned flags = 0, int item = 0)
{
    BLOCK_TYPE t;
    t.mesh = mesh;
    t.shape = shape;
    t.flags |= flags;
    t.itemId = item;
    return t;
}

struct BlockTest : public GameplayTest
{
    void SetUp() override
    {
        GameplayTest::SetUp();
        // Each name gets the same box, from the origin to (10, 2, 10), with its corner and not its
        // centre at the origin. The factory goes by the mesh name, and the tests can work out
        // where a surface must lie.
        for (const char* name : {"wall.mesh", "nowalk.mesh", "dmspawn.mesh", "portal.mesh", "portal_exit.mesh",
                                 "jumppad_long.mesh", "jumppad_medium.mesh", "jumppad_high.mesh", "item_spawn.mesh",
                                 "shadow_spawn.mesh", "player_spawn_red.mesh", "player_spawn_red_vertical.mesh",
                                 "triangle-0.mesh", "triangle-1.mesh", "triangle-2.mesh", "triangle-3.mesh",
                                 "health_megapack.mesh", "armor_shard.mesh"})
            MakeBoxMesh(name, Ogre::Vector3(0, 0, 0), Ogre::Vector3(10, 2, 10));
    }
    std::unique_ptr<CBlock> Make(const BLOCK_TYPE& type, const Ogre::Vector3& at = Ogre::Vector3::ZERO, int rotation = 0,
                                 const std::string& name = "Block")
    {
        // The factory hands over a bare pointer that the caller must delete. The unique_ptr does
        // so at the end of the test body, before TearDown takes the scene away.
        return std::unique_ptr<CBlock>(CreateBlockEntity(name, type, at, rotation, false, false, 0));
    }
};
}

// Every block kind lands in the right group, or has no collider at all.
TEST_F(BlockTest, CollidersAndGroups)
{
    // A group of -1 stands for no actor. The nowalk mesh gets its collider although its shape is
    // BLOCK_SHAPE_NONE, so for this kind the mesh name decides and not the shape.
    struct Case { BLOCK_TYPE type; int group; bool notBaked; } cases[] = {
        {Type("wall.mesh"), WORLD, false},
        {Type("wall.mesh", BLOCK_SHAPE_BOX, BLOCK_WALK_THROUGH), WALK_THROUGH, false},
        {Type("wall.mesh", BLOCK_SHAPE_NONE), -1, false},
        {Type("nowalk.mesh", BLOCK_SHAPE_NONE), NO_WALK, true},
        {Type("dmspawn.mesh"), -1, true},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CBlock> block = Make(c.type);
        EXPECT_EQ(c.notBaked, block->IsNotBaked()) << c.type.mesh;
        if (c.group < 0)
        {
            EXPECT_EQ(nullptr, block->GetActor()) << c.type.mesh;
            continue;
        }
        ASSERT_NE(nullptr, block->GetActor()) << c.type.mesh;
        EXPECT_EQ(c.group, block->GetActor()->GetGroup()) << c.type.mesh;
        EXPECT_TRUE(block->GetActor()->IsStatic());
        // The way back from a physics hit to the block: code that gets only an actor finds its
        // entity through userData.
        EXPECT_EQ(block.get(), block->GetActor()->userData);
    }
}

// The no-walk column covers the square's whole height and stops walking, not projectiles.
TEST_F(BlockTest, NoWalkColumn)
{
    std::unique_ptr<CBlock> block = Make(Type("nowalk.mesh", BLOCK_SHAPE_NONE), Ogre::Vector3(20, 0, 30));
    Step(0);
    phys::RaycastHit hit;
    // The square spans x 20 to 30 and z 30 to 40, so a ray along +Z at x 25 must enter at z 30. At
    // y 99 it passes far above the box mesh, which is only 2 high, so the column can't have been
    // made from the mesh.
    EXPECT_EQ(block->GetActor(), Scene().RaycastClosestShape(phys::Vec3(25, 99, 0), phys::Vec3(0, 0, 1),
                                                             phys::STATIC_SHAPES, hit, 1u << NO_WALK));
    EXPECT_NEAR(30.0f, hit.point.z, 1e-3f);
    // These flags belong to the scene's table of group pairs, not to this block, and so hold for
    // anything in the NO_WALK group.
    EXPECT_FALSE(Scene().GetGroupCollisionFlag(NO_WALK, PROJECTILE));
    EXPECT_TRUE(Scene().GetGroupCollisionFlag(NO_WALK, PLAYER));
}

TEST_F(BlockTest, FactoryPicksClassByMesh)
{
    // The block lives only to the end of this statement, which is enough as the pointer is just
    // compared with null.
    EXPECT_NE(nullptr, dynamic_cast<CPortal*>(Make(Type("portal.mesh"), Ogre::Vector3::ZERO, 0, "red portal").get()));
    auto exit = Make(Type("portal_exit.mesh"));
    ASSERT_NE(nullptr, dynamic_cast<CPortal*>(exit.get()));
    // An exit is the same class as an entrance, told apart by IsExit, and has no trigger.
    EXPECT_TRUE(static_cast<CPortal*>(exit.get())->IsExit());
    EXPECT_FALSE(static_cast<CPortal*>(exit.get())->GetTrigger());
    // The power follows from the mesh name alone; nothing else in the block type differs between
    // the three pads.
    struct Pad { const char* mesh; int power; } pads[] = {
        {"jumppad_long.mesh", 2}, {"jumppad_medium.mesh", 1}, {"jumppad_high.mesh", 0}};
    for (const Pad& p : pads)
    {
        auto pad = Make(Type(p.mesh));
        ASSERT_NE(nullptr, dynamic_cast<CJumpPad*>(pad.get()));
        EXPECT_EQ(p.power, static_cast<CJumpPad*>(pad.get())->GetPower());
    }
    auto spawner = Make(Type("item_spawn.mesh", BLOCK_SHAPE_NONE, 0, ITEM_HEALTH_MEGA));
    ASSERT_NE(nullptr, dynamic_cast<CItemSpawn*>(spawner.get()));
    // The spawner is a CItemSpawn in C++ but still reports CBlock as its class name, so a lookup
    // by class name doesn't tell it from a plain block.
    EXPECT_EQ(std::string("CBlock"), spawner->GetClassName());
    auto plain = Make(Type("wall.mesh"));
    // typeid asks for the exact class; a dynamic_cast to CBlock would also accept a portal, pad or
    // spawner.
    EXPECT_EQ(typeid(CBlock), typeid(*plain));
}

// Placement: the corner offset by rotation and the quarter turn.
TEST_F(BlockTest, RotationPlacesOnTheSquare)
{
    // Rotation 2 is a half turn about the mesh's corner, which alone would swing the box off its
    // square to x 10..20, z 20..30. The offset of (10, 0, 10) brings it back, hence the position
    // (30, 0, 40).
    auto block = Make(Type("wall.mesh"), Ogre::Vector3(20, 0, 30), 2);
    EXPECT_TRUE(block->GetPosition().positionEquals(Ogre::Vector3(30, 0, 40)));
    EXPECT_TRUE(block->GetOrientation().equals(Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_Y),
                                               Ogre::Degree(0.01f)));
    // The collider turned with it: the box now spans x 20..30, z 30..40.
    Step(0);
    phys::RaycastHit hit;
    // Straight down through the middle of the square. A collider turned without the offset would
    // be missed, and the right one is hit at its top, y 2.
    EXPECT_EQ(block->GetActor(), Scene().RaycastClosestShape(phys::Vec3(25, 10, 35), phys::Vec3(0, -1, 0),
                                                             phys::STATIC_SHAPES, hit));
    EXPECT_NEAR(2.0f, hit.point.y, 1e-3f);

    // The odd quarter turn swaps in the vertical mesh, the half turn keeps the one named in the
    // type.
    struct Case { int rotation; const char* drawn; } spawns[] = {
        {3, "player_spawn_red_vertical.mesh"}, {2, "player_spawn_red.mesh"}};
    for (const Case& c : spawns)
    {
        auto spawn = Make(Type("player_spawn_red.mesh", BLOCK_SHAPE_NONE), Ogre::Vector3::ZERO, c.rotation);
        EXPECT_EQ(c.drawn, spawn->GetOgreEntity()->getMesh()->getName());
    }
    BLOCK_TYPE tile = Type("grass", BLOCK_SHAPE_NONE, BLOCK_TEXTURE);
    // Built directly, because Make passes fixed values for the last three arguments. With rotation
    // 1 and a last argument of 3 the piece draws triangle-2.mesh and then reports rotation 3, not
    // the 1 it was given.
    std::unique_ptr<CBlock> piece(new CBlock("grass", tile, Ogre::Vector3::ZERO, 1, false, true, 3));
    EXPECT_EQ("triangle-2.mesh", piece->GetOgreEntity()->getMesh()->getName());
    EXPECT_EQ(3, piece->GetRotation());
}

TEST_F(BlockTest, BorderPieces)
{
    // The mask 0x0F0 has four bits set and gives four pieces. Their order counts too, as the
    // rotations are compared by position in the list.
    std::vector<CBlock*> pieces = CBlock::CreateBorderBlocks(0x0F0, "side", "wall.mesh", "", Ogre::Vector3::ZERO, false, 0);
    ASSERT_EQ(4u, pieces.size());
    const int rotations[] = {0, 3, 1, 2};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rotations[i], pieces[i]->GetRotation());
        EXPECT_EQ(nullptr, pieces[i]->GetActor());
        // The list holds bare pointers, so the caller owns the pieces and has to delete each one.
        delete pieces[i];
    }
}

// The collider holds exactly the mesh's triangles; 16-bit indices with shared vertices cook the
// same collider as 32-bit ones.
TEST_F(BlockTest, CookedColliderHasTheMeshTriangles)
{
    // The same box twice, differing only in index width and in where the vertices are kept, the
    // two things the cooker has to read in different ways.
    MakeBoxMesh("narrow16.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(4, 3, 2), false, true);
    MakeBoxMesh("narrow32.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(4, 3, 2), true, false);
    auto a = Make(Type("narrow16.mesh"));
    auto b = Make(Type("narrow32.mesh"));
    const phys::TriangleMesh* ma = a->GetActor()->GetTriangleMesh();
    const phys::TriangleMesh* mb = b->GetActor()->GetTriangleMesh();
    ASSERT_TRUE(ma && mb);
    // Six faces of two triangles each.
    ASSERT_EQ(12, ma->GetTriangleCount());
    ASSERT_EQ(12, mb->GetTriangleCount());
    // Compared corner by corner in order, so the cooker must keep both the sequence of the
    // triangles and their winding, not just the same set.
    for (int t = 0; t < 12; ++t)
    {
        phys::Vec3 ca[3], cb[3];
        ma->GetTriangle(t, ca);
        mb->GetTriangle(t, cb);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ca[k], cb[k]);
    }
    EXPECT_EQ(12, a->GetTriangleCount());
}

// Only triangle lists are cooked: a sub-mesh of lines adds nothing, a mesh without triangles
// cooks nothing.
TEST_F(GameplayTest, CookingSkipsOtherOperations)
{
    Ogre::MeshPtr mesh = MakeBoxMesh("lines.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(1, 1, 1), false, true);
    // The box is split into sub-meshes of 30 and 6 indices. With the second one turned into lines,
    // 30 / 3 = 10 triangles are left.
    mesh->getSubMesh(1)->operationType = Ogre::RenderOperation::OT_LINE_LIST;
    phys::TriangleMesh* cooked = Physics().CookMesh(mesh);
    ASSERT_NE(nullptr, cooked);
    EXPECT_EQ(10, cooked->GetTriangleCount());
    // CookMesh gives the mesh to its caller, who has to release it through the scene.
    Scene().ReleaseTriangleMesh(cooked);
    mesh->getSubMesh(0)->operationType = Ogre::RenderOperation::OT_POINT_LIST;
    // With neither sub-mesh a triangle list the result is null rather than an empty mesh, so
    // callers must check it before making a shape.
    EXPECT_EQ(nullptr, Physics().CookMesh(mesh));
}

TEST_F(GameplayTest, TriangleCountOfSubMeshes)
{
    MakeBoxMesh("split.mesh", Ogre::Vector3(0, 0, 0), Ogre::Vector3(1, 1, 1), false, true);  // 30 + 6 indices
    CEntity e("CTest");
    e.CreateOgreEntity("split.mesh", false, false);
    // The count adds up the sub-meshes: 30 / 3 + 6 / 3 = 12.
    EXPECT_EQ(12, e.GetTriangleCount());
    // Only the start of the generated name is compared, since the rest differs from entity to
    // entity.
    EXPECT_EQ("Entity-", e.GetOgreEntity()->getName().substr(0, 7));
}

TEST_F(GameplayTest, EntityWithoutActor)
{
    CEntity e("CTest");
    EXPECT_EQ(Ogre::Vector3::ZERO, e.GetPosition());
    EXPECT_EQ(Ogre::Quaternion::IDENTITY, e.GetOrientation());
    // The box stands on its origin, so its centre is (0, 2, 0) away from the entity's position.
    // With a box centred on the origin the round trip below would prove nothing.
    MakeBoxMesh("crate.mesh", Ogre::Vector3(-1, 0, -1), Ogre::Vector3(1, 4, 1));
    e.CreateOgreEntity("crate.mesh", true, false);
    e.SetPosition(Ogre::Vector3(3, 4, 5));
    EXPECT_EQ(Ogre::Vector3(3, 4, 5), e.GetPosition());
    // Without an actor there is nothing to hold a velocity: the call is ignored and zero is read
    // back.
    e.SetLinearVelocity(Ogre::Vector3(1, 1, 1));
    EXPECT_EQ(Ogre::Vector3::ZERO, e.GetLinearVelocity());
    // Centre round trip under any orientation.
    e.SetOrientation(Ogre::Quaternion(Ogre::Degree(37), Ogre::Vector3(1, 2, 3).normalisedCopy()));
    // The offset to the centre has to be turned by the orientation before it is taken off.
    // Unrotated, the position would be (10, 18, 30); under the 37 degree turn it is another point,
    // and the centre must still come out as asked.
    e.SetCenterPosition(Ogre::Vector3(10, 20, 30));
    EXPECT_TRUE(e.GetCenterPosition().positionEquals(Ogre::Vector3(10, 20, 30), 1e-4f));
}

// Cloned materials get names of their own per entity.
TEST_F(GameplayTest, ClonedMaterialsAreDistinct)
{
    MakeBoxMesh("crate.mesh", Ogre::Vector3(-1, 0, -1), Ogre::Vector3(1, 4, 1));
    CEntity a("CTest"), b("CTest");
    a.CreateOgreEntity("crate.mesh", true, false);
    b.CreateOgreEntity("crate.mesh", true, false);
    // Both entities come from one mesh and would otherwise share its material, so that a change
    // made for one would show on the other.
    EXPECT_NE(a.GetOgreEntity()->getSubEntity(0)->getMaterialName(), b.GetOgreEntity()->getSubEntity(0)->getMaterialName());
    EXPECT_EQ("cloned", a.GetOgreEntity()->getSubEntity(0)->getMaterialName().substr(0, 6));
}

// Hiding switches collisions off and on; an actor replaced or destroyed leaves no user data
// behind, whatever the order of creation and destruction.
TEST_F(GameplayTest, ActorsAndUserDataInAnyOrder)
{
    struct Probe : public CEntity
    {
        explicit Probe(int n) : CEntity("CProbe") { (void)n; }
    };
    // A fixed seed, so a failing order of destruction comes up again on the next run.
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round)
    {
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < 12; ++i)
        {
            probes.emplace_back(new Probe(i));
            phys::ActorDesc d;
            d.shape.type = phys::SHAPE_SPHERE;
            d.shape.radius = 1;
            d.density = 1;
            d.group = i % 2 ? PROJECTILE : RAGDOLL;
            d.pose.position = phys::Vec3(float(i % 3), 1.0f + i, 0);
            probes.back()->SetActor(Scene().CreateActor(d));
            // Probes 0, 4 and 8 get a second actor at once. SetActor must destroy the first, or it
            // would stay in the scene with userData that outlives its probe.
            if (i % 4 == 0)
                probes.back()->SetActor(Scene().CreateActor(d));  // replaced at once
        }
        std::shuffle(probes.begin(), probes.end(), random);
        while (!probes.empty())
        {
            Step();
            // Removes the last of the shuffled list, so the order of destruction has nothing to do
            // with that of creation.
            probes.pop_back();
            // Every actor left still points at a living probe.
            phys::Actor* found[64];
            // The sphere is wide enough to take in the whole group, and 64 places are ample for
            // twelve probes with one actor each.
            int n = Scene().OverlapSphereShapes(phys::Vec3(0, 0, 0), 100, phys::ALL_SHAPES, 64, found);
            for (int k = 0; k < n; ++k)
            {
                bool owned = false;
                for (auto& p : probes)
                    owned |= p->GetActor() == found[k] && found[k]->userData == p.get();
                EXPECT_TRUE(owned);
            }
        }
        // Also catches a replaced actor that was never released, once the last probe is gone.
        EXPECT_EQ(0, Scene().GetActorCount());
    }

    CEntity e("CTest");
    phys::ActorDesc d;
    d.shape.type = phys::SHAPE_SPHERE;
    d.density = 1;
    e.SetActor(Scene().CreateActor(d));
    e.SetHidden(true);
    EXPECT_TRUE(e.IsHidden());
    EXPECT_FALSE(e.GetActor()->IsCollisionEnabled());
    // Hidden twice but shown once: hiding is a state, not a count, so a single SetHidden(false)
    // brings the collisions back.
    e.SetHidden(true);
    e.SetHidden(false);
    EXPECT_TRUE(e.GetActor()->IsCollisionEnabled());
}

TEST_F(BlockTest, MeshMadeUniqueOnce)
{
    auto block = Make(Type("wall.mesh"));
    // Holding the pointer keeps the shared mesh alive, so the unique one can't turn up at the same
    // address and spoil the comparison.
    const Ogre::MeshPtr shared = block->GetOgreEntity()->getMesh();
    block->MakeMeshUnique();
    const Ogre::MeshPtr unique = block->GetOgreEntity()->getMesh();
    EXPECT_NE(shared, unique);
    // The copy takes the entity's name, which Ogre keeps unique within a scene manager.
    EXPECT_EQ(block->GetOgreEntity()->getName(), unique->getName());
    // A second call must notice that the mesh is already the block's own and leave it alone, not
    // copy it again.
    block->MakeMeshUnique();
    EXPECT_EQ(unique, block->GetOgreEntity()->getMesh());
    EXPECT_EQ(block->GetSceneNode(), block->GetOgreEntity()->getParentSceneNode());
}

TEST_F(GameplayTest, SetInScene)
{
    MakeBoxMesh("crate.mesh", Ogre::Vector3(-1, 0, -1), Ogre::Vector3(1, 4, 1));
    CEntity e("CTest");
    e.CreateOgreEntity("crate.mesh", false, false);
    EXPECT_TRUE(e.GetSceneNode()->isInSceneGraph());
    e.SetInScene(false);
    // The repeated call finds the node already detached and must change nothing; one
    // SetInScene(true) then puts it back.
    e.SetInScene(false);
    EXPECT_FALSE(e.GetSceneNode()->isInSceneGraph());
    e.SetInScene(true);
    EXPECT_TRUE(e.GetSceneNode()->isInSceneGraph());
}

// Cooked data round-trips through the memory streams; the write buffer grows by the need plus
// 4096 bytes.
TEST(MemoryStreams, RoundTrip)
{
    MemoryWriteBuffer out;
    // Nothing is allocated before the first write.
    EXPECT_EQ(nullptr, out.data);
    out.storeByte(7).storeWord(0xBEEF).storeDword(0xDEADBEEF).storeFloat(1.5f).storeDouble(-2.25);
    // 1 + 2 + 4 + 4 + 8 = 19 bytes, packed with no padding between the values.
    EXPECT_EQ(19u, out.currentSize);
    // The first byte made the buffer 1 + 4096 = 4097 long, and the 18 bytes after it fitted
    // without growing again.
    EXPECT_EQ(1u + 4096u, out.maxSize);
    std::vector<uint8_t> big(5000, 0x5A);
    out.storeBuffer(big.data(), big.size());
    EXPECT_EQ(19u + 5000u, out.currentSize);
    // 5019 bytes no longer fit into 4097, so the buffer grew to 5019 + 4096 = 9115.
    EXPECT_EQ(19u + 5000u + 4096u, out.maxSize);
    // The stream is for writing only, and reading from it gives 0.
    EXPECT_EQ(0u, out.readDword());

    // The reader gets a pointer and no size and works in the writer's memory. So `out` must
    // outlive it, and the reads must follow the order and sizes of the writes.
    MemoryReadBuffer in(out.data);
    EXPECT_EQ(7, in.readByte());
    EXPECT_EQ(0xBEEF, in.readWord());
    EXPECT_EQ(0xDEADBEEFu, in.readDword());
    EXPECT_EQ(1.5f, in.readFloat());
    EXPECT_EQ(-2.25, in.readDouble());
    std::vector<uint8_t> back(5000);
    in.readBuffer(back.data(), back.size());
    EXPECT_EQ(big, back);
    // The cursor ends exactly where the writer stopped, so no read took more or fewer bytes than
    // were stored.
    EXPECT_EQ(out.data + out.currentSize, in.readCursor);
}
