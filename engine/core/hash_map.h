// The engine's open-addressing hash map: a power-of-two array of entries, each
// ending with its stored key hash (0xFFFFFFFF empty, 0xFFFFFFFE deleted; key
// hashes have bit 1 cleared so they never equal either mark), triangular
// probing, 64 slots on first insertion. Before an insertion that would take the
// load (live + deleted) to two thirds the table is rebuilt: at twice the size
// when the live entries need it, at the same size when most used slots are only
// deleted marks, so maps with steady churn stay bounded.
//
// Keys: u32/i32 (Jenkins' 32-bit integer hash), u64 (the same of low XOR high)
// and orm::String_c (FNV-1 of the bytes); string maps can be searched with a
// plain const char*. Other key types bring their own traits.
#pragma once
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/allocator.h"
#include "engine/core/array.h"
#include "engine/core/fnv.h"
#include "engine/core/string.h"
#include "engine/core/types.h"

namespace orm {

constexpr u32 kHashMapEmpty = 0xFFFFFFFFu;
constexpr u32 kHashMapDeleted = 0xFFFFFFFEu;
constexpr i32 kHashMapInitialCapacity = 64;

// Robert Jenkins' six-step 32-bit integer mix.
constexpr u32 JenkinsHash32(u32 a) {
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a;
}

template <typename K>
struct HashMapKeyTraits;

template <>
struct HashMapKeyTraits<u32> {
    static u32 Hash(u32 key) { return JenkinsHash32(key) & ~2u; }
    static bool Equal(u32 a, u32 b) { return a == b; }
};

template <>
struct HashMapKeyTraits<i32> {
    static u32 Hash(i32 key) { return JenkinsHash32(static_cast<u32>(key)) & ~2u; }
    static bool Equal(i32 a, i32 b) { return a == b; }
};

// A 64-bit key hashes as the 32-bit key (low XOR high).
template <>
struct HashMapKeyTraits<u64> {
    static u32 Hash(u64 key) { return JenkinsHash32(static_cast<u32>(key) ^ static_cast<u32>(key >> 32)) & ~2u; }
    static bool Equal(u64 a, u64 b) { return a == b; }
};

template <>
struct HashMapKeyTraits<String_c> {
    static u32 Hash(const String_c& key) { return Fnv1Hash(key.CStr(), key.Length()) & ~2u; }
    static u32 Hash(const char* key) { return Fnv1HashString(key) & ~2u; }
    static bool Equal(const String_c& a, const String_c& b) { return a == b; }
    static bool Equal(const String_c& a, const char* b) { return a == b; }
};

// 32-bit keys that outside input chooses (hashes of names read from a file):
// with the fixed hash above, names can be picked so that their keys all crowd
// one slot, and a map of n such keys costs n^2 probes. These traits place
// slots by a multiply-add-shift hash of the key whose two factors are drawn
// once per process, so no key set chosen in advance crowds a slot more than
// chance does. Iteration order differs between runs: only maps whose order
// nobody reads take these traits.
struct HashMapSeededKeyTraits {
    static u32 Hash(u32 key) {
        static const u64* const seeds = DrawHashMapSeeds();
        return static_cast<u32>((seeds[0] * key + seeds[1]) >> 32) & ~2u;
    }
    static bool Equal(u32 a, u32 b) { return a == b; }

private:
    static const u64* DrawHashMapSeeds();
};

template <typename K, typename V, typename Traits = HashMapKeyTraits<K>>
class HashMap {
public:
    // One slot. Key and value exist only while the slot is live.
    struct Entry {
        alignas(K) unsigned char keyStorage[sizeof(K)];
        alignas(V) unsigned char valueStorage[sizeof(V)];
        u32 hash;

        bool IsLive() const { return hash < kHashMapDeleted; }
        K& Key() { return *std::launder(reinterpret_cast<K*>(keyStorage)); }
        const K& Key() const { return *std::launder(reinterpret_cast<const K*>(keyStorage)); }
        V& Value() { return *std::launder(reinterpret_cast<V*>(valueStorage)); }
        const V& Value() const { return *std::launder(reinterpret_cast<const V*>(valueStorage)); }
    };

    struct InsertResult {
        Entry* entry;
        bool inserted;
    };

    template <typename E>
    class Iterator {
    public:
        Iterator(E* p, E* end) : m_p(p), m_end(end) { Skip(); }
        E& operator*() const { return *m_p; }
        E* operator->() const { return m_p; }
        Iterator& operator++() {
            ++m_p;
            Skip();
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_p == o.m_p; }
        bool operator!=(const Iterator& o) const { return m_p != o.m_p; }

    private:
        void Skip() {
            while (m_p != m_end && !m_p->IsLive()) ++m_p;
        }
        E* m_p;
        E* m_end;
    };

    HashMap() = default;
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    HashMap(HashMap&& other) noexcept
        : m_entries(other.m_entries), m_live(other.m_live), m_capacity(other.m_capacity), m_used(other.m_used) {
        other.m_entries = nullptr;
        other.m_live = other.m_capacity = other.m_used = 0;
    }
    HashMap& operator=(HashMap&& other) noexcept {
        if (this != &other) {
            Free();
            std::swap(m_entries, other.m_entries);
            std::swap(m_live, other.m_live);
            std::swap(m_capacity, other.m_capacity);
            std::swap(m_used, other.m_used);
        }
        return *this;
    }
    ~HashMap() { Free(); }

    i32 Size() const { return m_live; }
    bool IsEmpty() const { return m_live == 0; }
    i32 Capacity() const { return m_capacity; }
    // Live plus deleted slots.
    i32 UsedCount() const { return m_used; }

    Iterator<Entry> begin() { return {m_entries, m_entries + m_capacity}; }
    Iterator<Entry> end() { return {m_entries + m_capacity, m_entries + m_capacity}; }
    Iterator<const Entry> begin() const { return {m_entries, m_entries + m_capacity}; }
    Iterator<const Entry> end() const { return {m_entries + m_capacity, m_entries + m_capacity}; }

    template <typename L>
    Entry* FindEntry(const L& key) {
        if (!m_capacity) return nullptr;
        const u32 hash = Traits::Hash(key);
        const u32 mask = static_cast<u32>(m_capacity) - 1;
        u32 slot = hash & mask;
        for (u32 n = 0; n < static_cast<u32>(m_capacity); ++n) {
            Entry& e = m_entries[slot];
            if (e.hash == kHashMapEmpty) return nullptr;
            if (e.hash == hash && Traits::Equal(e.Key(), key)) return &e;
            slot = (slot + n + 1) & mask;
        }
        return nullptr;
    }
    template <typename L>
    const Entry* FindEntry(const L& key) const {
        return const_cast<HashMap*>(this)->FindEntry(key);
    }

    template <typename L>
    V* Find(const L& key) {
        Entry* e = FindEntry(key);
        return e ? &e->Value() : nullptr;
    }
    template <typename L>
    const V* Find(const L& key) const {
        const Entry* e = FindEntry(key);
        return e ? &e->Value() : nullptr;
    }
    template <typename L>
    bool Contains(const L& key) const {
        return FindEntry(key) != nullptr;
    }

    // Inserts (key, value) unless the key is present; an existing entry is left
    // unchanged and returned with inserted = false.
    template <typename L>
    InsertResult Insert(const L& key, const V& value) {
        return InsertWith(key, [&](void* where) { ::new (where) V(value); });
    }
    template <typename L>
    InsertResult Insert(const L& key, V&& value) {
        return InsertWith(key, [&](void* where) { ::new (where) V(std::move(value)); });
    }

    // The value of key, inserted value-initialised when absent.
    template <typename L>
    V& operator[](const L& key) {
        return InsertWith(key, [](void* where) { ::new (where) V(); }).entry->Value();
    }

    // Marks the key's slot deleted; false when the key is absent.
    template <typename L>
    bool Erase(const L& key) {
        Entry* e = FindEntry(key);
        if (!e) return false;
        EraseEntry(e);
        return true;
    }
    void EraseEntry(Entry* e) {
        e->Key().~K();
        e->Value().~V();
        e->hash = kHashMapDeleted;
        --m_live;
    }

    // Destroys every entry; the storage stays, every slot empty.
    void Clear() {
        for (i32 i = 0; i < m_capacity; ++i) {
            Entry& e = m_entries[i];
            if (e.IsLive()) {
                e.Key().~K();
                e.Value().~V();
            }
            e.hash = kHashMapEmpty;
        }
        m_live = m_used = 0;
    }

    // Destroys every entry and frees the storage.
    void Free() {
        Clear();
        if (m_entries) EngineFree(m_entries);
        m_entries = nullptr;
        m_capacity = 0;
    }

private:
    template <typename L, typename MakeValue>
    InsertResult InsertWith(const L& key, MakeValue&& makeValue) {
        if (m_capacity == 0)
            Rebuild(kHashMapInitialCapacity);
        else if (6 * static_cast<i64>(m_used) >= 4 * static_cast<i64>(m_capacity))
            Rebuild(2 * (static_cast<i64>(m_live) + 1) <= m_capacity ? m_capacity : m_capacity * 2);

        const u32 hash = Traits::Hash(key);
        const u32 mask = static_cast<u32>(m_capacity) - 1;
        u32 slot = hash & mask;
        Entry* target = nullptr;
        for (u32 n = 0; n < static_cast<u32>(m_capacity); ++n) {
            Entry& e = m_entries[slot];
            if (e.hash == kHashMapEmpty) {
                if (!target) target = &e;
                break;
            }
            if (e.hash == kHashMapDeleted) {
                if (!target) target = &e;
            } else if (e.hash == hash && Traits::Equal(e.Key(), key)) {
                return {&e, false};
            }
            slot = (slot + n + 1) & mask;
        }
        // The load stays below two thirds, so a free slot always exists.
        const bool wasEmpty = target->hash == kHashMapEmpty;
        ::new (static_cast<void*>(target->keyStorage)) K(key);
        makeValue(static_cast<void*>(target->valueStorage));
        target->hash = hash;
        ++m_live;
        if (wasEmpty) ++m_used;
        return {target, true};
    }

    // New storage of the given capacity, every live entry moved into the first
    // empty slot of its probe sequence; deleted marks are dropped.
    void Rebuild(i32 capacity) {
        Entry* fresh = array_internal::AllocateElements<Entry>(capacity);
        for (i32 i = 0; i < capacity; ++i) fresh[i].hash = kHashMapEmpty;
        const u32 mask = static_cast<u32>(capacity) - 1;
        for (i32 i = 0; i < m_capacity; ++i) {
            Entry& old = m_entries[i];
            if (!old.IsLive()) continue;
            u32 slot = old.hash & mask;
            for (u32 n = 0; fresh[slot].hash != kHashMapEmpty; ++n) slot = (slot + n + 1) & mask;
            Entry& e = fresh[slot];
            ::new (static_cast<void*>(e.keyStorage)) K(std::move(old.Key()));
            ::new (static_cast<void*>(e.valueStorage)) V(std::move(old.Value()));
            e.hash = old.hash;
            old.Key().~K();
            old.Value().~V();
        }
        if (m_entries) EngineFree(m_entries);
        m_entries = fresh;
        m_capacity = capacity;
        m_used = m_live;
    }

    Entry* m_entries = nullptr;
    i32 m_live = 0;
    i32 m_capacity = 0;
    i32 m_used = 0;
};

}  // namespace orm
