// WorldGeometry.cpp: the arena - floor, walls and border strip as quads - and its two static colliders.
#include "world/World.h"

#include "app/SceneDeleters.h"
#include "gameplay/Entity.h"
#include "gameplay/Physics.h"
#include "world/WorldServices.h"

#include <OgreEntity.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreRenderQueue.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreStaticGeometry.h>

#include <cmath>
#include <memory>

namespace
{
// How high the invisible wall tops reach above the walls.
const float wallTopsHeight = 100.0f;
// One texture repeat per this many world units on arena quads.
const float quadTextureRepeat = 10.0f;
const char* const staticGeometryName = "World";

// Counter of the "World-" meshes; one per process, never reset, so names stay unique across rebuilds.
unsigned int worldQuadCounter = 0;

// The wall pattern: for k = 1..4, two triangles between the lower ring (0..3) and the upper ring (4..7).
void AppendWallTriangles(std::vector<uint32_t>& indices)
{
    // k = 1 gives 0, 4, 5 and 0, 5, 1. At k = 4 next wraps to 0, giving 3, 7, 4 and 3, 4, 0, which
    // closes the ring.
    for (uint32_t k = 1; k <= 4; ++k)
    {
        const uint32_t lower = k - 1;
        const uint32_t next = k % 4;
        indices.insert(indices.end(), {lower, k + 3, next + 4, lower, next + 4, next});
    }
}
}

// Drawing and collision are built separately: a dedicated server skips the quads but still gets
// the colliders. DestroyWorld has to run before another build, because the actor pointers are
// overwritten here.
void CWorld::BuildWorldGeometry()
{
    const float s = squareSize;
    const float h = wallHeight;
    const float W = width * s;
    const float H = height * s;
    // Grid x runs along world x and grid y along world z. The corners go round the floor in ring
    // order, which the collider indices rely on.
    const Ogre::Vector3 p[4] = {Ogre::Vector3(0, 0, 0), Ogre::Vector3(0, 0, H), Ogre::Vector3(W, 0, H),
                                Ogre::Vector3(W, 0, 0)};
    const Ogre::Vector3 up(0, h, 0);

    if (!WorldServices::Get().IsDedicated() && WorldServices::Get().GetSceneManager())
    {
        // The arena is cut into pieces of chunkSize squares, the last one possibly shorter: a
        // width of 20 with chunks of 8 would give ceil(2.5) = 3 pieces, of 8, 8 and 4 squares.
        const int c = chunkSize;
        const int nx = static_cast<int>(std::ceil(static_cast<float>(width) / c));
        const int nz = static_cast<int>(std::ceil(static_cast<float>(height) / c));
        auto quad = [this](const Ogre::Vector3& origin, const Ogre::Vector3& edge1, const Ogre::Vector3& edge2,
                           const char* material, bool flip) {
            WORLD_QUAD q;
            q.origin = origin;
            q.edge1 = edge1;
            q.edge2 = edge2;
            q.material = material;
            q.flip = flip;
            AddWorldQuad(q);
        };
        for (int i = 0; i < nx; ++i)
        {
            const int cw = std::min(c, width - i * c);
            for (int j = 0; j < nz; ++j)
            {
                const int ch = std::min(c, height - j * c);
                // AddWorldQuad takes the normal as edge2 cross edge1. Here +z cross +x points up,
                // so the floor needs no flip.
                quad(Ogre::Vector3(i * c * s, 0, j * c * s), Ogre::Vector3(cw * s, 0, 0), Ogre::Vector3(0, 0, ch * s),
                     "World/Floor", false);
            }
        }
        // The border strip lies outside the arena at the height of the wall tops, borderWidth
        // wide.
        const float b = borderWidth;
        for (int i = 0; i < nx; ++i)
        {
            const float x0 = i * c * s;
            const Ogre::Vector3 e(std::min(c, width - i * c) * s, 0, 0);
            // The flip is chosen per side so that walls face into the arena and the strip faces
            // up. Here -y cross +x gives +z, which is inward from z = 0; the wall at z = H has the
            // same edges and so needs the flip.
            quad(Ogre::Vector3(x0, h, 0), e, Ogre::Vector3(0, -h, 0), "World/Walls", false);
            quad(Ogre::Vector3(x0, h, 0), e, Ogre::Vector3(0, 0, -b), "World/Border", true);
            quad(Ogre::Vector3(x0, h, H), e, Ogre::Vector3(0, -h, 0), "World/Walls", true);
            quad(Ogre::Vector3(x0, h, H), e, Ogre::Vector3(0, 0, b), "World/Border", false);
        }
        for (int j = 0; j < nz; ++j)
        {
            const float z0 = j * c * s;
            const Ogre::Vector3 e(0, 0, std::min(c, height - j * c) * s);
            quad(Ogre::Vector3(0, h, z0), e, Ogre::Vector3(0, -h, 0), "World/Walls", true);
            quad(Ogre::Vector3(0, h, z0), e, Ogre::Vector3(-b, 0, 0), "World/Border", false);
            quad(Ogre::Vector3(W, h, z0), e, Ogre::Vector3(0, -h, 0), "World/Walls", false);
            quad(Ogre::Vector3(W, h, z0), e, Ogre::Vector3(b, 0, 0), "World/Border", true);
        }
        quad(Ogre::Vector3(0, h, 0), Ogre::Vector3(-b, 0, 0), Ogre::Vector3(0, 0, -b), "World/Border", false);
        quad(Ogre::Vector3(W, h, 0), Ogre::Vector3(b, 0, 0), Ogre::Vector3(0, 0, -b), "World/Border", true);
        quad(Ogre::Vector3(W, h, H), Ogre::Vector3(b, 0, 0), Ogre::Vector3(0, 0, b), "World/Border", false);
        quad(Ogre::Vector3(0, h, H), Ogre::Vector3(-b, 0, 0), Ogre::Vector3(0, 0, b), "World/Border", true);
    }

    CPhysics* physics = CPhysics::getSingletonPtr();
    phys::Scene* scene = physics ? physics->GetScene() : nullptr;
    if (!scene)
        return;
    auto makeActor = [this, scene](const std::vector<phys::Vec3>& points, const std::vector<uint32_t>& indices,
                                   int group) -> phys::Actor* {
        phys::TriangleMesh* mesh = scene->CookTriangleMesh(points, indices);
        // A failed cook gives a null actor, which ReleasePhysics skips; the other collider is
        // still attempted.
        if (!mesh)
            return nullptr;
        // Recorded before the actor is made, so ReleasePhysics frees the mesh even when no actor
        // comes of it.
        physicsMeshes.push_back(mesh);
        phys::ActorDesc desc;
        desc.shape.type = phys::SHAPE_TRIANGLE_MESH;
        desc.shape.mesh = mesh;
        desc.group = group;
        return scene->CreateActor(desc);
    };

    // Points 0 to 3 are the floor corners and 4 to 7 the same corners at wall height, the layout
    // AppendWallTriangles expects.
    std::vector<phys::Vec3> points;
    for (const Ogre::Vector3& corner : p)
        points.push_back(ToPhys(corner));
    for (const Ogre::Vector3& corner : p)
        points.push_back(ToPhys(corner + up));
    std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
    AppendWallTriangles(indices);
    wallsActor = makeActor(points, indices, WORLD);

    // The invisible walls continue from the wall tops: a wallHeight of 20 would make them span 20
    // to 120. They get no floor or ceiling triangles, and a group of their own, NO_WALK.
    std::vector<phys::Vec3> topPoints;
    for (const Ogre::Vector3& corner : p)
        topPoints.push_back(ToPhys(corner + up));
    for (const Ogre::Vector3& corner : p)
        topPoints.push_back(ToPhys(corner + up + Ogre::Vector3(0, wallTopsHeight, 0)));
    std::vector<uint32_t> topIndices;
    AppendWallTriangles(topIndices);
    wallTopsActor = makeActor(topPoints, topIndices, NO_WALK);
}

void CWorld::AddWorldQuad(const WORLD_QUAD& q)
{
    Ogre::SceneManager* scene = WorldServices::Get().GetSceneManager();
    if (!scene)
        return;
    const std::string& group = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
    // An edge of 80 units gives 8 repeats, so the texture scale does not depend on the quad's
    // size.
    const float uLen = q.edge1.length() / quadTextureRepeat;
    const float vLen = q.edge2.length() / quadTextureRepeat;
    Ogre::Vector3 normal = q.edge2.crossProduct(q.edge1).normalisedCopy();
    if (q.flip)
        normal = -normal;

    // The arena's materials live in the themes' group, which is not searched from the default one.
    const Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(q.material);
    std::unique_ptr<Ogre::ManualObject> temp(new Ogre::ManualObject("World"));
    temp->begin(q.material, Ogre::RenderOperation::OT_TRIANGLE_LIST, material ? material->getGroup() : group);
    const Ogre::Vector3 corners[4] = {q.origin, q.origin + q.edge2, q.origin + q.edge1 + q.edge2, q.origin + q.edge1};
    const Ogre::Vector2 uv0[4] = {Ogre::Vector2(0, 0), Ogre::Vector2(0, vLen), Ogre::Vector2(uLen, vLen),
                                  Ogre::Vector2(uLen, 0)};
    // The second set spans the quad once, whatever its size.
    const Ogre::Vector2 uv1[4] = {Ogre::Vector2(0, 0), Ogre::Vector2(0, 1), Ogre::Vector2(1, 1), Ogre::Vector2(1, 0)};
    for (int v = 0; v < 4; ++v)
    {
        // A call to position() starts a new vertex, so it comes first; the two textureCoord calls
        // fill sets 0 and 1.
        temp->position(corners[v]);
        temp->normal(normal);
        temp->textureCoord(uv0[v]);
        temp->textureCoord(uv1[v]);
    }
    // The winding is reversed together with the normal, so the front face stays the side the
    // normal points to.
    if (q.flip)
        temp->quad(3, 2, 1, 0);
    else
        temp->quad(0, 1, 2, 3);
    temp->end();

    const std::string name = "World-" + std::to_string(++worldQuadCounter);
    // The mesh gets its own copy of the data, so the ManualObject can go right after.
    Ogre::MeshPtr mesh = temp->convertToMesh(name, group);
    temp.reset();

    Ogre::Entity* entity = scene->createEntity(name, name);
    entity->setCastShadows(true);
    // Two groups below the default, like the static geometry, so the arena is drawn before objects
    // in the default group.
    entity->setRenderQueueGroup(scene->getRenderQueue()->getDefaultQueueGroup() - 2);
    entity->setVisibilityFlags(3);
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(entity);
    worldMeshes.push_back(mesh);
    worldEntities.push_back(entity);
    worldNodes.push_back(node);
}

void CWorld::DestroyStaticGeometry()
{
    Ogre::SceneManager* scene = WorldServices::Get().GetSceneManager();
    // Emptied but not destroyed: BuildStaticGeometry finds it by name and refills it.
    if (scene && scene->hasStaticGeometry(staticGeometryName))
        scene->getStaticGeometry(staticGeometryName)->reset();
}

void CWorld::DestroyWorld()
{
    // The block nodes leave the scene together first, so each block then goes in constant time.
    std::vector<Ogre::SceneNode*> blockNodes;
    blockNodes.reserve(entities.size());
    for (const boost::shared_ptr<CEntity>& entity : entities)
        if (Ogre::SceneNode* node = entity->GetSceneNode())
            blockNodes.push_back(node);
    DetachSceneNodes(blockNodes);
    entities.clear();
    // A block that needs updates is held by both lists, so both must be cleared to let it go.
    updatedEntities.clear();
    Ogre::SceneManager* scene = WorldServices::Get().GetSceneManager();
    // The order matters from here: entities leave their nodes before the nodes go, and are
    // destroyed before the meshes they use.
    for (Ogre::SceneNode* node : worldNodes)
    {
        node->detachAllObjects();
        if (scene)
            DestroySceneNode(scene, node);
    }
    if (scene)
        for (Ogre::Entity* entity : worldEntities)
            scene->destroyEntity(entity);
    for (const Ogre::MeshPtr& mesh : worldMeshes)
        Ogre::MeshManager::getSingleton().remove(mesh);
    worldMeshes.clear();
    worldEntities.clear();
    worldNodes.clear();
    ReleasePhysics();
}

void CWorld::ReleasePhysics()
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    phys::Scene* scene = physics ? physics->GetScene() : nullptr;
    // Actors go before the meshes their shapes refer to. With no physics scene there is nothing to
    // release through, and the pointers are just forgotten.
    if (scene)
    {
        if (wallsActor)
            scene->ReleaseActor(wallsActor);
        if (wallTopsActor)
            scene->ReleaseActor(wallTopsActor);
        for (phys::TriangleMesh* mesh : physicsMeshes)
            scene->ReleaseTriangleMesh(mesh);
    }
    // Cleared so that a second call does not release them again.
    wallsActor = nullptr;
    wallTopsActor = nullptr;
    physicsMeshes.clear();
}
