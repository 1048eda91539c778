// The tile world's per-frame update: the job schedule, the per-type handlers,
// the earth-connection search spread over frames, and falling blocks.
#include <algorithm>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/core/job_manager.h"

namespace kiln {

namespace {

// Runs the tile world's per-update job: on one frame count in four it queues water steps, and on
// the others it queues the object pass. The object pass advances the earth-connection search under
// a per-call budget, then runs each object's update handler from a per-type table. When a search
// cycle completes, fallers the search did not reach get their disconnected handler and go onto the
// active list in ascending posY. Faller handlers then start, move and land blocks along a
// precomputed line-step table. Object marks compare against m_parity; flipping it at the end of a
// cycle turns every "reached" mark into "unreached" without rewriting any of them.
constexpr i32 kJobPriority = 1;
// Frontier entries PropagateEarthConnection handles per call; a longer search is spread over
// several updates.
constexpr i32 kPropagateBudget = 2000;
// Subtracted from velY each update while a faller is falling, so falling is toward smaller posY.
constexpr f32 kGravity = 0.25f;
// Applied to both velocities after every move; on its own it does not bring a speed to exactly
// zero.
constexpr f32 kDamping = 0.995f;

// One counter for every tile world: one wait covers every world updated.
orm::JobCounter_c& JobCounter()
{
    // Allocated once and never deleted, so it is never destroyed during static teardown.
    static orm::JobCounter_c* counter = new orm::JobCounter_c();
    return *counter;
}

void UpdateTileObjectsEntry(void* user, i32) { static_cast<TileWorldPhysical*>(user)->UpdateTileObjectsJob(); }

void UpdateWatersEntry(void* user, i32)
{
    auto* world = static_cast<TileWorldPhysical*>(user);
    // Four water steps run in one job, so water advances four steps on the frames it gets.
    for (int i = 0; i < 4; ++i) world->UpdateWatersStep();
}

// Queues a job; one the manager cannot take runs here and now.
void QueueJob(orm::JobFunction_t function, TileWorldPhysical* world, const char* name)
{
    orm::JobManager_c* manager = orm::GetJobManager();
    // The shared counter is passed with each job so that JobCounter().Wait() covers it; the
    // fallback runs synchronously, leaving nothing for the wait.
    if (manager && manager->AddJob(kJobPriority, function, world, 0, &JobCounter(), name)) return;
    function(world, 0);
}

}  // namespace

// --- schedule ------------------------------------------------------------------------------

void TileWorldPhysical::UpdateTileObjects()
{
    SettleUpdate();
    if (m_released) return;
    m_updateInFlight = true;
    // Worked example: with m_frameCounter at 0, the water job runs and the counter becomes 1;
    // object jobs then take it to 4, and water runs again. The object job advances the counter
    // only while objects are not frozen, and a paused world never takes this branch.
    if (!m_paused && (m_frameCounter & 3) == 0) {
        ++m_frameCounter;
        QueueJob(UpdateWatersEntry, this, "updateWaters");
    } else {
        QueueJob(UpdateTileObjectsEntry, this, "updateTileObjects");
    }
}

void TileWorldPhysical::WaitUpdateTileObjects()
{
    JobCounter().Wait();
    m_updateInFlight = false;
}

void TileWorldPhysical::SetTileObjectsPause(bool paused)
{
    SettleUpdate();
    m_paused = paused;
}

void TileWorldPhysical::SetDebugDisableUpdateTileObjects(bool frozen)
{
    SettleUpdate();
    m_objectsFrozen = frozen;
}

void TileWorldPhysical::SetDebugDisableUpdateFluids(bool frozen)
{
    SettleUpdate();
    m_fluidsFrozen = frozen;
}

template <class Fn>
i32 TileWorldPhysical::WalkList(TileObjectList list, const Fn& fn)
{
    i32 count = 0;
    // The next index is read before fn runs, so fn may unlink the object or move it to another
    // list without breaking the walk.
    for (u32 index = m_lists[list].first; index != kNoRecord;) {
        const u32 next = m_objects[index].next;
        fn(index);
        ++count;
        index = next;
    }
    return count;
}

void TileWorldPhysical::UpdateTileObjectsJob()
{
    i32 count = 0;
    if (!m_paused) {
        if (!m_fluidsFrozen) UpdatePoisonGas();
        if (!m_objectsFrozen) {
            PropagateEarthConnection();
            auto update = [this](u32 i) {
                // Rows with a null update handler are skipped.
                if (auto handler = TileObjectTypeHandlers::Of(m_objects[i].Type()).update) (this->*handler)(i);
            };
            count += WalkList(kTileListActive, update);
            // The cycle list is walked only on the update in which a search cycle finished,
            // because EndCycle sets m_cycleComplete earlier in this same job.
            if (m_cycleComplete) count += WalkList(kTileListCycle, update);
            ++m_frameCounter;
        }
        // Cleared here so faller handlers see a completed cycle during exactly one update.
        m_cycleComplete = false;
    }
    // A killed slot comes back at the second update after the kill.
    m_freeSlots.insert(m_freeSlots.end(), m_pendingRelease[1].begin(), m_pendingRelease[1].end());
    // The older batch is appended to the free slots before the swap. Swapping first would free the
    // newest batch at once.
    m_pendingRelease[1].swap(m_pendingRelease[0]);
    m_pendingRelease[0].clear();
    m_updatedLast = count;
    // Live count is all slots minus free ones, so slots still waiting in m_pendingRelease count as
    // live.
    m_liveMax = std::max(m_liveMax, i32(m_objects.size() - m_freeSlots.size()));
    m_updatedMax = std::max(m_updatedMax, count);
}

// --- handlers ------------------------------------------------------------------------------

namespace {

using W = TileWorldPhysical;

}  // namespace

const TileObjectTypeHandlers& TileObjectTypeHandlers::Of(u32 type)
{
    static const TileObjectTypeHandlers kTable[kTileTypeCount] = {
        /* NONE */ {nullptr, &W::PropagateNothing, &W::HandleNothing, &W::HandleNothing, &W::HandleNothing},
        /* BUILDING */
        {&W::MarkUnreached, &W::PropagateIfEnabled, &W::HandleNothing, &W::HandleNothing, &W::HandleNothing},
        /* SUPPORT_BUILDING */
        {&W::Seed, &W::PropagateIfEnabled, &W::HandleNothing, &W::HandleNothing, &W::HandleNothing},
        /* SOIL */ {&W::UpdateFaller, &W::Propagate, &W::HandleNothing, &W::KillUnlessSoil, &W::Disconnect},
        /* RICHSOIL */ {&W::UpdateFaller, &W::Propagate, &W::HandleNothing, &W::KillUnlessSoil, &W::Disconnect},
        /* DENSESOIL */ {&W::UpdateFaller, &W::Propagate, &W::HandleNothing, &W::KillUnlessSoil, &W::Disconnect},
        /* STONE */ {&W::Seed, &W::Propagate, &W::HandleNothing, &W::HandleNothing, &W::HandleNothing},
        /* CRYSTAL */ {&W::HandleNothing, &W::Propagate, &W::HandleNothing, &W::KillUnlessCrystal, &W::Disconnect},
        /* SPAWNER */ {&W::UpdateFaller, &W::Propagate, &W::HandleNothing, &W::HandleNothing, &W::Disconnect},
        /* 9 */ {nullptr, &W::PropagateNothing, &W::HandleNothing, &W::HandleNothing, &W::HandleNothing},
        /* 10 */ {nullptr, &W::PropagateNothing, &W::HandleNothing, &W::HandleNothing, &W::HandleNothing},
        /* 11 */ {nullptr, &W::PropagateNothing, &W::HandleNothing, &W::HandleNothing, &W::HandleNothing},
        /* DIAMOND */ {&W::UpdateFaller, &W::Propagate, &W::HandleNothing, &W::HandleNothing, &W::Disconnect},
    };
    // Types at or past kTileTypeCount fall back to the NONE row.
    return kTable[type < kTileTypeCount ? type : 0];
}

// Writing m_parity makes the object read as not reached in the current search.
void TileWorldPhysical::MarkUnreached(u32 index) { m_objects[index].SetMark(u32(m_parity)); }

// The search starts from stone and support buildings.
void TileWorldPhysical::Seed(u32 index)
{
    // Marked as reached (m_parity ^ 1) so neighbours do not queue it again.
    m_objects[index].SetMark(u32(m_parity ^ 1));
    m_frontier[0].push_back(index);
}

void TileWorldPhysical::PropagateIfEnabled(u32 index, std::vector<u32>& out)
{
    // A building passes the connection on only while kBuildingPropagateEarth is set in its state.
    if (m_objects[index].state & kBuildingPropagateEarth) Propagate(index, out);
}

void TileWorldPhysical::KillUnlessSoil(u32 index)
{
    if ((m_objects[index].Attributes() & kTileAttrCombiSoil) != kTileAttrCombiSoil) KillTileObject(index);
}

void TileWorldPhysical::KillUnlessCrystal(u32 index)
{
    if ((m_objects[index].Attributes() & kTileAttrCombiCrystal) != kTileAttrCombiCrystal) KillTileObject(index);
}

void TileWorldPhysical::Disconnect(u32 index)
{
    // EndCycle later links the object back into the active list, sorted by posY.
    Unlink(index);
    m_toActivate.push_back(index);
    m_objects[index].state |= kFallerDisconnected;
}

// --- earth connection ----------------------------------------------------------------------

void TileWorldPhysical::PropagateEarthConnection()
{
    i32 budget = kPropagateBudget;
    for (;;) {
        // The search is breadth-first. It reads one frontier at m_frontierPosition, fills the
        // other, and keeps its place across calls. Example with 2500 entries: the first call stops
        // at 2000 with the budget used up. The next call finishes the last 500, flips frontiers
        // and carries on with 1500 left.
        std::vector<u32>& cur = m_frontier[m_frontierSelector];
        if (cur.empty()) {
            // An empty frontier ends the cycle, even when no seed was queued.
            EndCycle();
            return;
        }
        const i32 end = std::min(m_frontierPosition + budget, i32(cur.size()));
        std::vector<u32>& out = m_frontier[1 - m_frontierSelector];
        for (i32 k = m_frontierPosition; k < end; ++k) {
            const u32 index = cur[size_t(k)];
            (this->*TileObjectTypeHandlers::Of(m_objects[index].Type()).propagate)(index, out);
        }
        budget -= end - m_frontierPosition;
        if (end == i32(cur.size())) {
            cur.clear();
            m_frontierSelector = 1 - m_frontierSelector;
            m_frontierPosition = 0;
        } else {
            m_frontierPosition = end;
        }
        // end never passes m_frontierPosition + budget, so the budget can reach zero but never go
        // below it.
        if (budget == 0) return;
    }
}

void TileWorldPhysical::Propagate(u32 index, std::vector<u32>& out)
{
    const u32 a = u32(m_parity);
    TileObjectInfo& r = m_objects[index];
    // An entry whose mark was set back to unreached after it was queued is not expanded.
    if (r.Mark() == a) return;
    // A connected faller that is reached moves to the other parity's list. Whatever stays in the
    // current parity list was not reached, and after the flip the other list becomes the current
    // one.
    if (IsFallerType(r.Type()) && !r.IsDisconnected()) MoveToList(TileObjectList(kTileListParity0 + (a ^ 1)), index);
    const NeighbourTiles n(r.TileX(), r.TileY());
    for (int k = 0; k < 8; ++k) {
        if (!IsInside(n.x[k], n.y[k])) continue;
        const u32 other = Tile(n.x[k], n.y[k]).ObjectIndex();
        if (other >= m_objects.size()) continue;
        TileObjectInfo& o = m_objects[other];
        // Moving blocks do not pass the connection on.
        if ((GetTileTypeInfo(o.Type()).classFlags & kTileClassConductsEarth) == 0 || o.Mark() == (a ^ 1) ||
            o.velX != 0.0f || o.velY != 0.0f)
            continue;
        // Marking at push time keeps each object on the frontier at most once per cycle.
        o.SetMark(a ^ 1);
        out.push_back(other);
    }
}

void TileWorldPhysical::EndCycle()
{
    // Fallers the search did not reach are cut off from the earth.
    WalkList(TileObjectList(kTileListParity0 + m_parity),
             [this](u32 i) { (this->*TileObjectTypeHandlers::Of(m_objects[i].Type()).disconnected)(i); });
    // The sort is stable, so blocks with equal posY keep their order. LinkBack appends, so within
    // the active walk a lower block is updated before one above it.
    std::stable_sort(m_toActivate.begin(), m_toActivate.end(),
                     [this](u32 a, u32 b) { return m_objects[a].posY < m_objects[b].posY; });
    for (u32 index : m_toActivate) LinkBack(kTileListActive, index);
    m_toActivate.clear();
    // Flipping turns every mark written as reached this cycle into the value that means unreached
    // next cycle.
    m_parity ^= 1;
    m_frontierSelector = 0;
    m_frontierPosition = 0;
    m_cycleComplete = true;
    // Frames since the previous cycle ended; UpdateFaller adds this to the disconnect time of each
    // faller left unreached.
    m_framesPerCycle = m_frameCounter - m_lastCycleFrame;
    m_maxFramesPerCycle = std::max(m_maxFramesPerCycle, m_framesPerCycle);
    m_lastCycleFrame = m_frameCounter;
}

// --- fallers -------------------------------------------------------------------------------

void TileWorldPhysical::UpdateFaller(u32 index)
{
    TileObjectInfo& r = m_objects[index];
    const u32 id = r.Id();
    const bool wasCracked = IsTileObjectCracked(id);
    // Counts the crack countdown field in state down by one unit.
    if (r.CrackCountdown() > 0) r.state -= 1u << kFallerCrackCountdownShift;
    if (!wasCracked && IsTileObjectCracked(id) && NextRandom() < 0.1f)
        AddTileObjectNotification(kTileObjectNotificationFallerCrackStart, id);

    const bool atRest = r.velX == 0.0f && r.velY == 0.0f;
    const i32 tx = r.TileX(), below = AddClamped(r.TileY(), -1), right = AddClamped(tx, 1);
    // A block starts to fall only once its disconnect time equals the maximum and both tiles under
    // its two columns are inside and empty.
    if (r.DisconnectTime() == kFallerMaxDisconnectTime && IsInside(tx, below) && IsInside(right, below) &&
        IsTileEmpty(tx, below) && IsTileEmpty(right, below)) {
        r.velY -= kGravity;
        if (atRest) {
            // Block row is posY / 16 (tile) / 2, kept to 12 bits. Example: posY 320 gives tile 20,
            // row 10.
            const u32 row = u32(TruncToInt(r.posY / 16.0f) / 2) & 0xFFF;
            r.state = (r.state & ~(0xFFFu << kFallerFallStartRowShift)) | (row << kFallerFallStartRowShift);
            if (NextRandom() < 0.1f) AddTileObjectNotification(kTileObjectNotificationFallerFallStart, id);
        }
    }
    MoveFaller(index);
    r.velX *= kDamping;
    r.velY *= kDamping;
    if (!atRest && r.velX == 0.0f && r.velY == 0.0f)
        LandFaller(index, i32(r.FallStartRow()) - TruncToInt(r.posY / 16.0f) / 2);

    if (m_cycleComplete) {
        if (r.Mark() == u32(m_parity)) {
            // The last search reached it: back among the connected blocks.
            SetDisconnectTime(r, 0);
            MoveToList(TileObjectList(kTileListParity0 + m_parity), index);
            r.state &= ~kFallerDisconnected;
        } else {
            AddDisconnectTime(r, m_framesPerCycle);
        }
        // Every faller gets the new unreached mark after a cycle, so the next search starts from a
        // uniform state.
        r.SetMark(u32(m_parity));
    }
}

void TileWorldPhysical::MoveFaller(u32 index)
{
    TileObjectInfo& r = m_objects[index];
    const f32 x = r.posX, y = r.posY;
    f32 vx = r.velX, vy = r.velY;
    const i32 fx = r.TileX(), fy = r.TileY();
    // Wide: either end of the int range may be the origin or the target.
    i64 nx = i64(TruncToInt((x + vx) / 16.0f)) - fx, ny = i64(TruncToInt((y + vy) / 16.0f)) - fy;
    const bool moveX = vx != 0.0f, moveY = vy != 0.0f;
    // The block is two tiles wide and tall, so moving positive probes two tiles ahead and moving
    // negative probes one tile behind. Each probe tests both tiles on the other axis.
    const i32 offsetX = vx > 0 ? 2 : -1, offsetY = vy > 0 ? 2 : -1;
    const i32 dirX = vx > 0 ? 1 : -1, dirY = vy > 0 ? 1 : -1;
    // Both deltas are mirrored to counts of tiles, and the direction is kept in dirX and dirY.
    if (vx < 0) nx = -nx;
    if (vy < 0) ny = -ny;
    f32 newX = x + vx, newY = y + vy;
    // The line-step table ends at 19 steps an axis: a faster block moves 19
    // tiles this update (keeping its speed), so its tiles follow its position.
    nx = moveX ? std::max<i64>(nx, 0) : 0;
    ny = moveY ? std::max<i64>(ny, 0) : 0;
    if (nx > kMaxLineSteps) {
        nx = kMaxLineSteps;
        // The position jumps exactly kMaxLineSteps tiles instead of x + vx.
        newX = x + f32(dirX * kMaxLineSteps) * 16.0f;
    }
    if (ny > kMaxLineSteps) {
        ny = kMaxLineSteps;
        newY = y + f32(dirY * kMaxLineSteps) * 16.0f;
    }
    i32 tx = fx, ty = fy, rx = i32(nx), ry = i32(ny);
    const u8* codes = m_lineSteps[nx][ny];
    // A step is taken only past a probe inside the grid, so tx and ty stay
    // in range; the probes beside an origin at the range's end stay outside.
    auto occupied = [this](i32 ax, i64 dx, i32 ay, i64 dy) {
        const i32 px = AddClamped(ax, dx), py = AddClamped(ay, dy);
        return !IsInside(px, py) || !IsTileEmpty(px, py);
    };
    // Each table code picks an axis. A blocked axis loses its remaining steps, its speed, and its
    // position snaps to its tile edge. The loop ends when both counts are spent. With no tile
    // change the loop does not run and only the position moves.
    for (i32 k = 0; rx + ry > 0 && k < nx + ny; ++k) {
        if (moveX && (occupied(tx, offsetX, ty, 0) || occupied(tx, offsetX, ty, 1))) {
            rx = 0;
            vx = 0;
            newX = f32(tx) * 16.0f;
        }
        if (moveY && (occupied(tx, 0, ty, offsetY) || occupied(tx, 1, ty, offsetY))) {
            ry = 0;
            vy = 0;
            newY = f32(ty) * 16.0f;
        }
        if (codes[k] == 0 && rx >= 1) {
            --rx;
            tx += dirX;
        } else if (codes[k] == 1 && ry >= 1) {
            --ry;
            ty += dirY;
        }
    }
    r.posX = newX;
    r.posY = newY;
    r.velX = vx;
    r.velY = vy;
    // The object is re-registered and a move event queued only when its tile changed.
    if (tx != fx || ty != fy) {
        Unregister(index);
        Register(tx, ty, index);
        m_events.Queue(kTileObjectEventMove, index);
    }
}

void TileWorldPhysical::LandFaller(u32 index, i32 fallDistance)
{
    const TileObjectInfo& r = m_objects[index];
    if (r.Type() != kTileTypeDenseSoil) return;
    const i32 tx = r.TileX(), y = AddClamped(r.TileY(), -1), right = AddClamped(tx, 1);
    if (!IsInside(tx, y) || !IsInside(right, y)) return;
    const u32 below = Tile(tx, y).ObjectIndex();
    // The block below must be a single object under both of the lander's columns.
    if (below != Tile(right, y).ObjectIndex() || below >= m_objects.size()) return;
    TileObjectInfo& o = m_objects[below];
    if (o.Type() != kTileTypeDenseSoil) return;
    // A dense block landing on dense soil after a long fall may press it into diamond.
    const f32 p = std::clamp(f32(fallDistance - 1) / 9.0f, 0.0f, 1.0f);
    if (NextRandom() < p * 0.5f) {
        // A disconnected block is already on the active list through Disconnect and EndCycle.
        if (!o.IsDisconnected()) MoveToList(kTileListActive, below);
        SetType(o, kTileTypeDiamond);
    }
}

void TileWorldPhysical::BuildLineSteps()
{
    for (i32 a = 0; a <= kMaxLineSteps; ++a)
        for (i32 b = 0; b <= kMaxLineSteps; ++b) {
            u8* codes = m_lineSteps[a][b];
            // Code 0 steps x and code 1 steps y. On a tie x is the major axis.
            const i32 major = std::max(a, b), minor = std::min(a, b);
            const u8 majorCode = a >= b ? 0 : 1;
            const f32 u = f32(major) / f32(minor + 1);
            f32 d = u;
            i32 t = TruncToInt(d), w = 0, minorLeft = minor;
            // The float sum can reach a whole step late, which would give the
            // minor axis one step too many: each axis gets its own count.
            for (i32 k = 0; k < a + b; ++k) {
                // A minor step is taken when the major count reaches trunc(d), and every step left
                // once the major axis is done. Example a=3, b=1: u is 1.5, and the codes come out
                // x, y, x, x.
                if ((w == t && minorLeft > 0) || w == major) {
                    codes[k] = u8(1 - majorCode);
                    --minorLeft;
                    d += u;
                    t = TruncToInt(d);
                } else {
                    codes[k] = majorCode;
                    ++w;
                }
            }
        }
}

}  // namespace kiln
