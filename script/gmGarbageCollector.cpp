#include "script/gmGarbageCollector.h"

#include "script/gmMachine.h"
#include "script/gmVariable.h"

#include <climits>

bool gmObject::Trace(gmMachine*, gmGarbageCollector*, int, int& workDone)
{
    ++workDone;
    return true;
}

// ---------------------------------------------------------------------------
// gmGCColorSet

gmGCColorSet::gmGCColorSet(gmGarbageCollector* gc)
    : m_start(&m_startSentinel), m_white(&m_whiteSentinel), m_end(&m_endSentinel), m_gc(gc)
{
    Reset();
}

void gmGCColorSet::Reset()
{
    m_start->m_prev = nullptr;
    m_start->m_next = m_white;
    m_white->m_prev = m_start;
    m_white->m_next = m_end;
    m_end->m_prev = m_white;
    m_end->m_next = nullptr;
    m_scan = m_free = m_white;
    m_persistentSentinel.m_next = m_persistentSentinel.m_prev = &m_persistentSentinel;
}

void gmGCColorSet::Revive(gmGCObjBase* obj)
{
    if (obj->m_colour != m_gc->m_currentColour) ++m_marked;
    obj->m_colour = m_gc->m_currentColour;
    MoveToBlackEnd(obj);
}

void gmGCColorSet::MakePersistent(gmGCObjBase* obj)
{
    if (obj->m_persistent) return;
    obj->m_persistent = 1;
    --m_count;
    StepCursorsOff(obj);
    Unlink(obj);
    gmGCObjBase* head = &m_persistentSentinel;
    obj->m_prev = head;
    obj->m_next = head->m_next;
    head->m_next->m_prev = obj;
    head->m_next = obj;
}

void gmGCColorSet::DestroyAll(gmMachine* machine)
{
    gmGCObjBase* o = m_start->m_next;
    while (o != m_end) {
        gmGCObjBase* next = o->m_next;
        if (o != m_white) static_cast<gmObject*>(o)->Destruct(machine);
        o = next;
    }
    o = m_persistentSentinel.m_next;
    while (o != &m_persistentSentinel) {
        gmGCObjBase* next = o->m_next;
        static_cast<gmObject*>(o)->Destruct(machine);
        o = next;
    }
    Reset();
    m_count = m_marked = m_garbage = 0;
}

u32 gmGCColorSet::CountObjects() const
{
    u32 n = 0;
    for (const gmGCObjBase* o = m_start->m_next; o != m_end; o = o->m_next)
        if (o != m_white) ++n;
    return n;
}

u32 gmGCColorSet::CountPersistent() const
{
    u32 n = 0;
    for (const gmGCObjBase* o = m_persistentSentinel.m_next; o != &m_persistentSentinel; o = o->m_next) ++n;
    return n;
}

bool gmGCColorSet::Trace()
{
    gmGarbageCollector* gc = m_gc;
    for (;;) {
        if (gc->m_traceFinished) {
            if (m_start->m_next == m_scan) return false;
            // The last grey object turns black and is traced.
            m_scan = m_scan->m_prev;
            gc->m_tracing = m_scan;
            ++gc->m_cycleTraced;
        }
        int done = 0;
        const bool finished =
            static_cast<gmObject*>(gc->m_tracing)->Trace(gc->m_machine, gc, gc->m_workLeft, done);
        gc->m_traceFinished = finished ? 1 : 0;
        if (finished) gc->m_tracing = nullptr;
        gc->m_workLeft -= done;
        gc->m_cycleMarkUnits += done;
        gc->m_totalMarkUnits += done;
        if (gc->m_workLeft < 1) return true;
    }
}

int gmGCColorSet::DestroyGarbage(int limit, bool builtInOnly)
{
    if (m_free == m_white) {
        m_garbage = 0;
        m_gc->m_garbageBlocked = 0;
        return 0;
    }
    const i64 before = m_gc->m_machine->GetSystemMemUsed();
    const int n = DestroySome(limit, builtInOnly);
    m_gc->m_destroyedBytes += before - m_gc->m_machine->GetSystemMemUsed();
    m_gc->m_destroyedObjects += n;
    return n;
}

int gmGCColorSet::DestroySome(int limit, bool builtInOnly)
{
    if (builtInOnly) {
        // One by one, stepping over objects whose destruction runs native
        // code of their own (user objects, functions with debug records).
        int n = 0, skipped = 0;
        gmGCObjBase* o = m_free;
        while (n < limit && o != m_white) {
            gmGCObjBase* next = o->m_next;
            const i32 type = static_cast<gmObject*>(o)->GetType();
            if (type != GM_STRING && type != GM_TABLE) {
                m_gc->m_garbageBlocked = 1;
                if (++skipped > 64) break;
                o = next;
                continue;
            }
            StepCursorsOff(o);
            Unlink(o);
            static_cast<gmObject*>(o)->Destruct(m_gc->m_machine);
            o = next;
            ++n;
        }
        m_count -= n;
        m_garbage = m_garbage > n ? m_garbage - n : 0;
        return n;
    }
    gmGCObjBase* first = m_free;
    gmGCObjBase* before = first->m_prev;
    gmGCObjBase* o = first;
    int n = 0;
    while (n < limit && o != m_white) {
        gmGCObjBase* next = o->m_next;
        static_cast<gmObject*>(o)->Destruct(m_gc->m_machine);
        o = next;
        ++n;
    }
    before->m_next = o;
    o->m_prev = before;
    if (m_scan == first) m_scan = o;
    m_free = o;
    m_count -= n;
    m_garbage = m_garbage > n ? m_garbage - n : 0;
    if (o == m_white) m_gc->m_garbageBlocked = 0;
    return n;
}

void gmGCColorSet::Flip()
{
    // What the finished cycle did not mark joins the garbage.
    const i64 unmarked = m_count - m_marked - m_garbage;
    if (unmarked > 0) m_garbage += unmarked;
    m_marked = 0;
    // The white segment moves in front of the free cursor.
    gmGCObjBase* whiteFirst = m_white->m_next;
    if (whiteFirst != m_end) {
        gmGCObjBase* whiteLast = m_end->m_prev;
        m_white->m_next = m_end;
        m_end->m_prev = m_white;
        gmGCObjBase* at = m_free;
        whiteFirst->m_prev = at->m_prev;
        at->m_prev->m_next = whiteFirst;
        whiteLast->m_next = at;
        at->m_prev = whiteLast;
        if (m_scan == m_free) m_scan = whiteFirst;
        m_free = whiteFirst;
    }
    // The black segment moves behind the white sentinel.
    if (m_scan != m_free) {
        gmGCObjBase* blackFirst = m_scan;
        gmGCObjBase* blackLast = m_free->m_prev;
        blackFirst->m_prev->m_next = m_free;
        m_free->m_prev = blackFirst->m_prev;
        blackFirst->m_prev = m_white;
        blackLast->m_next = m_white->m_next;
        m_white->m_next->m_prev = blackLast;
        m_white->m_next = blackFirst;
    }
    m_scan = m_free;
}

void gmGCColorSet::UnmarkAll()
{
    gmGCObjBase* first = m_start->m_next;
    if (first == m_free) return;
    gmGCObjBase* last = m_free->m_prev;
    const u8 white = u8(m_gc->m_currentColour ^ 1);
    for (gmGCObjBase* o = first; o != m_free; o = o->m_next) o->m_colour = white;
    m_start->m_next = m_free;
    m_free->m_prev = m_start;
    first->m_prev = m_white;
    last->m_next = m_white->m_next;
    m_white->m_next->m_prev = last;
    m_white->m_next = first;
    m_scan = m_free;
    m_marked = 0;
}

// ---------------------------------------------------------------------------
// gmGarbageCollector

gmGarbageCollector::gmGarbageCollector(RootFunction roots, gmMachine* machine)
    : m_colorSet(this), m_roots(roots), m_machine(machine)
{
}

void gmGarbageCollector::Reset()
{
    m_colorSet.DestroyAll(m_machine);
    m_currentColour = 0;
    m_markBudget = 100;
    m_destroyBudget = 100;
    m_workLeft = 0;
    m_fullThrottle = 0;
    m_rootsPending = 1;
    m_cycleComplete = 1;
    m_traceFinished = 1;
    m_tracing = nullptr;
    m_cycleMarkUnits = 0;
    m_lastMarkUnits = -1;
    m_cycleTraced = m_lastTraced = m_countAtRoots = 0;
    m_destroyedBytes = m_destroyedObjects = 0;
    m_garbageBlocked = 0;
}

bool gmGarbageCollector::Step()
{
    m_workLeft = m_fullThrottle ? INT_MAX : m_markBudget;
    if (m_rootsPending) {
        MarkRoots();
        return false;
    }
    // A partly traced object (a large table) continues before anything else.
    if ((!m_colorSet.GreyEmpty() || !m_traceFinished) && m_colorSet.Trace()) return false;
    if (m_colorSet.DestroyGarbage(m_fullThrottle ? INT_MAX : m_destroyBudget) == 0) {
        m_cycleComplete = 1;
        return true;
    }
    return false;
}

void gmGarbageCollector::FinishCycle()
{
    if (!m_cycleComplete) return;
    // (A cycle that never marked, the one a new collector starts in, gives
    // no estimate.)
    if (m_cycleMarkUnits > 0) {
        m_lastMarkUnits = m_cycleMarkUnits;
        m_lastTraced = m_cycleTraced;
    }
    m_cycleMarkUnits = 0;
    m_cycleTraced = 0;
    m_destroyedBytes /= 2;
    m_destroyedObjects /= 2;
    ++m_cycles;
    m_rootsPending = 1;
    m_cycleComplete = 0;
    m_colorSet.Flip();
    m_currentColour ^= 1;
}

void gmGarbageCollector::FullCollect()
{
    m_fullThrottle = 1;
    bool fresh = m_cycleComplete != 0;
    if (!fresh && m_rootsPending) {
        // Nothing has been traced since the flip: the marked objects are only
        // those made or greyed since. Unmarked again, one marking from the
        // roots finds exactly what is reachable.
        m_colorSet.UnmarkAll();
        fresh = true;
    }
    FinishCycle();
    while (!Step()) {
    }
    FinishCycle();
    if (!fresh) {
        // The interrupted cycle's marks came from an older snapshot and
        // objects made during it were born marked: mark once more from now.
        while (!Step()) {
        }
        FinishCycle();
    }
    // (A cycle that began here marked exactly what is reachable now, so a
    // second marking would find the same objects.)
    while (m_colorSet.DestroyGarbage(INT_MAX) != 0) {
    }
    m_fullThrottle = 0;
}

void gmGarbageCollector::FinishAndCollect(bool safePoint)
{
    m_fullThrottle = 1;
    if (m_cycleComplete) {
        FinishCycle();
    } else if (m_rootsPending) {
        // Nothing traced since the flip: unmarked again, one marking from
        // the roots finds exactly what is reachable.
        m_colorSet.UnmarkAll();
    }
    if (m_rootsPending && safePoint) {
        MarkRoots();
    }
    if (!m_rootsPending) {
        // The marking under way (or just begun) runs to its end; what it
        // leaves unmarked is destroyed.
        m_workLeft = INT_MAX;
        if (!m_colorSet.GreyEmpty() || !m_traceFinished) m_colorSet.Trace();
        while (m_colorSet.DestroyGarbage(INT_MAX, !safePoint) != 0) {
        }
        m_cycleComplete = 1;
        FinishCycle();
    }
    while (m_colorSet.DestroyGarbage(INT_MAX, !safePoint) != 0) {
    }
    m_fullThrottle = 0;
}

bool gmGarbageCollector::Work(int units, bool safePoint)
{
    if (m_cycleComplete) return false;
    // Garbage first: it is what gives memory back.
    if (units >= kDestroyUnits) units -= kDestroyUnits * m_colorSet.DestroyGarbage(units / kDestroyUnits, !safePoint);
    if (m_rootsPending) {
        if (!safePoint) return false;
        MarkRoots();
    }
    if (!m_colorSet.GreyEmpty() || !m_traceFinished) {
        if (units <= 0) return false;
        m_workLeft = units;
        if (m_colorSet.Trace()) return false;
        units = m_workLeft;
    }
    // Marking is done; the cycle completes once its garbage is gone.
    if (!m_colorSet.GarbageEmpty()) {
        if (units >= kDestroyUnits) m_colorSet.DestroyGarbage(units / kDestroyUnits, !safePoint);
        if (!m_colorSet.GarbageEmpty()) return false;
    }
    m_cycleComplete = 1;
    return true;
}

void gmGarbageCollector::MarkRoots()
{
    m_countAtRoots = m_colorSet.m_count - m_colorSet.m_garbage;
    m_roots(m_machine, this);
    m_rootsPending = 0;
}

i64 gmGarbageCollector::RemainingWork(i64 usage) const
{
    if (m_cycleComplete) return 0;
    i64 mark = 0;
    if (m_rootsPending || !m_colorSet.GreyEmpty() || !m_traceFinished) {
        // The last whole cycle's marking (before the first, about one unit
        // for every 24 bytes in use) less what is done, but at least what
        // the objects not yet traced could still need: every object there
        // was when the roots were marked is traced at most once.
        const i64 estimate = m_lastMarkUnits >= 0 ? m_lastMarkUnits : usage / 24;
        mark = estimate - m_cycleMarkUnits;
        const double perObject = m_lastTraced > 0 ? double(m_lastMarkUnits) / double(m_lastTraced) : 2.0;
        const i64 objects =
            (m_rootsPending ? m_colorSet.m_count - m_colorSet.m_garbage : m_countAtRoots) - m_cycleTraced;
        const i64 bound = i64(perObject * double(objects > 0 ? objects : 0));
        if (mark < bound) mark = bound;
        if (mark < 100) mark = 100;
    }
    return mark + kDestroyUnits * m_colorSet.m_garbage;
}

u32 gmGarbageCollector::CountGarbage() const
{
    u32 n = 0;
    for (const gmGCObjBase* o = m_colorSet.m_free; o != m_colorSet.m_white; o = o->m_next) ++n;
    return n;
}
