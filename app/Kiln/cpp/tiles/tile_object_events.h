// Tile-object events: KILL and MOVE events queued by the world, and the
// script listeners that ResolveTileObjectEvents calls for them.
#pragma once
#include <vector>

#include "app/Kiln/cpp/tiles/index_list.h"
#include "app/Kiln/cpp/tiles/tile_types.h"
#include "script/gmVariable.h"

class gmMachine;
class gmThread;
class gmGarbageCollector;

namespace kiln {

class TileObjectEventQueue {
public:
    static constexpr i32 kInitialListeners = 1024;
    static constexpr i32 kListenerGrowth = 32;

    struct Event {
        i32 eventType;
        u32 tileObjectId;
    };

    TileObjectEventQueue();
    TileObjectEventQueue(const TileObjectEventQueue&) = delete;
    TileObjectEventQueue& operator=(const TileObjectEventQueue&) = delete;

    // Registers a listener; returns its index, or -1 for an event type that
    // is neither KILL nor MOVE.
    i32 AddListener(i32 eventType, u32 tileObjectId, const gmVariable& thisValue, const gmVariable& function);
    // Frees a listener; nothing for a free or unknown index.
    void KillListener(i32 index);
    bool IsListenerLive(i32 index) const;
    i32 GetListenerCapacity() const { return i32(m_listeners.size()); }

    void Queue(i32 eventType, u32 tileObjectId) { m_queued[eventType].push_back({eventType, tileObjectId}); }
    const std::vector<Event>& GetQueued(i32 eventType) const { return m_queued[eventType]; }

    // Calls, for each queued event (KILL events first, then MOVE), every
    // listener registered for that kind and object whose function is a
    // function, oldest first, each on a new thread of the machine with the
    // listener's this value. Callbacks may kill objects (their events are
    // delivered in a later round of the same call), add or kill listeners
    // (a killed listener is not called again; one added for the object of
    // the event being delivered is called from the next event on), raise
    // errors or end their threads. Ends with both queues empty; stops early
    // when a callback killed the calling thread.
    void Resolve(gmMachine* machine, gmThread* caller);

    // Drops every queued event.
    void ClearQueues();

    // Greys the script values the listeners keep (for the collector's trace).
    void Trace(gmGarbageCollector* gc) const;

private:
    static constexpr u32 kNone = IndexListHead::kNoIndex;

    struct Listener {
        u32 next = kNone, prev = kNone;
        i32 eventType = -1;
        u32 tileObjectId = kInvalidTileObjectId;
        gmVariable thisValue;
        gmVariable function;
        u32 generation = 0;  // changes whenever the record is freed
    };
    void Grow(i32 count);

    std::vector<Listener> m_listeners;
    std::vector<u32> m_freeListeners;  // popped from the back
    std::vector<Event> m_queued[kTileObjectEventTypeCount];
    IndexListHead m_lists[kTileObjectEventTypeCount];
};

}  // namespace kiln
