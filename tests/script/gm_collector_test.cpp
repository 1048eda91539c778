// The incremental collector: cycles, the barrier, born-black objects, full
// collections and the machine's per-frame decision with its self-tuning limits.
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"
#include "script/gmUserArray.h"
#include "tests/script/gm_table_tree.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Starts a cycle by hand and runs steps until the roots are marked.
void StartCycle(gmMachine& m)
{
    gmGarbageCollector* gc = m.GetGC();
    ASSERT_TRUE(gc->IsCycleComplete());
    gc->FinishCycle();
    ASSERT_FALSE(gc->Step());  // roots
}

// Runs steps until the cycle completes.
void FinishMarking(gmMachine& m)
{
    gmGarbageCollector* gc = m.GetGC();
    for (int i = 0; i < 1000000 && !gc->Step(); ++i) {
    }
    ASSERT_TRUE(gc->IsCycleComplete());
}

// A full cycle: flip, mark, destroy what the previous cycle found.
void Cycle(gmMachine& m)
{
    StartCycle(m);
    FinishMarking(m);
}

bool IsLive(gmMachine& m, gmGCObjBase* obj)
{
    gmGCColorSet& set = m.GetGC()->m_colorSet;
    for (gmGCObjBase* o = set.m_start->m_next; o != set.m_end; o = o->m_next)
        if (o == obj) return true;
    return false;
}

}  // namespace

TEST(gmCollector, UnreachableObjectsGoOneCycleLater)
{
    gmMachine m;
    m.SetCollectOnAllocation(false);  // the steps are driven by hand
    gmTableObject* kept = m.NewTable();
    m.GetGlobals()->SetByName(&m, "kept", gmVariable::Table(kept));
    gmTableObject* inner = m.NewTable();
    kept->Set(&m, gmVariable::Int(1), gmVariable::Table(inner));
    gmTableObject* lost = m.NewTable();
    lost->Set(&m, gmVariable::Int(1), gmVariable::String(m.NewString("only here")));

    // Everything was born black in the running (complete) cycle; the first
    // cycle finds the lost objects, the second destroys them.
    Cycle(m);
    EXPECT_TRUE(IsLive(m, lost));
    const u32 garbage = m.GetGC()->CountGarbage();
    EXPECT_EQ(garbage, 0u);
    StartCycle(m);
    EXPECT_GE(m.GetGC()->CountGarbage(), 2u);  // the lost table and its string
    FinishMarking(m);
    EXPECT_EQ(m.GetGC()->CountGarbage(), 0u);
    EXPECT_TRUE(IsLive(m, kept));
    EXPECT_TRUE(IsLive(m, inner));
    EXPECT_EQ(m.FindString("only here"), nullptr);
}

TEST(gmCollector, BornBlackDuringMarkingAndTheBarrier)
{
    gmMachine m;
    m.SetCollectOnAllocation(false);  // the steps are driven by hand
    gmTableObject* holder = m.NewTable();
    m.GetGlobals()->SetByName(&m, "holder", gmVariable::Table(holder));
    gmTableObject* white = m.NewTable();
    holder->Set(&m, gmVariable::Int(1), gmVariable::Table(white));
    gmStringObject* text = m.NewString("interned");
    holder->Set(&m, gmVariable::Int(2), gmVariable::String(text));
    Cycle(m);  // everything above is white in the next cycle

    gmGarbageCollector* gc = m.GetGC();
    gc->m_markBudget = 1;  // one object per step
    StartCycle(m);
    // Trace the globals and the holder: the holder is black, its entries grey.
    while (!gc->IsGreyEmpty() && gc->IsMarked(holder) == false) gc->Step();
    // A table made now is black even though nothing refers to it.
    gmTableObject* born = m.NewTable();
    EXPECT_TRUE(gc->IsMarked(born));
    gc->m_markBudget = 100;
    FinishMarking(m);
    EXPECT_TRUE(IsLive(m, born));
    Cycle(m);  // finds it unreachable
    EXPECT_TRUE(IsLive(m, born));
    Cycle(m);  // and destroys it
    EXPECT_FALSE(IsLive(m, born));

    // The barrier: during marking, the reference from a black table to a
    // white one is overwritten; the white one survives the cycle.
    gmTableObject* onlyRef = m.NewTable();
    holder->Set(&m, gmVariable::Int(3), gmVariable::Table(onlyRef));
    Cycle(m);  // now onlyRef and holder are white for the next cycle
    gc->m_markBudget = 1;
    StartCycle(m);
    // Let the holder get traced first is not needed: overwrite right away.
    holder->Set(&m, gmVariable::Int(3), gmVariable::Int(0));
    EXPECT_TRUE(gc->IsMarked(onlyRef));
    gc->m_markBudget = 100;
    FinishMarking(m);
    EXPECT_TRUE(IsLive(m, onlyRef));
    Cycle(m);
    Cycle(m);
    EXPECT_FALSE(IsLive(m, onlyRef));

    // An interned string found again during marking is revived.
    holder->Set(&m, gmVariable::Int(2), gmVariable::Null());  // no references to the text left
    Cycle(m);
    StartCycle(m);
    EXPECT_EQ(m.NewString("interned"), text);
    EXPECT_TRUE(gc->IsMarked(text));
    FinishMarking(m);
    EXPECT_TRUE(IsLive(m, text));
    EXPECT_NE(m.FindString("interned"), nullptr);
}

TEST(gmCollector, ThreadStacksAndBlockValuesAreRoots)
{
    gmMachine m;
    gmThread* t = m.SpawnThread(nullptr, 10);
    gmTableObject* onStack = m.NewTable();
    t->Push(gmVariable::Table(onStack));
    gmTableObject* blockedOn = m.NewTable();
    gmVariable key = gmVariable::Table(blockedOn);
    ASSERT_EQ(m.Block(t, 1, &key), -1);
    m.SetThreadState(t, GM_THREAD_BLOCKED);
    gmTableObject* lost = m.NewTable();
    for (int i = 0; i < 3; ++i) m.GetGC()->FullCollect();
    EXPECT_TRUE(IsLive(m, onStack));
    EXPECT_TRUE(IsLive(m, blockedOn));
    EXPECT_FALSE(IsLive(m, lost));
    EXPECT_TRUE(m.Signal(key, 0, 0));
    m.WakeSignalledThreads();
    EXPECT_EQ(t->GetState(), GM_THREAD_RUNNING);
    EXPECT_EQ(t->GetTop()[-1].m_table, blockedOn);  // the signalled value is the block call's result
}

TEST(gmCollector, PersistentObjectsSurviveFullCollections)
{
    gmMachine m;
    gmStringObject* p = m.NewPersistentString("always");
    gmTableObject* t = m.NewTable();
    m.MakePersistent(t);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(m.RunGarbageCollector(true));
    EXPECT_EQ(m.FindString("always"), p);
    EXPECT_TRUE(t->IsPersistent());
    EXPECT_EQ(m.m_statFullCollects, 5);
}

TEST(gmCollector, DecisionAndSelfTuningLimits)
{
    gmMachine m;
    // Idle below the soft limit: nothing happens.
    const i64 before = m.GetSystemMemUsed();
    EXPECT_FALSE(m.RunGarbageCollector(false));
    EXPECT_TRUE(m.GetGC()->IsCycleComplete());
    EXPECT_EQ(m.GetSystemMemUsed(), before);

    // A full collection with 40000 bytes live from the start limits: hard
    // becomes 1.5 times the live size, soft 90 % of that.
    gmTableObject* keep = m.NewTable();
    m.GetGlobals()->SetByName(&m, "keep", gmVariable::Table(keep));
    m.GetGC()->FullCollect();  // whatever set-up left behind
    m.AdjustKnownMemoryUsed(40000 - m.GetSystemMemUsed());
    ASSERT_EQ(m.GetSystemMemUsed(), 40000);
    EXPECT_TRUE(m.RunGarbageCollector(true));
    EXPECT_EQ(m.GetSystemMemUsed(), 40000);
    EXPECT_EQ(m.GetDesiredHardLimit(), 60000);
    EXPECT_EQ(m.GetDesiredSoftLimit(), 54000);

    // Between half the hard limit and the soft limit the soft limit drops by
    // 10 % of the hard limit, not below a quarter.
    m.SetDesiredMemoryUsage(70000, 63000);
    EXPECT_TRUE(m.RunGarbageCollector(true));
    EXPECT_EQ(m.GetDesiredHardLimit(), 70000);
    EXPECT_EQ(m.GetDesiredSoftLimit(), 55999);  // 70000 * (0.9f - 0.1f), single precision, truncated

    // Without auto-tuning the limits stay.
    m.SetAutoMemoryUsage(false);
    m.SetDesiredMemoryUsage(50000, 45000);
    EXPECT_TRUE(m.RunGarbageCollector(true));
    EXPECT_EQ(m.GetDesiredHardLimit(), 50000);

    // Usage over the hard limit forces a full collection.
    m.SetDesiredMemoryUsage(30000, 20000);
    EXPECT_TRUE(m.RunGarbageCollector(false));
    // A soft limit above the hard one is pulled down to it.
    m.SetDesiredMemoryUsage(50000, 90000);
    m.RunGarbageCollector(false);
    EXPECT_EQ(m.GetDesiredSoftLimit(), 50000);

    // Collection disabled: nothing at all.
    m.EnableGC(false);
    EXPECT_FALSE(m.RunGarbageCollector(true));
    m.EnableGC(true);
}

TEST(gmCollector, TwoCycleStartsInFewCallsWarnOnce)
{
    gmMachine m;
    m.SetAutoMemoryUsage(false);
    const i64 used = m.GetSystemMemUsed();
    m.SetDesiredMemoryUsage(used + 1000000, used - 1);  // above soft, below hard
    const i32 warnings = m.m_statWarnings;
    int calls = 0;
    while (m.m_statIncCycles < 2 && calls < 99) {
        m.RunGarbageCollector(false);
        ++calls;
    }
    ASSERT_EQ(m.m_statIncCycles, 2);
    EXPECT_EQ(m.m_statWarnings, warnings + 1);
}

TEST(gmCollector, ShortLivedTablesKeepMemoryBounded)
{
    // A million tables made over many frames, each dropped at once: the
    // per-frame steps keep usage near the limits.
    gmMachine m;
    gmTableObject* holder = m.NewTable();
    m.GetGlobals()->SetByName(&m, "holder", gmVariable::Table(holder));
    i64 peak = 0;
    for (int frame = 0; frame < 10000; ++frame) {
        for (int i = 0; i < 100; ++i) {
            gmTableObject* t = m.NewTable();
            t->Set(&m, gmVariable::Int(0), gmVariable::Int(i));
            holder->Set(&m, gmVariable::Int(i & 7), gmVariable::Table(t));
        }
        m.RunGarbageCollector(false);
        if (m.GetSystemMemUsed() > peak) peak = m.GetSystemMemUsed();
    }
    EXPECT_LT(peak, 4 * 1024 * 1024);
    EXPECT_LT(m.GetGC()->m_colorSet.CountObjects(), 100000u);
    EXPECT_GT(m.m_statIncCycles + m.m_statFullCollects, 10);
}

TEST(gmCollector, StepsAreBounded)
{
    gmMachine m;
    m.SetCollectOnAllocation(false);  // the steps are driven by hand
    MakeGlobalTableTree(m, 200, 50);
    Cycle(m);
    StartCycle(m);
    gmGarbageCollector* gc = m.GetGC();
    int steps = 0;
    while (!gc->Step()) {
        // A step stops once its work reaches the budget (a single table may
        // run over by what it holds).
        EXPECT_GT(gc->m_workLeft, -210);
        ++steps;
    }
    EXPECT_GT(steps, 100);  // 10200 objects, about 100 units each step
}

TEST(gmCollector, LargeTablesTraceOverSeveralStepsWhileTheyChange)
{
    // A table far larger than one step's budget is traced in parts while a
    // script keeps inserting (with rebuilds and moved nodes), overwriting and
    // deleting between the steps; everything it refers to at any time
    // survives, and what it dropped goes.
    gmMachine m;
    m.SetCollectOnAllocation(false);  // the steps are driven by hand
    m.GetGC()->FullCollect();
    const u32 machineObjects = m.GetGC()->m_colorSet.CountObjects();
    gmTableObject* big = m.NewTable();
    m.GetGlobals()->SetByName(&m, "big", gmVariable::Table(big));
    std::vector<gmTableObject*> shadow;  // shadow[k]: the table under key k, or null
    u32 seed = 12345;
    auto rnd = [&](u32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int k = 0; k < 3000; ++k) {
        gmTableObject* t = m.NewTable();
        big->Set(&m, gmVariable::Int(k * 16), gmVariable::Table(t));
        shadow.push_back(t);
    }
    gmGarbageCollector* gc = m.GetGC();
    gc->m_markBudget = 10;
    int partial = 0;
    for (int cycle = 0; cycle < 6; ++cycle) {
        gc->FinishCycle();
        while (!gc->Step()) {
            if (!gc->m_traceFinished) ++partial;
            for (int n = 0; n < 5; ++n) {
                const u32 k = rnd(4000);
                gmTableObject* t = rnd(4) == 0 ? nullptr : m.NewTable();
                big->Set(&m, gmVariable::Int(i32(k) * 16), t ? gmVariable::Table(t) : gmVariable());
                if (k >= shadow.size()) shadow.resize(k + 1, nullptr);
                shadow[k] = t;
            }
        }
        std::set<gmGCObjBase*> live;
        gmGCColorSet& set = gc->m_colorSet;
        for (gmGCObjBase* o = set.m_start->m_next; o != set.m_end; o = o->m_next) live.insert(o);
        for (size_t k = 0; k < shadow.size(); ++k) {
            if (!shadow[k]) continue;
            ASSERT_TRUE(live.count(shadow[k])) << "cycle " << cycle << " key " << k;
            ASSERT_EQ(big->Get(gmVariable::Int(i32(k) * 16)).m_table, shadow[k]);
        }
    }
    EXPECT_GT(partial, 100);
    // Only the live tables, the big one and the machine's own objects are left.
    u32 live = 0;
    for (gmTableObject* t : shadow) live += t ? 1 : 0;
    gc->m_markBudget = 100;
    for (int i = 0; i < 2; ++i) Cycle(m);
    EXPECT_LT(gc->m_colorSet.CountObjects(), machineObjects + live + 20);
}

TEST(gmCollector, ArrayFormTablesTraceWhileTheyGrowAndShrink)
{
    // A table of keys 0 .. n-1 in order keeps only its values: traced in
    // parts while it grows past several doublings, is overwritten and loses
    // its last entries between the steps; whatever it holds survives, and the
    // barrier keeps what was overwritten or dropped for the running cycle.
    gmMachine m;
    m.SetCollectOnAllocation(false);  // the steps are driven by hand
    gmTableObject* list = m.NewTable();
    m.GetGlobals()->SetByName(&m, "list", gmVariable::Table(list));
    std::vector<gmTableObject*> shadow;
    u32 seed = 777;
    auto rnd = [&](u32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int k = 0; k < 500; ++k) {
        shadow.push_back(m.NewTable());
        list->Set(&m, gmVariable::Int(k), gmVariable::Table(shadow.back()));
    }
    gmGarbageCollector* gc = m.GetGC();
    gc->m_markBudget = 10;
    for (int cycle = 0; cycle < 6; ++cycle) {
        std::vector<gmTableObject*> dropped;
        gc->FinishCycle();
        while (!gc->Step()) {
            for (int n = 0; n < 4; ++n) {
                const u32 r = rnd(10);
                if (r < 5) {
                    shadow.push_back(m.NewTable());
                    list->Set(&m, gmVariable::Int(i32(shadow.size() - 1)), gmVariable::Table(shadow.back()));
                } else if (r < 8 && !shadow.empty()) {
                    const u32 k = rnd(u32(shadow.size()));
                    dropped.push_back(shadow[k]);
                    shadow[k] = m.NewTable();
                    list->Set(&m, gmVariable::Int(i32(k)), gmVariable::Table(shadow[k]));
                } else if (!shadow.empty()) {
                    dropped.push_back(shadow.back());
                    shadow.pop_back();
                    list->Set(&m, gmVariable::Int(i32(shadow.size())), gmVariable());
                }
            }
        }
        ASSERT_TRUE(list->IsArrayForm());
        ASSERT_EQ(list->Count(), i32(shadow.size()));
        for (size_t k = 0; k < shadow.size(); ++k) {
            ASSERT_TRUE(IsLive(m, shadow[k])) << "cycle " << cycle << " key " << k;
            ASSERT_EQ(list->Get(gmVariable::Int(i32(k))).m_table, shadow[k]);
        }
        // Dropped during marking: marked by the barrier, so kept until the
        // next cycle finds them unreachable.
        for (gmTableObject* t : dropped) ASSERT_TRUE(gc->IsMarked(t)) << "cycle " << cycle;
    }
    EXPECT_GT(shadow.size(), 1000u);
}

TEST(gmCollector, ScriptArraysTraceInPartsWhileElementsMove)
{
    // A script array far larger than one step's budget is traced in parts.
    // Part way through, an operation moves its elements about; whatever the
    // array holds when the cycle ends was marked by that cycle (after the
    // flip none of it is garbage), and the steps stay within the budget.
    const char* const kMoves[] = {
        "arr.Reverse();",
        "arr.Shuffle();",
        "arr.Erase(0);",
        "arr.EraseByIndexReplaceWithBack(0);",
        "arr.Shift(0 - arr.Size() / 2);",
        "arr.Sort(function(a, b) { local x = -1; local y = -1; if (a) { x = a.id; } if (b) { y = b.id; } return x > y; });",
        "arr.PopBack(); arr[0] = { id = -2 };",  // stores only: the trace goes on
    };
    for (const char* move : kMoves) {
        SCOPED_TRACE(move);
        gmMachine m;
        RegisterStandardScriptLibraries(&m);
        m.SetCollectOnAllocation(false);  // the steps are driven by hand
        ASSERT_EQ(m.RunSource("global arr = array(); local i; for (i = 0; i < 2000; i += 1) { arr.PushBack({ id = i }); }",
                              nullptr, true, "arrays.gm"),
                  0);
        gmUserArrayBase* arr = gmGetUserArray(m.GetGlobals()->GetByName(&m, "arr"));
        ASSERT_NE(arr, nullptr);
        gmGarbageCollector* gc = m.GetGC();
        gc->m_markBudget = 10;
        Cycle(m);
        StartCycle(m);
        // Into the array's trace, about a third of the way.
        int inside = 0;
        while (inside < 60) {
            ASSERT_FALSE(gc->Step());
            EXPECT_GT(gc->m_workLeft, -8);  // a small table may run over by what it holds
            if (!gc->m_traceFinished && gc->m_tracing == static_cast<gmGCObjBase*>(arr->GetUserObject())) ++inside;
        }
        ASSERT_EQ(m.RunSource(move, nullptr, true, "move.gm"), 0) << m.GetLog().PrintAllAndClear(stderr);
        FinishMarking(m);
        gc->FinishCycle();
        gmGCColorSet& set = gc->m_colorSet;
        std::set<const gmGCObjBase*> garbage;
        for (const gmGCObjBase* o = set.m_free; o != set.m_white; o = o->m_next) garbage.insert(o);
        int held = 0, lost = 0;
        for (i32 i = 0; i < arr->GetSize(); ++i) {
            const gmVariable v = arr->GetAt(i);
            if (v.m_type != GM_TABLE) continue;
            ++held;
            lost += int(garbage.count(v.m_ref));
        }
        EXPECT_EQ(lost, 0);
        EXPECT_GT(held, 900);
    }
}

TEST(gmCollector, TablesThatTakeReferencesLaterKeepThem)
{
    // Tables made with plain values only are marked without being traced;
    // each way a reference can come into such a table afterwards makes it
    // traced again: a store over an int already there, a new key, a
    // reference key, a copy of a table that took one, a table emptied and
    // filled again. Every value reached that way lives through collections.
    gmMachine m;
    RegisterStandardScriptLibraries(&m);
    ASSERT_EQ(m.RunSource(R"(
global over = { 0, 1 };
global added = { 0 };
global keyed = { 0 };
global source = { 0 };
global cleared = { 5 };
global dup = null;
)", nullptr, true, "case.gm"), 0);
    m.RunGarbageCollector(true);
    ASSERT_EQ(m.RunSource(R"(
over[1] = { v = "over" };
added[1] = { v = "added" };
keyed[{ v = "keyed" }] = 1;
source[0] = { v = "dup" };
global dup = tableDuplicate(source);
source[0] = 0;
tableClear(cleared);
cleared[0] = 1;
cleared[1] = { v = "cleared" };
)", nullptr, true, "case.gm"), 0) << m.GetLog().PrintAllAndClear(stderr);
    for (int i = 0; i < 3; ++i) m.RunGarbageCollector(true);
    ASSERT_EQ(m.RunSource(R"(
local k; local v; local key = null;
foreach (k and v in keyed) { key = k; }
global seen = over[1].v + added[1].v + key.v + dup[0].v + cleared[1].v;
)", nullptr, true, "case.gm"), 0) << m.GetLog().PrintAllAndClear(stderr);
    const gmVariable seen = m.GetGlobals()->GetByName(&m, "seen");
    ASSERT_TRUE(seen.IsString());
    EXPECT_STREQ(seen.m_string->GetString(), "overaddedkeyeddupcleared");
}

TEST(gmCollector, FullCollectionFreesEverythingUnreachable)
{
    // Whatever state the cycle is in (idle, roots pending with objects made
    // or greyed since the flip, or halfway through marking), a full
    // collection leaves exactly the reachable objects.
    for (int state = 0; state < 3; ++state) {
        gmMachine m;
        m.SetCollectOnAllocation(false);  // the steps are driven by hand
        gmTableObject* holder = m.NewTable();
        m.GetGlobals()->SetByName(&m, "holder", gmVariable::Table(holder));
        gmTableObject* dropped = m.NewTable();
        holder->Set(&m, gmVariable::Int(1), gmVariable::Table(dropped));
        for (int i = 0; i < 500; ++i) holder->Set(&m, gmVariable::Int(100 + i), gmVariable::Table(m.NewTable()));
        m.GetGC()->FullCollect();  // roots pending from here
        if (state == 0) FinishMarking(m);  // idle
        if (state == 2) {
            m.GetGC()->m_markBudget = 5;
            m.GetGC()->Step();
            m.GetGC()->Step();
            m.GetGC()->m_markBudget = 100;
        }
        gmTableObject* newborn = m.NewTable();
        holder->Set(&m, gmVariable::Int(1), gmVariable::Null());  // greys the dropped table while a cycle runs
        gmTableObject* kept = m.NewTable();
        holder->Set(&m, gmVariable::Int(2), gmVariable::Table(kept));
        m.GetGC()->FullCollect();
        EXPECT_FALSE(IsLive(m, newborn)) << state;
        EXPECT_FALSE(IsLive(m, dropped)) << state;
        EXPECT_TRUE(IsLive(m, kept)) << state;
        EXPECT_TRUE(IsLive(m, holder)) << state;
        EXPECT_EQ(m.GetGC()->CountGarbage(), 0u);
        EXPECT_FALSE(m.GetGC()->IsCycleComplete());
    }
}

TEST(gmCollector, ArrayFormTracesAsItsNodeArrayWould)
{
    // A table in array form and its twin laid out as nodes (the same values
    // at the same nodes) trace in the same calls, with the same work and the
    // same objects marked, whatever the work left: small tables traced in
    // one call, large ones over several, work running out on a value, on a
    // free node or at the last node. Values are ints, empty tables (marked
    // and done at once, two units) and tables holding a table (greyed, one).
    struct Trace {
        std::vector<int> work;
        std::vector<bool> finished;
        size_t greyed = 0;
        size_t marked = 0;
    };
    auto traceAll = [](gmMachine& m, gmTableObject* t, int workLeft) {
        gmGarbageCollector* gc = m.GetGC();
        gc->FinishCycle();  // everything unmarked
        Trace r;
        for (int call = 0; call < 100000; ++call) {
            int done = 0;
            const bool finished = t->Trace(&m, gc, workLeft, done);
            r.work.push_back(done);
            r.finished.push_back(finished);
            if (finished) break;
        }
        for (gmGCObjBase* o = gc->m_colorSet.m_start->m_next; o != gc->m_colorSet.m_scan; o = o->m_next) ++r.greyed;
        for (gmGCObjBase* o = gc->m_colorSet.m_start->m_next; o != gc->m_colorSet.m_free; o = o->m_next) ++r.marked;
        return r;
    };
    auto build = [](gmMachine& m, int values, bool nodes) {
        m.SetCollectOnAllocation(false);
        gmTableObject* t = m.NewTable();
        for (int i = 0; i < values; ++i) {
            gmVariable v = gmVariable::Int(i);
            if (i % 3 != 1) {
                gmTableObject* child = m.NewTable();
                if (i % 3 == 2) child->Set(&m, gmVariable::Int(0), gmVariable::Table(m.NewTable()));
                v = gmVariable::Table(child);
            }
            t->Set(&m, gmVariable::Int(i), v);
        }
        if (nodes) {
            gmVariable key = gmVariable::String(m.NewString("out of the list"));
            t->Set(&m, key, gmVariable::Int(1));
            t->Set(&m, key, gmVariable());
        }
        return t;
    };
    for (int values : {1, 2, 5, 20, 40, 47, 100, 600, 1500}) {
        for (int workLeft : {1, 2, 3, 7, 33, 64, 100000}) {
            gmMachine a, b;
            gmTableObject* list = build(a, values, false);
            gmTableObject* twin = build(b, values, true);
            ASSERT_TRUE(list->IsArrayForm());
            ASSERT_FALSE(twin->IsArrayForm());
            ASSERT_EQ(list->NodeCount(), twin->NodeCount()) << values;
            const Trace x = traceAll(a, list, workLeft);
            const Trace y = traceAll(b, twin, workLeft);
            EXPECT_EQ(x.work, y.work) << values << " values, work left " << workLeft;
            EXPECT_EQ(x.finished, y.finished) << values << " values, work left " << workLeft;
            EXPECT_EQ(x.greyed, y.greyed) << values << " values, work left " << workLeft;
            EXPECT_EQ(x.marked, y.marked) << values << " values, work left " << workLeft;
            if (x.finished.back()) {
                EXPECT_EQ(x.marked, size_t(values - (values + 1) / 3)) << values;
                EXPECT_EQ(x.greyed, size_t(values / 3)) << values;
            }
        }
    }
}
