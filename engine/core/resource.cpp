/*
 * Keeps one shared object per type and name, counts its references, and frees it once only the
 * loaded table's reference is left. LoadResourceImpl returns the tabled object, joins another
 * thread's PendingLoad_c record for that name, or creates the resource, loads it outside the lock
 * and enters it with AddResource. A release that leaves a count of 1 parks the resource on
 * m_unused under m_lock, and Update later erases parked ones from their table and deletes them.
 * Table changes hold m_lock and the exclusive m_tablesLock; name look-ups take only the shared
 * side.
 */
#include "engine/core/resource.h"

#include <cstdio>
#include <mutex>

#include "engine/common/native_memory.h"
#include "engine/core/fnv.h"

namespace orm {
namespace {
// Numbers the names of resources added without one; fetch_add returns the old value, so the first
// is UnnamedResource::0.
std::atomic<i32> g_unnamedCounter{0};
}

ResourceSystem_c* GetResourceSystem() { return ResourceSystem_c::GetInstance(); }

// ---------------------------------------------------------------------------
// Resource_c

bool Resource_c::DestroyIfLast(i32 previous) {
    // previous is the count before the decrement, so 1 means the count is now 0.
    if (previous != 1) return false;
    Unload();
    delete this;
    return true;
}

bool Resource_c::Release() {
    // Above 2 nothing but the count changes. The step from 2 to 1 (only the
    // table's reference left) is taken under the system's lock, so that the
    // resource is parked before the collector can see it at 1 and free it.
    i32 count = m_count.load(std::memory_order_relaxed);
    // A failed compare_exchange_weak reloads count, so the loop retries until the decrement lands
    // or the count is 2 or less.
    while (count > 2) {
        if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return false;
    }
    ResourceSystem_c* system = GetResourceSystem();
    // ReleaseLocked decrements again under m_lock, where its own previous value decides whether
    // this was the step from 2 to 1.
    if (count == 2 && system && IsRegistered()) return system->ReleaseLocked(this);
    const i32 previous = m_count.fetch_sub(1, std::memory_order_acq_rel);
    if (previous == 2 && system && IsRegistered()) {
        system->MarkUnused(this);
        return false;
    }
    return DestroyIfLast(previous);
}

// ---------------------------------------------------------------------------
// ResourceSystem_c

ResourceSystem_c* ResourceSystem_c::Create() {
    ResourceSystem_c* system = new ResourceSystem_c();
    system->Register(true);
    common::NativeMemory::SetParkedReleaser([] {
        if (ResourceSystem_c* current = GetInstance()) current->ReleaseParked();
    });
    return system;
}

ResourceSystem_c::~ResourceSystem_c() { Shutdown(); }

i32 ResourceSystem_c::RegisterType(const char* name) {
    if (!name) return -1;
    std::lock_guard<CriticalSection_c> lock(m_lock);
    for (const Type* t : m_types)
        if (t->name == name) return -1;
    Type* type = new Type();
    type->name = name;
    // FindResourceByHash reads m_types under the shared side alone, so growing the array needs the
    // exclusive side too.
    std::unique_lock<std::shared_mutex> tables(m_tablesLock);
    m_types.PushBack(type);
    return m_types.Size() - 1;
}

i32 ResourceSystem_c::FindType(const char* name) {
    if (!name) return -1;
    std::lock_guard<CriticalSection_c> lock(m_lock);
    for (i32 i = 0; i < m_types.Size(); ++i)
        if (m_types[i]->name == name) return i;
    return -1;
}

i32 ResourceSystem_c::GetTypeCount() {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    return m_types.Size();
}

Resource_c* ResourceSystem_c::FindResource(i32 type, const char* name) {
    if (!name) return nullptr;
    // A look-up needs only the hash; names are interned when resources are named.
    return FindResourceByHash(type, Fnv1HashString(name));
}

Resource_c* ResourceSystem_c::FindResourceByHash(i32 type, u32 hash) {
    std::shared_lock<std::shared_mutex> tables(m_tablesLock);
    if (!ValidType(type)) return nullptr;
    Resource_c** found = m_types[type]->loaded.Find(hash);
    // The AddRef happens under the shared lock: Update erases entries under the exclusive side, so
    // a found resource cannot be freed before it gains the caller's reference.
    return found ? (*found)->AddRef() : nullptr;
}

PendingLoad_c* ResourceSystem_c::FindPendingLoad(i32 type, u32 hash) {
    PendingLoad_c** found = m_types[type]->pending.Find(hash);
    if (!found) return nullptr;
    ++(*found)->m_refs;
    return *found;
}

void ResourceSystem_c::NameResource(Resource_c* resource, const char* name) {
    if (name) {
        resource->m_name = HashedName_c(name);
    } else {
        char text[48];
        std::snprintf(text, sizeof(text), "UnnamedResource::%i", g_unnamedCounter.fetch_add(1));
        resource->m_name = HashedName_c(text);
    }
    resource->m_registered.store(true, std::memory_order_release);
}

PendingLoad_c* ResourceSystem_c::BeginLoad(Resource_c* resource, const char* name, i32 type) {
    NameResource(resource, name);
    PendingLoad_c* record = new PendingLoad_c();  // one reference, the caller's
    record->m_resource = resource->AddRef();
    ++record->m_refs;  // the pending table's
    auto inserted = m_types[type]->pending.Insert(resource->GetNameHash(), record);
    if (!inserted.inserted) {
        // Only reachable when two names share a hash: the newer record wins.
        ReleasePendingLoad(inserted.entry->Value());
        --m_pendingCount;
        inserted.entry->Value() = record;
    }
    // Worked count: create leaves 1, the AddRef above makes 2, this makes 1, owned by the record
    // alone; it is not parked, as no loaded table holds it yet.
    ReleaseLocked(resource);  // the handed-over reference
    return record;
}

void ResourceSystem_c::ReleasePendingLoad(PendingLoad_c* record) {
    // Each holder, the pending table, the loader or a waiter, drops one; the last frees the record
    // and its resource reference.
    if (--record->m_refs > 0) return;
    Resource_c* resource = record->m_resource;
    record->m_resource = nullptr;
    record->m_loaded.Close();
    delete record;
    if (resource) ReleaseLocked(resource);
}

void ResourceSystem_c::AddResource(Resource_c* resource, const char* name, i32 type) {
    if (!resource) return;
    std::lock_guard<CriticalSection_c> lock(m_lock);
    const bool renamed = name && resource->GetNameHash() != Fnv1HashString(name);
    if (!resource->IsRegistered() || renamed) NameResource(resource, name);
    if (ValidType(type)) {
        std::unique_lock<std::shared_mutex> tables(m_tablesLock);
        auto inserted = m_types[type]->loaded.Insert(resource->GetNameHash(), resource);
        // When that hash is already entered nothing is stored or counted, and the release below
        // drops the handed-over reference alone.
        if (inserted.inserted) resource->AddRef();  // the table's
    }
    ReleaseLocked(resource);
}

bool ResourceSystem_c::ReleaseLocked(Resource_c* resource) {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    // Decremented under m_lock so that Update, which holds it too, cannot free the resource
    // between this step to 1 and its parking.
    const i32 previous = resource->m_count.fetch_sub(1, std::memory_order_acq_rel);
    if (previous == 2) {
        if (resource->IsRegistered()) MarkUnusedLocked(resource);
        return false;
    }
    return resource->DestroyIfLast(previous);
}

bool ResourceSystem_c::IsLoadedObject(Resource_c* resource) {
    const i32 type = resource->GetTypeIndex();
    if (!ValidType(type)) return false;
    Resource_c** found = m_types[type]->loaded.Find(resource->GetNameHash());
    // Pointers are compared: another object with the same hash may be the one stored.
    return found && *found == resource;
}

void ResourceSystem_c::MarkUnused(Resource_c* resource) {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    MarkUnusedLocked(resource);
}

void ResourceSystem_c::MarkUnusedLocked(Resource_c* resource) {
    // Only the object the table holds: anything else could be freed while listed.
    if (!IsLoadedObject(resource)) return;
    if (resource->m_state & Resource_c::kStateUnusedListed) return;
    resource->m_state |= Resource_c::kStateUnusedListed;
    m_unused.PushBack(resource);
}

Resource_c* ResourceSystem_c::LoadResourceImpl(i32 type, const char* name, Resource_c* (*create)(void*),
                                               bool (*load)(void*, Resource_c*, const char*), void* context) {
    if (!name) return nullptr;
    const u32 hash = Fnv1HashString(name);
    if (Resource_c* found = FindResourceByHash(type, hash)) return found;

    PendingLoad_c* record = nullptr;
    bool loader = false;
    {
        std::lock_guard<CriticalSection_c> lock(m_lock);
        if (!ValidType(type)) return nullptr;
        // Again under the lock: a load may have finished (and its record been
        // purged) since the look-up above.
        if (Resource_c** found = m_types[type]->loaded.Find(hash)) return (*found)->AddRef();
        // A record found here means another thread is loading the name; this thread waits on it.
        record = FindPendingLoad(type, hash);
        if (!record) {
            Resource_c* resource = create(context);
            if (!resource) return nullptr;
            record = BeginLoad(resource, name, type);
            ++m_pendingCount;
            loader = true;
        }
    }

    Resource_c* result = nullptr;
    if (loader) {
        // Worked count on success: the record's 1 becomes 2 here; AddResource receives 3, the
        // table's reference makes 4 and its release leaves 3, for the caller, the record and the
        // table.
        result = record->m_resource->AddRef();
        if (load(context, result, name)) {
            AddResource(result->AddRef(), name, type);
        } else {
            std::lock_guard<CriticalSection_c> lock(m_lock);
            // The name is not entered, and the record leaves the pending table
            // now: the next request loads again.
            auto* entry = m_types[type]->pending.FindEntry(hash);
            // A newer record of a colliding name may have replaced this one in the table.
            if (entry && entry->Value() == record) {
                m_types[type]->pending.EraseEntry(entry);
                --m_pendingCount;
                ReleasePendingLoad(record);
            }
            Resource_c* failed = record->m_resource;
            record->m_resource = nullptr;
            // The record's reference goes 2 to 1 without parking, as no table holds it; the
            // caller's then reaches 0 and deletes the resource.
            ReleaseLocked(failed);
            ReleaseLocked(result);
            result = nullptr;
        }
        record->m_loaded.Set();
    } else {
        record->m_loaded.Wait(kWaitInfinite);
        std::lock_guard<CriticalSection_c> lock(m_lock);
        // Null after a failure, since the loader cleared m_resource before setting the event.
        if (record->m_resource) result = record->m_resource->AddRef();
    }

    std::lock_guard<CriticalSection_c> lock(m_lock);
    // On success the record, with its resource reference, stays in the pending table until Update
    // purges it.
    ReleasePendingLoad(record);
    return result;
}

void ResourceSystem_c::ReleaseParked() {
    // From other threads this does nothing; the parked resources wait for the next frame's update.
    if (std::this_thread::get_id() == m_updateThread) Update(0.0f);
}

void ResourceSystem_c::Update(f32) {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    if (m_pendingCount != 0) {
        for (Type* type : m_types) {
            for (auto& entry : type->pending) {
                PendingLoad_c* record = entry.Value();
                // refs 1 leaves only the pending table holding the record, and the set event means
                // the load is over.
                if (record->m_refs == 1 && record->m_loaded.IsSet()) {
                    type->pending.EraseEntry(&entry);
                    ReleasePendingLoad(record);
                    --m_pendingCount;
                }
            }
        }
    }

    // One walk, keeping the order of what stays; the freed resources are
    // released after the walk, since unloading one may park others.
    i32 budget = m_collectBudget;
    Array<Resource_c*> freed;
    std::unique_lock<std::shared_mutex> tables(m_tablesLock);  // no look-up may take a reference meanwhile
    const i32 count = m_unused.Size();
    i32 kept = 0;
    for (i32 i = 0; i < count; ++i) {
        Resource_c* resource = m_unused[i];
        // Once the budget is spent, the rest stay listed in order, flag set, for later frames.
        if (budget == 0) {
            m_unused[kept++] = resource;
            continue;
        }
        resource->m_state &= ~Resource_c::kStateUnusedListed;
        // Left off the list with its flag cleared; a later fall to 1 parks it again.
        if (resource->GetRefCount() != 1) continue;  // in use again
        // Erase only the very object listed, never another one of that name.
        if (!IsLoadedObject(resource)) continue;
        m_types[resource->GetTypeIndex()]->loaded.Erase(resource->GetNameHash());
        freed.PushBack(resource);
        // Only freed resources spend the budget: of 150 listed, 60 in use again and 90 free, all
        // 90 go this frame.
        --budget;
    }
    m_unused.Resize(kept);
    tables.unlock();
    // Unload runs here, after the exclusive lock is dropped, since no call out may happen while it
    // is held.
    for (Resource_c* resource : freed) ReleaseLocked(resource);
}

void ResourceSystem_c::ReleaseType(i32 type) {
    Array<PendingLoad_c*> waiting;
    {
        std::lock_guard<CriticalSection_c> lock(m_lock);
        if (!ValidType(type)) return;
        for (auto& entry : m_types[type]->pending) {
            // Each record gets a reference so it outlives a purge by Update during the wait.
            ++entry.Value()->m_refs;
            waiting.PushBack(entry.Value());
        }
    }
    // Outside the lock, so that the loaders can still register their results.
    for (PendingLoad_c* record : waiting) record->m_loaded.Wait(kWaitInfinite);

    Array<Resource_c*> resources;
    {
        std::lock_guard<CriticalSection_c> lock(m_lock);
        for (PendingLoad_c* record : waiting) ReleasePendingLoad(record);
        Type* t = m_types[type];
        for (auto& entry : t->pending) {
            ReleasePendingLoad(entry.Value());
            --m_pendingCount;
        }
        t->pending.Free();
        i32 kept = 0;
        for (i32 i = 0; i < m_unused.Size(); ++i) {
            Resource_c* resource = m_unused[i];
            // The type's parked resources leave the list, since their table is emptied below and
            // every listed entry must be tabled.
            if (resource->GetTypeIndex() == type)
                resource->m_state &= ~Resource_c::kStateUnusedListed;
            else
                m_unused[kept++] = resource;
        }
        m_unused.Resize(kept);
        for (auto& entry : t->loaded) resources.PushBack(entry.Value());
        std::unique_lock<std::shared_mutex> tables(m_tablesLock);
        // Afterwards IsLoadedObject fails for the type, so a resource released to 1 below is not
        // parked but deleted at its last outside release.
        t->loaded.Free();
    }
    // These are the table's references; a resource nobody else holds is deleted here.
    for (Resource_c* resource : resources) resource->Release();
}

void ResourceSystem_c::Shutdown() {
    for (i32 type = GetTypeCount() - 1; type >= 0; --type) ReleaseType(type);
    std::lock_guard<CriticalSection_c> lock(m_lock);
    std::unique_lock<std::shared_mutex> tables(m_tablesLock);
    for (Type* t : m_types) delete t;
    m_types.Free();
    m_unused.Free();
}

i32 ResourceSystem_c::GetPendingCount() {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    return m_pendingCount;
}

i32 ResourceSystem_c::GetUnusedCount() {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    return m_unused.Size();
}

i32 ResourceSystem_c::GetLoadedCount(i32 type) {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    return ValidType(type) ? m_types[type]->loaded.Size() : 0;
}

}  // namespace orm
