/*
 * Recycles the handle blocks that weak handles share. AcquireBlock pops one from a spin-locked
 * free list or allocates a new one. ReleaseBlock drops a reference and, at zero, pushes the block
 * back, or deletes it once kMaxPooledBlocks are pooled. While pooled, a block's object field links
 * to the next free block.
 */
#include "engine/common/handle.h"

#include "engine/core/spin_lock.h"

namespace common {
namespace handle_internal {

namespace {

// The program-wide pool of free blocks. Objects with locked counts are released
// on worker and audio threads too, so the pool has a lock of its own.
struct HandleBlockPool {
    HandleBlock* head = nullptr;
    i32 count = 0;
    bool initialised = false;
    orm::SpinLock_c lock;
};

HandleBlockPool& GetHandleBlockPool() {
    static HandleBlockPool* pool = new HandleBlockPool();  // lives to the very end
    return *pool;
}

HandleBlock* NextFree(HandleBlock* block) { return static_cast<HandleBlock*>(block->object.load(std::memory_order_relaxed)); }

}  // namespace

HandleBlock* AcquireBlock(void* object) {
    HandleBlockPool& pool = GetHandleBlockPool();
    HandleBlock* block = nullptr;
    {
        orm::SpinLockGuard_c guard(pool.lock);
        pool.initialised = true;
        if (pool.head) {
            block = pool.head;
            pool.head = NextFree(block);
            --pool.count;
        }
    }
    if (!block) block = new HandleBlock;
    // The count starts at 0: the caller adds the first reference, as CreateBlock does with
    // AddBlockRef.
    block->count.store(0, std::memory_order_relaxed);
    // This overwrites the free-list link that the pool left in the object field.
    block->object.store(object, std::memory_order_release);
    return block;
}

void ReleaseBlock(HandleBlock* block) {
    // fetch_sub returns the previous count, so only the release that takes it from 1 to 0 goes on.
    // With a count of 2, it returns here.
    if (block->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    HandleBlockPool& pool = GetHandleBlockPool();
    {
        orm::SpinLockGuard_c guard(pool.lock);
        pool.initialised = true;
        if (pool.count < kMaxPooledBlocks) {
            block->object.store(pool.head, std::memory_order_relaxed);
            pool.head = block;
            ++pool.count;
            return;
        }
    }
    delete block;
}

void ClearHandleBlockPool() {
    HandleBlockPool& pool = GetHandleBlockPool();
    HandleBlock* list;
    {
        orm::SpinLockGuard_c guard(pool.lock);
        if (!pool.initialised) return;
        list = pool.head;
        pool.head = nullptr;
        pool.count = 0;
        pool.initialised = false;
    }
    // The list was detached under the lock, so the blocks are freed without holding other threads
    // back.
    while (list) {
        HandleBlock* next = NextFree(list);
        delete list;
        list = next;
    }
}

i32 GetPooledBlockCount() {
    HandleBlockPool& pool = GetHandleBlockPool();
    orm::SpinLockGuard_c guard(pool.lock);
    return pool.count;
}

}  // namespace handle_internal
}  // namespace common
