// Typed events. Every event class has one manager (an engine-system singleton)
// keyed by the FNV-1 hash of the class's bare name; the manager keeps the
// listeners and a pool of event blocks, so sending an event never reaches the
// general allocator in steady state. The event system owns the managers and
// delivers delayed events from its per-frame update.
#pragma once
#include <algorithm>
#include <mutex>
#include <new>

#include "engine/core/allocator.h"
#include "engine/core/array.h"
#include "engine/core/critical_section.h"
#include "engine/core/engine_system.h"
#include "engine/core/fnv.h"
#include "engine/core/hash_map.h"
#include "engine/core/signalled_queue.h"
#include "engine/core/spin_lock.h"
#include "engine/core/types.h"

namespace orm {

// The id of an event class: FNV-1 of its bare class name.
constexpr u32 EventId(const char* className) { return Fnv1HashString(className); }

class BaseEvent_c {
public:
    virtual ~BaseEvent_c() = default;
    // Hands the event to its manager, which dispatches and then deletes it.
    virtual void Send() = 0;

    f32 m_delay = 0.0f;  // remaining delay in seconds, for delayed sending only
};

// Fixed-size blocks for the events of one class: an inline reserve, then chunks
// from the creating thread's allocator, each as large as the blocks in use.
template <u32 BlockSize>
class EventBlockPool {
public:
    static constexpr i32 kInlineBlocks = 10;
    static_assert(BlockSize % 16 == 0, "blocks are 16-byte multiples");

    EventBlockPool() : m_allocator(GetThreadAllocator()) {
        for (i32 i = kInlineBlocks - 1; i >= 0; --i) PushFree(m_inline + i * BlockSize);
    }
    ~EventBlockPool() {
        while (m_chunks) {
            Chunk* next = m_chunks->next;
            m_allocator->Free(m_chunks);
            m_chunks = next;
        }
    }
    EventBlockPool(const EventBlockPool&) = delete;
    EventBlockPool& operator=(const EventBlockPool&) = delete;

    // A block, or null when the pool cannot grow.
    void* Allocate() {
        SpinLockGuard_c guard(m_lock);
        if (!m_free && !Grow(std::max(m_inUse, 1))) return nullptr;
        FreeBlock* block = m_free;
        m_free = block->next;
        ++m_inUse;
        return block;
    }
    void Free(void* block) {
        if (!block) return;
        SpinLockGuard_c guard(m_lock);
        PushFree(static_cast<u8*>(block));
        --m_inUse;
    }

    i32 BlocksInUse() const { return m_inUse; }
    i32 ChunkCount() const { return m_chunkCount; }
    bool IsInline(const void* block) const {
        const u8* p = static_cast<const u8*>(block);
        return p >= m_inline && p < m_inline + sizeof(m_inline);
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk {
        Chunk* next;
        u64 bytes;
    };

    void PushFree(u8* p) {
        FreeBlock* block = reinterpret_cast<FreeBlock*>(p);
        block->next = m_free;
        m_free = block;
    }
    bool Grow(i32 blocks) {
        const u64 bytes = static_cast<u64>(blocks) * BlockSize;
        const u64 total = bytes + sizeof(Chunk) + 15;
        if (total > 0xFFFFFFFFull) return false;
        void* memory = m_allocator->Alloc(static_cast<u32>(total));
        if (!memory) return false;
        Chunk* chunk = static_cast<Chunk*>(memory);
        chunk->next = m_chunks;
        chunk->bytes = bytes;
        m_chunks = chunk;
        ++m_chunkCount;
        const uintptr_t first = (reinterpret_cast<uintptr_t>(chunk + 1) + 15) & ~uintptr_t(15);
        u8* base = reinterpret_cast<u8*>(first);
        for (i32 i = blocks - 1; i >= 0; --i) PushFree(base + static_cast<u64>(i) * BlockSize);
        return true;
    }

    Allocator_c* m_allocator;
    SpinLock_c m_lock;
    i32 m_inUse = 0;
    i32 m_chunkCount = 0;
    Chunk* m_chunks = nullptr;
    FreeBlock* m_free = nullptr;
    alignas(16) u8 m_inline[kInlineBlocks * BlockSize];
};

// A listener of events of class E.
template <typename E>
class ListenerCallback_c {
public:
    virtual ~ListenerCallback_c() = default;
    virtual bool Invoke(E* event) = 0;
    virtual bool IsTarget(const void* object) const = 0;
};

// A member function of an L object taking the event.
template <typename E, typename L>
class ListenerCallbackClassP1 final : public ListenerCallback_c<E> {
public:
    using Method = void (L::*)(E*);
    ListenerCallbackClassP1(L* object, Method method) : m_object(object), m_method(method) {}
    bool Invoke(E* event) override {
        (m_object->*m_method)(event);
        return true;
    }
    bool IsTarget(const void* object) const override { return object == m_object; }
    bool IsFunction(Method method) const { return method == m_method; }

private:
    L* m_object;
    Method m_method;
};

class BaseEventManager_c {
public:
    virtual ~BaseEventManager_c() = default;
};

class EventSystem_c;
EventSystem_c* GetEventSystem();

// The manager of event class E with id Id: listeners and the event-block pool.
// Managers are not registered with the engine; the event system deletes them.
template <typename E, u32 Id>
class TBaseEventManager_c : public BaseEventManager_c, public TEngineSystem_c<TBaseEventManager_c<E, Id>> {
public:
    static constexpr u32 kId = Id;
    static constexpr u32 kBlockSize = sizeof(E) <= 16 ? 16 : (sizeof(E) + 15) / 16 * 16;

    TBaseEventManager_c();
    ~TBaseEventManager_c() override;

    // Creates the manager of E (no-op when it exists) and returns it.
    static TBaseEventManager_c* Create() {
        TBaseEventManager_c* m = TBaseEventManager_c::GetInstance();
        return m ? m : new TBaseEventManager_c();
    }

    // Storage for one event of class E; null only when the pool cannot grow.
    void* AllocateEvent() { return m_pool.Allocate(); }
    void FreeEvent(void* block) { m_pool.Free(block); }

    template <typename L>
    void AddListener(L* object, void (L::*method)(E*)) {
        std::lock_guard<CriticalSection_c> lock(m_listenersLock);
        m_listeners.PushBack(new ListenerCallbackClassP1<E, L>(object, method));
    }
    // Removes the first listener bound to the object; nothing when there is none.
    void RemoveListener(const void* object) {
        std::lock_guard<CriticalSection_c> lock(m_listenersLock);
        for (i32 i = 0; i < m_listeners.Size(); ++i) {
            if (m_listeners[i]->IsTarget(object)) {
                ListenerCallback_c<E>* listener = m_listeners[i];
                m_listeners.EraseAt(i);
                delete listener;
                return;
            }
        }
    }
    // Calls every listener in order, then deletes the event.
    void Dispatch(E* event) {
        {
            std::lock_guard<CriticalSection_c> lock(m_listenersLock);
            const i32 count = m_listeners.Size();
            for (i32 i = 0; i < count && i < m_listeners.Size(); ++i) m_listeners[i]->Invoke(event);
        }
        delete event;
    }

    i32 ListenerCount() {
        std::lock_guard<CriticalSection_c> lock(m_listenersLock);
        return m_listeners.Size();
    }
    const EventBlockPool<kBlockSize>& GetPool() const { return m_pool; }

private:
    Array<ListenerCallback_c<E>*> m_listeners;
    CriticalSection_c m_listenersLock;
    EventBlockPool<kBlockSize> m_pool;
};

// Base of a concrete event class E with id Id. Events live in their manager's
// pool: make them with New (null when the manager is missing or out of memory)
// and hand them to Send or EventSystem_c::SendDelayed, which consume them.
template <typename E, u32 Id>
class TBaseEvent_c : public BaseEvent_c {
public:
    using Manager = TBaseEventManager_c<E, Id>;
    static constexpr u32 kId = Id;

    template <typename... Args>
    static E* New(Args&&... args) {
        Manager* manager = Manager::GetInstance();
        void* block = manager ? manager->AllocateEvent() : nullptr;
        return block ? ::new (block) E(static_cast<Args&&>(args)...) : nullptr;
    }

    void Send() override {
        Manager* manager = Manager::GetInstance();
        if (manager)
            manager->Dispatch(static_cast<E*>(this));
        else
            delete this;
    }

    // Constructed in place by New; the block goes back to the pool on delete.
    static void* operator new(size_t, void* block) noexcept { return block; }
    static void operator delete(void* block) {
        Manager* manager = Manager::GetInstance();
        if (manager) manager->FreeEvent(block);
    }
    static void operator delete(void*, void*) noexcept {}
};

// Owns the event managers and delivers delayed events, one frame at a time.
class EventSystem_c : public TEngineSystem_c<EventSystem_c> {
public:
    // Constructs the event system and registers it per-frame.
    static EventSystem_c* Create();

    EventSystem_c() = default;
    ~EventSystem_c() override;
    void Update(f32 frameTime) override;
    void Shutdown() override;

    void RegisterManager(u32 id, BaseEventManager_c* manager);
    // Forgets a manager that is being deleted outside the shutdown.
    void UnregisterManager(u32 id, BaseEventManager_c* manager);
    BaseEventManager_c* FindManager(u32 id);

    // Queues the event for delivery after the delay (counted down by whole frame
    // times in Update); a delay of 0 or less sends it now on this thread. False
    // when the queue is full: the event is then deleted unsent.
    bool SendDelayed(BaseEvent_c* event, f32 delay);

    i32 QueuedCount() { return m_queue.Size(); }
    bool IsShuttingDown() const { return m_shuttingDown; }

private:
    void DeleteManagers();

    HashMap<u32, BaseEventManager_c*> m_managers;
    SignalledQueue m_queue;
    CriticalSection_c m_managersLock;
    bool m_shuttingDown = false;
};

template <typename E, u32 Id>
TBaseEventManager_c<E, Id>::TBaseEventManager_c() {
    if (EventSystem_c* system = GetEventSystem()) system->RegisterManager(Id, this);
}

template <typename E, u32 Id>
TBaseEventManager_c<E, Id>::~TBaseEventManager_c() {
    if (EventSystem_c* system = GetEventSystem()) system->UnregisterManager(Id, this);
    std::lock_guard<CriticalSection_c> lock(m_listenersLock);
    for (ListenerCallback_c<E>* listener : m_listeners) delete listener;
    m_listeners.Free();
}

// The engine's own events.
class ResumeEvent_c : public TBaseEvent_c<ResumeEvent_c, EventId("ResumeEvent_c")> {};
class SuspendEvent_c : public TBaseEvent_c<SuspendEvent_c, EventId("SuspendEvent_c")> {};
class ChangeWindowsDeviceEvent_c
    : public TBaseEvent_c<ChangeWindowsDeviceEvent_c, EventId("ChangeWindowsDeviceEvent_c")> {};

using ResumeEventManager_c = ResumeEvent_c::Manager;
using SuspendEventManager_c = SuspendEvent_c::Manager;
using ChangeWindowsDeviceEventManager_c = ChangeWindowsDeviceEvent_c::Manager;

}  // namespace orm
