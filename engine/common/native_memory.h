// Native memory that objects scripts own hold outside the script machine's
// own accounting: pixels of textures and render targets, tile grids, vertex
// staging, decoded sound, byte buffers. The memory is counted in one
// process-wide ledger when it is made and taken off when it goes, so that
// the script collector, which only sees the small wrappers of such objects,
// can tell when dropped wrappers hold back far more than their own size and
// collect before that memory piles up.
//
// An owner keeps a NativeCharge beside the memory it charges for and sets it
// to the bytes it holds, again whenever that changes (an object that grows as
// it is used charges its growth); the charge is released with the owner.
// Blocks below kMinBytes are not worth an atomic update each and are left out.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>

#include "engine/core/types.h"

namespace common {

class NativeMemory {
public:
    static constexpr u64 kMinBytes = 4096;

    // Bytes charged now, all owners on all threads together.
    static i64 Held() { return s_held.load(std::memory_order_relaxed); }
    // Adds (or with a negative delta takes off) charged bytes.
    static void Add(i64 delta) { s_held.fetch_add(delta, std::memory_order_relaxed); }

    // Memory whose users have all gone may still be parked for a while by
    // its owner (the resource system keeps unused resources until its next
    // update). The owner registers a function that lets such memory go at
    // once; the script collector calls ReleaseParked, on its own thread,
    // after a collection it ran because the ledger passed its limit.
    using ReleaseParkedFn = void (*)();
    static void SetParkedReleaser(ReleaseParkedFn fn) { s_releaser.store(fn, std::memory_order_release); }
    static void ReleaseParked()
    {
        if (ReleaseParkedFn fn = s_releaser.load(std::memory_order_acquire)) fn();
    }

private:
    static inline std::atomic<i64> s_held{0};
    static inline std::atomic<ReleaseParkedFn> s_releaser{nullptr};
};

// One owner's charge. Copies charge again for the copy's memory, moves hand
// the charge over.
class NativeCharge {
public:
    NativeCharge() = default;
    explicit NativeCharge(u64 bytes) { Set(bytes); }
    ~NativeCharge() { Set(0); }
    NativeCharge(const NativeCharge& other) { Set(other.m_bytes); }
    NativeCharge(NativeCharge&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
    NativeCharge& operator=(const NativeCharge& other)
    {
        if (this != &other) Set(other.m_bytes);
        return *this;
    }
    NativeCharge& operator=(NativeCharge&& other) noexcept
    {
        if (this != &other) {
            Set(0);
            m_bytes = other.m_bytes;
            other.m_bytes = 0;
        }
        return *this;
    }

    // The owner now holds bytes (0: nothing); blocks below kMinBytes count 0.
    void Set(u64 bytes)
    {
        if (bytes < NativeMemory::kMinBytes) bytes = 0;
        if (bytes == m_bytes) return;
        NativeMemory::Add(i64(bytes) - i64(m_bytes));
        m_bytes = bytes;
    }
    u64 Bytes() const { return m_bytes; }

private:
    u64 m_bytes = 0;
};

// The bytes the given vectors or strings hold: what their capacity takes.
template <class... Containers>
u64 CapacityBytes(const Containers&... containers)
{
    return (u64(0) + ... + (u64(containers.capacity()) * sizeof(typename Containers::value_type)));
}

// An allocator for the node containers of an owner (hash maps, sets): it
// adds the bytes it hands out to the owner's count and takes off those that
// come back, so the owner can charge its containers by what they really hold.
// The count must outlive the containers (declare it before them).
template <class T>
class TallyAllocator {
public:
    using value_type = T;

    explicit TallyAllocator(u64& bytes) : m_bytes(&bytes) {}
    template <class U>
    TallyAllocator(const TallyAllocator<U>& other) : m_bytes(other.m_bytes) {}

    T* allocate(std::size_t n)
    {
        T* p = std::allocator<T>().allocate(n);
        *m_bytes += n * sizeof(T);
        return p;
    }
    void deallocate(T* p, std::size_t n)
    {
        *m_bytes -= n * sizeof(T);
        std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const TallyAllocator<U>& other) const { return m_bytes == other.m_bytes; }
    template <class U>
    bool operator!=(const TallyAllocator<U>& other) const { return m_bytes != other.m_bytes; }

private:
    template <class U>
    friend class TallyAllocator;
    u64* m_bytes;
};

}  // namespace common
