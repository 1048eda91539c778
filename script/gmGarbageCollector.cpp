#include "script/gmGarbageCollector.h"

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

void gmGCColorSet::StepCursorsOff(gmGCObjBase* obj)
{
    if (m_scan == obj) m_scan = obj->m_next;
    if (m_free == obj) m_free = obj->m_next;
}

void gmGCColorSet::Allocate(gmGCObjBase* obj)
{
    obj->m_persistent = 0;
    obj->m_colour = m_gc->m_currentColour;
    const bool blackEmpty = (m_scan == m_free);
    InsertBefore(obj, m_free);
    if (blackEmpty) m_scan = obj;
}

void gmGCColorSet::PushToScanList(gmGCObjBase* obj)
{
    obj->m_colour = m_gc->m_currentColour;
    StepCursorsOff(obj);
    Unlink(obj);
    InsertBefore(obj, m_scan);
}

void gmGCColorSet::Revive(gmGCObjBase* obj)
{
    obj->m_colour = m_gc->m_currentColour;
    StepCursorsOff(obj);
    Unlink(obj);
    const bool blackEmpty = (m_scan == m_free);
    InsertBefore(obj, m_free);
    if (blackEmpty) m_scan = obj;
}

void gmGCColorSet::MakePersistent(gmGCObjBase* obj)
{
    if (obj->m_persistent) return;
    obj->m_persistent = 1;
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
}
