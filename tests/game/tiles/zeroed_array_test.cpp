// The zeroed arrays behind the tile grids: zero from calloc or from fresh
// mapped pages, writable to their last element, closed pages around a
// mapped one, and ownership that moves.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Kiln/cpp/tiles/zeroed_array.h"
#include "engine/core/types.h"

namespace {

using namespace kiln;

constexpr size_t kPaged = ZeroedBlock::kPagedBytes;

TEST(ZeroedArray, EverySizeStartsZeroAndTakesWritesToItsEnds)
{
    struct Case {
        size_t count;
        bool mapped;
    };
    const Case cases[] = {{0, false},          {1, false},          {kPaged / 4 - 1, false},
                          {kPaged / 4, true},  {kPaged / 4 + 1, true}, {3 * kPaged / 4 + 1001, true}};
    for (const Case& c : cases) {
        // Twice, so that the second block may reuse what the first gave back.
        for (int round = 0; round < 2; ++round) {
            ZeroedArray<u32> a(c.count);
            ASSERT_NE(a.get(), nullptr) << c.count;
            EXPECT_EQ(a.IsMapped(), c.mapped) << c.count;
            EXPECT_TRUE(std::all_of(a.get(), a.get() + c.count, [](u32 v) { return v == 0; })) << c.count;
            if (c.count == 0) continue;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % alignof(u32), 0u);
            a[c.count - 1] = 0xFEEDF00D;
            a[0] = 0xDEADBEEF;
            EXPECT_EQ(a[0], 0xDEADBEEFu);
            if (c.count > 1) {
                EXPECT_EQ(a[c.count - 1], 0xFEEDF00Du) << c.count;
            }
        }
    }
}

TEST(ZeroedArray, MovingHandsOverTheBlock)
{
    ZeroedArray<u8> a(kPaged + 3);
    a[kPaged + 2] = 7;
    u8* data = a.get();
    ZeroedArray<u8> b(std::move(a));
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.get(), data);
    ZeroedArray<u8> c(10);
    c = std::move(b);
    EXPECT_EQ(c.get(), data);
    EXPECT_EQ(c[kPaged + 2], 7);
}

TEST(ZeroedArrayDeathTest, AStrayIndexBesideAMappedArrayFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A whole number of pages, so the byte past the end lies in the closed page.
    const size_t bytes = kPaged + 4096;
    ZeroedArray<u8> a(bytes);
    volatile u8* p = a.get();
    EXPECT_DEATH((void)p[-1], "");
    EXPECT_DEATH((void)p[bytes], "");
}

}  // namespace
