// An allocator over one TLSF pool. Not thread-safe on its own: the engine puts it
// behind a LockingAllocator_c.
#pragma once
#include "engine/core/allocator.h"
#include "engine/core/tlsf.h"

namespace orm {

class TlsfHeap_c final : public Allocator_c {
public:
    // Builds the pool in `memory` and a heap object from the current allocator;
    // null when the memory is too small or too large for one pool.
    static TlsfHeap_c* Create(void* memory, u32 size);

    TlsfHeap_c(tlsf::Control* control, void* memory, u32 size)
        : m_control(control), m_memory(memory), m_size(size) {}

    void* Alloc(u32 size) override { return tlsf::Malloc16(m_control, size); }
    void Free(void* ptr) override { tlsf::Free(m_control, ptr); }
    void* AllocAligned(u32 size, u32 alignment) override {
        return alignment > 16 ? tlsf::Memalign(m_control, alignment, size) : tlsf::Malloc16(m_control, size);
    }
    // Keeps the heap's 16-byte alignment (or more when asked) when the block moves.
    void* Realloc(void* ptr, u32 size, u32 alignment) override {
        return tlsf::Realloc(m_control, ptr, size, alignment > 16 ? alignment : 16);
    }
    u32 BlockSize(void* ptr) override { return tlsf::BlockSize(ptr); }
    void* GetPoolBase() override { return m_memory; }
    u64 GetTotalSize() override { return m_size; }
    u64 GetFreeSize() override { return tlsf::FreeBytes(m_control); }

    // Number of inconsistencies in the heap's structures (0 when sound).
    int CheckIntegrity() { return tlsf::Check(m_control); }
    void Walk(tlsf::WalkFn fn, void* user) { tlsf::WalkPool(m_control, fn, user); }
    tlsf::Control* GetControl() { return m_control; }

private:
    tlsf::Control* m_control;
    void* m_memory;
    u32 m_size;
};

}  // namespace orm
