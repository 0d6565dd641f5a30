// PathSearcher.cpp: A* with a node store and open-addressing hash kept between searches, a 4-ary heap as
// the open list, and neighbour caches for states with few neighbours.
#include "gameplay/PathSearcher.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace pathsearch
{
namespace
{
const uint32_t initialBuckets = 512;
const uint64_t fibonacci = 0x9E3779B97F4A7C15ull;
const float unvisitedCost = FLT_MAX / 2;
}

PathSearcher::PathSearcher(Graph* g, int nodesPerBlock) : graph(g), blockSize(std::max(nodesPerBlock, 1))
{
    nodes.reserve(static_cast<size_t>(blockSize));
    uint32_t size = initialBuckets;
    while (size < 2u * static_cast<uint32_t>(std::min(blockSize, 1 << 24)))
        size *= 2;
    buckets.assign(size, BUCKET{nullptr, NONE});
    hashShift = 64;
    for (uint32_t s = size; s > 1; s >>= 1)
        --hashShift;
}

void PathSearcher::Reset()
{
    // Cleared at the next search, so that many changes in a row cost nothing each.
    resetPending = true;
}

void PathSearcher::ApplyPendingReset()
{
    if (!resetPending)
        return;
    resetPending = false;
    nodes.clear();
    memos.clear();
    std::fill(buckets.begin(), buckets.end(), BUCKET{nullptr, NONE});
    frame = 0;
}

void PathSearcher::NextFrame()
{
    if (++frame != 0)
        return;
    // The search number wrapped: no old node may pass for one of this search.
    for (SEARCH_NODE& node : nodes)
        node.frame = 0;
    frame = 1;
}

uint32_t PathSearcher::FindSlot(void* state) const
{
    const uint32_t mask = static_cast<uint32_t>(buckets.size() - 1);
    uint32_t slot = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(state) * fibonacci) >> hashShift);
    while (buckets[slot].node != NONE && buckets[slot].state != state)
        slot = (slot + 1) & mask;
    return slot;
}

void PathSearcher::GrowHash()
{
    buckets.assign(buckets.size() * 2, BUCKET{nullptr, NONE});
    --hashShift;
    for (uint32_t i = 0; i < nodes.size(); ++i)
        buckets[FindSlot(nodes[i].state)] = BUCKET{nodes[i].state, i};
}

uint32_t PathSearcher::FetchNode(void* state, float costFromStart, float estToGoal, uint32_t parent)
{
    const uint32_t slot = FindSlot(state);
    uint32_t index = buckets[slot].node;
    if (index == NONE)
    {
        index = static_cast<uint32_t>(nodes.size());
        if (nodes.size() == nodes.capacity())
            nodes.reserve(nodes.size() + static_cast<size_t>(blockSize) + nodes.size() / 2);
        nodes.emplace_back();
        SEARCH_NODE& made = nodes.back();
        made.state = state;
        made.numAdjacent = -1;
        buckets[slot] = BUCKET{state, index};
        if (nodes.size() * 2 > buckets.size())
            GrowHash();
    }
    SEARCH_NODE& node = nodes[index];
    node.costFromStart = costFromStart;
    node.estToGoal = estToGoal;
    node.parent = parent;
    node.frame = frame;
    node.flags = 0;
    return index;
}

void PathSearcher::ClearForFrame(SEARCH_NODE& node)
{
    node.costFromStart = unvisitedCost;
    node.estToGoal = unvisitedCost;
    node.parent = NONE;
    node.frame = frame;
    node.flags = 0;
}

uint32_t PathSearcher::CurrentNode(void* state)
{
    const uint32_t index = buckets[FindSlot(state)].node;
    if (index == NONE)
        return FetchNode(state, unvisitedCost, unvisitedCost, NONE);
    if (nodes[index].frame != frame)
        ClearForFrame(nodes[index]);
    return index;
}

void PathSearcher::Expand(uint32_t index, void* end)
{
    const float reached = nodes[index].costFromStart;
    const int known = nodes[index].numAdjacent;
    if (known >= 0 && known <= CACHE_SIZE)
    {
        for (int i = 0; i < known; ++i)
        {
            const NODE_COST entry = nodes[index].adjacent[i];
            SEARCH_NODE& neighbour = nodes[entry.node];
            if (neighbour.frame != frame)
                ClearForFrame(neighbour);
            Relax(index, reached, entry.node, entry.cost, end);
        }
        return;
    }
    stateCosts.clear();
    graph->AdjacentCost(nodes[index].state, stateCosts);
    const size_t count = stateCosts.size();
    if (count <= static_cast<size_t>(CACHE_SIZE))
    {
        nodes[index].numAdjacent = static_cast<int16_t>(count);
        for (size_t i = 0; i < count; ++i)
        {
            const STATE_COST entry = stateCosts[i];
            const uint32_t child = CurrentNode(entry.state);
            nodes[index].adjacent[i] = NODE_COST{child, entry.cost};
            Relax(index, reached, child, entry.cost, end);
        }
        return;
    }
    // The graph is asked every time; where it answers as before, the nodes are taken from the memo.
    SEARCH_NODE& node = nodes[index];
    if (node.numAdjacent != CACHE_SIZE + 1 || node.memo.count < count)
    {
        node.numAdjacent = CACHE_SIZE + 1;
        node.memo = MEMO_SPAN{static_cast<uint32_t>(memos.size()), static_cast<uint32_t>(count)};
        memos.resize(memos.size() + count, MEMO_ENTRY{nullptr, NONE});
    }
    const size_t first = node.memo.first;
    for (size_t i = 0; i < count; ++i)
    {
        const STATE_COST entry = stateCosts[i];
        MEMO_ENTRY& memo = memos[first + i];
        uint32_t child = memo.node;
        if (child != NONE && memo.state == entry.state)
        {
            if (nodes[child].frame != frame)
                ClearForFrame(nodes[child]);
        }
        else
        {
            child = CurrentNode(entry.state);
            memo = MEMO_ENTRY{entry.state, child};
        }
        Relax(index, reached, child, entry.cost, end);
    }
}

void PathSearcher::Relax(uint32_t parent, float reached, uint32_t index, float stepCost, void* end)
{
    // FLT_MAX marks a neighbour that cannot be entered; infinity and NaN are read the same way.
    if (!(stepCost < FLT_MAX))
        return;
    // A negative step would let the search go round a loop for ever.
    const float newCost = reached + std::max(stepCost, 0.0f);
    SEARCH_NODE& child = nodes[index];
    if ((child.flags & (OPEN | CLOSED)) && newCost >= child.costFromStart)
        return;
    child.costFromStart = newCost;
    child.parent = parent;
    // The goal stays the same through a search, so a node's estimate is asked once per search.
    if (child.estToGoal == unvisitedCost)
        child.estToGoal = Estimate(child.state, end);
    child.flags = OPEN;
    Push(index, newCost + child.estToGoal);
}

void PathSearcher::Push(uint32_t index, float totalCost)
{
    // Floats in an order that compares as unsigned integers; totals are never NaN.
    uint32_t bits;
    std::memcpy(&bits, &totalCost, sizeof bits);
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    const uint32_t number = static_cast<uint32_t>(pushed.size());
    pushed.push_back(index);
    nodes[index].sequence = number;
    const uint64_t key = (static_cast<uint64_t>(bits) << 32) | number;

    size_t at = open.size();
    open.push_back(key);
    while (at > 0)
    {
        const size_t parent = (at - 1) / 4;
        if (open[parent] <= key)
            break;
        open[at] = open[parent];
        at = parent;
    }
    open[at] = key;
}

uint32_t PathSearcher::Pop()
{
    while (!open.empty())
    {
        const uint64_t top = open.front();
        const uint64_t last = open.back();
        open.pop_back();
        const size_t count = open.size();
        if (count > 0)
        {
            size_t at = 0;
            for (;;)
            {
                const size_t first = 4 * at + 1;
                if (first >= count)
                    break;
                size_t best = first;
                uint64_t least = open[first];
                if (first + 4 <= count)
                {
                    // The least of four without branches: the keys are in the order of the data.
                    const uint64_t* child = &open[first];
                    const uint64_t low01 = std::min(child[0], child[1]);
                    const uint64_t low23 = std::min(child[2], child[3]);
                    const size_t at01 = child[1] < child[0] ? 1 : 0;
                    const size_t at23 = child[3] < child[2] ? 3 : 2;
                    best = first + (low23 < low01 ? at23 : at01);
                    least = std::min(low01, low23);
                }
                else
                {
                    for (size_t c = first + 1; c < count; ++c)
                        if (open[c] < least)
                        {
                            least = open[c];
                            best = c;
                        }
                }
                if (least >= last)
                    break;
                open[at] = least;
                at = best;
            }
            open[at] = last;
        }
        const uint32_t number = static_cast<uint32_t>(top);
        const uint32_t index = pushed[number];
        SEARCH_NODE& node = nodes[index];
        // An entry left behind by a later push of the same node is skipped.
        if ((node.flags & OPEN) && node.sequence == number)
        {
            node.flags = static_cast<uint8_t>(node.flags & ~OPEN);
            return index;
        }
    }
    return NONE;
}

float PathSearcher::Estimate(void* from, void* to)
{
    // A NaN would break the open list's order; it says nothing, so it counts as no estimate.
    const float estimate = graph->LeastCostEstimate(from, to);
    return std::isnan(estimate) ? 0.0f : estimate;
}

int PathSearcher::Solve(void* start, void* end, std::vector<void*>* path, float* cost)
{
    if (cost)
        *cost = 0;
    expanded = 0;
    if (start == end)
        return START_END_SAME;

    ApplyPendingReset();
    NextFrame();
    open.clear();
    pushed.clear();
    const float estimate = Estimate(start, end);
    const uint32_t first = FetchNode(start, 0, estimate, NONE);
    nodes[first].flags = OPEN;
    Push(first, estimate);

    for (;;)
    {
        const uint32_t current = Pop();
        if (current == NONE)
            return NO_SOLUTION;
        if (nodes[current].state == end)
        {
            if (path)
            {
                path->clear();
                for (uint32_t i = current; i != NONE; i = nodes[i].parent)
                    path->push_back(nodes[i].state);
                std::reverse(path->begin(), path->end());
            }
            if (cost)
                *cost = nodes[current].costFromStart;
            return SOLVED;
        }
        ++expanded;
        // Closed before its neighbours are looked at, so a link back to itself is never taken.
        nodes[current].flags |= CLOSED;
        Expand(current, end);
    }
}
}
