// Collection paced by allocation: cycles run inside long scripts, roots are
// marked only at safe points, the forced collection finishes the running
// cycle, and nothing reachable is ever freed while scripts mutate tables,
// arrays and thread stacks during the cycles.
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"
#include "script/gmUserArray.h"
#include "tests/script/gm_table_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Every collectable object reachable from the roots (globals, type tables,
// thread stacks) must be on the collector's list outside the garbage
// segment. Tables are followed through keys and values, script arrays
// through their elements; what other user objects hold is checked by the
// scripts themselves.
struct HeapCheck {
    gmMachine& m;
    std::unordered_set<const gmGCObjBase*> listed;
    std::unordered_set<const gmGCObjBase*> seen;
    std::vector<gmObject*> work;
    int bad = 0;

    explicit HeapCheck(gmMachine& machine) : m(machine)
    {
        const gmGCColorSet& set = m.GetGC()->m_colorSet;
        for (const gmGCObjBase* o = set.m_start->m_next; o != set.m_free; o = o->m_next) listed.insert(o);
        for (const gmGCObjBase* o = set.m_white->m_next; o != set.m_end; o = o->m_next) listed.insert(o);
    }
    void Reach(const gmVariable& v)
    {
        if (!gmIsRefType(v.m_type) || !v.m_ref) return;
        gmObject* o = v.m_ref;
        if (!seen.insert(o).second) return;
        if (!o->IsPersistent() && !listed.count(o)) {
            ++bad;
            return;
        }
        work.push_back(o);
    }
    int Run()
    {
        Reach(gmVariable::Table(m.GetGlobals()));
        for (i32 type = 0; type < m.TypeCount(); ++type)
            if (m.GetTypeVariables(type)) Reach(gmVariable::Table(m.GetTypeVariables(type)));
        m.VisitThreads(
            [](gmThread* t, void* self) {
                for (gmVariable* v = t->GetBottom(); v < t->GetTop(); ++v) static_cast<HeapCheck*>(self)->Reach(*v);
                return true;
            },
            this);
        while (!work.empty()) {
            gmObject* o = work.back();
            work.pop_back();
            if (gmUserArrayBase* a = gmGetUserArray(gmVariable::Object(o->GetType(), o))) {
                for (i32 i = 0; i < a->GetSize(); ++i) Reach(a->GetAt(i));
                continue;
            }
            if (o->GetType() != GM_TABLE) continue;
            i32 it = -2;
            gmVariable k, v;
            while (static_cast<gmTableObject*>(o)->NextEntry(it, k, v)) {
                Reach(k);
                Reach(v);
            }
        }
        return bad;
    }
};

int g_heapFaults = 0;
int g_heapChecks = 0;

// verify(): checks the heap from inside a running script.
int Verify(gmThread* t)
{
    g_heapFaults += HeapCheck(*t->GetMachine()).Run();
    ++g_heapChecks;
    t->PushInt(1);
    return GM_OK;
}

struct PacedMachine {
    gmMachine m;
    PacedMachine()
    {
        RegisterStandardScriptLibraries(&m);
        static const gmFunctionEntry kVerify[] = {{"verify", &Verify, nullptr}};
        m.AddFunctionTable(kVerify, 1);
        g_heapFaults = g_heapChecks = 0;
    }
    void Run(const char* source)
    {
        ASSERT_EQ(m.RunSource(source, nullptr, true, "case.gm"), 0) << m.GetLog().PrintAllAndClear(stderr);
    }
    gmVariable Global(const char* name) { return m.GetGlobals()->GetByName(&m, name); }
    int Int(const char* name) { return Global(name).m_int; }
};

// Tables rewired at random while cycles run: nodes made mid-cycle, swapped
// between slots, held only by a local while garbage is made, children moved
// from one node to another, strings made and found again. Every node's
// fields are checked against its id as the script goes.
const char kMutator[] = R"(
global seed = 12345;
global rnd = function(n) { global seed; seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF; return (seed >> 8) % n; };
global make = function(id) {
  return { id = id, name = "n" + id, kids = { id = id, a = "a" + id, b = "b" + (id * 7) } };
};
global ring = {};
local i; local k; local j; local t;
for (i = 0; i < 64; i += 1) { ring[i] = make(i); }
global bad = 0;
global checkAll = function() {
  global ring; global bad;
  local n; local node;
  for (n = 0; n < 64; n += 1) {
    node = ring[n];
    if (node.name != "n" + node.id) { bad += 1; }
    if (node.kids.a != "a" + node.kids.id || node.kids.b != "b" + (node.kids.id * 7)) { bad += 1; }
  }
};
for (i = 64; i < ITERATIONS; i += 1) {
  k = rnd(64);
  j = rnd(64);
  local op = rnd(5);
  if (op == 0) { ring[k] = make(i); }
  else if (op == 1) { t = ring[k]; ring[k] = ring[j]; ring[j] = t; }
  else if (op == 2) {
    t = ring[k]; ring[k] = make(i);
    local g; for (g = 0; g < 40; g += 1) { local junk = { g, "junk" + g + i }; }
    ring[j] = t;
  }
  else if (op == 3) {
    t = ring[k].kids; ring[k].kids = ring[j].kids;
    local g; for (g = 0; g < 20; g += 1) { local junk = { g }; }
    ring[j].kids = t;
  }
  else { local s = "n" + ring[k].id; if (s != ring[k].name) { bad += 1; } }
  if (i % 997 == 0) { checkAll(); verify(); }
}
checkAll();
verify();
)";

std::string WithIterations(const char* source, int n)
{
    std::string s = source;
    s.replace(s.find("ITERATIONS"), 10, std::to_string(n));
    return s;
}

}  // namespace

TEST(gmCollectorPaced, TablesRewiredDuringCyclesInOneLongScript)
{
    // The machine's own self-tuning limits and the game's fixed settings.
    for (int settings = 0; settings < 2; ++settings) {
        PacedMachine p;
        if (settings == 1) {
            p.m.SetAutoMemoryUsage(false);
            p.m.SetDesiredMemoryUsage(300 * 1024, 0);
            p.m.GetGC()->m_markBudget = 1500;
            p.m.GetGC()->m_destroyBudget = 750;
        }
        p.Run(WithIterations(kMutator, 60000).c_str());
        EXPECT_EQ(p.Int("bad"), 0) << settings;
        EXPECT_EQ(g_heapFaults, 0) << settings;
        EXPECT_GT(g_heapChecks, 50);
        // Collection ran inside the one call, incrementally.
        EXPECT_GT(p.m.m_statIncCycles, 20) << settings;
        EXPECT_LT(p.m.m_statFullCollects, 10) << settings;
        EXPECT_LT(p.m.m_statPeakUsage, 2 * 1024 * 1024) << settings;
    }
}

// midtrace(x): from this call, a safe point, runs the collector in slices
// too small to trace a large table or script array in one, starting a cycle
// when the last one is done, until it is part way through tracing x; counts
// the calls that got there (the script then changes x while its trace is
// under way, and allocation's own pacing goes on from there).
int g_partialTables = 0;
int g_partialArrays = 0;
int MidTrace(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    gmGarbageCollector* gc = m->GetGC();
    const gmVariable x = *t->Param(0);
    bool reached = false;
    if (gmIsRefType(x.m_type) && m->NativeNesting() == 1) {
        for (int slice = 0; slice < 100000 && !reached; ++slice) {
            if (gc->IsCycleComplete()) gc->FinishCycle();
            gc->Work(256, true);
            reached = !gc->m_traceFinished && gc->m_tracing == x.m_ref;
        }
    }
    if (reached && x.m_type == GM_TABLE) ++g_partialTables;
    if (reached && gmGetUserArray(x)) ++g_partialArrays;
    t->PushInt(1);
    return GM_OK;
}

TEST(gmCollectorPaced, LargeTableLongListAndArrayRewiredDuringCycles)
{
    // One large table, one script array and one long linked list, traced
    // over many steps, while a script overwrites and deletes their entries,
    // moves values from one to another, splices list nodes out and back in
    // with only a local holding them, grows the table through rebuilds and
    // shifts, reverses and shuffles the array. At fixed points the script
    // brings the collector part way through the table's or the array's
    // trace, so that they change while traced whatever the pacing makes of
    // the rest. Nothing reachable is ever freed: every value is checked
    // against its id as the script goes, and the whole heap against the
    // collector's lists.
    for (int settings = 0; settings < 2; ++settings) {
        PacedMachine p;
        static const gmFunctionEntry kMidTrace[] = {{"midtrace", &MidTrace, nullptr}};
        p.m.AddFunctionTable(kMidTrace, 1);
        g_partialTables = g_partialArrays = 0;
        if (settings == 1) {
            p.m.SetAutoMemoryUsage(false);
            p.m.SetDesiredMemoryUsage(300 * 1024, 0);
            p.m.GetGC()->m_markBudget = 1500;
            p.m.GetGC()->m_destroyBudget = 750;
        }
        p.Run(R"(
global seed = 4242;
global rnd = function(n) { global seed; seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF; return (seed >> 8) % n; };
global make = function(id) { return { id = id, tag = "t" + id }; };
global good = function(v) { return !v || v.tag == "t" + v.id; };
global N = 20000;
global big = {};
global arr = array();
global head = null;
local i;
for (i = 0; i < N; i += 1) {
  big[i] = make(i);
  arr.PushBack(make(N + i));
  head = { next = head, id = i, item = make(2 * N + i) };
}
global listLength = N;
global bad = 0;
global checkAll = function() {
  global big; global arr; global head; global listLength; global bad;
  local k; local v; local n = 0; local node = head;
  foreach (k and v in big) { if (!good(v)) { bad += 1; } }
  for (k = 0; k < arr.Size(); k += 1) { if (!good(arr[k])) { bad += 1; } }
  while (node) { if (!good(node.item)) { bad += 1; } n += 1; node = node.next; }
  if (n != listLength) { bad += 1; }
};
global cursor = head;
local id = 3 * N;
local t; local k; local j; local g;
for (i = 0; i < 40000; i += 1) {
  if (i % 1000 == 0) { midtrace(big); } else if (i % 1000 == 500) { midtrace(arr); }
  local op = rnd(12);
  k = rnd(N);
  j = rnd(arr.Size());
  if (op == 0) { big[k] = make(id); id += 1; }
  else if (op == 1) { t = big[k]; big[k] = arr[j]; arr[j] = t; }
  else if (op == 2) { t = big[k]; big[k] = null; for (g = 0; g < 30; g += 1) { local junk = { g }; } big[k] = t; }
  else if (op == 3) { big[N + id] = make(id); id += 1; }
  else if (op == 4) { arr.Insert(j, make(id)); id += 1; arr.Erase(rnd(arr.Size())); }
  else if (op == 5) { arr.EraseByIndexReplaceWithBack(j); arr.PushBack(make(id)); id += 1; }
  else if (op == 6 && i % 50 == 0) { if (rnd(2)) { arr.Reverse(); } else { arr.Shuffle(); } }
  else if (op == 7) {
    // A node spliced out, held by a local alone while garbage is made, and
    // put back further on.
    if (!cursor.next) { cursor = head; }
    t = cursor.next;
    if (t) {
      cursor.next = t.next;
      for (g = 0; g < 30; g += 1) { local junk = { g, "x" + g }; }
      cursor = cursor.next;
      if (!cursor) { cursor = head; }
      t.next = cursor.next;
      cursor.next = t;
    }
  }
  else if (op == 8) { t = cursor.item; cursor.item = big[k]; big[k] = t; }
  else if (op == 9) { cursor = cursor.next; if (!cursor) { cursor = head; } }
  else if (op == 10) { t = arr[j]; arr[j] = cursor.item; cursor.item = t; }
  else { for (g = 0; g < 20; g += 1) { local junk = { g }; } }
  if (i % 4000 == 0) { checkAll(); verify(); }
}
checkAll();
verify();
)");
        EXPECT_EQ(p.Int("bad"), 0) << settings;
        EXPECT_EQ(g_heapFaults, 0) << settings;
        EXPECT_GE(g_heapChecks, 10) << settings;
        EXPECT_GT(p.m.m_statIncCycles, 3) << settings;
        // The large containers really were traced in parts while they changed.
        EXPECT_EQ(g_partialTables, 40) << settings;
        EXPECT_EQ(g_partialArrays, 40) << settings;
    }
}

TEST(gmCollectorPaced, ThreadStacksArraysAndStringsAcrossFrames)
{
    // Worker threads keep tables, arrays and strings in their locals across
    // yields while every frame makes garbage; each checks what it holds
    // after every yield.
    PacedMachine p;
    p.Run(R"(
global bad = 0;
global done = 0;
global worker = function(w) {
  global bad; global done;
  local mine = { w = w, text = "worker" + w };
  local arr = array();
  local refs = array_ref(7);
  local f; local i;
  for (f = 0; f < 60; f += 1) {
    arr[] = "w" + w + "f" + f;
    refs[] = { f = f };
    for (i = 0; i < 300; i += 1) { local junk = { i, "j" + i + w }; }
    yield();
    if (mine.text != "worker" + mine.w) { bad += 1; }
    for (i = 0; i < arr.Size(); i += 1) {
      if (arr[i] != "w" + w + "f" + i) { bad += 1; }
      if (refs[i].f != i) { bad += 1; }
    }
  }
  done += 1;
};
local w;
for (w = 0; w < 8; w += 1) { thread(worker, w); }
)");
    for (int frame = 0; frame < 200 && p.Int("done") < 8; ++frame) {
        RunScriptFrame(&p.m, 17);
        if (frame % 10 == 0) g_heapFaults += HeapCheck(p.m).Run();
    }
    EXPECT_EQ(p.Int("done"), 8);
    EXPECT_EQ(p.Int("bad"), 0);
    EXPECT_EQ(g_heapFaults, 0);
    EXPECT_GT(p.m.m_statIncCycles, 10);
}

namespace {
// nested(): makes a table that only this native holds, runs a script that
// makes plenty of garbage, then stores the table as the global "kept".
int Nested(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    gmTableObject* held = m->NewTable();
    held->Set(m, gmVariable::String(m->NewString("mark")), gmVariable::String(m->NewString("held by native")));
    m->RunSource("local i; for (i = 0; i < 40000; i += 1) { local junk = { i, \"x\" + i }; }");
    m->GetGlobals()->SetByName(m, "kept", gmVariable::Table(held));
    t->PushInt(1);
    return GM_OK;
}
}  // namespace

TEST(gmCollectorPaced, ScriptRunByNativeCodeIsNoSafePoint)
{
    // The collector marks roots only where no native frame can hold an
    // object unseen: a script run from inside a native function does not
    // mark them, so the native's table survives until it is stored.
    PacedMachine p;
    static const gmFunctionEntry kNested[] = {{"nested", &Nested, nullptr}};
    p.m.AddFunctionTable(kNested, 1);
    p.Run(R"(
nested();
local i;
for (i = 0; i < 40000; i += 1) { local junk = { i, "y" + i }; }
global mark = kept.mark;
)");
    EXPECT_STREQ(p.Global("mark").IsString() ? p.Global("mark").m_string->GetString() : "", "held by native");
    EXPECT_EQ(HeapCheck(p.m).Run(), 0);
}

TEST(gmCollectorPaced, DistinctStringsInOneScriptStayBounded)
{
    // 300,000 distinct strings made in one run: collected as they are made,
    // and the result is what it always was.
    PacedMachine p;
    p.Run("local i; local s; for (i = 0; i < 300000; i += 1) { s = \"s\" + i; } global last = s;");
    EXPECT_STREQ(p.Global("last").m_string->GetString(), "s299999");
    EXPECT_LT(p.m.m_statPeakUsage, 1024 * 1024);
    EXPECT_LT(p.m.StringCount(), 50000u);
    EXPECT_GT(p.m.m_statIncCycles, 10);
}

TEST(gmCollectorPaced, ForcedCollectionFinishesTheRunningCycle)
{
    gmMachine m;
    m.SetAutoMemoryUsage(false);
    m.SetDesiredMemoryUsage(i64(1) << 40, i64(1) << 40);
    gmTableObject* root = MakeGlobalTableTree(m, 200, 50);
    gmTableObject* lost = m.NewTable();  // unreachable from the start
    gmGarbageCollector* gc = m.GetGC();
    m.RunGarbageCollector(true);
    // One whole cycle's marking, for scale.
    gc->FinishCycle();
    while (!gc->Step()) {
    }
    gc->FinishCycle();
    const i64 wholeCycle = gc->m_lastMarkUnits;
    ASSERT_GT(wholeCycle, 10000);
    // Half way through the next marking the hard limit is crossed.
    while (gc->m_cycleMarkUnits < wholeCycle / 2) gc->Step();
    const i64 before = gc->m_totalMarkUnits;
    m.SetDesiredMemoryUsage(m.GetSystemMemUsed() - 1, 0);
    EXPECT_TRUE(m.RunGarbageCollector(false));
    const i64 forcedWork = gc->m_totalMarkUnits - before;
    EXPECT_LT(forcedWork, wholeCycle * 3 / 4);  // the rest of the cycle, not a new marking
    EXPECT_GT(forcedWork, wholeCycle / 4);
    // What the cycle reached survives, what it did not is gone.
    bool lostLive = false, rootLive = false;
    for (gmGCObjBase* o = gc->m_colorSet.m_start->m_next; o != gc->m_colorSet.m_end; o = o->m_next) {
        lostLive |= o == lost;
        rootLive |= o == root;
    }
    EXPECT_FALSE(lostLive);
    EXPECT_TRUE(rootLive);
    EXPECT_EQ(gc->CountGarbage(), 0u);
    EXPECT_EQ(m.m_statFullCollects, 2);

    // The live objects alone exceed that hard limit: instead of a full
    // collection at every call, the limit in force is now 2.5 times the live
    // size.
    EXPECT_EQ(m.EffectiveHardLimit(), i64(double(m.GetSystemMemUsed()) * 2.5));
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(m.RunGarbageCollector(false));
    EXPECT_EQ(m.m_statFullCollects, 2);
}

TEST(gmCollectorPaced, AllocationStartsAndAdvancesCycles)
{
    // Objects made from native code drive the collector too: a cycle starts
    // once usage passes the soft limit and allocation alone finishes it
    // (roots wait for the frame's call, the safe point outside scripts).
    gmMachine m;
    m.SetAutoMemoryUsage(false);
    const i64 base = m.GetSystemMemUsed();
    m.SetDesiredMemoryUsage(base + 4 * 1024 * 1024, base + 256 * 1024);
    gmTableObject* keep = m.NewTable();
    m.GetGlobals()->SetByName(&m, "keep", gmVariable::Table(keep));
    for (int frame = 0; frame < 50; ++frame) {
        for (int i = 0; i < 5000; ++i) {
            gmTableObject* t = m.NewTable();
            if (i % 500 == 0) keep->Set(&m, gmVariable::Int(frame * 10 + i / 500), gmVariable::Table(t));
        }
        m.RunGarbageCollector(false);
    }
    EXPECT_GT(m.m_statPacedCycles, 5);
    EXPECT_EQ(m.m_statFullCollects, 0);
    EXPECT_LT(m.m_statPeakUsage, base + 4 * 1024 * 1024);
    EXPECT_EQ(keep->Count(), 500);
    EXPECT_EQ(HeapCheck(m).Run(), 0);
}

TEST(gmCollectorPaced, OnePaymentDoesBoundedWork)
{
    // A table grown to 2^17 entries in the middle of a cycle owes the
    // collector for megabytes of nodes at once. The next allocation pays a
    // bounded slice of that and the payments after it the rest: no single
    // allocation does much more than kMaxPayUnits, and the cycle still
    // completes without a forced collection.
    gmMachine m;
    m.SetAutoMemoryUsage(false);
    m.SetDesiredMemoryUsage(i64(1) << 40, i64(1) << 40);
    gmTableObject* root = MakeGlobalTableTree(m, 200, 250);
    m.RunGarbageCollector(true);
    gmGarbageCollector* gc = m.GetGC();
    m.SetDesiredMemoryUsage(m.GetSystemMemUsed() * 8, 0);  // room for the large table
    m.RunGarbageCollector(false);  // a cycle starts; its roots are marked
    ASSERT_FALSE(gc->IsCycleComplete());
    ASSERT_FALSE(gc->RootsPending());
    gmTableObject* big = m.NewTable();
    root->Set(&m, gmVariable::Int(1000), gmVariable::Table(big));
    for (int i = 0; i < (1 << 17); ++i) big->Set(&m, gmVariable::Int(i * 7), gmVariable::Int(i));
    const int cyclesBefore = m.m_statIncCycles;
    i64 longest = 0;
    for (int i = 0; i < 200000 && m.m_statIncCycles == cyclesBefore; ++i) {
        const i64 marked = gc->m_totalMarkUnits;
        const i64 count = gc->m_colorSet.m_count;
        root->Set(&m, gmVariable::Int(2000 + (i & 1023)), gmVariable::Table(m.NewTable()));
        const i64 destroyed = count + 1 - gc->m_colorSet.m_count;
        longest = std::max(longest, gc->m_totalMarkUnits - marked + gmGarbageCollector::kDestroyUnits * destroyed);
    }
    EXPECT_GT(m.m_statIncCycles, cyclesBefore);
    EXPECT_EQ(m.m_statFullCollects, 1);  // only the one asked for above
    EXPECT_LE(longest, i64(gmMachine::kMaxPayUnits) + 64);
    EXPECT_GT(longest, i64(gmMachine::kMaxPayUnits) / 2);  // the large debt was paid in full slices
    EXPECT_EQ(HeapCheck(m).Run(), 0);
}
