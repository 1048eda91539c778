/*
 * Keeps one program-wide map from FNV-1 hash to an owned copy of the text, created on first use
 * under a mutex and read without it once published. Intern looks the hash up under the registry's
 * critical section. An equal text is shared, while a new or differing text is copied and becomes
 * the stored one. A replaced copy is kept so earlier names stay valid. ShutdownNameRegistry
 * deletes the registry and every copy with it.
 */
#include "engine/core/hashed_name.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/core/allocator.h"
#include "engine/core/array.h"
#include "engine/core/critical_section.h"
#include "engine/core/hash_map.h"
#include "engine/core/text.h"

namespace orm {
namespace {

struct HashedNameRegistry {
    CriticalSection_c lock;
    HashMap<u32, char*> texts;
    // Texts displaced by a colliding one: names made earlier still point at them.
    Array<char*> displaced;

    ~HashedNameRegistry() {
        for (auto& e : texts) EngineFree(e.Value());
        for (char* t : displaced) EngineFree(t);
    }
};

std::atomic<HashedNameRegistry*> g_registry{nullptr};
std::mutex g_registryLifetime;  // guards creating and forgetting the registry
std::atomic<bool> g_collision{false};

HashedNameRegistry* GetRegistry() {
    HashedNameRegistry* r = g_registry.load(std::memory_order_acquire);
    if (r) return r;
    // Slow path: the relaxed reload below suffices because the mutex orders it against any other
    // creator.
    std::lock_guard<std::mutex> guard(g_registryLifetime);
    r = g_registry.load(std::memory_order_relaxed);
    if (!r) {
        r = new HashedNameRegistry();
        g_registry.store(r, std::memory_order_release);
    }
    return r;
}

}  // namespace

HashedName_c::HashedName_c(const char* text) {
    if (text) Intern(text, Fnv1HashString(text));
}

void HashedName_c::Intern(const char* text, u32 hash) {
    m_hash = hash;
    if (!text) text = "";
    HashedNameRegistry* registry = GetRegistry();
    g_collision.store(false, std::memory_order_relaxed);
    ScopedCriticalSection_c guard(registry->lock);
    // Inserting null first reserves the slot in one probe; the short-circuit below keeps strcmp
    // from ever seeing that null when the entry is new.
    auto result = registry->texts.Insert(hash, nullptr);
    char*& stored = result.entry->Value();
    if (!result.inserted && std::strcmp(stored, text) == 0) {
        m_text = stored;
        return;
    }
    if (!result.inserted) {
        char placeholder[16];
        FormatHashPlaceholder(hash, placeholder, sizeof(placeholder));
        // A stored placeholder being replaced by the real text is not reported as a collision,
        // only a different real text is.
        if (std::strcmp(stored, placeholder) != 0) g_collision.store(true, std::memory_order_relaxed);
        registry->displaced.PushBack(stored);
    }
    stored = DuplicateText(text);
    m_text = stored;
}

bool GetHashedNameCollisionFlag() { return g_collision.load(std::memory_order_relaxed); }

void ShutdownNameRegistry() {
    std::lock_guard<std::mutex> guard(g_registryLifetime);
    delete g_registry.exchange(nullptr, std::memory_order_acq_rel);
}

i32 GetNameRegistrySize() {
    HashedNameRegistry* r = g_registry.load(std::memory_order_acquire);
    if (!r) return 0;
    ScopedCriticalSection_c guard(r->lock);
    return r->texts.Size();
}

}  // namespace orm
