// The voxel light volume.
#include "world/VoxelLightMap.h"

#include "gameplay/Physics.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <CImg.h>

#include <algorithm>
#include <cmath>

// Keeps a coarse 3D grid of light values for the map and answers how lit a point is. Build sizes
// the grid from the world, traces one ray per voxel towards the light, blurs the result and stores
// it as bytes; GetLightFactor then reads the nearest voxel without any ray. SetVolume can fill the
// same volume from ready-made voxels. Build needs the world and its physics shapes in place, and
// it must run again when they change.
template<> CVoxelLightMap* Ogre::Singleton<CVoxelLightMap>::msSingleton = nullptr;

namespace
{
// World units per voxel before any coarsening.
const float kVoxelSpacing = 2.0f;
// Room above the highest surface, world units.
const float kHeadroom = 10.0f;
// Rays start this far towards the light and stop one unit before the point.
const float kRayStart = 100.0f;
const float kRayLength = 99.0f;
// Blur of the traced volume, in voxels.
const float kBlurSigma = 1.0f;

// An extent of 64 at spacing 2 gives 33 voxels, and a zero extent still gives 1.
int VoxelsAlong(float extent, float spacing)
{
    return std::max(1, static_cast<int>(extent / spacing + 1.0f));
}
}

CVoxelLightMap::CVoxelLightMap() = default;

CVoxelLightMap::~CVoxelLightMap() = default;

// Heights below zero count as zero, and headroom is added before the cap at maxExtentY. The extent
// is fixed before the loop, so coarsening changes the voxel counts alone.
VOXEL_GRID CVoxelLightMap::ComputeGrid(float extentX, float highestPoint, float extentZ)
{
    VOXEL_GRID grid;
    const float ey = std::min(std::max(highestPoint, 0.0f) + kHeadroom, maxExtentY);
    grid.extent = Ogre::Vector3(std::max(extentX, 0.0f), ey, std::max(extentZ, 0.0f));
    float spacing = kVoxelSpacing;
    for (;;)
    {
        grid.nx = VoxelsAlong(grid.extent.x, spacing);
        grid.ny = VoxelsAlong(grid.extent.y, spacing);
        grid.nz = VoxelsAlong(grid.extent.z, spacing);
        if (grid.Count() <= maxVoxels)
            return grid;
        // The same coarser spacing on every axis until the volume fits.
        spacing *= std::max(1.01f, std::cbrt(static_cast<float>(grid.Count()) / static_cast<float>(maxVoxels)));
    }
}

VOXEL_GRID CVoxelLightMap::CurrentGrid()
{
    CWorld* world = CWorld::getSingletonPtr();
    if (!world || world->GetWidth() <= 0 || world->GetHeight() <= 0)
        return VOXEL_GRID();
    const float s = world->GetSquareSize();
    return ComputeGrid(world->GetWidth() * s, world->GetHighestPoint(), world->GetHeight() * s);
}

// Without a usable world the old volume is dropped, and GetLightFactor then reports full light.
void CVoxelLightMap::Build()
{
    const VOXEL_GRID grid = CurrentGrid();
    if (grid.Count() == 0)
    {
        volume.reset();
        return;
    }
    // Blocks made since the last step join the ray queries first.
    if (CPhysics* physics = CPhysics::getSingletonPtr())
        if (phys::Scene* scene = physics->GetScene())
            scene->Simulate(0.0f);
    cimg_library::CImg<float> traced(grid.nx, grid.ny, grid.nz, 1, 0.0f);
    for (int i = 0; i < grid.nx; ++i)
    {
        for (int j = 0; j < grid.ny; ++j)
        {
            for (int k = 0; k < grid.nz; ++k)
            {
                // Samples the voxel's centre: with 33 voxels over 64 units, the first lies at
                // about 0.97.
                const Ogre::Vector3 p((i + 0.5f) / grid.nx * grid.extent.x, (j + 0.5f) / grid.ny * grid.extent.y,
                                      (k + 0.5f) / grid.nz * grid.extent.z);
                traced(i, j, k) = TraceLight(p);
            }
        }
    }
    // Recursive (Deriche) Gaussian along x, y and z with Neumann boundaries.
    traced.blur(kBlurSigma, 1u, false);
    boost::shared_ptr<cimg_library::CImg<unsigned char>> made(
        new cimg_library::CImg<unsigned char>(grid.nx, grid.ny, grid.nz, 1, 0));
    // Both images have the same dimensions and so the same memory order, which lets one running
    // index serve both.
    for (size_t n = 0; n < grid.Count(); ++n)
        made->data()[n] = static_cast<unsigned char>(std::lround(std::clamp(traced.data()[n], 0.0f, 255.0f)));
    volume = made;
}

void CVoxelLightMap::Release()
{
    volume.reset();
}

// Gives 0 for shadow or 255 for light; the values between come from the blur in Build. With no
// world or no physics scene the point counts as lit.
unsigned char CVoxelLightMap::TraceLight(const Ogre::Vector3& p)
{
    CWorld* world = CWorld::getSingletonPtr();
    if (!world)
        return 255;
    Ogre::Vector3 d = WorldServices::Get().GetLightDirection();
    d.normalise();
    const float s = world->GetSquareSize();
    const float ex = world->GetWidth() * s, ez = world->GetHeight() * s;
    const float wallHeight = world->GetWallHeight();
    // Below the wall tops, a way to the light that crosses the walls' top plane outside the map
    // runs through an outer wall.
    if (wallHeight > p.y && d.y < 0.0f)
    {
        // Steps back along the light to the height of the wall tops: p.y = 2, a wall height of 10
        // and d.y = -0.8 give t = 10. The test for d.y < 0 also rules out a division by zero.
        const float t = (p.y - wallHeight) / d.y;
        const Ogre::Vector3 q = p - t * d;
        if (q.x < 0.0f || q.x > ex || q.z < 0.0f || q.z > ez)
            return 0;
    }
    CPhysics* physics = CPhysics::getSingletonPtr();
    phys::Scene* scene = physics ? physics->GetScene() : nullptr;
    if (!scene)
        return 255;
    ++rayCount;
    const Ogre::Vector3 start = p - kRayStart * d;
    const uint32_t groups = (1u << WORLD) | (1u << WALK_THROUGH);
    return scene->RaycastAnyShape(ToPhys(start), ToPhys(d), phys::ALL_SHAPES, groups, kRayLength) ? 0 : 255;
}

// Takes the voxel containing the point, without interpolation. Counts come from the stored volume
// and the extent from the current world, so a volume of another resolution still spans the whole
// map.
float CVoxelLightMap::GetLightFactor(const Ogre::Vector3& p) const
{
    if (!volume || volume->is_empty())
        return 1.0f;
    const VOXEL_GRID grid = CurrentGrid();
    const int n[3] = {static_cast<int>(volume->width()), static_cast<int>(volume->height()),
                      static_cast<int>(volume->depth())};
    int index[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float extent = grid.extent[axis];
        const float r = extent > 0.0f ? p[axis] / extent : 0.0f;
        // A coordinate that is not finite falls to index 0, since converting NaN to int is
        // undefined.
        const float scaled = std::isfinite(r) ? r * n[axis] : 0.0f;
        // Points outside the map use the border voxel: x = 64 on 33 voxels over 64 units gives 33,
        // clamped to 32.
        index[axis] = static_cast<int>(std::clamp(scaled, 0.0f, static_cast<float>(n[axis] - 1)));
    }
    return (*volume)(index[0], index[1], index[2]) / 255.0f;
}

// Fills in the voxel counts only; the extent keeps its default value.
VOXEL_GRID CVoxelLightMap::GetGrid() const
{
    VOXEL_GRID grid;
    if (volume)
    {
        grid.nx = static_cast<int>(volume->width());
        grid.ny = static_cast<int>(volume->height());
        grid.nz = static_cast<int>(volume->depth());
    }
    return grid;
}

std::vector<unsigned char> CVoxelLightMap::GetVoxels() const
{
    if (!volume)
        return std::vector<unsigned char>();
    return std::vector<unsigned char>(volume->data(), volume->data() + volume->size());
}

// Expects the order GetVoxels returns, with x running fastest, then y, then z. A wrong size is
// refused and the present volume kept; the product is taken in size_t so that it does not overflow
// int.
bool CVoxelLightMap::SetVolume(int nx, int ny, int nz, const std::vector<unsigned char>& voxels)
{
    if (nx <= 0 || ny <= 0 || nz <= 0 || voxels.size() != size_t(nx) * size_t(ny) * size_t(nz))
        return false;
    boost::shared_ptr<cimg_library::CImg<unsigned char>> made(new cimg_library::CImg<unsigned char>(nx, ny, nz, 1));
    std::copy(voxels.begin(), voxels.end(), made->data());
    volume = made;
    return true;
}
