// Tile-object events: listeners called through the script machine, and
// callbacks that change the world, the listeners or their own threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "script/gmGarbageCollector.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"

namespace {

using namespace kiln;

// The world the script functions below act on, and what the callbacks log.
TileWorldPhysical* g_world = nullptr;
// Values logged by the script's Log calls, in call order, which the tests compare with expected
// sequences; SetUp clears it for each test.
std::vector<i32> g_log;

// Reads parameter i as an int and gives 0 when it is missing or not an int, so Log() and Log("x")
// both log 0.
i32 IntArg(gmThread* t, int i) { return i < t->GetNumParams() && t->Param(i)->IsInt() ? t->Param(i)->m_int : 0; }

int ScriptLog(gmThread* t)
{
    // Callbacks call Log(this), so the context passed to Listen is what lands in the log.
    g_log.push_back(IntArg(t, 0));
    return GM_OK;
}
int ScriptKill(gmThread* t)
{
    // The script int is cast to u32; a missing argument kills id 0.
    g_world->KillTileObject(u32(IntArg(t, 0)));
    return GM_OK;
}
// Listen(event, id, context, function) -> listener index
int ScriptListen(gmThread* t)
{
    // The index from the world is returned to the script, so a callback can later pass it to
    // Unlisten; an event type the world rejects yields -1.
    t->PushInt(g_world->AddTileObjectEventListener(IntArg(t, 0), u32(IntArg(t, 1)), *t->Param(2), *t->Param(3)));
    return GM_OK;
}
int ScriptUnlisten(gmThread* t)
{
    g_world->KillTileObjectEventListener(IntArg(t, 0));
    return GM_OK;
}
int ScriptResolve(gmThread* t)
{
    // The calling thread is handed over along with the machine; the test below shows that a
    // callback killing this thread stops the rest of the delivery.
    g_world->ResolveTileObjectEvents(t->GetMachine(), t);
    return GM_OK;
}
int ScriptQueueMove(gmThread* t)
{
    // Queues a move event for the object without moving it, so the tests can fire event 1
    // listeners.
    g_world->GetEvents().Queue(kTileObjectEventMove, u32(IntArg(t, 0)));
    return GM_OK;
}

class TileEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = TileWorldPhysical::Create(8, 8, 3);
        // The script functions reach the world only through this pointer, which TearDown clears.
        g_world = world.Get();
        g_log.clear();
        static const gmFunctionEntry kFunctions[] = {
            {"Log", ScriptLog, nullptr},           {"Kill", ScriptKill, nullptr},
            {"Listen", ScriptListen, nullptr},     {"Unlisten", ScriptUnlisten, nullptr},
            {"Resolve", ScriptResolve, nullptr},   {"QueueMove", ScriptQueueMove, nullptr},
        };
        machine.AddFunctionTable(kFunctions, int(std::size(kFunctions)));
        // Six stone objects are spawned two tiles apart along row 2, and ids keeps them in spawn
        // order.
        for (i32 i = 0; i < 6; ++i) ids.push_back(world->SpawnTileObject(2 + 2 * i, 2, kTileTypeStone));
    }
    void TearDown() override { g_world = nullptr; }

    void Run(const std::string& source)
    {
        // A, B and C become the numeric ids of the first three objects, so the scripts can name
        // them.
        const std::string prelude = "global A = " + std::to_string(ids[0]) + "; global B = " + std::to_string(ids[1]) +
                                    "; global C = " + std::to_string(ids[2]) + ";\n";
        // A non-zero result fails the test; because this ASSERT sits in a helper, it returns only
        // from Run.
        ASSERT_EQ(machine.RunSource((prelude + source).c_str()), 0) << source;
    }
    void ExpectQueuesEmpty()
    {
        // Every Resolve in these tests is expected to leave both the kill queue and the move queue
        // drained.
        EXPECT_TRUE(world->GetEvents().GetQueued(kTileObjectEventKill).empty());
        EXPECT_TRUE(world->GetEvents().GetQueued(kTileObjectEventMove).empty());
    }

    // Members are destroyed in reverse order, so world goes before machine.
    gmMachine machine;
    common::StrongHandle<TileWorldPhysical> world;
    std::vector<u32> ids;
};

TEST_F(TileEvents, ListenersRunOldestFirstAndStayRegistered)
{
    Run(R"(
        Listen(0, A, 1, function() { Log(this); });
        Listen(0, B, 9, function() { Log(this); });
        Listen(0, A, 2, function() { Log(this); });
        Listen(1, A, 3, function() { Log(this); });
        Listen(0, A, 4, "not a function");
        Kill(A);
        QueueMove(A);
        Kill(C);
        Resolve();
        Log(-1);
        Resolve();
    )");
    // B's listener never fires and the string listener logs nothing. Kill(C) has no listener, and
    // the second Resolve finds nothing queued.
    EXPECT_EQ(g_log, (std::vector<i32>{1, 2, 3, -1}));
    ExpectQueuesEmpty();
    EXPECT_TRUE(world->GetEvents().IsListenerLive(0));
}

TEST_F(TileEvents, CallbacksChangingWorldAndListeners)
{
    Run(R"(
        global second;
        // The first callback kills B (its event comes later in the same call),
        // frees the second listener and adds one that only later events reach.
        Listen(0, A, 1, function() {
            Log(this);
            Kill(A);
            Kill(B);
            Unlisten(second);
            Listen(0, A, 5, function() { Log(this); });
        });
        second = Listen(0, A, 2, function() { Log(this); });
        Listen(0, B, 3, function() { Log(this); Kill(B); QueueMove(C); });
        Listen(1, C, 4, function() { Log(this); });
        Kill(A);
        Resolve();
    )");
    // Listener 2 is freed before its turn, and listener 5 misses this delivery. B's kill, queued
    // mid-delivery, still runs in this Resolve, and its QueueMove(C) reaches listener 4.
    EXPECT_EQ(g_log, (std::vector<i32>{1, 3, 4}));
    ExpectQueuesEmpty();
}

TEST_F(TileEvents, ErrorsAndKilledThreadsEndOnlyTheirCallback)
{
    Run(R"(
        Listen(0, A, 1, function() { Log(this); local x = null; x.y = 1; Log(100); });
        Listen(0, A, 2, function() { Log(this); threadKill(); Log(100); });
        Listen(0, A, 3, function() { Log(this); yield(); Log(300); });
        Listen(0, A, 4, function() { Log(this); Resolve(); });
        Kill(A);
        Resolve();
        Log(-1);
    )");
    // An error, threadKill, yield and a nested Resolve each end only their own callback, so 100 is
    // never logged.
    EXPECT_EQ(g_log, (std::vector<i32>{1, 2, 3, 4, -1}));
    ExpectQueuesEmpty();
    // The yielding callback lives on as its own thread.
    machine.RunThreads(0);
    EXPECT_EQ(g_log.back(), 300);
}

TEST_F(TileEvents, ACallbackKillingTheCallingThreadStopsDelivery)
{
    Run(R"(
        global caller = threadId();
        Listen(0, A, 1, function() { Log(this); threadKill(caller); });
        Listen(0, A, 2, function() { Log(this); });
        Listen(0, B, 3, function() { Log(this); });
        Kill(A);
        Kill(B);
        Resolve();
        Log(-1);
    )");
    // Listeners 2 and 3 and the script's Log(-1) never run, yet the queues end empty.
    EXPECT_EQ(g_log, (std::vector<i32>{1}));
    ExpectQueuesEmpty();
    machine.RunThreads(0);
    EXPECT_EQ(g_log, (std::vector<i32>{1}));
}

TEST_F(TileEvents, ListenerTableGrowsAndReusesLowestIndices)
{
    gmVariable fn = gmVariable::Function(machine.NewFunction(ScriptLog));
    for (i32 i = 0; i < TileObjectEventQueue::kInitialListeners; ++i)
        ASSERT_EQ(world->AddTileObjectEventListener(0, ids[0], gmVariable::Int(i), fn), i);
    // The previous entries filled indices 0 to 1023, so the next one goes at 1024 and the capacity
    // grows by 32.
    EXPECT_EQ(world->AddTileObjectEventListener(1, ids[0], gmVariable(), fn), 1024);
    EXPECT_EQ(world->GetEvents().GetListenerCapacity(), 1024 + 32);
    EXPECT_EQ(world->AddTileObjectEventListener(1, ids[0], gmVariable(), fn), 1025);
    world->KillTileObjectEventListener(7);
    world->KillTileObjectEventListener(7);  // already free
    world->KillTileObjectEventListener(-1);
    world->KillTileObjectEventListener(5000);
    // Killing index 7 twice, or out-of-range indices, leaves only 7 free, and it is reused first.
    EXPECT_EQ(world->AddTileObjectEventListener(1, ids[0], gmVariable(), fn), 7);
    EXPECT_EQ(world->AddTileObjectEventListener(2, ids[0], gmVariable(), fn), -1);
    EXPECT_EQ(world->AddTileObjectEventListener(-1, ids[0], gmVariable(), fn), -1);
}

// The collector reaches listener values through the trace of whatever holds
// the world.
bool TraceWorld(gmMachine*, gmUserObject*, gmGarbageCollector* gc, int, int& workDone)
{
    g_world->TraceScriptValues(gc);
    // Reports the trace's work to the collector.
    workDone = 1;
    return true;
}

TEST_F(TileEvents, ListenerValuesSurviveCollection)
{
    const i32 type = machine.DefineType("TestWorldHolder");
    machine.SetTypeCallbacks(type, TraceWorld, nullptr, nullptr);
    // The world is wrapped in a user object held by a global, so each collection calls TraceWorld;
    // the table {v = 7} is reachable only through the listener.
    machine.GetGlobals()->SetByName(&machine, "holder", gmVariable::Object(type, reinterpret_cast<gmObject*>(machine.NewUserObject(g_world, type))));
    Run(R"(
        Listen(0, A, { v = 7 }, function() { Log(this.v); Log(this.v); });
    )");
    machine.RunGarbageCollector(true);
    machine.RunGarbageCollector(true);
    Run("Kill(A); Resolve();");
    // Both logs read v after two full collections, so the table was kept alive.
    EXPECT_EQ(g_log, (std::vector<i32>{7, 7}));
}

}  // namespace
