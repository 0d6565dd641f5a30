// WorldGeometryTest.cpp: the arena quads and their numbering, and the border pieces of texture tiles.
#include "WorldTestSupport.h"

#include "gameplay/Physics.h"

#include <OgreHardwareBuffer.h>
#include <OgreMesh.h>
#include <OgreSubMesh.h>

#include <gtest/gtest.h>

namespace
{
// Face normal from the winding of the first triangle and the stored vertex normal of one quad mesh.
void QuadNormals(const Ogre::MeshPtr& mesh, Ogre::Vector3& wound, Ogre::Vector3& stored)
{
    Ogre::SubMesh* sub = mesh->getSubMesh(0);
    Ogre::VertexData* data = sub->vertexData;
    const Ogre::VertexElement* pos = data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION);
    const Ogre::VertexElement* nrm = data->vertexDeclaration->findElementBySemantic(Ogre::VES_NORMAL);
    Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(pos->getSource());
    const unsigned char* base = static_cast<const unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
    auto read = [&](size_t vertex, const Ogre::VertexElement* element) {
        float* f = nullptr;
        element->baseVertexPointerToElement(const_cast<unsigned char*>(base) + vertex * buffer->getVertexSize(), &f);
        return Ogre::Vector3(f[0], f[1], f[2]);
    };
    Ogre::HardwareIndexBufferSharedPtr indices = sub->indexData->indexBuffer;
    std::vector<size_t> idx;
    if (indices->getType() == Ogre::HardwareIndexBuffer::IT_16BIT)
    {
        const uint16_t* i16 = static_cast<const uint16_t*>(indices->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
        idx.assign(i16, i16 + 3);
    }
    else
    {
        const uint32_t* i32 = static_cast<const uint32_t*>(indices->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
        idx.assign(i32, i32 + 3);
    }
    indices->unlock();
    const Ogre::Vector3 a = read(idx[0], pos), b = read(idx[1], pos), c = read(idx[2], pos);
    wound = (b - a).crossProduct(c - a).normalisedCopy();
    stored = read(0, nrm);
    buffer->unlock();
}

int QuadNumber(const Ogre::MeshPtr& mesh)
{
    return std::stoi(mesh->getName().substr(std::string("World-").size()));
}

// Catches missing or doubled quads, names that restart, floors and walls that face away from the arena.
TEST(WorldGeometry, ArenaQuadsFaceInwardsAndKeepNumbering)
{
    WorldTest::World w;
    w->CreateGrid(12, 7);
    w->CreateWorld();
    const std::vector<Ogre::MeshPtr> meshes = w->GetWorldMeshes();
    ASSERT_EQ(meshes.size(), 30u);
    const int first = QuadNumber(meshes.front());
    for (size_t i = 0; i < meshes.size(); ++i)
        EXPECT_EQ(QuadNumber(meshes[i]), first + static_cast<int>(i));
    const float W = 120, H = 70;
    int floors = 0;
    for (const Ogre::MeshPtr& mesh : meshes)
    {
        Ogre::Vector3 wound, stored;
        QuadNormals(mesh, wound, stored);
        EXPECT_LT(wound.distance(stored), 1e-4f) << mesh->getName();
        const Ogre::AxisAlignedBox box = mesh->getBounds();
        Ogre::Vector3 inward = Ogre::Vector3::UNIT_Y;
        if (box.getSize().y > 1)
        {
            if (box.getMaximum().z < 1)
                inward = Ogre::Vector3::UNIT_Z;
            else if (box.getMinimum().z > H - 1)
                inward = Ogre::Vector3::NEGATIVE_UNIT_Z;
            else if (box.getMaximum().x < 1)
                inward = Ogre::Vector3::UNIT_X;
            else
                inward = Ogre::Vector3::NEGATIVE_UNIT_X;
        }
        EXPECT_LT(stored.distance(inward), 1e-4f) << mesh->getName();
        if (box.getMaximum().y < 1)
        {
            ++floors;
            EXPECT_LE(box.getSize().x, 50.0f);
            EXPECT_LE(box.getSize().z, 50.0f);
        }
    }
    EXPECT_EQ(floors, 6);
    EXPECT_FLOAT_EQ(meshes[5].get()->getBounds().getSize().x, 20.0f);  // last column chunk: 2 squares
    EXPECT_FLOAT_EQ(meshes[5].get()->getBounds().getSize().z, 20.0f);  // last row chunk: 2 squares
    EXPECT_FLOAT_EQ(meshes[5].get()->getBounds().getMaximum().x, W);

    w->CreateWorld();
    ASSERT_EQ(w->GetWorldMeshes().size(), 30u);
    EXPECT_EQ(QuadNumber(w->GetWorldMeshes().front()), first + 30);
    w->DestroyWorld();
    EXPECT_TRUE(w->GetWorldMeshes().empty());
}

// Catches border pieces between tiles that should join, and missing ones at edges, covers and slopes.
TEST(WorldGeometry, BorderMaskOfTextureTiles)
{
    WorldTest::World w;
    w->CreateGrid(3, 3);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            ASSERT_TRUE(w.At(x, y)->AddBlock("Ground", 0));
    CSquare* centre = w.At(1, 1);
    EXPECT_EQ(centre->BorderMask(0, 0, false, 0), 0u);
    // A tile at the grid's corner gets its two outer sides; every corner meets a side or a joined tile.
    EXPECT_EQ(w.At(0, 0)->BorderMask(0, 0, false, 0), (1u << 0) | (1u << 2));

    ASSERT_TRUE(w.At(2, 2)->RemoveBlock(nullptr));
    EXPECT_EQ(centre->BorderMask(0, 0, false, 0), 1u << 7);

    ASSERT_TRUE(w.At(2, 1)->RemoveBlock(nullptr));
    EXPECT_EQ(centre->BorderMask(0, 0, false, 0), 1u << 3);

    // A tile covered by a fully covering block directly above it no longer joins.
    ASSERT_TRUE(w.At(2, 1)->AddBlock("Ground", 0));
    ASSERT_TRUE(w.At(2, 2)->AddBlock("Ground", 0));
    w.At(2, 1)->GetLayers().push_back(LAYER());
    w.At(2, 1)->GetLayers().back().typeName = "Crate";
    EXPECT_EQ(centre->BorderMask(0, 0, false, 0), 1u << 3);
    // A tile of another border style does not join either.
    w.At(1, 2)->GetLayers()[0].typeName = "Glass";
    EXPECT_EQ(centre->BorderMask(0, 0, false, 0), (1u << 1) | (1u << 3));
}

// Catches tiles on ramps with side pieces along the slope, or without the slope piece.
TEST(WorldGeometry, BorderMaskOnAndUnderRamps)
{
    // On a ramp of rotation 1: the slope bit 11, never sides on edges 0 and 3.
    WorldTest::World r;
    r->CreateGrid(3, 3);
    CSquare* ramp = r.At(1, 1);
    ramp->GetLayers().push_back(LAYER());
    ramp->GetLayers().back().typeName = "Slope";
    ramp->GetLayers().back().rotation = 1;
    ramp->GetLayers().push_back(LAYER());
    ramp->GetLayers().back().typeName = "Ground";
    ramp->GetLayers().back().rotation = 1;
    const unsigned onRamp = ramp->BorderMask(1, 5, true, 1);
    EXPECT_TRUE(onRamp & (1u << 11));
    EXPECT_FALSE(onRamp & ((1u << 0) | (1u << 3)));
    EXPECT_EQ(onRamp & 0xF, (1u << 1) | (1u << 2));
    // Under a fully covering triangle: its slope bit.
    EXPECT_TRUE(ramp->BorderMask(0, 0, false, 0) == 0u);  // the ramp itself is no tile: only its type decides
    ramp->GetLayers().erase(ramp->GetLayers().begin());
    ramp->GetLayers().push_back(LAYER());
    ramp->GetLayers().back().typeName = "Slope";
    ramp->GetLayers().back().rotation = 2;
    EXPECT_TRUE(ramp->BorderMask(0, 0, false, 0) & (1u << 10));
}
}

namespace
{
// A world with the physics service: colliders of the arena and of every block.
struct PhysicalWorld : WorldTest::World
{
    PhysicalWorld() : physics(new CPhysics) {}
    ~PhysicalWorld()
    {
        world->DestroyWorld();
        world->CreateGrid(0, 0);
    }
    std::unique_ptr<CPhysics> physics;
};

// Catches colliders placed at the wrong corner or rotation, and heights that disagree with them.
TEST(WorldGeometry, RayDownAtEverySquareCentreHitsTheTop)
{
    PhysicalWorld w;
    w->CreateGrid(6, 5);
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Step", 0));
    ASSERT_TRUE(w.At(0, 0)->AddBlock("High Step", 0));
    ASSERT_TRUE(w.At(1, 0)->AddBlock("Slope", 0));
    for (int r = 0; r < 4; ++r)
    {
        // Rotations are checked on the heights alone: the catalogue blocks 1 to 3 for placement only.
        LAYER layer;
        layer.typeName = "Slope";
        layer.rotation = r;
        w.At(2 + r, 1)->GetLayers().push_back(layer);
        w.At(2 + r, 1)->RecomputeHeights();
    }
    const int boxes[4][2] = {{0, 3}, {2, 4}, {4, 3}, {5, 3}};
    for (int r = 0; r < 4; ++r)
        ASSERT_TRUE(w.At(boxes[r][0], boxes[r][1])->AddBlock("Long Box", r)) << r;
    ASSERT_TRUE(w.At(4, 0)->AddBlock("Ground", 0));
    ASSERT_TRUE(w.At(5, 0)->AddBlock("Crate", 0));
    w->CreateWorld();
    phys::Scene* scene = w.physics->GetScene();
    scene->Simulate(0);
    for (int x = 0; x < 6; ++x)
    {
        for (int y = 0; y < 5; ++y)
        {
            const Ogre::Vector3 top = w.At(x, y)->GetSurfacePoint();
            phys::RaycastHit hit;
            phys::Actor* actor = scene->RaycastClosestShape(phys::Vec3(top.x, 200, top.z), phys::Vec3(0, -1, 0),
                                                            phys::ALL_SHAPES, hit, 1u << WORLD);
            ASSERT_NE(actor, nullptr) << x << "," << y;
            EXPECT_NEAR(hit.point.y, top.y, 0.01f) << x << "," << y;
        }
    }
}

// Catches an arena whose walls or wall tops let a player walk or jump out.
TEST(WorldGeometry, CapsuleCannotLeaveTheArena)
{
    PhysicalWorld w;
    w->CreateGrid(4, 3);
    w->CreateWorld();
    phys::Scene* scene = w.physics->GetScene();
    // Walking into each wall, then jumping over the walls' height towards two corners.
    const phys::Vec3 pushes[] = {phys::Vec3(-3, 0, 0), phys::Vec3(3, 0, 0), phys::Vec3(0, 0, -3), phys::Vec3(0, 0, 3),
                                 phys::Vec3(-3, 2, -3), phys::Vec3(3, 2, 3)};
    for (const phys::Vec3& push : pushes)
    {
        phys::ControllerDesc desc;
        desc.position = phys::Vec3(20, 10, 15);
        desc.radius = 2.5f;
        desc.height = 8.0f;
        desc.group = PLAYER;
        phys::Controller* controller = scene->CreateController(desc);
        for (int step = 0; step < 200; ++step)
        {
            // Up to 100 units above the start, then down again.
            const float climb = push.y == 0 ? -1.0f : (step < 50 ? push.y : -push.y);
            controller->Move(phys::Vec3(push.x, climb, push.z), (1u << WORLD) | (1u << NO_WALK));
            scene->Simulate(w.physics->GetStep());
        }
        const phys::Vec3 p = controller->GetPosition();
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 40.0f);
        EXPECT_GE(p.z, 0.0f);
        EXPECT_LE(p.z, 30.0f);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LT(p.y, w->GetWallHeight() + 100.0f);
        scene->ReleaseController(controller);
    }
    // The dedicated server builds the colliders and no mesh.
    w.services.dedicated = true;
    w->CreateWorld();
    EXPECT_TRUE(w->GetWorldMeshes().empty());
    EXPECT_NE(w->GetWallsActor(), nullptr);
    EXPECT_NE(w->GetWallTopsActor(), nullptr);
    EXPECT_EQ(w->GetWallsActor()->GetTriangleMesh()->GetTriangleCount(), 10);
    EXPECT_EQ(w->GetWallTopsActor()->GetGroup(), NO_WALK);
}
}

namespace
{
using WorldTest::HasLink;

// Catches portal links missing after a build, or given to the other team's bots in capture the flag.
TEST(WorldGeometry, BuiltPortalsLinkTheirSquaresPerTeam)
{
    PhysicalWorld w;
    w.services.gameMode = CTF;
    w->CreateGrid(6, 3);
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Red Portal", 0));
    ASSERT_TRUE(w.At(5, 2)->AddBlock("Red Portal Exit", 0));
    ASSERT_TRUE(w.At(0, 2)->AddBlock("Blue Portal", 0));
    ASSERT_TRUE(w.At(5, 0)->AddBlock("Blue Portal Exit", 0));
    w->CreateWorld();
    CSquare* red = w.At(0, 0);
    CSquare* blue = w.At(0, 2);
    EXPECT_TRUE(red->IsPortalLinked());
    EXPECT_TRUE(HasLink(red->GetLinks(NEUTRAL), w.At(5, 2)));
    EXPECT_TRUE(HasLink(red->GetLinks(RED), w.At(5, 2)));
    EXPECT_FALSE(HasLink(red->GetLinks(BLUE), w.At(5, 2)));
    EXPECT_TRUE(HasLink(blue->GetLinks(BLUE), w.At(5, 0)));
    EXPECT_FALSE(HasLink(blue->GetLinks(RED), w.At(5, 0)));
    EXPECT_FALSE(w.At(5, 2)->IsPortalLinked());  // exits lead nowhere
}
}

namespace
{
// Catches a second build that doubles the blocks, one interface notice per block instead of one per step,
// and an edit that rebuilds squares beyond the changed one's neighbours.
TEST(WorldGeometry, RebuildsKeepOneSetOfBlocksAndEditsStayLocal)
{
    WorldTest::World w;
    w->CreateGrid(5, 3);
    for (int x = 0; x < 5; ++x)
        ASSERT_TRUE(w.At(x, 0)->AddBlock("Step", 0));
    w->CreateWorld();
    EXPECT_EQ(w->GetNumBlocks(), 5);
    w->CreateWorld();
    EXPECT_EQ(w->GetNumBlocks(), 5);
    w.services.blocksChanged = 0;
    w->UpdateEntities(0.015f);
    EXPECT_EQ(w.services.blocksChanged, 1);
    w->UpdateEntities(0.015f);
    EXPECT_EQ(w.services.blocksChanged, 1);

    const boost::weak_ptr<CEntity> neighbour = w.At(1, 0)->GetLayers()[0].blockEntity;
    const boost::weak_ptr<CEntity> far = w.At(4, 0)->GetLayers()[0].blockEntity;
    ASSERT_TRUE(w.At(2, 1)->AddBlock("Step", 0));
    EXPECT_TRUE(neighbour.expired());
    EXPECT_FALSE(far.expired());
    EXPECT_EQ(w->GetNumBlocks(), 6);
    w->UpdateEntities(0.015f);
    EXPECT_EQ(w.services.blocksChanged, 2);
    w->DestroyWorld();
    EXPECT_EQ(w->GetNumBlocks(), 0);
}
}
