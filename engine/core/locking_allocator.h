// Serialises every pool-touching call of an owned heap behind a critical section.
#pragma once
#include "engine/core/allocator.h"
#include "engine/core/tlsf_heap.h"
#include <atomic>
#include <mutex>

namespace orm {

// The heap's lock: held for a few dozen instructions at a time, so it spins
// briefly before sleeping in the kernel.
class HeapLock_c {
public:
    void lock() {
        for (int spins = 0; spins < 200; ++spins) {
            if (m_mutex.try_lock()) return;
            __builtin_ia32_pause();
        }
        m_mutex.lock();
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

class LockingAllocator_c final : public Allocator_c {
public:
    explicit LockingAllocator_c(Allocator_c* heap) : m_heap(heap) {}
    ~LockingAllocator_c() override;

    // Small 16-byte aligned blocks freed by a thread are kept in a cache of that
    // thread and handed out again without taking the lock. Only for the engine's
    // own TLSF heap (the heap this allocator serialises); blocks in a cache
    // count as used for the heap. Large blocks of that heap give their pages
    // back outside the lock.
    void EnableThreadCache(TlsfHeap_c* tlsfHeap) { m_cacheHeap = tlsfHeap; }
    // Returns the calling thread's cached blocks to the heap.
    void FlushThreadCache();

    void* Alloc(u32 size) override;
    void Free(void* ptr) override;
    void* AllocAligned(u32 size, u32 alignment) override;
    void* Realloc(void* ptr, u32 size, u32 alignment) override {
        std::lock_guard<HeapLock_c> lock(m_cs);
        return m_heap->Realloc(ptr, size, alignment);
    }
    u32 BlockSize(void* ptr) override {
        std::lock_guard<HeapLock_c> lock(m_cs);
        return m_heap->BlockSize(ptr);
    }
    void* GetPoolBase() override { return m_heap->GetPoolBase(); }
    u64 GetTotalSize() override { return m_heap->GetTotalSize(); }
    u64 GetFreeSize() override { return m_heap->GetFreeSize(); }
    void Check() override {
        std::lock_guard<HeapLock_c> lock(m_cs);
        m_heap->Check();
    }

    Allocator_c* GetHeap() { return m_heap; }
    HeapLock_c& GetLock() { return m_cs; }

private:
    HeapLock_c m_cs;
    Allocator_c* m_heap;
    TlsfHeap_c* m_cacheHeap = nullptr;
};

}  // namespace orm
