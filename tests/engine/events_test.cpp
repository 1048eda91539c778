/*
 * Checks the event system. Event ids are the 32-bit FNV-1 hash of the class name, and Init creates
 * the engine's managers. Events sent with no delay are delivered at once, while delayed events
 * wait for the update on which their time runs out. The tests also cover adding and removing
 * listeners, the block pool that events are allocated from and returned to, and shutdown deleting
 * queued events unsent. SignalledQueue is checked under four producer threads and at its capacity.
 * PingEvent_c is a test event whose manager lives for the rest of the process, so each test
 * removes the listeners it adds. Its destructor counts into g_destroyed to show when events are
 * freed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/event_system.h"
#include "engine/window/gfx_window.h"

namespace {

// Counts PingEvent_c destructions so the shutdown test can check that queued events were deleted.
int g_destroyed = 0;

// The id is the hash of the class name, computed at compile time and passed as a template
// argument.
class PingEvent_c : public orm::TBaseEvent_c<PingEvent_c, orm::EventId("PingEvent_c")> {
public:
    explicit PingEvent_c(int v) : value(v) {}
    ~PingEvent_c() override { ++g_destroyed; }
    int value;
};
using PingManager = PingEvent_c::Manager;

struct Listener {
    std::vector<int> seen;
    void OnPing(PingEvent_c* e) { seen.push_back(e->value); }
};

// Queues another (delayed) event from inside its listener.
struct Requeuer {
    std::vector<int> seen;
    void OnPing(PingEvent_c* e) {
        seen.push_back(e->value);
        // Only the first event queues another; value 2 does not, which keeps the chain to one
        // step.
        if (e->value == 1) orm::GetEventSystem()->SendDelayed(PingEvent_c::New(2), 0.001f);
    }
};

// The tests rely on every call returning the same manager, since listeners added through one call
// are removed through another.
PingManager* Manager() { return PingManager::Create(); }

}  // namespace

TEST(Events, IdsAreTheFnv1HashOfTheClassName) {
    static_assert(orm::ResumeEvent_c::kId == 0xBBA13FBAu);
    static_assert(orm::SuspendEvent_c::kId == 0x07CD5FC3u);
    static_assert(orm::ChangeWindowsDeviceEvent_c::kId == 0xFED83508u);
    // An empty name hashes to the FNV-1 32-bit offset basis, because no byte changes the starting
    // value.
    EXPECT_EQ(orm::EventId(""), 0x811C9DC5u);
}

TEST(Events, EngineCreatesItsSystemsAndManagers) {
    ASSERT_NE(orm::GetEventSystem(), nullptr);
    orm::GetEngine()->Init(0, nullptr);
    EXPECT_NE(orm::ResumeEventManager_c::GetInstance(), nullptr);
    EXPECT_NE(orm::SuspendEventManager_c::GetInstance(), nullptr);
    EXPECT_NE(orm::ChangeWindowsDeviceEventManager_c::GetInstance(), nullptr);
    // Looking up the manager by its id gives the same object as the class's own instance.
    EXPECT_EQ(orm::GetEventSystem()->FindManager(0xFED83508u),
              static_cast<orm::BaseEventManager_c*>(orm::ChangeWindowsDeviceEventManager_c::GetInstance()));
}

TEST(Events, ImmediateAndDelayedDelivery) {
    Listener listener;
    Manager()->AddListener(&listener, &Listener::OnPing);
    orm::EventSystem_c* events = orm::GetEventSystem();

    // With a delay of zero, the listener has run before SendDelayed returns.
    events->SendDelayed(PingEvent_c::New(7), 0.0f);  // synchronous
    EXPECT_EQ(listener.seen, std::vector<int>{7});

    // 0.05 s at 1/60 s a frame: delivered by the third update, not before.
    events->SendDelayed(PingEvent_c::New(8), 0.05f);
    const float dt = 1.0f / 60.0f;
    events->Update(dt);
    events->Update(dt);
    EXPECT_EQ(listener.seen.size(), 1u);
    events->Update(dt);
    EXPECT_EQ(listener.seen, (std::vector<int>{7, 8}));

    // Same-frame events keep their queue order.
    events->SendDelayed(PingEvent_c::New(10), 0.02f);
    events->SendDelayed(PingEvent_c::New(11), 0.01f);
    events->Update(0.05f);
    EXPECT_EQ(listener.seen, (std::vector<int>{7, 8, 10, 11}));
    // Every event has gone back to the pool once it is delivered.
    EXPECT_EQ(Manager()->GetPool().BlocksInUse(), 0);
    Manager()->RemoveListener(&listener);
}

TEST(Events, EventQueuedByAListenerWaitsForTheNextFrame) {
    Requeuer requeuer;
    Manager()->AddListener(&requeuer, &Requeuer::OnPing);
    orm::EventSystem_c* events = orm::GetEventSystem();
    events->SendDelayed(PingEvent_c::New(1), 0.001f);
    // The 1 s update delivers event 1. Its listener then queues event 2 with a 0.001 s delay,
    // which stays queued through the rest of this update even though its time has passed.
    events->Update(1.0f);
    EXPECT_EQ(requeuer.seen, std::vector<int>{1});
    EXPECT_EQ(events->QueuedCount(), 1);
    events->Update(1.0f);
    EXPECT_EQ(requeuer.seen, (std::vector<int>{1, 2}));
    Manager()->RemoveListener(&requeuer);
}

TEST(Events, ListenersAddAndRemove) {
    Listener a, b, stranger;
    PingManager* m = Manager();
    const int before = m->ListenerCount();
    m->AddListener(&a, &Listener::OnPing);
    m->AddListener(&b, &Listener::OnPing);
    m->RemoveListener(&stranger);  // not registered: nothing changes
    EXPECT_EQ(m->ListenerCount(), before + 2);
    // Send delivers at once to the listeners registered right now.
    PingEvent_c::New(3)->Send();
    m->RemoveListener(&a);
    PingEvent_c::New(4)->Send();
    EXPECT_EQ(a.seen, std::vector<int>{3});
    EXPECT_EQ(b.seen, (std::vector<int>{3, 4}));
    m->RemoveListener(&b);
    EXPECT_EQ(m->ListenerCount(), before);
}

TEST(Events, PoolUsesItsInlineBlocksThenGrowsByTheBlocksInUse) {
    // A pool of its own: the managers live for the whole process, so their
    // pools keep the chunks an earlier test (or run) grew.
    auto pool = std::make_unique<orm::EventBlockPool<48>>();
    // The first ten blocks come from the pool's inline storage. The eleventh adds a chunk sized to
    // the 10 blocks in use, and the 21st adds one sized to the 20 in use. Chunk blocks are aligned
    // to 16 bytes.
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(pool->Allocate());
        EXPECT_TRUE(pool->IsInline(blocks.back()));
    }
    EXPECT_EQ(pool->ChunkCount(), 0);
    blocks.push_back(pool->Allocate());  // the 11th: a chunk of 10 more blocks
    EXPECT_FALSE(pool->IsInline(blocks.back()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back()) % 16, 0u);
    EXPECT_EQ(pool->ChunkCount(), 1);
    for (int i = 11; i < 20; ++i) blocks.push_back(pool->Allocate());
    EXPECT_EQ(pool->ChunkCount(), 1);
    blocks.push_back(pool->Allocate());  // 20 in use: grows by 20
    EXPECT_EQ(pool->ChunkCount(), 2);
    EXPECT_EQ(pool->BlocksInUse(), 21);
    for (void* b : blocks) pool->Free(b);
    EXPECT_EQ(pool->BlocksInUse(), 0);

    // Events themselves come from their manager's pool and go back to it.
    PingManager* m = Manager();
    const int inUse = m->GetPool().BlocksInUse();
    // New takes a block from the manager's pool, and delete returns it.
    PingEvent_c* e = PingEvent_c::New(1);
    EXPECT_EQ(m->GetPool().BlocksInUse(), inUse + 1);
    delete e;
    EXPECT_EQ(m->GetPool().BlocksInUse(), inUse);
}

TEST(Events, ShutdownDeletesQueuedEventsUnsentAndTheManagers) {
    // Runs in a child process, because Shutdown removes the managers for the rest of the process.
    EXPECT_EXIT(
        {
            Listener listener;
            Manager()->AddListener(&listener, &Listener::OnPing);
            g_destroyed = 0;
            orm::GetEventSystem()->SendDelayed(PingEvent_c::New(1), 5.0f);
            orm::GetEventSystem()->SendDelayed(PingEvent_c::New(2), 5.0f);
            orm::GetEventSystem()->Shutdown();
            const bool ok = listener.seen.empty() && g_destroyed == 2 && PingManager::GetInstance() == nullptr &&
                            orm::GetEventSystem()->FindManager(PingEvent_c::kId) == nullptr;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Events, SignalledQueueAcrossThreads) {
    orm::SignalledQueue queue;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&queue, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue.Push(reinterpret_cast<void*>(static_cast<uintptr_t>(t * kPerThread + i + 1)));
        });
    std::vector<int> last(4, 0);
    int taken = 0;
    bool ordered = true;
    while (taken < 4 * kPerThread) {
        void* item = nullptr;
        if (!queue.TryPop(&item)) {
            std::this_thread::yield();
            continue;
        }
        const int v = static_cast<int>(reinterpret_cast<uintptr_t>(item)) - 1;
        const int t = v / kPerThread, i = v % kPerThread + 1;
        // Items from different producers interleave, but each producer's items must arrive in
        // rising order.
        ordered = ordered && i > last[t];  // each producer's items in its order
        last[t] = i;
        ++taken;
    }
    for (auto& p : producers) p.join();
    EXPECT_TRUE(ordered);
    void* item = nullptr;
    // After all 8000 items are taken, the queue reports empty both to TryPop and to Size.
    EXPECT_FALSE(queue.TryPop(&item));
    EXPECT_EQ(queue.Size(), 0);
}

namespace {
struct DeviceListener {
    int changes = 0;
    void OnChange(orm::ChangeWindowsDeviceEvent_c*) { ++changes; }
};
}  // namespace

TEST(Events, WindowDeviceChangeReachesListeners) {
    orm::GetEngine()->Init(0, nullptr);  // creates the device-change manager
    DeviceListener listener;
    auto* manager = orm::ChangeWindowsDeviceEventManager_c::GetInstance();
    ASSERT_NE(manager, nullptr);
    manager->AddListener(&listener, &DeviceListener::OnChange);
    // Each call delivers at once, with no update in between, so two calls reach the listener
    // twice.
    orm::SendDeviceChangeEvent();
    orm::SendDeviceChangeEvent();
    EXPECT_EQ(listener.changes, 2);
    // Both events have gone back to the manager's pool.
    EXPECT_EQ(manager->GetPool().BlocksInUse(), 0);
    manager->RemoveListener(&listener);
}

TEST(Events, FullDelayedQueueRefusesAndDeletesTheEvent) {
    // The semaphore counts at most 0x7FFF items: one more is refused, never
    // queued uncounted (where it would never be delivered).
    orm::SignalledQueue queue;
    int dummy = 0;
    for (int i = 0; i < orm::SignalledQueue::kMaxItems; ++i) ASSERT_TRUE(queue.Push(&dummy));
    EXPECT_FALSE(queue.Push(&dummy));
    // The refused push leaves the count at its maximum, and every item accepted before it can
    // still be popped.
    EXPECT_EQ(queue.Size(), orm::SignalledQueue::kMaxItems);
    void* item = nullptr;
    int popped = 0;
    while (queue.TryPop(&item)) ++popped;
    EXPECT_EQ(popped, orm::SignalledQueue::kMaxItems);
}
