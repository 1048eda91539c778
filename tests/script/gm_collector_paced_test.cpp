// Collection paced by allocation: cycles run inside long scripts, roots are
// marked only at safe points, the forced collection finishes the running
// cycle, and nothing reachable is ever freed while scripts mutate tables,
// arrays and thread stacks during the cycles.
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Every collectable object reachable from the roots (globals, type tables,
// thread stacks) must be on the collector's list outside the garbage
// segment. Tables are followed through keys and values; what a user object
// holds is checked by the scripts themselves.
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
    gmTableObject* root = m.NewTable();
    m.GetGlobals()->SetByName(&m, "root", gmVariable::Table(root));
    for (int i = 0; i < 200; ++i) {
        gmTableObject* t = m.NewTable();
        root->Set(&m, gmVariable::Int(i), gmVariable::Table(t));
        for (int j = 0; j < 50; ++j) t->Set(&m, gmVariable::Int(j), gmVariable::Table(m.NewTable()));
    }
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
    // collection at every call, the limit in force is now twice the live size.
    EXPECT_EQ(m.EffectiveHardLimit(), 2 * m.GetSystemMemUsed());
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
