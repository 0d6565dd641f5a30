// The banner cloth: grid sizes, refused sizes, the index pattern, the drawn mesh, Move, sleep,
// the refresh from the simulation and the clean-up.
#include "GameplayTestSupport.h"

#include "gameplay/Cloth.h"
#include "phys/Cloth.h"

#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>

#include <cmath>
#include <limits>

namespace
{
// The cloth's lowest corner at the pole side. Its height of 3 is why the tests subtract (0, 3, 0)
// to stand the pole on the ground under it.
const Ogre::Vector3 base(10, 3, 20);

struct ClothTest : public GameplayTest
{
    void SetUp() override
    {
        GameplayTest::SetUp();
        // Ogre puts its default material in place of a name it doesn't know, so without these two
        // the sub-entity check in DrawnMeshMatchesTheGrid would not find red_flag.
        for (const char* material : {"red_flag", "blue_flag"})
            Ogre::MaterialManager::getSingleton().create(material, "General");
        AddFloor();
    }
    // The flag's body: a kinematic capsule of radius 0.5 and length 7 standing on `at`.
    phys::Actor* Pole(const Ogre::Vector3& at)
    {
        phys::ActorDesc d;
        d.shape.type = phys::SHAPE_CAPSULE;
        d.shape.radius = 0.5f;
        d.shape.height = 7.0f;
        // Half the capsule's length upwards, so the actor's own origin, and with it `at`, is the
        // foot of the pole and not its middle.
        d.shape.local.position = phys::Vec3(0, 3.5f, 0);
        d.pose.position = ToPhys(at);
        d.density = 1;
        // A kinematic body is not moved by gravity or by the pull of the cloth, so the pinned edge
        // keeps its place while the scene steps.
        d.kinematic = true;
        d.group = FLAG_BODY;
        return Scene().CreateActor(d);
    }
    // The drawn mesh's buffer of a source, read back as floats.
    std::vector<float> Drawn(const CCloth& cloth, unsigned short source)
    {
        // Each vertex element has a buffer of its own: source 0 positions, 1 normals, 2 texture
        // coordinates. The floats come back packed, three to a vertex for the first two and two
        // for the last.
        Ogre::HardwareVertexBufferSharedPtr vb =
            cloth.GetMesh()->getSubMesh(0)->vertexData->vertexBufferBinding->getBuffer(source);
        std::vector<float> out(vb->getSizeInBytes() / sizeof(float));
        vb->readData(0, vb->getSizeInBytes(), out.data());
        return out;
    }
    std::vector<phys::Vec3> Particles(const CCloth& cloth)
    {
        // A copy taken now, so a test can compare it with the particles after a later step or
        // move.
        std::vector<phys::Vec3> p(size_t(cloth.GetCloth()->GetParticleCount()));
        cloth.GetCloth()->GetPositions(p.data(), int(p.size()));
        return p;
    }
};
}

TEST_F(ClothTest, GridFromSizeAndCell)
{
    // Columns and rows are width and height divided by the cell, rounded down: 5.2 / 0.5 = 10.4
    // gives 10 columns, 4.4 / 0.5 = 8.8 gives 8 rows, and 2 / 0.75 = 2.67 gives 2 rows.
    struct Case
    {
        float width, height, cell;
        unsigned columns, rows;
    } cases[] = {
        {5.0f, 4.0f, 0.5f, 10, 8},   // the flags' banner
        {5.2f, 4.0f, 0.5f, 10, 8},   // the remainder is dropped
        {5.0f, 4.4f, 0.5f, 10, 8},
        {1.0f, 1.0f, 1.0f, 1, 1},
        {3.0f, 2.0f, 0.75f, 4, 2},
        {0.5f, 64.0f, 0.5f, 1, 128},
    };
    for (const Case& c : cases)
    {
        ClothPtr cloth = CCloth::Create(base, c.width, c.height, c.cell, "red_flag");
        ASSERT_TRUE(cloth) << c.width << " x " << c.height << " by " << c.cell;
        // A row of n cells has n + 1 vertices, and each cell is cut into two triangles. The
        // physics cloth and the drawn mesh have to agree on these counts, as particle i is vertex
        // i.
        const int vertices = int((c.columns + 1) * (c.rows + 1));
        const int triangles = int(c.columns * c.rows * 2);
        EXPECT_EQ(c.columns, cloth->GetColumns());
        EXPECT_EQ(c.rows, cloth->GetRows());
        EXPECT_EQ(c.cell, cloth->GetCellSize());
        EXPECT_EQ(vertices, cloth->GetVertexCount());
        EXPECT_EQ(triangles * 3, cloth->GetIndexCount());
        EXPECT_EQ(size_t(triangles * 3), cloth->GetIndices().size());
        EXPECT_EQ(vertices, cloth->GetCloth()->GetParticleCount());
        EXPECT_EQ(size_t(vertices), cloth->GetMesh()->getSubMesh(0)->vertexData->vertexCount);
        EXPECT_EQ(size_t(triangles * 3), cloth->GetMesh()->getSubMesh(0)->indexData->indexCount);
    }
    ClothPtr banner = CCloth::Create(base, 5, 4, 0.5f, "red_flag");
    // The banner's totals as plain numbers, apart from the formula above: 11 * 9 = 99 vertices and
    // 10 * 8 * 6 = 480 indices.
    EXPECT_EQ(99, banner->GetVertexCount());
    EXPECT_EQ(480, banner->GetIndexCount());
}

// Sizes that hold no cell, or would make an absurd grid, make no cloth and use no number.
TEST_F(ClothTest, SizesWithoutCellsMakeNoCloth)
{
    // Not-a-number makes every ordered comparison false, so a test such as cell <= 0 lets it
    // through, and infinity passes any lower bound. Both need cases of their own.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The two oversized grids fail in different ways if the cells are counted in integers
    // unchecked: 1e9 / 0.5 is 2e9 columns, which times 8 rows overflows 32 bits, while 5 / 1e-30
    // doesn't fit an integer at all.
    struct Case
    {
        const char* name;
        Ogre::Vector3 at;
        float width, height, cell;
    } cases[] = {
        {"cell 0", base, 5, 4, 0},
        {"negative cell", base, 5, 4, -0.5f},
        {"cell not a number", base, 5, 4, nan},
        {"endless cell", base, 5, 4, inf},
        {"no width", base, 0, 4, 0.5f},
        {"no height", base, 5, 0, 0.5f},
        {"narrower than a cell", base, 0.4f, 4, 0.5f},
        {"negative width", base, -5, 4, 0.5f},
        {"width not a number", base, nan, 4, 0.5f},
        {"endless height", base, 5, inf, 0.5f},
        {"far too many cells", base, 1e9f, 4, 0.5f},
        {"a speck of a cell", base, 5, 4, 1e-30f},
        {"place not finite", Ogre::Vector3(nan, 0, 0), 5, 4, 0.5f},
    };
    // Kept alive through the refusals: the scene must still count exactly this one cloth
    // afterwards, which shows that no refused call left a physics cloth behind.
    ClothPtr before = CCloth::Create(base, 5, 4, 0.5f, "red_flag");
    ASSERT_TRUE(before);
    for (const Case& c : cases)
        EXPECT_FALSE(CCloth::Create(c.at, c.width, c.height, c.cell, "red_flag")) << c.name;
    EXPECT_EQ(1, Scene().GetClothCount());
    const std::string prefix = "nx.cloth.";
    // The number is read from the name, not assumed to be 0, because the count runs on through the
    // tests of one program. If refused calls used numbers, the next cloth would be further on than
    // first + 1.
    const unsigned first = unsigned(std::stoul(before->GetName().substr(prefix.size())));
    ClothPtr after = CCloth::Create(base, 5, 4, 0.5f, "red_flag");
    EXPECT_EQ(prefix + std::to_string(first + 1), after->GetName());
}

TEST_F(ClothTest, DedicatedServerHasNoCloth)
{
    // Create looks at the game when it is called, so setting the flag after SetUp is enough. The
    // arguments are ones that otherwise give a cloth, so only the flag can be the reason for the
    // refusal.
    game->dedicated = true;
    EXPECT_FALSE(CCloth::Create(base, 5, 4, 0.5f, "red_flag"));
    EXPECT_EQ(0, Scene().GetClothCount());
}

// Diagonals alternate like a chessboard, every triangle wound the same way.
TEST_F(ClothTest, IndexPattern)
{
    // Two by two cells give nine vertices, numbered y * 3 + x from the bottom row. Cells with even
    // x + y are cut from lower left to upper right, as 0-4 and 4-8, the others the opposite way,
    // as 2-4 and 4-6, so the four diagonals meet in vertex 4.
    ClothPtr cloth = CCloth::Create(base, 2, 2, 1, "blue_flag");
    ASSERT_TRUE(cloth);
    const std::vector<uint32_t> expected = {0, 3, 4, 0, 4, 1,   // cell (0, 0)
                                            1, 4, 2, 2, 4, 5,   // cell (1, 0)
                                            3, 6, 4, 4, 6, 7,   // cell (0, 1)
                                            4, 7, 8, 4, 8, 5};  // cell (1, 1)
    EXPECT_EQ(expected, cloth->GetIndices());
    Ogre::IndexData* data = cloth->GetMesh()->getSubMesh(0)->indexData;
    // Checked before the read-back, which takes four bytes an index and would run past the end of
    // a 16-bit buffer.
    ASSERT_EQ(Ogre::HardwareIndexBuffer::IT_32BIT, data->indexBuffer->getType());
    std::vector<uint32_t> drawn(data->indexCount);
    data->indexBuffer->readData(0, drawn.size() * 4, drawn.data());
    EXPECT_EQ(expected, drawn);
    // Every triangle faces -Z in the flat grid.
    const std::vector<Ogre::Vector3>& p = cloth->GetPositions();
    for (size_t t = 0; t < expected.size(); t += 3)
    {
        // For the first triangle, 0, 3, 4, the edges are (0, 1, 0) and (1, 1, 0), whose cross
        // product is (0, 0, -1).
        Ogre::Vector3 n = (p[expected[t + 1]] - p[expected[t]]).crossProduct(p[expected[t + 2]] - p[expected[t]]);
        EXPECT_LT(n.z, 0.0f) << "triangle " << t / 3;
    }
}

// Vertices row by row from the bottom, placed at the position, the texture mirrored across both
// axes; the drawn mesh holds the same data.
TEST_F(ClothTest, DrawnMeshMatchesTheGrid)
{
    ClothPtr cloth = CCloth::Create(base, 5, 4, 0.5f, "red_flag");
    ASSERT_TRUE(cloth);
    const std::string& name = cloth->GetName();
    ASSERT_EQ(0u, name.find("nx.cloth."));
    const std::vector<float> drawnPositions = Drawn(*cloth, 0), drawnNormals = Drawn(*cloth, 1),
                             drawnUv = Drawn(*cloth, 2);
    // Both bounds are inclusive, because 10 by 8 cells have 11 by 9 vertices. The last one is 8 *
    // 11 + 10 = 98.
    for (unsigned y = 0; y <= 8; ++y)
        for (unsigned x = 0; x <= 10; ++x)
        {
            const size_t i = y * 11 + x;
            // Multiples of 0.5 of this size are exact in a float, so the positions can be compared
            // without a tolerance.
            const Ogre::Vector3 expected = base + Ogre::Vector3(x * 0.5f, y * 0.5f, 0);
            EXPECT_EQ(expected, cloth->GetPositions()[i]);
            EXPECT_EQ(expected, Ogre::Vector3(&drawnPositions[i * 3]));
            // Vertex 0 gets (1, 1) and the opposite corner, vertex 98, gets (0, 0).
            EXPECT_EQ(Ogre::Vector2(1.0f - x / 10.0f, 1.0f - y / 8.0f), cloth->GetTexCoords()[i]);
            EXPECT_EQ(cloth->GetTexCoords()[i], Ogre::Vector2(&drawnUv[i * 2]));
            EXPECT_NEAR(1.0f, Ogre::Vector3(&drawnNormals[i * 3]).length(), 1e-5f);
            EXPECT_EQ(ToOgre(cloth->GetCloth()->GetPosition(int(i))), expected);
        }

    Ogre::SubMesh* sub = cloth->GetMesh()->getSubMesh(0);
    // With shared vertices the data would belong to the mesh and the sub-mesh's own vertexData,
    // used below and in Drawn, would be null.
    EXPECT_FALSE(sub->useSharedVertices);
    EXPECT_EQ(Ogre::RenderOperation::OT_TRIANGLE_LIST, sub->operationType);
    EXPECT_EQ("red_flag", sub->getMaterialName());
    const Ogre::VertexDeclaration* decl = sub->vertexData->vertexDeclaration;
    ASSERT_NE(nullptr, decl->findElementBySemantic(Ogre::VES_POSITION));
    EXPECT_EQ(0, decl->findElementBySemantic(Ogre::VES_POSITION)->getSource());
    EXPECT_EQ(1, decl->findElementBySemantic(Ogre::VES_NORMAL)->getSource());
    EXPECT_EQ(2, decl->findElementBySemantic(Ogre::VES_TEXTURE_COORDINATES)->getSource());
    const Ogre::VertexBufferBinding* bind = sub->vertexData->vertexBufferBinding;
    // Positions and normals are written again as the cloth moves, so their buffers are dynamic;
    // the texture coordinates stay as created and can be static.
    EXPECT_EQ(Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE, bind->getBuffer(0)->getUsage());
    EXPECT_EQ(Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE, bind->getBuffer(1)->getUsage());
    EXPECT_EQ(Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, bind->getBuffer(2)->getUsage());
    // The flat grid has no depth, so the box runs from (10, 3, 20) to (15, 7, 20).
    EXPECT_EQ(Ogre::AxisAlignedBox(base, base + Ogre::Vector3(5, 4, 0)), cloth->GetMesh()->getBounds());

    Ogre::Entity* entity = cloth->GetEntity();
    ASSERT_NE(nullptr, entity);
    EXPECT_EQ(name + ".ent", entity->getName());
    EXPECT_EQ(name, entity->getMesh()->getName());
    EXPECT_EQ("red_flag", entity->getSubEntity(0)->getMaterialName());
    EXPECT_EQ(sceneManager->getRootSceneNode(), cloth->GetSceneNode()->getParent());
    // The vertices already hold world positions. A node placed anywhere but the origin would add
    // its offset to them a second time.
    EXPECT_EQ(Ogre::Vector3::ZERO, cloth->GetSceneNode()->getPosition());
    EXPECT_EQ(entity->getParentSceneNode(), cloth->GetSceneNode());
    EXPECT_EQ(FLAG_BODY, cloth->GetCloth()->GetGroup());
}

// The banner's mesh, entity, node and physics cloth go with it.
TEST_F(ClothTest, DestructionLeavesNothing)
{
    ClothPtr cloth = CCloth::Create(base, 5, 4, 0.5f, "red_flag");
    ASSERT_TRUE(cloth);
    // A copy, since the name is still needed once the cloth that holds it is gone.
    const std::string name = cloth->GetName();
    // Counted while the cloth's node still hangs on the root, hence one less is expected after the
    // reset.
    const size_t children = sceneManager->getRootSceneNode()->numChildren();
    cloth.reset();
    EXPECT_FALSE(Ogre::MeshManager::getSingleton().resourceExists(name));
    EXPECT_FALSE(sceneManager->hasEntity(name + ".ent"));
    EXPECT_FALSE(sceneManager->hasSceneNode(name));
    EXPECT_EQ(children - 1, sceneManager->getRootSceneNode()->numChildren());
    EXPECT_EQ(0, Scene().GetClothCount());
}

// Move shifts every particle and the drawn mesh at once, pinned ones included.
TEST_F(ClothTest, MoveShiftsEveryParticle)
{
    ClothPtr cloth = CCloth::Create(base, 5, 4, 0.5f, "red_flag");
    // The pole's axis runs through the grid's first column, and the 9 attached particles match its
    // one vertex in each of the nine rows, y 3 to 7.
    ASSERT_EQ(9, cloth->GetCloth()->AttachToShape(Pole(base - Ogre::Vector3(0, 3, 0))));
    // Lets the cloth leave its flat shape first, so that Move has to shift what the simulation
    // made of it and not the grid it was created with.
    for (int i = 0; i < 20; ++i)
    {
        Step();
        cloth->Update();
    }
    const std::vector<phys::Vec3> before = Particles(*cloth);
    const std::vector<Ogre::Vector3> drawnBefore = cloth->GetPositions();
    Ogre::SceneNode* root = cloth->GetSceneNode()->getParentSceneNode();
    // Has the node work out its world bounds at the old place. Only then does the check after the
    // move show that they were renewed.
    root->_update(true, false);
    // No Step or Update follows before the checks, so Move itself must write particles, positions,
    // drawn buffer and bounds.
    cloth->Move(Ogre::Vector3(0, 0, 10));
    const std::vector<phys::Vec3> after = Particles(*cloth);
    const std::vector<float> drawn = Drawn(*cloth, 0);
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(before[i].x, after[i].x);
        EXPECT_EQ(before[i].y, after[i].y);
        EXPECT_FLOAT_EQ(before[i].z + 10, after[i].z);
        EXPECT_EQ(ToOgre(after[i]), cloth->GetPositions()[i]);
        EXPECT_EQ(cloth->GetPositions()[i], Ogre::Vector3(&drawn[i * 3]));
        EXPECT_EQ(drawnBefore[i] + Ogre::Vector3(0, 0, 10), cloth->GetPositions()[i]);
    }
    // Vertex 50 is row 4, column 6 (4 * 11 + 6), in the middle of the cloth.
    EXPECT_TRUE(cloth->GetMesh()->getBounds().contains(cloth->GetPositions()[50]));
    // The scene culls by the node's bounds: they follow the banner though the node never moves.
    root->_update(true, false);
    EXPECT_TRUE(cloth->GetSceneNode()->_getWorldAABB().contains(cloth->GetPositions()[50]));
    // The old place must lie outside, or bounds that merely grew to take in both places would pass
    // too.
    EXPECT_FALSE(cloth->GetSceneNode()->_getWorldAABB().contains(drawnBefore[50]));
}

// Awake, the refresh copies the simulated particles; asleep, the drawn shape stays as it was.
TEST_F(ClothTest, UpdateFollowsTheSimulationUntilAsleep)
{
    ClothPtr cloth = CCloth::Create(base, 5, 4, 0.5f, "red_flag");
    ASSERT_EQ(9, cloth->GetCloth()->AttachToShape(Pole(base - Ogre::Vector3(0, 3, 0))));
    // Wind across and upwards, to carry the free edge well away from where it started.
    cloth->GetCloth()->SetWindAcceleration(phys::Vec3(50, 50, 0));
    for (int i = 0; i < 40; ++i)
    {
        Step();
        cloth->Update();
    }
    const std::vector<phys::Vec3> particles = Particles(*cloth);
    const std::vector<float> drawn = Drawn(*cloth, 0), drawnNormals = Drawn(*cloth, 1);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        // Compared exactly, since the refresh copies the particles and computes nothing new for
        // the positions.
        EXPECT_EQ(ToOgre(particles[i]), cloth->GetPositions()[i]);
        EXPECT_EQ(cloth->GetPositions()[i], Ogre::Vector3(&drawn[i * 3]));
        EXPECT_NEAR(1.0f, Ogre::Vector3(&drawnNormals[i * 3]).length(), 1e-4f);
        EXPECT_TRUE(cloth->GetMesh()->getBounds().contains(cloth->GetPositions()[i]));
    }
    // Vertex 10 ends the bottom row, the full 5 units from the pole, and started at (15, 3, 20).
    EXPECT_NE(base + Ogre::Vector3(5, 0, 0), cloth->GetPositions()[10]) << "the free corner has moved";

    cloth->GetCloth()->PutToSleep();
    // Taken after the last refresh while awake; the wind is still set, so only sleep can keep the
    // shape unchanged through the next 40 steps.
    const std::vector<Ogre::Vector3> shape = cloth->GetPositions();
    for (int i = 0; i < 40; ++i)
    {
        Step();
        cloth->Update();
    }
    EXPECT_EQ(shape, cloth->GetPositions());
    const std::vector<float> still = Drawn(*cloth, 0);
    EXPECT_EQ(drawn, still);

    cloth->GetCloth()->WakeUp(0.4f);
    // A single step after waking has to show in the drawn shape again.
    Step();
    cloth->Update();
    EXPECT_NE(shape, cloth->GetPositions());
}
