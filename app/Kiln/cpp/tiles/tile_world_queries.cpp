// Area tests, scans, collections, raycasts and the path-query tables of the
// tile world.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "app/Kiln/cpp/tiles/tile_path_query.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace kiln {

namespace {

// The last tile of a run of n tiles from x, kept in the int range.
i32 LastOf(i32 x, i32 n) { return AddClamped(x, i64(n) - 1); }

// Appends entries under one of the two unique rules; looks ids up in a set
// once the list is long.
class UniqueAppender {
public:
    // Entries already in the list count as seen, so repeated collections into one list never add a
    // second entry with the same key.
    UniqueAppender(CollectedTileObjects& list, bool byGameObject) : m_list(list), m_byGameObject(byGameObject) {}
    void Add(i32 x, i32 y, const TileObjectInfo& r)
    {
        // The key is the game object id or the tile object id. The game object id goes through u32
        // so a negative id keeps its 32-bit pattern instead of sign-extending.
        const u64 key = m_byGameObject ? u64(u32(r.gameObjectId)) : u64(r.Id());
        // The duplicate test runs before any push, so a later tile of the same object is skipped
        // and the first tile met stays as the entry's x and y.
        if (Contains(key)) return;
        m_list.push_back({x, y, r.gameObjectId, r.Id()});
        // Once the set exists it must track every push, because Contains then reads only the set.
        // While the set is empty, the linear scan sees new entries through the list itself.
        if (!m_seen.empty()) m_seen.insert(key);
    }

private:
    // Up to this many entries are compared one by one; past it, one pass moves all keys into the
    // set.
    static constexpr size_t kScanLimit = 16;
    u64 KeyOf(const CollectedTileObject& e) const
    {
        return m_byGameObject ? u64(u32(e.gameObjectId)) : u64(e.tileObjectId);
    }
    bool Contains(u64 key)
    {
        // An empty set means it has not been built yet. The list cannot be empty once the set is
        // filled, so the set stays non-empty from then on.
        if (m_seen.empty()) {
            if (m_list.size() <= kScanLimit) {
                for (const CollectedTileObject& e : m_list)
                    if (KeyOf(e) == key) return true;
                return false;
            }
            // The set is built from the whole list in one pass, including entries that were there
            // before this appender was made. For example, the 17th lookup on a 17-entry list fills
            // the set with 17 keys.
            for (const CollectedTileObject& e : m_list) m_seen.insert(KeyOf(e));
        }
        return m_seen.count(key) != 0;
    }

    CollectedTileObjects& m_list;
    bool m_byGameObject;
    std::unordered_set<u64> m_seen;
};

bool IsCompletedBuilding(const TileObjectInfo& r) { return r.IsCompletedBuilding(); }

bool IsOxygenBuilding(const TileObjectInfo& r)
{
    // Both the building bit and the oxygen bit must be set; a tile with only one of them fails.
    return (r.Attributes() & (kTileAttrBuilding | kTileAttrOxygen)) == (kTileAttrBuilding | kTileAttrOxygen);
}

}  // namespace

// Linear search that returns the index of the first entry with this tile object id, or -1 when
// there is none.
i32 FindCollectedByTileObjectId(const CollectedTileObjects& list, u32 id)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].tileObjectId == id) return i32(i);
    return -1;
}

// Same as the search above, but it compares game object ids; -1 means not found.
i32 FindCollectedByGameObjectId(const CollectedTileObjects& list, i32 id)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].gameObjectId == id) return i32(i);
    return -1;
}

// --- rectangle and shape tests -------------------------------------------------------

bool TileWorldPhysical::ApplyBoundMode(i32& x0, i32& y0, i32& x1, i32& y1, i32 mode) const
{
    // Clamp mode fails only when the rectangle misses the grid, and otherwise clips it. For
    // example, (-2,3)-(4,12) on a 10x8 grid becomes (0,3)-(4,7). Require-contain leaves the bounds
    // as they are and passes only if they lie fully inside. Any other mode passes unchanged.
    if (mode == kTileBoundClamp) {
        if (!OverlapsTileRect(x0, y0, x1, y1)) return false;
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, m_width - 1);
        y1 = std::min(y1, m_height - 1);
    } else if (mode == kTileBoundRequireContain) {
        return ContainsTileRect(x0, y0, x1, y1);
    }
    return true;
}

// Whether every tile of the bounds passes; tiles outside the grid are tested
// as the empty tile, once.
template <class Test>
bool TileWorldPhysical::AllTilesInBounds(i32 x0, i32 y0, i32 x1, i32 y1, i32 mode, const Test& test) const
{
    if (!ApplyBoundMode(x0, y0, x1, y1, mode)) return false;
    // An inverted rectangle, such as a width of 0 giving x1 = x0 - 1, has no tiles, so every test
    // passes.
    if (x1 < x0 || y1 < y0) return true;
    if (!ContainsTileRect(x0, y0, x1, y1)) {
        // Tiles off the grid all share m_emptyRecord, so one test covers all of them; a rectangle
        // fully off the grid then passes on that one test.
        if (!test(m_emptyRecord)) return false;
        if (!OverlapsTileRect(x0, y0, x1, y1)) return true;
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, m_width - 1);
        y1 = std::min(y1, m_height - 1);
    }
    for (i32 y = y0; y <= y1; ++y)
        for (i32 x = x0; x <= x1; ++x)
            if (!test(GetRecordOfTile(x, y))) return false;
    return true;
}

bool TileWorldPhysical::PlacedBoundsInside(i32 x, i32 y, const TileIndices& indices) const
{
    if (indices.IsEmpty()) return false;
    // The sums are done in i64 so offsets added near the int limits cannot wrap before the grid
    // comparison.
    const i64 x0 = i64(x) + indices.GetMin().x, x1 = i64(x) + indices.GetMax().x;
    const i64 y0 = i64(y) + indices.GetMin().y, y1 = i64(y) + indices.GetMax().y;
    return x0 >= 0 && x1 < m_width && y0 >= 0 && y1 < m_height;
}

template <class Test>
bool TileWorldPhysical::AllTilesInArray(i32 x, i32 y, const TileIndices& indices, i32 mode, const Test& test) const
{
    // Empty indices skip this check; the loop below then visits nothing and the result is true.
    if (mode == kTileBoundRequireContain && !indices.IsEmpty() && !PlacedBoundsInside(x, y, indices)) return false;
    for (const TilePoint& p : indices.GetEntries()) {
        const i64 tx = i64(x) + p.x, ty = i64(y) + p.y;
        const bool inside = tx >= 0 && tx < m_width && ty >= 0 && ty < m_height;
        // Unlike the bounds version, the empty record is tested again for each off-grid entry.
        // This only costs time, since the test gives the same answer each time.
        if (!test(inside ? GetRecordOfTile(i32(tx), i32(ty)) : m_emptyRecord)) return false;
    }
    return true;
}

bool TileWorldPhysical::IsAllTilesCollisionTile(i32 x, i32 y, i32 w, i32 h, u32 exclude, i32 mode) const
{
    // LastOf turns a width into an inclusive last column, for example x=4, w=3 gives 6. It clamps,
    // so a run near INT32_MAX does not wrap.
    return AllTilesInBounds(x, y, LastOf(x, w), LastOf(y, h), mode, [&](const TileObjectInfo& r) {
        // A tile counts as collision only if it has the collision bit and none of the exclude
        // bits. Exclude 0 therefore counts every collision tile.
        return r.HasAnyAttribute(kTileAttrCollision) && !r.HasAnyAttribute(exclude);
    });
}

bool TileWorldPhysical::IsAllTilesNotCollisionTile(i32 x, i32 y, i32 w, i32 h, u32 exclude, i32 mode) const
{
    return AllTilesInBounds(x, y, LastOf(x, w), LastOf(y, h), mode, [&](const TileObjectInfo& r) {
        // This is the exact negation of the collision test above, so excluded collision tiles
        // count as not-collision.
        return !(r.HasAnyAttribute(kTileAttrCollision) && !r.HasAnyAttribute(exclude));
    });
}

bool TileWorldPhysical::IsAllTilesNotAnyAttributeOf(i32 x, i32 y, i32 w, i32 h, u32 mask, i32 mode) const
{
    return AllTilesInBounds(x, y, LastOf(x, w), LastOf(y, h), mode,
                            [&](const TileObjectInfo& r) { return !r.HasAnyAttribute(mask); });
}

bool TileWorldPhysical::IsAnyTileBoundsAnyAttributeOf(i32 x0, i32 y0, i32 x1, i32 y1, u32 mask, i32 mode) const
{
    i32 a = x0, b = y0, c = x1, d = y1;
    // The bound mode is applied here, and kTileBoundNone is passed below, because a mode failure
    // must return false. Passed into AllTilesInBounds, that false would be negated into true.
    if (!ApplyBoundMode(a, b, c, d, mode)) return false;
    // "Any tile has a bit of mask" is computed as "not every tile lacks them". Off-grid parts are
    // tested once as the empty record.
    return !AllTilesInBounds(a, b, c, d, kTileBoundNone,
                             [&](const TileObjectInfo& r) { return !r.HasAnyAttribute(mask); });
}

bool TileWorldPhysical::IsAnyTileBoundsCollisionTile(i32 x0, i32 y0, i32 x1, i32 y1, u32 exclude, i32 mode) const
{
    i32 a = x0, b = y0, c = x1, d = y1;
    // Same split as above: a bound-mode failure returns false directly, rather than going through
    // the negated all-test.
    if (!ApplyBoundMode(a, b, c, d, mode)) return false;
    return !AllTilesInBounds(a, b, c, d, kTileBoundNone, [&](const TileObjectInfo& r) {
        return !(r.HasAnyAttribute(kTileAttrCollision) && !r.HasAnyAttribute(exclude));
    });
}

bool TileWorldPhysical::IsAllTileArrayNotAnyAttributeOf(i32 x, i32 y, const TileIndices& indices, u32 mask,
                                                        i32 mode) const
{
    return AllTilesInArray(x, y, indices, mode, [&](const TileObjectInfo& r) { return !r.HasAnyAttribute(mask); });
}

bool TileWorldPhysical::IsAnyTileArrayCollisionTile(i32 x, i32 y, const TileIndices& indices, u32 exclude,
                                                    i32 mode) const
{
    // The containment check is repeated here, not passed as a mode, so a failed check gives false
    // instead of a negated true.
    if (mode == kTileBoundRequireContain && !indices.IsEmpty() && !PlacedBoundsInside(x, y, indices)) return false;
    return !AllTilesInArray(x, y, indices, kTileBoundNone, [&](const TileObjectInfo& r) {
        return !(r.HasAnyAttribute(kTileAttrCollision) && !r.HasAnyAttribute(exclude));
    });
}

bool TileWorldPhysical::HasSpaceTileBounds(i32 x0, i32 y0, i32 x1, i32 y1) const
{
    // Full containment is required first, so the free test below never sees the empty record.
    if (!ContainsTileRect(x0, y0, x1, y1)) return false;
    return AllTilesInBounds(x0, y0, x1, y1, kTileBoundNone, [](const TileObjectInfo& r) { return r.IsFree(); });
}

bool TileWorldPhysical::CanPlaceTileObject(i32 x, i32 y, i32 w, i32 h) const
{
    // Tile-count form of HasSpaceTileBounds, using the same LastOf conversion as the collision
    // tests.
    return HasSpaceTileBounds(x, y, LastOf(x, w), LastOf(y, h));
}

bool TileWorldPhysical::HasSpaceTileArray(i32 x, i32 y, const TileIndices& indices) const
{
    // This also fails for empty indices, because PlacedBoundsInside returns false for them.
    if (!PlacedBoundsInside(x, y, indices)) return false;
    return AllTilesInArray(x, y, indices, kTileBoundNone, [](const TileObjectInfo& r) { return r.IsFree(); });
}

f32 TileWorldPhysical::CalcRateTileArrayAnyAttributeOf(i32 x, i32 y, const TileIndices& indices, u32 mask) const
{
    i32 hits = 0;
    // The test always returns true so that every entry is visited. It is used only to count
    // matches, with off-grid entries tested as the empty record.
    AllTilesInArray(x, y, indices, kTileBoundNone, [&](const TileObjectInfo& r) {
        if (r.HasAnyAttribute(mask)) ++hits;
        return true;
    });
    // The result is the fraction of entries that matched. For example, 1 hit out of 4 indices
    // gives 0.25.
    return f32(hits) / f32(indices.Size());
}

bool TileWorldPhysical::SideStrip(u32 id, i32 side, i32& x0, i32& y0, i32& x1, i32& y1) const
{
    // Each strip is two tiles long and lies just outside a 2x2 block whose first tile is (tx, ty).
    // Sides 0 and 1 are the columns at tx-1 and tx+2; sides 2 and 3 are the rows at ty+2 and ty-1.
    const TileObjectInfo& r = GetTileObjectInfoSafe(id);
    const i32 tx = r.TileX(), ty = r.TileY();
    switch (side) {
        case 0: x0 = x1 = AddClamped(tx, -1), y0 = ty, y1 = AddClamped(ty, 1); return true;
        case 1: x0 = x1 = AddClamped(tx, 2), y0 = ty, y1 = AddClamped(ty, 1); return true;
        case 2: x0 = tx, x1 = AddClamped(tx, 1), y0 = y1 = AddClamped(ty, 2); return true;
        case 3: x0 = tx, x1 = AddClamped(tx, 1), y0 = y1 = AddClamped(ty, -1); return true;
        // Any side outside 0..3 gives no strip, and both callers then fail.
        default: return false;
    }
}

bool TileWorldPhysical::IsTileObjectAdjacentEmpty(u32 id, i32 side) const
{
    i32 x0, y0, x1, y1;
    // True only when the side is valid, the strip lies fully in the grid and both of its tiles are
    // free.
    return SideStrip(id, side, x0, y0, x1, y1) && HasSpaceTileBounds(x0, y0, x1, y1);
}

u32 TileWorldPhysical::GetTileObjectAdjacentFitTileObject(u32 id, i32 side) const
{
    i32 x0, y0, x1, y1;
    // The strip must lie fully in the grid before tiles are read, so an object at the grid edge
    // has no neighbour on that side.
    if (!SideStrip(id, side, x0, y0, x1, y1) || !ContainsTileRect(x0, y0, x1, y1)) return kInvalidTileObjectId;
    const u32 first = GetRecordOfTile(x0, y0).Id();
    // Both tiles of the strip must belong to the same valid object. A strip shared by two objects,
    // or half empty, returns the invalid id.
    if (first == kInvalidTileObjectId || GetRecordOfTile(x1, y1).Id() != first) return kInvalidTileObjectId;
    return first;
}

bool TileWorldPhysical::IsBuildingEjectTile(i32 index) const
{
    // Indices outside 0..m_tileCount-1 are rejected before the record lookup, so any int is
    // accepted.
    if (index < 0 || index >= m_tileCount) return false;
    const TileObjectInfo& r = GetRecordOfTileIndex(index);
    // Both the building attribute and the eject bit in the record's state are needed.
    return r.HasAnyAttribute(kTileAttrBuilding) && (r.state & kBuildingEject) != 0;
}

// --- scans -----------------------------------------------------------------------------

i32 TileWorldPhysical::FindNextGroundTile(i32 x, i32 y, u32 exclude, i32 count) const
{
    // Only x is clamped. y may lie outside the grid, and the row range is clamped below instead. A
    // negative count means the whole grid height.
    x = std::clamp(x, 0, m_width - 1);
    if (count < 0) count = m_height;
    // Rows above the grid are free, so the scan may start at its top.
    i64 i = std::min<i64>(i64(y) - 1, m_height);
    // The scan stops at row 1 so that the row below it, i-1, is never negative. A start y of 1 or
    // less scans nothing and returns -1.
    const i64 last = std::max<i64>(i64(y) - count, 1);
    // When y-1 lies more than one row past the grid, the start is clamped and prev is false: the
    // row above the start counts as free.
    bool prev = i == i64(y) - 1 && IsCollisionTile(x, i32(i), exclude);
    for (; i >= last; --i) {
        const bool cur = IsCollisionTile(x, i32(i - 1), exclude);
        // This returns the first free row i, going down in index, whose next lower row i-1 is
        // collision. For example, y=10 with rows 6..9 free and row 5 solid returns 6.
        if (!prev && cur) return i32(i);
        prev = cur;
    }
    return -1;
}

i32 TileWorldPhysical::FindNextRoofTile(i32 x, i32 y, u32 exclude, i32 count) const
{
    x = std::clamp(x, 0, m_width - 1);
    if (count < 0) count = m_height;
    // Starts are clamped at -1, so the first test, at i+1, is row 0. When clamped, prev starts
    // false, so row -1 counts as free.
    const i64 start = std::max<i64>(i64(y) + 1, -1);
    // The last i is capped at m_height-2 so that i+1 never passes the top grid row.
    const i64 last = std::min<i64>(i64(y) + count, m_height - 2);
    bool prev = start == i64(y) + 1 && IsCollisionTile(x, i32(std::min<i64>(start, m_height - 1)), exclude);
    for (i64 i = start; i <= last; ++i) {
        const bool cur = IsCollisionTile(x, i32(i + 1), exclude);
        // This returns the free row just before the first collision row, going up in index. For
        // example, y=2 with rows 3..5 free and row 6 solid returns 5.
        if (!prev && cur) return i32(i);
        prev = cur;
    }
    return -1;
}

i32 TileWorldPhysical::FindNextEmptyTileU(i32 x, i32 y, u32 exclude, i32 count) const
{
    x = std::clamp(x, 0, m_width - 1);
    if (count < 0) count = m_height;
    const i64 start = std::max<i64>(i64(y) + 1, -1);
    const i64 last = std::min<i64>(i64(y) + count, m_height - 2);
    // Here prev means "not collision". A clamped start sets it true, so off-grid rows count as
    // empty and cannot trigger a hit at row 0.
    bool prev = start != i64(y) + 1 || !IsCollisionTile(x, i32(std::min<i64>(start, m_height - 1)), exclude);
    for (i64 i = start; i <= last; ++i) {
        const bool cur = !IsCollisionTile(x, i32(i + 1), exclude);
        // This returns the last collision row i before a non-collision row i+1. It is the mirror
        // of FindNextRoofTile.
        if (!prev && cur) return i32(i);
        prev = cur;
    }
    return -1;
}

template <class Test>
i32 TileWorldPhysical::FindAlong(i32 x, i32 y, i32 direction, i32 count, const Test& test) const
{
    // Direction 0 and 1 run along x, 2 and 3 run along y. Directions 0 and 3 step toward lower
    // indices.
    if (direction < 0 || direction > 3) return -1;
    const bool alongX = direction < 2;
    if (count < 0) count = alongX ? m_width : m_height;
    const i32 size = alongX ? m_width : m_height;
    const i32 from = alongX ? x : y;
    if (alongX)
        y = std::clamp(y, 0, m_height - 1);
    else
        x = std::clamp(x, 0, m_width - 1);
    // The fixed coordinate was clamped above, so a scan line off the grid reads the nearest edge
    // row or column instead.
    const i32 step = (direction == 0 || direction == 3) ? -1 : 1;
    // The scan covers from + step .. from + count x step, kept inside the grid.
    i64 a = i64(from) + step, b = i64(from) + i64(count) * step;
    // The range is swapped into ascending order, clipped to the grid, and then walked from the end
    // nearest `from`. For example, from=5, direction 0, count 3 visits 4, 3, 2.
    if (step < 0) std::swap(a, b);
    a = std::max<i64>(a, 0);
    b = std::min<i64>(b, size - 1);
    // A count of 0, or a range fully off the grid, leaves a > b and returns -1. The start tile
    // itself is never tested.
    if (a > b) return -1;
    for (i64 k = 0; k <= b - a; ++k) {
        const i32 c = i32(step > 0 ? a + k : b - k);
        // The result is the coordinate along the scan axis, not a tile index.
        if (test(alongX ? GetRecordOfTile(c, y) : GetRecordOfTile(x, c))) return c;
    }
    return -1;
}

i32 TileWorldPhysical::FindTileAnyAttributeOf(i32 x, i32 y, i32 direction, u32 mask, i32 count) const
{
    return FindAlong(x, y, direction, count, [&](const TileObjectInfo& r) { return r.HasAnyAttribute(mask); });
}

i32 TileWorldPhysical::FindTileIsBuildingCompleted(i32 x, i32 y, i32 direction, i32 count) const
{
    return FindAlong(x, y, direction, count, IsCompletedBuilding);
}

TilePoint TileWorldPhysical::GetNearestWithMaskTileIndex(i32 x, i32 y, i32 rings, bool useAny, u32 anyMask,
                                                         bool useNone, u32 noneMask) const
{
    // A negative ring count makes ringCount negative, so nothing is searched and (x, y) comes back
    // unchanged.
    if (rings == 0) rings = 8;
    // Rings beyond the farthest grid corner only visit clamped cells again,
    // and a centre far outside is taken from a grid's size away.
    const i64 margin = std::max(m_width, m_height);
    const i64 cx = std::clamp<i64>(x, -margin, m_width - 1 + margin);
    const i64 cy = std::clamp<i64>(y, -margin, m_height - 1 + margin);
    const i64 reach = std::max({cx, m_width - 1 - cx, cy, m_height - 1 - cy}) + 1;
    // Reach is one more than the centre's largest distance to any grid edge. For example, a
    // 10-wide grid with cx=2 gives at least 8 from the x sides.
    const i64 ringCount = std::min<i64>(rings, reach);
    for (i64 i = 0; i < ringCount; ++i) {
        // Ring i is the outline of a (2i+1)-wide square around the centre, with every cell clamped
        // into the grid. Ring 1 covers 8 cells.
        const i64 s = 2 * i + 1;
        for (i64 col = 0; col < s; ++col) {
            const bool side = col == 0 || col == s - 1;
            const i32 tx = i32(std::clamp<i64>(cx + col - (s - 1) / 2, 0, m_width - 1));
            // The first and last columns visit every row. Inner columns jump from the top row
            // straight to the bottom row. For s=1 the step is kept at 1 so the loop ends.
            for (i64 row = 0; row < s; row += side ? 1 : std::max<i64>(s - 1, 1)) {
                const i32 ty = i32(std::clamp<i64>(cy + row - (s - 1) / 2, 0, m_height - 1));
                const TileObjectInfo& r = GetRecordOfTile(tx, ty);
                // The first matching cell wins, in ring order, then by column from low x, then by
                // row from low y. A clamped cell may be tested more than once.
                if ((!useAny || r.HasAnyAttribute(anyMask)) && (!useNone || !r.HasAnyAttribute(noneMask)))
                    return {tx, ty};
            }
        }
    }
    // The fallback is the caller's own x and y, not the clamped centre, so it can lie outside the
    // grid.
    return {x, y};
}

// --- collections -------------------------------------------------------------------------

template <class Test>
void TileWorldPhysical::CollectBounds(i32 x0, i32 y0, i32 x1, i32 y1, bool uniqueGameObject,
                                      CollectedTileObjects& list, const Test& test) const
{
    // Bounds off the grid leave the list untouched. Otherwise only the clipped part is read, so no
    // empty-record entries are ever collected.
    if (!ApplyBoundMode(x0, y0, x1, y1, kTileBoundClamp)) return;
    UniqueAppender out(list, uniqueGameObject);
    for (i32 y = y0; y <= y1; ++y)
        for (i32 x = x0; x <= x1; ++x) {
            const TileObjectInfo& r = GetRecordOfTile(x, y);
            if (test(r)) out.Add(x, y, r);
        }
}

template <class Test>
void TileWorldPhysical::CollectArray(i32 x, i32 y, const TileIndices& indices, bool uniqueGameObject,
                                     CollectedTileObjects& list, const Test& test) const
{
    // The appender reads the existing list, so entries already there also count for the unique
    // rule.
    UniqueAppender out(list, uniqueGameObject);
    ForEachPlacedTile(x, y, indices, [&](i32 tx, i32 ty) {
        const TileObjectInfo& r = GetRecordOfTile(tx, ty);
        if (test(r)) out.Add(tx, ty, r);
    });
}

template <class Test>
void TileWorldPhysical::CollectCircle(const Float4& centre, f32 radius, bool uniqueGameObject,
                                      CollectedTileObjects& list, const Test& test) const
{
    const f32 cx = centre.x, cy = centre.y, r = radius;
    // These are tile-space bounds of the circle's bounding square, divided by m_tileSize, and then
    // clipped to the grid.
    i32 x0 = TruncToInt((cx - r) / m_tileSize), x1 = TruncToInt((cx + r) / m_tileSize);
    i32 y0 = TruncToInt((cy - r) / m_tileSize), y1 = TruncToInt((cy + r) / m_tileSize);
    if (!ApplyBoundMode(x0, y0, x1, y1, kTileBoundClamp)) return;
    const f32 rr = r * r;
    auto inside = [&](i32 x, i32 y) {
        // The point of the tile square nearest the centre is found by clamping the centre into
        // that square. The tile is inside when this point lies within the radius.
        const f32 nx = std::clamp(cx, f32(x) * m_tileSize, f32(x + 1) * m_tileSize);
        const f32 ny = std::clamp(cy, f32(y) * m_tileSize, f32(y + 1) * m_tileSize);
        const f32 dx = nx - cx, dy = ny - cy;
        return dx * dx + dy * dy <= rr;
    };
    UniqueAppender out(list, uniqueGameObject);
    // Columns x0..x0+half-1 form the left half, searched forward. Columns x1 down to x0+half form
    // the right half, searched backward.
    const i32 n = x1 - x0 + 1, half = n / 2;
    for (i32 y = y0; y <= y1; ++y) {
        // The row's span: from the first inside column of the left half (else
        // the middle) to the last inside column of the right half (else the
        // middle); every column between is visited.
        i32 start = x0 + half;
        for (i32 c = x0; c < x0 + half; ++c)
            if (inside(c, y)) {
                start = c;
                break;
            }
        // With no inside column in either half, end is start-1 and the row is skipped. For
        // example, with x0=0 and x1=6, half is 3; inside columns 2..4 give start 2 and end 4.
        i32 end = x0 + half - 1;
        for (i32 c = x1; c >= x0 + half; --c)
            if (inside(c, y)) {
                end = c;
                break;
            }
        for (i32 x = start; x <= end; ++x) {
            const TileObjectInfo& rec = GetRecordOfTile(x, y);
            if (test(rec)) out.Add(x, y, rec);
        }
    }
}

bool TileWorldPhysical::CollectTileObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1, CollectedTileObjects* list)
{
    // Any non-free tile is collected, one entry per tile object id.
    CollectedTileObjects& out = ResultList(list, false);
    CollectBounds(x0, y0, x1, y1, false, out, [](const TileObjectInfo& r) { return !r.IsFree(); });
    // The result is whether the result list holds any entry after the scan.
    return !out.empty();
}

bool TileWorldPhysical::CollectTileObjectIdByTileArray(i32 x, i32 y, const TileIndices& indices,
                                                       CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, false);
    CollectArray(x, y, indices, false, out, [](const TileObjectInfo& r) { return !r.IsFree(); });
    return !out.empty();
}

bool TileWorldPhysical::CollectAnyTypeTileObjectIdByCircle(const Float4& centre, f32 radius, i32 type,
                                                           CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, false);
    // Type() is compared as an i32, so a type value that matches no tile simply collects nothing.
    CollectCircle(centre, radius, false, out, [&](const TileObjectInfo& r) { return i32(r.Type()) == type; });
    return !out.empty();
}

bool TileWorldPhysical::CollectAllAttributeTileObjectIdByCircle(const Float4& centre, f32 radius, u32 mask,
                                                                CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    // Every mask bit that lies within kTileAttrMask must be present; mask bits outside it are not
    // required. For example, building plus oxygen needs both.
    CollectCircle(centre, radius, false, out,
                  [&](const TileObjectInfo& r) { return (r.Attributes() & mask) == (mask & kTileAttrMask); });
    return !out.empty();
}

bool TileWorldPhysical::CollectAnyAttributeTileObjectIdByCircle(const Float4& centre, f32 radius, u32 mask,
                                                                CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    CollectCircle(centre, radius, false, out, [&](const TileObjectInfo& r) { return r.HasAnyAttribute(mask); });
    return !out.empty();
}

bool TileWorldPhysical::CollectMixAttributeTileObjectIdByCircle(const Float4& centre, f32 radius, u32 any, u32 all,
                                                                u32 none, CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    // Mix combines the three masks. The exact rule lives in TileObjectInfo::Mix.
    CollectCircle(centre, radius, false, out, [&](const TileObjectInfo& r) { return r.Mix(any, all, none); });
    return !out.empty();
}

bool TileWorldPhysical::CollectBuildingCompletedGameObjectIdByCircle(const Float4& centre, f32 radius,
                                                                     CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    CollectCircle(centre, radius, false, out, IsCompletedBuilding);
    return !out.empty();
}

bool TileWorldPhysical::CollectAnyAttributeTileObjectIdByTileArray(i32 x, i32 y, const TileIndices& indices, u32 mask,
                                                                   CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    CollectArray(x, y, indices, false, out, [&](const TileObjectInfo& r) { return r.HasAnyAttribute(mask); });
    return !out.empty();
}

bool TileWorldPhysical::CollectBuildingCompletedGameObjectIdByTileArray(i32 x, i32 y, const TileIndices& indices,
                                                                        CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    // Unique by game object id, so an object spanning several placed tiles appears once, at the
    // first tile visited.
    CollectArray(x, y, indices, true, out, IsCompletedBuilding);
    return !out.empty();
}

bool TileWorldPhysical::CollectAnyAttributeTileObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1, u32 mask,
                                                                    CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    CollectBounds(x0, y0, x1, y1, false, out, [&](const TileObjectInfo& r) { return r.HasAnyAttribute(mask); });
    return !out.empty();
}

bool TileWorldPhysical::CollectBuildingCompletedGameObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1,
                                                                         CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    // Unique by game object id, as in the array version above.
    CollectBounds(x0, y0, x1, y1, true, out, IsCompletedBuilding);
    return !out.empty();
}

bool TileWorldPhysical::CollectBuildingTileObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1,
                                                                CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    // Same test as the completed-building scan above, but entries are unique per tile object id
    // rather than per game object.
    CollectBounds(x0, y0, x1, y1, false, out, IsCompletedBuilding);
    return !out.empty();
}

bool TileWorldPhysical::CollectBuildingOxygenTileObjectIdByTileBounds(i32 x0, i32 y0, i32 x1, i32 y1,
                                                                      CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    // Only tiles with both the building and oxygen bits are collected.
    CollectBounds(x0, y0, x1, y1, false, out, IsOxygenBuilding);
    return !out.empty();
}

bool TileWorldPhysical::CollectLinear(i32 x, i32 y, i32 direction, u32 any, u32 all, u32 none, bool uniqueGameObject,
                                      CollectedTileObjects* list)
{
    CollectedTileObjects& out = ResultList(list, true);
    // ResultList has already run, so an invalid direction returns false after the list was
    // prepared.
    if (direction < 0 || direction > 3) return false;
    // The walk includes the start tile and moves by twice the direction table entry each step. It
    // ends at the grid edge, at the first free tile, or at the first tile failing Mix.
    for (i64 tx = x, ty = y; tx >= 0 && tx < m_width && ty >= 0 && ty < m_height;
         tx += 2 * kTileDirectionX[direction], ty += 2 * kTileDirectionY[direction]) {
        const TileObjectInfo& r = GetRecordOfTile(i32(tx), i32(ty));
        if (r.IsFree() || !r.Mix(any, all, none)) break;
        // A repeated game object is skipped with continue, not break, so the walk goes on past it.
        if (uniqueGameObject && FindCollectedByGameObjectId(out, r.gameObjectId) >= 0) continue;
        out.push_back({i32(tx), i32(ty), r.gameObjectId, r.Id()});
    }
    return !out.empty();
}

bool TileWorldPhysical::CollectLinearContinousTileObjectId(i32 x, i32 y, i32 direction, u32 any, u32 all, u32 none,
                                                           CollectedTileObjects* list)
{
    return CollectLinear(x, y, direction, any, all, none, false, list);
}

bool TileWorldPhysical::CollectLinearContinousGameObjectId(i32 x, i32 y, i32 direction, u32 any, u32 all, u32 none,
                                                           CollectedTileObjects* list)
{
    return CollectLinear(x, y, direction, any, all, none, true, list);
}

// --- raycasts ------------------------------------------------------------------------------

namespace {

// One crossing of the ray with a grid line: the tile being entered, the crossing point in world
// units, the side code and the distance from the clamped start.
struct RayCrossing {
    i32 tileX, tileY;
    f32 x, y;
    i32 side;
    f32 distance;
};

}  // namespace

// The crossings of the ray with the grid lines, vertical lines first; test
// (record, tile, side) decides a hit. With all, every hit is kept (sorted by
// distance); otherwise the nearest, the horizontal-line one at equal distance.
template <class Test>
bool TileWorldPhysical::Raycast(const Float4& start, const Float4& end, bool all, const Test& test)
{
    // Hits of an earlier cast are dropped first, so m_hits holds only this cast's results.
    m_hits.clear();
    const f32 maxX = m_worldSize.x - m_halfTileSize, maxY = m_worldSize.y - m_halfTileSize;
    // Ends are clamped to between 0 and half a tile short of the world size, and NaN becomes 0.
    // This keeps both ends on the grid.
    auto clampTo = [](f32 v, f32 hi) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, hi); };
    const f32 x0 = clampTo(start.x, maxX), y0 = clampTo(start.y, maxY);
    const f32 x1 = clampTo(end.x, maxX), y1 = clampTo(end.y, maxY);
    const f32 dx = x1 - x0, dy = y1 - y0;
    const f32 s = m_tileSize, inv = m_inverseTileSize;

    std::vector<RayCrossing> crossings;
    RayCrossing best{};
    bool found = false;
    // A return of true stops the current line loop. Crossings within one family come in increasing
    // distance, so the first hit is that family's nearest.
    auto consider = [&](const RayCrossing& c, bool horizontal) {
        if (!IsInside(c.tileX, c.tileY)) return false;
        if (!test(GetRecordOfTile(c.tileX, c.tileY), c.tileX, c.tileY, c.side)) return false;
        if (all) {
            crossings.push_back(c);
            return false;
        }
        // Horizontal crossings run second and win ties. A vertical hit at the same distance as a
        // horizontal one is replaced.
        if (!found || c.distance < best.distance || (horizontal && c.distance == best.distance)) best = c;
        found = true;
        return true;
    };
    auto distanceTo = [&](f32 x, f32 y) { return std::sqrt((x - x0) * (x - x0) + (y - y0) * (y - y0)); };

    // Vertical grid lines.
    const i32 col0 = TruncToInt(x0 * inv), col1 = TruncToInt(x1 * inv);
    // The number of vertical lines crossed is the difference between the end columns. When it is
    // nonzero, dx is nonzero, so the slope below is finite.
    const i32 nx = std::abs(col1 - col0);
    if (nx > 0) {
        const i32 step = dx > 0 ? 1 : -1;
        const f32 slope = dy / dx;
        for (i32 k = 0; k < nx; ++k) {
            const i32 col = col0 + step * (k + 1);
            // Moving right, the line is the new column's low edge; moving left, its high edge. For
            // example, with s=16 from x 20 to 60, the lines are 32 and 48.
            const f32 lineX = f32(step > 0 ? col : col + 1) * s;
            const f32 y = y0 + (lineX - x0) * slope;
            // Side 0 means entered moving toward +x, side 1 moving toward -x.
            const RayCrossing c{col, TruncToInt(y * inv), lineX, y, step > 0 ? 0 : 1, distanceTo(lineX, y)};
            if (consider(c, false)) break;
        }
    }
    // Horizontal grid lines.
    const i32 row0 = TruncToInt(y0 * inv), row1 = TruncToInt(y1 * inv);
    // The same scheme with rows; dy is nonzero whenever rows are crossed.
    const i32 ny = std::abs(row1 - row0);
    if (ny > 0) {
        const i32 step = dy > 0 ? 1 : -1;
        const f32 slope = dx / dy;
        for (i32 k = 0; k < ny; ++k) {
            const i32 row = row0 + step * (k + 1);
            const f32 lineY = f32(step > 0 ? row : row + 1) * s;
            const f32 x = x0 + (lineY - y0) * slope;
            // Side 3 means entered moving toward +y, side 2 moving toward -y.
            const RayCrossing c{TruncToInt(x * inv), row, x, lineY, step > 0 ? 3 : 2, distanceTo(x, lineY)};
            if (consider(c, true)) break;
        }
    }

    auto addHit = [&](const RayCrossing& c) {
        TileRayHit hit;
        hit.tileX = c.tileX;
        hit.tileY = c.tileY;
        // The hit keeps the start's z and w, so callers' extra components pass through.
        hit.point = {c.x, c.y, start.z, start.w};
        hit.side = c.side;
        // The offset along the crossed edge, from 0 to 1 within the tile. For example, y = 40 on
        // tileY 2 with s = 16 gives 0.5.
        hit.edgeFraction = c.side < 2 ? (c.y - f32(c.tileY) * s) * inv : (c.x - f32(c.tileX) * s) * inv;
        // A hit at the start itself has no usable direction, so distance, direction and angle keep
        // TileRayHit's defaults.
        hit.hasDirection = c.distance > 0.00001f;
        if (hit.hasDirection) {
            hit.distance = c.distance;
            const f32 ux = (c.x - x0) / c.distance, uy = (c.y - y0) / c.distance;
            hit.direction = {ux, uy, 0, 0};
            // The angle comes from acos of the x part of the unit direction and takes the sign of
            // uy. uy of 0 or below gives a negative angle, so (-1, 0) gives -π.
            hit.angle = std::acos(std::clamp(ux / std::sqrt(ux * ux + uy * uy), -1.0f, 1.0f));
            if (uy <= 0) hit.angle = -hit.angle;
        }
        m_hits.push_back(hit);
    };
    if (all) {
        // A stable sort keeps vertical-line crossings before horizontal ones at equal distance,
        // the opposite of the nearest-hit tie rule.
        std::stable_sort(crossings.begin(), crossings.end(),
                         [](const RayCrossing& a, const RayCrossing& b) { return a.distance < b.distance; });
        for (const RayCrossing& c : crossings) addHit(c);
        return !crossings.empty();
    }
    if (found) addHit(best);
    return found;
}

bool TileWorldPhysical::RaycastClosestTile(const Float4& start, const Float4& end, u32 any, u32 all, u32 none)
{
    return Raycast(start, end, false, [&](const TileObjectInfo& r, i32, i32, i32 side) {
        // Attribute bits 0..3 act as per-side flags: bit n makes the tile a hit when the ray
        // enters it through side n, whatever the masks say.
        return r.HasAnyAttribute(1u << side) || r.Mix(any, all, none);
    });
}

bool TileWorldPhysical::RaycastClosestTileNoFlagAllowed(const Float4& start, const Float4& end, u32 any, u32 all,
                                                        u32 none)
{
    return Raycast(start, end, false,
                   [&](const TileObjectInfo& r, i32, i32, i32) { return r.MixNoFlagAllowed(any, all, none); });
}

bool TileWorldPhysical::RaycastClosestTileHasGas(const Float4& start, const Float4& end)
{
    // Only the tile's poison gas value matters; the record and side are ignored.
    return Raycast(start, end, false,
                   [&](const TileObjectInfo&, i32 x, i32 y, i32) { return Tile(x, y).poisonGas != 0; });
}

bool TileWorldPhysical::RaycastClosestTileAnyAttribute(const Float4& start, const Float4& end, u32 mask)
{
    return Raycast(start, end, false, [&](const TileObjectInfo& r, i32, i32, i32 side) {
        // Same side-flag rule as RaycastClosestTile, with a plain any-of mask instead of Mix.
        return r.HasAnyAttribute(1u << side) || r.HasAnyAttribute(mask);
    });
}

bool TileWorldPhysical::RaycastMultiTileHasGas(const Float4& start, const Float4& end)
{
    // Every gassy tile crossed is reported, sorted by distance.
    return Raycast(start, end, true,
                   [&](const TileObjectInfo&, i32 x, i32 y, i32) { return Tile(x, y).poisonGas != 0; });
}

// --- path-query tables ----------------------------------------------------------------------

namespace {

template <class Q>
TilePoint Cursor(const Q* q, i32 k, bool fromStart)
{
    // A slot without a query gives (0, 0).
    if (!q) return {0, 0};
    // Counted from the start, k stands (count - 1 - k) steps from the end;
    // any int k gives a step count the walk can take.
    const i64 steps = fromStart ? i64(q->GetNodeCount()) - 1 - k : i64(k);
    // Steps are clamped to 0..INT32_MAX. For example, with 5 nodes, k=0 from the start becomes 4
    // steps from the end, which is the first node.
    return q->GetNodeFromEnd(i32(std::clamp<i64>(steps, 0, INT32_MAX)));
}

}  // namespace

i32 TileWorldPhysical::MakeTilePathQuery(i32 startX, i32 startY, i32 goalX, i32 goalY, u32 blockingMask)
{
    if (m_pathQueries.IsFull()) return -1;
    // The heap query is handed to the table; its slot index is returned, or -1 when no slot is
    // free.
    return m_pathQueries.Store(new TilePathQuery(*this, startX, startY, goalX, goalY, blockingMask));
}

i32 TileWorldPhysical::MakeLogicalTilePathQuery(i32 startX, i32 startY, i32 goalX, i32 goalY, u32 blockingMask)
{
    if (m_logicalPathQueries.IsFull()) return -1;
    return m_logicalPathQueries.Store(new LogicalTilePathQuery(*this, startX, startY, goalX, goalY, blockingMask));
}

// The slot is released in the table, and later calls on it find no query.
void TileWorldPhysical::FreeTilePathQuery(i32 slot) { m_pathQueries.Free(slot); }

void TileWorldPhysical::FreeLogicalTilePathQuery(i32 slot) { m_logicalPathQueries.Free(slot); }

bool TileWorldPhysical::SolveTilePathQuery(i32 slot, i32 budget)
{
    TilePathQuery* q = m_pathQueries.Get(slot);
    // A slot without a query returns false without solving. The budget is passed straight to
    // Solve.
    return q && q->Solve(budget);
}

bool TileWorldPhysical::SolveLogicalTilePathQuery(i32 slot, i32 budget)
{
    LogicalTilePathQuery* q = m_logicalPathQueries.Get(slot);
    // Same as the plain table: a slot without a query gives false.
    return q && q->Solve(budget);
}

i32 TileWorldPhysical::GetTilePathQueryNodeCount(i32 slot) const
{
    const TilePathQuery* q = m_pathQueries.Get(slot);
    // A slot without a query reports 0 nodes.
    return q ? q->GetNodeCount() : 0;
}

i32 TileWorldPhysical::GetLogicalTilePathQueryNodeCount(i32 slot) const
{
    const LogicalTilePathQuery* q = m_logicalPathQueries.Get(slot);
    // Same as the plain node count: 0 for a slot without a query.
    return q ? q->GetNodeCount() : 0;
}

TilePoint TileWorldPhysical::GetTilePathQueryCursor(i32 slot, i32 k) const
{
    // k counts from the path's first node.
    return Cursor(m_pathQueries.Get(slot), k, true);
}

TilePoint TileWorldPhysical::GetTilePathQueryCursorReverse(i32 slot, i32 k) const
{
    // k counts steps back from the path's last node.
    return Cursor(m_pathQueries.Get(slot), k, false);
}

TilePoint TileWorldPhysical::GetLogicalTilePathQueryCursor(i32 slot, i32 k) const
{
    // Forward cursor over the logical query table.
    return Cursor(m_logicalPathQueries.Get(slot), k, true);
}

TilePoint TileWorldPhysical::GetLogicalTilePathQueryCursorReverse(i32 slot, i32 k) const
{
    // Reverse cursor over the logical query table.
    return Cursor(m_logicalPathQueries.Get(slot), k, false);
}

}  // namespace kiln
