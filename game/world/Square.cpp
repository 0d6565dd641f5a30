// Square.cpp: a grid cell's heights, placement rules and path links.
#include "world/Square.h"

#include "app/GameEnums.h"
#include "world/EditorHistory.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <OgreColourValue.h>
#include <OgreManualObject.h>
#include <OgreString.h>

#include <cmath>

namespace
{
// Heights closer than this are equal.
const float heightTolerance = 0.000001f;
// How high a walker steps up, and how high a high jump pad throws it.
const float stepAllowance = 1.0f;
const float highJumpAllowance = 41.0f;
// Cost of a link through a portal.
const float portalLinkCost = 10.0f;
// CanWalkTo compares this with the top layer's type name by exact match, so the catalogue's name
// for the pad and this string must change together.
const char* const highJumpPadName = "High Jump Pad";

// In C++ the remainder keeps the sign of its left operand, so -1 % 4 is -1; adding 4 and reducing
// again gives 3, and any multiple of a full turn gives 0.
int NormaliseRotation(int rotation)
{
    return ((rotation % 4) + 4) % 4;
}

CWorld& World()
{
    return CWorld::getSingleton();
}

// An expired weak pointer locks to null, and that null is what RemoveEntity then receives. The
// references are dropped afterwards, while the layer itself stays in the stack.
void RemoveLayerEntities(LAYER& layer)
{
    CWorld& world = World();
    world.RemoveEntity(layer.blockEntity.lock().get());
    for (const boost::weak_ptr<CEntity>& attached : layer.attachedEntities)
        world.RemoveEntity(attached.lock().get());
    layer.blockEntity.reset();
    layer.attachedEntities.clear();
}
}

// Applies the one-turn table once per normalised quarter turn, so direction 3 with two turns goes
// 3, 0, 2. A turn of -1 runs as three turns and undoes a turn of +1: 2 goes 1, 3, 0. A value
// outside 0..7 comes back unchanged.
int RotateDirection(int direction, int quarterTurns)
{
    static const int step[DIRECTION_COUNT] = {2, 3, 1, 0, 6, 4, 7, 5};
    if (direction < 0 || direction >= DIRECTION_COUNT)
        return direction;
    for (int i = NormaliseRotation(quarterTurns); i > 0; --i)
        direction = step[direction];
    return direction;
}

// The pairs are 0-1, 2-3, 4-7 and 5-6. CanWalkTo uses this to find the edge of a neighbour that
// faces the square it is asked on.
int CSquare::GetOppositeDirection(int direction)
{
    static const int opposite[DIRECTION_COUNT] = {1, 0, 3, 2, 7, 6, 5, 4};
    if (direction < 0 || direction >= DIRECTION_COUNT)
        return direction;
    return opposite[direction];
}

std::pair<int, int> CSquare::SplitDiagonal(int direction)
{
    switch (direction)
    {
    case 4: return std::make_pair(0, 2);
    case 5: return std::make_pair(0, 3);
    case 6: return std::make_pair(1, 2);
    case 7: return std::make_pair(1, 3);
    default: return std::make_pair(0, 0);
    }
}

// The grid's second coordinate becomes the world's Z, and Y is the mean of the eight edge and
// corner heights, so on a slope the point lies between its low and high ends.
Ogre::Vector3 CSquare::GetSurfacePoint() const
{
    const Ogre::Vector2 centre = GetCentre();
    return Ogre::Vector3(centre.x, AverageOfEightHeights(heights), centre.y);
}

std::string CSquare::GetTopTypeName() const
{
    return layers.empty() ? std::string() : layers.back().typeName;
}

// Lists layers from the bottom up, each block entity before its border pieces, and skips those
// that have expired. The locks end inside the loop, so the returned raw pointers keep nothing
// alive and should not be stored.
std::vector<CEntity*> CSquare::CollectEntities() const
{
    std::vector<CEntity*> result;
    for (const LAYER& layer : layers)
    {
        if (boost::shared_ptr<CEntity> entity = layer.blockEntity.lock())
            result.push_back(entity.get());
        for (const boost::weak_ptr<CEntity>& attached : layer.attachedEntities)
            if (boost::shared_ptr<CEntity> entity = attached.lock())
                result.push_back(entity.get());
    }
    return result;
}

// Must run after every change to the layers, since placement and walking read the cached heights
// and not the stack. Each layer adds the level of its own footprint piece.
void CSquare::RecomputeHeights()
{
    heights = BLOCK_LEVEL();
    walkable = true;
    if (layers.empty())
        return;
    CWorld& world = World();
    for (const LAYER& layer : layers)
    {
        const BLOCK_TYPE type = world.GetBlockType(layer.typeName);
        const BLOCK_LEVEL level = type.GetLevel(layer.index);
        for (int i = 0; i < 8; ++i)
            heights[i] += level[i];
        // Overwritten on each pass, so the topmost layer alone decides whether the square can be
        // walked on; a bare square stays walkable.
        walkable = type.HasFlag(BLOCK_WALKABLE);
    }
    // Blocks stack only on flat squares, so the top layer's rotation turns the whole sum.
    for (int r = NormaliseRotation(layers.back().rotation); r > 0; --r)
    {
        // The turn reads from a copy because writing in place would overwrite values still to be
        // moved: the height of side 0 goes to side 2 before side 2 has been read.
        const BLOCK_LEVEL old = heights;
        for (int d = 0; d < DIRECTION_COUNT; ++d)
            heights[RotateDirection(d)] = old[d];
    }
}

// Leaves the layers in place and removes what stands for them in the world. The early return is
// needed because World() requires a living singleton.
void CSquare::RemoveEntities()
{
    if (!CWorld::getSingletonPtr())
        return;
    for (LAYER& layer : layers)
        RemoveLayerEntities(layer);
}

// Stops at the first missing neighbour, so a walk cannot cross a gap in the grid. A count of 0
// returns this square, and direction must be 0..7 because it indexes the array directly.
CSquare* CSquare::Step(int direction, int count)
{
    CSquare* square = this;
    for (int i = 0; i < count && square; ++i)
        square = square->neighbours[direction];
    return square;
}

const CSquare* CSquare::Step(int direction, int count) const
{
    return const_cast<CSquare*>(this)->Step(direction, count);
}

// The mean of eight heights equals their maximum only when all are the same: seven at 0 and one at
// 8 give a mean of 1 against a maximum of 8.
bool CSquare::IsFlat() const
{
    return std::fabs(AverageOfEightHeights(heights) - GetMaxLevelHeight(heights)) <= heightTolerance;
}

// Takes this square as the footprint origin and tests every cell before anything is changed, which
// lets AddBlock place the pieces without checks of its own. Each cell must exist, be flat and lie
// level with the origin; the stacking rules apply just to cells that already hold layers.
bool CSquare::CanPlaceBlock(const std::string& name, int rotation) const
{
    CWorld& world = World();
    const BLOCK_TYPE type = world.GetBlockType(name);
    // A name no catalogue knows (empty mesh) would be saved and then fail the next load.
    if (type.mesh.empty() || type.width < 1 || type.height < 1)
        return false;
    const int r = NormaliseRotation(rotation);
    // Width runs along +X and height along +Z, both turned with the block: at rotation 1 the width
    // runs towards -Z and the height towards +X.
    const int axisA = RotateDirection(3, r);
    const int axisB = RotateDirection(1, r);
    const float h0 = AverageOfEightHeights(heights);
    for (int i = 0; i < type.width; ++i)
    {
        for (int j = 0; j < type.height; ++j)
        {
            const CSquare* cell = Step(axisA, i);
            cell = cell ? cell->Step(axisB, j) : nullptr;
            if (!cell || !cell->IsFlat())
                return false;
            if (std::fabs(AverageOfEightHeights(cell->heights) - h0) > heightTolerance)
                return false;
            if (cell->layers.empty())
                continue;
            // A type without this flag can stand on bare cells only.
            if (!type.HasFlag(BLOCK_STACKABLE))
                return false;
            const LAYER& top = cell->layers.back();
            const BLOCK_TYPE under = world.GetBlockType(top.typeName);
            // A top layer that gives no support still accepts two things: a texture tile one cell
            // wide on a triangle, or a triangle on a triangle with the same rotation.
            if (!under.HasFlag(BLOCK_SUPPORT))
            {
                const bool tileOnTriangle = under.HasFlag(BLOCK_TRIANGLE) && type.HasFlag(BLOCK_TEXTURE) &&
                                            type.width == 1;
                const bool triangleOnTriangle = under.HasFlag(BLOCK_TRIANGLE) && type.HasFlag(BLOCK_TRIANGLE) &&
                                                r == NormaliseRotation(top.rotation);
                if (!tileOnTriangle && !triangleOnTriangle)
                    return false;
            }
            // A tile over a tile is accepted in one case, a transparent one over an opaque one, so
            // two opaque or two transparent tiles never lie directly on each other.
            if (type.HasFlag(BLOCK_TEXTURE) && under.HasFlag(BLOCK_TEXTURE) &&
                !(type.HasFlag(BLOCK_TRANSPARENT) && !under.HasFlag(BLOCK_TRANSPARENT)))
                return false;
            // BLOCK_UNIQUE forbids a second layer of the same name anywhere in the cell's stack,
            // whatever its rotation. BLOCK_UNIQUE_ROTATABLE forbids it for the same rotation, and
            // counts only when BLOCK_UNIQUE is not set.
            if (type.HasFlag(BLOCK_UNIQUE) && cell->HasLayer(name, r, true))
                return false;
            if (!type.HasFlag(BLOCK_UNIQUE) && type.HasFlag(BLOCK_UNIQUE_ROTATABLE) && cell->HasLayer(name, r, false))
                return false;
        }
    }
    return true;
}

// Nothing is changed when CanPlaceBlock refuses. After it agrees, every footprint cell is known to
// exist, so the chained Step calls below go unchecked.
bool CSquare::AddBlock(const std::string& name, int rotation)
{
    if (!CanPlaceBlock(name, rotation))
        return false;
    CWorld& world = World();
    const BLOCK_TYPE type = world.GetBlockType(name);
    const int r = NormaliseRotation(rotation);
    const int axisA = RotateDirection(3, r);
    const int axisB = RotateDirection(1, r);
    const bool coversTiles = type.HasFlag(BLOCK_FULLY_COVERED) && !type.HasFlag(BLOCK_TRIANGLE);
    for (int i = 0; i < type.width; ++i)
    {
        for (int j = 0; j < type.height; ++j)
        {
            CSquare* cell = Step(axisA, i)->Step(axisB, j);
            // A block that hides the whole cell first strips the tiles under it, from the top
            // down, until it meets something that is not a 1x1 texture tile. Larger tiles stay, as
            // they reach into other cells.
            while (coversTiles && !cell->layers.empty())
            {
                const BLOCK_TYPE top = world.GetBlockType(cell->layers.back().typeName);
                if (!top.HasFlag(BLOCK_TEXTURE) || top.width != 1 || top.height != 1)
                    break;
                // The covered tiles go into the undo history when there is one.
                CEditorHistory* history = CEditorHistory::getSingletonPtr();
                const bool removed = history ? history->ApplyEditorAction(cell, BLOCK_OPERATION::REMOVED, "", 0)
                                             : cell->RemoveBlock(nullptr);
                // A refused removal leaves the same tile on top, so without this exit the loop
                // would never end.
                if (!removed)
                    break;
            }
            LAYER layer;
            layer.typeName = name;
            // Numbers the piece by row and column: in a type 3 wide, i = 2 and j = 1 give 5.
            // FindTopOrigin takes this apart again, so both must use the same formula.
            layer.index = j * type.width + i;
            layer.rotation = r;
            cell->layers.push_back(layer);
            cell->RecomputeHeights();
            cell->CreateEntities(true);
        }
    }
    return true;
}

// Undoes the steps of AddBlock from the stored piece index. With width 3 and rotation 0, index 5
// means 5 % 3 = 2 steps towards -X and 5 / 3 = 1 step towards -Z.
CSquare* CSquare::FindTopOrigin()
{
    if (layers.empty())
        return nullptr;
    const LAYER& top = layers.back();
    const BLOCK_TYPE type = World().GetBlockType(top.typeName);
    // A type without a footprint would make the division below divide by zero, and an index
    // outside the footprint would lead to an unrelated square.
    if (type.width < 1 || type.height < 1 || top.index < 0 || top.index >= type.width * type.height)
        return nullptr;
    const int r = NormaliseRotation(top.rotation);
    CSquare* origin = Step(RotateDirection(2, r), top.index % type.width);
    return origin ? origin->Step(RotateDirection(0, r), top.index / type.width) : nullptr;
}

// True when every cell of the footprint has the matching piece, with the same name, rotation and
// index, as its top layer. A block resting on any one piece makes it false, which is how
// RemoveBlock refuses to pull out a covered block.
bool CSquare::IsTopBlockComplete() const
{
    CSquare* origin = const_cast<CSquare*>(this)->FindTopOrigin();
    if (!origin)
        return false;
    // A non-null origin means that this square has at least one layer, so back() is valid here.
    const LAYER& top = layers.back();
    const BLOCK_TYPE type = World().GetBlockType(top.typeName);
    const int r = NormaliseRotation(top.rotation);
    for (int i = 0; i < type.width; ++i)
    {
        for (int j = 0; j < type.height; ++j)
        {
            const CSquare* cell = origin->Step(RotateDirection(3, r), i);
            cell = cell ? cell->Step(RotateDirection(1, r), j) : nullptr;
            if (!cell || cell->layers.empty())
                return false;
            const LAYER& piece = cell->layers.back();
            if (NormaliseRotation(piece.rotation) != r || piece.typeName != top.typeName ||
                piece.index != j * type.width + i)
                return false;
        }
    }
    return true;
}

// Can be called on any square the block covers, because it works from the footprint origin. On
// refusal it returns false with op untouched and the stack unchanged.
bool CSquare::RemoveBlock(BLOCK_OPERATION* op)
{
    if (layers.empty() || !IsTopBlockComplete())
        return false;
    CSquare* origin = FindTopOrigin();
    const LAYER top = origin->layers.back();
    const BLOCK_TYPE type = World().GetBlockType(top.typeName);
    const int r = NormaliseRotation(top.rotation);
    if (op)
    {
        // Records the origin and not the square that was asked, so that AddBlock on op->square
        // with this name and rotation covers the same cells again.
        op->square = origin;
        op->blockType = top.typeName;
        op->rotation = r;
        op->kind = BLOCK_OPERATION::REMOVED;
    }
    for (int i = 0; i < type.width; ++i)
    {
        for (int j = 0; j < type.height; ++j)
        {
            CSquare* cell = origin->Step(RotateDirection(3, r), i)->Step(RotateDirection(1, r), j);
            if (cell->layers.empty())
                continue;
            // Has to come before the pop, since the layer holds the square's references to these
            // entities.
            RemoveLayerEntities(cell->layers.back());
            cell->layers.pop_back();
            cell->RecomputeHeights();
            cell->CreateEntities(true);
        }
    }
    return true;
}

// Searches the whole stack and compares the stored rotation as it is, so callers pass a value
// already normalised to 0..3.
bool CSquare::HasLayer(const std::string& name, int rotation, bool anyRotation) const
{
    for (const LAYER& layer : layers)
        if (layer.typeName == name && (anyRotation || layer.rotation == rotation))
            return true;
    return false;
}

// For a straight direction, compares the two edges that meet: with this edge at 0, a neighbour's
// edge at 1 is reachable and one at 1.5 is not. There is no limit on a drop. Whether this square
// itself is walkable is not asked.
bool CSquare::CanWalkTo(int direction) const
{
    if (direction < 0 || direction >= DIRECTION_COUNT)
        return false;
    const CSquare* next = neighbours[direction];
    if (!next || !next->walkable)
        return false;
    if (direction < 4)
    {
        float allowance = stepAllowance;
        // The pad throws one way, direction 0 turned by its rotation, so a pad with rotation 1
        // gives the larger allowance towards 2. In other directions the normal step applies.
        if (!layers.empty() && layers.back().typeName == highJumpPadName &&
            direction == RotateDirection(0, layers.back().rotation))
            allowance = highJumpAllowance;
        return next->heights[GetOppositeDirection(direction)] <= heights[direction] + allowance;
    }
    const std::pair<int, int> parts = SplitDiagonal(direction);
    const CSquare* first = neighbours[parts.first];
    const CSquare* second = neighbours[parts.second];
    // A diagonal needs both ways round the corner: direction 4 needs 0 then 2, and also 2 then 0.
    // The order of the operands matters, as each CanWalkTo proves its neighbour non-null before
    // that neighbour is used.
    return CanWalkTo(parts.first) && first->CanWalkTo(parts.second) && CanWalkTo(parts.second) &&
           second->CanWalkTo(parts.first);
}

// Rebuilds all three lists from the neighbours, which discards portal links, so AddPortalLink has
// to run afterwards. It reads heights and walkability, which must be up to date on the surrounding
// squares too.
void CSquare::ComputeLinks()
{
    links.clear();
    for (int d = 0; d < DIRECTION_COUNT; ++d)
    {
        if (!neighbours[d] || !CanWalkTo(d))
            continue;
        LINK link;
        link.target = neighbours[d];
        // The cost is the distance between centres, so with squares of size 10 a straight link
        // costs 10 and a diagonal one about 14.1.
        link.cost = (neighbours[d]->GetCentre() - GetCentre()).length();
        links.push_back(link);
    }
    redLinks = links;
    blueLinks = links;
}

// Marks the square as portal linked even when the target is already in the list; in that case no
// second link is added.
void CSquare::AddPortalLink(CSquare* target, int colour)
{
    portalLinked = true;
    for (const LINK& link : links)
        if (link.target == target)
            return;
    LINK link;
    link.target = target;
    link.cost = portalLinkCost;
    links.push_back(link);
    // In capture the flag red portals serve only red bots and blue portals only blue ones.
    const bool ctf = WorldServices::Get().GetGameMode() == CTF;
    // In capture the flag, colour 0 skips the blue list and colour 1 skips the red one; any other
    // colour goes into both. The common list takes every new link.
    if (!ctf || colour != 0)
        blueLinks.push_back(link);
    if (!ctf || colour != 1)
        redLinks.push_back(link);
}

std::vector<LINK> CSquare::GetLinks(int team) const
{
    return GetLinkList(team);
}

// Any team other than BLUE or RED gets the common list. The reference points into this square, so
// ComputeLinks and AddPortalLink change what the caller sees.
const std::vector<LINK>& CSquare::GetLinkList(int team) const
{
    if (team == BLUE)
        return blueLinks;
    if (team == RED)
        return redLinks;
    return links;
}

// Asks the neighbours afresh and does not read the stored links, so portal links are not drawn.
void CSquare::DrawLinks(Ogre::ManualObject* lines) const
{
    const Ogre::Vector2 centre = GetCentre();
    const Ogre::Vector3 start(centre.x, GetMaxLevelHeight(heights) + 1, centre.y);
    for (int i = 0; i < DIRECTION_COUNT; ++i)
    {
        if (!neighbours[i] || !CanWalkTo(i))
            continue;
        const Ogre::ColourValue colour = i < 4 ? Ogre::ColourValue::Green : Ogre::ColourValue::Blue;
        const Ogre::Vector2 target = neighbours[i]->GetCentre();
        const Ogre::Vector3 end(target.x, start.y, target.y);
        lines->position(start);
        lines->colour(colour);
        // Each line covers a third of the way, so a pair of squares linked both ways shows two
        // separate strokes, and a one-way link shows just one.
        lines->position(start + (end - start) / 3);
        lines->colour(colour);
    }
}

// The highest layer whose material is not "None", compared without regard to case, decides; bare
// ground or a stack of such layers gives "Dirt".
std::string CSquare::GetGroundMaterial() const
{
    CWorld& world = World();
    for (std::vector<LAYER>::const_reverse_iterator it = layers.rbegin(); it != layers.rend(); ++it)
    {
        const BLOCK_TYPE type = world.GetBlockType(it->typeName);
        if (!Ogre::StringUtil::match(type.material, "None", false))
            return type.material;
    }
    return "Dirt";
}

// Uses the same search as GetGroundMaterial, so the flag comes from the layer that supplies the
// material. The "Dirt" fallback leaves no footprints.
bool CSquare::LeavesFootprints() const
{
    CWorld& world = World();
    for (std::vector<LAYER>::const_reverse_iterator it = layers.rbegin(); it != layers.rend(); ++it)
    {
        const BLOCK_TYPE type = world.GetBlockType(it->typeName);
        if (!Ogre::StringUtil::match(type.material, "None", false))
            return type.HasFlag(BLOCK_FOOTPRINT);
    }
    return false;
}

// Looks in the neighbour for the layer that starts at the tile's own base height, adding up mean
// layer heights from the ground. The edge of the grid, or no layer starting at that height, calls
// for a border.
bool CSquare::NeedsBorder(const BLOCK_TYPE& tileType, float baseHeight, int direction) const
{
    if (!tileType.HasFlag(BLOCK_TEXTURE))
        return false;
    const CSquare* next = direction >= 0 && direction < DIRECTION_COUNT ? neighbours[direction] : nullptr;
    if (!next)
        return true;
    CWorld& world = World();
    float base = 0;
    for (size_t i = 0; i < next->layers.size(); ++i)
    {
        const BLOCK_TYPE type = world.GetBlockType(next->layers[i].typeName);
        // For a tile at base 10 beside a block of mean height 10 with a tile on it, the first
        // layer starts at 0 and is passed over, and the second starts at 10 and is compared. The
        // first match decides.
        if (std::fabs(baseHeight - base) <= heightTolerance)
        {
            if (i + 1 < next->layers.size())
            {
                // A full block standing on the matching layer hides it, so there is nothing for
                // the tile to join with.
                const BLOCK_TYPE above = world.GetBlockType(next->layers[i + 1].typeName);
                if (above.HasFlag(BLOCK_FULLY_COVERED) && !above.HasFlag(BLOCK_TRIANGLE))
                    return true;
            }
            // Equal border names join without a border piece.
            return type.border != tileType.border;
        }
        base += AverageOfEightHeights(type.GetLevel(next->layers[i].index));
    }
    return true;
}

// layerIndex must name an existing layer. Bits are gathered in order: slopes, sides, corners, and
// last the sides a triangle underneath takes away.
unsigned CSquare::BorderMask(size_t layerIndex, float baseHeight, bool onTriangle, int triangleRotation) const
{
    CWorld& world = World();
    const BLOCK_TYPE type = world.GetBlockType(layers[layerIndex].typeName);
    unsigned mask = 0;
    if (layerIndex + 1 < layers.size())
    {
        const BLOCK_TYPE above = world.GetBlockType(layers[layerIndex + 1].typeName);
        // A covering triangle above sets the slope bit of its own rotation, so rotation 1 sets bit
        // 9.
        if (above.HasFlag(BLOCK_TRIANGLE) && above.HasFlag(BLOCK_FULLY_COVERED))
            mask |= 1u << (8 + NormaliseRotation(layers[layerIndex + 1].rotation));
    }
    if (onTriangle)
        mask |= 1u << (8 + (NormaliseRotation(triangleRotation) + 2) % 4);
    // A corner piece only where neither side that meets there has one.
    static const int cornerSides[4][2] = {{0, 2}, {0, 3}, {1, 2}, {1, 3}};
    // Sides come before corners because a corner tests bits already set: corner 5 is skipped when
    // side 0 or side 3 has a border.
    for (int i = 0; i < DIRECTION_COUNT; ++i)
    {
        if (i >= 4 && (mask & ((1u << cornerSides[i - 4][0]) | (1u << cornerSides[i - 4][1]))))
            continue;
        if (NeedsBorder(type, baseHeight, i))
            mask |= 1u << i;
    }
    if (onTriangle)
    {
        // Cleared after the loop, so the corners were decided with these sides still counted.
        // Rotation 0 drops sides 1 and 3.
        static const int clearedSides[4][2] = {{1, 3}, {0, 3}, {0, 2}, {1, 2}};
        const int r = NormaliseRotation(triangleRotation);
        mask &= ~((1u << clearedSides[r][0]) | (1u << clearedSides[r][1]));
    }
    return mask;
}
