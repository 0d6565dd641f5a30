// The minimap.
#include "presentation/MiniMap.h"

#include "world/World.h"

// Converts world positions into fractions of the current world's extent, and defines the instance
// pointer Ogre's Singleton needs.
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

Ogre::Vector2 CMiniMap::WorldToMiniMap(float x, float z)
{
    CWorld* world = CWorld::getSingletonPtr();
    if (!world)
        return Ogre::Vector2::ZERO;
    const float width = world->GetWidth() * world->GetSquareSize();
    const float height = world->GetHeight() * world->GetSquareSize();
    // In a world 200 units wide, x = 50 gives 0.25. Positions off the map are not clamped.
    return Ogre::Vector2(width > 0 ? x / width : 0.0f, height > 0 ? z / height : 0.0f);
}
