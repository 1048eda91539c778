#include "engine/core/locking_allocator.h"

namespace orm {
namespace {

// Block sizes 12, 28, 44 ... 4092: the sizes plain allocations get. Each class
// keeps up to 16 KiB of blocks (at least 8, at most 255).
constexpr u32 kCacheClasses = 256;
constexpr u32 kCacheBytesPerClass = 16384;
inline u32 CacheDepth(u32 block) {
    const u32 n = kCacheBytesPerClass / block;
    return n < 8 ? 8 : (n > 255 ? 255 : n);
}
constexpr u32 kCacheMaxBlock = 12 + 16 * (kCacheClasses - 1);

struct ThreadCache {
    LockingAllocator_c* owner;
    bool dead;  // the thread is exiting: no more caching
    void* heads[kCacheClasses];
    u8 counts[kCacheClasses];
};

thread_local ThreadCache t_cache;  // zero for every new thread

struct ThreadCacheFlusher {
    ~ThreadCacheFlusher() {
        if (t_cache.owner) t_cache.owner->FlushThreadCache();
        t_cache.dead = true;
    }
};
thread_local ThreadCacheFlusher t_flusher;

inline u32 PlainBlockSize(u32 size) {
    if (size == 0 || size > kCacheMaxBlock) return 0;
    u32 adjust = (size + 3) & ~3u;
    if (adjust < 12) adjust = 12;
    return ((adjust + 4 + 15) & ~15u) - 4;
}

inline void* Pop(u32 cls) {
    void* p = t_cache.heads[cls];
    if (p) {
        t_cache.heads[cls] = *static_cast<void**>(p);
        --t_cache.counts[cls];
    }
    return p;
}

}  // namespace

void* LockingAllocator_c::Alloc(u32 size) {
    if (m_cacheHeap && t_cache.owner == this) {
        const u32 block = PlainBlockSize(size);
        if (block)
            if (void* p = Pop((block - 12) / 16)) return p;
    }
    std::lock_guard<HeapLock_c> lock(m_cs);
    return m_heap->Alloc(size);
}

void* LockingAllocator_c::AllocAligned(u32 size, u32 alignment) {
    if (alignment <= 16) return Alloc(size);
    std::lock_guard<HeapLock_c> lock(m_cs);
    return m_heap->AllocAligned(size, alignment);
}

void LockingAllocator_c::Free(void* ptr) {
    if (m_cacheHeap && ptr) {
        const u32 block = tlsf::BlockSize(ptr);
        if (block >= TlsfHeap_c::kReleaseBlockSize) {
            // A large block's pages go back to the system before the lock is
            // taken (the block is still the caller's), so other threads do
            // not wait on the system call.
            TlsfHeap_c::ReleaseLargeBlockPages(ptr);
            std::lock_guard<HeapLock_c> lock(m_cs);
            tlsf::Free(m_cacheHeap->GetControl(), ptr);
            return;
        }
        if (!t_cache.dead) {
            if (t_cache.owner == nullptr) {
                t_cache.owner = this;
                (void)&t_flusher;  // make sure the flusher exists for this thread
            }
            if (t_cache.owner == this && (reinterpret_cast<uintptr_t>(ptr) & 15) == 0 && block <= kCacheMaxBlock &&
                (block - 12) % 16 == 0) {
                const u32 cls = (block - 12) / 16;
                if (t_cache.counts[cls] < CacheDepth(block)) {
                    *static_cast<void**>(ptr) = t_cache.heads[cls];
                    t_cache.heads[cls] = ptr;
                    ++t_cache.counts[cls];
                    return;
                }
            }
        }
    }
    std::lock_guard<HeapLock_c> lock(m_cs);
    m_heap->Free(ptr);
}

void LockingAllocator_c::FlushThreadCache() {
    if (t_cache.owner != this) return;
    std::lock_guard<HeapLock_c> lock(m_cs);
    for (u32 cls = 0; cls < kCacheClasses; ++cls) {
        while (void* p = t_cache.heads[cls]) {
            t_cache.heads[cls] = *static_cast<void**>(p);
            m_heap->Free(p);
        }
        t_cache.counts[cls] = 0;
    }
}

}  // namespace orm
