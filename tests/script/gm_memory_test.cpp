/*
 * Tests the small-block allocator and the chunked memory chain. The allocator rounds each request
 * up to a size class (0 and 8 to 8, 9 to 16, 21 to 24, 33 to 64, up to 512) and keeps one free
 * list per class. Anything over 512 becomes a separately tracked large block recorded at its exact
 * size. Counted blocks feed BytesInUse and BytesAllocated; uncounted ones share the same lists
 * without touching those totals. gmMemChain hands out fixed-size blocks from chunks and can Rewind
 * to reuse them without allocating again.
 */
#include "script/gmMemChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

TEST(gmSmallBlockAllocator, SizeClassChoice)
{
    struct Case {
        u32 request;
        u32 recorded;
        bool large;
    };
    const Case cases[] = {{0, 8, false},   {8, 8, false},     {9, 16, false},   {21, 24, false},
                          {33, 64, false}, {512, 512, false}, {513, 513, true}, {4000, 4000, true}};
    for (const Case& c : cases) {
        gmSmallBlockAllocator sba;
        void* p = sba.Alloc(c.request);
        ASSERT_NE(p, nullptr);
        // Every block is 8-aligned, and SizeOf reads the recorded size back from the block itself.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << c.request;
        EXPECT_EQ(gmSmallBlockAllocator::SizeOf(p), c.recorded) << c.request;
        EXPECT_EQ(sba.BytesInUse(), i64(c.recorded)) << c.request;
        EXPECT_EQ(sba.LargeBlockCount(), c.large ? 1u : 0u) << c.request;
        // Writing the full request checks that the block really holds that many bytes.
        std::memset(p, 0xAB, c.request);
        sba.Free(p);
        EXPECT_EQ(sba.BytesInUse(), 0) << c.request;
        EXPECT_EQ(sba.LargeBlockCount(), 0u);
    }
}

TEST(gmSmallBlockAllocator, FreedBlocksAreReusedPerClass)
{
    gmSmallBlockAllocator sba;
    void* a = sba.Alloc(512);
    void* b = sba.Alloc(500);
    sba.Free(a);
    // a went back to the 512 list, and 300 falls in that class, so the block freed most recently
    // returns first.
    EXPECT_EQ(sba.Alloc(300), a);  // back on the 512 class, popped first
    void* big = sba.Alloc(513);
    void* big2 = sba.Alloc(1000);
    EXPECT_EQ(sba.LargeBlockCount(), 2u);
    const i64 before = sba.BytesInUse();
    sba.Free(big);
    // A large block counts its exact request, 513, and leaves the large-block tally on free.
    EXPECT_EQ(sba.BytesInUse(), before - 513);
    EXPECT_EQ(sba.LargeBlockCount(), 1u);
    sba.Free(big2);
    sba.Free(b);
    // Many blocks of every class stay distinct and writable.
    std::set<void*> seen;
    for (u32 size : {1u, 12u, 20u, 24u, 30u, 60u, 100u, 200u, 400u}) {
        for (int i = 0; i < 300; ++i) {
            void* p = sba.Alloc(size);
            std::memset(p, i & 0xFF, size);
            EXPECT_TRUE(seen.insert(p).second);
        }
    }
    // Clear releases everything, large blocks included, even though the blocks from the loop were
    // never freed.
    sba.Clear();
    EXPECT_EQ(sba.LargeBlockCount(), 0u);
}

TEST(gmSmallBlockAllocator, UncountedBlocksShareTheClassListsWithoutCounting)
{
    // Blocks whose owner accounts for them come from the same free lists as
    // counted ones and go back to them; only the counted ones count.
    gmSmallBlockAllocator sba;
    void* counted = sba.Alloc(64);
    const i64 inUse = sba.BytesInUse();
    const u64 allocated = sba.BytesAllocated();
    std::set<void*> seen{counted};
    std::vector<void*> uncounted;
    for (u32 size : {64u, 128u, 256u, 512u, 48u, 200u}) {
        for (int i = 0; i < 100; ++i) {
            void* p = sba.AllocUncounted(size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            // Uncounted blocks still carry their class size, the same value AccountedSize gives
            // for the request.
            EXPECT_EQ(gmSmallBlockAllocator::SizeOf(p), gmSmallBlockAllocator::AccountedSize(size));
            std::memset(p, i & 0xFF, size);
            EXPECT_TRUE(seen.insert(p).second);
            uncounted.push_back(p);
        }
    }
    EXPECT_EQ(sba.BytesInUse(), inUse);
    EXPECT_EQ(sba.BytesAllocated(), allocated);
    void* last = uncounted.back();  // a 256 block
    for (void* p : uncounted) sba.FreeUncounted(p);
    sba.Free(counted);
    EXPECT_EQ(sba.BytesInUse(), 0);
    // A counted block of the class takes the block freed last, and counts.
    EXPECT_EQ(sba.Alloc(250), last);
    // 250 rounds up to the 256 class, which is now counted.
    EXPECT_EQ(sba.BytesInUse(), 256);
    // And an uncounted one the counted block freed before.
    EXPECT_EQ(sba.AllocUncounted(64), counted);
    EXPECT_EQ(sba.BytesInUse(), 256);
}

TEST(gmMemChain, RewindReusesTheFirstChunk)
{
    // 16-byte blocks, four per chunk, so each chunk is 64 bytes and ten blocks need three chunks.
    gmMemChain chain(16, 4);
    void* first = chain.NextBlock();
    for (int i = 0; i < 9; ++i) chain.NextBlock();  // three chunks
    EXPECT_EQ(chain.TotalBytes(), 3u * 64u);
    // Rewind keeps every chunk and restarts at the first block.
    chain.Rewind();
    EXPECT_EQ(chain.NextBlock(), first);
    for (int i = 0; i < 9; ++i) chain.NextBlock();
    EXPECT_EQ(chain.TotalBytes(), 3u * 64u);  // no new chunk
    chain.FreeAll();
    EXPECT_EQ(chain.TotalBytes(), 0u);
}

TEST(gmMemChain, AlignedAllocAndOversizedRequests)
{
    // One-byte blocks in 2048-byte chunks. The 3000-byte request is larger than a chunk, yet must
    // still be served and aligned.
    gmMemChain chain(1, 2048);
    for (u32 size : {1u, 7u, 100u, 3000u, 5u, 2048u}) {
        void* p = chain.Alloc(size, 8);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, 0x5A, size);
    }
    // The total covers at least one chunk plus the oversized request.
    EXPECT_GE(chain.TotalBytes(), 2048u + 3000u);
}
