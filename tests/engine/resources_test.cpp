#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/native_memory.h"
#include "engine/core/resource.h"

namespace {

// Counts live objects and loads per name, and records whether two objects of
// one name were ever alive at once.
struct Census {
    std::mutex mutex;
    std::map<std::string, int> live;
    std::map<std::string, int> loads;
    std::atomic<int> unloads{0};
    std::atomic<bool> twoAlive{false};

    void Born(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        if (++live[name] > 1) twoAlive = true;
    }
    void Died(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        --live[name];
    }
    int Live(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        return live[name];
    }
    int Loads(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        return loads[name];
    }
};

class TestResource : public orm::Resource_c {
public:
    TestResource(int type, Census* census, std::string name) : m_type(type), m_census(census), m_key(std::move(name)) {
        m_census->Born(m_key);
    }
    ~TestResource() override { m_census->Died(m_key); }
    int GetTypeIndex() const override { return m_type; }
    bool Load(const char* path) override {
        {
            std::lock_guard<std::mutex> lock(m_census->mutex);
            ++m_census->loads[path];
        }
        if (slowLoad) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !failLoad;
    }
    void Unload() override { ++m_census->unloads; }

    static inline std::atomic<bool> failLoad{false};
    static inline std::atomic<bool> slowLoad{false};

private:
    int m_type;
    Census* m_census;
    std::string m_key;
};

orm::ResourceSystem_c* Sys() { return orm::GetResourceSystem(); }

int NewType() {
    static std::atomic<int> n{0};
    const std::string name = "TestType" + std::to_string(n++) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return Sys()->RegisterType(name.c_str());
}

orm::Resource_c* Load(int type, Census* census, const char* name) {
    return Sys()->LoadResource(type, name, [&] { return new TestResource(type, census, name); });
}

}  // namespace

TEST(Resources, TypesRegisterOnce) {
    // Names of their own in every run: the type table lives for the process.
    static int run = 0;
    const std::string nameA = "Resources.Types.A" + std::to_string(run);
    const std::string nameB = "Resources.Types.B" + std::to_string(run++);
    const int a = Sys()->RegisterType(nameA.c_str());
    ASSERT_GE(a, 0);
    const int count = Sys()->GetTypeCount();
    EXPECT_EQ(Sys()->RegisterType(nameA.c_str()), -1);
    EXPECT_EQ(Sys()->GetTypeCount(), count);
    EXPECT_EQ(Sys()->RegisterType(nameB.c_str()), a + 1);
    EXPECT_EQ(Sys()->FindType(nameA.c_str()), a);
}

TEST(Resources, LoadOnceThenFoundByNameAndCountsFollowTheRules) {
    Census census;
    const int type = NewType();
    EXPECT_EQ(Sys()->FindResource(type, "tex/a"), nullptr);
    orm::Resource_c* a = Load(type, &census, "tex/a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "tex/a");
    EXPECT_EQ(a->GetRefCount(), 3);  // caller, table, pending record
    Sys()->Update(0.0f);             // the finished record goes
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(Sys()->GetPendingCount(), 0);

    orm::Resource_c* again = Load(type, &census, "tex/a");
    EXPECT_EQ(again, a);
    EXPECT_EQ(census.Loads("tex/a"), 1);
    again->Release();

    // Down to the table's reference: parked, still found by name until collected.
    EXPECT_FALSE(a->Release());
    EXPECT_EQ(Sys()->GetUnusedCount(), 1);
    orm::Resource_c* found = Sys()->FindResource(type, "tex/a");
    EXPECT_EQ(found, a);
    Sys()->Update(0.0f);  // in use again: dropped from the list, not freed
    EXPECT_EQ(census.Live("tex/a"), 1);
    EXPECT_EQ(Sys()->GetUnusedCount(), 0);
    found->Release();
    Sys()->Update(0.0f);
    EXPECT_EQ(census.Live("tex/a"), 0);
    EXPECT_EQ(census.unloads.load(), 1);
    EXPECT_EQ(Sys()->FindResource(type, "tex/a"), nullptr);
}

TEST(Resources, UnregisteredResourceIsUnloadedAndDeletedAtZero) {
    Census census;
    const int type = NewType();
    auto* r = new TestResource(type, &census, "loose");
    r->AddRef();
    EXPECT_FALSE(r->Release());  // 2 -> 1: not in any table, nothing parked
    EXPECT_EQ(Sys()->GetUnusedCount(), 0);
    EXPECT_TRUE(r->Release());
    EXPECT_EQ(census.unloads.load(), 1);
    EXPECT_EQ(census.Live("loose"), 0);
}

TEST(Resources, UnusedListIsCollectedAHundredAFrame) {
    Census census;
    const int type = NewType();
    for (int i = 0; i < 150; ++i) {
        const std::string name = "r" + std::to_string(i);
        Load(type, &census, name.c_str())->Release();
    }
    Sys()->Update(0.0f);  // the pending records go first, then the first 100
    EXPECT_EQ(Sys()->GetLoadedCount(type), 50);
    EXPECT_EQ(Sys()->GetUnusedCount(), 50);
    Sys()->Update(0.0f);
    EXPECT_EQ(Sys()->GetLoadedCount(type), 0);
    EXPECT_EQ(Sys()->GetUnusedCount(), 0);
    EXPECT_EQ(census.unloads.load(), 150);
}

TEST(Resources, UnnamedResourcesGetRunningNames) {
    Census census;
    const int type = NewType();
    auto* a = new TestResource(type, &census, "u");
    auto* b = new TestResource(type, &census, "u2");
    a->AddRef();
    b->AddRef();
    Sys()->AddResource(a, nullptr, type);
    Sys()->AddResource(b, nullptr, type);
    int n = -1;
    ASSERT_EQ(std::sscanf(a->GetName(), "UnnamedResource::%d", &n), 1);
    EXPECT_EQ(std::string(b->GetName()), "UnnamedResource::" + std::to_string(n + 1));
    EXPECT_EQ(Sys()->FindResource(type, b->GetName()), b);
    b->Release();
    a->Release();
    b->Release();
    Sys()->ReleaseType(type);
    EXPECT_EQ(census.Live("u") + census.Live("u2"), 0);
}

TEST(Resources, EightThreadsAskingForOneNameCauseOneLoad) {
    for (int round = 0; round < 20; ++round) {
        Census census;
        const int type = NewType();
        TestResource::slowLoad = true;
        std::latch start(8);
        std::vector<orm::Resource_c*> got(8, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                got[t] = Load(type, &census, "shared");
            });
        for (auto& th : threads) th.join();
        TestResource::slowLoad = false;
        ASSERT_NE(got[0], nullptr);
        for (orm::Resource_c* r : got) EXPECT_EQ(r, got[0]);
        EXPECT_EQ(census.Loads("shared"), 1);
        EXPECT_FALSE(census.twoAlive.load());
        EXPECT_EQ(got[0]->GetRefCount(), 8 + 1 + (Sys()->GetPendingCount() ? 1 : 0));
        for (orm::Resource_c* r : got) r->Release();
        Sys()->ReleaseType(type);
        EXPECT_EQ(census.Live("shared"), 0);
    }
}

TEST(Resources, FailedLoadGivesNullToEveryWaiterAndTheNextRequestLoadsAgain) {
    Census census;
    const int type = NewType();
    TestResource::failLoad = true;
    TestResource::slowLoad = true;
    std::latch start(8);
    std::vector<orm::Resource_c*> got(8, reinterpret_cast<orm::Resource_c*>(1));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            got[t] = Load(type, &census, "broken");
        });
    for (auto& th : threads) th.join();
    TestResource::failLoad = false;
    TestResource::slowLoad = false;
    for (orm::Resource_c* r : got) EXPECT_EQ(r, nullptr);
    const int loads = census.Loads("broken");
    EXPECT_GE(loads, 1);  // waiters that came after a failure try again themselves
    EXPECT_EQ(census.Live("broken"), 0);
    EXPECT_EQ(Sys()->GetLoadedCount(type), 0);

    // No update in between: the failure left nothing behind.
    orm::Resource_c* r = Load(type, &census, "broken");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(census.Loads("broken"), loads + 1);
    r->Release();
    Sys()->ReleaseType(type);
}

// A second object registered under a taken name must never evict the one the
// table holds when it goes unused.
TEST(Resources, OnlyTheRegisteredObjectIsCollected) {
    Census census;
    const int type = NewType();
    orm::Resource_c* first = Load(type, &census, "dup");
    Sys()->Update(0.0f);
    auto* second = new TestResource(type, &census, "dup-2");
    second->AddRef();
    second->AddRef();                       // 3
    Sys()->AddResource(second, "dup", type);  // kept out: 2
    EXPECT_FALSE(second->Release());        // 1: not the table's object, not parked
    EXPECT_EQ(Sys()->GetUnusedCount(), 0);
    Sys()->Update(0.0f);
    orm::Resource_c* found = Sys()->FindResource(type, "dup");
    EXPECT_EQ(found, first);
    found->Release();
    EXPECT_TRUE(second->Release());
    first->Release();
    Sys()->Update(0.0f);
    EXPECT_EQ(census.Live("dup"), 0);
}

// A requester that missed the name in its first look-up must not load it again
// when the name was entered before it got the lock. Thread C holds the system's
// lock (inside its own create step) while B misses "x" and queues for the lock;
// C then enters "x" itself. Should B reach its look-up only after that, it finds
// "x" there and the test passes just the same.
TEST(Resources, ANameEnteredBetweenTheLookUpAndTheLockIsNotLoadedAgain) {
    Census census;
    const int type = NewType();
    auto* entered = new TestResource(type, &census, "x");
    std::latch cHoldsTheLock(1);
    std::latch bStarted(1);
    orm::Resource_c* bGot = nullptr;
    std::thread c([&] {
        orm::Resource_c* gate = Sys()->LoadResource(type, "gate", [&]() -> orm::Resource_c* {
            cHoldsTheLock.count_down();
            bStarted.wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // B misses "x" and blocks on the lock
            entered->AddRef();
            Sys()->AddResource(entered, "x", type);
            return new TestResource(type, &census, "gate");
        });
        if (gate) gate->Release();
    });
    std::thread b([&] {
        cHoldsTheLock.wait();
        bStarted.count_down();
        bGot = Load(type, &census, "x");
    });
    b.join();
    c.join();
    EXPECT_EQ(bGot, entered);
    EXPECT_EQ(census.Loads("x"), 0);
    EXPECT_FALSE(census.twoAlive.load());
    if (bGot) bGot->Release();
    entered->Release();
    Sys()->ReleaseType(type);
    EXPECT_EQ(census.Live("x"), 0);
}

// Loads, releases and the per-frame purge racing one another: at no time are
// two objects of one name alive, and every request gets a loaded object.
TEST(Resources, PurgeRacingLoadsKeepsOneObjectPerName) {
    const char* names[] = {"n0", "n1", "n2"};
    const int kRounds = 25, kThreads = 6, kIterations = 2000;
    for (int round = 0; round < kRounds; ++round) {
        Census census;
        const int type = NewType();
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kIterations; ++i) {
                    const char* name = names[(i / 8 + t) % 3];
                    orm::Resource_c* r = Load(type, &census, name);
                    if (!r || std::strcmp(r->GetName(), name) != 0) ++failures;
                    if (r) r->Release();
                }
            });
        std::thread purger([&] {
            while (!stop) {
                Sys()->Update(0.0f);
                std::this_thread::yield();
            }
        });
        for (auto& th : threads) th.join();
        stop = true;
        purger.join();
        ASSERT_EQ(failures.load(), 0);
        ASSERT_FALSE(census.twoAlive.load()) << "round " << round;
        Sys()->Update(0.0f);
        Sys()->Update(0.0f);
        EXPECT_EQ(Sys()->GetLoadedCount(type), 0);
        for (const char* n : names) EXPECT_EQ(census.Live(n), 0);
        // What the purge freed loads afresh on the next request.
        const int before = census.Loads("n0");
        orm::Resource_c* again = Load(type, &census, "n0");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(census.Loads("n0"), before + 1);
        again->Release();
        Sys()->Update(0.0f);
        Sys()->Update(0.0f);
        EXPECT_EQ(census.Live("n0"), 0);
    }
}

// A resource that holds another and lets go of it when unloaded.
class Holder final : public TestResource {
public:
    Holder(int type, Census* census, orm::Resource_c* held) : TestResource(type, census, "holder"), m_held(held) {}
    void Unload() override {
        TestResource::Unload();
        if (m_held) m_held->Release();  // parks the held resource while the collector runs
        m_held = nullptr;
    }

private:
    orm::Resource_c* m_held;
};

TEST(Resources, UnloadingOneResourceMayParkAnother) {
    Census census;
    const int type = NewType();
    orm::Resource_c* texture = Load(type, &census, "texture");
    orm::Resource_c* material =
        Sys()->LoadResource(type, "material", [&] { return new Holder(type, &census, texture); });
    Load(type, &census, "other")->Release();
    material->Release();
    Sys()->Update(0.0f);  // frees "material" and "other"; "texture" is parked meanwhile
    EXPECT_EQ(census.Live("holder"), 0);
    EXPECT_EQ(census.Live("other"), 0);
    EXPECT_EQ(census.Live("texture"), 1);
    EXPECT_EQ(Sys()->GetUnusedCount(), 1);
    Sys()->Update(0.0f);
    EXPECT_EQ(census.Live("texture"), 0);
    EXPECT_EQ(Sys()->GetUnusedCount(), 0);
}

TEST(Resources, ReleaseTypeLeavesHeldResourcesToTheirHolders) {
    Census census;
    const int type = NewType();
    auto held = orm::ResourceRef<>::Adopt(Load(type, &census, "held"));
    orm::ResourceRef<> copy(held.Get());
    copy = copy;                // storing the held object again keeps it
    held = std::move(held);     // so does moving onto itself
    EXPECT_EQ(held->GetRefCount(), 4);  // two holders, table, pending record
    copy.Reset();
    Load(type, &census, "dropped")->Release();
    Sys()->ReleaseType(type);
    EXPECT_EQ(census.Live("dropped"), 0);
    EXPECT_EQ(census.Live("held"), 1);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(Sys()->FindResource(type, "held"), nullptr);
    held.Reset();
    EXPECT_EQ(census.Live("held"), 0);
}

// Memory that dropped objects held may be asked back before the frame's
// update: parked resources go at once, but only on the thread that runs the
// update.
TEST(Resources, ParkedResourcesGoWhenAskedOnTheUpdateThreadOnly) {
    Census census;
    const int type = NewType();
    Load(type, &census, "parked")->Release();  // the table and the pending record hold it
    std::thread([] { common::NativeMemory::ReleaseParked(); }).join();
    EXPECT_EQ(census.Live("parked"), 1);
    common::NativeMemory::ReleaseParked();
    EXPECT_EQ(census.Live("parked"), 0);
    EXPECT_EQ(Sys()->FindResource(type, "parked"), nullptr);
}
