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

#include "app/Kiln/cpp/tiles/tile_object_events.h"
#include "app/Kiln/cpp/tiles/tile_object_ids.h"
#include "app/Kiln/cpp/tiles/tile_object_info.h"
#include "app/Kiln/cpp/tiles/tile_world_base.h"
#include "app/Kiln/cpp/tiles/water_grid.h"

namespace kiln {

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
    PhysicalTile& Tile(i32 x, i32 y) { return m_tiles[size_t(Index(x, y))]; }
    const PhysicalTile& Tile(i32 x, i32 y) const { return m_tiles[size_t(Index(x, y))]; }
    const TileWorldLogical& GetLogical() const { return m_logical; }
    WaterGrid& GetWater() { return m_water; }
    const WaterGrid& GetWater() const { return m_water; }

    // The record of an id, or the empty record for an id not below the record count.
    const TileObjectInfo& GetTileObjectInfoSafe(u32 id) const
    {
        return id < m_objects.size() ? m_objects[id] : m_emptyRecord;
    }
    const TileObjectInfo& GetRecordOfTileIndex(i32 index) const
    {
        return GetTileObjectInfoSafe(m_tiles[size_t(index)].objectIndex);
    }
    const TileObjectInfo& GetRecordOfTile(i32 x, i32 y) const { return GetRecordOfTileIndex(Index(x, y)); }
    const TileObjectInfo& GetEmptyRecord() const { return m_emptyRecord; }
    i32 GetRecordCount() const { return i32(m_objects.size()); }
    i32 GetFreeSlotCount() const { return i32(m_freeSlots.size()); }

    // Whether the tile's object (or the empty record) has any bit of mask.
    // The tile lies inside the grid.
    bool AnyTileAttributeOf(i32 x, i32 y, u32 mask) const { return GetRecordOfTile(x, y).HasAnyAttribute(mask); }
    bool AnyTileAttributeOfIndex(i32 index, u32 mask) const { return GetRecordOfTileIndex(index).HasAnyAttribute(mask); }
    bool IsTileEmpty(i32 x, i32 y) const { return Tile(x, y).objectIndex == kInvalidTileObjectId; }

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

    // Every byte of the world's simulated state (tiles, water, records and
    // their lists, pool, cycle, notifications, random seed) in a fixed order:
    // two worlds evolved alike give equal bytes.
    void AppendStateBytes(std::vector<u8>& out) const;

protected:
    TileWorldPhysical(i32 w, i32 h, i32 seed);

private:
    struct ListHead {
        u32 first = kNoRecord, last = kNoRecord;
    };

    TileObjectInfo* LiveRecord(u32 id) { return id < m_objects.size() && !m_objects[id].IsFree() ? &m_objects[id] : nullptr; }
    // The record of a tile's object, null for an empty tile.
    TileObjectInfo* RecordAt(i32 x, i32 y);

    void SetType(TileObjectInfo& r, u32 type);
    void PickVariant(TileObjectInfo& r);
    void Register(i32 x, i32 y, u32 id);
    void Unregister(i32 x, i32 y);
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

    std::unique_ptr<PhysicalTile[]> m_tiles;
    i32 m_tileCountCopy = 0;
    i32 m_tileArrayLength = 0;
    std::vector<TileObjectInfo> m_objects;
    std::vector<u32> m_freeSlots;  // popped from the back
    std::vector<u32> m_pendingRelease[2];
    ListHead m_lists[kTileListCount];
    std::vector<u32> m_toActivate;
    i32 m_parity = 0;
    i32 m_liveMax = 0;
    i32 m_updatedMax = 0;
    i32 m_updatedLast = 0;
    TileObjectInfo m_emptyRecord;
    bool m_paused = false;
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
    f32 m_groundSurfaceHeight = 0;
    i32 m_areaCount = 1;
    TileObjectIds m_dirtyTiles;
    TileWorldLogical m_logical;
    i32 m_randomSeed = 0;
    bool m_objectsFrozen = false;
    bool m_fluidsFrozen = false;
    bool m_updateInFlight = false;
    bool m_released = false;
    TileObjectEventQueue m_events;
};

}  // namespace kiln
