// WorldEditorTest.cpp: placement rules, removal, the undo history and the grid operations.
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
struct Placement
{
    const char* what;
    std::vector<std::pair<const char*, int>> below;  // placed first on square (1, 1)
    const char* name;
    int rotation;
    bool accepted;
};

// Catches each placement rule applied wrongly: flatness, stacking, support, tiles, uniqueness, names.
TEST(WorldEditor, PlacementRules)
{
    const Placement cases[] = {
        {"empty square", {}, "Step", 0, true},
        {"on a ramp", {{"Slope", 0}}, "Step", 0, false},
        {"stackable on support", {{"Step", 0}}, "Step", 0, true},
        {"not stackable", {{"Step", 0}}, "Wall", 0, false},
        {"on a block without support", {{"Wall", 0}}, "Step", 0, false},
        {"tile on a flat triangle", {{"Flat Triangle", 0}}, "Ground", 0, true},
        {"triangle on triangle, same rotation", {{"Flat Triangle", 1}}, "Flat Triangle", 1, true},
        {"triangle on triangle, other rotation", {{"Flat Triangle", 1}}, "Flat Triangle", 2, false},
        {"transparent tile on opaque tile", {{"Ground", 0}}, "Glass", 0, true},
        {"opaque tile on a tile", {{"Ground", 0}}, "Ground", 0, false},
        {"tile on a transparent tile", {{"Glass", 0}}, "Glass", 0, false},
        {"unique, any rotation", {{"Statue", 0}}, "Statue", 2, false},
        {"unique rotatable, same rotation", {{"Lamp", 3}}, "Lamp", 3, false},
        {"unique rotatable, other rotation", {{"Lamp", 3}}, "Lamp", 0, true},
        {"type no catalogue knows", {}, "Nothing Like It", 0, false},
        {"section without a mesh", {}, "No Mesh", 0, false},
        {"empty name", {}, "", 0, false},
    };
    for (const Placement& c : cases)
    {
        WorldTest::World w;
        w->CreateGrid(3, 3);
        for (const auto& block : c.below)
            ASSERT_TRUE(w.At(1, 1)->AddBlock(block.first, block.second)) << c.what;
        EXPECT_EQ(w.At(1, 1)->CanPlaceBlock(c.name, c.rotation), c.accepted) << c.what;
        const size_t layers = w.At(1, 1)->GetLayers().size();
        EXPECT_EQ(w.At(1, 1)->AddBlock(c.name, c.rotation), c.accepted) << c.what;
        EXPECT_EQ(w.At(1, 1)->GetLayers().size(), layers + (c.accepted ? 1 : 0)) << c.what;
    }
}

// Catches footprints checked in the wrong direction or against cells at other heights.
TEST(WorldEditor, FootprintsOfWideBlocks)
{
    WorldTest::World w;
    w->CreateGrid(4, 2);
    EXPECT_FALSE(w.At(3, 0)->AddBlock("Long Box", 0));
    ASSERT_TRUE(w.At(3, 0)->AddBlock("Long Box", 2));
    EXPECT_EQ(w.Stack(2, 0), "Long Box");
    EXPECT_EQ(w.At(2, 0)->GetLayers()[0].index, 1);
    // Next to a flat square at another height, and on support of equal height on every cell.
    ASSERT_TRUE(w.At(0, 1)->AddBlock("Step", 0));
    EXPECT_FALSE(w.At(0, 1)->AddBlock("Long Box", 0));
    EXPECT_FALSE(w.At(1, 1)->AddBlock("Long Box", 2));
    ASSERT_TRUE(w.At(1, 1)->AddBlock("Step", 0));
    EXPECT_TRUE(w.At(0, 1)->AddBlock("Long Box", 0));
    // Only tiles one square wide lie on triangles.
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Flat Triangle", 0));
    ASSERT_TRUE(w.At(1, 0)->AddBlock("Flat Triangle", 0));
    EXPECT_FALSE(w.At(0, 0)->AddBlock("Wide Tile", 0));
    EXPECT_TRUE(w.At(0, 0)->AddBlock("Ground", 0));
}

// Catches a removal that leaves pieces behind, reports the wrong origin, or digs under another block.
TEST(WorldEditor, RemovingAWideBlockFromAnyCell)
{
    WorldTest::World w;
    w->CreateGrid(4, 4);
    for (int r = 0; r < 4; ++r)
    {
        ASSERT_TRUE(w.At(1, 1)->AddBlock("Big Slab", r)) << r;
        std::vector<CSquare*> cells;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                if (!w.At(x, y)->GetLayers().empty())
                    cells.push_back(w.At(x, y));
        ASSERT_EQ(cells.size(), 4u);
        BLOCK_OPERATION op;
        ASSERT_TRUE(cells.back()->RemoveBlock(&op));
        EXPECT_EQ(op.square, w.At(1, 1));
        EXPECT_EQ(op.rotation, r);
        EXPECT_EQ(op.blockType, "Big Slab");
        EXPECT_EQ(op.kind, BLOCK_OPERATION::REMOVED);
        for (CSquare* cell : cells)
            EXPECT_TRUE(cell->GetLayers().empty());
    }
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Big Slab", 0));
    ASSERT_TRUE(w.At(1, 1)->AddBlock("Step", 0));
    EXPECT_FALSE(w.At(0, 0)->RemoveBlock(nullptr));
    EXPECT_EQ(w.Stack(0, 0), "Big Slab");
    EXPECT_TRUE(w.At(1, 1)->RemoveBlock(nullptr));
    EXPECT_TRUE(w.At(0, 0)->RemoveBlock(nullptr));
    EXPECT_FALSE(w.At(0, 0)->RemoveBlock(nullptr));
}

// Catches covered tiles removed without entries, so that undo cannot bring them back.
TEST(WorldEditor, FullyCoveredBlockOverTilesRecordsTheTiles)
{
    WorldTest::World w;
    w->CreateGrid(3, 3);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            ASSERT_TRUE(w.history->ApplyEditorAction(w.At(x, y), BLOCK_OPERATION::PLACED, "Ground", 0));
    const size_t before = w.history->GetEntries().size();
    ASSERT_TRUE(w.history->ApplyEditorAction(w.At(0, 0), BLOCK_OPERATION::PLACED, "Big Slab", 0));
    const std::list<BLOCK_OPERATION>& entries = w.history->GetEntries();
    ASSERT_EQ(entries.size(), before + 5);
    int removals = 0;
    for (const BLOCK_OPERATION& entry : entries)
        removals += entry.kind == BLOCK_OPERATION::REMOVED && entry.blockType == "Ground";
    EXPECT_EQ(removals, 4);
    EXPECT_EQ(w.Stack(1, 1), "Big Slab");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(w.history->UndoBlockOperation()) << i;
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(w.Stack(x, y), "Ground");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(w.history->RedoBlockOperation()) << i;
    EXPECT_EQ(w.Stack(1, 0), "Big Slab");
    EXPECT_FALSE(w.history->RedoBlockOperation());
}

// Catches a history that grows without bound or loses the newest entries instead of the oldest.
TEST(WorldEditor, HistoryKeepsTheNewest200)
{
    WorldTest::World w;
    w->CreateGrid(15, 15);
    for (int i = 0; i < 201; ++i)
        ASSERT_TRUE(w.history->ApplyEditorAction(w.At(i % 15, i / 15), BLOCK_OPERATION::PLACED, "Step", 0));
    EXPECT_EQ(w.history->GetEntries().size(), 200u);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(w.history->UndoBlockOperation());
    EXPECT_FALSE(w.history->UndoBlockOperation());
    EXPECT_EQ(w.Stack(0, 0), "Step");
    EXPECT_EQ(w.Stack(1, 0), "");
}

// Catches a new action that keeps the entries it made unreachable, and refused actions recorded.
TEST(WorldEditor, NewActionDiscardsRedo)
{
    WorldTest::World w;
    w->CreateGrid(3, 1);
    EXPECT_FALSE(w.history->UndoBlockOperation());
    EXPECT_FALSE(w.history->RedoBlockOperation());
    ASSERT_TRUE(w.history->ApplyEditorAction(w.At(0, 0), BLOCK_OPERATION::PLACED, "Step", 0));
    ASSERT_TRUE(w.history->ApplyEditorAction(w.At(1, 0), BLOCK_OPERATION::PLACED, "Statue", 0));
    ASSERT_TRUE(w.history->UndoBlockOperation());
    ASSERT_TRUE(w.history->ApplyEditorAction(w.At(2, 0), BLOCK_OPERATION::PLACED, "Wall", 0));
    EXPECT_FALSE(w.history->ApplyEditorAction(w.At(2, 0), BLOCK_OPERATION::PLACED, "Wall", 0));
    EXPECT_FALSE(w.history->ApplyEditorAction(w.At(1, 0), BLOCK_OPERATION::REMOVED, "", 0));
    EXPECT_FALSE(w.history->ApplyEditorAction(w.At(1, 0), BLOCK_OPERATION::PLACED, "", 0));
    std::vector<std::string> names;
    for (const BLOCK_OPERATION& entry : w.history->GetEntries())
        names.push_back(entry.blockType);
    EXPECT_EQ(names, (std::vector<std::string>{"Step", "Wall"}));
    EXPECT_FALSE(w.history->RedoBlockOperation());
    ASSERT_TRUE(w.history->ApplyEditorAction(w.At(0, 0), BLOCK_OPERATION::REMOVED, "", 0));
    ASSERT_TRUE(w.history->UndoBlockOperation());
    EXPECT_EQ(w.Stack(0, 0), "Step");
}

// Catches undo entries that outlive the squares they point at.
TEST(WorldEditor, GridOperationsClearTheHistory)
{
    WorldTest::World w;
    auto fill = [&w]() {
        w->CreateGrid(4, 4);
        ASSERT_TRUE(w.history->ApplyEditorAction(w.At(1, 1), BLOCK_OPERATION::PLACED, "Lamp", 0));
        ASSERT_TRUE(w.history->CanUndo());
    };
    fill();
    ASSERT_TRUE(w->MoveBlocks(1, 0));
    EXPECT_FALSE(w.history->CanUndo());
    fill();
    ASSERT_TRUE(w->ResizeGrid(5, 5));
    EXPECT_FALSE(w.history->CanUndo());
    fill();
    w.At(1, 1)->GetLayers()[0].rotation = 1;
    EXPECT_EQ(w->EnforceRotations(), 1);
    EXPECT_EQ(w.At(1, 1)->GetLayers()[0].rotation, 0);
    EXPECT_FALSE(w.history->CanUndo());
    fill();
    EXPECT_EQ(w->EnforceRotations(), 0);
    EXPECT_TRUE(w.history->CanUndo());
}

// Catches moves that lose blocks at the edge or leave copies behind.
TEST(WorldEditor, MoveBlocks)
{
    WorldTest::World w;
    w->CreateGrid(4, 3);
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Long Box", 0));
    ASSERT_TRUE(w.At(2, 2)->AddBlock("Step", 0));
    EXPECT_TRUE(w->MoveBlocks(0, 0));
    EXPECT_FALSE(w->MoveBlocks(0, 1));
    EXPECT_FALSE(w->MoveBlocks(-1, 0));
    ASSERT_TRUE(w->MoveBlocks(1, 0));
    EXPECT_EQ(w.Stack(0, 0), "");
    EXPECT_EQ(w.Stack(1, 0), "Long Box");
    EXPECT_EQ(w.Stack(2, 0), "Long Box");
    EXPECT_EQ(w.Stack(3, 2), "Step");
    EXPECT_EQ(w.At(3, 2)->GetNeighbour(2), w.At(2, 2));
    EXPECT_FALSE(w->MoveBlocks(1, 0));
    ASSERT_TRUE(w->MoveBlocks(-1, -0));
    EXPECT_TRUE(w.At(1, 0)->RemoveBlock(nullptr));
    // Moves far beyond any grid (from scripts) push everything out, or move nothing on an empty grid.
    for (int delta : {INT_MIN, INT_MAX})
    {
        EXPECT_FALSE(w->MoveBlocks(delta, 0)) << delta;
        EXPECT_FALSE(w->MoveBlocks(0, delta)) << delta;
        EXPECT_FALSE(w->ResizeGrid(2, 2, delta, delta)) << delta;
        EXPECT_EQ(w->GetWidth(), 4);
        EXPECT_EQ(w.Stack(2, 2), "Step");
    }
    w->CreateGrid(3, 3);
    EXPECT_TRUE(w->MoveBlocks(INT_MIN, INT_MAX));
}

// Catches a combined resize and move that leaves the grid half changed.
TEST(WorldEditor, ResizeAndMoveIsAllOrNothing)
{
    WorldTest::World w;
    w->CreateGrid(3, 3);
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Long Box", 0));
    EXPECT_FALSE(w->ResizeGrid(1, 3));
    EXPECT_FALSE(w->ResizeGrid(-1, 3));
    EXPECT_FALSE(w->ResizeGrid(3, 300));
    EXPECT_EQ(w->GetWidth(), 3);
    // Grow and shift: the map keeps its shape one square further along each axis.
    ASSERT_TRUE(w->ResizeGrid(5, 5, 1, 1));
    EXPECT_EQ(w.Stack(1, 1), "Long Box");
    EXPECT_EQ(w.Stack(2, 1), "Long Box");
    EXPECT_TRUE(w.At(2, 1)->IsTopBlockComplete());
    // Shrink after a move: the move comes first.
    ASSERT_TRUE(w->ResizeGrid(4, 4, -1, -1));
    EXPECT_EQ(w->GetWidth(), 4);
    EXPECT_EQ(w.Stack(0, 0), "Long Box");
    // A move that would push the box out of the grid leaves the size as it was.
    EXPECT_FALSE(w->ResizeGrid(6, 6, -1, 0));
    EXPECT_EQ(w->GetWidth(), 4);
    EXPECT_EQ(w->GetHeight(), 4);
    EXPECT_EQ(w.Stack(0, 0), "Long Box");
    // A shrink that fails either way leaves everything as it was.
    EXPECT_FALSE(w->ResizeGrid(1, 1, 0, 0));
    EXPECT_EQ(w->GetWidth(), 4);
}

// Catches mirrored halves that are not turned by half a turn, or footprints broken by the copy.
TEST(WorldEditor, MirrorMap)
{
    WorldTest::World w;
    w->CreateGrid(10, 8);
    ASSERT_TRUE(w.At(0, 0)->AddBlock("Step", 0));
    ASSERT_TRUE(w.At(3, 2)->AddBlock("Long Box", 1));
    ASSERT_TRUE(w.At(5, 5)->AddBlock("Slope", 0));
    ASSERT_TRUE(w->MirrorMap(true));
    EXPECT_EQ(w->GetWidth(), 20);
    EXPECT_EQ(w->GetHeight(), 8);
    EXPECT_EQ(w.Stack(19, 7), "Step");
    EXPECT_EQ(w.At(19, 7)->GetLayers()[0].rotation, 2);
    EXPECT_EQ(w.Stack(0, 0), "Step");
    EXPECT_EQ(w.Stack(16, 5), "Long Box");
    EXPECT_EQ(w.At(16, 5)->GetLayers()[0].rotation, 3);
    EXPECT_FLOAT_EQ(GetMaxLevelHeight(w.At(16, 5)->GetHeights()), 10);
    EXPECT_EQ(w.Stack(16, 6), "Long Box");
    for (int x = 0; x < 20; ++x)
    {
        for (int y = 0; y < 8; ++y)
        {
            if (!w.At(x, y)->GetLayers().empty())
            {
                EXPECT_TRUE(w.At(x, y)->IsTopBlockComplete()) << x << "," << y;
            }
        }
    }
    // A one-square type whose turned rotation is blocked goes back to rotation 0.
    EXPECT_EQ(w.Stack(14, 2), "Slope");
    EXPECT_EQ(w.At(14, 2)->GetLayers()[0].rotation, 0);
    ASSERT_TRUE(w->MirrorMap(false));
    EXPECT_EQ(w->GetHeight(), 16);
    EXPECT_EQ(w.Stack(19, 15), "Step");
    EXPECT_EQ(w.Stack(0, 8), "Step");
    // A doubled grid above the maximum size is refused.
    w->CreateGrid(200, 10);
    EXPECT_FALSE(w->MirrorMap(true));
    EXPECT_EQ(w->GetWidth(), 200);
}
}
