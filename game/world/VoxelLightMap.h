// The voxel light volume: brightness sampled in the arena for moving objects.
#pragma once

#include <OgreSingleton.h>
#include <OgreVector.h>

#include <boost/shared_ptr.hpp>

#include <vector>

namespace cimg_library
{
template<typename T> struct CImg;
}

// The grid of a volume: voxel counts and the world extent they cover.
struct VOXEL_GRID
{
    int nx = 0, ny = 0, nz = 0;
    Ogre::Vector3 extent = Ogre::Vector3::ZERO;
    size_t Count() const { return size_t(nx) * size_t(ny) * size_t(nz); }
};

// A coarse grid of bytes over the whole map: 255 where the directional light reaches a point, 0
// where the world blocks it, softened by a blur. Entities and decals take their static lighting
// from it. Created by CGame at start-up; released before the engine root at shutdown.
class CVoxelLightMap : public Ogre::Singleton<CVoxelLightMap>
{
public:
    // Height of the volume at most, world units, and its voxels at most; larger worlds get a
    // coarser spacing (no shipped map comes near either).
    static constexpr float maxExtentY = 256.0f;
    static constexpr size_t maxVoxels = size_t(1) << 24;

    CVoxelLightMap();
    ~CVoxelLightMap();

    // The grid for a world of the given size: about one voxel per 2 units along each axis. Build,
    // the light factor and the cache check all use it.
    static VOXEL_GRID ComputeGrid(float extentX, float highestPoint, float extentZ);
    // The grid for the current world.
    static VOXEL_GRID CurrentGrid();

    // Replaces the volume with one traced from the current world and blurred.
    void Build();
    // Drops the volume: everything is fully lit.
    void Release();
    // Light factor 0..1 at a world position (nearest voxel; outside the map the nearest edge);
    // 1.0 without a volume.
    float GetLightFactor(const Ogre::Vector3& position) const;
    // 255 when the light reaches the point, 0 when the outer walls or the world's geometry block it.
    unsigned char TraceLight(const Ogre::Vector3& point);

    bool HasVolume() const { return static_cast<bool>(volume); }
    VOXEL_GRID GetGrid() const;
    // The voxels in memory order (x fastest, then y, then z); empty without a volume.
    std::vector<unsigned char> GetVoxels() const;
    // Replaces the volume with the given voxels in memory order; false (and nothing changed) when
    // their number does not match the counts.
    bool SetVolume(int nx, int ny, int nz, const std::vector<unsigned char>& voxels);
    // Physics rays cast by TraceLight since start-up.
    unsigned long GetRayCount() const { return rayCount; }

private:
    boost::shared_ptr<cimg_library::CImg<unsigned char>> volume;
    unsigned long rayCount = 0;
};
