#include "engine/core/resource.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace orm {
namespace {
std::atomic<i32> g_unnamedCounter{0};
}

ResourceSystem_c* GetResourceSystem() { return ResourceSystem_c::GetInstance(); }

// ---------------------------------------------------------------------------
// Resource_c

bool Resource_c::DestroyIfLast(i32 previous) {
    if (previous != 1) return false;
    Unload();
    delete this;
    return true;
}

bool Resource_c::Release() {
    i32 count = m_count.load(std::memory_order_relaxed);
    while (count > 2) {
        if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return false;
    }
    ResourceSystem_c* system = GetResourceSystem();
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
    return system;
}

ResourceSystem_c::~ResourceSystem_c() {
    Shutdown();
}

i32 ResourceSystem_c::RegisterType(const char* name) {
    if (!name) return -1;
    std::lock_guard<CriticalSection_c> lock(m_lock);
    for (const Type* t : m_types)
        if (t->name == name) return -1;
    Type* type = new Type();
    type->name = name;
    m_types.push_back(type);
    return static_cast<i32>(m_types.size()) - 1;
}

i32 ResourceSystem_c::FindType(const char* name) {
    if (!name) return -1;
    std::lock_guard<CriticalSection_c> lock(m_lock);
    for (size_t i = 0; i < m_types.size(); ++i)
        if (m_types[i]->name == name) return static_cast<i32>(i);
    return -1;
}

i32 ResourceSystem_c::GetTypeCount() {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    return static_cast<i32>(m_types.size());
}

Resource_c* ResourceSystem_c::FindResource(i32 type, const char* name) {
    if (!name) return nullptr;
    return FindResourceByHash(type, interim::Fnv1HashString(name));
}

Resource_c* ResourceSystem_c::FindResourceByHash(i32 type, u32 hash) {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    if (!ValidType(type)) return nullptr;
    auto& loaded = m_types[type]->loaded;
    auto it = loaded.find(hash);
    return it == loaded.end() ? nullptr : it->second->AddRef();
}

PendingLoad_c* ResourceSystem_c::FindPendingLoad(i32 type, u32 hash) {
    auto& pending = m_types[type]->pending;
    auto it = pending.find(hash);
    if (it == pending.end()) return nullptr;
    ++it->second->m_refs;
    return it->second;
}

void ResourceSystem_c::NameResource(Resource_c* resource, const char* name) {
    if (name) {
        resource->m_name = name;
    } else {
        char text[48];
        std::snprintf(text, sizeof(text), "UnnamedResource::%i", g_unnamedCounter.fetch_add(1));
        resource->m_name = text;
    }
    resource->m_nameHash = interim::Fnv1HashString(resource->m_name.c_str());
    resource->m_registered.store(true, std::memory_order_release);
}

PendingLoad_c* ResourceSystem_c::BeginLoad(Resource_c* resource, const char* name, i32 type) {
    NameResource(resource, name);
    PendingLoad_c* record = new PendingLoad_c();  // one reference, the caller's
    record->m_resource = resource->AddRef();
    ++record->m_refs;  // the pending table's
    auto& slot = m_types[type]->pending[resource->m_nameHash];
    if (slot) {
        ReleasePendingLoad(slot);
        --m_pendingCount;
    }
    slot = record;
    ReleaseLocked(resource);  // the handed-over reference
    return record;
}

void ResourceSystem_c::ReleasePendingLoad(PendingLoad_c* record) {
    if (--record->m_refs > 0) return;
    Resource_c* resource = record->m_resource;
    record->m_resource = nullptr;
    delete record;
    if (resource) ReleaseLocked(resource);
}

void ResourceSystem_c::AddResource(Resource_c* resource, const char* name, i32 type) {
    if (!resource) return;
    std::lock_guard<CriticalSection_c> lock(m_lock);
    const bool renamed = name ? resource->m_nameHash != interim::Fnv1HashString(name) : false;
    if (!resource->IsRegistered() || renamed) NameResource(resource, name);
    if (ValidType(type)) {
        auto& loaded = m_types[type]->loaded;
        auto inserted = loaded.emplace(resource->m_nameHash, resource);
        if (inserted.second) resource->AddRef();  // the table's
    }
    ReleaseLocked(resource);
}

bool ResourceSystem_c::ReleaseLocked(Resource_c* resource) {
    std::lock_guard<CriticalSection_c> lock(m_lock);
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
    auto& loaded = m_types[type]->loaded;
    auto it = loaded.find(resource->m_nameHash);
    return it != loaded.end() && it->second == resource;
}

void ResourceSystem_c::MarkUnused(Resource_c* resource) {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    MarkUnusedLocked(resource);
}

void ResourceSystem_c::MarkUnusedLocked(Resource_c* resource) {
    // Only the object the table holds: anything else could be freed while listed.
    if (!IsLoadedObject(resource)) return;
    if (std::find(m_unused.begin(), m_unused.end(), resource) == m_unused.end()) m_unused.push_back(resource);
}

Resource_c* ResourceSystem_c::LoadResourceImpl(i32 type, const char* name, Resource_c* (*create)(void*),
                                               bool (*load)(void*, Resource_c*, const char*), void* context) {
    if (!name) return nullptr;
    const u32 hash = interim::Fnv1HashString(name);
    if (Resource_c* found = FindResourceByHash(type, hash)) return found;

    PendingLoad_c* record = nullptr;
    bool loader = false;
    {
        std::lock_guard<CriticalSection_c> lock(m_lock);
        if (!ValidType(type)) return nullptr;
        // Again under the lock: a load may have finished since the look-up.
        auto& loaded = m_types[type]->loaded;
        auto it = loaded.find(hash);
        if (it != loaded.end()) return it->second->AddRef();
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
        result = record->m_resource->AddRef();
        if (load(context, result, name)) {
            AddResource(result->AddRef(), name, type);
        } else {
            std::lock_guard<CriticalSection_c> lock(m_lock);
            // The name is not entered: the next request loads again.
            auto& pending = m_types[type]->pending;
            auto it = pending.find(hash);
            if (it != pending.end() && it->second == record) {
                pending.erase(it);
                --m_pendingCount;
                ReleasePendingLoad(record);
            }
            Resource_c* failed = record->m_resource;
            record->m_resource = nullptr;
            ReleaseLocked(failed);
            ReleaseLocked(result);
            result = nullptr;
        }
        record->m_loaded.Set();
    } else {
        record->m_loaded.Wait(interim::kWaitInfinite);
        std::lock_guard<CriticalSection_c> lock(m_lock);
        if (record->m_resource) result = record->m_resource->AddRef();
    }

    std::lock_guard<CriticalSection_c> lock(m_lock);
    ReleasePendingLoad(record);
    return result;
}

void ResourceSystem_c::Update(f32) {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    if (m_pendingCount != 0) {
        for (Type* type : m_types) {
            for (auto it = type->pending.begin(); it != type->pending.end();) {
                PendingLoad_c* record = it->second;
                if (record->m_refs == 1 && record->m_loaded.IsSet()) {
                    it = type->pending.erase(it);
                    ReleasePendingLoad(record);
                    --m_pendingCount;
                } else {
                    ++it;
                }
            }
        }
    }

    i32 budget = m_collectBudget;
    size_t i = 0;
    while (budget > 0 && i < m_unused.size()) {
        Resource_c* resource = m_unused[i];
        const i32 count = resource->GetRefCount();
        if (count <= 0) {
            ++i;
            continue;
        }
        m_unused.erase(m_unused.begin() + static_cast<std::ptrdiff_t>(i));
        if (count != 1) continue;  // in use again
        const i32 type = resource->GetTypeIndex();
        if (!IsLoadedObject(resource)) continue;
        m_types[type]->loaded.erase(resource->m_nameHash);
        ReleaseLocked(resource);
        --budget;
    }
}

void ResourceSystem_c::ReleaseType(i32 type) {
    std::vector<PendingLoad_c*> waiting;
    {
        std::lock_guard<CriticalSection_c> lock(m_lock);
        if (!ValidType(type)) return;
        for (auto& entry : m_types[type]->pending) {
            ++entry.second->m_refs;
            waiting.push_back(entry.second);
        }
    }
    // Outside the lock, so that the loaders can still register their results.
    for (PendingLoad_c* record : waiting) record->m_loaded.Wait(interim::kWaitInfinite);

    std::vector<Resource_c*> resources;
    {
        std::lock_guard<CriticalSection_c> lock(m_lock);
        for (PendingLoad_c* record : waiting) ReleasePendingLoad(record);
        Type* t = m_types[type];
        for (auto& entry : t->pending) {
            ReleasePendingLoad(entry.second);
            --m_pendingCount;
        }
        t->pending.clear();
        m_unused.erase(std::remove_if(m_unused.begin(), m_unused.end(),
                                      [&](Resource_c* r) { return r->GetTypeIndex() == type; }),
                       m_unused.end());
        for (auto& entry : t->loaded) resources.push_back(entry.second);
        t->loaded.clear();
    }
    for (Resource_c* resource : resources) resource->Release();
}

void ResourceSystem_c::Shutdown() {
    for (i32 type = GetTypeCount() - 1; type >= 0; --type) ReleaseType(type);
    std::lock_guard<CriticalSection_c> lock(m_lock);
    for (Type* t : m_types) delete t;
    m_types.clear();
}

i32 ResourceSystem_c::GetPendingCount() {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    return m_pendingCount;
}

i32 ResourceSystem_c::GetUnusedCount() {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    return static_cast<i32>(m_unused.size());
}

i32 ResourceSystem_c::GetLoadedCount(i32 type) {
    std::lock_guard<CriticalSection_c> lock(m_lock);
    return ValidType(type) ? static_cast<i32>(m_types[type]->loaded.size()) : 0;
}

}  // namespace orm
