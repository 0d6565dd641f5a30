// WorldGridTest.cpp: lookups, linking, heights and footprints of the world grid.
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

namespace
{
BLOCK_LEVEL Level(std::initializer_list<float> values)
{
    BLOCK_LEVEL level;
    int i = 0;
    for (float v : values)
        level[i++] = v;
    return level;
}

// Catches a lookup that indexes by the wrong axis or does not reject positions off the grid.
TEST(WorldGrid, LookupsByGridAndWorldPosition)
{
    WorldTest::World w;
    ASSERT_TRUE(w->CreateGrid(4, 3));
    EXPECT_EQ(w->GetSquareIndex(w->GetSquare(3, 2)), 11);
    EXPECT_EQ(w->GetSquare(4, 0), nullptr);
    EXPECT_EQ(w->GetSquare(0, -1), nullptr);
    EXPECT_EQ(w->GetSquareAt(Ogre::Vector2(45, 5)), w->GetSquare(3, 0));
    EXPECT_EQ(w->GetSquareAt(Ogre::Vector2(40, 5)), w->GetSquare(3, 0));
    EXPECT_EQ(w->GetSquareAt(Ogre::Vector2(39.9f, 5)), w->GetSquare(3, 0));
    EXPECT_EQ(w->GetSquareAt(Ogre::Vector2(-7, 5)), w->GetSquare(0, 0));
    EXPECT_EQ(w->WorldToGrid(Ogre::Vector2(-7, 25)), std::make_pair(0, 2));
    EXPECT_EQ(w->WorldToGrid(Ogre::Vector2(-12, 0)), std::make_pair(-1, 0));
    EXPECT_EQ(w->GetSquareFromRay(Ogre::Ray(Ogre::Vector3(15, 50, 25), Ogre::Vector3(0, -1, 0))), w->GetSquare(1, 2));
    EXPECT_EQ(w->GetSquareFromRay(Ogre::Ray(Ogre::Vector3(15, 50, 25), Ogre::Vector3(1, 0, 0))), nullptr);
    EXPECT_EQ(w->GetSquareFromRay(Ogre::Ray(Ogre::Vector3(15, 50, 25), Ogre::Vector3(0, 1, 0))), nullptr);
}

// Catches neighbours linked in the wrong direction or across the grid's edge.
TEST(WorldGrid, LinkingFollowsTheDirectionTable)
{
    WorldTest::World w;
    w->CreateGrid(3, 3);
    CSquare* centre = w.At(1, 1);
    const int expected[8][2] = {{1, 0}, {1, 2}, {0, 1}, {2, 1}, {0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(centre->GetNeighbour(d), w.At(expected[d][0], expected[d][1])) << "direction " << d;
    for (int d : {0, 2, 4, 5, 6})
        EXPECT_EQ(w.At(0, 0)->GetNeighbour(d), nullptr) << "direction " << d;
    EXPECT_EQ(w.At(2, 1)->GetPosition(), Ogre::Vector2(20, 10));
    EXPECT_EQ(w.At(2, 1)->GetCentre(), Ogre::Vector2(25, 15));
}

// Catches sizes from scripts and files that would index outside the grid or exhaust memory.
TEST(WorldGrid, CreateGridRefusesBadSizesAndKeepsTheGrid)
{
    WorldTest::World w;
    ASSERT_TRUE(w->CreateGrid(5, 4));
    w.At(0, 0)->AddBlock("Step", 0);
    for (auto size : {std::make_pair(-5, -5), std::make_pair(257, 10), std::make_pair(1000000, 1000000)})
    {
        EXPECT_FALSE(w->CreateGrid(size.first, size.second));
        EXPECT_EQ(w->GetWidth(), 5);
        EXPECT_EQ(w.Stack(0, 0), "Step");
    }
    EXPECT_TRUE(w->CreateGrid(256, 1));
    EXPECT_TRUE(w->CreateGrid(0, 0));
    EXPECT_EQ(w->GetSquare(0, 0), nullptr);
    EXPECT_EQ(w->GetSquareAt(Ogre::Vector2(5, 5)), nullptr);
}

// Catches a rotation applied in the wrong sense or to lower layers only.
TEST(WorldGrid, RampHeightsAtEveryRotation)
{
    WorldTest::World w;
    w->CreateGrid(1, 1);
    CSquare* square = w.At(0, 0);
    EXPECT_TRUE(square->IsWalkable());
    EXPECT_EQ(square->GetHeights(), BLOCK_LEVEL());
    const BLOCK_LEVEL expected[4] = {
        Level({0, 10, 5, 5, 0, 0, 10, 10}),   // rising towards +Z
        Level({5, 5, 0, 10, 0, 10, 0, 10}),   // rising towards +X
        Level({10, 0, 5, 5, 10, 10, 0, 0}),   // rising towards -Z
        Level({5, 5, 10, 0, 10, 0, 10, 0})};  // rising towards -X
    for (int r = 0; r < 4; ++r)
    {
        square->GetLayers().clear();
        LAYER layer;
        layer.typeName = "Slope";
        layer.rotation = r;
        square->GetLayers().push_back(layer);
        square->RecomputeHeights();
        EXPECT_EQ(square->GetHeights(), expected[r]) << "rotation " << r;
    }
}

// Catches walkability taken from a lower layer instead of the top one.
TEST(WorldGrid, TopLayerDecidesWalkability)
{
    WorldTest::World w;
    w->CreateGrid(1, 1);
    CSquare* square = w.At(0, 0);
    for (const char* name : {"Step", "Wall"})
    {
        LAYER layer;
        layer.typeName = name;
        square->GetLayers().push_back(layer);
    }
    square->RecomputeHeights();
    EXPECT_FALSE(square->IsWalkable());
    EXPECT_FLOAT_EQ(square->GetSurfacePoint().y, 1.0f);
}

// Catches footprints that leave the grid or that removal leaves behind, at every rotation and cell.
TEST(WorldGrid, TwoByOneBlockAtEveryRotationNearTheEdges)
{
    WorldTest::World w;
    w->CreateGrid(4, 3);
    int placed = 0;
    for (int r = 0; r < 4; ++r)
    {
        for (int x = 0; x < 4; ++x)
        {
            for (int y = 0; y < 3; ++y)
            {
                CSquare* origin = w.At(x, y);
                // The second cell lies one step along RotateDirection^r(3).
                const int d = RotateDirection(3, r);
                const bool fits = origin->GetNeighbour(d) != nullptr;
                ASSERT_EQ(origin->AddBlock("Long Box", r), fits) << x << "," << y << " rotation " << r;
                if (!fits)
                    continue;
                ++placed;
                for (CSquare* cell : {origin, origin->GetNeighbour(d)})
                {
                    // Remove from the cell, put back, and remove from the other cell next round.
                    ASSERT_TRUE(cell->RemoveBlock(nullptr));
                    for (int gx = 0; gx < 4; ++gx)
                        for (int gy = 0; gy < 3; ++gy)
                        {
                            ASSERT_TRUE(w.At(gx, gy)->GetLayers().empty());
                            ASSERT_EQ(w.At(gx, gy)->GetHeights(), BLOCK_LEVEL());
                        }
                    ASSERT_TRUE(origin->AddBlock("Long Box", r));
                }
                ASSERT_TRUE(origin->RemoveBlock(nullptr));
            }
        }
    }
    EXPECT_EQ(placed, 2 * (3 * 3) + 2 * (4 * 2));
}

// Catches a highest point recomputed on every editor change, or never reset by a rebuild.
TEST(WorldGrid, HighestPointIsCachedUntilTheLinksAreRebuilt)
{
    WorldTest::World w;
    w->CreateGrid(2, 2);
    EXPECT_FLOAT_EQ(w->GetHighestPoint(), 0);
    w.At(0, 0)->AddBlock("Step", 0);
    EXPECT_FLOAT_EQ(w->GetHighestPoint(), 0);
    w->BuildSquares();
    EXPECT_FLOAT_EQ(w->GetHighestPoint(), 1);
}
}
