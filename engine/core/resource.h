// Named resources shared by every user (shaders, textures, fonts, materials,
// sounds) and the resource system that keeps them. Each resource type registers
// once and gets a type index; loaded resources are kept per type under the
// FNV-1 hash of their name, so a second request for a name returns the same
// object. Loads may run on several threads at once: the first requester loads,
// later requesters of the same name wait for its result. A resource whose last
// outside reference goes away is parked on the unused list and freed by the
// per-frame update, at most 100 a frame.
#pragma once
#include <atomic>
#include <shared_mutex>
#include <thread>

#include "engine/core/array.h"
#include "engine/core/critical_section.h"
#include "engine/core/engine_system.h"
#include "engine/core/hash_map.h"
#include "engine/core/hashed_name.h"
#include "engine/core/semaphore.h"
#include "engine/core/string.h"
#include "engine/core/types.h"

namespace orm {

class ResourceSystem_c;

class Resource_c {
public:
    // A new resource holds one reference, its creator's.
    Resource_c() = default;
    Resource_c(const Resource_c&) = delete;
    Resource_c& operator=(const Resource_c&) = delete;

    virtual i32 GetTypeIndex() const = 0;
    virtual void OnLoadHook() {}
    // Loads the resource from the named file; the base class loads nothing.
    virtual bool Load(const char* path) {
        (void)path;
        return false;
    }
    virtual ~Resource_c() = default;
    virtual void Unload() {}

    // Adds one reference (any thread) and returns this.
    Resource_c* AddRef() {
        m_count.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    // Drops one reference (any thread). When only the resource system's
    // reference is left the resource is parked on the unused list; at zero it
    // is unloaded and deleted (true).
    bool Release();

    i32 GetRefCount() const { return m_count.load(std::memory_order_acquire); }
    u32 GetNameHash() const { return m_name.GetHash(); }
    // The interned name (null until the resource system names the resource).
    const char* GetName() const { return m_name.GetText(); }
    const HashedName_c& GetHashedName() const { return m_name; }
    bool IsRegistered() const { return m_registered.load(std::memory_order_acquire); }

private:
    friend class ResourceSystem_c;
    bool DestroyIfLast(i32 previous);

    HashedName_c m_name;
    std::atomic<i32> m_count{1};
    static constexpr i32 kStateUnusedListed = 1;  // on the unused list (under the system's lock)
    i32 m_state = 0;
    std::atomic<bool> m_registered{false};
};

inline bool ReleaseResource(Resource_c* resource) { return resource ? resource->Release() : false; }

// An owning holder of one resource reference (or of anything with AddRef and
// Release): copying adds a reference, moving takes it over, destruction
// releases it.
template <typename T = Resource_c>
class ResourceRef {
public:
    ResourceRef() = default;
    // Stores the resource with a reference of its own.
    explicit ResourceRef(T* resource) { Copy(resource); }
    // Takes over a reference the caller already owns (a look-up's result).
    static ResourceRef Adopt(T* resource) {
        ResourceRef ref;
        ref.m_ptr = resource;
        return ref;
    }
    ResourceRef(const ResourceRef& other) { Copy(other.m_ptr); }
    ResourceRef(ResourceRef&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    ResourceRef& operator=(const ResourceRef& other) {
        Copy(other.m_ptr);
        return *this;
    }
    ResourceRef& operator=(ResourceRef&& other) noexcept {
        Move(other);
        return *this;
    }
    ~ResourceRef() { Reset(); }

    // Stores the resource with a new reference (the new one is counted before the
    // old one is dropped, so storing the held object again keeps it alive).
    void Copy(T* resource) {
        if (resource) resource->AddRef();
        T* old = m_ptr;
        m_ptr = resource;
        if (old) old->Release();
    }
    // Takes the other holder's pointer and nulls it there.
    void Move(ResourceRef& other) {
        if (this == &other) return;
        T* taken = other.m_ptr;
        other.m_ptr = nullptr;
        T* old = m_ptr;
        m_ptr = taken;
        if (old) old->Release();
    }
    void Reset() {
        T* old = m_ptr;
        m_ptr = nullptr;
        if (old) old->Release();
    }
    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

// One load in progress: the loader sets the event when it is done; waiters then
// read the resource (null when the load failed). References are counted under
// the resource system's lock.
class PendingLoad_c {
public:
    i32 m_refs = 1;
    Event_c m_loaded{false};
    Resource_c* m_resource = nullptr;  // counted
};

class ResourceSystem_c : public TEngineSystem_c<ResourceSystem_c> {
public:
    static constexpr i32 kCollectBudget = 100;

    // Constructs the resource system and registers it per-frame.
    static ResourceSystem_c* Create();
    ResourceSystem_c() = default;
    ~ResourceSystem_c() override;

    // A new type index, or -1 when a type of that name exists.
    i32 RegisterType(const char* name);
    i32 FindType(const char* name);
    i32 GetTypeCount();

    // The loaded resource of that name with a new reference, or null.
    Resource_c* FindResource(i32 type, const char* name);
    Resource_c* FindResourceByHash(i32 type, u32 hash);

    // Loads a resource once per name, whichever threads ask: the first requester
    // creates it (create() returns a new object with one reference; it runs under
    // the system's lock and must not block) and fills it in with load(resource,
    // name) outside the lock; other requesters wait for the result. Returns the
    // resource with a reference for the caller, or null when the load failed
    // (every waiter then gets null, and a later request loads again).
    template <typename Create, typename Load>
    Resource_c* LoadResource(i32 type, const char* name, Create&& create, Load&& load) {
        struct Context {
            Create& create;
            Load& load;
        } context{create, load};
        return LoadResourceImpl(
            type, name, [](void* c) -> Resource_c* { return static_cast<Context*>(c)->create(); },
            [](void* c, Resource_c* r, const char* n) -> bool { return static_cast<Context*>(c)->load(r, n); },
            &context);
    }
    // The same, loading through the resource's own Load(name).
    template <typename Create>
    Resource_c* LoadResource(i32 type, const char* name, Create&& create) {
        return LoadResource(type, name, static_cast<Create&&>(create),
                            [](Resource_c* r, const char* n) { return r->Load(n); });
    }

    // Names the resource (the given name, or the next "UnnamedResource::%i") and
    // enters it in the loaded table, which takes a reference of its own. An entry
    // of the same name is kept unchanged. The handed-over reference is dropped.
    void AddResource(Resource_c* resource, const char* name, i32 type);

    // Called when a resource's count falls to 1: parks it on the unused list when
    // it is the object the loaded table holds.
    void MarkUnused(Resource_c* resource);

    // Every frame: drops finished pending loads and frees up to 100 unused
    // resources.
    void Update(f32 frameTime) override;
    // The update's work now, ahead of the frame. The script collector asks
    // for it (through the native-memory ledger) when memory that dropped
    // objects held is still parked here; the system does it only on the
    // thread that made it, the one that runs its update.
    void ReleaseParked();
    void Shutdown() override;
    // Waits for the type's loads, then releases its pending records and every
    // resource of the type.
    void ReleaseType(i32 type);

    i32 GetPendingCount();
    i32 GetUnusedCount();
    i32 GetLoadedCount(i32 type);

private:
    struct Type {
        String_c name;
        HashMap<u32, Resource_c*> loaded;      // counted
        HashMap<u32, PendingLoad_c*> pending;  // counted
    };
    friend class Resource_c;

    Resource_c* LoadResourceImpl(i32 type, const char* name, Resource_c* (*create)(void*),
                                 bool (*load)(void*, Resource_c*, const char*), void* context);
    // The caller holds the lock.
    PendingLoad_c* FindPendingLoad(i32 type, u32 hash);
    PendingLoad_c* BeginLoad(Resource_c* resource, const char* name, i32 type);
    void ReleasePendingLoad(PendingLoad_c* record);
    void NameResource(Resource_c* resource, const char* name);
    void MarkUnusedLocked(Resource_c* resource);
    bool IsLoadedObject(Resource_c* resource);
    bool ValidType(i32 type) const { return type >= 0 && type < m_types.Size(); }
    // Drops a reference that may be the second-to-last under the lock, so the
    // unused list never holds a resource that the collector may already free.
    bool ReleaseLocked(Resource_c* resource);

    Array<Type*> m_types;
    Array<Resource_c*> m_unused;  // not counted; every entry is in a loaded table
    i32 m_pendingCount = 0;
    // Guards everything. Look-ups by name read the type array and the loaded
    // tables under the shared side of m_tablesLock alone; whoever changes those
    // holds m_lock and the exclusive side (never calling out while holding it),
    // so readers under m_lock need nothing more.
    CriticalSection_c m_lock;
    std::shared_mutex m_tablesLock;
    i32 m_collectBudget = kCollectBudget;
    std::thread::id m_updateThread = std::this_thread::get_id();
};

ResourceSystem_c* GetResourceSystem();

}  // namespace orm
