// The C++ allocation operators go to the engine heap. They never return null:
// when the pool cannot serve a request the block comes from the runtime heap, and
// delete tells the two apart by address.
#include <cstdlib>
#include <new>

#include "engine/core/allocator.h"
#include "engine/core/mallocator.h"

#if !defined(ENGINE_SYSTEM_ALLOC)

namespace {

// Smaller requested alignments are raised to this, so every result meets the language's default
// guarantee for operator new.
constexpr std::size_t kNewAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

inline void* EngineNew(std::size_t size, std::size_t alignment) {
    // A zero-byte request becomes one byte, so the allocators are never asked for zero.
    if (size == 0) size = 1;
    if (alignment < kNewAlignment) alignment = kNewAlignment;
    void* p = nullptr;
    // The engine allocators take 32-bit sizes and alignments. Requests beyond that skip them and
    // go to AllocAny, which takes 64-bit values.
    if (size <= 0xFFFFFFFFu && alignment <= 0x80000000u)
        p = orm::GetThreadAllocator()->AllocAligned(static_cast<u32>(size), static_cast<u32>(alignment));
    // The runtime heap catches requests the thread's allocator refused. Only if this also returns
    // null do the throwing forms raise bad_alloc.
    if (!p) p = orm::Mallocator_c::AllocAny(size, alignment);
    return p;
}

inline void EngineDelete(void* ptr) {
    if (!ptr) return;
    // The checks run in order. A block inside the engine heap goes back to it. If the thread's
    // allocator is the heap itself, the mallocator, or there is no heap, the block is freed in the
    // mallocator's header format.
    orm::Allocator_c* current = orm::GetThreadAllocator();
    orm::Allocator_c* heap = orm::GetEngineHeapAllocator();
    if (orm::IsInEngineHeap(ptr))
        heap->Free(ptr);
    else if (current == heap || heap == nullptr || current == orm::GetMallocator())
        orm::Mallocator_c::FreeAny(ptr);  // a fallback block
    else
        current->Free(ptr);  // a block of an allocator the thread chose itself
}

inline void* NewOrThrow(std::size_t size, std::size_t alignment) {
    void* p = EngineNew(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// The plain forms pass alignment 0, which EngineNew raises to kNewAlignment.
void* operator new(std::size_t size) { return NewOrThrow(size, 0); }
void* operator new[](std::size_t size) { return NewOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return EngineNew(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return EngineNew(size, 0); }
void* operator new(std::size_t size, std::align_val_t al) { return NewOrThrow(size, std::size_t(al)); }
void* operator new[](std::size_t size, std::align_val_t al) { return NewOrThrow(size, std::size_t(al)); }
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return EngineNew(size, std::size_t(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return EngineNew(size, std::size_t(al));
}

// Every delete form ignores size and alignment; EngineDelete finds the owner from the address and
// the thread's allocator.
void operator delete(void* p) noexcept { EngineDelete(p); }
void operator delete[](void* p) noexcept { EngineDelete(p); }
void operator delete(void* p, std::size_t) noexcept { EngineDelete(p); }
void operator delete[](void* p, std::size_t) noexcept { EngineDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { EngineDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { EngineDelete(p); }
void operator delete(void* p, std::align_val_t) noexcept { EngineDelete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { EngineDelete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { EngineDelete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { EngineDelete(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { EngineDelete(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { EngineDelete(p); }

#endif
