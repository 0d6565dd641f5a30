// WorldPathsTest.cpp: walkability, path links, portal links per team and the spawn queries.
#include "WorldTestSupport.h"

#include <OgreManualObject.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using WorldTest::HasLink;

// Catches a step allowance that lets walkers climb too high, or limits stepping down.
TEST(WorldPaths, StepsUpOfOneButNotOneAndAHalf)
{
    WorldTest::World w;
    w->CreateGrid(3, 1);
    ASSERT_TRUE(w.At(1, 0)->AddBlock("Step", 0));      // 1 unit
    ASSERT_TRUE(w.At(2, 0)->AddBlock("High Step", 0)); // 1.5 units
    w.services.gameMode = DM;
    EXPECT_TRUE(w.At(0, 0)->CanWalkTo(3));
    EXPECT_TRUE(w.At(1, 0)->CanWalkTo(2));
    EXPECT_TRUE(w.At(1, 0)->CanWalkTo(3));  // 1 -> 1.5: half a unit up
    EXPECT_TRUE(w.At(2, 0)->CanWalkTo(2));
    w.At(1, 0)->RemoveBlock(nullptr);
    EXPECT_FALSE(w.At(1, 0)->CanWalkTo(3));
    EXPECT_TRUE(w.At(2, 0)->CanWalkTo(2));
}

// Catches the jump pad's allowance in the wrong direction or for every direction.
TEST(WorldPaths, HighJumpPadThrowsOnlyForwards)
{
    WorldTest::World w;
    w->CreateGrid(3, 3);
    ASSERT_TRUE(w.At(1, 1)->AddBlock("High Jump Pad", 1));
    for (CSquare* square : {w.At(0, 1), w.At(2, 1), w.At(1, 0), w.At(1, 2)})
        ASSERT_TRUE(square->AddBlock("Tower", 0));
    EXPECT_TRUE(w.At(1, 1)->CanWalkTo(2));   // rotation 1 faces -X
    EXPECT_FALSE(w.At(1, 1)->CanWalkTo(3));
    EXPECT_FALSE(w.At(1, 1)->CanWalkTo(0));
    EXPECT_FALSE(w.At(1, 1)->CanWalkTo(1));
    const int facing[4] = {0, 2, 1, 3};
    for (int r = 0; r < 4; ++r)
    {
        ASSERT_TRUE(w.At(1, 1)->RemoveBlock(nullptr));
        ASSERT_TRUE(w.At(1, 1)->AddBlock("High Jump Pad", r));
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(w.At(1, 1)->CanWalkTo(d), d == facing[r]) << "rotation " << r << " direction " << d;
    }
}

// Catches diagonal links that cut past a blocked or raised corner, and wrong link costs.
TEST(WorldPaths, DiagonalLinksNeedBothCornerPaths)
{
    WorldTest::World w;
    w->CreateGrid(3, 3);
    w->BuildSquares();
    const std::vector<LINK> links = w.At(1, 1)->GetLinks(NEUTRAL);
    ASSERT_EQ(links.size(), 8u);
    EXPECT_EQ(links[0].target, w.At(1, 0));
    EXPECT_FLOAT_EQ(links[0].cost, 10.0f);
    EXPECT_EQ(links[7].target, w.At(2, 2));
    EXPECT_FLOAT_EQ(links[7].cost, 10.0f * std::sqrt(2.0f));

    ASSERT_TRUE(w.At(2, 1)->AddBlock("Wall", 0));
    w->BuildSquares();
    EXPECT_FALSE(HasLink(w.At(1, 1)->GetLinks(NEUTRAL), w.At(2, 1)));
    EXPECT_FALSE(HasLink(w.At(1, 1)->GetLinks(NEUTRAL), w.At(2, 2)));
    EXPECT_FALSE(HasLink(w.At(1, 1)->GetLinks(NEUTRAL), w.At(2, 0)));
    EXPECT_TRUE(HasLink(w.At(1, 1)->GetLinks(NEUTRAL), w.At(0, 2)));

    ASSERT_TRUE(w.At(1, 2)->AddBlock("Step", 0));
    EXPECT_TRUE(w.At(1, 1)->CanWalkTo(6));
    ASSERT_TRUE(w.At(1, 2)->RemoveBlock(nullptr));
    ASSERT_TRUE(w.At(1, 2)->AddBlock("High Step", 0));
    EXPECT_FALSE(w.At(1, 1)->CanWalkTo(6));
    EXPECT_FALSE(w.At(0, 2)->CanWalkTo(5));
}

// Catches portal links given to the wrong team in capture the flag, or added twice.
TEST(WorldPaths, PortalLinksPerTeam)
{
    const struct
    {
        int mode;
        int colour;
        bool red;
        bool blue;
    } rows[] = {{CTF, 0, true, false}, {CTF, 1, false, true}, {CTF, 2, true, true},
                {DM, 0, true, true},   {TDM, 1, true, true}, {-1, 0, true, true}};
    for (const auto& row : rows)
    {
        WorldTest::World w;
        w.services.gameMode = row.mode;
        w->CreateGrid(5, 1);
        w->BuildSquares();
        CSquare* from = w.At(0, 0);
        CSquare* to = w.At(4, 0);
        from->AddPortalLink(to, row.colour);
        EXPECT_TRUE(from->IsPortalLinked());
        EXPECT_TRUE(HasLink(from->GetLinks(NEUTRAL), to));
        EXPECT_EQ(HasLink(from->GetLinks(RED), to), row.red) << row.mode << "/" << row.colour;
        EXPECT_EQ(HasLink(from->GetLinks(BLUE), to), row.blue) << row.mode << "/" << row.colour;
        const size_t count = from->GetLinks(NEUTRAL).size();
        from->AddPortalLink(to, 2);
        EXPECT_EQ(from->GetLinks(NEUTRAL).size(), count);
        EXPECT_FLOAT_EQ(from->GetLinks(NEUTRAL).back().cost, 10.0f);
    }
}

// Catches capture the flag allowed on maps that miss a spawn or a flag.
TEST(WorldPaths, CanPlayMode)
{
    WorldTest::World w;
    w->CreateGrid(4, 2);
    EXPECT_TRUE(w->CanPlayMode(DM));
    EXPECT_TRUE(w->CanPlayMode(TDM));
    EXPECT_FALSE(w->CanPlayMode(7));
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Flag Spawn Red", 0));
    ASSERT_TRUE(w.At(1, 0)->AddBlock("Flag Spawn Blue", 0));
    ASSERT_TRUE(w.At(2, 0)->AddBlock("Player Spawn Red", 0));
    EXPECT_FALSE(w->CanPlayMode(CTF));
    // Any layer counts, not only the top one.
    ASSERT_TRUE(w.At(3, 0)->AddBlock("Step", 0));
    ASSERT_TRUE(w.At(3, 0)->AddBlock("Player Spawn Blue", 0));
    w.At(3, 0)->GetLayers().push_back(LAYER());
    w.At(3, 0)->GetLayers().back().typeName = "Step";
    ASSERT_EQ(w.At(3, 0)->GetTopTypeName(), "Step");
    EXPECT_TRUE(w->CanPlayMode(CTF));
}

// Catches spawns that ignore the team, land on walls, or pick the nearest spawn.
TEST(WorldPaths, SpawnSquares)
{
    WorldTest::World w;
    w->CreateGrid(5, 1);
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Player Spawn Deathmatch", 0));
    ASSERT_TRUE(w.At(2, 0)->AddBlock("Player Spawn Deathmatch", 0));
    ASSERT_TRUE(w.At(4, 0)->AddBlock("Player Spawn Deathmatch", 0));
    ASSERT_TRUE(w.At(1, 0)->AddBlock("Wall", 0));
    ASSERT_TRUE(w.At(3, 0)->AddBlock("Wall", 0));
    EXPECT_EQ(w->GetFarthestDeathmatchSpawn(), nullptr);
    w.services.players = {Ogre::Vector2(5, 5)};
    EXPECT_EQ(w->GetFarthestDeathmatchSpawn(), w.At(4, 0));
    w.services.players = {Ogre::Vector2(5, 5), Ogre::Vector2(45, 5)};
    EXPECT_EQ(w->GetFarthestDeathmatchSpawn(), w.At(2, 0));
    w.services.players = {Ogre::Vector2(25, 5)};
    EXPECT_EQ(w->GetFarthestDeathmatchSpawn(), w.At(0, 0));  // a tie goes to the earlier square
    EXPECT_EQ(w->GetFlagSpawnSquare(0), nullptr);
    for (int i = 0; i < 50; ++i)
    {
        const std::string red = w->GetPlayerSpawnSquare(RED)->GetTopTypeName();
        EXPECT_NE(red, "Wall");
        EXPECT_EQ(w->GetPlayerSpawnSquare(NEUTRAL)->GetTopTypeName(), "Player Spawn Deathmatch");
    }
    EXPECT_NE(w->GetRandomSquareWithType(""), nullptr);
    EXPECT_EQ(w->GetRandomSquareWithType("Flag Spawn Blue"), nullptr);
}

// Catches ground materials that stop at a "None" layer or default wrongly.
TEST(WorldPaths, GroundMaterialAndFootprints)
{
    WorldTest::World w;
    w->CreateGrid(4, 1);
    EXPECT_EQ(w.At(3, 0)->GetGroundMaterial(), "Dirt");
    EXPECT_FALSE(w.At(3, 0)->LeavesFootprints());
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Long Box", 0));
    w.At(0, 0)->GetLayers().push_back(LAYER());
    w.At(0, 0)->GetLayers().back().typeName = "Slope";
    EXPECT_EQ(w.At(0, 0)->GetGroundMaterial(), "Wood");
    ASSERT_TRUE(w.At(2, 0)->AddBlock("Step", 0));
    EXPECT_EQ(w.At(2, 0)->GetGroundMaterial(), "");
    ASSERT_TRUE(w.At(3, 0)->AddBlock("Ground", 0));
    EXPECT_EQ(w.At(3, 0)->GetGroundMaterial(), "Sand");
    EXPECT_TRUE(w.At(3, 0)->LeavesFootprints());
}
}

namespace
{
// Catches debug lines drawn for blocked directions, or left behind when switched off.
TEST(WorldPaths, WayPointLinesShowWalkableDirections)
{
    WorldTest::World w;
    w->CreateGrid(3, 1);
    ASSERT_TRUE(w.At(2, 0)->AddBlock("Wall", 0));
    w->SetRenderWayPoints(true);
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().getSceneManager("MainScene");
    ASSERT_TRUE(scene->hasManualObject("WayPoints"));
    Ogre::ManualObject* lines = scene->getManualObject("WayPoints");
    ASSERT_EQ(lines->getSections().size(), 1u);
    // (0,0) -> (1,0), (1,0) -> (0,0) and off the wall (2,0) -> (1,0); nothing onto the wall.
    EXPECT_EQ(lines->getSections()[0]->getRenderOperation()->vertexData->vertexCount, 6u);
    w->SetRenderWayPoints(false);
    EXPECT_TRUE(lines->getSections().empty());
}
}

namespace
{
// The four checks of a diagonal step from S past its corners a and b to D: S to a, a to D,
// S to b, b to D. Flat squares of heights 0, 1 ("Step") and 1.5 ("High Step") make each check
// fail alone; any one failing check refuses the diagonal, in each of the four diagonals.
// Catches a diagonal that tests only one L-shaped path or drops one of the four checks.
TEST(WorldPaths, DiagonalNeedsAllFourChecksInEveryDiagonal)
{
    struct Case { const char* failing; float s, a, b, d; bool link; };
    const Case cases[] = {{"none", 0, 1, 1, 1, true},       {"none, down", 1, 0, 0, 1, true},
                          {"S to a", 0, 1.5f, 0, 1, false},  {"a to D", 1, 0, 1, 1.5f, false},
                          {"S to b", 0, 0, 1.5f, 1, false},  {"b to D", 1, 1, 0, 1.5f, false}};
    // Grid offsets of the straight directions -Z, +Z, -X, +X.
    const int dx[4] = {0, 0, -1, 1};
    const int dy[4] = {-1, 1, 0, 0};
    auto place = [](CSquare* square, float height) {
        if (height > 0.0f)
        {
            ASSERT_TRUE(square->AddBlock(height == 1.0f ? "Step" : "High Step", 0));
        }
    };
    for (int diagonal = 4; diagonal < 8; ++diagonal)
    {
        const std::pair<int, int> split = CSquare::SplitDiagonal(diagonal);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string("diagonal ") + std::to_string(diagonal) + ", failing " + c.failing);
            WorldTest::World w;
            w->CreateGrid(3, 3);
            CSquare* s = w.At(1, 1);
            CSquare* a = w.At(1 + dx[split.first], 1 + dy[split.first]);
            CSquare* b = w.At(1 + dx[split.second], 1 + dy[split.second]);
            CSquare* d = w.At(1 + dx[split.first] + dx[split.second], 1 + dy[split.first] + dy[split.second]);
            ASSERT_EQ(s->GetNeighbour(diagonal), d);
            place(s, c.s);
            place(a, c.a);
            place(b, c.b);
            place(d, c.d);
            w->BuildSquares();
            EXPECT_EQ(s->CanWalkTo(diagonal), c.link);
            EXPECT_EQ(HasLink(s->GetLinks(NEUTRAL), d), c.link);
            EXPECT_TRUE(HasLink(s->GetLinks(NEUTRAL), a) || c.a > c.s + 1.0f);
        }
    }
}
}
