// WorldEntities.cpp: the world's block entities - creation per square with border pieces, ownership,
// per-step updates, portal links and the static geometry they are baked into.
#include "world/World.h"

#include "gameplay/Entity.h"
#include "world/WorldServices.h"

#include <OgreSceneManager.h>
#include <OgreStaticGeometry.h>

#include <algorithm>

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
    if (NeedsUpdate(entity.get()))
        updatedEntities.push_back(entity);
    NotifyBlocksChanged();
    return entity;
}

void CWorld::RemoveEntity(CEntity* entity)
{
    if (!entity)
        return;
    auto holds = [entity](const boost::shared_ptr<CEntity>& e) { return e.get() == entity; };
    updatedEntities.erase(std::remove_if(updatedEntities.begin(), updatedEntities.end(), holds), updatedEntities.end());
    entities.erase(std::remove_if(entities.begin(), entities.end(), holds), entities.end());
    NotifyBlocksChanged();
}

void CWorld::UpdateEntities(float dt)
{
    for (const boost::shared_ptr<CEntity>& entity : updatedEntities)
        entity->Update(dt);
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
    blocksChanged = false;
    WorldServices::Get().NotifyBlocksChanged();
}
