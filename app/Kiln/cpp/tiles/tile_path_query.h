// Path search over the tile world: A* (f = g + h, straight steps 10,
// diagonals 14, h = 10 x Manhattan distance) run a budget of expansions at a
// time. TilePathQuery searches the physical grid, LogicalTilePathQuery the
// logical grid (2 x 2 physical tiles a node). Nodes live in one pool per
// class, shared by every query of that class and addressed by index.
//
// The world owns its queries (through its slot tables); a query refers back
// to the world with a plain pointer. Main thread only. Each query charges
// what it holds to the native ledger (native_memory.h): its own lists and
// the pool nodes it has taken, as they grow.
#pragma once
#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_base.h"
#include "engine/common/handle.h"
#include "engine/common/native_memory.h"

namespace kiln {

class TileWorldPhysical;

struct TilePathNode {
    i32 x, y;
    i32 parent;  // -1 for the start
    i32 h, g;
    i32 closed;  // expanded already
};

class TilePathNodePool {
public:
    static constexpr i32 kGrowth = 1024;
    // Pops a free node; a fresh block hands out its highest index first.
    i32 Alloc();
    void Free(i32 index) { m_free.push_back(index); }
    TilePathNode& operator[](i32 i) { return m_nodes[size_t(i)]; }
    const TilePathNode& operator[](i32 i) const { return m_nodes[size_t(i)]; }
    i32 GetCapacity() const { return i32(m_nodes.size()); }
    i32 GetFreeCount() const { return i32(m_free.size()); }

private:
    std::vector<TilePathNode> m_nodes;
    std::vector<i32> m_free;
};

// The search shared by both query classes; Grid supplies IsBlocked(x, y) and
// the node pool.
class TilePathSearch {
public:
    static constexpr i32 kStraightCost = 10;
    static constexpr i32 kDiagonalCost = 14;
    // Costs and estimates stop here, so that g + h always fits an int: a goal
    // or start a billion tiles away saturates instead of overflowing.
    static constexpr i32 kMaxCost = (1 << 30) - 1;

    // Runs at most budget expansions; true when the search has finished (the
    // goal is the current node, or nothing is left to expand).
    bool Solve(i32 budget);
    // Nodes on the chain from the current node to the start, both included.
    i32 GetNodeCount() const;
    // Twice the coordinates of the node that many parent steps from the
    // current one (stopping at the start).
    TilePoint GetNodeFromEnd(i32 steps) const;
    TilePoint GetStart() const { return {m_startX, m_startY}; }
    TilePoint GetGoal() const { return {m_goalX, m_goalY}; }
    i32 GetOpenCount() const { return m_openCount; }
    i32 GetClosedCount() const { return m_closedCount; }

protected:
    // Writes, for the eight neighbours of (x, y) in search order, whether each is blocked.
    using BlockedTest = void (*)(const TileWorldPhysical& world, u32 mask, i32 x, i32 y, bool blocked[8]);

    TilePathSearch(TileWorldPhysical& world, TilePathNodePool& pool, BlockedTest blocked, i32 startX, i32 startY,
                   i32 goalX, i32 goalY, u32 blockingMask);
    ~TilePathSearch();
    TilePathSearch(const TilePathSearch&) = delete;
    TilePathSearch& operator=(const TilePathSearch&) = delete;
    void Reserve(i32 entries);

private:
    // Nodes are found by coordinate through pages of 16 x 16 cells, each cell
    // -1 (no node) or node index x 2 + 1 when closed. Pages are found through
    // a small open-addressed table, the last one used kept at hand.
    static constexpr i32 kPageShift = 4;
    static constexpr i32 kPageCells = 1 << (2 * kPageShift);
    struct PageSlot {
        u64 key;
        i32 offset;  // first cell in m_cells; -1 = empty slot
    };
    struct HeapEntry {
        i32 f;
        i32 node;
    };

    i32 Heuristic(i32 x, i32 y) const;
    i32 NewNode(i32 x, i32 y, i32 parent, i32 g, i32& cell);
    // The cell of (x, y), its page made when missing.
    i32& Cell(i32 x, i32 y)
    {
        const u64 key = (u64(u32(x >> kPageShift)) << 32) | u32(y >> kPageShift);
        if (m_lastPageOffset < 0 || key != m_lastPageKey) FindPage(key);
        const i32 mask = (1 << kPageShift) - 1;
        return m_cells[size_t(m_lastPageOffset + (x & mask) + ((y & mask) << kPageShift))];
    }
    bool Search(i32 budget);
    // Charges the lists and the pool nodes taken.
    void Charge();
    // Makes the page of key the one at hand (creating it when missing).
    void FindPage(u64 key);
    void GrowPages();
    void PushOpen(i32 node, i32 f);
    // Drops heap entries of nodes that are closed or whose f changed since.
    void SettleTop();

    TileWorldPhysical& m_world;
    TilePathNodePool& m_pool;
    BlockedTest m_blocked;
    u32 m_blockingMask;
    i32 m_startX, m_startY, m_goalX, m_goalY;
    i32 m_current = -1;
    i32 m_openCount = 0;
    i32 m_closedCount = 0;
    std::vector<HeapEntry> m_heap;  // min-heap on f
    std::vector<PageSlot> m_pages;  // power-of-two size
    i32 m_pageCount = 0;
    std::vector<i32> m_cells;
    u64 m_lastPageKey = 0;
    i32 m_lastPageOffset = -1;  // -1: no page at hand
    std::vector<i32> m_nodes;  // every node of this query, to give back
    common::NativeCharge m_charge;
};

class TilePathQuery : public common::StrongHandledObject<TilePathQuery>, public TilePathSearch {
public:
    // Start and goal in physical tiles. A tile is blocked when its object (or
    // the empty record) shares an attribute bit with the mask; tiles beyond
    // the grid are blocked.
    TilePathQuery(TileWorldPhysical& world, i32 startX, i32 startY, i32 goalX, i32 goalY, u32 blockingMask);
    ~TilePathQuery() override = default;
    static TilePathNodePool& GetPool();
};

class LogicalTilePathQuery : public common::StrongHandledObject<LogicalTilePathQuery>, public TilePathSearch {
public:
    // Start and goal in physical tiles, halved. A logical tile is blocked when
    // one of its four physical tiles (each clamped to the grid) is.
    LogicalTilePathQuery(TileWorldPhysical& world, i32 startX, i32 startY, i32 goalX, i32 goalY, u32 blockingMask);
    ~LogicalTilePathQuery() override = default;
    static TilePathNodePool& GetPool();
};

}  // namespace kiln
