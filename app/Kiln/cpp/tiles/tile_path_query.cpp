/*
 * Implements the A* search declared beside it. The constructor creates the start node, and each
 * Solve call expands up to a budget of nodes: it closes the heap's top, asks the query's
 * blocked-test function about its eight neighbours, and opens or improves their nodes. Nodes come
 * from a pool shared by all queries of one class, and each query keeps the indices it took so that
 * its destructor can give them back. A node is found by coordinate through a paged cell map whose
 * pages sit in an open-addressed table. The open list is a binary heap whose stale entries are
 * dropped lazily.
 */
#include "app/Kiln/cpp/tiles/tile_path_query.h"

#include <algorithm>
#include <cmath>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace kiln {

namespace {

// The eight neighbours in their search order.
constexpr i32 kNeighbourX[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr i32 kNeighbourY[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

// Scrambles the bits of a page key so that neighbouring pages, whose keys differ only in their low
// bits, spread over the table instead of probing into one run.
u64 Mix(u64 k)
{
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    return k;
}

// std heap functions keep the largest element on top, so ordering by "a comes after b when a.f >
// b.f" turns them into a min-heap on f.
bool HeapAfter(const auto& a, const auto& b) { return a.f > b.f; }

void PhysicalBlocked(const TileWorldPhysical& world, u32 mask, i32 x, i32 y, bool blocked[8])
{
    const i32 w = world.GetWidth();
    // Only when the tile is at least one tile from every edge do all eight linear offsets below
    // stay inside the grid.
    if (x > 0 && y > 0 && x < w - 1 && y < world.GetHeight() - 1) {
        // Away from the edge: the eight tiles by linear index.
        const i32 offsets[8] = {-1 - w, -1, -1 + w, -w, w, 1 - w, 1, 1 + w};
        const PhysicalTile* tiles = world.GetTiles() + (x + y * w);
        const TileObjectInfo* records = world.GetRecords();
        const u32 count = u32(world.GetStoredRecordCount());
        // The mask is in attribute bits, which sit at bits 4..27 of the flags word: mask bit 0
        // tests flags bit 4.
        const u32 flagMask = mask << 4;
        for (int k = 0; k < 8; ++k) {
            const u32 index = tiles[offsets[k]].ObjectIndex();
            // A tile whose decoded index is not below the stored record count is treated as open
            // here.
            blocked[k] = index < count && (records[index].flags & flagMask) != 0;
        }
        return;
    }
    for (int k = 0; k < 8; ++k) {
        const i64 nx = i64(x) + kNeighbourX[k], ny = i64(y) + kNeighbourY[k];
        // Tiles beyond the grid are blocked (the walls stop a search only
        // when the mask holds a collision bit).
        blocked[k] = nx < 0 || ny < 0 || nx >= world.GetWidth() || ny >= world.GetHeight() ||
                     world.GetRecordOfTile(i32(nx), i32(ny)).HasAnyAttribute(mask);
    }
}

void LogicalBlocked(const TileWorldPhysical& world, u32 mask, i32 x, i32 y, bool blocked[8])
{
    // The largest valid physical column and row, used to clamp the four tiles of each logical
    // neighbour.
    const i64 w = world.GetWidth() - 1, h = world.GetHeight() - 1;
    for (int k = 0; k < 8; ++k) {
        // Logical tile (x, y) covers physical tiles 2x..2x+1 by 2y..2y+1; for example, logical
        // neighbour (3, 5) checks physical (6..7, 10..11).
        const i64 px = 2 * (i64(x) + kNeighbourX[k]), py = 2 * (i64(y) + kNeighbourY[k]);
        bool b = false;
        // The scan stops at the first blocked physical tile.
        for (i64 dy = 0; dy < 2 && !b; ++dy)
            for (i64 dx = 0; dx < 2 && !b; ++dx)
                b = world.GetRecordOfTile(i32(std::clamp<i64>(px + dx, 0, w)), i32(std::clamp<i64>(py + dy, 0, h)))
                        .HasAnyAttribute(mask);
        blocked[k] = b;
    }
}

}  // namespace

i32 TilePathNodePool::Alloc()
{
    // With no free node, the pool grows by kGrowth nodes. The new indices are pushed in rising
    // order, so the highest one is handed out first. Growing may move the nodes, so a reference
    // into the pool is stale after any Alloc.
    if (m_free.empty()) {
        const i32 first = i32(m_nodes.size());
        m_nodes.resize(m_nodes.size() + kGrowth, TilePathNode{});
        for (i32 i = 0; i < kGrowth; ++i) m_free.push_back(first + i);
    }
    const i32 index = m_free.back();
    m_free.pop_back();
    return index;
}

TilePathSearch::TilePathSearch(TileWorldPhysical& world, TilePathNodePool& pool, BlockedTest blocked, i32 startX,
                               i32 startY, i32 goalX, i32 goalY, u32 blockingMask)
    : m_world(world), m_pool(pool), m_blocked(blocked), m_blockingMask(blockingMask & kTileAttrMask),
      m_startX(startX), m_startY(startY), m_goalX(goalX), m_goalY(goalY)
{
    // Starts with 16 empty page slots, a power of two as FindPage's mask requires, and room for 32
    // pages of cells.
    m_pages.assign(16, PageSlot{0, -1});
    m_cells.reserve(32 * kPageCells);
    // The start node has no parent and starts with g = kStraightCost. It is the current node
    // before the first Solve.
    m_current = NewNode(startX, startY, -1, kStraightCost, Cell(startX, startY));
    Charge();
}

TilePathSearch::~TilePathSearch()
{
    // The pool is shared, so every node this query took goes back to it.
    for (i32 node : m_nodes) m_pool.Free(node);
}

void TilePathSearch::Reserve(i32 entries)
{
    m_heap.reserve(size_t(entries));
    m_nodes.reserve(size_t(entries));
    Charge();
}

void TilePathSearch::Charge()
{
    // Counts the capacity of the four lists plus the pool nodes this query holds, which live in
    // the pool's storage rather than in this object.
    m_charge.Set(common::CapacityBytes(m_heap, m_pages, m_cells, m_nodes) + m_nodes.size() * sizeof(TilePathNode));
}

[[gnu::always_inline]] inline i32 TilePathSearch::Heuristic(i32 x, i32 y) const
{
    // Ten times the Manhattan distance in floats. For a node at (0, 0) and a goal at (3, -4), d =
    // 7, giving 70, capped at kMaxCost.
    const f32 d = std::fabs(f32(x) - f32(m_goalX)) + std::fabs(f32(y) - f32(m_goalY));
    return std::min(TruncToInt(10.0f * d), kMaxCost);
}

[[gnu::always_inline]] inline i32 TilePathSearch::NewNode(i32 x, i32 y, i32 parent, i32 g, i32& cell)
{
    const i32 index = m_pool.Alloc();
    const i32 h = Heuristic(x, y);
    m_pool[index] = {x, y, parent, h, g, 0};
    m_nodes.push_back(index);
    // An even cell value marks an open node (index x 2); Search turns it odd when it closes the
    // node.
    cell = 2 * index;
    ++m_openCount;
    PushOpen(index, g + h);
    return index;
}

void TilePathSearch::FindPage(u64 key)
{
    size_t mask = m_pages.size() - 1;
    size_t i = size_t(Mix(key)) & mask;
    while (m_pages[i].offset >= 0 && m_pages[i].key != key) i = (i + 1) & mask;
    if (m_pages[i].offset < 0) {
        const i32 offset = i32(m_cells.size());
        m_pages[i] = {key, offset};
        // A new page gets 256 cells, all -1 (no node).
        m_cells.resize(m_cells.size() + kPageCells, -1);
        // The table grows when more than half full: with 16 slots, the ninth page makes 18 > 16
        // and doubles the table to 32. The offset just stored does not depend on the slot's
        // position, so it stays valid after the rehash.
        if (2 * ++m_pageCount > i32(m_pages.size())) GrowPages();
        m_lastPageKey = key;
        m_lastPageOffset = offset;
        return;
    }
    m_lastPageKey = key;
    m_lastPageOffset = m_pages[i].offset;
}

void TilePathSearch::GrowPages()
{
    // Builds an empty table of twice the size and swaps it in, then reinserts every used slot of
    // the old one by linear probing.
    std::vector<PageSlot> old(m_pages.size() * 2, PageSlot{0, -1});
    old.swap(m_pages);
    const size_t mask = m_pages.size() - 1;
    for (const PageSlot& s : old) {
        if (s.offset < 0) continue;
        size_t i = size_t(Mix(s.key)) & mask;
        while (m_pages[i].offset >= 0) i = (i + 1) & mask;
        m_pages[i] = s;
    }
}

[[gnu::always_inline]] inline void TilePathSearch::PushOpen(i32 node, i32 f)
{
    m_heap.push_back({f, node});
    std::push_heap(m_heap.begin(), m_heap.end(), [](const HeapEntry& a, const HeapEntry& b) { return HeapAfter(a, b); });
}

void TilePathSearch::SettleTop()
{
    auto after = [](const HeapEntry& a, const HeapEntry& b) { return HeapAfter(a, b); };
    while (!m_heap.empty()) {
        const HeapEntry& top = m_heap.front();
        const TilePathNode& n = m_pool[top.node];
        // A node may have several heap entries, because an improved node is pushed again rather
        // than moved. Only an entry of an open node whose f still equals g + h is live; any other
        // is popped.
        if (!n.closed && n.g + n.h == top.f) return;
        std::pop_heap(m_heap.begin(), m_heap.end(), after);
        m_heap.pop_back();
    }
}

bool TilePathSearch::Solve(i32 budget)
{
    const bool finished = Search(budget);
    Charge();
    return finished;
}

bool TilePathSearch::Search(i32 budget)
{
    // With nothing open, the search has already ended, so any budget returns true.
    if (m_openCount == 0) return true;
    // A budget below 1 does no work and reports not finished.
    if (budget < 1) return false;
    i32 steps = 0;
    for (;;) {
        // A copy, not a reference: NewNode below may grow the pool and move its nodes.
        const TilePathNode p = m_pool[m_current];
        // The goal is checked before it is closed, so it stays the current node and the path
        // getters walk back from it.
        if (p.x == m_goalX && p.y == m_goalY) return true;
        // The current node is the heap's top: close it.
        Cell(p.x, p.y) = 2 * m_current + 1;
        m_pool[m_current].closed = 1;
        --m_openCount;
        ++m_closedCount;
        bool blocked[8];
        m_blocked(m_world, m_blockingMask, p.x, p.y, blocked);
        // No corner cutting: (-1,-1) 0, (-1,0) 1, (-1,1) 2, (0,-1) 3, (0,1) 4, (1,-1) 5, (1,0) 6, (1,1) 7.
        blocked[0] |= blocked[1] || blocked[3];
        blocked[2] |= blocked[1] || blocked[4];
        blocked[5] |= blocked[3] || blocked[6];
        blocked[7] |= blocked[4] || blocked[6];
        // Inside a page all eight neighbours' cells are at fixed offsets from
        // the current one (no new page, so the storage stays where it is).
        const i32 pageMask = (1 << kPageShift) - 1;
        const i32 lx = p.x & pageMask, ly = p.y & pageMask;
        // For a node in columns and rows 1..14 of its page, all eight neighbour cells lie in the
        // same page, so no page is created and the pointer stays valid. At a page border, each
        // neighbour goes through Cell, which may create a page.
        i32* here = (lx > 0 && ly > 0 && lx < pageMask && ly < pageMask) ? &Cell(p.x, p.y) : nullptr;
        for (int k = 0; k < 8; ++k) {
            if (blocked[k]) continue;
            // Beyond the int range there is nothing to search.
            const i64 wx = i64(p.x) + kNeighbourX[k], wy = i64(p.y) + kNeighbourY[k];
            if (wx < INT32_MIN || wx > INT32_MAX || wy < INT32_MIN || wy > INT32_MAX) continue;
            const i32 nx = i32(wx), ny = i32(wy);
            const i32 g = std::min(p.g + (kNeighbourX[k] != 0 && kNeighbourY[k] != 0 ? kDiagonalCost : kStraightCost),
                                   kMaxCost);
            // Within a page a row is 16 cells, so neighbour (1, -1) is at offset 1 - 16 = -15.
            i32& cell = here ? here[kNeighbourX[k] + (kNeighbourY[k] << kPageShift)] : Cell(nx, ny);
            if (cell < 0) {
                NewNode(nx, ny, m_current, g, cell);
                continue;
            }
            if (cell & 1) continue;  // closed
            // Any other non-negative value is an open node, index x 2.
            const i32 index = cell >> 1;
            TilePathNode& n = m_pool[index];
            // The improvement test compares with a straight step.
            if (std::min(p.g + kStraightCost, kMaxCost) < n.g) {
                n.parent = m_current;
                n.h = Heuristic(nx, ny);
                n.g = g;
                PushOpen(index, n.g + n.h);
            }
        }
        // No open node is left, so there is no path. m_current stays at the last node expanded,
        // and the stale heap entries are dropped.
        if (m_openCount == 0) {
            m_heap.clear();
            return true;
        }
        // The heap still holds the entry of the node just closed. SettleTop discards it and any
        // other stale entry before the top becomes the next current node.
        SettleTop();
        m_current = m_heap.front().node;
        // A step is counted only after a full expansion. The next Solve resumes from m_current,
        // which is still open.
        if (++steps >= budget) return false;
    }
}

i32 TilePathSearch::GetNodeCount() const
{
    i32 count = 0;
    // Counts by walking the parent chain to the start, whose parent is -1. A search still at its
    // start gives 1.
    for (i32 n = m_current; n >= 0; n = m_pool[n].parent) ++count;
    return count;
}

TilePoint TilePathSearch::GetNodeFromEnd(i32 steps) const
{
    i32 n = m_current;
    // Steps of 0 give the current node. A step count past the start stops at the start.
    for (i32 i = 0; i < steps && m_pool[n].parent >= 0; ++i) n = m_pool[n].parent;
    const TilePathNode& node = m_pool[n];
    // The doubling is done in u32, so a huge coordinate wraps instead of overflowing a signed int.
    // For the logical query, this turns logical nodes back into physical coordinates.
    return {i32(u32(node.x) * 2u), i32(u32(node.y) * 2u)};
}

TilePathNodePool& TilePathQuery::GetPool()
{
    // Created on first use and never freed, so the pool stays valid as long as any query of this
    // class exists.
    static TilePathNodePool* pool = new TilePathNodePool();
    return *pool;
}

TilePathNodePool& LogicalTilePathQuery::GetPool()
{
    static TilePathNodePool* pool = new TilePathNodePool();
    return *pool;
}

TilePathQuery::TilePathQuery(TileWorldPhysical& world, i32 startX, i32 startY, i32 goalX, i32 goalY,
                             u32 blockingMask)
    : TilePathSearch(world, GetPool(), PhysicalBlocked, startX, startY, goalX, goalY, blockingMask)
{
    // Room for 2048 heap entries and node indices before either list has to grow.
    Reserve(2048);
}

LogicalTilePathQuery::LogicalTilePathQuery(TileWorldPhysical& world, i32 startX, i32 startY, i32 goalX, i32 goalY,
                                           u32 blockingMask)
    : TilePathSearch(world, GetPool(), LogicalBlocked, startX / 2, startY / 2, goalX / 2, goalY / 2, blockingMask)
{
}

}  // namespace kiln
