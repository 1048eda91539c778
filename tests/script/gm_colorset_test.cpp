#include "script/gmMachine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The objects of one segment of the collector's list, in order.
std::vector<gmGCObjBase*> Segment(gmGCObjBase* from, gmGCObjBase* to)
{
    std::vector<gmGCObjBase*> out;
    for (gmGCObjBase* o = from; o != to; o = o->m_next) out.push_back(o);
    return out;
}
}  // namespace

TEST(gmGCColorSet, SegmentsAndPersistence)
{
    gmMachine m;
    gmGCColorSet& set = m.GetGC()->m_colorSet;
    gmGarbageCollector* gc = m.GetGC();
    const u32 base = set.CountObjects();
    gmTableObject* a = m.NewTable();
    gmTableObject* b = m.NewTable();
    EXPECT_EQ(set.CountObjects(), base + 2);
    EXPECT_TRUE(gc->IsMarked(a));
    // New objects end the black segment.
    std::vector<gmGCObjBase*> black = Segment(set.m_scan, set.m_free);
    ASSERT_GE(black.size(), 2u);
    EXPECT_EQ(black[black.size() - 2], a);
    EXPECT_EQ(black.back(), b);

    // Greying moves an object to the end of the grey segment.
    set.PushToScanList(a);
    EXPECT_EQ(Segment(set.m_start->m_next, set.m_scan), std::vector<gmGCObjBase*>{a});
    EXPECT_FALSE(set.GreyEmpty());
    // Reviving moves it back to the end of the black segment.
    set.Revive(a);
    EXPECT_TRUE(set.GreyEmpty());
    EXPECT_EQ(Segment(set.m_scan, set.m_free).back(), a);

    // Persistent objects leave the list and survive until the machine is cleared.
    gmStringObject* s = m.NewPersistentString("kept");
    EXPECT_TRUE(s->IsPersistent());
    const u32 persistent = set.CountPersistent();
    EXPECT_EQ(m.NewString("kept"), s);  // found again, stays persistent
    EXPECT_EQ(set.CountPersistent(), persistent);
    set.MakePersistent(b);
    EXPECT_EQ(set.CountPersistent(), persistent + 1);
    // The barrier does nothing while no cycle runs.
    gc->GreyIfUnmarked(a);
    EXPECT_TRUE(set.GreyEmpty());

    m.ClearAll();
    EXPECT_EQ(set.CountObjects(), 0u);
    EXPECT_EQ(set.CountPersistent(), 0u);
    EXPECT_EQ(m.StringCount(), 0u);
}

TEST(gmGCColorSet, FreeingReturnsPoolMemory)
{
    gmMachine m;
    gmGCColorSet& set = m.GetGC()->m_colorSet;
    gmTableObject* t = m.NewTable();
    t->Set(&m, gmVariable::Int(1), gmVariable::Int(2));
    const i64 objects = m.GetObjectBytesInUse();
    const i64 blocks = m.GetSmallBlocks().BytesInUse();
    // What the collector does with garbage: unlink, then Destruct.
    t->m_prev->m_next = t->m_next;
    t->m_next->m_prev = t->m_prev;
    if (set.m_scan == t) set.m_scan = t->m_next;
    if (set.m_free == t) set.m_free = t->m_next;
    t->Destruct(&m);
    EXPECT_EQ(m.GetObjectBytesInUse(), objects - 36);
    EXPECT_EQ(m.GetSmallBlocks().BytesInUse(), blocks - 256);  // four nodes in the 256-byte class
    gmTableObject* again = m.NewTable();
    EXPECT_EQ(again, t);  // the pool hands the same element out again
}

TEST(gmGCColorSet, TraceGreysUnmarkedReferences)
{
    gmMachine m;
    gmGarbageCollector* gc = m.GetGC();
    gmTableObject* t = m.NewTable();
    gmTableObject* inner = m.NewTable();
    gmStringObject* key = m.NewString("k");
    t->Set(&m, gmVariable::String(key), gmVariable::Table(inner));
    t->Set(&m, gmVariable::Int(1), gmVariable::String(m.NewPersistentString("p")));
    t->Set(&m, gmVariable::Int(2), gmVariable::Int(3));
    gc->m_currentColour ^= 1;  // everything is unmarked now
    int work = 0;
    EXPECT_TRUE(t->Trace(&m, gc, 100, work));
    EXPECT_EQ(work, 5);  // key and inner table, which hold nothing: marked and done, two each; plus one
    EXPECT_TRUE(gc->IsMarked(key));
    EXPECT_TRUE(gc->IsMarked(inner));
    work = 0;
    EXPECT_TRUE(t->Trace(&m, gc, 100, work));
    EXPECT_EQ(work, 1);  // nothing left to grey

    gmFunctionObject* f = m.NewFunction(nullptr);
    std::vector<u8> code;
    const u32 op = 49;  // pushfn_c
    const gmFunctionObject* target = m.NewFunction(nullptr);
    code.insert(code.end(), reinterpret_cast<const u8*>(&op), reinterpret_cast<const u8*>(&op) + 4);
    code.insert(code.end(), reinterpret_cast<const u8*>(&target), reinterpret_cast<const u8*>(&target) + 8);
    gmFunctionInfo info;
    info.m_byteCode = code.data();
    info.m_byteCodeLength = i32(code.size());
    ASSERT_TRUE(f->Init(&m, false, info, 0));
    gc->m_currentColour ^= 1;
    work = 0;
    EXPECT_TRUE(f->Trace(&m, gc, 100, work));
    EXPECT_EQ(work, 2);
    EXPECT_TRUE(gc->IsMarked(target));
}
