/*
 * Keeps collision objects in a uniform tile grid, runs the scripted responses for intersecting
 * pairs cell by cell, and answers box, circle, ray and fan queries. Entry files each object into
 * every cell its bounds cover in m_entryMap. Execute walks that map's touched cells and then swaps
 * it with m_searchMap, so queries read the map filled before the last Execute while the next one
 * fills. Only ClearEntryMap or Release empties a map, and m_executing makes these, Entry and a
 * nested Execute refuse while responses run.
 */
#include "app/Kiln/cpp/collision/collision_organizer_tiled.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "script/gmThread.h"

namespace kiln {

// Rejects an empty grid, a grid whose cells times maps exceed kMaxCells, or a tile size with no
// finite positive inverse: 0 gives an infinite inverse, a negative size a negative one, and an
// infinite size an inverse of 0.
bool CollisionOrganizerTiled::IsValidGeometry(i32 width, i32 height, f32 tileSize, i32 mapCount)
{
    if (width < 1 || height < 1 || mapCount < 1) return false;
    // Each factor is checked before the next multiplies it, so the product
    // cannot leave the 64-bit range whatever the three ints are.
    const i64 cells = i64(width) * i64(height);
    if (cells > kMaxCells || cells * i64(mapCount) > kMaxCells) return false;
    const f32 inverse = 1.0f / tileSize;
    return std::isfinite(inverse) && inverse > 0.0f;
}

CollisionOrganizerTiled::CollisionOrganizerTiled(i32 width, i32 height, f32 tileSize, CollisionTable* table,
                                                 i32 mapCount)
    : m_table(table)
{
    SetGeometry(width, height, tileSize, 1.0f / tileSize);
    m_maps.resize(size_t(std::max(mapCount, 1)));
    for (EntryMap& map : m_maps) map.cells.resize(size_t(m_tileCount));
    m_entryMap = &m_maps[0];
    // 1 % size picks the second map, or the first when there is only one, in which case entering
    // and searching share a single map.
    m_searchMap = &m_maps[1 % m_maps.size()];
    for (const EntryMap& map : m_maps) m_heldBytes += common::CapacityBytes(map.cells);
    m_charge.Set(m_heldBytes);
}

CollisionOrganizerTiled::~CollisionOrganizerTiled() = default;

void CollisionOrganizerTiled::Empty(EntryMap& map)
{
    // The lists only grow while objects are entered, and only the touched
    // cells' lists can have grown: what they grew by is charged here.
    for (i32 index : map.touched) {
        Cell& cell = map.cells[size_t(index)];
        cell.objects.clear();
        cell.stamp = -1;
        // clear keeps a list's capacity and chargedRoom holds the part already counted, so only
        // the growth is added. Example: a cell charged for 4 handles that grew to 8 adds 4 *
        // sizeof(ObjectHandle).
        const u32 room = u32(cell.objects.capacity());
        m_heldBytes += (u64(room) - cell.chargedRoom) * sizeof(ObjectHandle);
        cell.chargedRoom = room;
    }
    map.touched.clear();
    const u64 touched = common::CapacityBytes(map.touched);
    m_heldBytes += touched - map.chargedTouched;
    map.chargedTouched = touched;
    m_charge.Set(m_heldBytes);
}

bool CollisionOrganizerTiled::Entry(CollisionObject& object)
{
    // Refuses while Execute runs, since responses would otherwise add to cell lists that are being
    // read.
    if (m_executing) return false;
    object.ClearCollisions();
    object.UpdateWorldShape();
    // An object with ignore-entries left is not placed this round, but its collisions are still
    // cleared, its world shape is still updated and its count still drops by one.
    if (object.GetIgnoreEntryCount() <= 0) {
        const Vec2 lo = object.GetBoundsMin(), hi = object.GetBoundsMax();
        // Bounds become tile coordinates by multiplying by the inverse tile size. Example: tile
        // size 16 and bounds (20,4)-(40,10) give x from 1 to 2 and y 0, so the object goes into
        // cells (1,0) and (2,0).
        i32 x0 = TruncToInt(lo.x * m_inverseTileSize), y0 = TruncToInt(lo.y * m_inverseTileSize);
        i32 x1 = TruncToInt(hi.x * m_inverseTileSize), y1 = TruncToInt(hi.y * m_inverseTileSize);
        if (OverlapsTileRect(x0, y0, x1, y1)) {
            x0 = std::clamp(x0, 0, m_width - 1);
            x1 = std::clamp(x1, 0, m_width - 1);
            y0 = std::clamp(y0, 0, m_height - 1);
            y1 = std::clamp(y1, 0, m_height - 1);
            EntryMap& map = *m_entryMap;
            for (i32 y = y0; y <= y1; ++y) {
                for (i32 x = x0; x <= x1; ++x) {
                    const i32 index = x + m_width * y;
                    Cell& cell = map.cells[size_t(index)];
                    // The first object put into a cell lists the cell's index in touched, once;
                    // stamp then holds that index as the in-use marker.
                    if (cell.stamp == -1) {
                        cell.stamp = index;
                        map.touched.push_back(index);
                    }
                    // An object that spans several cells is in each of them, so a pair can meet
                    // more than once; the collided lists keep its response to one.
                    cell.objects.emplace_back(&object);
                }
            }
        }
    }
    object.ConsumeIgnoreEntry();
    return true;
}

// Visits each unordered pair in the cell once and dispatches the table's interaction for their
// game object types. A pair is dispatched only if its interaction is not none, its two game
// objects differ, it intersects, and it has not already responded this round. Returns false when
// the thread was killed, which ends Execute's walk.
bool CollisionOrganizerTiled::ExecuteCell(gmThread* thread, const Cell& cell)
{
    const std::vector<ObjectHandle>& list = cell.objects;
    const size_t n = list.size();
    for (size_t j = 0; j + 1 < n; ++j) {
        CollisionObject& a = *list[j];
        for (size_t k = j + 1; k < n; ++k) {
            // Read again for every pair: a response may have released A.
            GameObject* gA = a.GetGameObject();
            if (!gA || !a.IsEnabled() || a.GetKind() == kCollisionShapeNone) break;
            CollisionObject& b = *list[k];
            GameObject* gB = b.GetGameObject();
            if (!gB || !b.IsEnabled() || b.GetKind() == kCollisionShapeNone) continue;
            const CollisionTable::Interaction* entry = m_table ? m_table->Find(gA->GetType(), gB->GetType()) : nullptr;
            if (!entry || entry->mode == kCollisionResponseNone || gA == gB) continue;
            if (!CollisionObject::Intersect(a, b) || a.HasCollisionWith(b)) continue;
            // Recording both sides means the pair is skipped by HasCollisionWith in another cell,
            // whichever order it appears in there.
            a.AddCollision(b);
            b.AddCollision(a);
            // The response may change the table and release the game objects.
            const CollisionTable::Interaction response = *entry;
            const common::StrongHandle<GameObject> keepA(gA), keepB(gB);
            response.Dispatch(thread, *gA, a, *gB, b);
            if (thread && thread->GetState() == GM_THREAD_KILLED) return false;
        }
    }
    return true;
}

bool CollisionOrganizerTiled::Execute(gmThread* thread)
{
    if (m_executing) return false;
    // A response may drop the script's last reference to this grid.
    const common::StrongHandle<CollisionOrganizerTiled> keep(this);
    m_executing = true;
    const EntryMap& map = *m_entryMap;
    for (i32 index : map.touched)
        if (!ExecuteCell(thread, map.cells[size_t(index)])) break;
    m_executing = false;
    // The swap happens even when a killed thread ended the walk early, so the partly processed map
    // still becomes the search map.
    std::swap(m_entryMap, m_searchMap);
    return true;
}

bool CollisionOrganizerTiled::ClearEntryMap()
{
    if (m_executing) return false;
    Empty(*m_entryMap);
    return true;
}

// Empties every map and frees the touched lists, taking their bytes off the charge; the cell lists
// keep their capacity and stay charged. Once the table is released, Execute finds no interactions.
bool CollisionOrganizerTiled::Release()
{
    if (m_executing) return false;
    for (EntryMap& map : m_maps) {
        Empty(map);
        std::vector<i32>().swap(map.touched);
        m_heldBytes -= map.chargedTouched;
        map.chargedTouched = 0;
    }
    m_charge.Set(m_heldBytes);
    m_table.Release();
    return true;
}

void CollisionOrganizerTiled::Trace(gmGarbageCollector* gc, int& workDone) const
{
    if (m_table) m_table->Trace(gc, workDone);
}

// --- queries --------------------------------------------------------------------------------------

namespace {

constexpr f32 kPi = 3.14159274f;
constexpr f32 kTwoPi = 6.28318548f;
constexpr f32 kLargest = 3.4028235e38f;

f32 LengthOf(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The angle of a direction given by its x over its length: acos, negated
// unless y is above 0 (so +x gives -0 and -x gives -pi).
f32 AngleOf(f32 cosine, f32 y)
{
    const f32 a = std::acos(std::clamp(cosine, -1.0f, 1.0f));
    return y > 0.0f ? a : -a;
}

// An angle difference wrapped into [-pi, pi).
f32 WrapAngle(f32 a)
{
    // w counts turns of 2π after a shift by π, and n is its floor. Example: a = 4 gives w ≈ 1.137
    // and n = 1, so a becomes about -2.283.
    const f32 w = (a + kPi) / kTwoPi;
    i64 n = TruncToInt(w);
    if (w < 0.0f) n -= 1;
    a = a - f32(n) * kTwoPi;
    // Rounding can leave the result at π or just outside the range; it is then set to -π so the
    // range stays half-open.
    if (a < -kPi || a >= kPi) a = -kPi;
    return a;
}

// Clips the segment to the box (Liang-Barsky, in double); false when no
// part of it lies inside or a coordinate is not a number.
bool ClipSegment(Vec2& s, Vec2& e, f64 loX, f64 loY, f64 hiX, f64 hiY)
{
    if (s.x != s.x || s.y != s.y || e.x != e.x || e.y != e.y) return false;
    const auto bounded = [](f32 v) { return std::clamp(f64(v), -1e30, 1e30); };
    const f64 sx = bounded(s.x), sy = bounded(s.y), dx = bounded(e.x) - sx, dy = bounded(e.y) - sy;
    f64 t0 = 0.0, t1 = 1.0;
    const f64 p[4] = {-dx, dx, -dy, dy};
    const f64 q[4] = {sx - loX, hiX - sx, sy - loY, hiY - sy};
    // For each box side, p < 0 means the segment enters across it and raises t0, p > 0 means it
    // leaves and lowers t1, and p = 0 means it runs parallel and is rejected only when it lies
    // outside. Example: (-10,5)→(10,5) against (-1,-1)-(11,11) gives t0 = 0.45 and t1 = 1, so the
    // start becomes (-1,5).
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const f64 r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    s = {f32(sx + dx * t0), f32(sy + dy * t0)};
    e = {f32(sx + dx * t1), f32(sy + dy * t1)};
    return true;
}

}  // namespace

// Steps through the unit cells that a segment in tile units crosses. m_next holds, for each axis,
// the parameter t at which the segment next crosses a whole-number line, and m_step holds the
// change in t per whole cell.
GridRayWalker::GridRayWalker(Vec2 start, Vec2 end)
    : m_start(start), m_delta{end.x - start.x, end.y - start.y}, m_prev(start), m_cur(start)
{
    if (!std::isfinite(m_delta.x) || !std::isfinite(m_delta.y) || !std::isfinite(start.x) || !std::isfinite(start.y)) {
        m_finished = true;
        return;
    }
    const f32 s[2] = {start.x, start.y}, d[2] = {m_delta.x, m_delta.y};
    for (int k = 0; k < 2; ++k) {
        const f32 sign = d[k] > 1e-5f ? 1.0f : (d[k] < -1e-5f ? -1.0f : 0.0f);
        if (sign != 0.0f) {
            // The distance to the next grid line in the direction of travel, divided by the delta.
            // Example: start 2.3 and delta 2 give (3 - 2.3) / 2 = 0.35 and a step of 0.5.
            m_next[k] = std::min((std::floor(s[k]) + (sign + 1.0f) * 0.5f - s[k]) / d[k], 1.0f);
            m_step[k] = sign / d[k];
        }
    }
    // Every visit after the first crosses a cell edge; a few more allow for
    // rounding. The walk never takes longer.
    m_stepsLeft = i64(std::fabs(std::floor(f64(end.x)) - std::floor(f64(start.x))) +
                      std::fabs(std::floor(f64(end.y)) - std::floor(f64(start.y)))) +
                  4;
    Advance();
}

void GridRayWalker::Advance()
{
    // Moves to whichever axis crossing comes first, with ties going to y; reaching t = 1 marks the
    // end point.
    const int a = m_next[0] >= m_next[1] ? 1 : 0;
    const f32 t = m_next[a];
    m_done = t >= 1.0f;
    if (!m_done) m_next[a] = std::min(m_next[a] + m_step[a], 1.0f);
    m_prev = m_cur;
    m_cur = {m_start.x + m_delta.x * t, m_start.y + m_delta.y * t};
}

bool GridRayWalker::Next(i32& x, i32& y)
{
    if (m_finished) return false;
    // The midpoint between two consecutive crossings lies inside one cell, so flooring it names
    // that cell.
    x = TruncToInt(std::floor((m_prev.x + m_cur.x) * 0.5f));
    y = TruncToInt(std::floor((m_prev.y + m_cur.y) * 0.5f));
    if (m_done || --m_stepsLeft <= 0)
        m_finished = true;
    else
        Advance();
    return true;
}

void CollisionOrganizerTiled::SetTileWorld(TileWorldPhysical* world) { m_tileWorld.Reset(world); }

void CollisionOrganizerTiled::CollectCell(i32 index, i32 tags)
{
    // Reads the search map, which was filled before the last Execute, not the map currently being
    // entered.
    for (const ObjectHandle& object : m_searchMap->cells[size_t(index)].objects) {
        if (!object->IsEnabled()) continue;
        const GameObject* g = object->GetGameObject();
        if (!g || !g->AnyOfTags(u32(tags))) continue;
        if (std::find(m_candidates.begin(), m_candidates.end(), object) != m_candidates.end()) continue;
        m_candidates.push_back(object);
    }
}

void CollisionOrganizerTiled::CollectCandidates(i32 x0, i32 y0, i32 x1, i32 y1, i32 tags)
{
    m_candidates.clear();
    if (!OverlapsTileRect(x0, y0, x1, y1)) return;
    x0 = std::clamp(x0, 0, m_width - 1);
    x1 = std::clamp(x1, 0, m_width - 1);
    y0 = std::clamp(y0, 0, m_height - 1);
    y1 = std::clamp(y1, 0, m_height - 1);
    for (i32 y = y0; y <= y1; ++y)
        for (i32 x = x0; x <= x1; ++x) CollectCell(x + m_width * y, tags);
}

void CollisionOrganizerTiled::CollectAlongRay(Vec2 from, Vec2 to, i32 tags)
{
    m_candidates.clear();
    const f32 inv = m_inverseTileSize;
    // A ray whose tile rectangle misses the grid entirely finds nothing.
    if (!OverlapsTileRect(TruncToInt(std::min(from.x, to.x) * inv), TruncToInt(std::min(from.y, to.y) * inv),
                          TruncToInt(std::max(from.x, to.x) * inv), TruncToInt(std::max(from.y, to.y) * inv)))
        return;
    Vec2 s{from.x / m_tileSize, from.y / m_tileSize}, e{to.x / m_tileSize, to.y / m_tileSize};
    // A ray reaching far past the grid is cut a cell beyond its edges: the
    // cells inside are the same and the walk stays short.
    const f32 w = f32(m_width), h = f32(m_height);
    const auto outside = [&](Vec2 p) { return !(p.x >= -1.0f && p.x <= w + 1.0f && p.y >= -1.0f && p.y <= h + 1.0f); };
    if ((outside(s) || outside(e)) && !ClipSegment(s, e, -1.0, -1.0, f64(w) + 1.0, f64(h) + 1.0)) return;
    GridRayWalker walker(s, e);
    i32 x, y;
    while (walker.Next(x, y))
        if (IsInside(x, y)) CollectCell(Index(x, y), tags);
}

bool CollisionOrganizerTiled::Blocked(Vec2 from, Vec2 to, const RaycastOptions& options) const
{
    if (!m_tileWorld) return false;
    m_tileWorld->SettleUpdate();
    return m_tileWorld->RaycastClosestTile({from.x, from.y, 0, 0}, {to.x, to.y, 0, 0}, u32(options.any),
                                           u32(options.all), u32(options.none));
}

void CollisionOrganizerTiled::AddFound(CollisionObject& object, Vec2 offset, f32 length)
{
    // Records the object's position rather than its world shape; an offset of 1e-5 or less leaves
    // the direction, length, angle and hasDirection fields at their defaults.
    FoundObject& r = m_found.emplace_back();
    r.object.Reset(&object);
    r.position = object.GetPos();
    if (length > 1e-5f) {
        r.direction = {offset.x / length, offset.y / length};
        r.length = length;
        r.angle = AngleOf(r.direction.x / LengthOf(r.direction), r.direction.y);
        r.hasDirection = true;
    }
}

namespace {

i32 TileOf(f32 v, f32 inverse) { return TruncToInt(v * inverse); }

}  // namespace

// Candidates come from the cells the box covers. Only objects whose position lies inside the box,
// edges included, are kept, each with its offset from the box centre.
i32 CollisionOrganizerTiled::FindByBounds(Vec2 min, Vec2 max, i32 tags)
{
    m_found.clear();
    const f32 inv = m_inverseTileSize;
    CollectCandidates(TileOf(min.x, inv), TileOf(min.y, inv), TileOf(max.x, inv), TileOf(max.y, inv), tags);
    const Vec2 centre{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
    for (const ObjectHandle& c : m_candidates) {
        const Vec2 p = c->GetPos();
        if (p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y) {
            const Vec2 offset{p.x - centre.x, p.y - centre.y};
            AddFound(*c, offset, LengthOf(offset));
        }
    }
    return i32(m_found.size());
}

void CollisionOrganizerTiled::CollectCircle(Vec2 centre, f32 radius, i32 tags)
{
    const f32 inv = m_inverseTileSize;
    CollectCandidates(TileOf(centre.x - radius, inv), TileOf(centre.y - radius, inv), TileOf(centre.x + radius, inv),
                      TileOf(centre.y + radius, inv), tags);
}

i32 CollisionOrganizerTiled::FindInCircle(Vec2 centre, f32 radius, i32 tags, const RaycastOptions* options)
{
    m_found.clear();
    CollectCircle(centre, radius, tags);
    const f32 rr = radius * radius;
    for (const ObjectHandle& c : m_candidates) {
        const Vec2 offset{c->GetPos().x - centre.x, c->GetPos().y - centre.y};
        const f32 d2 = offset.x * offset.x + offset.y * offset.y;
        // With no options the tile check is skipped; a candidate is kept when its position is
        // within the radius, boundary included.
        if (d2 <= rr && (!options || !Blocked(centre, c->GetPos(), *options))) AddFound(*c, offset, LengthOf(offset));
    }
    return i32(m_found.size());
}

i32 CollisionOrganizerTiled::FindByCircle(Vec2 centre, f32 radius, i32 tags)
{
    // Tiles do not hide anything here: that is the raycast variant's business.
    return FindInCircle(centre, radius, tags, nullptr);
}

i32 CollisionOrganizerTiled::FindByCircleWithRaycast(Vec2 centre, f32 radius, i32 tags, RaycastOptions options)
{
    return FindInCircle(centre, radius, tags, &options);
}

i32 CollisionOrganizerTiled::FindByRay(Vec2 from, Vec2 to, i32 tags)
{
    m_found.clear();
    CollectAlongRay(from, to, tags);
    // Every candidate from the walked cells is reported with its offset from the ray's start; no
    // shape test is made.
    for (const ObjectHandle& c : m_candidates) {
        const Vec2 offset{c->GetPos().x - from.x, c->GetPos().y - from.y};
        AddFound(*c, offset, LengthOf(offset));
    }
    return i32(m_found.size());
}

// Works on the m_candidates collected by the caller and appends to m_found, which the caller has
// cleared. The strict < keeps the first of equally distant candidates.
i32 CollisionOrganizerTiled::FindNearest(Vec2 centre, f32 radius, const RaycastOptions* options)
{
    const f32 rr = radius * radius;
    f32 best = kLargest;
    CollisionObject* choice = nullptr;
    for (const ObjectHandle& c : m_candidates) {
        const Vec2 offset{c->GetPos().x - centre.x, c->GetPos().y - centre.y};
        const f32 d2 = offset.x * offset.x + offset.y * offset.y;
        if (d2 <= rr && (!options || !Blocked(centre, c->GetPos(), *options)) && d2 < best) {
            choice = c.Get();
            best = d2;
        }
    }
    if (choice)
        AddFound(*choice, {choice->GetPos().x - centre.x, choice->GetPos().y - centre.y}, std::sqrt(best));
    return i32(m_found.size());
}

i32 CollisionOrganizerTiled::FindNearestByCircle(Vec2 centre, f32 radius, i32 tags)
{
    m_found.clear();
    CollectCircle(centre, radius, tags);
    return FindNearest(centre, radius, nullptr);
}

i32 CollisionOrganizerTiled::FindNearestByCircleWithRaycast(Vec2 centre, f32 radius, i32 tags,
                                                            RaycastOptions options)
{
    m_found.clear();
    CollectCircle(centre, radius, tags);
    return FindNearest(centre, radius, &options);
}

namespace {

// A candidate seen from a fan's origin.
struct FanView {
    f32 dist = 0;
    f32 angle = 0;  // of the candidate
    f32 off = 0;    // |angle - direction|, wrapped
};

FanView ViewFrom(Vec2 origin, Vec2 p, f32 direction)
{
    const Vec2 o{p.x - origin.x, p.y - origin.y};
    FanView v;
    v.dist = LengthOf(o);
    v.angle = v.dist > 1e-6f ? AngleOf(o.x / v.dist, o.y) : direction;
    v.off = std::fabs(WrapAngle(v.angle - direction));
    return v;
}

}  // namespace

// Keeps candidates whose distance from the origin is within [minDist, maxDist] and whose angle
// from direction is at most halfAngle; a span of 1e-6 or less yields none.
i32 CollisionOrganizerTiled::FindByFanWithRaycast(Vec2 origin, f32 minDist, f32 maxDist, f32 direction,
                                                  f32 halfAngle, i32 tags, RaycastOptions options)
{
    m_found.clear();
    if (!(maxDist - minDist > 1e-6f)) return 0;
    CollectCircle(origin, maxDist, tags);
    for (const ObjectHandle& c : m_candidates) {
        const Vec2 p = c->GetPos();
        const FanView v = ViewFrom(origin, p, direction);
        if (!(minDist <= v.dist && v.dist <= maxDist) || !(halfAngle >= v.off)) continue;
        const Vec2 dir{std::cos(v.angle), std::sin(v.angle)};
        // The ray starts minDist along the candidate's direction, so tiles nearer the origin than
        // minDist do not hide the candidate.
        if (Blocked({origin.x + dir.x * minDist, origin.y + dir.y * minDist}, p, options)) continue;
        m_found.push_back({c, p, dir, v.dist, v.angle, true});
    }
    return i32(m_found.size());
}

i32 CollisionOrganizerTiled::FindNearestByFanWithRaycast(Vec2 origin, f32 minDist, f32 maxDist, f32 direction,
                                                         f32 halfAngle, f32 weight, i32 tags, RaycastOptions options)
{
    m_found.clear();
    if (!(maxDist - minDist > 1e-6f)) return 0;
    CollectCircle(origin, maxDist, tags);
    f32 best = -kLargest;
    CollisionObject* choice = nullptr;
    FanView chosen;
    for (const ObjectHandle& c : m_candidates) {
        const Vec2 p = c->GetPos();
        const FanView v = ViewFrom(origin, p, direction);
        const f32 e = (v.dist - minDist) / (maxDist - minDist);
        if (!(e >= 0.0f && e <= 1.0f)) continue;
        const f32 i = v.off / halfAngle;
        if (!(i <= 1.0f)) continue;
        // Blends nearness and centring by weight: 0 picks the closest candidate, 1 the most
        // central. Example: range 0 to 10, halfAngle 1, weight 0.25, and a candidate at distance 4
        // and off 0.5 give e = 0.4, i = 0.5 and a score of 0.575.
        const f32 score = (1.0f - e) * (1.0f - weight) + (1.0f - i) * weight;
        if (!(score > best)) continue;
        const Vec2 dir{std::cos(v.angle), std::sin(v.angle)};
        if (Blocked({origin.x + dir.x * minDist, origin.y + dir.y * minDist}, p, options)) continue;
        choice = c.Get();
        chosen = v;
        best = score;
    }
    if (choice)
        m_found.push_back({ObjectHandle(choice), choice->GetPos(), {std::cos(chosen.angle), std::sin(chosen.angle)},
                           chosen.dist, chosen.angle, true});
    return i32(m_found.size());
}

}  // namespace kiln
