// An allocator over one TLSF pool. Not thread-safe on its own: the engine puts it
// behind a LockingAllocator_c.
//
// A very large block gives its pages back to the system when it is freed: the
// pool otherwise keeps every page it has touched, so a program that makes and
// drops such blocks, of changing sizes, would hold far more than it uses.
// Smaller blocks keep their pages for the next block of their size: touching
// fresh pages again costs more than filling them, which a frame that makes a
// full-screen target (8 MB) each time would pay every frame.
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

    // Blocks of this size and more give their pages back when they are freed.
    static constexpr u32 kReleaseBlockSize = 16u << 20;

    // Gives the whole pages inside a used block of kReleaseBlockSize bytes or
    // more back to the system, short of the words the pool writes when the
    // block is freed; does nothing for a smaller block. The contents are lost.
    // Needs no lock: the block is still the caller's.
    static void ReleaseLargeBlockPages(void* ptr);

    void* Alloc(u32 size) override { return tlsf::Malloc16(m_control, size); }
    void Free(void* ptr) override {
        ReleaseLargeBlockPages(ptr);
        tlsf::Free(m_control, ptr);
    }
    void* AllocAligned(u32 size, u32 alignment) override {
        return alignment > 16 ? tlsf::Memalign(m_control, alignment, size) : tlsf::Malloc16(m_control, size);
    }
    // Keeps the heap's 16-byte alignment (or more when asked) when the block
    // moves. What a large block leaves behind, moved or cut short, gives its
    // pages back.
    void* Realloc(void* ptr, u32 size, u32 alignment) override;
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
