// The voxel light volume.
#include "world/VoxelLightMap.h"

template<> CVoxelLightMap* Ogre::Singleton<CVoxelLightMap>::msSingleton = nullptr;

CVoxelLightMap::CVoxelLightMap() = default;

CVoxelLightMap::~CVoxelLightMap() = default;

void CVoxelLightMap::Build()
{
}

void CVoxelLightMap::Release()
{
}
