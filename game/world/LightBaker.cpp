// The light-map baker.
#include "world/LightBaker.h"

template<> CLightBaker* Ogre::Singleton<CLightBaker>::msSingleton = nullptr;

CLightBaker::CLightBaker() = default;

CLightBaker::~CLightBaker() = default;

void CLightBaker::ClearLightMaps()
{
}

bool CLightBaker::LoadLightMapCache(const std::string&, std::deque<Ogre::SubEntity*>&)
{
    return false;
}

void CLightBaker::SaveLightMapCache(const std::string&)
{
}

void CLightBaker::BakeLightMapPage(std::deque<Ogre::SubEntity*>& work, const std::string&)
{
    // Without baking, the page's surfaces are simply taken off the queue.
    work.clear();
}
