// Serialises every pool-touching call of an owned heap behind a critical section.
#pragma once
#include "engine/core/allocator.h"
#include "engine/core/critical_section.h"

namespace orm {

class LockingAllocator_c final : public Allocator_c {
public:
    explicit LockingAllocator_c(Allocator_c* heap) : m_heap(heap) {}
    ~LockingAllocator_c() override;

    void* Alloc(u32 size) override {
        ScopedCriticalSection_c lock(m_cs);
        return m_heap->Alloc(size);
    }
    void Free(void* ptr) override {
        ScopedCriticalSection_c lock(m_cs);
        m_heap->Free(ptr);
    }
    void* AllocAligned(u32 size, u32 alignment) override {
        ScopedCriticalSection_c lock(m_cs);
        return m_heap->AllocAligned(size, alignment);
    }
    void* Realloc(void* ptr, u32 size, u32 alignment) override {
        ScopedCriticalSection_c lock(m_cs);
        return m_heap->Realloc(ptr, size, alignment);
    }
    u32 BlockSize(void* ptr) override {
        ScopedCriticalSection_c lock(m_cs);
        return m_heap->BlockSize(ptr);
    }
    void* GetPoolBase() override { return m_heap->GetPoolBase(); }
    u64 GetTotalSize() override { return m_heap->GetTotalSize(); }
    u64 GetFreeSize() override { return m_heap->GetFreeSize(); }
    void Check() override {
        ScopedCriticalSection_c lock(m_cs);
        m_heap->Check();
    }

    Allocator_c* GetHeap() { return m_heap; }
    CriticalSection_c& GetLock() { return m_cs; }

private:
    CriticalSection_c m_cs;
    Allocator_c* m_heap;
};

}  // namespace orm
