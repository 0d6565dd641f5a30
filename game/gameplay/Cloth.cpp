// Cloth.cpp: the banner cloth - its grid, physics cloth and drawn manual mesh.
#include "gameplay/Cloth.h"

#include "app/Game.h"
#include "gameplay/Entity.h"
#include "gameplay/Physics.h"
#include "phys/Cloth.h"

#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubMesh.h>

#include <cmath>

namespace
{
// Program-wide: the number in "nx.cloth.<n>", counting on from game to game.
unsigned clothCounter = 0;

// The vertex buffers are filled by copying the vectors' memory as it stands. An Ogre built with
// double precision would have larger vectors, so the build must stop here instead of uploading
// misread data.
static_assert(sizeof(Ogre::Vector3) == 3 * sizeof(float), "vertex arrays are written as float triples");
static_assert(sizeof(Ogre::Vector2) == 2 * sizeof(float), "texture coordinates are written as float pairs");

// How the banner moves: thin, half-stiff against bending, in the flag body's group. Two solver
// passes and a little damping keep the cloth from sagging to half again its size under the
// arena's strong gravity.
const float clothThickness = 0.2f;
const float clothBendingStiffness = 0.5f;
const int clothSolverIterations = 2;
const float clothDamping = 0.02f;
}

// Only whole cells count and the rest of the length is dropped: a length of 10 with cells of 3
// gives 3.33, so 3 cells and a side of 9.
unsigned CCloth::CellsAlong(float length, float cell)
{
    // Written as a negated comparison so that a NaN cell size fails too, along with zero and
    // negative ones.
    if (!(cell > 0) || !std::isfinite(cell) || !std::isfinite(length))
        return 0;
    const float cells = length / cell;
    // The limit is tested as a float before the cast, since converting a huge float to int is
    // undefined. A ratio of 256.9 still gives 256 cells, while 257 is refused.
    if (!(cells >= 1) || cells >= float(maxCells + 1))
        return 0;
    return unsigned(int(cells));
}

boost::shared_ptr<CCloth> CCloth::Create(const Ogre::Vector3& position, float width, float height, float cell,
                                         const std::string& materialName)
{
    const unsigned columns = CellsAlong(width, cell), rows = CellsAlong(height, cell);
    if (columns == 0 || rows == 0 || !std::isfinite(position.x) || !std::isfinite(position.y) ||
        !std::isfinite(position.z))
        return boost::shared_ptr<CCloth>();
    CGame* game = CGame::getSingletonPtr();
    CPhysics* physics = CPhysics::getSingletonPtr();
    // The constructor uses the physics scene, the scene manager and the mesh made from them
    // without checking, so all of these must be known to exist before it runs.
    if ((game && game->dedicated) || !physics || !physics->GetScene() || !CEntity::GetSceneManager())
        return boost::shared_ptr<CCloth>();
    boost::shared_ptr<CCloth> made(new CCloth(position, columns, rows, cell, materialName));
    // The scene may return no physics cloth. The object is then dropped, and its destructor
    // removes the mesh, entity and node that the constructor has already made.
    if (!made->cloth)
        made.reset();
    return made;
}

CCloth::CCloth(const Ogre::Vector3& position, unsigned columns, unsigned rows, float cell,
               const std::string& material)
    : materialName(material), columns(columns), rows(rows), cellSize(cell)
{
    // Must come first: it sets the name, the counts, the positions and indices copied into the
    // description below, and the mesh that createEntity looks up by name.
    BuildGrid(position);

    // The physics cloth on the same grid, placed at the position.
    phys::ClothDesc desc;
    desc.globalPose.position = ToPhys(position);
    desc.points.reserve(positions.size());
    // The points are handed over relative to the position because globalPose already carries it;
    // world positions here would be offset twice.
    for (const Ogre::Vector3& p : positions)
        desc.points.push_back(ToPhys(p - position));
    desc.indices = indices;
    desc.thickness = clothThickness;
    desc.bendingStiffness = clothBendingStiffness;
    desc.bending = true;
    desc.solverIterations = clothSolverIterations;
    desc.damping = clothDamping;
    desc.group = FLAG_BODY;
    scene = CPhysics::getSingleton().GetScene();
    cloth = scene->CreateCloth(desc);
    // BuildGrid could only upload zero normals, as there was no physics cloth to ask. The real
    // ones are fetched now, since Update does nothing for a cloth that sleeps.
    if (cloth)
    {
        std::vector<phys::Vec3> n(static_cast<size_t>(vertexCount));
        cloth->GetNormals(n.data(), vertexCount);
        for (int i = 0; i < vertexCount; ++i)
            normals[size_t(i)] = ToOgre(n[size_t(i)]);
        WriteDrawnNormals();
    }

    sceneManager = CEntity::GetSceneManager();
    ogreEntity = sceneManager->createEntity(name + ".ent", name);
    ogreEntity->setMaterialName(materialName);
    // The vertices are in world space, so the node stays at the origin without rotation. Moving
    // the node as well would shift the banner twice.
    sceneNode = sceneManager->getRootSceneNode()->createChildSceneNode(name, Ogre::Vector3::ZERO,
                                                                       Ogre::Quaternion::IDENTITY);
    sceneNode->attachObject(ogreEntity);
}

CCloth::~CCloth()
{
    Ogre::SceneManager* current = CEntity::GetSceneManager();
    // The node and entity belong to the scene manager that made them. If another one is current,
    // or none, the pointers are only dropped and not used.
    if (current && current == sceneManager)
    {
        if (sceneNode)
        {
            sceneNode->detachAllObjects();
            current->getRootSceneNode()->removeAndDestroyChild(name);
        }
        if (ogreEntity)
            current->destroyEntity(ogreEntity);
    }
    sceneNode = nullptr;
    ogreEntity = nullptr;
    // The mesh manager holds its own reference to the manual mesh, so resetting the pointer alone
    // would leave the mesh registered under its name.
    if (mesh && Ogre::MeshManager::getSingletonPtr())
        Ogre::MeshManager::getSingleton().remove(mesh);
    mesh.reset();
    CPhysics* physics = CPhysics::getSingletonPtr();
    // The cloth is released only while the scene that made it is still the physics scene;
    // otherwise the stored scene pointer is not touched.
    if (cloth && physics && physics->GetScene() == scene)
        scene->ReleaseCloth(cloth);
    cloth = nullptr;
}

void CCloth::BuildGrid(const Ogre::Vector3& position)
{
    // A row has one more vertex than it has cells. A grid of 2 by 1 cells has w = 3, so 6
    // vertices, 4 triangles and 12 indices.
    const unsigned w = columns + 1;
    const unsigned triangles = columns * rows * 2;
    vertexCount = int(w * (rows + 1));
    indexCount = int(triangles * 3);
    name = "nx.cloth." + std::to_string(clothCounter++);

    // Cells row by row from the bottom; the diagonal alternates like a chessboard.
    indices.clear();
    indices.reserve(size_t(indexCount));
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < columns; ++x)
        {
            // The cell's corners are a lower left, b above it, c upper right and e lower right.
            // With 2 columns, cell (1, 0) has a = 1, b = 4, c = 5 and e = 2; its sum is odd,
            // giving triangles 1 4 2 and 2 4 5. Both patterns wind clockwise seen from +Z, and
            // must keep doing so for all faces to point the same way.
            const uint32_t a = y * w + x, b = a + w, c = b + 1, e = a + 1;
            if ((x + y) % 2 == 0)
                indices.insert(indices.end(), {a, b, c, a, c, e});
            else
                indices.insert(indices.end(), {a, b, e, e, b, c});
        }
    positions.clear();
    texCoords.clear();
    positions.reserve(size_t(vertexCount));
    texCoords.reserve(size_t(vertexCount));
    for (unsigned y = 0; y <= rows; ++y)
        for (unsigned x = 0; x <= columns; ++x)
        {
            positions.push_back(position + Ogre::Vector3(x * cellSize, y * cellSize, 0));
            // Both coordinates run backwards: the first vertex, at the lower left, gets (1, 1) and
            // the last one (0, 0).
            texCoords.push_back(Ogre::Vector2(1.0f - float(x) / columns, 1.0f - float(y) / rows));
        }
    normals.assign(size_t(vertexCount), Ogre::Vector3::ZERO);

    mesh = Ogre::MeshManager::getSingleton().createManual(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    Ogre::SubMesh* sub = mesh->createSubMesh();
    sub->useSharedVertices = false;
    sub->operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    // The submesh takes ownership of this vertex data and deletes it with itself.
    Ogre::VertexData* data = new Ogre::VertexData();
    sub->vertexData = data;
    data->vertexStart = 0;
    data->vertexCount = size_t(vertexCount);
    Ogre::VertexDeclaration* decl = data->vertexDeclaration;
    // Each element has its own buffer, so positions and normals can be rewritten as the cloth
    // moves while the texture coordinates stay static.
    decl->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    decl->addElement(1, 0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    decl->addElement(2, 0, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES);
    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    Ogre::VertexBufferBinding* bind = data->vertexBufferBinding;
    bind->setBinding(0, buffers.createVertexBuffer(3 * sizeof(float), size_t(vertexCount),
                                                   Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE));
    bind->setBinding(1, buffers.createVertexBuffer(3 * sizeof(float), size_t(vertexCount),
                                                   Ogre::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY_DISCARDABLE));
    Ogre::HardwareVertexBufferSharedPtr uv =
        buffers.createVertexBuffer(2 * sizeof(float), size_t(vertexCount), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    bind->setBinding(2, uv);
    uv->writeData(0, uv->getSizeInBytes(), texCoords.data(), true);
    WriteDrawnPositions();
    WriteDrawnNormals();

    // At the largest size the grid has 257 x 257 = 66049 vertices, more than 16-bit indices can
    // address.
    Ogre::HardwareIndexBufferSharedPtr ib = buffers.createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_32BIT, size_t(indexCount), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    ib->writeData(0, ib->getSizeInBytes(), indices.data(), true);
    sub->indexData->indexBuffer = ib;
    sub->indexData->indexStart = 0;
    sub->indexData->indexCount = size_t(indexCount);
    sub->setMaterialName(materialName);
    // The scene node doesn't exist yet at this point, so only the mesh's own bounds are set.
    UpdateBounds();
    mesh->load();
}

void CCloth::WriteDrawnPositions()
{
    const Ogre::HardwareVertexBufferSharedPtr& vb = mesh->getSubMesh(0)->vertexData->vertexBufferBinding->getBuffer(0);
    // The last argument discards the old contents, which is allowed because the whole buffer is
    // rewritten each time.
    vb->writeData(0, size_t(vertexCount) * 3 * sizeof(float), positions.data(), true);
}

void CCloth::WriteDrawnNormals()
{
    const Ogre::HardwareVertexBufferSharedPtr& vb = mesh->getSubMesh(0)->vertexData->vertexBufferBinding->getBuffer(1);
    vb->writeData(0, size_t(vertexCount) * 3 * sizeof(float), normals.data(), true);
}

// The drawn mesh moves with the cloth, so its bounds follow the positions; stale bounds would have
// the camera cull a banner carried away from where it was made.
void CCloth::UpdateBounds()
{
    Ogre::AxisAlignedBox box;
    for (int i = 0; i < vertexCount; ++i)
        box.merge(positions[size_t(i)]);
    mesh->_setBounds(box, false);
    mesh->_setBoundingSphereRadius(box.isFinite() ? box.getHalfSize().length() : 0.0f);
    // The node never moves, so the scene would keep its first bounds and cull the banner where it
    // once was: it is told the bounds changed.
    if (sceneNode)
        sceneNode->needUpdate();
}

void CCloth::Update()
{
    if (!cloth || cloth->IsSleeping())
        return;
    // Never more than the drawn mesh holds.
    const int count = std::min(vertexCount, cloth->GetParticleCount());
    // One buffer serves twice: its positions are converted and stored before the normals overwrite
    // it.
    std::vector<phys::Vec3> buffer(static_cast<size_t>(count));
    cloth->GetPositions(buffer.data(), count);
    for (int i = 0; i < count; ++i)
        positions[size_t(i)] = ToOgre(buffer[size_t(i)]);
    cloth->GetNormals(buffer.data(), count);
    for (int i = 0; i < count; ++i)
        normals[size_t(i)] = ToOgre(buffer[size_t(i)]);
    WriteDrawnPositions();
    WriteDrawnNormals();
    UpdateBounds();
}

void CCloth::Move(const Ogre::Vector3& offset)
{
    // A NaN added to the positions would stay in them and spread to the cloth and the bounds.
    if (offset.isNaN())
        return;
    std::vector<phys::Vec3> moved(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
    {
        // The shift starts from the positions stored by the last Update, not from the cloth's
        // present ones, so any movement simulated since then is overwritten by SetPositions.
        positions[size_t(i)] += offset;
        moved[size_t(i)] = ToPhys(positions[size_t(i)]);
    }
    if (cloth)
        cloth->SetPositions(moved.data(), vertexCount);
    // Written here at once because Update skips a sleeping cloth. The normals are left alone, as a
    // plain shift doesn't turn them.
    WriteDrawnPositions();
    UpdateBounds();
}
