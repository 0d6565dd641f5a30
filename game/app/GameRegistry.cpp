// The entity registry with deferred removal, and the effect and decal lists.
#include "app/Game.h"

#include "gameplay/Entity.h"
#include "presentation/Decal.h"
#include "presentation/Effect.h"

#include <algorithm>

namespace
{
// Decals beyond the limit fade out over this many seconds.
const float kSurplusDecalFade = 0.5f;
}

boost::shared_ptr<CEntity> CGame::AddEntity(CEntity* entity)
{
    boost::shared_ptr<CEntity> shared(entity);
    entity->SetSelf(shared);
    entities.insert(std::make_pair(entity->GetClassName(), shared));
    return shared;
}

void CGame::RemoveEntity(CEntity* entity)
{
    if (!entity)
        return;
    if (inPhysicsStep)
    {
        pendingRemovals.insert(entity);
        return;
    }
    const auto range = entities.equal_range(entity->GetClassName());
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second.get() == entity)
        {
            // Keep the entity alive until it is out of the registry: its destructor may
            // remove further entities.
            boost::shared_ptr<CEntity> keep = it->second;
            entities.erase(it);
            return;
        }
    }
}

void CGame::ProcessPendingRemovals()
{
    if (inPhysicsStep)
        return;
    // Removals may destroy entities whose destructors ask for further removals, or
    // remove other pending entities at once: a pointer is only followed while the
    // registry still holds its entity.
    while (!pendingRemovals.empty())
    {
        std::set<CEntity*> batch;
        batch.swap(pendingRemovals);
        for (CEntity* entity : batch)
            if (IsRegistered(entity))
                RemoveEntity(entity);
    }
}

bool CGame::IsRegistered(const CEntity* entity) const
{
    for (const auto& entry : entities)
        if (entry.second.get() == entity)
            return true;
    return false;
}

void CGame::DeleteEntities()
{
    if (inPhysicsStep)
    {
        // Inside a step every removal would only be deferred: defer them all at once.
        for (auto& entry : entities)
            pendingRemovals.insert(entry.second.get());
        return;
    }
    while (!entities.empty())
        RemoveEntity(entities.begin()->second.get());
}

void CGame::AddEffect(CEffect* effect)
{
    effects.push_back(effect);
}

bool CGame::RemoveEffect(CEffect* effect)
{
    const auto it = std::find(effects.begin(), effects.end(), effect);
    if (it == effects.end())
        return false;
    effects.erase(it);
    // During the frame's effect pass the pass may still hold the pointer.
    if (inEffectPass)
        deadEffects.push_back(effect);
    else
        delete effect;
    return true;
}

void CGame::DeleteRemovedEffects()
{
    for (CEffect* effect : deadEffects)
        delete effect;
    deadEffects.clear();
}

void CGame::ClearEffects()
{
    while (!effects.empty())
        RemoveEffect(effects.front());
}

boost::shared_ptr<CDecal> CGame::AddDecal(CDecal* decal)
{
    boost::shared_ptr<CDecal> shared(decal);
    decals.push_back(shared);
    const long surplus = static_cast<long>(decals.size()) - std::max(maxDecals, 0);
    long i = 0;
    for (auto it = decals.begin(); it != decals.end() && i < surplus; ++it, ++i)
        (*it)->StartFade(kSurplusDecalFade);
    return shared;
}
