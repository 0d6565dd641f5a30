// Headless set-up for gameplay tests.
#include "GameplayTestSupport.h"

#include "gameplay/Entity.h"
#include "gameplay/GameMode.h"
#include "network/Network.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSubMesh.h>

// Builds box meshes in memory and sets up the engine and game that gameplay tests run in. SetUp
// makes the log, root and buffer manager before the game that relies on them, and TearDown
// releases them in the opposite order. Step then moves a fake millisecond clock and runs a real
// frame, so game time passes only when a test asks for it. MakeBall and AddFloor put bodies
// straight into the physics scene.
Ogre::MeshPtr MakeBoxMesh(const std::string& name, const Ogre::Vector3& lo, const Ogre::Vector3& hi, bool wide,
                          bool shared)
{
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, "General");
    Ogre::VertexData* data = new Ogre::VertexData();
    data->vertexCount = 8;
    // Position at byte 0 and normal at byte 12, three floats each, give the 24-byte vertex used
    // for the buffer below.
    data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    data->vertexDeclaration->addElement(0, 12, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    Ogre::HardwareVertexBufferSharedPtr vb = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        24, 8, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    float vertices[8 * 6];
    for (int i = 0; i < 8; ++i)
    {
        float* v = vertices + i * 6;
        // The bits of the corner number choose the side: bit 0 for x, bit 1 for y, bit 2 for z.
        // Corner 5 is binary 101, so it lies at hi.x, lo.y, hi.z.
        v[0] = i & 1 ? hi.x : lo.x;
        v[1] = i & 2 ? hi.y : lo.y;
        v[2] = i & 4 ? hi.z : lo.z;
        v[3] = v[4] = v[5] = 0.0f;
    }
    vb->writeData(0, sizeof(vertices), vertices);
    data->vertexBufferBinding->setBinding(0, vb);
    // Corners run counter-clockwise seen from outside, in the order -x, +x, -y, +y, -z, +z;
    // changing the order within a face can turn it inside out.
    const unsigned faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    std::vector<unsigned> indices;
    // Each quad becomes two triangles sharing its first diagonal: 0, 4, 6, 2 gives 0 4 6 and 0 6
    // 2, and six faces give 36 indices.
    for (const auto& f : faces)
        for (unsigned k : {f[0], f[1], f[2], f[0], f[2], f[3]})
            indices.push_back(k);
    auto addSubMesh = [&](const std::vector<unsigned>& list) {
        Ogre::SubMesh* sub = mesh->createSubMesh();
        sub->useSharedVertices = shared;
        if (!shared)
        {
            // Each sub-mesh frees its own vertex data, so it gets a clone and not the common
            // pointer.
            sub->vertexData = data->clone();
        }
        sub->indexData->indexCount = list.size();
        Ogre::HardwareIndexBufferSharedPtr ib = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
            wide ? Ogre::HardwareIndexBuffer::IT_32BIT : Ogre::HardwareIndexBuffer::IT_16BIT, list.size(),
            Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        if (wide)
        {
            std::vector<uint32_t> w(list.begin(), list.end());
            ib->writeData(0, w.size() * 4, w.data());
        }
        else
        {
            std::vector<uint16_t> n(list.begin(), list.end());
            ib->writeData(0, n.size() * 2, n.data());
        }
        sub->indexData->indexBuffer = ib;
    };
    if (shared)
    {
        // The mesh takes ownership here, which is why only the other branch deletes the data.
        mesh->sharedVertexData = data;
        // The first 30 indices are five faces; the last 6, the +z face, form the second sub-mesh.
        addSubMesh(std::vector<unsigned>(indices.begin(), indices.begin() + 30));
        addSubMesh(std::vector<unsigned>(indices.begin() + 30, indices.end()));
    }
    else
    {
        addSubMesh(indices);
        delete data;
    }
    // Ogre does not work out bounds for a mesh filled by hand, so they are set here.
    mesh->_setBounds(Ogre::AxisAlignedBox(lo, hi));
    mesh->_setBoundingSphereRadius((hi - lo).length() / 2);
    mesh->load();
    return mesh;
}

namespace
{
// The application object with nothing to draw.
class FrameGame : public CGame
{
public:
    void RenderFrame() override {}
};
}

void GameplayTest::SetUp()
{
    logManager.reset(new Ogre::LogManager());
    // The last argument suppresses the log file, so a run writes nothing to disk.
    logManager->createLog("gameplay-test.log", true, false, true);
    root.reset(new Ogre::Root("", "", ""));
    // A render system would normally supply the buffer manager; without one, creating vertex or
    // index buffers needs this.
    buffers.reset(new Ogre::DefaultHardwareBufferManager());
    Ogre::MaterialManager::getSingleton().initialise();
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists("Blocks"))
        groups.createResourceGroup("Blocks");
    sceneManager = root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "MainScene");
    game.reset(new FrameGame());
    game->sceneManager = sceneManager;
    game->physics.reset(new CPhysics());
    game->world.reset(new CWorld());
    game->network.reset(new CNetwork());
    // The game reads the fixture's counter through this pointer, so the fixture must outlive the
    // game.
    game->SetClockSource([this] { return now; });
    game->dedicated = true;
    game->Frame();   // the clock's first reading: no step
    game->dedicated = false;
}

void GameplayTest::TearDown()
{
    // The game goes first because it holds a scene manager that the root owns.
    game.reset();
    root.reset();
    buffers.reset();
    logManager.reset();
}

void GameplayTest::Step(float dt)
{
    // Zero or negative time leaves the clock alone and runs no frame.
    if (dt <= 0)
    {
        game->physics->Simulate(0);
        return;
    }
    // The frame runs as the dedicated server's: these games have no interface to update.
    now += static_cast<unsigned long>(dt * 1000.0f + 0.5f);
    // Saved and put back, so a test that set the flag itself keeps its value.
    const bool dedicated = game->dedicated;
    game->dedicated = true;
    game->Frame();
    game->dedicated = dedicated;
}

phys::Actor* GameplayTest::MakeBall(const phys::Vec3& at, int group, bool gravity)
{
    phys::ActorDesc d;
    d.shape.type = phys::SHAPE_SPHERE;
    d.shape.radius = 0.5f;
    d.density = 1;
    d.gravity = gravity;
    d.group = group;
    d.pose.position = at;
    return Scene().CreateActor(d);
}

phys::Actor* GameplayTest::AddFloor()
{
    phys::ActorDesc floor;
    floor.shape.type = phys::SHAPE_BOX;
    floor.shape.halfExtents = phys::Vec3(500, 1, 500);
    // Half a height of 1 around a centre at y = -1 puts the top at 0.
    floor.pose.position = phys::Vec3(0, -1, 0);
    floor.group = WORLD;
    return Scene().CreateActor(floor);
}
