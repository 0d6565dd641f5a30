// Block.cpp: map blocks, their colliders and the block-entity factory.
#include "gameplay/Block.h"

#include "gameplay/ItemSpawn.h"
#include "gameplay/JumpPad.h"
#include "gameplay/Portal.h"
#include "world/MaterialUtilities.h"
#include "world/World.h"

#include <OgreEntity.h>
#include <OgreMeshManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>

namespace
{
float SquareSize()
{
    // Blocks can be built without a world; squares then measure 10 units.
    CWorld* world = CWorld::getSingletonPtr();
    return world ? world->GetSquareSize() : 10.0f;
}
}

Ogre::Quaternion BlockRotation(int rotation)
{
    // 0 and values out of range mean no turn; 1, 2 and 3 give 90, 180 and 270 degrees about the
    // vertical axis.
    if (rotation < 1 || rotation > 3)
        return Ogre::Quaternion::IDENTITY;
    return Ogre::Quaternion(Ogre::Degree(90.0f * rotation), Ogre::Vector3::UNIT_Y);
}

CBlock::CBlock(const std::string& meshName, const BLOCK_TYPE& type, const Ogre::Vector3& position, int rot,
               bool cloneMaterials, bool trianglePiece, int triangleRotation)
    : CEntity("CBlock"), rotation(rot)
{
    if (trianglePiece && type.HasFlag(BLOCK_TEXTURE))
    {
        // The turn still missing after the triangle's own rotation, brought into 0 to 3 because %
        // can be negative in C++. Rotation 0 with triangleRotation 3 gives -3, then 1, so
        // triangle-1.mesh is used.
        int k = ((rotation - triangleRotation) % 4 + 4) % 4;
        CreateOgreEntity("triangle-" + std::to_string(k) + ".mesh", cloneMaterials, false);
        if (ogreEntity)
            CMaterialUtilities::ApplyBlockMaterial(meshName, ogreEntity);
        // From here on the block is turned by the triangle's rotation, and the chosen mesh
        // supplies the rest. Position and orientation below depend on this value.
        rotation = triangleRotation;
    }
    else if (!meshName.empty())
    {
        std::string mesh = meshName;
        // Quarter turns (90 and 270 degrees) use separate meshes for the two team spawns.
        if (rotation == 1 || rotation == 3)
        {
            if (mesh == "player_spawn_blue.mesh")
                mesh = "player_spawn_blue_vertical.mesh";
            else if (mesh == "player_spawn_red.mesh")
                mesh = "player_spawn_red_vertical.mesh";
        }
        CreateOgreEntity(mesh, cloneMaterials, true);
    }

    CPhysics* physics = CPhysics::getSingletonPtr();
    if (meshName == "nowalk.mesh")
    {
        notBaked = true;
        if (physics)
        {
            // A column over the whole square, from its corner up to 100 units.
            phys::ActorDesc desc;
            desc.shape.type = phys::SHAPE_BOX;
            // Half extents and centre are equal, so the box spans 0 to 10 in x and z and 0 to 100
            // in y. The numbers are fixed and do not follow SquareSize().
            desc.shape.halfExtents = phys::Vec3(5, 50, 5);
            desc.shape.local.position = phys::Vec3(5, 50, 5);
            desc.group = NO_WALK;
            SetActor(physics->GetScene()->CreateActor(desc));
        }
    }
    else if (meshName == "dmspawn.mesh")
        notBaked = true;
    else if (type.shape != BLOCK_SHAPE_NONE)
    {
        CookTriangleMeshShape();
        if (type.HasFlag(BLOCK_WALK_THROUGH))
            SetGroup(WALK_THROUGH);
    }

    if (ogreEntity)
    {
        ogreEntity->setVisibilityFlags(3);
        ogreEntity->setCastShadows(!type.HasFlag(BLOCK_TEXTURE));
        Ogre::SceneManager* sceneManager = GetSceneManager();
        // OGRE draws lower queue groups first, so blocks come two groups ahead of objects in the
        // default queue.
        if (sceneManager)
            ogreEntity->setRenderQueueGroup(sceneManager->getRenderQueue()->getDefaultQueueGroup() - 2);
    }
    // Inside the constructor this is CBlock's own version, even while a derived block is being
    // built. It reads `rotation`, which must be final by now.
    SetPosition(position);
    if (rotation >= 1 && rotation <= 3)
        SetOrientation(BlockRotation(rotation));
}

CBlock::~CBlock()
{
    if (uniqueMesh)
    {
        if (ogreEntity && GetSceneManager())
        {
            // The entity uses the mesh and therefore goes first. Clearing the pointer keeps the
            // base destructor from touching a destroyed entity.
            GetSceneManager()->destroyEntity(ogreEntity);
            ogreEntity = nullptr;
        }
        Ogre::MeshManager::getSingleton().remove(uniqueMesh);
    }
}

void CBlock::SetPosition(const Ogre::Vector3& position)
{
    const float s = SquareSize();
    // Turning happens about the block's corner and would swing it out of its square, so each
    // rotation has an offset that brings it back. At 90 degrees a mesh covering 0 to 10 in x and z
    // lands on -10 to 0 in z, and adding (0, 0, 10) corrects this.
    static const Ogre::Vector3 corners[4] = {Ogre::Vector3(0, 0, 0), Ogre::Vector3(0, 0, 1), Ogre::Vector3(1, 0, 1),
                                             Ogre::Vector3(1, 0, 0)};
    Ogre::Vector3 offset = rotation >= 0 && rotation <= 3 ? corners[rotation] * s : Ogre::Vector3::ZERO;
    CEntity::SetPosition(position + offset);
}

void CBlock::MakeMeshUnique()
{
    // Only the first call clones; later calls keep the existing copy and whatever was changed in
    // it.
    if (!uniqueMesh)
        CloneMesh();
}

void CBlock::CloneMesh()
{
    Ogre::SceneManager* sceneManager = GetSceneManager();
    if (!ogreEntity || !sceneManager)
        return;
    // The new entity takes over this name. Entity names are unique within a scene manager, so the
    // old entity has to be destroyed before the new one is created.
    const std::string name = ogreEntity->getName();
    uniqueMesh = ogreEntity->getMesh()->clone(name);
    // A new entity starts with the materials stored in the mesh, so those set on this block are
    // saved and put back, as are queue, flags and parent node.
    std::vector<std::string> materials;
    for (unsigned i = 0; i < ogreEntity->getNumSubEntities(); ++i)
        materials.push_back(ogreEntity->getSubEntity(i)->getMaterialName());
    const Ogre::uint8 queue = ogreEntity->getRenderQueueGroup();
    const Ogre::uint32 flags = ogreEntity->getVisibilityFlags();
    Ogre::SceneNode* parent = ogreEntity->getParentSceneNode();
    sceneManager->destroyEntity(ogreEntity);
    ogreEntity = sceneManager->createEntity(name, uniqueMesh);
    ogreEntity->setRenderQueueGroup(queue);
    ogreEntity->setVisibilityFlags(flags);
    for (unsigned i = 0; i < ogreEntity->getNumSubEntities() && i < materials.size(); ++i)
        ogreEntity->getSubEntity(i)->setMaterialName(materials[i]);
    // An entity without a node is not part of the scene and would not be drawn.
    if (parent)
        parent->attachObject(ogreEntity);
}

std::vector<CBlock*> CBlock::CreateBorderBlocks(unsigned pieceMask, const std::string& meshName1,
                                                const std::string& meshName2, const std::string& meshName3,
                                                const Ogre::Vector3& position, bool trianglePiece,
                                                int triangleRotation)
{
    BLOCK_TYPE border;
    border.SetFlag(BLOCK_TEXTURE, true);
    // No shape means no collider for border pieces, while the texture flag turns off their shadows
    // and lets triangle pieces take effect.
    border.shape = BLOCK_SHAPE_NONE;
    static const int rotations[8] = {3, 1, 0, 2, 0, 3, 1, 2};
    std::vector<CBlock*> pieces;
    for (int i = 0; i < 12; ++i)
    {
        // Bit i selects piece i. A mask of 0x101 sets bits 0 and 8: one piece of meshName1 with
        // rotation 3 and one of meshName3 with rotation 0.
        if (!(pieceMask & (1u << i)))
            continue;
        const std::string& name = i < 4 ? meshName1 : i < 8 ? meshName2 : meshName3;
        if (name.empty())
            continue;
        // The table covers pieces 0 to 7; for 8 to 11 the low two bits give rotations 0 to 3.
        int r = i >= 8 ? (i & 3) : rotations[i];
        pieces.push_back(new CBlock(name, border, position, r, false, trianglePiece, triangleRotation));
    }
    // The pieces are plain pointers from new, so the caller becomes responsible for them.
    return pieces;
}

CBlock* CreateBlockEntity(const std::string& blockName, const BLOCK_TYPE& type, const Ogre::Vector3& position,
                          int rotation, bool cloneMaterials, bool trianglePiece, int triangleRotation)
{
    // Portal and jump pad meshes are tested before the item, so such a block stays what it is even
    // with an itemId. Every branch returns a new object that the caller has to take over.
    const std::string& mesh = type.mesh;
    if (mesh == "portal.mesh")
        return new CPortal(blockName, position, type, rotation, false);
    if (mesh == "portal_exit.mesh")
        return new CPortal(blockName, position, type, rotation, true);
    if (mesh == "jumppad_long.mesh")
        return new CJumpPad(type, position, rotation, 2);
    if (mesh == "jumppad_medium.mesh")
        return new CJumpPad(type, position, rotation, 1);
    if (mesh == "jumppad_high.mesh")
        return new CJumpPad(type, position, rotation, 0);
    if (type.itemId != ITEM_NONE)
    {
        // Small health and armour shards get the shadow mesh and pass false as the last argument;
        // other items get the item_spawn mesh and true.
        bool shadow = type.itemId == ITEM_HEALTH_5 || type.itemId == ITEM_ARMOR_SHARD;
        return new CItemSpawn(shadow ? "shadow_spawn.mesh" : "item_spawn.mesh", type, position, type.itemId, !shadow);
    }
    return new CBlock(mesh, type, position, rotation, cloneMaterials, trianglePiece, triangleRotation);
}
