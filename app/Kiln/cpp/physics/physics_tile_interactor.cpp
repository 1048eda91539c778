/*
 * Resolves an axis-aligned box against the tile grid. Sweep resets the contact state and moves
 * freely by default. It then runs the edge solver for the horizontal direction, then for the
 * vertical one using the box at the already-resolved x. The solver scans the lines of tiles the
 * leading edge passes, keeps the nearest blocking line and snaps the box against its face. When
 * the end box touches a completed building's tiles, the position is ejected upwards to a grounded
 * spot. Scans, embedding tests and ejection all go through one blocking rule: attribute present,
 * pass mask absent, owner not the ignored id.
 */
#include "app/Kiln/cpp/physics/physics_tile_interactor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace kiln {

// Indexed by direction; moving left tests kTileAttrCollisionR, right tests L, up tests D and down
// tests U.
const Float4 kDirectionNormals[4] = {{-1, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}};
const u32 kDirectionBlockingAttribute[4] = {kTileAttrCollisionR, kTileAttrCollisionL, kTileAttrCollisionD,
                                            kTileAttrCollisionU};

Float4 DirectionNormal(i32 direction)
{
    return direction >= 0 && direction < 4 ? kDirectionNormals[direction] : Float4{};
}

i32 TileIndexOf(f32 v, f32 inverse, f32 largest)
{
    // Example: v 40 at inverse 1/16 gives 2.5, truncated to column 2; negative coordinates clamp
    // to 0.
    f32 t = v * inverse;
    if (t < 0.0f) t = 0.0f;
    if (t > largest) t = largest;
    return TruncToInt(t);
}

PhysicsTileInteractor::PhysicsTileInteractor(PhysicsEnvironment* environment) : m_environment(environment) {}

PhysicsTileInteractor::~PhysicsTileInteractor() = default;

void PhysicsTileInteractor::SetSize(f32 x, f32 y)
{
    m_size = {x, y, 0, 0};
    // The half size is cached because every BoxAt adds and subtracts it.
    m_half = {x / 2.0f, y / 2.0f, 0, 0};
}

PhysicsTileInteractor::Box PhysicsTileInteractor::BoxAt(f32 x, f32 y) const
{
    // Centred on position + offset: size 16×32 at (100,50) with no offset gives (92,34)-(108,66).
    return {x + m_offset.x - m_half.x, y + m_offset.y - m_half.y, x + m_offset.x + m_half.x, y + m_offset.y + m_half.y};
}

i32 PhysicsTileInteractor::TX(const TileWorldPhysical& w, f32 v) const
{
    return TileIndexOf(v, w.GetInverseTileSize(), w.GetMaxTile().x);
}

i32 PhysicsTileInteractor::TY(const TileWorldPhysical& w, f32 v) const
{
    return TileIndexOf(v, w.GetInverseTileSize(), w.GetMaxTile().y);
}

// --- tile tests ------------------------------------------------------------------------

bool PhysicsTileInteractor::IsBlockingTile(const TileWorldPhysical& w, i32 index, u32 attribute) const
{
    const u32 object = w.GetTiles()[index].ObjectIndex();
    if (object == kInvalidTileObjectId) return false;
    const TileObjectInfo& r = w.GetTileObjectInfoSafe(object);
    const u32 a = r.Attributes();
    // A tile blocks only when all three hold: it has the attribute, none of its attributes are in
    // the pass mask, and it is not owned by the ignored object.
    return (a & attribute) != 0 && (a & m_passMask) == 0 && r.gameObjectId != m_ignoredId;
}

bool PhysicsTileInteractor::IsBlockingTile(i32 index, u32 attribute) const
{
    const TileWorldPhysical* w = World();
    // The index is range-checked here; the world overload indexes without a check.
    return w && index >= 0 && index < w->GetTileCount() && IsBlockingTile(*w, index, attribute);
}

i32 PhysicsTileInteractor::Scan(const TileWorldPhysical& w, i32 direction, i32 cross, i32 start, u32 attribute,
                                i32 count) const
{
    const bool vertical = direction >= 2;
    const i32 along = vertical ? w.GetHeight() : w.GetWidth();
    const i32 across = vertical ? w.GetWidth() : w.GetHeight();
    if (cross < 0 || cross >= across || along <= 0) return -1;
    if (count < 0) count = along;
    // Left and down go towards lower indices, since rows grow upwards.
    const i32 step = (direction == 0 || direction == 3) ? -1 : 1;
    // Tiles from the clamped start up to the grid's edge on that side.
    i32 i = std::clamp(start, 0, along - 1);
    // From clamped start 3 in a line of 10: moving down covers 3,2,1,0 (4 tiles), moving up covers
    // 3..9 (7 tiles).
    const i32 room = step < 0 ? i + 1 : along - i;
    const i32 n = std::min(count, room);
    const i32 width = w.GetWidth();
    for (i32 k = 0; k < n; ++k, i += step) {
        // Row-major index; for a vertical scan cross is the column and i the row.
        const i32 index = vertical ? cross + i * width : i + cross * width;
        // Returns the row or column along the scan, not the tile index.
        if (IsBlockingTile(w, index, attribute)) return i;
    }
    return -1;
}

i32 PhysicsTileInteractor::ScanDown(i32 column, i32 startRow, u32 attribute, i32 count) const
{
    return World() ? Scan(*World(), 3, column, startRow, attribute, count) : -1;
}

i32 PhysicsTileInteractor::ScanUp(i32 column, i32 startRow, u32 attribute, i32 count) const
{
    return World() ? Scan(*World(), 2, column, startRow, attribute, count) : -1;
}

i32 PhysicsTileInteractor::ScanLeft(i32 row, i32 startColumn, u32 attribute, i32 count) const
{
    return World() ? Scan(*World(), 0, row, startColumn, attribute, count) : -1;
}

i32 PhysicsTileInteractor::ScanRight(i32 row, i32 startColumn, u32 attribute, i32 count) const
{
    return World() ? Scan(*World(), 1, row, startColumn, attribute, count) : -1;
}

bool PhysicsTileInteractor::IsEmbedded(const TileWorldPhysical& w, i32 x0, i32 y0, i32 x1, i32 y1,
                                       u32 attribute) const
{
    // After clamping, a rectangle wholly off one side has min above max, so the loops do not run
    // and the result is false.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w.GetWidth() - 1);
    y1 = std::min(y1, w.GetHeight() - 1);
    for (i32 y = y0; y <= y1; ++y)
        for (i32 x = x0; x <= x1; ++x)
            if (IsBlockingTile(w, w.Index(x, y), attribute)) return true;
    return false;
}

bool PhysicsTileInteractor::IsEmbedded(i32 x0, i32 y0, i32 x1, i32 y1, u32 attribute) const
{
    const TileWorldPhysical* w = World();
    return w && IsEmbedded(*w, x0, y0, x1, y1, attribute);
}

bool PhysicsTileInteractor::AnyCompletedBuildingInRect(i32 x0, i32 y0, i32 x1, i32 y1) const
{
    const TileWorldPhysical* w = World();
    // The overlap test comes first so a rectangle wholly outside the grid is not clamped onto its
    // edge tiles.
    if (!w || !w->OverlapsTileRect(x0, y0, x1, y1)) return false;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w->GetWidth() - 1);
    y1 = std::min(y1, w->GetHeight() - 1);
    for (i32 y = y0; y <= y1; ++y)
        for (i32 x = x0; x <= x1; ++x)
            if (w->IsBuildingEjectTile(w->Index(x, y))) return true;
    return false;
}

// --- sweep ----------------------------------------------------------------------------------

void PhysicsTileInteractor::ResetCollided()
{
    // -1 marks no wall or ground contact for the normal getters.
    m_wallNormal = -1;
    m_groundNormal = -1;
    m_wallX = 0;
    m_groundY = 0;
    m_wallSpeed = 0;
    m_groundSpeed = 0;
    m_collided.clear();
    m_collidedFlags = 0;
}

bool PhysicsTileInteractor::Solve(const TileWorldPhysical& w, i32 direction, const Box& box, const Float4& p,
                                  const Float4& d)
{
    // Left wall and ground move towards lower indices, right wall and roof
    // towards higher ones; the nearer of two tiles is the one first met.
    const bool vertical = direction >= 2;
    const bool towardsLower = direction == 0 || direction == 3;
    // The box edge facing the motion; its tile line is where the scan starts.
    const f32 lead = direction == 0 ? box.minX : direction == 1 ? box.maxX : direction == 2 ? box.maxY : box.minY;
    const f32 delta = vertical ? d.y : d.x;
    const i32 s = vertical ? TY(w, lead) : TX(w, lead);
    // e is the line the leading edge reaches after the full displacement, so count includes both
    // ends: s 3 and e 2 give 2 lines.
    const i32 e = vertical ? TY(w, lead + delta) : TX(w, lead + delta);
    const i32 c0 = vertical ? TX(w, box.minX) : TY(w, box.minY);
    const i32 c1 = vertical ? TX(w, box.maxX) : TY(w, box.maxY);
    const u32 attribute = kDirectionBlockingAttribute[direction];
    // The face touched is the opposite direction: moving down (3) touches a ground face (2), left
    // (0) a face numbered 1.
    const i32 edge = direction ^ 1;
    const i32 step = towardsLower ? -1 : 1;
    const i32 count = std::abs(e - s) + 1;
    // Only the ground solver keeps scanning past a found tile, so a rejected platform does not
    // hide a solid tile beyond it.
    const bool wholeLine = direction == 3;
    const f32 tile = w.GetTileSize();

    i32 best = towardsLower ? INT_MIN : INT_MAX;
    m_solverList.clear();
    for (i32 c = c0; c <= c1; ++c) {
        i32 from = s;
        i32 left = count;
        while (left > 0) {
            const i32 found = Scan(w, direction, c, from, attribute, left);
            if (found < 0) break;
            bool accept = true;
            if (direction == 3) {
                // A platform without a solid underside only catches a box
                // coming from above: its upper row, strictly below the row the
                // bottom edge started in.
                const TileObjectInfo& r = w.GetRecordOfTileIndex(w.Index(c, found));
                if (!r.HasAnyAttribute(kTileAttrCollisionD))
                    accept = found == TruncToInt(r.posY / tile) + 1 && found < s;
            }
            if (accept) {
                // A nearer line replaces the list; tiles on the same line are all kept as
                // contacts.
                if (towardsLower ? found > best : found < best) {
                    best = found;
                    m_solverList.clear();
                }
                m_solverList.push_back(vertical ? CollidedTile{c, found, edge} : CollidedTile{found, c, edge});
            }
            if (!wholeLine) break;
            // Consumes the lines up to the found one: from 5, found 3 uses 3 lines and resumes at
            // 2.
            left -= std::abs(found - from) + 1;
            from = found + step;
        }
    }
    if (m_solverList.empty()) return false;

    // Moving towards lower indices stops at the tile's upper or right face, otherwise at its lower
    // or left face: best 2 on 16-unit tiles moving down gives 48.
    const f32 face = towardsLower ? f32(best + 1) * tile : f32(best) * tile;
    bool embedded = false;
    // best == s means the blocking line is the one the leading edge already overlaps.
    if (best == s) {
        // The box already overlaps the found line: it stays where it is when
        // the rest of it holds a tile blocking the other way.
        const u32 opposite = kDirectionBlockingAttribute[direction ^ 1];
        // Each case below drops the leading line itself from the box's tile rectangle before
        // testing for the opposite attribute.
        const i32 x0 = TX(w, box.minX), x1 = TX(w, box.maxX), y0 = TY(w, box.minY), y1 = TY(w, box.maxY);
        switch (direction) {
            case 0: embedded = IsEmbedded(w, x0 + 1, y0, x1, y1, opposite); break;
            case 1: embedded = IsEmbedded(w, x0, y0, x1 - 1, y1, opposite); break;
            case 2: embedded = IsEmbedded(w, x0, y0, x1, y1 - 1, opposite); break;
            default: embedded = IsEmbedded(w, x0, y0 + 1, x1, y1, opposite); break;
        }
    }
    f32& coordinate = vertical ? m_result.position.y : m_result.position.x;
    const f32 start = vertical ? p.y : p.x;
    // Example moving down: p.y 70, minY 54, face 48 give 70 + (48 - 54 + 0.01) = 64.01, so the
    // bottom ends 0.01 above the face.
    if (embedded)
        coordinate = start;
    else
        coordinate = start + (towardsLower ? face - lead + 0.01f : face - lead - 0.01f);
    (vertical ? m_result.displacement.y : m_result.displacement.x) = 0.0f;
    // Positive while moving into the face: a downward delta of -10 gives ground speed 10.
    const f32 speed = towardsLower ? -delta : delta;
    if (vertical) {
        m_groundNormal = edge;
        m_groundY = face;
        m_groundSpeed = speed;
    } else {
        m_wallNormal = edge;
        m_wallX = face;
        m_wallSpeed = speed;
    }
    // 1 << direction gives WallL, WallR, Roof and Ground for 0..3.
    m_collidedFlags |= 1u << direction;
    m_collided.insert(m_collided.end(), m_solverList.begin(), m_solverList.end());
    return true;
}

const PhysicsTileInteractor::SweepResult& PhysicsTileInteractor::Sweep(const Float4& p, Float4 d)
{
    // Escalator ground takes away any downward movement before the sweep.
    if ((m_flags & kEscalatorGround) && d.y < 0.0f) d.y = 0.0f;
    // The world stays alive for the whole sweep.
    const common::StrongHandle<TileWorldPhysical> world(World());
    // Free movement is the default, kept whenever no solver touches anything.
    m_result.position = {p.x + d.x, p.y + d.y, p.z, p.w};
    m_result.displacement = d;
    ResetCollided();
    // Contact state was already reset, so a disabled or worldless sweep reports no contact.
    if ((m_flags & kDisabled) || !world) return m_result;
    const TileWorldPhysical& w = *world;

    const Box box = BoxAt(p.x, p.y);
    if (d.x > 0.0f)
        Solve(w, 1, box, p, d);
    else if (d.x < 0.0f)
        Solve(w, 0, box, p, d);
    // The vertical solve uses the resolved x but the starting y, so a wall stop can let the box
    // clear a tile it would otherwise have hit vertically.
    const Box moved = BoxAt(m_result.position.x, p.y);
    if (d.y < 0.0f)
        Solve(w, 3, moved, p, d);
    else if (d.y > 0.0f)
        Solve(w, 2, moved, p, d);
    // Keeps the requested horizontal displacement even after a wall stop, so the body's x velocity
    // survives.
    if (m_flags & kKeepHorizontalVelocity) m_result.displacement.x = d.x;

    const Box end = BoxAt(m_result.position.x, m_result.position.y);
    const f32 k = w.GetInverseTileSize();
    // The end box's tile rectangle; on a building hit, at most 8 upward ejections with 4 side
    // steps are tried, and on failure the position is unchanged.
    if (AnyCompletedBuildingInRect(TruncToInt(end.minX * k), TruncToInt(end.minY * k), TruncToInt(end.maxX * k),
                                   TruncToInt(end.maxY * k)))
        m_result.position = EjectToGrounded(m_result.position, 8, 4);
    return m_result;
}

// --- ejection ----------------------------------------------------------------------------------

bool PhysicsTileInteractor::SideTileBlocks(const TileWorldPhysical& w, i32 x, i32 y, u32 attribute) const
{
    const TileObjectInfo& r = w.GetRecordOfTile(x, y);
    const u32 a = r.Attributes();
    return (a & m_passMask) == 0 && r.gameObjectId != m_ignoredId && (a & attribute) != 0;
}

bool PhysicsTileInteractor::IsBlockedOnSide(const Float4& p, i32 direction) const
{
    const TileWorldPhysical* w = World();
    if (!w || direction < 0 || direction > 3) return false;
    const Box box = BoxAt(p.x, p.y);
    const u32 attribute = kDirectionBlockingAttribute[direction];
    // Left and right test the column of that side's edge over the box's rows; up and down test the
    // row of that edge over its columns.
    if (direction < 2) {
        const i32 x = TX(*w, direction == 0 ? box.minX : box.maxX);
        for (i32 y = TY(*w, box.minY), y1 = TY(*w, box.maxY); y <= y1; ++y)
            if (SideTileBlocks(*w, x, y, attribute)) return true;
    } else {
        const i32 y = TY(*w, direction == 2 ? box.maxY : box.minY);
        for (i32 x = TX(*w, box.minX), x1 = TX(*w, box.maxX); x <= x1; ++x)
            if (SideTileBlocks(*w, x, y, attribute)) return true;
    }
    return false;
}

Float4 PhysicsTileInteractor::Eject(const Float4& p, i32 direction) const
{
    if (!IsBlockedOnSide(p, direction)) return p;
    // Dereferenced without a check because IsBlockedOnSide returns true only when a tile world
    // exists.
    const TileWorldPhysical& w = *m_environment->GetTileWorld();
    const f32 tile = w.GetTileSize();
    const Box box = BoxAt(p.x, p.y);
    Float4 q = p;
    switch (direction) {
        // Moves the box right so minX sits 0.01 past its column's right face: minX 37 on 16-unit
        // tiles moves by 48 - 37 + 0.01 = 11.01.
        case 0: q.x += f32(TX(w, box.minX) + 1) * tile - box.minX + 0.01f; break;
        // maxX 37 moves left by 37 - 32 + 0.01 = 5.01.
        case 1: q.x -= box.maxX - f32(TX(w, box.maxX)) * tile + 0.01f; break;
        case 2: q.y -= box.maxY - f32(TY(w, box.maxY)) * tile + 0.01f; break;
        default: q.y += f32(TY(w, box.minY) + 1) * tile - box.minY + 0.01f; break;
    }
    return q;
}

Float4 PhysicsTileInteractor::EjectRepeated(const Float4& p, i32 direction, i32 n) const
{
    Float4 current = p;
    for (i32 i = 0; i < n; ++i) {
        const Float4 q = Eject(current, direction);
        // Exact comparison: an unchanged position means that side no longer blocks, and that
        // position is the result.
        if (q.x == current.x && q.y == current.y) return q;
        current = q;
    }
    // Still blocked after n ejections, so the original position is returned.
    return p;
}

bool PhysicsTileInteractor::HasGrounded(const Float4& p) const
{
    const TileWorldPhysical* w = World();
    if (!w) return false;
    const Box box = BoxAt(p.x, p.y);
    const f32 k = w->GetInverseTileSize();
    const i32 row = TruncToInt(box.minY * k);
    // Needs row ≥ 1 and minY less than 0.02 above the row boundary: minY 48.01 is row 3 and 47.99
    // is row 2, so it passes.
    if (row < 1 || TruncToInt((box.minY - 0.02f) * k) != row - 1) return false;
    i32 x0 = TruncToInt(box.minX * k), x1 = TruncToInt(box.maxX * k);
    if (!w->OverlapsTileRect(x0, row, x1, row)) return false;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, w->GetWidth() - 1);
    for (i32 x = x0; x <= x1; ++x)
        if (!w->AnyTileAttributeOf(x, row, kTileAttrCollision) && w->AnyTileAttributeOf(x, row - 1, kTileAttrCollision))
            return true;
    return false;
}

Float4 PhysicsTileInteractor::EjectToGrounded(const Float4& p, i32 attempts, i32 sideSteps) const
{
    Float4 q = p;
    for (i32 i = 0; i < attempts; ++i) {
        if (HasGrounded(q)) {
            const bool left = IsBlockedOnSide(q, 0), right = IsBlockedOnSide(q, 1);
            if (!left && !right) return q;
            // Blocked on one side only: step away from it; blocked on both sides falls through to
            // another upward ejection.
            if (left && !right) return EjectRepeated(q, 0, sideSteps);
            if (right && !left) return EjectRepeated(q, 1, sideSteps);
        }
        const Float4 next = Eject(q, 3);
        // Nothing moved: every further attempt would go the same way.
        if (next.x == q.x && next.y == q.y) break;
        q = next;
    }
    // No grounded position was reached within the attempts, so the input position is returned.
    return p;
}

}  // namespace kiln
