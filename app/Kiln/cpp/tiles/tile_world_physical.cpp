/*
 * Holds a physical tile grid with a one-logical-tile wall margin, where each logical tile is 2 x 2
 * physical tiles, together with a pool of object records. Spawning takes a free slot or grows the
 * pool, sets the record's type and attributes, links it into the faller parity or update-cycle
 * list, and registers it in the grid cells and water collision nibbles before refreshing edges.
 * Killing reverses registration and linking, queues a notification and parks the id on a
 * pending-release list. Notifications are walked with IterateTileObjectNotify and its getters,
 * then cleared by EndTileObjectNotify. AppendStateBytes writes the whole state in a fixed order.
 */
#include "app/Kiln/cpp/tiles/tile_world_physical.h"

#include <algorithm>

#include "app/Kiln/cpp/tiles/hash_noise_random.h"
#include "app/Kiln/cpp/tiles/tile_path_query.h"

namespace kiln {


bool TileWorldPhysical::IsValidSize(i32 w, i32 h)
{
    if (w < 0 || h < 0) return false;
    // Negative sizes fail above, and the margin adds one logical tile on each side; w = h = 0
    // still gives a 2 x 2 world.
    return (i64(w) + 2) * (i64(h) + 2) <= kMaxTiles / 4;  // the product fits; four times it may not
}

TileWorldPhysical* TileWorldPhysical::Create(i32 w, i32 h, i32 seed)
{
    // Generate wraps the returned pointer in a StrongHandle; a rejected size gives null.
    if (!IsValidSize(w, h)) return nullptr;
    return new TileWorldPhysical(w, h, seed);
}

TileWorldPhysical::TileWorldPhysical(i32 w, i32 h, i32 seed)
{
    // W and H include the margin, and each logical tile holds four physical tiles.
    const i32 W = w + 2, H = h + 2;
    const i32 tiles = 4 * W * H;
    m_tiles = ZeroedArray<PhysicalTile>(size_t(tiles));
    m_tileCountCopy = tiles;
    m_tileArrayLength = tiles;
    m_water.Build(2 * W, 2 * H);
    m_gasFilter.Build(tiles, 2 * W);
    m_gasShut.assign(m_gasFilter.GetChunkWordCount(), 0);
    // Every chunk bit starts set, so every gas chunk begins stale.
    m_gasShutStale.assign(m_gasFilter.GetChunkWordCount(), ~u64(0));
    m_areaCount = 1;
    m_groundSurfaceHeight = 0;
    // -1 puts the cursor before the first notification, which IterateTileObjectNotify steps from.
    m_notifyCursor = -1;
    m_randomSeed = seed;
    m_logical.Build(W, H);
    SetGeometry(2 * W, 2 * H, kTileSize, 1.0f / kTileSize);
    // This is about 2^64 / (2W); when 2W is 8 it is exactly 2^61.
    m_columnStep = ~u64(0) / u64(2 * W) + 1;
    BuildLineSteps();

    // Records are stored as they are first handed out.
    m_poolSize = u32(W) * u32(H);

    // The margin: every logical tile around the playable area is a wall. The
    // edges of each wall are worked out once all of them stand (they depend
    // only on the neighbours at the end), not again at each neighbour's spawn.
    m_objects.reserve(2 * size_t(H) + 2 * size_t(W - 2));
    // While m_placingMargin is set, Register skips edge refreshes, which the loop after the walls
    // does once.
    m_placingMargin = true;
    // The two side columns cover every row, corners included. The top and bottom rows then fill
    // only columns 1..W-2, giving 2H + 2(W - 2) walls, which matches the reserve above.
    for (i32 i = 0; i < H; ++i) SpawnTileObject(0, 2 * i, kTileTypeTransparentCollision);
    for (i32 i = 0; i < H; ++i) SpawnTileObject(2 * W - 2, 2 * i, kTileTypeTransparentCollision);
    for (i32 i = 1; i <= W - 2; ++i) SpawnTileObject(2 * i, 2 * H - 2, kTileTypeTransparentCollision);
    for (i32 i = 1; i <= W - 2; ++i) SpawnTileObject(2 * i, 0, kTileTypeTransparentCollision);
    m_placingMargin = false;
    for (TileObjectInfo& r : m_objects) RefreshEdges(r);
}

// The update job must not outlive the world.
TileWorldPhysical::~TileWorldPhysical() { SettleUpdate(); }

// After this, m_released makes SpawnTileObject refuse everything.
void TileWorldPhysical::Release()
{
    SettleUpdate();
    m_objects.clear();
    m_objects.shrink_to_fit();
    // Matches the capacity charge SpawnTileObject sets as the pool grows.
    m_objectsCharge.Set(0);
    m_poolSize = 0;
    m_freeSlots.clear();
    m_freeSlots.shrink_to_fit();
    for (auto& pending : m_pendingRelease) {
        pending.clear();
        pending.shrink_to_fit();
    }
    for (IndexListHead& list : m_lists) list = IndexListHead();
    // The frontiers and the activation list name records that are gone now.
    m_frontier[0].clear();
    m_frontier[1].clear();
    m_toActivate.clear();
    m_tileCountCopy = 0;
    m_released = true;
}

f32 TileWorldPhysical::NextRandom() { return HashNoiseRandom::Next(m_randomSeed); }

i32 TileWorldPhysical::NextRandomInt(i32 lo, i32 hi) { return HashNoiseRandom::NextInt(m_randomSeed, lo, hi); }

// Off-grid coordinates are ignored. m_areaCount only grows, to the highest id seen plus one.
void TileWorldPhysical::SetTileAreaId(i32 x, i32 y, i32 id)
{
    if (!IsInside(x, y)) return;
    Tile(x, y).areaId = u8(id);
    m_areaCount = std::max(m_areaCount, id + 1);
}

// --- object lists ------------------------------------------------------------------

void TileWorldPhysical::LinkBack(TileObjectList list, u32 index)
{
    // The record remembers its list so Unlink can find it without searching.
    m_objects[index].list = list;
    m_lists[list].PushBack(m_objects, index);
}

void TileWorldPhysical::Unlink(u32 index)
{
    TileObjectInfo& r = m_objects[index];
    // An unlinked record is left alone, so a second Unlink does nothing.
    if (r.list == kTileListNone) return;
    m_lists[r.list].Remove(m_objects, index);
    r.list = kTileListNone;
}

// --- records -----------------------------------------------------------------------

TileObjectInfo* TileWorldPhysical::RecordAt(i32 x, i32 y)
{
    // Off the grid this gives null; inside, it gives whatever LiveRecord returns for the cell's
    // index.
    if (!IsInside(x, y)) return nullptr;
    return LiveRecord(Tile(x, y).ObjectIndex());
}

// flags holds the type in its low bits, attributes from bit 4 and, after PickVariant, the variant
// in its top four bits. Mark and state are reset, and buildings start with kBuildingPropagateEarth
// set.
void TileWorldPhysical::SetType(TileObjectInfo& r, u32 type)
{
    r.flags = type;
    r.SetMark(0);
    r.state = 0;
    u32 attributes = 0;
    switch (type) {
        case kTileTypeBuilding:
        case kTileTypeSupportBuilding:
            r.state = kBuildingPropagateEarth;
            attributes = kTileAttrBuilding;
            break;
        case kTileTypeSoil:
        case kTileTypeRichSoil:
        case kTileTypeDenseSoil:
        case kTileTypeSpawner: attributes = kTileAttrCombiSoil; break;
        case kTileTypeStone: attributes = kTileAttrCombiStone; break;
        case kTileTypeCrystal: attributes = kTileAttrCombiCrystal; break;
        case kTileTypeTransparentCollision: attributes = kTileAttrTransparent | kTileAttrCollision; break;
        case kTileTypeDiamond: attributes = kTileAttrCombiDiamond; break;
        default: break;
    }
    r.flags |= attributes << 4;
    // A new type can change what blocks gas, so the tile's gas shut state must be recomputed.
    StaleGasShut(r.gridX, r.gridY);
}

void TileWorldPhysical::PickVariant(TileObjectInfo& r)
{
    // The variant nibble is cleared first, so types without variants end at variant 0.
    r.flags &= 0x0FFFFFFFu;
    const u32 type = r.Type();
    u32 variant = 0;
    if (type == kTileTypeSoil || type == kTileTypeDenseSoil || type == kTileTypeStone || type == kTileTypeCrystal) {
        // A variant from 1 upward is drawn only when NextRandom() is at least 0.75. These draws
        // advance the world's random state, so spawn order changes later values.
        if (NextRandom() >= 0.75f) variant = u32(NextRandomInt(1, GetTileTypeInfo(type).variantCount - 1));
    } else if (type == kTileTypeRichSoil) {
        variant = u32(NextRandomInt(0, 5));
    } else {
        return;
    }
    r.flags |= (variant & 0xF) << 28;
}

u32 TileWorldPhysical::SpawnTileObject(i32 x, i32 y, i32 type)
{
    // Nothing can be spawned after Release, and out-of-range types are refused.
    if (m_released || type < 0 || type >= i32(kTileTypeCount)) return kInvalidTileObjectId;
    u32 id;
    // Freed ids are reused last-in first-out before the stored records grow.
    if (!m_freeSlots.empty()) {
        id = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        if (m_objects.size() == m_poolSize) {
            // The pool grows by kPoolGrowth at a time up to kMaxRecords. Once the limit is reached
            // and no slot is free, the spawn fails.
            const u32 grow = std::min(kPoolGrowth, kMaxRecords - m_poolSize);
            if (grow == 0) return kInvalidTileObjectId;
            m_poolSize += grow;
        }
        id = u32(m_objects.size());
        m_objects.emplace_back();
        m_objectsCharge.Set(common::CapacityBytes(m_objects));
    }
    TileObjectInfo& r = m_objects[id];
    // The top byte of idWord survives reuse of the slot; the low bits take the id.
    r.idWord = (r.idWord & 0xFF000000u) | id;
    SetType(r, u32(type));
    r.posX = f32(x) * kTileSize;
    r.posY = f32(y) * kTileSize;
    r.velX = r.velY = 0;
    PickVariant(r);
    if (IsFallerType(u32(type))) {
        // A faller joins the parity list opposite the current m_parity. Other types join the cycle
        // list only if their handler has an update; the rest stay unlinked.
        const u32 mark = u32(m_parity ^ 1);
        LinkBack(TileObjectList(kTileListParity0 + mark), id);
        r.SetMark(mark);
        r.state &= ~kFallerDisconnected;
    } else if (TileObjectTypeHandlers::Of(u32(type)).update) {
        LinkBack(kTileListCycle, id);
    }
    // Registration comes last, so edges are worked out from the final type and attributes.
    Register(x, y, id);
    return id;
}

// --- grid registration and edges -------------------------------------------------------

void TileWorldPhysical::Register(i32 x, i32 y, u32 id)
{
    // The collision bit goes into the low nibble of each covered water cell, which Unregister
    // clears with 0xF0.
    StaleGasShut(x, y);
    TileObjectInfo& r = m_objects[id];
    r.gridX = x;
    r.gridY = y;
    const u32 sides = r.Attributes() & kTileAttrCollision;
    ForEachBlockTile(x, y, [&](i32 tx, i32 ty) {
        Tile(tx, ty).SetObjectIndex(id);
        m_water.Cell(tx, ty) |= u8(sides);
    });
    // During margin placement, edges wait for the constructor's single pass.
    if (m_placingMargin) return;
    RefreshEdges(r);
    RefreshNeighbourEdges(x, y);
}

void TileWorldPhysical::Unregister(u32 id)
{
    // The cells come from the registration, not from the position: scripts
    // may have moved the record since without moving it in the grid.
    const i32 x = m_objects[id].gridX, y = m_objects[id].gridY;
    StaleGasShut(x, y);
    ForEachBlockTile(x, y, [&](i32 tx, i32 ty) {
        // Cells that another object now holds are left alone.
        if (Tile(tx, ty).ObjectIndex() != id) return;
        Tile(tx, ty).SetObjectIndex(kInvalidTileObjectId);
        m_water.Cell(tx, ty) &= 0xF0;
    });
    // The neighbours of the tiles left, not of where the record stands now.
    RefreshNeighbourEdges(x, y);
}

void TileWorldPhysical::CollectNeighbours(i32 tx, i32 ty, TileObjectIdsFixed<8>& out) const
{
    // The neighbour set is deduplicated, because one neighbouring block covers several of the
    // eight cells.
    const NeighbourTiles n(tx, ty);
    for (int i = 0; i < 8; ++i) {
        if (!IsInside(n.x[i], n.y[i])) continue;
        const u32 index = Tile(n.x[i], n.y[i]).ObjectIndex();
        if (index == kInvalidTileObjectId) continue;
        out.PushBackUnique(index);
    }
}

void TileWorldPhysical::RefreshEdges(TileObjectInfo& r)
{
    // All edge bits are cleared first, so a side loses its edge once its neighbours join.
    r.flags &= ~(kTileAttrEdge << 4);
    const NeighbourTiles n(r.TileX(), r.TileY());
    const TileTypeInfo& info = GetTileTypeInfo(r.Type());
    static constexpr u32 kSideEdge[4] = {kTileAttrEdgeL, kTileAttrEdgeR, kTileAttrEdgeU, kTileAttrEdgeD};
    for (int side = 0; side < 4; ++side) {
        // Each side has two neighbour cells, in order L, R, U, D. The first one whose type this
        // type does not join marks that side. Off-grid cells never make an edge.
        for (int k = 2 * side; k < 2 * side + 2; ++k) {
            if (!IsInside(n.x[k], n.y[k])) continue;
            if (!info.joins[GetRecordOfTile(n.x[k], n.y[k]).Type()]) {
                r.flags |= kSideEdge[side] << 4;
                break;
            }
        }
    }
}

void TileWorldPhysical::RefreshNeighbourEdges(i32 tx, i32 ty)
{
    TileObjectIdsFixed<8> neighbours;
    CollectNeighbours(tx, ty, neighbours);
    for (i32 i = 0; i < neighbours.Size(); ++i)
        if (neighbours[i] < m_objects.size()) RefreshEdges(m_objects[neighbours[i]]);
}

void TileWorldPhysical::WriteCollisionNibbles(const TileObjectInfo& r)
{
    // Each covered cell's collision follows the record's current attribute, so this serves both
    // adding and removing.
    ForEachBlockTile(r.TileX(), r.TileY(),
                     [&](i32 tx, i32 ty) { m_water.SetCollision(tx, ty, r.Attributes() & kTileAttrCollision); });
}

// --- kill and move ---------------------------------------------------------------------

void TileWorldPhysical::KillTileObject(u32 id)
{
    // Dead or invalid ids are ignored, so killing twice queues one event.
    TileObjectInfo* r = LiveRecord(id);
    if (!r) return;
    m_events.Queue(kTileObjectEventKill, id);
    AddTileObjectNotification(kTileObjectNotificationKill, id);
    // Unregister clears every cell of the block. The next cells of the same block in
    // KillTileObjectByTileBounds therefore no longer name it.
    Unregister(id);
    Unlink(id);
    // The slot waits on the pending-release list instead of going straight to m_freeSlots, and the
    // cleared record reads as free.
    m_pendingRelease[0].push_back(id);
    *r = TileObjectInfo();
}

void TileWorldPhysical::KillTileObjectIds(const TileObjectIds& ids)
{
    for (u32 id : ids.GetIds()) KillTileObject(id);
}

void TileWorldPhysical::KillTileObjectByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1)
{
    // Rectangles wholly off the grid do nothing; the rest are clamped and taken inclusively.
    if (!OverlapsTileRect(x0, y0, x1, y1)) return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_width - 1);
    y1 = std::min(y1, m_height - 1);
    for (i32 y = y0; y <= y1; ++y)
        for (i32 x = x0; x <= x1; ++x) KillTileObject(Tile(x, y).ObjectIndex());
}

void TileWorldPhysical::TeleportTileObject(u32 id, i32 x, i32 y)
{
    TileObjectInfo* r = LiveRecord(id);
    if (!r) return;
    const i32 cx = r->TileX(), cy = r->TileY();
    if (x == cx && y == cy) return;
    // Only the tile difference is added, so a sub-tile offset is kept; the i64 keeps the
    // subtraction from overflowing. Moving from tile 4 to tile 10 adds 6 * kTileSize.
    r->posX += f32(i64(x) - cx) * kTileSize;
    r->posY += f32(i64(y) - cy) * kTileSize;
    Unregister(id);
    Register(x, y, id);
}

void TileWorldPhysical::TeleportFitOffsetTileObjectIds(const TileObjectIds& ids, i32 dx, i32 dy)
{
    // Origins are taken before anything moves, so the objects may move onto
    // each other's old tiles and an id listed twice moves once.
    std::vector<TilePoint> origins(ids.GetIds().size());
    for (size_t i = 0; i < origins.size(); ++i) {
        if (TileObjectInfo* r = LiveRecord(ids.GetIds()[i])) {
            origins[i] = {r->TileX(), r->TileY()};
            // A repeated id unregisters twice; the second call finds no cells naming it.
            Unregister(ids.GetIds()[i]);
        }
    }
    for (size_t i = 0; i < origins.size(); ++i) {
        const u32 id = ids.GetIds()[i];
        TileObjectInfo* r = LiveRecord(id);
        if (!r) continue;
        const i32 x = AddClamped(origins[i].x, dx), y = AddClamped(origins[i].y, dy);
        // Unlike TeleportTileObject, positions snap to the tile.
        r->posX = f32(x) * kTileSize;
        r->posY = f32(y) * kTileSize;
        Register(x, y, id);
    }
}

// --- attributes and state --------------------------------------------------------------

void TileWorldPhysical::AddTileObjectAttribute(u32 id, u32 bits)
{
    TileObjectInfo* r = LiveRecord(id);
    if (!r) return;
    // Bits outside kTileAttrMask are dropped before the shift.
    bits &= kTileAttrMask;
    r->flags |= bits << 4;
    // Only a collision change touches the water nibbles and gas state.
    if (bits & kTileAttrCollision) {
        WriteCollisionNibbles(*r);
        StaleGasShut(r->gridX, r->gridY);
    }
    (this->*TileObjectTypeHandlers::Of(r->Type()).attributeAdded)(id);
}

void TileWorldPhysical::SetTileObjectVariant(u32 id, u32 variant)
{
    if (TileObjectInfo* r = LiveRecord(id)) r->flags = (r->flags & 0x0FFFFFFFu) | (variant << 28);
}

void TileWorldPhysical::RemoveTileObjectAttribute(u32 id, u32 bits)
{
    TileObjectInfo* r = LiveRecord(id);
    if (!r) return;
    bits &= kTileAttrMask;
    r->flags &= ~(bits << 4);
    if (bits & kTileAttrCollision) {
        WriteCollisionNibbles(*r);
        StaleGasShut(r->gridX, r->gridY);
    }
    // Soil without all of its combination, a crystal without its own, goes.
    (this->*TileObjectTypeHandlers::Of(r->Type()).attributeRemoved)(id);
}

void TileWorldPhysical::AddTileAttribute(i32 x, i32 y, u32 bits)
{
    // Off-grid coordinates are ignored; an empty cell's index goes to LiveRecord.
    if (IsInside(x, y)) AddTileObjectAttribute(Tile(x, y).ObjectIndex(), bits);
}

void TileWorldPhysical::RemoveTileAttribute(i32 x, i32 y, u32 bits)
{
    if (IsInside(x, y)) RemoveTileObjectAttribute(Tile(x, y).ObjectIndex(), bits);
}

void TileWorldPhysical::SetTileGameObjectId(i32 x, i32 y, i32 gameObjectId)
{
    if (TileObjectInfo* r = RecordAt(x, y)) r->gameObjectId = gameObjectId;
}

void TileWorldPhysical::SetTileObjectBuildingEject(u32 id, bool eject)
{
    // A faller's state word holds its disconnect time in these bits.
    TileObjectInfo* r = LiveRecord(id);
    if (!r || IsFallerType(r->Type())) return;
    r->state = eject ? r->state | kBuildingEject : r->state & ~kBuildingEject;
}

void TileWorldPhysical::SetTileObjectBuildingPropagateEarthConnection(u32 id, i32 value)
{
    TileObjectInfo* r = LiveRecord(id);
    if (!r || IsFallerType(r->Type())) return;
    // Only the kBuildingPropagateEarth bits of value are kept, and the other state bits stay.
    r->state = (r->state & ~kBuildingPropagateEarth) | (u32(value) & kBuildingPropagateEarth);
}

void TileWorldPhysical::SetTileObjectBuildingOxygen(u32 id, bool oxygen)
{
    TileObjectInfo* r = LiveRecord(id);
    if (!r) return;
    if (oxygen)
        r->flags |= kTileAttrOxygen << 4;
    else
        r->flags &= ~(kTileAttrOxygen << 4);
}

void TileWorldPhysical::SetTileObjectPos(u32 id, f32 x, f32 y)
{
    if (TileObjectInfo* r = LiveRecord(id)) {
        r->posX = x;
        r->posY = y;
    }
}

void TileWorldPhysical::SetTileObjectVel(u32 id, f32 x, f32 y)
{
    if (TileObjectInfo* r = LiveRecord(id)) {
        r->velX = x;
        r->velY = y;
    }
}

void TileWorldPhysical::SetTileObjectGameObjectId(u32 id, i32 gameObjectId)
{
    if (TileObjectInfo* r = LiveRecord(id)) r->gameObjectId = gameObjectId;
}

void TileWorldPhysical::SetDisconnectTime(TileObjectInfo& r, i32 t)
{
    // Times are clamped into 0..kFallerMaxDisconnectTime. An unchanged value returns early, so the
    // crack is not drawn again.
    const u32 value = u32(std::clamp(t, 0, i32(kFallerMaxDisconnectTime)));
    if (value == r.DisconnectTime()) return;
    r.state = (r.state & ~kFallerDisconnectTimeMask) | value;
    StartCrack(r);
}

void TileWorldPhysical::StartCrack(TileObjectInfo& r)
{
    // A crack starts once per nonzero period with a countdown of 0..31 and a random variant. Going
    // from 5 to 3 keeps the first draw, and 0 clears the started flag.
    if (r.DisconnectTime() != 0 && !r.CrackStarted()) {
        r.state |= kFallerCrackStarted;
        const u32 countdown = u32(NextRandomInt(0, 31));
        const u32 variant = u32(NextRandomInt(0, GetTileTypeInfo(r.Type()).variantCount - 1));
        r.state &= ~((31u << kFallerCrackCountdownShift) | (15u << kFallerCrackVariantShift));
        r.state |= (countdown << kFallerCrackCountdownShift) | (variant << kFallerCrackVariantShift);
    } else if (r.DisconnectTime() == 0) {
        r.state &= ~kFallerCrackStarted;
    }
}

void TileWorldPhysical::SetTileFallerEarthDisconnectTimeToMax(i32 x, i32 y)
{
    TileObjectInfo* r = RecordAt(x, y);
    if (r && IsFallerType(r->Type())) SetDisconnectTime(*r, i32(kFallerMaxDisconnectTime));
}

void TileWorldPhysical::SetTileFallerEarthDisconnectTimeToMin(i32 x, i32 y)
{
    TileObjectInfo* r = RecordAt(x, y);
    if (r && IsFallerType(r->Type())) SetDisconnectTime(*r, 0);
}

bool TileWorldPhysical::IsTileObjectCracked(u32 id) const
{
    const TileObjectInfo& r = GetTileObjectInfoSafe(id);
    // A countdown drawn as 0 counts as cracked at once.
    return IsFallerType(r.Type()) && r.CrackStarted() && r.CrackCountdown() == 0;
}

// --- notifications and events ----------------------------------------------------------

bool TileWorldPhysical::IterateTileObjectNotify()
{
    const i32 count = i32(m_notifications.size());
    // Each call steps once, then skips entries whose object is now free. With entries [kill 5, a
    // non-kill entry for freed 7, an entry for 9], the calls stop at 0, then at 2, then return
    // false at 3.
    if (m_notifyCursor < count) ++m_notifyCursor;
    while (m_notifyCursor < count) {
        const TileObjectNotification& n = m_notifications[size_t(m_notifyCursor)];
        // A KILL notification always names a freed object.
        if (n.type == kTileObjectNotificationKill || !GetTileObjectInfoSafe(n.tileObjectId).IsFree()) return true;
        ++m_notifyCursor;
    }
    return false;
}

i32 TileWorldPhysical::GetTileObjectNotificationType() const
{
    if (m_notifyCursor < 0 || m_notifyCursor >= i32(m_notifications.size())) return -1;
    return m_notifications[size_t(m_notifyCursor)].type;
}

u32 TileWorldPhysical::GetTileObjectNotificationTileObjectId() const
{
    if (m_notifyCursor < 0 || m_notifyCursor >= i32(m_notifications.size())) return kInvalidTileObjectId;
    return m_notifications[size_t(m_notifyCursor)].tileObjectId;
}

void TileWorldPhysical::EndTileObjectNotify()
{
    // Until this runs, notifications keep piling up and the cursor stays at the end.
    m_notifyCursor = -1;
    m_notifications.clear();
}

void TileWorldPhysical::ResolveTileObjectEvents(gmMachine* machine, gmThread* caller)
{
    // A callback may drop the last outside reference to the world.
    common::StrongHandle<TileWorldBase> keep(GetRefCount() > 0 ? this : nullptr);
    m_events.Resolve(machine, caller);
}

namespace {

template <class T>
void AppendValue(std::vector<u8>& out, const T& v)
{
    // The raw bytes of v are written in host layout and size.
    const u8* p = reinterpret_cast<const u8*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

template <class T>
void AppendVector(std::vector<u8>& out, const std::vector<T>& v)
{
    // A u64 count comes first, then the elements.
    AppendValue(out, u64(v.size()));
    for (const T& e : v) AppendValue(out, e);
}

}  // namespace

void TileWorldPhysical::AppendStateBytes(std::vector<u8>& out) const
{
    // The order below is fixed, and a reader must follow it field by field.
    for (i32 i = 0; i < m_tileArrayLength; ++i) {
        const PhysicalTile& t = m_tiles[size_t(i)];
        AppendValue(out, t.ObjectIndex());
        AppendValue(out, t.poisonGas);
        AppendValue(out, t.areaId);
        AppendValue(out, t.gasFlowX);
        AppendValue(out, t.gasFlowY);
    }
    const u8* cells = m_water.GetCells();
    out.insert(out.end(), cells, cells + size_t(m_water.GetWidth()) * size_t(m_water.GetHeight()));
    AppendValue(out, m_water.GetParity());
    for (int p = 0; p < 2; ++p) {
        AppendValue(out, m_water.GetMinRow(p));
        AppendValue(out, m_water.GetMaxRow(p));
    }
    for (i32 y = 0; y < m_water.GetHeight(); ++y) AppendValue(out, m_water.GetRowRange(y));
    AppendValue(out, u64(m_poolSize));
    // Slots in the pool that are not yet stored are written as default records, so the output
    // always holds m_poolSize records.
    const TileObjectInfo unstored;
    for (u32 id = 0; id < m_poolSize; ++id) {
        const TileObjectInfo& r = id < m_objects.size() ? m_objects[id] : unstored;
        AppendValue(out, r.next);
        AppendValue(out, r.prev);
        AppendValue(out, r.posX);
        AppendValue(out, r.posY);
        AppendValue(out, r.velX);
        AppendValue(out, r.velY);
        AppendValue(out, r.flags);
        AppendValue(out, r.idWord);
        AppendValue(out, r.state);
        AppendValue(out, r.gameObjectId);
        AppendValue(out, r.list);
    }
    AppendValue(out, u64(GetFreeSlotCount()));
    // Unstored ids are written from the top down: with a pool of 8 and 5 stored, 7, 6 and 5,
    // followed by m_freeSlots.
    for (u32 id = m_poolSize; id-- > m_objects.size();) AppendValue(out, id);
    for (u32 id : m_freeSlots) AppendValue(out, id);
    AppendVector(out, m_pendingRelease[0]);
    AppendVector(out, m_pendingRelease[1]);
    for (const IndexListHead& l : m_lists) {
        AppendValue(out, l.first);
        AppendValue(out, l.last);
    }
    AppendVector(out, m_toActivate);
    AppendVector(out, m_frontier[0]);
    AppendVector(out, m_frontier[1]);
    for (const TileObjectNotification& n : m_notifications) {
        AppendValue(out, n.type);
        AppendValue(out, n.tileObjectId);
    }
    // The bool is written as an i32, like the other scalars.
    const i32 scalars[] = {m_parity, m_liveMax, m_updatedMax, m_updatedLast, m_frameCounter, m_frontierSelector,
                           m_frontierPosition, i32(m_cycleComplete), m_lastCycleFrame, m_framesPerCycle,
                           m_maxFramesPerCycle, m_areaCount, m_randomSeed, m_notifyCursor};
    for (i32 v : scalars) AppendValue(out, v);
}

}  // namespace kiln
