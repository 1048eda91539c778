/*
 * Chooses, once per process, the default allocator and gives each thread a cached pointer to it.
 * Outside ENGINE_SYSTEM_ALLOC builds that default is a TLSF heap over an mmap-reserved pool,
 * wrapped in a locking allocator. If the pool cannot be made, the default is the runtime heap (the
 * mallocator). The Engine* functions allocate through the calling thread's allocator and free or
 * resize through OwnerOf, which sends blocks lying outside the pool to the mallocator. Every
 * accessor except IsInEngineHeap first runs EnsureDefault, so the pool exists before anything can
 * replace it.
 */
#include "engine/core/allocator.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/locking_allocator.h"
#include "engine/core/mallocator.h"
#include "engine/core/per_thread_record.h"
#include "engine/core/tlsf_heap.h"

namespace orm {
namespace {

// A null allocator here means the thread has not resolved one yet; GetThreadAllocator fills it on
// first use.
thread_local PerThreadRecord t_record;  // zero-initialised for every thread

// Read with acquire and stored with release, so a thread that sees a non-null value also sees the
// objects and pool fields written before the store.
std::atomic<Allocator_c*> g_defaultAllocator{nullptr};
// These three stay null or zero unless the TLSF pool was created, so IsInEngineHeap is false and
// OwnerOf never redirects in that case.
LockingAllocator_c* g_engineHeapAllocator = nullptr;
char* g_poolBase = nullptr;
u64 g_poolSize = 0;
// Makes CreateDefaultAllocator run exactly once even when several threads make their first
// allocation at the same moment.
pthread_once_t g_heapOnce = PTHREAD_ONCE_INIT;

#if defined(ENGINE_SYSTEM_ALLOC)
// Sanitizer builds: plain malloc so the tools see every block.
class SystemAllocator_c final : public Allocator_c {
public:
    void* Alloc(u32 size) override { return AllocAligned(size, 16); }
    void Free(void* ptr) override { std::free(ptr); }
    void* AllocAligned(u32 size, u32 alignment) override {
        // posix_memalign needs a power-of-two alignment, so 24 fails the check (24 & 23 is 16) and
        // returns null.
        if (alignment < 16) alignment = 16;
        if (alignment & (alignment - 1)) return nullptr;
        void* p = nullptr;
        return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
    }
    void* Realloc(void* ptr, u32 size, u32 alignment) override {
        if (!ptr) return AllocAligned(size, alignment);
        if (size == 0) {
            std::free(ptr);
            return nullptr;
        }
        // Alignments up to 16 can go through realloc; larger ones are copied into a new aligned
        // block.
        if (alignment <= 16) return std::realloc(ptr, size);
        void* p = AllocAligned(size, alignment);
        if (!p) return nullptr;
        // The usable size can exceed the old request, so the copy takes the smaller size: with 40
        // usable and 24 new bytes, 24 are copied.
        const size_t old = malloc_usable_size(ptr);
        std::memcpy(p, ptr, old < size ? old : size);
        std::free(ptr);
        return p;
    }
    u32 BlockSize(void* ptr) override { return static_cast<u32>(malloc_usable_size(ptr)); }
    void* GetPoolBase() override { return nullptr; }
    u64 GetTotalSize() override { return GetMallocator()->GetTotalSize(); }
    u64 GetFreeSize() override { return GetMallocator()->GetFreeSize(); }
};
#endif

void CreateDefaultAllocator() {
#if defined(ENGINE_SYSTEM_ALLOC)
    // Placement-new into static storage, so the object is never destroyed.
    alignas(SystemAllocator_c) static unsigned char storage[sizeof(SystemAllocator_c)];
    g_defaultAllocator.store(new (storage) SystemAllocator_c(), std::memory_order_release);
#else
    // The pool is reserved, not committed: pages arrive as they are touched.
    void* mem = mmap(nullptr, kEngineHeapSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    tlsf::Control* control = nullptr;
    if (mem != MAP_FAILED) control = tlsf::CreateWithPool(mem, kEngineHeapSize);
    // Either mmap or the TLSF setup failing releases the reservation and falls back to the runtime
    // heap.
    if (!control) {
        std::fputs("engine heap: could not reserve the 512 MiB pool; using the runtime heap\n", stderr);
        if (mem != MAP_FAILED) munmap(mem, kEngineHeapSize);
        g_defaultAllocator.store(GetMallocator(), std::memory_order_release);
        return;
    }
    // Both objects live in static storage: they exist before any allocator does
    // and are never destroyed (blocks are freed during static destruction too).
    alignas(TlsfHeap_c) static unsigned char heapStorage[sizeof(TlsfHeap_c)];
    alignas(LockingAllocator_c) static unsigned char lockStorage[sizeof(LockingAllocator_c)];
    auto* heap = new (heapStorage) TlsfHeap_c(control, mem, kEngineHeapSize);
    g_engineHeapAllocator = new (lockStorage) LockingAllocator_c(heap);
    g_engineHeapAllocator->EnableThreadCache(heap);
    g_poolBase = static_cast<char*>(mem);
    g_poolSize = kEngineHeapSize;
    // Stored last, after the pool fields are set.
    g_defaultAllocator.store(g_engineHeapAllocator, std::memory_order_release);
#endif
}

// Once the default is published, this fast path skips pthread_once.
inline Allocator_c* EnsureDefault() {
    Allocator_c* a = g_defaultAllocator.load(std::memory_order_acquire);
    if (a) return a;
    pthread_once(&g_heapOnce, CreateDefaultAllocator);
    return g_defaultAllocator.load(std::memory_order_acquire);
}

}  // namespace

LockingAllocator_c::~LockingAllocator_c() { delete m_heap; }

void AllocatorBuffer::Free() {
    if (data && allocator) allocator->Free(data);
    // Both fields are cleared, so a second Free does nothing.
    data = nullptr;
    allocator = nullptr;
}

PerThreadRecord& GetPerThreadRecord() { return t_record; }

Allocator_c* GetThreadAllocator() {
    Allocator_c* a = t_record.allocator;
    if (__builtin_expect(a != nullptr, 1)) return a;
    a = EnsureDefault();
    t_record.allocator = a;
    return a;
}

Allocator_c* SetThreadAllocator(Allocator_c* allocator) {
    // Resolving first means the returned previous allocator is never the unset null.
    Allocator_c* previous = GetThreadAllocator();
    t_record.allocator = allocator;
    return previous;
}

Allocator_c* GetDefaultAllocator() { return EnsureDefault(); }

void SetDefaultAllocator(Allocator_c* allocator) {
    EnsureDefault();  // the engine heap exists before anyone replaces it
    g_defaultAllocator.store(allocator, std::memory_order_release);
    // Only the calling thread's cache is updated; other threads that already cached an allocator
    // keep it.
    t_record.allocator = allocator;
}

void* GetEngineHeapBase() {
    EnsureDefault();
    return g_poolBase;
}
u64 GetEngineHeapSize() {
    EnsureDefault();
    return g_poolSize;
}
bool IsInEngineHeap(const void* ptr) {
    const char* p = static_cast<const char*>(ptr);
    // No EnsureDefault here: before the pool exists g_poolBase is null and the answer is false.
    return g_poolBase && p >= g_poolBase && p < g_poolBase + g_poolSize;
}
Allocator_c* GetEngineHeapAllocator() {
    EnsureDefault();
    return g_engineHeapAllocator;
}

}  // namespace orm

using orm::GetThreadAllocator;

void* EngineMalloc(u32 size) { return size ? GetThreadAllocator()->Alloc(size) : nullptr; }

namespace {

// The allocator that owns ptr as the calling thread sees it: its current one,
// except that a block outside the engine pool while that is the engine heap
// came from the system allocator when the pool could not give it.
inline orm::Allocator_c* OwnerOf(const void* ptr) {
    orm::Allocator_c* current = GetThreadAllocator();
#if !defined(ENGINE_SYSTEM_ALLOC)
    // With the engine heap current, a block at an address outside the pool came from the
    // mallocator fallback and must be freed there.
    if (current == orm::g_engineHeapAllocator && !orm::IsInEngineHeap(ptr)) return orm::GetMallocator();
#else
    (void)ptr;
#endif
    return current;
}

}  // namespace

void EngineFree(void* ptr) {
    if (ptr) OwnerOf(ptr)->Free(ptr);
}

void* EngineAllocBulk(u64 size, u32 alignment) {
    if (size == 0) return nullptr;
    orm::Allocator_c* current = GetThreadAllocator();
    // Sizes above the u32 range skip AllocAligned; the fallback below runs only when the engine
    // heap is current.
    void* p = size <= 0xFFFFFFFFull ? current->AllocAligned(static_cast<u32>(size), alignment) : nullptr;
#if !defined(ENGINE_SYSTEM_ALLOC)
    if (!p && current == orm::g_engineHeapAllocator) p = orm::Mallocator_c::AllocAny(size, alignment < 16 ? 16 : alignment);
#endif
    return p;
}

void* EngineAllocAligned(u32 size, u32 alignment) {
    return size ? GetThreadAllocator()->AllocAligned(size, alignment) : nullptr;
}

// The argument order is alignment first, like memalign.
void* EngineMemAlign(u32 alignment, u32 size) { return EngineAllocAligned(size, alignment); }

void* EngineReallocAligned(void* ptr, u32 size, u32 alignment) {
    if (ptr) return OwnerOf(ptr)->Realloc(ptr, size, alignment);
    // A null ptr becomes a fresh allocation from the thread's allocator; size 0 gives null.
    return size ? GetThreadAllocator()->Alloc(size) : nullptr;
}

void* EngineRealloc(void* ptr, u32 size) { return EngineReallocAligned(ptr, size, 1); }

void* EngineCalloc(u32 count, u32 size) {
    // The product is checked: a wrapped 32-bit count would hand out a short block.
    const u64 n = u64(count) * u64(size);
    // For example, 65536 × 65537 is 4295032832, which exceeds 0xFFFFFFFF, so the call returns
    // null.
    if (n == 0 || n > 0xFFFFFFFFull) return nullptr;
    void* p = GetThreadAllocator()->Alloc(static_cast<u32>(n));
    if (p) std::memset(p, 0, n);
    return p;
}

// Goes through OwnerOf, so a block from the mallocator fallback is measured by the mallocator.
u32 EngineBlockSize(void* ptr) { return OwnerOf(ptr)->BlockSize(ptr); }
