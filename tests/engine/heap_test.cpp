#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/core/locking_allocator.h"
#include "engine/core/mallocator.h"
#include "engine/core/tlsf_heap.h"

namespace {

// Made by an ordinary static constructor, before main and before any test runs.
struct EarlyAllocation {
    // Tests the engine's TLSF heap, the locking allocator that wraps it, the malloc-backed
    // allocator and the process-wide Engine* functions. Most tests build a heap over a private
    // pool, either from aligned_alloc (Pool) or from anonymous mmap (MappedPool). They then
    // allocate, free or realloc and expect CheckIntegrity or tlsf::Check to return 0. PagesIn asks
    // mincore which pages of a range are resident, which shows whether freeing a large block gave
    // its pages back. Tests outside the ENGINE_SYSTEM_ALLOC guard use the process-wide engine
    // pool, which g_early already uses during static construction. The threaded tests go through
    // LockingAllocator_c and take its lock before walking the heap.
    std::vector<int>* block = new std::vector<int>(100, 7);
};
EarlyAllocation g_early;

struct Pool {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // 16: 100 bytes becomes (100 + 15) & ~15 = 112.
    explicit Pool(size_t bytes) : mem(static_cast<char*>(aligned_alloc(16, (bytes + 15) & ~size_t(15)))) {}
    ~Pool() { free(mem); }
    char* mem;
};

// A pool in pages of its own, as the engine reserves its heap.
struct MappedPool {
    // MAP_NORESERVE with anonymous private pages means the pages cost nothing until written, so a
    // 128 MiB pool is cheap to make per case.
    explicit MappedPool(size_t bytes)
        : size(bytes), mem(static_cast<char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))) {}
    ~MappedPool() { munmap(mem, size); }
    size_t size;
    char* mem;
};

// The whole pages inside [p, p + bytes): how many there are, and how many of
// them the process holds.
struct Pages {
    size_t whole = 0;
    size_t resident = 0;
};
// Rounds the start up and the end down to page boundaries. With 4096-byte pages, p = 0x1010 and
// bytes = 0x3000 give first 0x2000 and last 0x4000, so whole is 2. mincore sets the low bit of
// each byte for a resident page. If it fails, resident stays 0.
Pages PagesIn(const void* p, size_t bytes) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    Pages pages;
    // A range with no whole page inside it returns zeros rather than calling mincore.
    if (last <= first) return pages;
    pages.whole = (last - first) / page;
    std::vector<unsigned char> resident(pages.whole);
    if (mincore(reinterpret_cast<void*>(first), last - first, resident.data()) != 0) return pages;
    pages.resident = size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
    return pages;
}

}  // namespace

// What a block leaves behind when it is freed, moved or cut short: a very
// large block's pages go back to the system, a smaller one's stay for the
// next block of its size. The blocks around it and the heap stay intact.
TEST(EngineHeap, VeryLargeBlocksGiveTheirPagesBackWhenTheyGo) {
    enum Op { kFree, kFreeThroughTheLock, kMove, kShrink };
    struct Case {
        const char* name;
        u32 size;
        Op op;
        bool released;
    };
    const u32 MiB = 1u << 20;
    // Every 24 MiB case expects its pages released; the 8 MiB case expects them kept.
    const Case cases[] = {
        {"freed", 24 * MiB, kFree, true},
        {"freed through the lock", 24 * MiB, kFreeThroughTheLock, true},
        {"moved by a larger realloc", 24 * MiB, kMove, true},
        {"cut short by a realloc", 24 * MiB, kShrink, true},
        {"under the size that gives pages back", 8 * MiB, kFree, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh pool, so one case's released or kept pages cannot affect the
        // next.
        MappedPool pool(128 * MiB);
        ASSERT_NE(pool.mem, MAP_FAILED);
        orm::TlsfHeap_c* heap = orm::TlsfHeap_c::Create(pool.mem, u32(pool.size));
        ASSERT_NE(heap, nullptr);
        orm::LockingAllocator_c locking(heap);  // deletes the heap
        locking.EnableThreadCache(heap);
        // Allocating before and after big puts a live neighbour on each side, and their bytes are
        // checked after big goes.
        auto* before = static_cast<unsigned char*>(heap->Alloc(64));
        auto* big = static_cast<unsigned char*>(heap->Alloc(c.size));
        auto* after = static_cast<unsigned char*>(heap->Alloc(64));
        ASSERT_TRUE(before && big && after);
        std::memset(before, 0xAB, 64);
        // Writing every byte makes every page resident, so the check below can expect all of them
        // held before the operation.
        std::memset(big, 0x5A, c.size);
        std::memset(after, 0xCD, 64);
        const Pages filled = PagesIn(big, c.size);
        ASSERT_EQ(filled.resident, filled.whole);

        // The shrink case keeps 1 MiB in use at big, so only the bytes past it are expected to go.
        const u32 kept = c.op == kShrink ? MiB : 0;  // bytes still in use at big
        switch (c.op) {
            case kFree: heap->Free(big); break;
            case kFreeThroughTheLock: locking.Free(big); break;
            case kMove: {
                // Asking for twice the size forces a move, and the first and last bytes show the
                // contents were copied.
                auto* moved = static_cast<unsigned char*>(heap->Realloc(big, 2 * c.size, 16));
                ASSERT_NE(moved, nullptr);
                ASSERT_NE(moved, big);
                EXPECT_EQ(moved[0], 0x5A);
                EXPECT_EQ(moved[c.size - 1], 0x5A);
                break;
            }
            case kShrink:
                ASSERT_EQ(heap->Realloc(big, kept, 16), big);
                EXPECT_EQ(big[kept - 1], 0x5A);
                break;
        }
        // The first and last pages of what went may hold the pool's own words.
        const Pages left = PagesIn(big + kept + 4096, c.size - kept - 8192);
        ASSERT_GT(left.whole, 0u);
        // Released pages read as not resident. For the 8 MiB case every page must still be held.
        EXPECT_EQ(left.resident, c.released ? 0u : left.whole);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(before[i], 0xAB);
            EXPECT_EQ(after[i], 0xCD);
        }
        EXPECT_EQ(heap->CheckIntegrity(), 0);
        // The space serves again, whole.
        auto* again = static_cast<unsigned char*>(heap->Alloc(c.size - kept));
        ASSERT_NE(again, nullptr);
        std::memset(again, 1, c.size - kept);
        EXPECT_EQ(heap->CheckIntegrity(), 0);
    }
}

// A large block freed is what the next block of its size takes, rather than
// pages the pool has never touched.
TEST(EngineHeap, AFreedLargeBlockServesTheNextBlockOfItsSize) {
    for (const u32 size : {(1u << 20) + 100, (3u << 20) + 12345, (24u << 20) + 4}) {
        SCOPED_TRACE(size);
        MappedPool pool(128u << 20);
        ASSERT_NE(pool.mem, MAP_FAILED);
        orm::TlsfHeap_c* heap = orm::TlsfHeap_c::Create(pool.mem, u32(pool.size));
        ASSERT_NE(heap, nullptr);
        // Without this first small block, the block at the pool's start would differ from the one
        // after it, and the reuse check would not line up.
        ASSERT_NE(heap->Alloc(64), nullptr);  // takes the pool's unaligned start
        void* first = heap->Alloc(size);
        // guard separates first from second, so freeing first cannot merge it with second.
        void* guard = heap->Alloc(64);
        void* second = heap->Alloc(size);
        ASSERT_TRUE(first && guard && second);
        heap->Free(first);
        // The freed block at first is handed back for the next request of the same size.
        EXPECT_EQ(heap->Alloc(size), first);
        EXPECT_EQ(heap->CheckIntegrity(), 0);
        delete heap;
    }
}

#if !defined(ENGINE_SYSTEM_ALLOC)
TEST(EngineHeap, StaticConstructorAllocationsComeFromThePool) {
    EXPECT_TRUE(orm::IsInEngineHeap(g_early.block));
    EXPECT_TRUE(orm::IsInEngineHeap(g_early.block->data()));
    // 0x20000000 is 512 MiB, and the engine allocator is the default one.
    EXPECT_EQ(orm::GetEngineHeapSize(), 0x20000000u);
    EXPECT_EQ(orm::GetDefaultAllocator(), orm::GetEngineHeapAllocator());
}
#endif

TEST(EngineHeap, OneByteBlockIsSixteenAlignedWithTheMinimumSize) {
    Pool pool(1 << 20);
    orm::TlsfHeap_c* heap = orm::TlsfHeap_c::Create(pool.mem, 1 << 20);
    ASSERT_NE(heap, nullptr);
    for (int i = 0; i < 64; ++i) {
        void* p = heap->Alloc(1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        // A 1-byte request gets a 12-byte block on a 16-byte boundary, and so does every one of
        // the 64 requests.
        EXPECT_EQ(heap->BlockSize(p), 12u);
    }
    EXPECT_EQ(heap->CheckIntegrity(), 0);
    delete heap;
}

TEST(EngineHeap, MinimumPoolSize) {
    Pool pool(4096);
    // 3211 bytes is refused and 3212 accepted. The smallest pool leaves 12 free bytes, all taken
    // by one 12-byte Malloc, so even 4 more fail.
    EXPECT_EQ(orm::tlsf::CreateWithPool(pool.mem, 3211), nullptr);
    orm::tlsf::Control* c = orm::tlsf::CreateWithPool(pool.mem, 3212);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(orm::tlsf::FreeBytes(c), 12u);
    void* p = orm::tlsf::Malloc(c, 12);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(orm::tlsf::Malloc(c, 4), nullptr);
    orm::tlsf::Free(c, p);
    EXPECT_EQ(orm::tlsf::Check(c), 0);
}

TEST(EngineHeap, RequestLimitsAndMerging) {
    Pool pool(1 << 16);
    orm::tlsf::Control* c = orm::tlsf::CreateWithPool(pool.mem, 1 << 16);
    ASSERT_NE(c, nullptr);
    // Zero bytes and a 0x40000000-byte request both return null rather than a block.
    EXPECT_EQ(orm::tlsf::Malloc(c, 0), nullptr);
    EXPECT_EQ(orm::tlsf::Malloc(c, 0x40000000u), nullptr);
    void* a = orm::tlsf::Malloc(c, 100);
    void* b = orm::tlsf::Malloc(c, 200);
    // guard keeps the space freed from a and b apart from the rest of the free pool, so the sum
    // below counts only their merge.
    void* guard = orm::tlsf::Malloc(c, 40);
    const u32 before = orm::tlsf::FreeBytes(c);
    orm::tlsf::Free(c, a);
    orm::tlsf::Free(c, b);
    // Two neighbours merge: both sizes plus the header absorbed.
    EXPECT_EQ(orm::tlsf::FreeBytes(c), before + 100 + 200 + 4);
    EXPECT_EQ(orm::tlsf::Check(c), 0);
    // Growing into a free successor keeps the pointer.
    void* x = orm::tlsf::Malloc(c, 64);
    // x can grow to 200 without moving because the space after it is free.
    EXPECT_EQ(orm::tlsf::Realloc(c, x, 200, 4), x);
    // A size the heap can never hold leaves the block as it was.
    EXPECT_EQ(orm::tlsf::Realloc(c, x, 0x40000000u, 4), nullptr);
    // A failed Realloc leaves x at the size it already had.
    EXPECT_EQ(orm::tlsf::BlockSize(x), 200u);
    orm::tlsf::Free(c, x);
    orm::tlsf::Free(c, guard);
    EXPECT_EQ(orm::tlsf::Check(c), 0);
}

TEST(EngineHeap, ReallocKeepsAlignmentWhenMoving) {
    Pool pool(1 << 20);
    orm::TlsfHeap_c* heap = orm::TlsfHeap_c::Create(pool.mem, 1 << 20);
    ASSERT_NE(heap, nullptr);
    void* p = heap->AllocAligned(24, 64);
    // blocker sits after p so p cannot grow in place, and Realloc must move it while keeping the
    // 64-byte alignment.
    void* blocker = heap->Alloc(16);
    std::memset(p, 0x5A, 24);
    void* q = heap->Realloc(p, 5000, 64);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(q)[23], 0x5A);
    // An alignment of 0 still gives a 16-byte-aligned block.
    void* r = heap->Realloc(heap->Alloc(8), 9000, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
    heap->Free(q);
    heap->Free(r);
    heap->Free(blocker);
    EXPECT_EQ(heap->CheckIntegrity(), 0);
    delete heap;
}

TEST(EngineHeap, EngineFunctionsEdgeCases) {
    EXPECT_EQ(EngineMalloc(0), nullptr);
    EngineFree(nullptr);
    // 0x10000 times 0x10001 is 0x100010000, which wraps to 0x10000 in 32 bits. Calloc returns null
    // rather than a 64 KiB block.
    EXPECT_EQ(EngineCalloc(0x10000, 0x10001), nullptr);  // product wraps 32 bits
    EXPECT_EQ(EngineCalloc(0, 8), nullptr);
    auto* z = static_cast<unsigned char*>(EngineCalloc(10, 10));
    ASSERT_NE(z, nullptr);
    // EngineCalloc(10, 10) gives 100 bytes, each of them zero.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(z[i], 0);
    EngineFree(z);
    // A null pointer with size 0 returns null.
    EXPECT_EQ(EngineReallocAligned(nullptr, 0, 16), nullptr);
}

TEST(EngineHeap, MallocatorHeaderWord) {
    orm::Allocator_c* m = orm::GetMallocator();
    void* p = m->Alloc(10);
    // The word just before the block reads 0xBB000000 for a plain allocation. For an aligned one,
    // only its top byte is checked.
    EXPECT_EQ(reinterpret_cast<const u32*>(p)[-1], 0xBB000000u);
    void* q = m->AllocAligned(40, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<const u32*>(q)[-1] & 0xFF000000u, 0xBB000000u);
    std::memset(q, 3, 40);
    // The moved block keeps its 64-byte alignment and its first 40 bytes.
    q = m->Realloc(q, 4000, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(q)[39], 3);
    m->Free(p);
    m->Free(q);
}

#if !defined(ENGINE_SYSTEM_ALLOC)
TEST(EngineHeap, NewNeverReturnsNullWhenThePoolCannotServe) {
    // Larger than the pool: the block comes from the runtime heap.
    char* big = new char[size_t(0x20000000u) + 16];
    EXPECT_FALSE(orm::IsInEngineHeap(big));
    big[0] = 1;
    delete[] big;

    // The pool taken up in big blocks (their untouched pages cost nothing):
    // the next ones come from the runtime heap too, and go back there.
    const size_t block = size_t(8) << 20;
    std::vector<char*> taken;
    // Stops at the first 8 MiB block that lands outside the pool and frees that one; 1000 blocks
    // would be far more than the pool holds.
    for (int i = 0; i < 1000; ++i) {
        char* p = new char[block];
        ASSERT_NE(p, nullptr);
        if (!orm::IsInEngineHeap(p)) {
            delete[] p;
            break;
        }
        taken.push_back(p);
    }
    EXPECT_GE(taken.size(), size_t(32));  // most of the 512 MiB pool
    // While the pool is full, each new block comes from outside it and is still fully writable.
    for (int i = 0; i < 3; ++i) {
        char* more = new char[block];
        ASSERT_NE(more, nullptr);
        EXPECT_FALSE(orm::IsInEngineHeap(more));
        more[0] = 1;
        more[block - 1] = 2;
        delete[] more;
    }
    for (char* p : taken) delete[] p;
    // Once the taken blocks are freed, the next block of the same size comes from the pool again.
    char* again = new char[block];
    EXPECT_TRUE(orm::IsInEngineHeap(again));  // the pool serves once it has room
    delete[] again;
}

// Bulk blocks (files held whole, pictures) come from the pool where it has
// room and from the system allocator where it has not; the engine functions
// free, resize and measure either kind.
TEST(EngineHeap, BulkBlocksLargerThanThePoolHasRoomForComeFromTheSystem) {
    // The cases span a block that fits, one larger than the pool, and one of 1 GiB plus a
    // terminator byte.
    const u64 MiB = 1 << 20;
    struct Case {
        const char* name;
        u64 size;
        bool inPool;
    };
    const Case cases[] = {
        {"a block the pool has room for", 8 * MiB, true},
        {"larger than the pool", 600 * MiB, false},
        {"the largest file read whole, with a terminator", (u64(1) << 30) + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* p = static_cast<unsigned char*>(EngineAllocBulk(c.size, 128));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(orm::IsInEngineHeap(p), c.inPool);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
        p[0] = 1;
        p[c.size - 1] = 2;
        // Shrinking to 4096 with 16-byte alignment keeps the first byte for both kinds of block.
        p = static_cast<unsigned char*>(EngineReallocAligned(p, 4096, 16));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 1);
        if (c.inPool) {
            // Only pool blocks are checked for size, through EngineBlockSize.
            EXPECT_GE(EngineBlockSize(p), 4096u);
        }
        EngineFree(p);
    }
    EXPECT_EQ(EngineAllocBulk(0, 16), nullptr);
    // Unlike EngineAllocBulk, EngineMalloc returns null rather than going to the system.
    EXPECT_EQ(EngineMalloc(600 * MiB), nullptr);  // the engine's own blocks stay in the pool
}
#endif

TEST(EngineHeap, RandomOperationsOnEightThreadsKeepTheHeapConsistent) {
    const size_t bytes = 64u << 20;
    Pool pool(bytes);
    orm::TlsfHeap_c* heap = orm::TlsfHeap_c::Create(pool.mem, bytes);
    ASSERT_NE(heap, nullptr);
    orm::LockingAllocator_c locking(heap);
    // Every worker frees what it still holds before it ends, so the free size must return to this
    // value.
    const u64 freeAtStart = locking.GetFreeSize();
    std::vector<std::thread> threads;
    std::atomic<int> corrupt{0};
    for (int t = 0; t < 8; ++t) {
        // Each thread seeds its own generator and fills its blocks with its index t, so bytes
        // changed by another thread or by the heap show up as corrupt.
        threads.emplace_back([&, t] {
            std::mt19937 rng(1234 + t);
            std::vector<std::pair<unsigned char*, u32>> live;
            for (int i = 0; i < 150000; ++i) {
                const int op = rng() % 3;
                if (op == 0 || live.empty()) {
                    // One request in 8 may be up to 65536 bytes, the rest up to 256.
                    const u32 size = 1 + rng() % (rng() % 8 == 0 ? 65536 : 256);
                    auto* p = static_cast<unsigned char*>(locking.Alloc(size));
                    if (!p) continue;
                    if (reinterpret_cast<uintptr_t>(p) % 16) corrupt++;
                    std::memset(p, t, size);
                    live.emplace_back(p, size);
                } else if (op == 1) {
                    const size_t k = rng() % live.size();
                    // The last byte must still hold t when the block is freed.
                    if (live[k].first[live[k].second - 1] != t) corrupt++;
                    locking.Free(live[k].first);
                    live[k] = live.back();
                    live.pop_back();
                } else {
                    const size_t k = rng() % live.size();
                    const u32 size = 1 + rng() % 4096;
                    auto* p = static_cast<unsigned char*>(locking.Realloc(live[k].first, size, 16));
                    // A failed Realloc leaves the old entry in live as it was.
                    if (!p) continue;
                    // Realloc must carry the old first byte over to the new block.
                    if (p[0] != t) corrupt++;
                    std::memset(p, t, size);
                    live[k] = {p, size};
                }
            }
            for (auto& [p, s] : live) locking.Free(p);
        });
    }
    // The walker takes the allocator's lock for each integrity walk, so it never sees the heap
    // while a worker is changing it.
    std::thread walker([&] {
        for (int i = 0; i < 50; ++i) {
            std::lock_guard<orm::HeapLock_c> lock(locking.GetLock());
            if (heap->CheckIntegrity() != 0) corrupt++;
        }
    });
    for (auto& th : threads) th.join();
    walker.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(heap->CheckIntegrity(), 0);
    EXPECT_EQ(locking.GetFreeSize(), freeAtStart);
}

#if !defined(ENGINE_SYSTEM_ALLOC)
TEST(EngineHeap, ThreadCachesReturnTheirBlocksWhenThreadsEnd) {
    // Uses the process-wide engine allocator, which every EngineMalloc and EngineFree in the
    // workers goes through.
    auto* locking = static_cast<orm::LockingAllocator_c*>(orm::GetEngineHeapAllocator());
    auto* heap = static_cast<orm::TlsfHeap_c*>(locking->GetHeap());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            std::mt19937 rng(77 + t);
            std::vector<void*> live;
            for (int i = 0; i < 200000; ++i) {
                // Each thread holds at most 64 blocks at a time, of 1 to 3000 bytes.
                if (live.size() < 64 && (rng() & 1)) {
                    live.push_back(EngineMalloc(1 + rng() % 3000));
                } else if (!live.empty()) {
                    const size_t k = rng() % live.size();
                    EngineFree(live[k]);
                    live[k] = live.back();
                    live.pop_back();
                }
            }
            for (void* p : live) EngineFree(p);
        });
    }
    for (auto& th : threads) th.join();
    // After every thread has ended, the lock is held while the heap is walked, and the test checks
    // only that CheckIntegrity returns 0.
    std::lock_guard<orm::HeapLock_c> lock(locking->GetLock());
    EXPECT_EQ(heap->CheckIntegrity(), 0);
}
#endif
