// The tiled collision grid: the broad phase of the collision system. Every
// frame each collision object is entered into all cells (one per tile) that
// its bounds cover; Execute then tests the objects sharing a cell pairwise
// and answers each new colliding pair through the collision table, once a
// frame, and swaps the entry map with the search map that the queries read.
//
// A pair takes part only when both objects have a game object, a shape and
// are enabled. Entry, ClearEntryMap, Execute and Release are refused while
// the grid runs the pair responses of its own Execute.
#pragma once
#include <vector>

#include "app/Kiln/cpp/collision/collision_object.h"
#include "app/Kiln/cpp/collision/collision_table.h"
#include "engine/common/native_memory.h"

namespace kiln {

class TileWorldPhysical;

// Walks the cells a segment passes through (tile units), in order along it.
class GridRayWalker {
public:
    GridRayWalker(Vec2 start, Vec2 end);
    // The next cell; false when the walk is over.
    bool Next(i32& x, i32& y);

private:
    void Advance();

    Vec2 m_start, m_delta, m_prev, m_cur;
    f32 m_next[2] = {1, 1};
    f32 m_step[2] = {0, 0};
    bool m_done = false;
    bool m_finished = false;
    i64 m_stepsLeft = 0;
};

class CollisionOrganizerTiled : public TileWorldBase {
public:
    using ObjectHandle = common::StrongHandle<CollisionObject>;

    struct Cell {
        std::vector<ObjectHandle> objects;
        i32 stamp = -1;
        u32 chargedRoom = 0;  // the objects' room as last charged
    };
    struct EntryMap {
        std::vector<Cell> cells;
        std::vector<i32> touched;
        u64 chargedTouched = 0;  // the touched list's bytes as last charged
    };
    struct FoundObject {
        ObjectHandle object;
        Vec2 position;
        Vec2 direction;
        f32 length = 0;
        f32 angle = 0;
        bool hasDirection = false;
    };
    // The three integers passed on to the tile raycast.
    struct RaycastOptions {
        i32 any = 0, all = 0, none = 0;
    };

    // The largest number of cells over all maps.
    static constexpr i64 kMaxCells = i64(1) << 24;
    // Whether a grid can be made with these arguments (sizes at least 1,
    // at most kMaxCells cells in all, a finite positive inverse tile size).
    static bool IsValidGeometry(i32 width, i32 height, f32 tileSize, i32 mapCount);

    // Arguments must pass IsValidGeometry. table may be null (no pair is
    // answered).
    CollisionOrganizerTiled(i32 width, i32 height, f32 tileSize, CollisionTable* table, i32 mapCount);
    ~CollisionOrganizerTiled() override;

    // Each returns false (and does nothing) while the grid's own Execute is
    // answering pairs.
    bool Entry(CollisionObject& object);
    // thread: the script thread the pair callbacks run on (none: callbacks
    // and the push-apart are skipped).
    bool Execute(gmThread* thread);
    bool ClearEntryMap();
    bool Release();
    bool IsExecuting() const { return m_executing; }

    CollisionTable* GetTable() const { return m_table.Get(); }
    i32 GetMapCount() const { return i32(m_maps.size()); }
    const EntryMap& GetEntryMap() const { return *m_entryMap; }
    const EntryMap& GetSearchMap() const { return *m_searchMap; }

    // --- queries (they read the search map) -----------------------------------
    void SetTileWorld(TileWorldPhysical* world);
    i32 FindByBounds(Vec2 min, Vec2 max, i32 tags);
    i32 FindByCircle(Vec2 centre, f32 radius, i32 tags);
    i32 FindByRay(Vec2 from, Vec2 to, i32 tags);
    i32 FindByCircleWithRaycast(Vec2 centre, f32 radius, i32 tags, RaycastOptions options);
    i32 FindNearestByCircle(Vec2 centre, f32 radius, i32 tags);
    i32 FindNearestByCircleWithRaycast(Vec2 centre, f32 radius, i32 tags, RaycastOptions options);
    i32 FindByFanWithRaycast(Vec2 origin, f32 minDist, f32 maxDist, f32 direction, f32 halfAngle, i32 tags,
                             RaycastOptions options);
    i32 FindNearestByFanWithRaycast(Vec2 origin, f32 minDist, f32 maxDist, f32 direction, f32 halfAngle,
                                    f32 weight, i32 tags, RaycastOptions options);
    const std::vector<FoundObject>& GetFound() const { return m_found; }
    // The record at index, or null when the index is not below the count.
    const FoundObject* GetFoundAt(i32 index) const
    {
        return u32(index) < u32(m_found.size()) ? &m_found[size_t(index)] : nullptr;
    }

    // Marks the table's functions for the collector.
    void Trace(gmGarbageCollector* gc, int& workDone) const;

private:
    // Empties the touched cells and charges what the lists grew by since the
    // map was last emptied.
    void Empty(EntryMap& map);
    // Answers the pairs of one cell; false when the calling thread was
    // killed (no further pair is answered).
    bool ExecuteCell(gmThread* thread, const Cell& cell);

    void CollectCandidates(i32 x0, i32 y0, i32 x1, i32 y1, i32 tags);
    void CollectCell(i32 index, i32 tags);
    void CollectAlongRay(Vec2 from, Vec2 to, i32 tags);
    // A candidate inside the circle, for the circle queries.
    void CollectCircle(Vec2 centre, f32 radius, i32 tags);
    // Every candidate inside the circle; with options, only those no tile hides.
    i32 FindInCircle(Vec2 centre, f32 radius, i32 tags, const RaycastOptions* options);
    i32 FindNearest(Vec2 centre, f32 radius, const RaycastOptions* options);
    // Whether a tile blocks the line (never without a tile world).
    bool Blocked(Vec2 from, Vec2 to, const RaycastOptions& options) const;
    void AddFound(CollisionObject& object, Vec2 offset, f32 length);

    std::vector<EntryMap> m_maps;
    EntryMap* m_entryMap = nullptr;
    EntryMap* m_searchMap = nullptr;
    common::StrongHandle<CollisionTable> m_table;
    std::vector<FoundObject> m_found;
    std::vector<ObjectHandle> m_candidates;
    common::StrongHandle<TileWorldPhysical> m_tileWorld;
    bool m_executing = false;
    // The cells, their object lists and the touched lists, charged to the
    // native ledger (native_memory.h) each time a map is emptied.
    u64 m_heldBytes = 0;
    common::NativeCharge m_charge;
};

}  // namespace kiln
