// A chained hash of objects linked through their own m_hashNext field. The
// bucket array doubles whenever it holds more objects than buckets, so chains
// stay short however many objects there are (interned strings, live threads).
#pragma once
#include "script/gmConfig.h"

template <typename T, u32 (*HashOf)(const T*)>
class gmGrowingHash {
public:
    explicit gmGrowingHash(u32 initialBuckets) : m_initial(initialBuckets) { Allocate(initialBuckets); }
    ~gmGrowingHash() { gmHeapFree(m_buckets); }
    gmGrowingHash(const gmGrowingHash&) = delete;
    gmGrowingHash& operator=(const gmGrowingHash&) = delete;

    // The chain that holds the objects of this hash.
    T* Chain(u32 hash) const { return m_buckets[hash & (m_size - 1)]; }
    u32 Count() const { return m_count; }
    u32 BucketCount() const { return m_size; }

    void Insert(T* object)
    {
        T*& head = m_buckets[HashOf(object) & (m_size - 1)];
        object->m_hashNext = head;
        head = object;
        if (++m_count > m_size) Grow();
    }
    void Remove(T* object)
    {
        for (T** link = &m_buckets[HashOf(object) & (m_size - 1)]; *link; link = &(*link)->m_hashNext) {
            if (*link == object) {
                *link = object->m_hashNext;
                object->m_hashNext = nullptr;
                --m_count;
                return;
            }
        }
    }
    // Any object, or null.
    T* First() const
    {
        for (u32 i = 0; i < m_size; ++i)
            if (m_buckets[i]) return m_buckets[i];
        return nullptr;
    }
    // Calls visit for every object in the hash.
    template <typename F>
    void ForEach(F visit) const
    {
        for (u32 i = 0; i < m_size; ++i)
            for (T* o = m_buckets[i]; o; o = o->m_hashNext) visit(o);
    }
    // Empties the hash (back to its first size), handing every object that
    // was in it to `take`.
    template <typename F>
    void Drain(F take)
    {
        T** buckets = m_buckets;
        const u32 size = m_size;
        Allocate(m_initial);
        for (u32 i = 0; i < size; ++i) {
            for (T* o = buckets[i]; o;) {
                T* next = o->m_hashNext;
                o->m_hashNext = nullptr;
                take(o);
                o = next;
            }
        }
        gmHeapFree(buckets);
    }

private:
    void Allocate(u32 size)
    {
        m_buckets = static_cast<T**>(gmHeapAlloc(sizeof(T*) * size));
        for (u32 i = 0; i < size; ++i) m_buckets[i] = nullptr;
        m_size = size;
        m_count = 0;
    }
    void Grow()
    {
        T** old = m_buckets;
        const u32 oldSize = m_size;
        const u32 count = m_count;
        Allocate(oldSize * 2);
        for (u32 i = 0; i < oldSize; ++i) {
            for (T* o = old[i]; o;) {
                T* next = o->m_hashNext;
                T*& head = m_buckets[HashOf(o) & (m_size - 1)];
                o->m_hashNext = head;
                head = o;
                o = next;
            }
        }
        m_count = count;
        gmHeapFree(old);
    }

    T** m_buckets = nullptr;
    u32 m_size = 0;
    u32 m_count = 0;
    u32 m_initial;
};
