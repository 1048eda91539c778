// A list of tile coordinates (or offsets from a base tile) with its bounding
// box, and the lists derived from a footprint: the ring of tiles around it,
// the tiles beneath it and the tiles beside it.
#pragma once
#include <climits>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_base.h"
#include "engine/common/handle.h"
#include "engine/common/native_memory.h"

namespace kiln {

class TileIndices : public common::StrongHandledObject<TileIndices> {
public:
    TileIndices() = default;
    ~TileIndices() override = default;

    // Appends (x, y) and widens the bounds.
    void PushBack(i32 x, i32 y);
    i32 Size() const { return i32(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    const TilePoint& operator[](i32 i) const { return m_entries[size_t(i)]; }
    const std::vector<TilePoint>& GetEntries() const { return m_entries; }

    TilePoint GetMin() const { return m_min; }
    TilePoint GetMax() const { return m_max; }
    TilePoint GetP00() const { return m_min; }
    TilePoint GetP11() const { return m_max; }
    TilePoint GetP01() const { return {m_min.x, m_max.y}; }
    TilePoint GetP10() const { return {m_max.x, m_min.y}; }

    // A new list with the same entries and bounds.
    common::StrongHandle<TileIndices> Duplicate() const;
    // A new list with every entry and both bound corners moved by (dx, dy);
    // an empty list's copy keeps the empty bounds.
    common::StrongHandle<TileIndices> OffsetDuplicate(i32 dx, i32 dy) const;
    // The tiles next to the set (4-neighbourhood) that are not in it, each
    // once, in order of discovery.
    common::StrongHandle<TileIndices> MakeEdgeIndices() const;
    // Per column of the bounds, the tile beneath the lowest entry.
    common::StrongHandle<TileIndices> MakeGroundIndices() const;
    // Per row of the bounds, the tiles left of the leftmost and right of the
    // rightmost entry.
    common::StrongHandle<TileIndices> MakeWallIndices() const;

    // Same count and A[i] + offsetA == B[i] + offsetB for every i.
    static bool OverlapAll(TilePoint offsetA, const TileIndices& a, TilePoint offsetB, const TileIndices& b);

    // Ground and wall lists hold one entry per column or row of the bounds;
    // lists whose bounds span more than this give an empty result instead.
    static constexpr i64 kMaxDerivedSpan = i64(1) << 24;

private:
    std::vector<TilePoint> m_entries;
    common::NativeCharge m_charge;  // the entries (native_memory.h)
    TilePoint m_min{INT_MAX, INT_MAX};
    TilePoint m_max{INT_MIN, INT_MIN};
};

}  // namespace kiln
