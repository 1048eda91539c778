// The planet's tile world: the physical grid of tiles (covering tile object,
// poison gas and its flow, area id; water in a parallel byte grid), the pool
// of tile-object records, their edges, events and notifications.
//
// A physical tile is 16 world units; a logical tile (2 x 2 physical tiles) is
// 32. Rows grow upward; tile (x, y) has linear index x + y x width. Every tile
// object covers the 2 x 2 physical tiles of one logical tile, from its origin
// (lower-left) tile. A one-logical-tile margin around the playable area holds
// invisible wall objects.
//
// The world has no lock: the update job (UpdateTileObjects ..
// WaitUpdateTileObjects) runs on a worker and nothing else may touch the world
// meanwhile.
#pragma once
#include <vector>

#include "app/Kiln/cpp/tiles/gas_draw_sifter.h"
#include "app/Kiln/cpp/tiles/gas_stripes.h"
#include "app/Kiln/cpp/tiles/gas_visit_filter.h"
#include "app/Kiln/cpp/tiles/path_query_slots.h"
#include "app/Kiln/cpp/tiles/tile_indices.h"
#include "app/Kiln/cpp/tiles/tile_object_events.h"
#include "app/Kiln/cpp/tiles/tile_object_ids.h"
#include "app/Kiln/cpp/tiles/tile_object_info.h"
#include "app/Kiln/cpp/tiles/tile_world_base.h"
#include "app/Kiln/cpp/tiles/water_grid.h"
#include "app/Kiln/cpp/tiles/zeroed_array.h"

namespace kiln {

class TilePathQuery;
class LogicalTilePathQuery;

// One result of the collect queries.
struct CollectedTileObject {
    i32 x = 0, y = 0;  // the tile where the object was found
    i32 gameObjectId = 0;
    u32 tileObjectId = kInvalidTileObjectId;
};
using CollectedTileObjects = std::vector<CollectedTileObject>;

// The first index with that id, or -1.
i32 FindCollectedByTileObjectId(const CollectedTileObjects& list, u32 id);
i32 FindCollectedByGameObjectId(const CollectedTileObjects& list, i32 id);

class TileWorldPhysical : public TileWorldBase {
public:
    static constexpr f32 kTileSize = TileWorldLogical::kTileSize * 0.5f;
    // The largest physical grid: what 24-bit tile indices address.
    static constexpr i64 kMaxTiles = i64(1) << 24;
    // Records are never more than this (ids are 24-bit, 0xFFFFFF names none).
    static constexpr u32 kMaxRecords = kInvalidTileObjectId;
    static constexpr u32 kPoolGrowth = 32;

    // A world of w x h playable logical tiles (plus the margin), or null when
    // a size is negative or the physical grid would pass kMaxTiles.
    static TileWorldPhysical* Create(i32 w, i32 h, i32 seed);
    static bool IsValidSize(i32 w, i32 h);
    ~TileWorldPhysical() override;

    // Gives back the object pool early: the world is then only queried and
    // destroyed (spawning returns no object, the update does nothing).
    void Release();
    bool IsReleased() const { return m_released; }

    // --- tiles ----------------------------------------------------------------
    PhysicalTile* GetTiles() { return m_tiles.get(); }
    const PhysicalTile* GetTiles() const { return m_tiles.get(); }
    // The tile lies inside the grid (its index is not negative).
    PhysicalTile& Tile(i32 x, i32 y) { return m_tiles[size_t(u32(Index(x, y)))]; }
    const PhysicalTile& Tile(i32 x, i32 y) const { return m_tiles[size_t(u32(Index(x, y)))]; }
    const TileWorldLogical& GetLogical() const { return m_logical; }
    WaterGrid& GetWater() { return m_water; }
    const WaterGrid& GetWater() const { return m_water; }

    // The record of an id, or the empty record for an id not below the record
    // count. A record never handed out reads as the empty record too: it is
    // stored only from its first spawn on.
    const TileObjectInfo& GetTileObjectInfoSafe(u32 id) const
    {
        // Compared as addresses: the record count would take a division.
        const TileObjectInfo* first = m_objects.data();
        const uintptr_t at = reinterpret_cast<uintptr_t>(first) + uintptr_t(id) * sizeof(TileObjectInfo);
        return at < reinterpret_cast<uintptr_t>(first + m_objects.size()) ? first[id] : m_emptyRecord;
    }
    const TileObjectInfo& GetRecordOfTileIndex(i32 index) const
    {
        return GetTileObjectInfoSafe(m_tiles[size_t(u32(index))].ObjectIndex());
    }
    // The tile lies inside the grid.
    const TileObjectInfo& GetRecordOfTile(i32 x, i32 y) const { return GetRecordOfTileIndex(Index(x, y)); }
    const TileObjectInfo& GetEmptyRecord() const { return m_emptyRecord; }
    // The pool size: ids below it are the pool's (live or free).
    i32 GetRecordCount() const { return i32(m_poolSize); }
    // The stored records, ids 0 .. GetStoredRecordCount() - 1; the ids above
    // them, up to the pool size, have never been handed out and are empty.
    const TileObjectInfo* GetRecords() const { return m_objects.data(); }
    i32 GetStoredRecordCount() const { return i32(m_objects.size()); }
    i32 GetFreeSlotCount() const { return i32(m_freeSlots.size() + (m_poolSize - m_objects.size())); }

    // Whether the tile's object (or the empty record) has any bit of mask.
    // The tile lies inside the grid.
    bool AnyTileAttributeOf(i32 x, i32 y, u32 mask) const { return GetRecordOfTile(x, y).HasAnyAttribute(mask); }
    bool AnyTileAttributeOfIndex(i32 index, u32 mask) const { return GetRecordOfTileIndex(index).HasAnyAttribute(mask); }
    bool IsTileEmpty(i32 x, i32 y) const { return Tile(x, y).ObjectIndex() == kInvalidTileObjectId; }

    void SetTileAreaId(i32 x, i32 y, i32 id);
    i32 GetAreaCount() const { return m_areaCount; }
    f32 GetGroundSurfaceHeight() const { return m_groundSurfaceHeight; }
    void SetGroundSurfaceHeight(f32 h) { m_groundSurfaceHeight = h; }
    i32 GetRandomSeed() const { return m_randomSeed; }
    void SetRandomSeed(i32 seed) { m_randomSeed = seed; }
    f32 NextRandom();
    i32 NextRandomInt(i32 lo, i32 hi);

    // --- tile objects ---------------------------------------------------------
    // Places a new object of the type with origin (x, y); returns its id, or
    // kInvalidTileObjectId when the pool is exhausted or released. Tiles it
    // covers that another object held now name the new one.
    u32 SpawnTileObject(i32 x, i32 y, i32 type);
    // Removes the object; nothing for an id that names no live object.
    void KillTileObject(u32 id);
    void KillTileObjectIds(const TileObjectIds& ids);
    void KillTileObjectByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1);
    // Moves the origin to (x, y), keeping the offset inside the tile.
    void TeleportTileObject(u32 id, i32 x, i32 y);
    // Moves each listed object by (dx, dy) tiles, snapped to its new tile.
    void TeleportFitOffsetTileObjectIds(const TileObjectIds& ids, i32 dx, i32 dy);
    void AddTileObjectAttribute(u32 id, u32 bits);
    void RemoveTileObjectAttribute(u32 id, u32 bits);
    void AddTileAttribute(i32 x, i32 y, u32 bits);
    void RemoveTileAttribute(i32 x, i32 y, u32 bits);
    void SetTileGameObjectId(i32 x, i32 y, i32 gameObjectId);
    void SetTileObjectBuildingEject(u32 id, bool eject);
    void SetTileObjectBuildingOxygen(u32 id, bool oxygen);
    void SetTileObjectBuildingPropagateEarthConnection(u32 id, i32 value);
    void SetTileFallerEarthDisconnectTimeToMax(i32 x, i32 y);
    void SetTileFallerEarthDisconnectTimeToMin(i32 x, i32 y);
    // Record-only changes (the grid does not follow).
    void SetTileObjectPos(u32 id, f32 x, f32 y);
    void SetTileObjectVel(u32 id, f32 x, f32 y);
    void SetTileObjectGameObjectId(u32 id, i32 gameObjectId);

    bool IsTileObjectCracked(u32 id) const;
    bool IsTileObjectKilled(u32 id) const { return GetTileObjectInfoSafe(id).IsFree(); }
    bool MixTileObjectAttributeOf(u32 id, u32 any, u32 all, u32 none) const
    {
        return GetTileObjectInfoSafe(id).Mix(any, all, none);
    }
    bool MixTileObjectAttributeOfNoFlagAllowed(u32 id, u32 any, u32 all, u32 none) const
    {
        return GetTileObjectInfoSafe(id).MixNoFlagAllowed(any, all, none);
    }

    // The highlight list the tile drawer outlines.
    TileObjectIds& GetDirtyTiles() { return m_dirtyTiles; }

    // --- notifications ----------------------------------------------------------
    void BeginTileObjectNotify() { m_notifyCursor = -1; }
    // Advances to the next notification: a KILL one always, another kind only
    // while its object is alive.
    bool IterateTileObjectNotify();
    i32 GetTileObjectNotificationType() const;
    u32 GetTileObjectNotificationTileObjectId() const;
    void EndTileObjectNotify();
    // Appends a notification (the world's own changes post them).
    void AddTileObjectNotification(i32 type, u32 id) { m_notifications.push_back({type, id}); }
    const std::vector<TileObjectNotification>& GetNotifications() const { return m_notifications; }

    // --- events -------------------------------------------------------------------
    i32 AddTileObjectEventListener(i32 eventType, u32 id, const gmVariable& thisValue, const gmVariable& function)
    {
        return m_events.AddListener(eventType, id, thisValue, function);
    }
    void KillTileObjectEventListener(i32 index) { m_events.KillListener(index); }
    // Delivers and clears the queued events (see TileObjectEventQueue::Resolve).
    void ResolveTileObjectEvents(gmMachine* machine, gmThread* caller = nullptr);
    TileObjectEventQueue& GetEvents() { return m_events; }
    // Greys the script values the world keeps (for the collector's trace of its wrapper).
    void TraceScriptValues(gmGarbageCollector* gc) const { m_events.Trace(gc); }

    // --- water and poison gas ---------------------------------------------------------
    // (x, y) outside the grid: nothing happens.
    void AddWater(i32 x, i32 y, i32 levels);
    void EraseWater(i32 x, i32 y);
    void SetWaterFull(i32 x, i32 y);
    // Offsets of the list placed at (x, y); those outside the grid are skipped.
    void EraseWaterTileArray(i32 x, i32 y, const TileIndices& indices);
    // Gas is not added to a tile with a collision side or an oxygen building.
    void AddPoisonGas(i32 x, i32 y, i32 amount);
    void AddPoisonGasPercent(i32 x, i32 y, f32 fraction);
    void SetPoisonGasFull(i32 x, i32 y);
    void ErasePoisonGas(i32 x, i32 y);
    void ErasePoisonGasTileArray(i32 x, i32 y, const TileIndices& indices);
    void SetPoisonGasAtmosphereSettings(i32 low, i32 high, i32 amount);
    void SetPoisonGasUpdateRate(i32 flow, i32 diffusion, i32 decay);
    i32 GetPoisonGasType() const { return m_gasMode; }
    void SetPoisonGasType(i32 mode) { m_gasMode = mode; }
    // The mean ground height in tiles (columns without ground count as 0) plus 128.
    i32 CalcAveragePoisonGasAtmosphereHeight();
    // One water pass; the update's water job runs four.
    void UpdateWatersStep() { m_water.Step(); }
    // The gas passes of one tile-object update: visits of random tiles, as
    // many as the rates times the world's area in units of 2^20 square units.
    // Only the visits that may land on gas, momentum or the atmosphere's rows
    // are made (the others would change nothing); the seed advances by one a
    // visit all the same.
    void UpdatePoisonGas();
    // The gas operations and passes keep track of the tiles that hold gas or
    // momentum; after writing poisonGas or the flow of tiles directly
    // (through Tile or GetTiles) call this before the next update.
    void RescanPoisonGas();
    // One visit of each gas pass at linear tile index i (0 <= i < tile count).
    void FlowTile(i32 i);
    static i32 GasSiftHelpers();
    // How an update's gas visits run when there are job workers to share
    // them: in stripes over the workers when the update is large and the
    // draws that may land on gas are many enough to pay for it, else on the
    // update's thread (automatic); never in stripes; or in stripes in every
    // update (tests and benchmarks of either way). The results are the same.
    enum class GasStriping : u8 { kAutomatic, kNever, kAlways };
    static void SetGasStriping(GasStriping striping);
    static GasStriping GetGasStriping();
    void DiffuseTile(i32 i);
    void DecayTile(i32 i);
    // Tile i lies off the border rows and columns (1 <= column <= width - 2,
    // 1 <= row <= height - 2).
    bool IsInnerTile(i32 i) const
    {
        // The column without a division: the remainder of i / width is the
        // top 64 bits of width times the fraction i / width kept to 64 bits.
        const u64 fraction = m_columnStep * u32(i), w = u32(m_width);
        const u32 column = u32(((fraction >> 32) * w + ((fraction & 0xFFFFFFFFu) * w >> 32)) >> 32);
        return u32(i - m_width) < u32(m_tileCount - 2 * m_width) && column - 1 < u32(m_width - 2);
    }

    // --- the update ------------------------------------------------------------------
    // Hands the world to one job on a worker: three updates out of four the
    // tile objects (poison gas, the earth-connection search, the handlers),
    // every fourth four water passes. An update still in flight is waited for
    // first, by this and by the water, gas and update operations, Release and
    // the destructor; other operations belong after WaitUpdateTileObjects.
    void UpdateTileObjects();
    void WaitUpdateTileObjects();
    // Waits for an update in flight (main thread). Readers of the world from
    // outside it (physics, collision, game-object updaters) call it first, so
    // what a frame does while the update runs never depends on its timing.
    void SettleUpdate()
    {
        if (m_updateInFlight) WaitUpdateTileObjects();
    }
    bool IsUpdateInFlight() const { return m_updateInFlight; }
    // The tile-object update itself (what the job runs).
    void UpdateTileObjectsJob();
    void SetTileObjectsPause(bool paused);
    bool IsTileObjectsPaused() const { return m_paused; }
    void SetDebugDisableUpdateTileObjects(bool frozen);
    void SetDebugDisableUpdateFluids(bool frozen);
    i32 GetTileObjectFrame() const { return m_frameCounter; }
    i32 GetParity() const { return m_parity; }
    bool IsCycleComplete() const { return m_cycleComplete; }
    i32 GetFramesPerCycle() const { return m_framesPerCycle; }
    i32 GetMaxFramesPerCycle() const { return m_maxFramesPerCycle; }
    i32 GetUpdatedLast() const { return m_updatedLast; }
    i32 GetUpdatedMax() const { return m_updatedMax; }
    i32 GetLiveMax() const { return m_liveMax; }
    // The steps of a line of a x-steps and b y-steps (0 <= a, b <= 19): a + b
    // codes, 0 a step along x, 1 along y.
    static constexpr i32 kMaxLineSteps = 19;
    const u8* GetLineSteps(i32 a, i32 b) const { return m_lineSteps[a][b]; }

    // --- queries -------------------------------------------------------------------
    // Rectangles are given as tiles (x, y, w, h: an extent of 0 or less covers
    // no tile) or as inclusive bounds; tile arrays as a list of offsets placed
    // at (x, y). Bound modes (TileBoundMode): NONE tests the tiles as given,
    // CLAMP answers false for a rectangle that misses the grid and clamps the
    // rest, REQUIRE_CONTAIN answers false unless it lies wholly inside (for a
    // tile array: its bounding box placed at (x, y); the other modes test the
    // offsets as given). Tiles outside the grid read as empty tiles.
    // A collision tile for an exclusion mask: its object has a collision side
    // and no bit of the mask.
    bool IsAllTilesCollisionTile(i32 x, i32 y, i32 w, i32 h, u32 exclude, i32 mode) const;
    bool IsAllTilesNotCollisionTile(i32 x, i32 y, i32 w, i32 h, u32 exclude, i32 mode) const;
    bool IsAllTilesNotAnyAttributeOf(i32 x, i32 y, i32 w, i32 h, u32 mask, i32 mode) const;
    bool IsAnyTileBoundsAnyAttributeOf(i32 x0, i32 y0, i32 x1, i32 y1, u32 mask, i32 mode) const;
    bool IsAnyTileBoundsCollisionTile(i32 x0, i32 y0, i32 x1, i32 y1, u32 exclude, i32 mode) const;
    bool IsAllTileArrayNotAnyAttributeOf(i32 x, i32 y, const TileIndices& indices, u32 mask, i32 mode) const;
    bool IsAnyTileArrayCollisionTile(i32 x, i32 y, const TileIndices& indices, u32 exclude, i32 mode) const;
    // Inside the grid and no tile holds an object.
    bool HasSpaceTileBounds(i32 x0, i32 y0, i32 x1, i32 y1) const;
    bool CanPlaceTileObject(i32 x, i32 y, i32 w, i32 h) const;
    bool HasSpaceTileArray(i32 x, i32 y, const TileIndices& indices) const;
    // Offset tiles with a bit of mask / offsets (0 / 0 for an empty list).
    f32 CalcRateTileArrayAnyAttributeOf(i32 x, i32 y, const TileIndices& indices, u32 mask) const;
    // The strip beside the object on a side (0 L, 1 R, 2 U, 3 D) is free.
    bool IsTileObjectAdjacentEmpty(u32 id, i32 side) const;
    // The object that covers the whole strip beside it, or kInvalidTileObjectId.
    u32 GetTileObjectAdjacentFitTileObject(u32 id, i32 side) const;
    bool IsBuildingEjectTile(i32 index) const;

    // Scans: a row or column, or -1.
    i32 FindNextGroundTile(i32 x, i32 y, u32 exclude, i32 count) const;
    i32 FindNextRoofTile(i32 x, i32 y, u32 exclude, i32 count) const;
    i32 FindNextEmptyTileU(i32 x, i32 y, u32 exclude, i32 count) const;
    i32 FindTileAnyAttributeOf(i32 x, i32 y, i32 direction, u32 mask, i32 count) const;
    i32 FindTileIsBuildingCompleted(i32 x, i32 y, i32 direction, i32 count) const;
    TilePoint GetNearestWithMaskTileIndex(i32 x, i32 y, i32 rings, bool useAny, u32 anyMask, bool useNone,
                                          u32 noneMask) const;

    // Collections: into list, or the world's collected list when list is null;
    // true when the list is not empty afterwards. Circles take the centre in
    // world units and the radius.
    CollectedTileObjects& GetCollected() { return m_collected; }
    bool CollectTileObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1, CollectedTileObjects* list = nullptr);
    bool CollectTileObjectIdByTileArray(i32 x, i32 y, const TileIndices& indices, CollectedTileObjects* list = nullptr);
    bool CollectAnyTypeTileObjectIdByCircle(const Float4& centre, f32 radius, i32 type,
                                            CollectedTileObjects* list = nullptr);
    bool CollectAllAttributeTileObjectIdByCircle(const Float4& centre, f32 radius, u32 mask,
                                                 CollectedTileObjects* list = nullptr);
    bool CollectAnyAttributeTileObjectIdByCircle(const Float4& centre, f32 radius, u32 mask,
                                                 CollectedTileObjects* list = nullptr);
    bool CollectMixAttributeTileObjectIdByCircle(const Float4& centre, f32 radius, u32 any, u32 all, u32 none,
                                                 CollectedTileObjects* list = nullptr);
    bool CollectBuildingCompletedGameObjectIdByCircle(const Float4& centre, f32 radius,
                                                      CollectedTileObjects* list = nullptr);
    bool CollectAnyAttributeTileObjectIdByTileArray(i32 x, i32 y, const TileIndices& indices, u32 mask,
                                                    CollectedTileObjects* list = nullptr);
    bool CollectBuildingCompletedGameObjectIdByTileArray(i32 x, i32 y, const TileIndices& indices,
                                                         CollectedTileObjects* list = nullptr);
    bool CollectAnyAttributeTileObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1, u32 mask,
                                                     CollectedTileObjects* list = nullptr);
    bool CollectBuildingCompletedGameObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1,
                                                          CollectedTileObjects* list = nullptr);
    bool CollectBuildingTileObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1, CollectedTileObjects* list = nullptr);
    bool CollectBuildingOxygenTileObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1,
                                                       CollectedTileObjects* list = nullptr);
    // From (x, y), two tiles a step in a direction, while the tile holds an
    // object that passes the mix test.
    bool CollectLinearContinousTileObjectId(i32 x, i32 y, i32 direction, u32 any, u32 all, u32 none,
                                            CollectedTileObjects* list = nullptr);
    bool CollectLinearContinousGameObjectId(i32 x, i32 y, i32 direction, u32 any, u32 all, u32 none,
                                            CollectedTileObjects* list = nullptr);

    // Raycasts from start to end (world units, clamped to the world): the
    // nearest tile entered that passes the test goes to the hit list, which
    // each cast empties first. True when something was hit.
    bool RaycastClosestTile(const Float4& start, const Float4& end, u32 any, u32 all, u32 none);
    bool RaycastClosestTileNoFlagAllowed(const Float4& start, const Float4& end, u32 any, u32 all, u32 none);
    bool RaycastClosestTileHasGas(const Float4& start, const Float4& end);
    bool RaycastClosestTileAnyAttribute(const Float4& start, const Float4& end, u32 mask);
    // Every tile entered that holds gas, nearest first.
    bool RaycastMultiTileHasGas(const Float4& start, const Float4& end);

    // --- path queries --------------------------------------------------------------
    // Physical tile coordinates for both tables (the logical query halves them).
    // A query takes the lowest free slot; -1 (no query made) when the table
    // already holds kMaxLivePathQueries.
    static constexpr i32 kMaxLivePathQueries = PathQuerySlots<TilePathQuery>::kMaxLive;
    i32 MakeTilePathQuery(i32 startX, i32 startY, i32 goalX, i32 goalY, u32 blockingMask);
    i32 MakeLogicalTilePathQuery(i32 startX, i32 startY, i32 goalX, i32 goalY, u32 blockingMask);
    // A slot index outside the table answers as a free slot does.
    void FreeTilePathQuery(i32 slot);
    void FreeLogicalTilePathQuery(i32 slot);
    bool SolveTilePathQuery(i32 slot, i32 budget);
    bool SolveLogicalTilePathQuery(i32 slot, i32 budget);
    i32 GetTilePathQueryNodeCount(i32 slot) const;
    i32 GetLogicalTilePathQueryNodeCount(i32 slot) const;
    // Node k from the start of the path / from its end, (0, 0) for a free slot.
    TilePoint GetTilePathQueryCursor(i32 slot, i32 k) const;
    TilePoint GetTilePathQueryCursorReverse(i32 slot, i32 k) const;
    TilePoint GetLogicalTilePathQueryCursor(i32 slot, i32 k) const;
    TilePoint GetLogicalTilePathQueryCursorReverse(i32 slot, i32 k) const;
    i32 GetTilePathQuerySlotCount() const { return m_pathQueries.Size(); }
    i32 GetLogicalTilePathQuerySlotCount() const { return m_logicalPathQueries.Size(); }
    bool IsTilePathQueryTableFull() const { return m_pathQueries.IsFull(); }
    bool IsLogicalTilePathQueryTableFull() const { return m_logicalPathQueries.IsFull(); }

    // Debug drawing: accepted, draws nothing.
    void DebugDrawTilePathQuery(i32) const {}
    void DebugDrawLogicalTilePathQuery(i32) const {}
    void DebugDrawTileObject(u32) const {}
    void DebugDrawTileObjectIds(const TileObjectIds&) const {}
    void DebugDrawByBoundsAllAttributeOf(i32, i32, i32, i32, u32) const {}
    void DebugDrawByBoundsAnyAttributeOf(i32, i32, i32, i32, u32) const {}
    void DebugDrawByBoundsArea(i32, i32, i32, i32) const {}
    void DebugDrawByBoundsDisconnectedSoil(i32, i32, i32, i32) const {}
    void DebugDrawByBoundsEarthConnection(i32, i32, i32, i32) const {}
    void DebugDrawByBoundsPoisonGas(i32, i32, i32, i32) const {}
    void DebugDrawByBoundsWater(i32, i32, i32, i32) const {}

    // Calls fn(record) for each record of the active, cycle and both parity
    // lists, each from its first entry, then for each entry of the
    // to-activate vector: the order the world's snapshot lists objects in.
    template <class Fn>
    void ForEachListedRecord(const Fn& fn) const
    {
        for (TileObjectList list : {kTileListActive, kTileListCycle, kTileListParity0, kTileListParity1})
            for (u32 i = m_lists[list].first; i != kNoRecord; i = m_objects[i].next) fn(m_objects[i]);
        for (u32 i : m_toActivate)
            if (i < m_objects.size()) fn(m_objects[i]);
    }
    // Replaces a live object's look variant (flags bits 28..31).
    void SetTileObjectVariant(u32 id, u32 variant);

    // Every byte of the world's simulated state (tiles, water, records and
    // their lists, pool, cycle, notifications, random seed) in a fixed order:
    // two worlds evolved alike give equal bytes.
    void AppendStateBytes(std::vector<u8>& out) const;

protected:
    TileWorldPhysical(i32 w, i32 h, i32 seed);

private:
    // The record of a tile, the empty record for a tile outside the grid.
    const TileObjectInfo& RecordOrEmpty(i32 x, i32 y) const
    {
        return IsInside(x, y) ? GetRecordOfTile(x, y) : m_emptyRecord;
    }
    bool IsCollisionTile(i32 x, i32 y, u32 exclude) const
    {
        const TileObjectInfo& r = RecordOrEmpty(x, y);
        return r.HasAnyAttribute(kTileAttrCollision) && !r.HasAnyAttribute(exclude);
    }
    // Applies a bound mode to inclusive bounds: false when the mode refuses
    // them, else they are clamped (CLAMP) or left as they are.
    bool ApplyBoundMode(i32& x0, i32& y0, i32& x1, i32& y1, i32 mode) const;
    template <class Test>
    bool AllTilesInBounds(i32 x0, i32 y0, i32 x1, i32 y1, i32 mode, const Test& test) const;
    template <class Test>
    bool AllTilesInArray(i32 x, i32 y, const TileIndices& indices, i32 mode, const Test& test) const;
    bool PlacedBoundsInside(i32 x, i32 y, const TileIndices& indices) const;
    // The caller's list or the world's collected list, emptied first when asked.
    CollectedTileObjects& ResultList(CollectedTileObjects* list, bool clear)
    {
        CollectedTileObjects& out = list ? *list : m_collected;
        if (clear) out.clear();
        return out;
    }
    // The strip beside an object; false for a side outside 0..3.
    bool SideStrip(u32 id, i32 side, i32& x0, i32& y0, i32& x1, i32& y1) const;
    template <class Test>
    void CollectCircle(const Float4& centre, f32 radius, bool uniqueGameObject, CollectedTileObjects& list,
                       const Test& test) const;
    template <class Test>
    void CollectBounds(i32 x0, i32 y0, i32 x1, i32 y1, bool uniqueGameObject, CollectedTileObjects& list,
                       const Test& test) const;
    template <class Test>
    void CollectArray(i32 x, i32 y, const TileIndices& indices, bool uniqueGameObject, CollectedTileObjects& list,
                      const Test& test) const;
    bool CollectLinear(i32 x, i32 y, i32 direction, u32 any, u32 all, u32 none, bool uniqueGameObject,
                       CollectedTileObjects* list);
    template <class Test>
    bool Raycast(const Float4& start, const Float4& end, bool all, const Test& test);
    template <class Test>
    i32 FindAlong(i32 x, i32 y, i32 direction, i32 count, const Test& test) const;

    void AddDisconnectTime(TileObjectInfo& r, i32 dt) { SetDisconnectTime(r, i32(r.DisconnectTime()) + dt); }
    void BuildLineSteps();
    // Earth connection and fallers.
    void PropagateEarthConnection();
    void EndCycle();
    // The per-type handlers of TileObjectTypeHandlers.
    friend struct TileObjectTypeHandlers;
    void HandleNothing(u32) {}
    void PropagateNothing(u32, std::vector<u32>&) {}
    void MarkUnreached(u32 index);
    void Seed(u32 index);
    void PropagateIfEnabled(u32 index, std::vector<u32>& out);
    void Propagate(u32 index, std::vector<u32>& out);
    void KillUnlessSoil(u32 index);
    void KillUnlessCrystal(u32 index);
    void Disconnect(u32 index);
    void UpdateFaller(u32 index);
    void MoveFaller(u32 index);
    void LandFaller(u32 index, i32 fallDistance);
    // Calls fn(index) for every record of a list, oldest first, taking the
    // next record before each call; returns how many were visited.
    template <class Fn>
    i32 WalkList(TileObjectList list, const Fn& fn);

    TileObjectInfo* LiveRecord(u32 id) { return id < m_objects.size() && !m_objects[id].IsFree() ? &m_objects[id] : nullptr; }
    // The record of a tile's object, null for an empty tile.
    TileObjectInfo* RecordAt(i32 x, i32 y);

    void SetType(TileObjectInfo& r, u32 type);
    // The chunks of the 2 x 2 tiles from (x, y) may have other collision sides now.
    void StaleGasShut(i32 x, i32 y);
    // Looks at those chunks again; true when one that was shut is no more.
    bool RefreshGasShut();
    // The draws an update may land on gas with its visits run in stripes
    // over the job workers, as a share of all (m_gasKeep, built from the live
    // filter and the atmosphere's tile ranges).
    f64 BuildGasKeep(const i64 atmosphere[2][2]);
    // The gas passes with the visits run in stripes over the job workers
    // (after BuildGasKeep).
    void UpdatePoisonGasStriped(u32 first, i64 flow, i64 diffusion, i64 total, i32 helpers);
    void PickVariant(TileObjectInfo& r);
    void Register(i32 x, i32 y, u32 id);
    // Empties the cells the object was registered in (wherever its position
    // has been set since) and refreshes the edges around them.
    void Unregister(u32 id);
    // The objects beside an object at origin (tx, ty), each once.
    void CollectNeighbours(i32 tx, i32 ty, TileObjectIdsFixed<8>& out) const;
    void RefreshEdges(TileObjectInfo& r);
    void RefreshNeighbourEdges(i32 tx, i32 ty);
    // Writes the object's collision bits into the water nibbles of its tiles.
    void WriteCollisionNibbles(const TileObjectInfo& r);
    void SetDisconnectTime(TileObjectInfo& r, i32 t);
    void StartCrack(TileObjectInfo& r);

    // Object lists.
    void LinkBack(TileObjectList list, u32 index);
    void Unlink(u32 index);
    void MoveToList(TileObjectList list, u32 index)
    {
        Unlink(index);
        LinkBack(list, index);
    }

    ZeroedArray<PhysicalTile> m_tiles;  // empty tiles are zero bytes
    i32 m_tileCountCopy = 0;
    i32 m_tileArrayLength = 0;
    // The records handed out so far. The pool holds m_poolSize records: the
    // stored ones and, above them, the ones never handed out, which are free
    // and empty and are handed out in ascending order once the stack of freed
    // slots is empty. The stack of free slots thus reads, bottom to top, the
    // unstored ids from the highest down, then m_freeSlots.
    std::vector<TileObjectInfo> m_objects;
    common::NativeCharge m_objectsCharge;  // the records' room (native_memory.h)
    u32 m_poolSize = 0;
    std::vector<u32> m_freeSlots;  // freed slots, popped from the back
    std::vector<u32> m_pendingRelease[2];
    IndexListHead m_lists[kTileListCount];
    std::vector<u32> m_toActivate;
    i32 m_parity = 0;
    i32 m_liveMax = 0;
    i32 m_updatedMax = 0;
    i32 m_updatedLast = 0;
    TileObjectInfo m_emptyRecord;
    bool m_paused = false;
    u8 m_lineSteps[kMaxLineSteps + 1][kMaxLineSteps + 1][2 * kMaxLineSteps] = {};
    // Earth-connection cycle.
    i32 m_frameCounter = 0;
    i32 m_frontierSelector = 0;
    i32 m_frontierPosition = 0;
    bool m_cycleComplete = true;
    i32 m_lastCycleFrame = 0;
    i32 m_framesPerCycle = 0;
    i32 m_maxFramesPerCycle = 0;
    std::vector<u32> m_frontier[2];
    std::vector<TileObjectNotification> m_notifications;
    i32 m_notifyCursor = -1;
    WaterGrid m_water;
    GasVisitFilter m_gasFilter;
    GasDrawSifter m_gasSifter;
    // The striped run of the gas visits: the draws it keeps, the chunks whose
    // tiles are all shut on every side (and those of them to be looked at
    // again: objects registered, gone or with other collision sides).
    GasVisitFilter m_gasKeep;
    i32 m_gasKeepAge = 0;  // updates since it was made anew
    GasStripes m_gasStripes;
    std::vector<u64> m_gasShut;
    std::vector<u64> m_gasShutStale;
    std::vector<i64> m_gasRowWeights;
    u64 m_columnStep = 0;  // 2^64 / width, rounded up (IsInnerTile)
    i32 m_gasMode = 6;
    i32 m_atmosphereLow = 0;
    i32 m_atmosphereHigh = 1000000;
    i32 m_atmosphereAmount = 32;
    i32 m_flowRate = 16384;
    i32 m_diffusionRate = 4096;
    i32 m_decayRate = 512;
    f32 m_groundSurfaceHeight = 0;
    i32 m_areaCount = 1;
    TileObjectIds m_dirtyTiles;
    TileWorldLogical m_logical;
    i32 m_randomSeed = 0;
    bool m_objectsFrozen = false;
    bool m_fluidsFrozen = false;
    bool m_updateInFlight = false;
    bool m_released = false;
    bool m_placingMargin = false;  // the constructor refreshes the walls' edges at its end
    TileObjectEventQueue m_events;
    CollectedTileObjects m_collected;
    PathQuerySlots<TilePathQuery> m_pathQueries;
    PathQuerySlots<LogicalTilePathQuery> m_logicalPathQueries;
};

// What the world does with a record of each tile type: on its update, when
// the earth-connection search reaches it, when attributes are added or
// removed, and when the search leaves it cut off. A null handler is a missing
// one (the update then skips the type: it is in no update list).
struct TileObjectTypeHandlers {
    using Handler = void (TileWorldPhysical::*)(u32 index);
    using PropagateHandler = void (TileWorldPhysical::*)(u32 index, std::vector<u32>& out);
    Handler update;
    PropagateHandler propagate;
    Handler attributeAdded;
    Handler attributeRemoved;
    Handler disconnected;

    // The row of a type; types beyond the table read as NONE.
    static const TileObjectTypeHandlers& Of(u32 type);
};

}  // namespace kiln
