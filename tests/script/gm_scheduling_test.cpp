// Scheduling, sleeping, blocking and signals, parents, run groups, the cache
// of dead threads and native-to-script calls. Small test natives stand in for
// the machine library so that the orderings can be driven from script.
#include "script/gmCall.h"
#include "script/gmMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

int NPrint(gmThread* t)
{
    char buffer[256];
    std::string line;
    for (int i = 0; i < t->GetNumParams(); ++i) {
        if (i) line += " ";
        line += t->Param(i)->GetTextOrFormat(t->GetMachine(), buffer, sizeof(buffer));
    }
    g_log.push_back(line);
    return GM_OK;
}
int NYield(gmThread*) { return GM_SYS_YIELD; }
// sleep(ms) on the thread's group clock.
int NSleep(gmThread* t)
{
    const i32 ms = t->GetNumParams() > 0 ? t->Param(0)->m_int : 0;
    t->m_wakeTime = i32(u32(t->GetMachine()->m_groups[t->GetGroup()].m_clock) + u32(ms));
    return GM_SYS_SLEEP;
}
int NBlock(gmThread* t)
{
    const int r = t->GetMachine()->Block(t, t->GetNumParams(), t->Param(0));
    if (r >= 0) {
        t->Push(*t->Param(r));
        return GM_OK;
    }
    return r == -1 ? GM_SYS_BLOCK : GM_SYS_YIELD;
}
int NSignal(gmThread* t)
{
    const i32 dest = t->GetNumParams() > 1 ? t->Param(1)->m_int : 0;
    t->PushInt(t->GetMachine()->Signal(*t->Param(0), dest, t->GetId()) ? 1 : 0);
    return GM_OK;
}
// thread(fn, [priority]) -> id
int NThread(gmThread* t)
{
    i32 id = 0;
    const int priority = t->GetNumParams() > 1 ? t->Param(1)->m_int : t->GetPriority();
    t->GetMachine()->CreateCallThread(t->GetThis(), *t->Param(0), &id, priority);
    t->PushInt(id);
    return GM_OK;
}
int NKill(gmThread* t)
{
    gmMachine* m = t->GetMachine();
    if (gmThread* other = m->FindThread(t->Param(0)->m_int)) m->SetThreadState(other, GM_THREAD_KILLED);
    return GM_OK;
}
int NDeathKey(gmThread* t)
{
    t->Push(gmMachine::DeathKeyOfId(t->Param(0)->m_int));
    return GM_OK;
}
int NSetPriority(gmThread* t)
{
    t->GetMachine()->SetThreadPriority(t, t->Param(0)->m_int);
    return GM_OK;
}
int NThreadId(gmThread* t)
{
    t->PushInt(t->GetId());
    return GM_OK;
}
int NSetParent(gmThread* t)
{
    if (gmThread* child = t->GetMachine()->FindThread(t->Param(0)->m_int)) child->m_parentId = t->Param(1)->m_int;
    return GM_OK;
}

struct Machine {
    gmMachine m;
    Machine()
    {
        g_log.clear();
        static const gmFunctionEntry kEntries[] = {
            {"print", NPrint, nullptr},       {"yield", NYield, nullptr},
            {"sleep", NSleep, nullptr},       {"block", NBlock, nullptr},
            {"signal", NSignal, nullptr},     {"thread", NThread, nullptr},
            {"kill", NKill, nullptr},         {"deathKey", NDeathKey, nullptr},
            {"setPriority", NSetPriority, nullptr}, {"threadId", NThreadId, nullptr},
            {"setParent", NSetParent, nullptr},
        };
        m.AddFunctionTable(kEntries, int(std::size(kEntries)));
    }
    void Run(const char* source)
    {
        ASSERT_EQ(m.RunSource(source, nullptr, false, "test.gm"), 0) << Log();
    }
    // One game frame: the four bands, the clocks advancing in the first.
    void Frame(i32 dt = 17)
    {
        m.RunThreads(dt, 0, 31);
        m.RunThreads(0, 32, 63);
        m.RunThreads(0, 64, 191);
        m.RunThreads(0, 192, 255);
    }
    std::string Log()
    {
        std::string s;
        bool restart = true;
        while (const char* line = m.GetLog().NextLine(restart)) s += line;
        return s;
    }
};

std::vector<std::string> L(std::initializer_list<const char*> lines) { return {lines.begin(), lines.end()}; }

}  // namespace

TEST(gmScheduling, PassOrderYieldAndSpawnAtTheCursor)
{
    Machine r;
    r.Run(R"(
        thread(function() { print("p10 a"); thread(function() { print("p10 spawned in pass"); }, 10);
                            thread(function() { print("p5 spawned"); }, 5);
                            yield(); print("p10 a resumed"); }, 10);
        thread(function() { print("p200"); }, 200);
        thread(function() { print("p0"); }, 0);
        thread(function() { print("p40 moves to 20"); setPriority(20); yield(); print("p20 after move"); }, 40);
    )");
    // The boot thread runs at 128: only the higher number runs after it.
    r.Frame();
    EXPECT_EQ(g_log, L({"p200"}));
    g_log.clear();
    // A thread spawned at 10 while the pass stands at the end of queue 10
    // runs in this pass; one spawned at 5, or moved to 20, in the next.
    r.Frame();
    EXPECT_EQ(g_log, L({"p0", "p10 a", "p10 spawned in pass", "p40 moves to 20"}));
    g_log.clear();
    r.Frame();
    EXPECT_EQ(g_log, L({"p5 spawned", "p10 a resumed", "p20 after move"}));
    EXPECT_EQ(r.m.ThreadCount(), 0);
}

TEST(gmScheduling, SleepOrderTiesAndZeroTime)
{
    Machine r;
    r.Run(R"(
        thread(function() { sleep(50); print("b 50"); });
        thread(function() { sleep(20); print("a 20"); });
        thread(function() { sleep(50); print("c 50"); });
        thread(function() { sleep(34); print("d 34"); });
    )");
    r.Frame();      // clock 17: everyone goes to sleep (wake at 67, 37, 67, 51)
    r.Frame(20);    // clock 37
    EXPECT_EQ(g_log, L({"a 20"}));
    r.Frame(0);     // no time passes: nobody wakes
    r.Frame(13);    // clock 50
    EXPECT_EQ(g_log, L({"a 20"}));
    r.Frame(1);     // clock 51
    EXPECT_EQ(g_log, L({"a 20", "d 34"}));
    r.Frame(16);    // clock 67: b then c, in the order they went to sleep
    EXPECT_EQ(g_log, L({"a 20", "d 34", "b 50", "c 50"}));
}

TEST(gmScheduling, SleepersWakeAcrossTheClockWrap)
{
    Machine r;
    // The 32-bit clock is about to wrap: a sleeper whose wake time lies past
    // the wrap must not wake at once (an unsigned comparison would wake it).
    for (const i32 start : {i32(0x7FFFFFF0), i32(-16)}) {
        g_log.clear();
        r.m.m_groups[0].m_clock = start;
        r.Run(R"(thread(function() { sleep(30); print("woke"); });)");
        r.Frame(1);  // sleeps until 30 ms later, past the wrap
        r.Frame(1);
        r.Frame(20);
        EXPECT_TRUE(g_log.empty()) << start;
        r.Frame(20);
        EXPECT_EQ(g_log, L({"woke"})) << start;
    }
}

TEST(gmScheduling, BlockAndSignal)
{
    Machine r;
    r.Run(R"(
        thread(function() { print("a got", block("x", "y", "z")); });
        thread(function() { print("b got", block("y")); });
        thread(function() { print("c got", block("y")); });
        thread(function() { print("null only", block(null, null)); });
        thread(function() {
            yield();
            print("signal y to all", signal("y"));
            yield();
            print("signal nobody", signal("q"));
        });
    )");
    r.Frame();
    EXPECT_EQ(g_log, L({}));  // the null-only block yields
    // Each signalled thread moves to the front of the blocked list, so they
    // wake in the reverse order of their waiting.
    r.Frame();
    EXPECT_EQ(g_log, L({"null only null", "signal y to all 1", "c got y", "b got y", "a got y"}));
    g_log.clear();
    r.Frame();
    EXPECT_EQ(g_log, L({"signal nobody 0"}));
}

TEST(gmScheduling, SignalToOneAndPendingSignals)
{
    Machine r;
    r.Run(R"(
        global waiter = thread(function() {
            print("first", block("go"));
            // The second signal arrived while the thread was being woken: it
            // is pending, so this block returns at once.
            print("second", block("other", "go"));
            print("third", block("go"));
        });
        global other = thread(function() { print("other", block("go")); });
        thread(function() {
            yield();
            signal("go", waiter);
            signal("go", waiter);
            yield();
            signal("go");
        });
    )");
    r.Frame();
    r.Frame();
    EXPECT_EQ(g_log, L({"first go", "second go"}));
    r.Frame();
    EXPECT_EQ(g_log, L({"first go", "second go", "third go", "other go"}));
}

TEST(gmScheduling, DeathKeysOrphansAndCleanup)
{
    Machine r;
    r.Run(R"(
        global victim = thread(function() { cleanup { print("victim cleanup"); } sleep(100000); });
        thread(function() { print("death seen", block(deathKey(victim)) == victim); });
        // Blocking on the plain id does not see the death.
        thread(function() { block(victim, "never"); print("never printed"); });
        global child = thread(function() { sleep(100000); print("orphan ran"); });
        setParent(child, victim);
        thread(function() { yield(); kill(victim); print("killed"); });
    )");
    r.Frame();
    r.Frame();
    EXPECT_EQ(g_log, L({"killed", "victim cleanup", "death seen 1"}));
    const int before = r.m.ThreadCount();
    r.Frame(0);  // orphans are killed only when time passes
    EXPECT_EQ(r.m.ThreadCount(), before);
    r.Frame();
    EXPECT_EQ(r.m.ThreadCount(), 1);  // the child went with its parent; one waiter on "never" is left
    EXPECT_EQ(g_log.size(), 3u);

    gmThread* t = r.m.SpawnThread(nullptr, 1);
    EXPECT_TRUE(t->SetParentId(0));
    EXPECT_FALSE(t->SetParentId(987654));
    EXPECT_TRUE(t->SetParentId(t->GetId()));

    // The death key reads as the id but is a block key of its own.
    const gmVariable key = gmMachine::DeathKeyOfId(7);
    EXPECT_EQ(key.m_type, GM_INT);
    EXPECT_EQ(key.m_int, 7);
    EXPECT_FALSE(gmMachine::SameBlockKey(key, gmVariable::Int(7)));
    EXPECT_TRUE(gmMachine::SameBlockKey(key, gmMachine::DeathKeyOfId(7)));
}

TEST(gmScheduling, RunGroupsPauseThreadsAndClocks)
{
    Machine r;
    r.m.m_groups[1].m_mask = 0x2;
    r.m.m_groupCount = 2;
    gmThread* t = r.m.SpawnThread(nullptr, 128);
    t->m_group = 1;
    t->m_modeMask = 0x2;
    r.m.SetThreadState(t, GM_THREAD_KILLED);  // back to the cache, group kept by nobody
    r.Run(R"(
        thread(function() { print("group 0 runs"); });
    )");
    r.Frame();
    // A thread of group 1 sleeping 34 ms of its group's time.
    gmThread* s = r.m.SpawnThread(nullptr, 128);
    s->m_group = 1;
    s->m_modeMask = 0x2;
    s->m_wakeTime = r.m.m_groups[1].m_clock + 34;
    r.m.SetThreadState(s, GM_THREAD_SLEEPING);
    r.m.m_runMask = ~0x2u;  // group 1 paused
    const i32 clock1 = r.m.m_groups[1].m_clock;
    for (int i = 0; i < 5; ++i) r.Frame();
    EXPECT_EQ(r.m.m_groups[1].m_clock, clock1);
    EXPECT_EQ(s->GetState(), GM_THREAD_SLEEPING);
    r.m.m_runMask = 0xFFFFFFFFu;
    r.Frame();
    EXPECT_EQ(s->GetState(), GM_THREAD_SLEEPING);
    r.Frame();
    EXPECT_NE(s->GetState(), GM_THREAD_SLEEPING);
}

TEST(gmScheduling, DeadThreadCacheAndIds)
{
    Machine r;
    std::vector<gmThread*> threads;
    for (int i = 0; i < 17; ++i) threads.push_back(r.m.SpawnThread(nullptr, 100));
    r.m.m_passRunning = false;
    for (gmThread* t : threads) r.m.SetThreadState(t, GM_THREAD_KILLED);
    EXPECT_EQ(r.m.CachedThreadCount(), 16);
    EXPECT_FALSE(r.m.ReleaseList().Empty());  // the 17th waits for the end of a pass
    r.m.RunThreads(0, 0, 0);
    EXPECT_TRUE(r.m.ReleaseList().Empty());
    // The most recently cached thread is reused first.
    EXPECT_EQ(r.m.SpawnThread(nullptr, 1), threads[15]);

    // Ids are positive: after the largest int they start again at 1, past live ones.
    r.m.SetLastThreadId(0x7FFFFFFE);
    EXPECT_EQ(r.m.NewThreadId(), 0x7FFFFFFF);
    EXPECT_EQ(r.m.NewThreadId(), 1);
    r.m.SetLastThreadId(i32(0x80000005u));
    EXPECT_EQ(r.m.NewThreadId(), 1);
}

TEST(gmScheduling, StacksGrowToTheirCapAndShrinkOnReuse)
{
    gmMachine m;
    gmThread* t = m.SpawnThread(nullptr, 1);
    EXPECT_TRUE(t->Touch(600));
    EXPECT_GE(t->m_size, 606);
    EXPECT_FALSE(t->Touch(20000));  // past 0x40000 bytes
    EXPECT_TRUE(t->Touch(600));
    m.SetThreadState(t, GM_THREAD_KILLED);
    gmThread* again = m.SpawnThread(nullptr, 1);
    ASSERT_EQ(again, t);
    EXPECT_EQ(again->m_size, gmThread::kInitialStackValues);
}

TEST(gmScheduling, SmallFirstStacksGrowThroughTheUsualSizesAndComeBackOnReuse)
{
    gmMachine m;
    gmThread* t = m.SpawnThread(nullptr, 1, 12);
    EXPECT_EQ(t->m_size, 12);
    for (i32 i = 0; i < 5; ++i) t->PushInt(i);
    // The first growth reaches the usual first size; later ones go on from it.
    EXPECT_TRUE(t->Touch(10));
    EXPECT_EQ(t->m_size, gmThread::kInitialStackValues);
    EXPECT_TRUE(t->Touch(600));
    EXPECT_GE(t->m_size, 606);
    for (i32 i = 0; i < 5; ++i) EXPECT_EQ(t->GetBottom()[i].m_int, i);
    EXPECT_FALSE(t->Touch(20000));
    m.SetThreadState(t, GM_THREAD_KILLED);
    // Reused, the thread has its own small stack again, whatever the spawn asks.
    gmThread* again = m.SpawnThread(nullptr, 1, 30);
    ASSERT_EQ(again, t);
    EXPECT_EQ(again->m_size, 12);
    EXPECT_TRUE(again->Touch(3));
    EXPECT_EQ(again->m_size, 12);
}

// --- native-to-script calls -------------------------------------------------

namespace {
int NAdd(gmThread* t)
{
    t->PushInt(t->Param(0)->m_int + t->Param(1)->m_int);
    return GM_OK;
}
int NCallSleeperReusing(gmThread* t)
{
    gmCall call;
    EXPECT_TRUE(call.BeginGlobalFunction(t->GetMachine(), "sleeper", gmVariable(), false, true));
    t->PushInt(call.End());
    return GM_OK;
}
int NCallTwiceReusing(gmThread* t)
{
    gmCall call;
    EXPECT_TRUE(call.BeginGlobalFunction(t->GetMachine(), "twice", gmVariable(), false, true));
    call.AddParamInt(21);
    const int status = call.End();
    i32 v = 0;
    t->PushInt(status == 0 && call.GetReturnedInt(v) ? v : -100);
    return GM_OK;
}
// Calls a script callback that kills the calling thread.
int NCallKiller(gmThread* t)
{
    gmCall call;
    EXPECT_TRUE(call.BeginGlobalFunction(t->GetMachine(), "killer"));
    call.AddParamInt(t->GetId());
    call.End();
    return GM_OK;
}
}  // namespace

TEST(gmCallTest, Statuses)
{
    Machine r;
    static const gmFunctionEntry kMore[] = {{"add", NAdd, nullptr},
                                           {"callSleeperReusing", NCallSleeperReusing, nullptr},
                                           {"callTwiceReusing", NCallTwiceReusing, nullptr},
                                           {"callKiller", NCallKiller, nullptr}};
    r.m.AddFunctionTable(kMore, 4);
    r.Run(R"(
        global twice = function(x) { return x * 2; };
        global sleeper = function() { sleep(20); print("sleeper woke"); return 5; };
        global broken = function() { local t = null; return t.x.y; };
        global killer = function(id) { kill(id); };
    )");
    r.Frame();

    // A native callback runs to completion inside the call.
    gmCall call;
    ASSERT_TRUE(call.BeginGlobalFunction(&r.m, "add"));
    call.AddParamInt(2);
    call.AddParamInt(3);
    i32 id = -1;
    EXPECT_EQ(call.End(&id), gmCall::kReturned);
    i32 v = 0;
    EXPECT_TRUE(call.GetReturnedInt(v));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(id, 0);

    // A script callback that returns.
    ASSERT_TRUE(call.BeginGlobalFunction(&r.m, "twice"));
    call.AddParamInt(21);
    EXPECT_EQ(call.End(), gmCall::kReturned);
    EXPECT_TRUE(call.GetReturnedInt(v));
    EXPECT_EQ(v, 42);

    // One that sleeps lives on as its own thread.
    ASSERT_TRUE(call.BeginGlobalFunction(&r.m, "sleeper"));
    EXPECT_EQ(call.End(&id), gmCall::kRunning);
    EXPECT_FALSE(call.DidReturnVariable());
    ASSERT_NE(r.m.FindThread(id), nullptr);
    EXPECT_EQ(r.m.FindThread(id)->GetState(), GM_THREAD_SLEEPING);
    r.Frame();
    r.Frame();
    EXPECT_EQ(g_log, L({"sleeper woke"}));
    EXPECT_EQ(r.m.FindThread(id), nullptr);

    // One that raises an exception: finished, returned, null.
    ASSERT_TRUE(call.BeginGlobalFunction(&r.m, "broken"));
    EXPECT_EQ(call.End(), gmCall::kReturned);
    EXPECT_TRUE(call.DidReturnVariable());
    EXPECT_TRUE(call.GetReturnedVariable().IsNull());

    // Delayed: prepared, run by the scheduler.
    ASSERT_TRUE(call.BeginGlobalFunction(&r.m, "twice", gmVariable(), true));
    call.AddParamInt(1);
    EXPECT_EQ(call.End(&id), gmCall::kRunning);
    EXPECT_NE(r.m.FindThread(id), nullptr);
    r.Frame();
    EXPECT_EQ(r.m.FindThread(id), nullptr);

    // Reusing the calling thread: a normal return, then a callback that sleeps.
    r.m.GetLog().Clear();
    g_log.clear();
    r.Run(R"(print("reused", callTwiceReusing()); print("sleep status", callSleeperReusing()); print("after");)");
    r.Frame();
    EXPECT_EQ(g_log[0], "reused 42");
    EXPECT_EQ(g_log[1], "sleep status -1");
    EXPECT_NE(r.Log().find("*** error gmCall reuseThread sleep or yield detected ***"), std::string::npos);
    // Without a thread to reuse, Begin refuses.
    EXPECT_FALSE(call.BeginGlobalFunction(&r.m, "twice", gmVariable(), false, true));
    EXPECT_EQ(gmCall::RunsInProgress(), 0);

    // A callback that kills the thread calling it: the caller stops cleanly.
    g_log.clear();
    r.Run(R"(callKiller(); print("not reached");)");
    for (int i = 0; i < 5; ++i) r.Frame();
    EXPECT_EQ(g_log, L({}));
    for (int i = 0; i < 50; ++i) r.Frame();
    EXPECT_EQ(r.m.ThreadCount(), 0);
}

TEST(gmScheduling, ClearingTheMachineReleasesThreadsAndTheirRecords)
{
    // Run under AddressSanitizer this shows that clearing leaks nothing:
    // blocked threads with records, pending signals, sleepers, cached and
    // released threads, grown stacks and a collection cycle under way.
    Machine r;
    r.Run(R"(
        global w = thread(function() { block("a", "b", {}); });
        thread(function() { sleep(1000); });
        thread(function() { local t = {}; local i; for (i = 0; i < 200; i = i + 1) { t[i] = {}; } yield(); });
        thread(function() { yield(); signal("a", w); signal("a", w); });
    )");
    r.Frame();
    r.Frame();
    for (int i = 0; i < 20; ++i) r.m.SpawnThread(nullptr, 1)->Touch(1000);
    r.m.GetGC()->FinishCycle();
    r.m.GetGC()->Step();
    r.m.ClearAll();
    EXPECT_EQ(r.m.ThreadCount(), 0);
    EXPECT_EQ(r.m.GetSmallBlocks().BytesInUse(), 0);
    r.m.Reinitialise();
    EXPECT_EQ(r.m.NewThreadId(), 1);
}

// A stop request ends a thread's run at its next loop turn, in every kind of
// loop, as if it yielded there; each later pass runs it one turn further, and
// it computes what it would have computed without a stop.
TEST(gmScheduling, AStopRequestStopsEveryLoopAtItsTurnAndTheThreadGoesOn)
{
    Machine r;
    r.Run(R"(
        local total = 0;
        local i = 0; local j = 0; local k = 0; local t = 0; local a = 0; local b = 0;
        for (i = 0; i < 50; i += 1) { total += i; }
        while (j < 30) { j += 1; total += j; }
        dowhile (k < 20) { k += 2; total += k; }
        while (true) { t += 1; if (t == 40) { break; } }
        for (a = 10; a > 0; a -= 1) { for (b = 0; b < a; b += 1) { total += b; } }
        print(total, t);
    )");
    gmMachine::RequestStop();
    int passes = 0;
    while (r.m.ThreadCount() > 0 && passes < 100000) {
        r.Frame();
        ++passes;
    }
    gmMachine::ClearStopRequest();
    EXPECT_EQ(g_log, L({"1965 40"})) << r.Log();
    // A pass for every loop turn at least (some 200 in all).
    EXPECT_GT(passes, 150);
    EXPECT_LT(passes, 1000);

    // Once the request is cleared, a loop runs to its end in one pass.
    r.Run(R"(
        local n = 0; local i;
        for (i = 0; i < 1000; i += 1) { if (i % 2 == 0) { n += 1; } }
        print(n);
    )");
    r.Frame();
    EXPECT_EQ(r.m.ThreadCount(), 0);
    EXPECT_EQ(g_log, L({"1965 40", "500"})) << r.Log();
}
