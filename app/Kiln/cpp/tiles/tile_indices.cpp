/*
 * Keeps a list of tile points together with its bounding box, and derives other lists from it.
 * PushBack is the only place the box widens, so the derived lists (edge ring, ground, walls) are
 * built through it and get matching bounds. Duplicate copies the bounds as they are. Shifts and
 * offsets use wrapping 32-bit addition, so values at the i32 limits wrap instead of overflowing.
 * MakeEdgeIndices keeps its cell marks in EdgeMarks, which picks a byte grid or a hash map from
 * the box size.
 */
#include "app/Kiln/cpp/tiles/tile_indices.h"

#include <algorithm>
#include <unordered_map>

namespace kiln {

namespace {

// Adds through u32, so the sum wraps modulo 2^32 instead of overflowing a signed i32; for example
// INT_MAX + 1 gives INT_MIN.
i32 AddWrapped(i32 a, i32 b) { return i32(u32(a) + u32(b)); }

// The cell marks of MakeEdgeIndices: a byte grid over the bounding box with a
// one-tile border, or a hash map when that box is too large to allocate.
class EdgeMarks {
public:
    // The origin sits one tile left of and one tile below the box, so neighbours one step outside
    // the box still land on grid cells.
    EdgeMarks(TilePoint min, TilePoint max, size_t entries) : m_minX(i64(min.x) - 1), m_minY(i64(min.y) - 1)
    {
        // Each dimension covers the box plus one border tile on each side: a box from x = 0 to x =
        // 0 gives a width of 3.
        m_w = i64(max.x) - i64(min.x) + 3;
        const i64 h = i64(max.y) - i64(min.y) + 3;
        // A grid only where it stays small next to the list; both factors stay
        // below 2^33, so the product is taken only after the range test.
        const i64 limit = std::max<i64>(i64(1) << 20, i64(entries) * 64);
        // When this test fails, m_grid stays empty, and Get and Set treat an empty grid as the
        // signal to use the map instead.
        if (m_w <= (i64(1) << 31) && h <= (i64(1) << 31) && m_w * h <= limit) m_grid.assign(size_t(m_w * h), 0);
    }
    u8 Get(i64 x, i64 y) const
    {
        if (!m_grid.empty()) return m_grid[size_t(Cell(x, y))];
        // A key that was never set reads as 0, the same as a fresh grid cell.
        auto it = m_map.find(Key(x, y));
        return it == m_map.end() ? 0 : it->second;
    }
    void Set(i64 x, i64 y, u8 v)
    {
        if (!m_grid.empty())
            m_grid[size_t(Cell(x, y))] = v;
        else
            m_map[Key(x, y)] = v;
    }

private:
    // Row-major index, valid only for points inside the bordered box.
    i64 Cell(i64 x, i64 y) const { return (x - m_minX) + (y - m_minY) * m_w; }
    // Puts the low 32 bits of x above those of y; callers pass only values within i32 range, so
    // distinct points give distinct keys.
    static u64 Key(i64 x, i64 y) { return (u64(u32(i32(x))) << 32) | u32(i32(y)); }

    i64 m_minX, m_minY, m_w = 0;
    std::vector<u8> m_grid;
    std::unordered_map<u64, u8> m_map;
};

}  // namespace

void TileIndices::PushBack(i32 x, i32 y)
{
    m_entries.push_back({x, y});
    // The charge follows the vector's capacity after each push, so it tracks reallocations as well
    // as growth.
    m_charge.Set(common::CapacityBytes(m_entries));
    // The bounds start at INT_MAX and INT_MIN, so the first point sets both corners.
    m_min.x = std::min(m_min.x, x);
    m_min.y = std::min(m_min.y, y);
    m_max.x = std::max(m_max.x, x);
    m_max.y = std::max(m_max.y, y);
}

common::StrongHandle<TileIndices> TileIndices::Duplicate() const
{
    common::StrongHandle<TileIndices> copy(new TileIndices());
    copy->m_entries = m_entries;
    // The charge is taken from the copy's own capacity, which can differ from the source's.
    copy->m_charge.Set(common::CapacityBytes(copy->m_entries));
    copy->m_min = m_min;
    copy->m_max = m_max;
    return copy;
}

common::StrongHandle<TileIndices> TileIndices::OffsetDuplicate(i32 dx, i32 dy) const
{
    common::StrongHandle<TileIndices> copy = Duplicate();
    // An empty copy keeps the starting bounds unshifted.
    if (m_entries.empty()) return copy;
    for (TilePoint& p : copy->m_entries) p = {AddWrapped(p.x, dx), AddWrapped(p.y, dy)};
    // The corners are shifted with the same wrapping addition as the entries rather than
    // recomputed from them.
    copy->m_min = {AddWrapped(m_min.x, dx), AddWrapped(m_min.y, dy)};
    copy->m_max = {AddWrapped(m_max.x, dx), AddWrapped(m_max.y, dy)};
    return copy;
}

common::StrongHandle<TileIndices> TileIndices::MakeEdgeIndices() const
{
    common::StrongHandle<TileIndices> ring(new TileIndices());
    if (m_entries.empty()) return ring;
    EdgeMarks marks(m_min, m_max, m_entries.size());
    // Every member is marked 1 before any neighbour is looked at, so a neighbour that is itself a
    // member is never added.
    for (const TilePoint& p : m_entries) marks.Set(p.x, p.y, 1);
    // The step order (left, right, up, down) sets the order in which a point's neighbours are
    // discovered.
    static constexpr i32 kSteps[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    for (const TilePoint& p : m_entries) {
        for (const auto& step : kSteps) {
            const i64 nx = i64(p.x) + step[0], ny = i64(p.y) + step[1];
            // Neighbours outside the i32 range are skipped; for example, a point at x = INT_MIN
            // has no left neighbour.
            if (nx < INT_MIN || nx > INT_MAX || ny < INT_MIN || ny > INT_MAX) continue;
            if (marks.Get(nx, ny) != 0) continue;
            // Marking a neighbour 2 stops a tile shared by several members from being added more
            // than once.
            marks.Set(nx, ny, 2);
            ring->PushBack(i32(nx), i32(ny));
        }
    }
    return ring;
}

common::StrongHandle<TileIndices> TileIndices::MakeGroundIndices() const
{
    common::StrongHandle<TileIndices> ground(new TileIndices());
    // An empty or too-wide box gives an empty list; the span is computed in i64, so a box from
    // INT_MIN to INT_MAX does not overflow.
    if (m_entries.empty() || i64(m_max.x) - m_min.x >= kMaxDerivedSpan) return ground;
    // One slot per column of the box, starting at INT_MAX so that any entry lowers it.
    std::vector<i32> lowest(size_t(i64(m_max.x) - m_min.x + 1), 2147483647);
    for (const TilePoint& p : m_entries) {
        i32& y = lowest[size_t(i64(p.x) - m_min.x)];
        y = std::min(y, p.y);
    }
    // A box column with no entry keeps INT_MAX and yields INT_MAX - 1. For example, entries (0,5),
    // (0,3) and (2,4) give (0,2), (1,INT_MAX-1) and (2,3).
    for (size_t i = 0; i < lowest.size(); ++i) ground->PushBack(i32(m_min.x + i64(i)), AddWrapped(lowest[i], -1));
    return ground;
}

common::StrongHandle<TileIndices> TileIndices::MakeWallIndices() const
{
    common::StrongHandle<TileIndices> walls(new TileIndices());
    // Same guard as the ground list, applied to the vertical span.
    if (m_entries.empty() || i64(m_max.y) - m_min.y >= kMaxDerivedSpan) return walls;
    const size_t rows = size_t(i64(m_max.y) - m_min.y + 1);
    // Left starts at INT_MAX and right at INT_MIN, so the first entry in a row sets both.
    std::vector<i32> left(rows, 2147483647), right(rows, -2147483647 - 1);
    for (const TilePoint& p : m_entries) {
        const size_t r = size_t(i64(p.y) - m_min.y);
        left[r] = std::min(left[r], p.x);
        right[r] = std::max(right[r], p.x);
    }
    for (size_t r = 0; r < rows; ++r) {
        const i32 y = i32(m_min.y + i64(r));
        // Two entries per row, left then right; a row whose only entry is at x = 5 gives (4,y) and
        // (6,y).
        walls->PushBack(AddWrapped(left[r], -1), y);
        walls->PushBack(AddWrapped(right[r], 1), y);
    }
    return walls;
}

bool TileIndices::OverlapAll(TilePoint offsetA, const TileIndices& a, TilePoint offsetB, const TileIndices& b)
{
    // Entries are paired by position in the list, not matched as sets, so the same tiles in
    // another order do not count as overlapping.
    if (a.m_entries.size() != b.m_entries.size()) return false;
    for (size_t i = 0; i < a.m_entries.size(); ++i) {
        const TilePoint& p = a.m_entries[i];
        const TilePoint& q = b.m_entries[i];
        if (AddWrapped(p.x, offsetA.x) != AddWrapped(q.x, offsetB.x) ||
            AddWrapped(p.y, offsetA.y) != AddWrapped(q.y, offsetB.y))
            return false;
    }
    return true;
}

}  // namespace kiln
