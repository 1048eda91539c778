#include <gtest/gtest.h>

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
    std::vector<int>* block = new std::vector<int>(100, 7);
};
EarlyAllocation g_early;

struct Pool {
    explicit Pool(size_t bytes) : mem(static_cast<char*>(aligned_alloc(16, (bytes + 15) & ~size_t(15)))) {}
    ~Pool() { free(mem); }
    char* mem;
};

}  // namespace

#if !defined(ENGINE_SYSTEM_ALLOC)
TEST(EngineHeap, StaticConstructorAllocationsComeFromThePool) {
    EXPECT_TRUE(orm::IsInEngineHeap(g_early.block));
    EXPECT_TRUE(orm::IsInEngineHeap(g_early.block->data()));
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
        EXPECT_EQ(heap->BlockSize(p), 12u);
    }
    EXPECT_EQ(heap->CheckIntegrity(), 0);
    delete heap;
}

TEST(EngineHeap, MinimumPoolSize) {
    Pool pool(4096);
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
    EXPECT_EQ(orm::tlsf::Malloc(c, 0), nullptr);
    EXPECT_EQ(orm::tlsf::Malloc(c, 0x40000000u), nullptr);
    void* a = orm::tlsf::Malloc(c, 100);
    void* b = orm::tlsf::Malloc(c, 200);
    void* guard = orm::tlsf::Malloc(c, 40);
    const u32 before = orm::tlsf::FreeBytes(c);
    orm::tlsf::Free(c, a);
    orm::tlsf::Free(c, b);
    // Two neighbours merge: both sizes plus the header absorbed.
    EXPECT_EQ(orm::tlsf::FreeBytes(c), before + 100 + 200 + 4);
    EXPECT_EQ(orm::tlsf::Check(c), 0);
    // Growing into a free successor keeps the pointer.
    void* x = orm::tlsf::Malloc(c, 64);
    EXPECT_EQ(orm::tlsf::Realloc(c, x, 200, 4), x);
    // A size the heap can never hold leaves the block as it was.
    EXPECT_EQ(orm::tlsf::Realloc(c, x, 0x40000000u, 4), nullptr);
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
    void* blocker = heap->Alloc(16);
    std::memset(p, 0x5A, 24);
    void* q = heap->Realloc(p, 5000, 64);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(q)[23], 0x5A);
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
    EXPECT_EQ(EngineCalloc(0x10000, 0x10001), nullptr);  // product wraps 32 bits
    EXPECT_EQ(EngineCalloc(0, 8), nullptr);
    auto* z = static_cast<unsigned char*>(EngineCalloc(10, 10));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(z[i], 0);
    EngineFree(z);
    EXPECT_EQ(EngineReallocAligned(nullptr, 0, 16), nullptr);
}

TEST(EngineHeap, MallocatorHeaderWord) {
    orm::Allocator_c* m = orm::GetMallocator();
    void* p = m->Alloc(10);
    EXPECT_EQ(reinterpret_cast<const u32*>(p)[-1], 0xBB000000u);
    void* q = m->AllocAligned(40, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<const u32*>(q)[-1] & 0xFF000000u, 0xBB000000u);
    std::memset(q, 3, 40);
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
    for (int i = 0; i < 3; ++i) {
        char* more = new char[block];
        ASSERT_NE(more, nullptr);
        EXPECT_FALSE(orm::IsInEngineHeap(more));
        more[0] = 1;
        more[block - 1] = 2;
        delete[] more;
    }
    for (char* p : taken) delete[] p;
    char* again = new char[block];
    EXPECT_TRUE(orm::IsInEngineHeap(again));  // the pool serves once it has room
    delete[] again;
}
#endif

TEST(EngineHeap, RandomOperationsOnEightThreadsKeepTheHeapConsistent) {
    const size_t bytes = 64u << 20;
    Pool pool(bytes);
    orm::TlsfHeap_c* heap = orm::TlsfHeap_c::Create(pool.mem, bytes);
    ASSERT_NE(heap, nullptr);
    orm::LockingAllocator_c locking(heap);
    const u64 freeAtStart = locking.GetFreeSize();
    std::vector<std::thread> threads;
    std::atomic<int> corrupt{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(1234 + t);
            std::vector<std::pair<unsigned char*, u32>> live;
            for (int i = 0; i < 150000; ++i) {
                const int op = rng() % 3;
                if (op == 0 || live.empty()) {
                    const u32 size = 1 + rng() % (rng() % 8 == 0 ? 65536 : 256);
                    auto* p = static_cast<unsigned char*>(locking.Alloc(size));
                    if (!p) continue;
                    if (reinterpret_cast<uintptr_t>(p) % 16) corrupt++;
                    std::memset(p, t, size);
                    live.emplace_back(p, size);
                } else if (op == 1) {
                    const size_t k = rng() % live.size();
                    if (live[k].first[live[k].second - 1] != t) corrupt++;
                    locking.Free(live[k].first);
                    live[k] = live.back();
                    live.pop_back();
                } else {
                    const size_t k = rng() % live.size();
                    const u32 size = 1 + rng() % 4096;
                    auto* p = static_cast<unsigned char*>(locking.Realloc(live[k].first, size, 16));
                    if (!p) continue;
                    if (p[0] != t) corrupt++;
                    std::memset(p, t, size);
                    live[k] = {p, size};
                }
            }
            for (auto& [p, s] : live) locking.Free(p);
        });
    }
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
    auto* locking = static_cast<orm::LockingAllocator_c*>(orm::GetEngineHeapAllocator());
    auto* heap = static_cast<orm::TlsfHeap_c*>(locking->GetHeap());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            std::mt19937 rng(77 + t);
            std::vector<void*> live;
            for (int i = 0; i < 200000; ++i) {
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
    std::lock_guard<orm::HeapLock_c> lock(locking->GetLock());
    EXPECT_EQ(heap->CheckIntegrity(), 0);
}
#endif
