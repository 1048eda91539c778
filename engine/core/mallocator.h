// The runtime-heap allocator: malloc with a one-word header in front of each
// result that records how far the result sits from the raw block.
#pragma once
#include "engine/core/allocator.h"

namespace orm {

class Mallocator_c final : public Allocator_c {
public:
    static constexpr u32 kHeaderTag = 0xBB000000u;

    void* Alloc(u32 size) override { return AllocAny(size, 4); }
    void Free(void* ptr) override;
    void* AllocAligned(u32 size, u32 alignment) override { return AllocAny(size, alignment); }
    void* Realloc(void* ptr, u32 size, u32 alignment) override;
    u32 BlockSize(void*) override { return 0; }
    void* GetPoolBase() override { return nullptr; }
    u64 GetTotalSize() override;
    u64 GetFreeSize() override;

    // The same block format for any size (the engine's fallback when its pool is
    // exhausted, which may be asked for more than 32 bits can hold).
    static void* AllocAny(u64 size, u64 alignment);
    static void FreeAny(void* ptr);
};

Allocator_c* GetMallocator();

}  // namespace orm
