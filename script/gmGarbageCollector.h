// The collector's object bookkeeping. gmGCColorSet keeps every collectable
// object except persistent ones in one doubly linked list divided by cursors
// into grey, black, garbage and white segments:
//
//   start | grey ... | scan: black ... | free: garbage ... | white | white ... | end
//
// and persistent objects in a separate circular list. An object is marked in
// the current cycle when its colour byte equals the collector's colour.
#pragma once
#include "script/gmObject.h"

class gmGCColorSet {
public:
    explicit gmGCColorSet(gmGarbageCollector* gc);
    virtual ~gmGCColorSet() = default;
    gmGCColorSet(const gmGCColorSet&) = delete;
    gmGCColorSet& operator=(const gmGCColorSet&) = delete;

    // A new object: current colour, at the end of the black segment.
    inline void Allocate(gmGCObjBase* obj);
    // Marks an object: current colour, moved to the end of the grey segment.
    inline void PushToScanList(gmGCObjBase* obj);
    // Marks an object that has nothing to trace: current colour, moved to
    // the end of the black segment.
    inline void Blacken(gmGCObjBase* obj);
    // Current colour, moved to the end of the black segment.
    void Revive(gmGCObjBase* obj);
    // Moves an object from the collected list to the persistent list.
    void MakePersistent(gmGCObjBase* obj);
    // Destructs every object of every segment and of the persistent list and
    // returns the set to its empty state.
    void DestroyAll(gmMachine* machine);
    // Traces grey objects with the collector's work left; true when the
    // budget ran out, false when the grey segment is empty.
    bool Trace();
    // Destroys up to limit objects of the garbage segment; returns how many.
    // With builtInOnly only strings and tables go (no native destruct code
    // runs): others are stepped over and left for a later call.
    int DestroyGarbage(int limit, bool builtInOnly = false);
    bool GarbageEmpty() const { return m_free == m_white; }
    // Unmarked objects join the garbage, marked ones turn white.
    void Flip();
    // The grey and black objects turn white (before any tracing of a cycle).
    void UnmarkAll();

    bool GreyEmpty() const { return m_start->m_next == m_scan; }
    // Objects on the collected list and on the persistent list (walks them).
    u32 CountObjects() const;
    u32 CountPersistent() const;

    gmGCObjBase* m_start;
    gmGCObjBase* m_scan;
    gmGCObjBase* m_free;
    gmGCObjBase* m_white;
    gmGCObjBase* m_end;
    gmGCObjBase m_endSentinel;
    gmGCObjBase m_startSentinel;
    gmGCObjBase m_whiteSentinel;
    gmGCObjBase m_persistentSentinel;
    gmGarbageCollector* m_gc;

    // Object counts the collector paces its work by: objects on the
    // collected list (exact), and estimates of those marked in the running
    // cycle and of those waiting as garbage.
    i64 m_count = 0;
    i64 m_marked = 0;
    i64 m_garbage = 0;

private:
    int DestroySome(int limit, bool builtInOnly);
    void Reset();
    static void Unlink(gmGCObjBase* obj)
    {
        obj->m_prev->m_next = obj->m_next;
        obj->m_next->m_prev = obj->m_prev;
    }
    static void InsertBefore(gmGCObjBase* obj, gmGCObjBase* at)
    {
        obj->m_next = at;
        obj->m_prev = at->m_prev;
        at->m_prev->m_next = obj;
        at->m_prev = obj;
    }
    void MoveToBlackEnd(gmGCObjBase* obj)
    {
        StepCursorsOff(obj);
        Unlink(obj);
        const bool blackEmpty = (m_scan == m_free);
        InsertBefore(obj, m_free);
        if (blackEmpty) m_scan = obj;
    }
    // Moves the cursors off obj before it leaves its place.
    void StepCursorsOff(gmGCObjBase* obj)
    {
        if (m_scan == obj) m_scan = obj->m_next;
        if (m_free == obj) m_free = obj->m_next;
    }
};

class gmGarbageCollector {
public:
    using RootFunction = void (*)(gmMachine* machine, gmGarbageCollector* gc);

    gmGarbageCollector(RootFunction roots, gmMachine* machine);
    virtual ~gmGarbageCollector() = default;
    gmGarbageCollector(const gmGarbageCollector&) = delete;
    gmGarbageCollector& operator=(const gmGarbageCollector&) = delete;

    u8 CurrentColour() const { return m_currentColour; }
    bool IsMarked(const gmGCObjBase* obj) const { return obj->m_colour == m_currentColour; }
    bool IsCycleComplete() const { return m_cycleComplete != 0; }

    // The store barrier: while a cycle is running, an object that is not
    // persistent and not yet marked is greyed. Applied to references about to
    // be overwritten or dropped.
    GM_FORCEINLINE void GreyIfUnmarked(gmObject* obj)
    {
        if (!m_cycleComplete && obj && !obj->m_persistent && obj->m_colour != m_currentColour)
            m_colorSet.PushToScanList(obj);
    }
    // Marks an object found during tracing or root marking: greys it, or,
    // when it holds no references, turns it black and counts it traced.
    // Returns the work units that took: 0 when it was marked already, 1 for
    // greying, 2 for greying and tracing.
    GM_FORCEINLINE int GreyObject(gmObject* obj)
    {
        if (obj && !obj->m_persistent && obj->m_colour != m_currentColour) {
            if (obj->m_leaf) {
                m_colorSet.Blacken(obj);
                ++m_cycleTraced;
                return 2;
            }
            m_colorSet.PushToScanList(obj);
            return 1;
        }
        return 0;
    }

    // Destroys every object and returns the collector to its start state.
    void Reset();
    // One incremental step; true when the cycle completed.
    bool Step();
    // When a cycle is complete, starts the next one (roots pending).
    void FinishCycle();
    // Marks and destroys until only reachable objects are left.
    void FullCollect();
    // The collection the memory limit forces: the running cycle is finished
    // (not marked again from the start), then everything it did not reach is
    // destroyed; an idle collector runs one whole cycle. Needs a point where
    // roots may be marked unless marking is already under way; without
    // safePoint only strings and tables are destroyed.
    void FinishAndCollect(bool safePoint);
    // What destroying one object costs in units of trace work. An object
    // destroyed is cold in the cache and gives its storage back to the heap:
    // it takes about four times as long as one reference traced, and paced
    // work counts it so, so that a frame spent destroying garbage takes no
    // longer than one spent marking.
    static constexpr int kDestroyUnits = 4;
    // Paced work between the frame's steps, units of work in all: destroys
    // garbage (kDestroyUnits an object), marks the roots when they are pending
    // (only at a safe point), then traces. Without safePoint only strings and
    // tables are destroyed. True when the cycle completed.
    bool Work(int units, bool safePoint);
    bool RootsPending() const { return !m_cycleComplete && m_rootsPending; }
    // Work units still to do in the running cycle (marking estimated from the
    // last whole cycle, or from usage before the first; destroying counted
    // kDestroyUnits an object).
    i64 RemainingWork(i64 usage) const;
    bool IsGreyEmpty() const { return m_colorSet.GreyEmpty(); }
    // Objects waiting in the garbage segment (walks them).
    u32 CountGarbage() const;

    gmGCColorSet m_colorSet;
    u8 m_currentColour = 0;
    int m_markBudget = 100;
    int m_workLeft = 0;
    int m_destroyBudget = 100;
    u8 m_cycleComplete = 1;
    u8 m_rootsPending = 1;
    u8 m_fullThrottle = 0;
    u8 m_traceFinished = 1;
    gmGCObjBase* m_tracing = nullptr;
    // Trace work done in the running cycle, and in the last whole one (-1
    // before the first): the estimate of a cycle's marking.
    i64 m_cycleMarkUnits = 0;
    i64 m_lastMarkUnits = -1;
    i64 m_totalMarkUnits = 0;  // all trace work ever done
    u32 m_cycles = 0;          // flips so far
    i64 m_cycleTraced = 0;     // objects traced in the running cycle
    i64 m_lastTraced = 0;      // and in the last whole one
    i64 m_countAtRoots = 0;    // objects listed, less garbage, when the roots were marked
    // Bytes of usage the destroyed garbage gave back and the objects that
    // gave them, halved at every flip: what the garbage waiting now is
    // likely to give back.
    i64 m_destroyedBytes = 0;
    i64 m_destroyedObjects = 0;
    // Set when garbage was stepped over because its destruction must wait
    // for a safe point.
    u8 m_garbageBlocked = 0;
    RootFunction m_roots;
    gmMachine* m_machine;

private:
    void MarkRoots();
};

inline void gmGCColorSet::Allocate(gmGCObjBase* obj)
{
    obj->m_persistent = 0;
    obj->m_colour = m_gc->m_currentColour;
    const bool blackEmpty = (m_scan == m_free);
    InsertBefore(obj, m_free);
    if (blackEmpty) m_scan = obj;
    ++m_count;
    ++m_marked;
}

inline void gmGCColorSet::Blacken(gmGCObjBase* obj)
{
    obj->m_colour = m_gc->m_currentColour;
    ++m_marked;
    MoveToBlackEnd(obj);
}

inline void gmGCColorSet::PushToScanList(gmGCObjBase* obj)
{
    obj->m_colour = m_gc->m_currentColour;
    ++m_marked;
    StepCursorsOff(obj);
    Unlink(obj);
    InsertBefore(obj, m_scan);
}
