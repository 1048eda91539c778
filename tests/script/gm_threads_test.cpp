/*
 * Tests the machine's thread bookkeeping by inserting hand-built threads directly, without running
 * any script. The threads are looked up by id, handed fresh ids that skip live ones, visited, and
 * moved to the cache list. Ids wrap around, and `ClearAll` and `Reinitialise` reset the machine. A
 * second test covers block lists keyed by variables.
 */
#include "script/gmMachine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Builds a running thread by hand. It is put in both the id hash and the run queue for its
// priority, so `ClearAll` later finds and destroys it.
gmThread* AddLiveThread(gmMachine& m, i32 id, int priority)
{
    gmThread* t = new gmThread(&m);
    t->m_id = id;
    t->m_priority = u8(priority);
    t->m_state = GM_THREAD_RUNNING;
    m.ThreadHashInsert(t);
    m.RunQueue(priority).PushBack(t);
    return t;
}
}  // namespace

TEST(gmMachineThreads, HashIdsAndVisiting)
{
    gmMachine m;
    EXPECT_EQ(m.ThreadCount(), 0);
    EXPECT_EQ(m.FirstThread(), nullptr);
    // A fresh machine hands out 1 first.
    EXPECT_EQ(m.NewThreadId(), 1);
    gmThread* a = AddLiveThread(m, 2, 200);
    gmThread* b = AddLiveThread(m, 2 + 128, 5);  // same bucket
    gmThread* c = AddLiveThread(m, 3, 5);
    // The counter moves past 1, skips the live ids 2 and 3, and gives 4.
    EXPECT_EQ(m.NewThreadId(), 4);  // 2 and 3 are live
    EXPECT_EQ(m.FindThread(2), a);
    EXPECT_EQ(m.FindThread(130), b);
    // 258 falls in the same bucket as 2 and 130 but was never inserted, so a lookup must compare
    // whole ids.
    EXPECT_EQ(m.FindThread(258), nullptr);
    EXPECT_EQ(m.ThreadCount(), 3);

    std::vector<i32> order;
    m.VisitThreads(
        [](gmThread* t, void* ctx) {
            static_cast<std::vector<i32>*>(ctx)->push_back(t->GetId());
            return true;
        },
        &order);
    // This is the exact visiting order, so any change to the hash layout changes this expectation.
    EXPECT_EQ(order, (std::vector<i32>{130, 3, 2}));

    // The thread leaves the hash before it is unlinked from its run queue and parked on the cache
    // list.
    m.ThreadHashRemove(b);
    b->Unlink();
    EXPECT_EQ(m.FindThread(130), nullptr);
    EXPECT_EQ(m.ThreadCount(), 2);
    m.CacheList().PushFront(b);
    EXPECT_EQ(m.CachedThreadCount(), 1);
    (void)c;

    // Ids wrap past the largest int and never come out as 0.
    m.SetLastThreadId(-1);
    // After a wrap that would give 0, the id is 1; 2 and 3 are still live, so 4 follows.
    EXPECT_EQ(m.NewThreadId(), 1);
    EXPECT_EQ(m.NewThreadId(), 4);

    // ClearAll destroys live and cached threads alike.
    m.ClearAll();
    EXPECT_EQ(m.ThreadCount(), 0);
    EXPECT_TRUE(m.RunQueue(5).Empty());
    EXPECT_EQ(m.CachedThreadCount(), 0);
    EXPECT_EQ(m.m_groupCount, 1);
    EXPECT_EQ(m.m_groups[0].m_mask, 0x7FFFFFu);
    m.Reinitialise();
    EXPECT_EQ(m.NewThreadId(), 1);
}

TEST(gmMachineThreads, BlockHashKeys)
{
    gmMachine m;
    gmBlockList* one = m.GetBlockList(gmVariable::Int64(1));
    // This key differs from 1 only in its high 32 bits and must still get its own list.
    gmBlockList* high = m.GetBlockList(gmVariable::Int64(1 + (i64(1) << 32)));
    EXPECT_NE(one, high);
    EXPECT_EQ(m.GetBlockList(gmVariable::Int64(1)), one);
    gmBlockList* i1 = m.GetBlockList(gmVariable::Int(1));
    // The variable's type is part of the key, so `Int(1)` and `Int64(1)` get separate lists.
    EXPECT_NE(i1, one);
    gmTableObject* t = m.NewTable();
    gmBlockList* tl = m.GetBlockList(gmVariable::Table(t));
    EXPECT_EQ(m.FindBlockList(gmVariable::Table(t)), tl);
    // Many keys in the same buckets stay ordered and findable.
    std::vector<gmBlockList*> lists;
    for (int i = 0; i < 500; ++i) lists.push_back(m.GetBlockList(gmVariable::Int(i * 64)));
    for (int i = 0; i < 500; ++i) ASSERT_EQ(m.FindBlockList(gmVariable::Int(i * 64)), lists[size_t(i)]);
    // A newly created list starts with no records.
    EXPECT_TRUE(tl->m_records.Empty());
    m.RemoveBlockList(i1);
    EXPECT_EQ(m.FindBlockList(gmVariable::Int(1)), nullptr);
    // Removing one list leaves other keys with the same value untouched.
    EXPECT_EQ(m.FindBlockList(gmVariable::Int64(1)), one);
}
