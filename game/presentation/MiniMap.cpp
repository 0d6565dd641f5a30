// The minimap.
#include "presentation/MiniMap.h"

template<> CMiniMap* Ogre::Singleton<CMiniMap>::msSingleton = nullptr;

CMiniMap::CMiniMap() = default;

CMiniMap::~CMiniMap() = default;

void CMiniMap::Update(float)
{
}

void CMiniMap::UpdateMiniMap()
{
}

void CMiniMap::SaveMiniMapImage()
{
}
