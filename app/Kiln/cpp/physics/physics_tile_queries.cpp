// The tile interactor's liquids, box points and tile-object queries.
#include <algorithm>

#include "app/Kiln/cpp/physics/physics_tile_interactor.h"

namespace kiln {

namespace {

// Shared empty record that RecordOfId hands back when there is no world, so the reference it
// returns stays valid for the program's life.
const TileObjectInfo kNoTileObject{};

}  // namespace

// Callers such as FindQueriedAnyAttributeOf and FindQueriedHighest read fields straight off the
// result, so a missing world yields the empty default record rather than a null pointer.
const TileObjectInfo& PhysicsTileInteractor::RecordOfId(u32 id) const
{
    const TileWorldPhysical* w = World();
    return w ? w->GetTileObjectInfoSafe(id) : kNoTileObject;
}

// --- liquids -------------------------------------------------------------------------------

template <class Fn>
i32 PhysicsTileInteractor::ForEachBoxTile(const TileWorldPhysical& w, const Float4& p, const Fn& fn) const
{
    // Calls fn once per tile under the box and returns the tile count that CountTilesInWorldRect
    // gives; a box covering no tile in either axis returns 0 and calls fn nowhere.
    const Box box = BoxAt(p.x, p.y);
    const TilePoint n = w.CountTilesInWorldRect(box.minX, box.minY, box.maxX, box.maxY);
    if (n.x == 0 || n.y == 0) return 0;
    const i32 x0 = TX(w, box.minX), y0 = TY(w, box.minY);
    // The last column and row are capped at the world's right and top edges.
    const i32 x1 = std::min(x0 + n.x - 1, w.GetWidth() - 1), y1 = std::min(y0 + n.y - 1, w.GetHeight() - 1);
    for (i32 y = y0; y <= y1; ++y)
        for (i32 x = x0; x <= x1; ++x) fn(x, y);
    return n.x * n.y;
}

// Mean water level under the box; 0 without a world or when the box covers no tile.
f32 PhysicsTileInteractor::CalcWater(const Float4& p) const
{
    const TileWorldPhysical* w = World();
    if (!w) return 0.0f;
    const WaterGrid& water = w->GetWater();
    i32 sum = 0;
    const i32 n = ForEachBoxTile(*w, p, [&](i32 x, i32 y) { sum += water.GetLevel(x, y); });
    // For example, 4 tiles with levels 15, 15, 0 and 0 give 30 / (4 * 15) = 0.5.
    return n == 0 ? 0.0f : f32(sum) / f32(n * 15);
}

f32 PhysicsTileInteractor::CalcPoisonGas(const Float4& p) const
{
    const TileWorldPhysical* w = World();
    if (!w) return 0.0f;
    // The sum and the divisor are 64-bit so that n * 255 and the total cannot overflow before the
    // float division; for example, two tiles at 255 and 0 give 255 / 510 = 0.5.
    i64 sum = 0;
    const i32 n = ForEachBoxTile(*w, p, [&](i32 x, i32 y) { sum += w->Tile(x, y).poisonGas; });
    return n == 0 ? 0.0f : f32(sum) / f32(i64(n) * 255);
}

void PhysicsTileInteractor::AddPoisonGas(const Float4& p, i32 amount)
{
    TileWorldPhysical* w = World();
    // Touches the same tiles CalcPoisonGas averages over; does nothing without a world.
    if (w) ForEachBoxTile(*w, p, [&](i32 x, i32 y) { w->AddPoisonGas(x, y, amount); });
}

void PhysicsTileInteractor::ErasePoisonGas(const Float4& p)
{
    TileWorldPhysical* w = World();
    if (w) ForEachBoxTile(*w, p, [&](i32 x, i32 y) { w->ErasePoisonGas(x, y); });
}

// --- box points --------------------------------------------------------------------------------

Float4 PhysicsTileInteractor::CalcP00(const Float4& p) const
{
    // The box centre is p plus m_offset, with half extents m_half; the first digit picks the x
    // side and the second the y side (0 minus, 1 plus). For example, p (10, 20), offset (0, 1) and
    // half (2, 3) give P00 (8, 18) and P11 (12, 24).
    return {p.x + m_offset.x - m_half.x, p.y + m_offset.y - m_half.y, 0, 0};
}

Float4 PhysicsTileInteractor::CalcP01(const Float4& p) const
{
    return {p.x + m_offset.x - m_half.x, p.y + m_offset.y + m_half.y, 0, 0};
}

Float4 PhysicsTileInteractor::CalcP10(const Float4& p) const
{
    return {p.x + m_offset.x + m_half.x, p.y + m_offset.y - m_half.y, 0, 0};
}

Float4 PhysicsTileInteractor::CalcP11(const Float4& p) const
{
    return {p.x + m_offset.x + m_half.x, p.y + m_offset.y + m_half.y, 0, 0};
}

Float4 PhysicsTileInteractor::CalcCornerPos(const Float4& p, i32 dx, i32 dy) const
{
    const f32 cx = p.x + m_offset.x, cy = p.y + m_offset.y;
    // x takes its sign from the normal of dx and y from the normal of dy, so two directions
    // together choose one corner.
    return {cx + m_half.x * DirectionNormal(dx).x, cy + m_half.y * DirectionNormal(dy).y, 0, 0};
}

Float4 PhysicsTileInteractor::CalcEdgePos(const Float4& p, i32 direction) const
{
    const f32 cx = p.x + m_offset.x, cy = p.y + m_offset.y;
    // Scales each half extent by one direction's normal, so a normal with a 0 component lands on
    // the middle of that edge.
    const Float4 n = DirectionNormal(direction);
    return {cx + m_half.x * n.x, cy + m_half.y * n.y, 0, 0};
}

// --- queries ----------------------------------------------------------------------------------------

void PhysicsTileInteractor::ClearQuery()
{
    // Slot indices restart at 0; slot pointers obtained earlier must not be used after this.
    m_touchSlots.clear();
    m_adjacentSlots.clear();
}

template <class Collect>
i32 PhysicsTileInteractor::QueryTouch(const Float4& p, const Float4& margin, const Collect& collect)
{
    // Once kMaxQuerySlots slots exist, the query adds nothing and returns -1 until ClearQuery.
    // emplace_back can move the vector, so pointers from GetTouchSlot taken before this call are
    // not kept across it.
    if (i32(m_touchSlots.size()) >= kMaxQuerySlots) return -1;
    m_touchSlots.emplace_back();
    const i32 slot = i32(m_touchSlots.size()) - 1;
    TileWorldPhysical* w = World();
    // Without a world the slot is still used up and returned empty.
    if (!w) return slot;
    TouchQuerySlot& s = m_touchSlots.back();
    const Box box = BoxAt(p.x, p.y);
    const f32 k = w->GetInverseTileSize();
    // The box, grown by the margin, is turned into tile bounds by multiplying by the inverse tile
    // size and truncating; with a tile size of 16, an edge at 40 falls in tile 2.
    collect(*w, TruncToInt((box.minX - margin.x) * k), TruncToInt((box.minY - margin.y) * k),
            TruncToInt((box.maxX + margin.x) * k), TruncToInt((box.maxY + margin.y) * k), &s.list);
    // Every collected object's attributes are ORed into the slot, so AnyQueriedAnyAttributeOf
    // tests the whole slot against a mask in one step.
    for (const CollectedTileObject& e : s.list) s.attributes |= w->GetTileObjectInfoSafe(e.tileObjectId).Attributes();
    return slot;
}

// The four touch queries differ only in which world collector fills the slot's list.
i32 PhysicsTileInteractor::QueryTouchTileObjects(const Float4& p, const Float4& margin)
{
    return QueryTouch(p, margin, [](TileWorldPhysical& w, i32 x0, i32 y0, i32 x1, i32 y1, CollectedTileObjects* l) {
        w.CollectTileObjectIdByTileBounds(x0, y0, x1, y1, l);
    });
}

i32 PhysicsTileInteractor::QueryTouchBuildingTileObjects(const Float4& p, const Float4& margin)
{
    return QueryTouch(p, margin, [](TileWorldPhysical& w, i32 x0, i32 y0, i32 x1, i32 y1, CollectedTileObjects* l) {
        w.CollectBuildingTileObjectIdByTileBounds(x0, y0, x1, y1, l);
    });
}

i32 PhysicsTileInteractor::QueryTouchBuildings(const Float4& p, const Float4& margin)
{
    return QueryTouch(p, margin, [](TileWorldPhysical& w, i32 x0, i32 y0, i32 x1, i32 y1, CollectedTileObjects* l) {
        w.CollectBuildingCompletedGameObjectIdByTileBounds(x0, y0, x1, y1, l);
    });
}

i32 PhysicsTileInteractor::QueryTouchHasBuildingOxygenTileObjects(const Float4& p, const Float4& margin)
{
    return QueryTouch(p, margin, [](TileWorldPhysical& w, i32 x0, i32 y0, i32 x1, i32 y1, CollectedTileObjects* l) {
        w.CollectBuildingOxygenTileObjectIdByTileBounds(x0, y0, x1, y1, l);
    });
}

template <class Test>
i32 PhysicsTileInteractor::QueryAdjacent(const Float4& p, const Float4& margin, const Float4& scale,
                                         bool perGameObject, const Test& test)
{
    // Slots are capped, and empty without a world, exactly as in QueryTouch; each slot holds four
    // side lists indexed in the order of strips below.
    if (i32(m_adjacentSlots.size()) >= kMaxQuerySlots) return -1;
    m_adjacentSlots.emplace_back();
    const i32 slot = i32(m_adjacentSlots.size()) - 1;
    const TileWorldPhysical* w = World();
    if (!w) return slot;
    AdjacentQuerySlot& s = m_adjacentSlots.back();
    const f32 k = w->GetInverseTileSize();
    const f32 cx = p.x + m_offset.x, cy = p.y + m_offset.y;
    // With a zero margin and the box's left edge on a tile boundary at 32 (tile size 16), the
    // extra 0.02 puts left at 31.98, which is tile 1: the neighbour, not the box's own tile.
    const f32 mx = margin.x + 0.02f, my = margin.y + 0.02f;
    // The strips beside each side, mx or my beyond it, shortened or
    // lengthened along it by the scale.
    const i32 rowLow = TruncToInt((cy - m_half.y * scale.y) * k), rowHigh = TruncToInt((cy + m_half.y * scale.y) * k);
    // A scale of 1 spans the whole side; a scale of 0.5 covers only its middle half.
    const i32 colLow = TruncToInt((cx - m_half.x * scale.x) * k), colHigh = TruncToInt((cx + m_half.x * scale.x) * k);
    const i32 left = TruncToInt((cx - (m_half.x + mx)) * k), right = TruncToInt((cx + m_half.x + mx) * k);
    const i32 up = TruncToInt((cy + m_half.y + my) * k), down = TruncToInt((cy - (m_half.y + my)) * k);
    // The row order (left, right, up, down) is the side index used by GetAdjacentSlot and
    // kDirectionBlockingAttribute.
    const i32 strips[4][4] = {{left, rowLow, left, rowHigh},
                              {right, rowLow, right, rowHigh},
                              {colLow, up, colHigh, up},
                              {colLow, down, colHigh, down}};
    const PhysicalTile* tiles = w->GetTiles();
    for (i32 side = 0; side < 4; ++side) {
        TouchQuerySlot& out = s.sides[side];
        i32 x0 = strips[side][0], y0 = strips[side][1], x1 = strips[side][2], y1 = strips[side][3];
        // Strips lying wholly outside the world are skipped; the rest are clamped to its edges.
        if (!w->OverlapsTileRect(x0, y0, x1, y1)) continue;
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, w->GetWidth() - 1);
        y1 = std::min(y1, w->GetHeight() - 1);
        for (i32 y = y0; y <= y1; ++y)
            for (i32 x = x0; x <= x1; ++x) {
                const u32 id = tiles[w->Index(x, y)].ObjectIndex();
                if (id == kInvalidTileObjectId) continue;
                const TileObjectInfo& r = w->GetTileObjectInfoSafe(id);
                // Skips the object whose game object is m_ignoredId, and any object the side's
                // test rejects.
                if (r.gameObjectId == m_ignoredId || !test(side, r)) continue;
                // A multi-tile object is listed once per side. With perGameObject set, several
                // tile objects of one game object count once; the lookup is a linear scan of the
                // list.
                if (perGameObject ? FindCollectedByGameObjectId(out.list, r.gameObjectId) >= 0
                                  : FindCollectedByTileObjectId(out.list, id) >= 0)
                    continue;
                // The entry keeps the first tile at which the object was found.
                out.list.push_back({x, y, r.gameObjectId, id});
                out.attributes |= r.Attributes();
            }
    }
    return slot;
}

i32 PhysicsTileInteractor::QueryAdjacentTileObjects(const Float4& p, const Float4& margin, const Float4& scale)
{
    return QueryAdjacent(p, margin, scale, false, [](i32, const TileObjectInfo&) { return true; });
}

i32 PhysicsTileInteractor::QueryAdjacentCollisionTileObjects(const Float4& p, const Float4& margin,
                                                             const Float4& scale)
{
    // Keeps only objects carrying the blocking attribute for that side.
    return QueryAdjacent(p, margin, scale, false, [](i32 side, const TileObjectInfo& r) {
        return r.HasAnyAttribute(kDirectionBlockingAttribute[side]);
    });
}

i32 PhysicsTileInteractor::QueryAdjacentBuildings(const Float4& p, const Float4& margin, const Float4& scale)
{
    // Deduplicates by game object, so each completed building appears once per side.
    return QueryAdjacent(p, margin, scale, true, [](i32, const TileObjectInfo& r) { return r.IsCompletedBuilding(); });
}

const TouchQuerySlot* PhysicsTileInteractor::GetTouchSlot(i32 slot) const
{
    // A slot of -1 from a full query, or one from before ClearQuery, gives null.
    return slot >= 0 && slot < i32(m_touchSlots.size()) ? &m_touchSlots[size_t(slot)] : nullptr;
}

const TouchQuerySlot* PhysicsTileInteractor::GetAdjacentSlot(i32 slot, i32 direction) const
{
    // direction is the side index 0 to 3 in the strip order of QueryAdjacent.
    if (slot < 0 || slot >= i32(m_adjacentSlots.size()) || direction < 0 || direction > 3) return nullptr;
    return &m_adjacentSlots[size_t(slot)].sides[direction];
}

bool PhysicsTileInteractor::AnyQueriedAnyAttributeOf(const TouchQuerySlot* s, u32 mask)
{
    // Bits outside kTileAttrMask never count, and a null slot gives false.
    return s && (s->attributes & mask & kTileAttrMask) != 0;
}

i32 PhysicsTileInteractor::GetQueriedTileObjectId(const TouchQuerySlot* s, i32 entry)
{
    // Gives -1 for a null slot or an out-of-range entry; the unsigned id is returned as i32.
    if (!s || entry < 0 || entry >= i32(s->list.size())) return -1;
    return i32(s->list[size_t(entry)].tileObjectId);
}

i32 PhysicsTileInteractor::GetQueriedGameObjectId(const TouchQuerySlot* s, i32 entry)
{
    if (!s || entry < 0 || entry >= i32(s->list.size())) return -1;
    return s->list[size_t(entry)].gameObjectId;
}

i32 PhysicsTileInteractor::FindQueriedAnyAttributeOf(const TouchQuerySlot* s, u32 mask) const
{
    if (!s) return -1;
    for (size_t i = 0; i < s->list.size(); ++i)
        if (RecordOfId(s->list[i].tileObjectId).HasAnyAttribute(mask)) return i32(i);
    return -1;
}

i32 PhysicsTileInteractor::FindQueriedGameObjectType(const TouchQuerySlot* s, i32 type) const
{
    // Gives -1 without an environment or a game object manager.
    const GameObjectManager* manager = m_environment ? m_environment->GetGameObjectManager() : nullptr;
    if (!s || !manager) return -1;
    for (size_t i = 0; i < s->list.size(); ++i)
        if (manager->IsObjectType(s->list[i].gameObjectId, type)) return i32(i);
    return -1;
}

i32 PhysicsTileInteractor::FindQueriedHighest(const TouchQuerySlot* s) const
{
    if (!s) return -1;
    i32 found = -1, highest = 0;
    for (size_t i = 0; i < s->list.size(); ++i) {
        // Entries are compared by row number; with posY 40 and 47 both row 2, the earlier entry is
        // kept because the test is strict, while posY 48 (row 3) would replace it.
        const i32 row = TruncToInt(RecordOfId(s->list[i].tileObjectId).posY / 16.0f);
        if (found < 0 || row > highest) {
            found = i32(i);
            highest = row;
        }
    }
    return found;
}

}  // namespace kiln
