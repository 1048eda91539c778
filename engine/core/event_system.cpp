/*
 * Holds the event managers in a locked id-to-manager map and a queue of delayed events. Update
 * counts each queued event's delay down by the frame time and sends the ones that expire. Shutdown
 * and the destructor both delete unsent events, then delete every manager.
 */
#include "engine/core/event_system.h"

namespace orm {

EventSystem_c* GetEventSystem() { return EventSystem_c::GetInstance(); }

EventSystem_c* EventSystem_c::Create() {
    EventSystem_c* system = new EventSystem_c();
    system->Register(true);
    return system;
}

EventSystem_c::~EventSystem_c() {
    // Whatever the shutdown did not get to.
    void* item = nullptr;
    while (m_queue.TryPop(&item)) delete static_cast<BaseEvent_c*>(item);
    DeleteManagers();
}

void EventSystem_c::RegisterManager(u32 id, BaseEventManager_c* manager) {
    std::lock_guard<CriticalSection_c> lock(m_managersLock);
    m_managers[id] = manager;
}

void EventSystem_c::UnregisterManager(u32 id, BaseEventManager_c* manager) {
    std::lock_guard<CriticalSection_c> lock(m_managersLock);
    auto* entry = m_managers.FindEntry(id);
    // The entry is erased only while it still holds this manager, so a newer manager registered
    // under the same id stays.
    if (entry && entry->Value() == manager) m_managers.EraseEntry(entry);
}

BaseEventManager_c* EventSystem_c::FindManager(u32 id) {
    std::lock_guard<CriticalSection_c> lock(m_managersLock);
    BaseEventManager_c** manager = m_managers.Find(id);
    return manager ? *manager : nullptr;
}

bool EventSystem_c::SendDelayed(BaseEvent_c* event, f32 delay) {
    if (!event) return false;
    if (delay <= 0.0f) {
        event->Send();
        return true;
    }
    event->m_delay = delay;
    if (m_queue.Push(event)) return true;
    // The queue is full; the unsent event goes back to its pool.
    delete event;
    return false;
}

void EventSystem_c::Update(f32 frameTime) {
    // Only what is queued now: events queued while sending wait for next frame.
    const i32 count = m_queue.Size();
    for (i32 i = 0; i < count; ++i) {
        void* item = nullptr;
        if (!m_queue.TryPop(&item)) break;
        BaseEvent_c* event = static_cast<BaseEvent_c*>(item);
        // A delay of 0.04 at 1/60 s frames leaves 0.0067 after two frames and is sent on the
        // third.
        event->m_delay -= frameTime;
        if (event->m_delay <= 0.0f)
            event->Send();
        else if (!m_queue.Push(event))
            delete event;  // cannot happen: it has just left the queue
    }
}

void EventSystem_c::Shutdown() {
    m_shuttingDown = true;
    void* item = nullptr;
    while (m_queue.TryPop(&item)) delete static_cast<BaseEvent_c*>(item);
    DeleteManagers();
}

void EventSystem_c::DeleteManagers() {
    std::lock_guard<CriticalSection_c> lock(m_managersLock);
    // Taken out first: each manager's destructor unregisters itself.
    HashMap<u32, BaseEventManager_c*> managers(std::move(m_managers));
    for (auto& entry : managers) delete entry.Value();
    managers.Free();
}

}  // namespace orm
