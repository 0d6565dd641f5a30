// PathSearcher.h: the A* path finder over an abstract graph of opaque states, built for many short
// searches in a row. Depends on nothing of the game, the engine or the world.
#pragma once

#include <cstdint>
#include <vector>

namespace pathsearch
{
// A neighbour of a state and the cost of stepping there; FLT_MAX marks a neighbour that cannot be entered.
struct STATE_COST
{
    void* state = nullptr;
    float cost = 0;
};

// The graph a search runs over. States are pointer-sized values compared by identity.
class Graph
{
public:
    virtual ~Graph() = default;
    // An estimate of the cost from one state to another; one that never exceeds the real cost gives the
    // cheapest path.
    virtual float LeastCostEstimate(void* from, void* to) = 0;
    // Appends every neighbour of the state with the cost of the step.
    virtual void AdjacentCost(void* state, std::vector<STATE_COST>& adjacent) = 0;
    // A diagnostic print of a state.
    virtual void PrintStateInfo(void* state) = 0;
};

// Each user (a bot) keeps its own. Nodes stay in a store and a hash between searches and count as unvisited in
// the next search through a search number; the neighbours of a state with at most four of them are asked
// of the graph once and kept until Reset, a state with more is asked on every expansion.
//
// The estimate need not be consistent: a closed node reached more cheaply is reopened. Of open nodes with
// equal totals the one pushed first is expanded first; a node whose total was lowered or that was
// reopened counts as pushed at that moment.
class PathSearcher
{
public:
    enum
    {
        SOLVED = 0,
        NO_SOLUTION = 1,
        START_END_SAME = 2
    };

    // blockSize: nodes reserved at a time (the bots use 250).
    explicit PathSearcher(Graph* graph, int blockSize = 250);
    PathSearcher(const PathSearcher&) = delete;
    PathSearcher& operator=(const PathSearcher&) = delete;

    // Finds a path from start to end. SOLVED: the path holds start, the states between from the start
    // side, and end, and cost the path's cost. NO_SOLUTION: path untouched. START_END_SAME: path
    // untouched. The cost is 0 unless solved.
    int Solve(void* start, void* end, std::vector<void*>* path, float* cost);

    // Drops every node with its costs and cached neighbours; call it whenever the graph's costs change.
    // The memory is kept for the next search.
    void Reset();

    // Nodes expanded by the last Solve (figures for benchmarks).
    int GetExpandedCount() const { return expanded; }

private:
    enum : uint32_t
    {
        NONE = 0xFFFFFFFFu
    };
    enum : uint8_t
    {
        OPEN = 1,
        CLOSED = 2
    };
    static const int CACHE_SIZE = 4;

    struct NODE_COST
    {
        uint32_t node;
        float cost;
    };

    // Where the nodes of a state's last answer are kept, for states with more than CACHE_SIZE neighbours.
    struct MEMO_SPAN
    {
        uint32_t first;
        uint32_t count;
    };

    struct MEMO_ENTRY
    {
        void* state;
        uint32_t node;
    };

    // One cache line: the search fields, then the neighbour cache.
    struct SEARCH_NODE
    {
        void* state;
        float costFromStart;
        float estToGoal;
        uint32_t parent;
        uint32_t frame;     // the search that last set this node up
        uint32_t sequence;  // the push that put it on the open list last
        int16_t numAdjacent;  // -1 until the neighbours are known, then their count (CACHE_SIZE + 1: more)
        uint8_t flags;
        union
        {
            NODE_COST adjacent[CACHE_SIZE];  // up to CACHE_SIZE neighbours: the answer itself
            MEMO_SPAN memo;                  // more: the nodes of the last answer, to spare the hash
        };
    };

    struct BUCKET
    {
        void* state;
        uint32_t node;  // NONE when empty
    };

    void ApplyPendingReset();
    float Estimate(void* from, void* to);
    void NextFrame();
    // The node of a state, found or made, set to the given costs and parent with both flags clear.
    uint32_t FetchNode(void* state, float costFromStart, float estToGoal, uint32_t parent);
    // The slot of the state in the hash (holding it, or the empty slot where it belongs).
    uint32_t FindSlot(void* state) const;
    void GrowHash();
    // A neighbour's node for this search: a node left from an earlier search is cleared first.
    uint32_t CurrentNode(void* state);
    void ClearForFrame(SEARCH_NODE& node);
    // Expands a node: relaxes each of its neighbours, asking the graph unless they are cached.
    void Expand(uint32_t node, void* end);
    void Relax(uint32_t parent, float reached, uint32_t child, float stepCost, void* end);

    // The open list is a 4-ary heap of keys (the total's bits in sortable order, then the push's sequence
    // number); a lowered or reopened node is pushed again and its older entries are skipped when popped.
    void Push(uint32_t node, float totalCost);
    uint32_t Pop();

    Graph* graph;
    int blockSize;
    std::vector<SEARCH_NODE> nodes;
    std::vector<BUCKET> buckets;  // open addressing, size a power of two
    uint32_t hashShift = 0;
    std::vector<uint64_t> open;
    std::vector<uint32_t> pushed;  // the node of each push of this search, by sequence number
    std::vector<MEMO_ENTRY> memos;
    uint32_t frame = 0;
    bool resetPending = false;
    int expanded = 0;
    std::vector<STATE_COST> stateCosts;
};
}
