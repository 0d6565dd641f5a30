// WorldEntitiesPending.cpp: placeholder of the block-entity code until the block classes exist.
#include "world/World.h"

#include "gameplay/Entity.h"

// Nothing is stored in the world, so the returned pointer is the entity's owner and the entity
// dies when the last copy goes.
boost::shared_ptr<CEntity> CWorld::AddEntity(CEntity* entity) { return boost::shared_ptr<CEntity>(entity); }
boost::shared_ptr<CEntity> CWorld::AddEntity(const boost::shared_ptr<CEntity>& entity) { return entity; }
void CWorld::RemoveEntity(CEntity*) {}
void CWorld::UpdateEntities(float) {}
void CWorld::NotifyBlocksChanged() {}
void CWorld::FlushBlocksChanged() {}
// The grid part of the work remains: links are computed, but no entities are made.
void CWorld::BuildSquares() { highestPoint = -1; for (CSquare& s : squares) s.ComputeLinks(); }
void CWorld::BuildStaticGeometry() {}
void CWorld::SetDynamicEntitiesInScene(bool) {}
int CWorld::GetNumTriangles() const { return 0; }
void CSquare::CreateEntities(bool) {}
