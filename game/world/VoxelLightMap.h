// The voxel light volume: brightness sampled in the arena for moving objects.
#pragma once

#include <OgreSingleton.h>

// Created by CGame at start-up; released before the engine root at shutdown.
class CVoxelLightMap : public Ogre::Singleton<CVoxelLightMap>
{
public:
    CVoxelLightMap();
    ~CVoxelLightMap();

    void Build();
    void Release();
};
