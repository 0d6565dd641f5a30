// The light-map baker: bakes, caches and reloads the light maps of the world's surfaces.
#pragma once

#include <OgreSingleton.h>

#include <deque>
#include <string>

namespace Ogre
{
class SubEntity;
}

// Created by CGame at start-up; released before the engine root at shutdown.
class CLightBaker : public Ogre::Singleton<CLightBaker>
{
public:
    CLightBaker();
    ~CLightBaker();

    void ClearLightMaps();
    // Loads the cached light maps of the key for the queued surfaces; false when there is none.
    bool LoadLightMapCache(const std::string& key, std::deque<Ogre::SubEntity*>& work);
    void SaveLightMapCache(const std::string& key);
    // Bakes one page, taking its surfaces from the front of the queue.
    void BakeLightMapPage(std::deque<Ogre::SubEntity*>& work, const std::string& name);
};
