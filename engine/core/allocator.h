// The allocator interface and the engine's allocation functions. Every engine
// allocation goes to the calling thread's current allocator, which by default is
// the locking allocator around the TLSF heap (created on first use).
#pragma once
#include "engine/core/types.h"

namespace orm {

class Allocator_c {
public:
    virtual ~Allocator_c() = default;
    virtual void* Alloc(u32 size) = 0;
    virtual void Free(void* ptr) = 0;
    virtual void* AllocAligned(u32 size, u32 alignment) = 0;
    virtual void* Realloc(void* ptr, u32 size, u32 alignment) = 0;
    virtual u32 BlockSize(void* ptr) = 0;
    virtual void* GetPoolBase() = 0;
    virtual u64 GetTotalSize() = 0;
    virtual u64 GetFreeSize() = 0;
    virtual void Check() {}
};

// {data, size, allocator}: a block that remembers who must free it.
struct AllocatorBuffer {
    void* data = nullptr;
    u32 size = 0;
    Allocator_c* allocator = nullptr;
    void Free();
};

Allocator_c* GetThreadAllocator();
Allocator_c* SetThreadAllocator(Allocator_c* allocator);
Allocator_c* GetDefaultAllocator();
void SetDefaultAllocator(Allocator_c* allocator);

// The engine heap's pool: [base, base + size). Null/0 when the heap could not be
// made (allocation then goes to the runtime heap) or in system-allocator builds.
void* GetEngineHeapBase();
u64 GetEngineHeapSize();
bool IsInEngineHeap(const void* ptr);
// The locking allocator around the TLSF heap (null where there is none).
Allocator_c* GetEngineHeapAllocator();

constexpr u32 kEngineHeapSize = 0x20000000;

}  // namespace orm

void* EngineMalloc(u32 size);
void EngineFree(void* ptr);
void* EngineAllocAligned(u32 size, u32 alignment);
void* EngineMemAlign(u32 alignment, u32 size);
void* EngineReallocAligned(void* ptr, u32 size, u32 alignment);
void* EngineRealloc(void* ptr, u32 size);
void* EngineCalloc(u32 count, u32 size);
u32 EngineBlockSize(void* ptr);
// A block for bulk data from outside (a file held whole, what a gzip file
// inflates to, a picture's pixels), 0 < size: from the thread's allocator when
// it can give it, else, where that is the engine heap, from the system
// allocator, so that such data is held up to what the machine can give rather
// than what the pool has left. Null only when neither can. Freed (and resized
// or measured) with the engine functions, which tell such a block by its
// address.
void* EngineAllocBulk(u64 size, u32 alignment);
