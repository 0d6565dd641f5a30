// VoxelLightMapTest.cpp: the voxel light volume - its grid, lookups, the blur and the light traced with
// physics rays through a world of blocks.
#include "world/VoxelLightMap.h"

#include "WorldTestSupport.h"

#include "gameplay/Physics.h"

#include <gtest/gtest.h>

namespace
{
// Services whose light comes from a direction of the test's choosing.
class LightServices : public WorldTest::RecordingServices
{
public:
    Ogre::Vector3 GetLightDirection() override { return light; }
    Ogre::Vector3 light = Ogre::Vector3::NEGATIVE_UNIT_Y;
};

// A world with the physics service, a light and a voxel light map.
struct LitWorld : WorldTest::World
{
    LitWorld() : physics(new CPhysics), voxels(new CVoxelLightMap) { WorldServices::Set(&lightServices); }
    ~LitWorld()
    {
        world->DestroyWorld();
        world->CreateGrid(0, 0);
        WorldServices::Set(&services);   // this member goes before the base's world
    }
    LightServices lightServices;
    std::unique_ptr<CPhysics> physics;
    std::unique_ptr<CVoxelLightMap> voxels;
};

// Catches a grid that does not follow the world's size, or one that explodes with a tower.
TEST(VoxelLightMap, GridFromTheWorldsExtent)
{
    struct Case
    {
        float ex, highest, ez;
        int nx, ny, nz;
    };
    const Case cases[] = {
        {100, 0, 100, 51, 6, 51},
        {300, 20, 300, 151, 16, 151},
        {100, 5000, 100, 51, 129, 51},   // the height stops at 256 units
        {0, 0, 0, 1, 6, 1},
    };
    for (const Case& c : cases)
    {
        const VOXEL_GRID g = CVoxelLightMap::ComputeGrid(c.ex, c.highest, c.ez);
        EXPECT_EQ(g.nx, c.nx) << c.ex;
        EXPECT_EQ(g.ny, c.ny) << c.highest;
        EXPECT_EQ(g.nz, c.nz) << c.ez;
    }
    // The largest grid a map may have is coarsened evenly to fit.
    const VOXEL_GRID big = CVoxelLightMap::ComputeGrid(2560, 246, 2560);
    EXPECT_LE(big.Count(), CVoxelLightMap::maxVoxels);
    EXPECT_GT(big.Count(), CVoxelLightMap::maxVoxels / 2);
    EXPECT_NEAR(2560.0f / (big.nx - 1), 256.0f / (big.ny - 1), 0.1f);
}

// Catches lookups that index outside the volume or mix up its axes.
TEST(VoxelLightMap, LookupsClampToTheVolume)
{
    LitWorld w;
    EXPECT_EQ(w.voxels->GetLightFactor(Ogre::Vector3(50, 5, 50)), 1.0f);   // no volume
    w->CreateGrid(10, 10);
    const VOXEL_GRID g = CVoxelLightMap::CurrentGrid();
    ASSERT_EQ(g.nx, 51);
    ASSERT_EQ(g.ny, 6);
    ASSERT_EQ(g.nz, 51);
    std::vector<unsigned char> v(g.Count());
    for (int i = 0; i < g.nx; ++i)
        for (int j = 0; j < g.ny; ++j)
            for (int k = 0; k < g.nz; ++k)
                v[i + g.nx * (j + g.ny * k)] = static_cast<unsigned char>(i * 3 + j * 40 + (k == 7 ? 1 : 0));
    EXPECT_FALSE(w.voxels->SetVolume(g.nx, g.ny, g.nz + 1, v));
    ASSERT_TRUE(w.voxels->SetVolume(g.nx, g.ny, g.nz, v));
    auto expect = [&](const Ogre::Vector3& p, int i, int j, int k) {
        EXPECT_FLOAT_EQ(w.voxels->GetLightFactor(p), v[i + g.nx * (j + g.ny * k)] / 255.0f) << p;
    };
    expect(Ogre::Vector3(0.5f, 0.5f, 0.5f), 0, 0, 0);
    expect(Ogre::Vector3(30.5f, -20.0f, 15.0f), 15, 0, 7);   // below the map: the lowest layer
    expect(Ogre::Vector3(150.0f, 5.0f, 15.0f), 50, 3, 7);    // beyond the width: the last column
    expect(Ogre::Vector3(-5.0f, 99.0f, 1e9f), 0, 5, 50);
    w.voxels->Release();
    EXPECT_EQ(w.voxels->GetLightFactor(Ogre::Vector3(50, 5, 50)), 1.0f);
}

// Catches rays that miss the world's blocks, and outer walls that cast no shadow.
TEST(VoxelLightMap, TracesThroughBlocksAndOuterWalls)
{
    LitWorld w;
    w->CreateGrid(10, 10);
    ASSERT_TRUE(w.At(5, 5)->AddBlock("Crate", 0));
    w->CreateWorld();
    w.physics->GetScene()->Simulate(0);

    w.lightServices.light = Ogre::Vector3(0, -1, 0);
    EXPECT_EQ(w.voxels->TraceLight(Ogre::Vector3(55, 3, 55)), 0) << "under the crate";
    EXPECT_EQ(w.voxels->TraceLight(Ogre::Vector3(25, 3, 25)), 255) << "open sky";
    EXPECT_EQ(w.voxels->TraceLight(Ogre::Vector3(55, 12, 55)), 255) << "on top of the crate";

    // A slanted light: near the floor by the -x wall the way to the light leaves the map below the
    // wall tops, and no ray is needed to know it.
    w.lightServices.light = Ogre::Vector3(0.4f, -1.0f, -0.4f).normalisedCopy();
    const unsigned long rays = w.voxels->GetRayCount();
    EXPECT_EQ(w.voxels->TraceLight(Ogre::Vector3(2, 1, 50)), 0);
    EXPECT_EQ(w.voxels->TraceLight(Ogre::Vector3(50, 1, 98)), 0);
    EXPECT_EQ(w.voxels->GetRayCount(), rays);
    // Beside the crate on the side away from the light it lies in the crate's shadow.
    EXPECT_EQ(w.voxels->TraceLight(Ogre::Vector3(62, 1, 52)), 0);
    EXPECT_EQ(w.voxels->TraceLight(Ogre::Vector3(48, 1, 62)), 255);
    EXPECT_GT(w.voxels->GetRayCount(), rays);
}

// Catches a blur that darkens the edges (a boundary other than Neumann) and a build that fills the
// volume in the wrong order.
TEST(VoxelLightMap, BuildBlursAndKeepsAConstantVolumeConstant)
{
    LitWorld w;
    w->CreateGrid(6, 4);
    w->CreateWorld();
    w.lightServices.light = Ogre::Vector3(0, -1, 0);
    w.voxels->Build();
    ASSERT_TRUE(w.voxels->HasVolume());
    const VOXEL_GRID g = w.voxels->GetGrid();
    EXPECT_EQ(g.nx, 31);
    EXPECT_EQ(g.ny, 6);
    EXPECT_EQ(g.nz, 21);
    for (unsigned char v : w.voxels->GetVoxels())
        ASSERT_EQ(v, 255);

    // A crate darkens its own voxels, and the blur softens the edge of its shadow.
    ASSERT_TRUE(w.At(2, 1)->AddBlock("Crate", 0));
    w->CreateWorld();
    w.voxels->Build();
    EXPECT_LT(w.voxels->GetLightFactor(Ogre::Vector3(25, 2, 15)), 0.1f);
    EXPECT_GT(w.voxels->GetLightFactor(Ogre::Vector3(45, 2, 15)), 0.9f);
    const float edge = w.voxels->GetLightFactor(Ogre::Vector3(31, 2, 15));
    EXPECT_GT(edge, 0.1f);
    EXPECT_LT(edge, 0.9f);
}
}
