// WorldEntities.cpp: the world's block entities - creation per square with border pieces, ownership,
// per-step updates, portal links and the static geometry they are baked into.
#include "world/World.h"

#include "gameplay/Block.h"
#include "gameplay/ItemSpawn.h"
#include "gameplay/Portal.h"
#include "app/SceneDeleters.h"
#include "world/WorldServices.h"

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreStaticGeometry.h>

#include <algorithm>

namespace
{
// DestroyStaticGeometry in WorldGeometry.cpp looks the geometry up by the same name, so the two
// constants must stay equal.
const char* const staticGeometryName = "World";
}

// Takes ownership of a new entity. A pointer that a shared_ptr already owns must not come this
// way: it would get a second owner and be deleted twice.
boost::shared_ptr<CEntity> CWorld::AddEntity(CEntity* entity)
{
    return AddEntity(boost::shared_ptr<CEntity>(entity));
}

boost::shared_ptr<CEntity> CWorld::AddEntity(const boost::shared_ptr<CEntity>& entity)
{
    if (!entity)
        return entity;
    entity->SetSelf(entity);
    entities.push_back(entity);
    // NeedsUpdate is asked once, here: a block that answers false is not put on the list
    // UpdateEntities walks.
    CBlock* block = dynamic_cast<CBlock*>(entity.get());
    if (block && block->NeedsUpdate())
        updatedEntities.push_back(entity);
    NotifyBlocksChanged();
    return entity;
}

void CWorld::RemoveEntity(CEntity* entity)
{
    if (!entity)
        return;
    auto holds = [entity](const boost::shared_ptr<CEntity>& e) { return e.get() == entity; };
    // Keep the entity alive until it has left both lists.
    boost::shared_ptr<CEntity> keep = entity->SharedFromThis();
    updatedEntities.erase(std::remove_if(updatedEntities.begin(), updatedEntities.end(), holds), updatedEntities.end());
    entities.erase(std::remove_if(entities.begin(), entities.end(), holds), entities.end());
    NotifyBlocksChanged();
}

// One pass per list serves the whole group. The pointers in leaving are compared by address, so
// one that matches no listed entity is ignored.
void CWorld::RemoveEntities(const std::unordered_set<const CEntity*>& leaving)
{
    if (leaving.empty())
        return;
    auto holds = [&leaving](const boost::shared_ptr<CEntity>& e) { return leaving.count(e.get()) > 0; };
    std::vector<Ogre::SceneNode*> nodes;
    for (const boost::shared_ptr<CEntity>& entity : entities)
        if (holds(entity) && entity->GetSceneNode())
            nodes.push_back(entity->GetSceneNode());
    DetachSceneNodes(nodes);
    // The entities die when the lists let go of them, outside the erasing.
    std::vector<boost::shared_ptr<CEntity>> dying;
    for (const boost::shared_ptr<CEntity>& entity : entities)
        if (holds(entity))
            dying.push_back(entity);
    updatedEntities.erase(std::remove_if(updatedEntities.begin(), updatedEntities.end(), holds), updatedEntities.end());
    entities.erase(std::remove_if(entities.begin(), entities.end(), holds), entities.end());
    NotifyBlocksChanged();
}

void CWorld::UpdateEntities(float dt)
{
    // A copy: an update may remove blocks.
    const std::vector<boost::shared_ptr<CEntity>> updating = updatedEntities;
    // The copy also keeps each entity alive until the loop ends. A block removed by an earlier
    // update is still updated in this step; one added now waits for the next.
    for (const boost::shared_ptr<CEntity>& entity : updating)
        entity->Update(dt);
    // However many blocks came or went since the last flush, WorldServices is told once.
    FlushBlocksChanged();
}

void CWorld::NotifyBlocksChanged()
{
    blocksChanged = true;
}

void CWorld::FlushBlocksChanged()
{
    if (!blocksChanged)
        return;
    // Cleared before the call, so a change made during it sets the flag again and reaches the next
    // flush.
    blocksChanged = false;
    WorldServices::Get().NotifyBlocksChanged();
}

void CWorld::BuildSquares()
{
    highestPoint = -1;
    for (size_t i = 0; i < squares.size(); ++i)
    {
        // A program asked to end stops building: what stands is torn down with the rest.
        if (i % 1024 == 0 && WorldServices::Get().QuitRequested())
            return;
        squares[i].ComputeLinks();
        squares[i].CreateEntities(false);
    }
    // A destination may stand on any square, so portals are linked after all squares have their
    // entities. Exits are skipped because a link runs from entrance to exit.
    for (const boost::shared_ptr<CEntity>& entity : entities)
    {
        CPortal* portal = dynamic_cast<CPortal*>(entity.get());
        if (!portal || portal->IsExit())
            continue;
        CPortal* destination = portal->FindDestination();
        if (!destination)
            continue;
        const Ogre::Vector3 from = portal->GetCenterPosition();
        const Ogre::Vector3 to = destination->GetCenterPosition();
        // The grid lies in the world's x-z plane, so world z becomes the second coordinate.
        CSquare* entrance = GetSquareAt(Ogre::Vector2(from.x, from.z));
        CSquare* exit = GetSquareAt(Ogre::Vector2(to.x, to.z));
        if (entrance && exit)
            entrance->AddPortalLink(exit, portal->GetColourIndex());
    }
}

void CSquare::CreateEntities(bool refreshNeighbours)
{
    RemoveEntities();
    CWorld& world = CWorld::getSingleton();
    Ogre::Vector3 base(position.x, 0, position.y);
    // Together with base.y these describe what lies under the current layer; they change at the
    // end of the loop, once the layer has used them.
    bool onTriangle = false;
    int triangleRotation = 0;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        LAYER& layer = layers[i];
        const BLOCK_TYPE type = world.GetBlockType(layer.typeName);
        // Only the layer with index 0 creates the block's entity; layers with other indexes still
        // raise base.y below.
        if (!type.mesh.empty() && layer.index == 0)
            layer.blockEntity = world.AddEntity(CreateBlockEntity(layer.typeName, type, base, layer.rotation, false,
                                                                  onTriangle, triangleRotation));
        if (type.HasFlag(BLOCK_TEXTURE))
        {
            const BORDER border = world.GetBorder(type.border);
            const unsigned mask = BorderMask(i, base.y, onTriangle, triangleRotation);
            for (CBlock* piece : CBlock::CreateBorderBlocks(mask, border.sideTexture, border.cornerTexture,
                                                            border.slopeTexture, base, onTriangle, triangleRotation))
                layer.attachedEntities.push_back(world.AddEntity(piece));
        }
        // If a layer's eight heights average 10, the next layer is placed 10 higher, even when
        // this one made no entity.
        base.y += AverageOfEightHeights(type.GetLevel(layer.index));
        onTriangle = type.HasFlag(BLOCK_TRIANGLE);
        triangleRotation = layer.rotation;
    }
    // Passing false ends the refresh after one ring; true would send neighbours back and forth
    // without end.
    if (refreshNeighbours)
        for (CSquare* neighbour : neighbours)
            if (neighbour)
                neighbour->CreateEntities(false);
}

void CWorld::BuildStaticGeometry()
{
    Ogre::SceneManager* scene = WorldServices::Get().GetSceneManager();
    if (!scene)
        return;
    Ogre::StaticGeometry* geometry = nullptr;
    if (scene->hasStaticGeometry(staticGeometryName))
    {
        // The reset keeps the object and its region size but drops its contents, so a rebuild does
        // not bake the same blocks twice.
        geometry = scene->getStaticGeometry(staticGeometryName);
        geometry->reset();
    }
    else
    {
        geometry = scene->createStaticGeometry(staticGeometryName);
        geometry->setRegionDimensions(Ogre::Vector3(chunkSize * squareSize, 1000, chunkSize * squareSize));
    }
    if (scene->hasEntity("world"))
    {
        // The static geometry uses the entity as a pattern, so the entity can be destroyed before
        // build() runs.
        geometry->addEntity(scene->getEntity("world"), Ogre::Vector3::ZERO);
        scene->destroyEntity("world");
    }
    for (const boost::shared_ptr<CEntity>& entity : entities)
    {
        CBlock* block = dynamic_cast<CBlock*>(entity.get());
        // Item spawns are left as they are: neither baked nor taken out of the scene here.
        if (!block || dynamic_cast<CItemSpawn*>(block))
            continue;
        if (!block->IsNotBaked() && block->GetSceneNode())
            geometry->addSceneNode(block->GetSceneNode());
        // This follows addSceneNode, which reads what is attached to the node. Baked blocks leave
        // the scene so they are not drawn twice; blocks that are not baked leave too, until
        // SetDynamicEntitiesInScene(true) puts them back.
        block->SetInScene(false);
    }
    geometry->build();
    geometry->setCastShadows(true);
    geometry->setRenderQueueGroup(scene->getRenderQueue()->getDefaultQueueGroup() - 2);
}

void CWorld::SetDynamicEntitiesInScene(bool inScene)
{
    for (const boost::shared_ptr<CEntity>& entity : entities)
    {
        CBlock* block = dynamic_cast<CBlock*>(entity.get());
        // Baked blocks are passed over: the static geometry draws them.
        if (block && block->IsNotBaked())
            block->SetInScene(inScene);
    }
}

int CWorld::GetNumTriangles() const
{
    int count = 0;
    for (const boost::shared_ptr<CEntity>& entity : entities)
    {
        CBlock* block = dynamic_cast<CBlock*>(entity.get());
        if (block && !block->IsNotBaked())
            count += block->GetTriangleCount();
    }
    return count;
}
