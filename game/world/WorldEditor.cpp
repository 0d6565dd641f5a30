// WorldEditor.cpp: the editor's grid operations - move, resize, mirror and blocked rotations.
#include "world/World.h"

#include "world/EditorHistory.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The history points at squares whose contents these operations replace.
void ClearEditorHistory()
{
    if (CEditorHistory* history = CEditorHistory::getSingletonPtr())
        history->Clear();
}

// A move by the largest grid size or more moves nothing onto any grid; clamped, no arithmetic overflows.
int ClampMove(int delta)
{
    const int limit = CWorld::maxGridSize;
    return std::max(-limit, std::min(limit, delta));
}

// Each step of a move visits squares from the edge the contents move towards.
int MoveOrder(int b, int delta, int size)
{
    // For size 5, delta 2 and b from 2 to 4 this gives 2, 1, 0; with delta -2 it gives 2, 3, 4.
    return delta >= 0 ? size - 1 - b : b;
}
}

// The whole grid is checked before the first square is written, so a refused move changes nothing.
bool CWorld::MoveBlocks(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return true;
    dx = ClampMove(dx);
    dy = ClampMove(dy);
    // Contents that would leave the grid refuse the move.
    for (int x = 0; x < width; ++x)
    {
        for (int y = 0; y < height; ++y)
        {
            // With width 5 and dx 2, columns 3 and 4 must be empty; with dx -2, columns 0 and 1.
            const bool leaves = (dx < 0 && x < -dx) || (dx > 0 && x >= width - dx) || (dy < 0 && y < -dy) ||
                                (dy > 0 && y >= height - dy);
            if (leaves && !GetSquare(x, y)->GetLayers().empty())
                return false;
        }
    }
    const int adx = std::abs(dx);
    const int ady = std::abs(dy);
    // Starting at adx leaves out the columns just found empty, so x + dx stays on the grid. A
    // target square was either found empty or has already been moved on, so no contents are
    // overwritten.
    for (int bx = adx; bx < width; ++bx)
    {
        const int x = MoveOrder(bx, dx, width);
        for (int by = ady; by < height; ++by)
        {
            const int y = MoveOrder(by, dy, height);
            *GetSquare(x + dx, y + dy) = *GetSquare(x, y);
            *GetSquare(x, y) = CSquare();
        }
    }
    LinkSquares();
    ClearEditorHistory();
    return true;
}

bool CWorld::ResizeGrid(int w, int h)
{
    if (w == width && h == height)
        return true;
    if (w < 0 || h < 0 || w > maxGridSize || h > maxGridSize)
        return false;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if ((x >= w || y >= h) && !GetSquare(x, y)->GetLayers().empty())
                return false;
    // CreateGrid changes the row length, so the old squares are read with oldWidth: at a width of
    // 4, square (1, 2) is old[9].
    const std::vector<CSquare> old = squares;
    const int oldWidth = width;
    const int oldHeight = height;
    CreateGrid(w, h);
    for (int x = 0; x < std::min(w, oldWidth); ++x)
        for (int y = 0; y < std::min(h, oldHeight); ++y)
            *GetSquare(x, y) = old[x + y * oldWidth];
    LinkSquares();
    return true;
}

// Growing has to come before the move and shrinking after it. From width 4 to 3 with column 3 in
// use and dx -1, the first resize is refused; the move then empties column 3 and the second resize
// succeeds.
bool CWorld::ResizeGrid(int w, int h, int dx, int dy)
{
    const int oldWidth = width;
    const int oldHeight = height;
    dx = ClampMove(dx);
    dy = ClampMove(dy);
    if (ResizeGrid(w, h))
    {
        if (MoveBlocks(dx, dy))
            return true;
        // This cannot be refused: the failed move changed nothing, so squares outside the old size
        // are still empty.
        ResizeGrid(oldWidth, oldHeight);
        return false;
    }
    if (MoveBlocks(dx, dy))
    {
        if (ResizeGrid(w, h))
            return true;
        // The move left its trailing edge empty, so the reverse move fits.
        MoveBlocks(-dx, -dy);
        return false;
    }
    return false;
}

bool CWorld::MirrorMap(bool alongX)
{
    const int oldWidth = width;
    const int oldHeight = height;
    const int newWidth = alongX ? 2 * width : width;
    const int newHeight = alongX ? height : 2 * height;
    if (!ResizeGrid(newWidth, newHeight))
        return false;
    for (int x = 0; x < oldWidth; ++x)
    {
        for (int y = 0; y < oldHeight; ++y)
        {
            // Both coordinates are flipped, so the copy is a half turn: a 4 x 3 map doubled along
            // x becomes 8 x 3, and (0, 0) lands on (7, 2). Targets lie in the new half, so no
            // source is overwritten.
            CSquare* target = GetSquare(newWidth - 1 - x, newHeight - 1 - y);
            *target = *GetSquare(x, y);
            for (LAYER& layer : target->GetLayers())
            {
                // A half turn is two quarter steps: rotation 3 becomes 1.
                layer.rotation = (layer.rotation + 2) % 4;
                // The copy has no entities of its own until the world is rebuilt.
                layer.blockEntity.reset();
                layer.attachedEntities.clear();
            }
            target->RecomputeHeights();
        }
    }
    LinkSquares();
    EnforceRotations();
    return true;
}

int CWorld::EnforceRotations()
{
    int count = 0;
    for (int x = 0; x < width; ++x)
    {
        for (int y = 0; y < height; ++y)
        {
            CSquare* square = GetSquare(x, y);
            bool changed = false;
            for (LAYER& layer : square->GetLayers())
            {
                const BLOCK_TYPE type = GetBlockType(layer.typeName);
                // Types wider or higher than one square keep their rotation here, blocked or not.
                if (type.width == 1 && type.height == 1 && type.blockedRotations.count(layer.rotation))
                {
                    layer.rotation = 0;
                    ++count;
                    changed = true;
                }
            }
            if (changed)
                square->RecomputeHeights();
        }
    }
    if (count > 0)
        ClearEditorHistory();
    return count;
}
