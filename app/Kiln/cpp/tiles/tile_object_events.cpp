/*
 * Keeps script listeners for tile-object events in a pool of records, linked into one list per
 * event type, and delivers queued events to them. Freed records go back on a stack for reuse. Each
 * record's generation changes when it is freed, so Resolve can tell a record killed and reused
 * during delivery from the one it collected. Resolve swaps each queue out before delivering it and
 * repeats while the KILL or MOVE queue has gained events. Trace greys the script values of live
 * listeners for the collector.
 */
#include "app/Kiln/cpp/tiles/tile_object_events.h"

#include "script/gmCall.h"
#include "script/gmGarbageCollector.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"

namespace kiln {

// Records for 1024 listeners are made up front, all of them free.
TileObjectEventQueue::TileObjectEventQueue() { Grow(kInitialListeners); }

void TileObjectEventQueue::Grow(i32 count)
{
    const u32 first = u32(m_listeners.size());
    // New records are default Listeners, whose eventType of -1 marks them as free.
    m_listeners.resize(first + u32(count));
    // Pushed highest first, so the lowest new index is popped first.
    for (u32 i = first + u32(count); i-- > first;) m_freeListeners.push_back(i);
}

i32 TileObjectEventQueue::AddListener(i32 eventType, u32 tileObjectId, const gmVariable& thisValue,
                                      const gmVariable& function)
{
    if (eventType < 0 || eventType >= kTileObjectEventTypeCount) return -1;
    if (m_freeListeners.empty()) Grow(kListenerGrowth);
    const u32 index = m_freeListeners.back();
    m_freeListeners.pop_back();
    Listener& l = m_listeners[index];
    l.eventType = eventType;
    l.tileObjectId = tileObjectId;
    l.thisValue = thisValue;
    l.function = function;
    // Appended at the tail, so each list runs from the oldest listener to the newest.
    m_lists[eventType].PushBack(m_listeners, index);
    return i32(index);
}

bool TileObjectEventQueue::IsListenerLive(i32 index) const
{
    // A free record is one whose eventType is -1.
    return index >= 0 && size_t(index) < m_listeners.size() && m_listeners[size_t(index)].eventType != -1;
}

void TileObjectEventQueue::KillListener(i32 index)
{
    if (!IsListenerLive(index)) return;
    Listener& l = m_listeners[size_t(index)];
    // The record is unlinked before it is reset, because unlinking uses its next and prev fields.
    m_lists[l.eventType].Remove(m_listeners, u32(index));
    const u32 generation = l.generation + 1;
    // The reset drops the script values so Trace no longer greys them; only the generation, bumped
    // by one, carries over.
    l = Listener();
    l.generation = generation;
    m_freeListeners.push_back(u32(index));
}

void TileObjectEventQueue::ClearQueues()
{
    for (auto& q : m_queued) q.clear();
}

void TileObjectEventQueue::Resolve(gmMachine* machine, gmThread* caller)
{
    struct Due {
        u32 index;
        u32 generation;
    };
    std::vector<Event> batch;
    std::vector<Due> due;
    bool more = true;
    while (more) {
        for (i32 type = 0; type < kTileObjectEventTypeCount; ++type) {
            // Taken out of the queue first: events that callbacks queue (also
            // through a nested Resolve) go to the next round, never twice.
            batch.clear();
            batch.swap(m_queued[type]);
            for (const Event& event : batch) {
                // Matching listeners are collected, with their generations, before any call, since
                // the callbacks may change the list.
                due.clear();
                for (u32 i = m_lists[type].first; i != kNone; i = m_listeners[i].next) {
                    const Listener& l = m_listeners[i];
                    if (l.tileObjectId == event.tileObjectId && l.function.IsFunction())
                        due.push_back({i, l.generation});
                }
                for (const Due& d : due) {
                    // Listeners can come and go in the callbacks before this one.
                    const Listener& l = m_listeners[d.index];
                    if (l.generation != d.generation || l.eventType != type ||
                        l.tileObjectId != event.tileObjectId || !l.function.IsFunction() || !machine)
                        continue;
                    gmCall call;
                    // End is called only when BeginFunction succeeded.
                    if (call.BeginFunction(machine, l.function.m_function, l.thisValue)) call.End();
                    // Once the calling thread has been killed, all remaining events are dropped
                    // and Resolve returns at once.
                    if (caller && caller->GetState() == GM_THREAD_KILLED) {
                        ClearQueues();
                        return;
                    }
                }
            }
        }
        // Only the KILL and MOVE queues decide whether another round runs.
        more = !m_queued[kTileObjectEventKill].empty() || !m_queued[kTileObjectEventMove].empty();
    }
}

void TileObjectEventQueue::Trace(gmGarbageCollector* gc) const
{
    for (const Listener& l : m_listeners) {
        // Free records hold no script values to keep alive.
        if (l.eventType == -1) continue;
        if (l.thisValue.IsReference()) gc->GreyObject(l.thisValue.m_ref);
        if (l.function.IsReference()) gc->GreyObject(l.function.m_ref);
    }
}

}  // namespace kiln
