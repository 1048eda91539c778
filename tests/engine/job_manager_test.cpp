// The job manager: workers and their names, priorities, counters and follow-up
// jobs, many producers, and shutdown.
#include <gtest/gtest.h>
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/job_manager.h"
#include "engine/core/semaphore.h"
#include "engine/core/thread.h"

namespace {

using orm::JobCounter_c;
using orm::JobManager_c;

// Creates the manager for one test and shuts it down at the end.
struct ManagerScope {
    explicit ManagerScope(i32 factor = 1) : manager(JobManager_c::Create(factor)) {}
    ~ManagerScope() { delete manager; }
    JobManager_c* manager;
};

std::vector<std::string> ThreadNamesInProc() {
    std::vector<std::string> names;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(in, name)) names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

int WorkersInProc() {
    int n = 0;
    for (const std::string& name : ThreadNamesInProc())
        if (name.rfind("JobManagerWor", 0) == 0) ++n;
    return n;
}

// Holds every worker inside a job until released, so that jobs queued meanwhile
// wait in the heap. Each held worker records its name and number.
struct WorkerGate {
    explicit WorkerGate(int workers) : count(workers) {}
    int count;
    std::atomic<int> arrived{0};
    orm::Event_c allArrived{false};
    orm::Event_c open{false};
    std::mutex mutex;
    std::set<std::string> names;
    std::set<int> numbers;

    static void Hold(void* user, i32) {
        auto* gate = static_cast<WorkerGate*>(user);
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            gate->names.insert(orm::GetThreadName());
            gate->numbers.insert(JobManager_c::GetCurrentWorkerNumber());
        }
        if (gate->arrived.fetch_add(1) + 1 == gate->count) gate->allArrived.Set();
        gate->open.Wait(orm::kWaitInfinite);
    }
    void Close(JobManager_c* manager, JobCounter_c* counter) {
        for (int i = 0; i < count; ++i) manager->AddJob(9, Hold, this, 0, counter, "Hold");
        allArrived.Wait(orm::kWaitInfinite);
    }
};

TEST(JobManager, WorkersRunUnderTheirNames) {
    const int expected = std::min(orm::GetProcessorCount(), 8);
    ManagerScope scope;
    ASSERT_NE(scope.manager, nullptr);
    EXPECT_EQ(JobManager_c::GetInstance(), scope.manager);
    EXPECT_EQ(JobManager_c::Create(1), nullptr);  // one manager at a time
    EXPECT_EQ(JobManager_c::GetConfiguredWorkerCount(), expected);
    EXPECT_EQ(scope.manager->GetWorkerCount(), expected);
    EXPECT_EQ(WorkersInProc(), expected);

    // One gate job per worker: each runs on a different worker.
    WorkerGate gate(expected);
    JobCounter_c counter;
    gate.Close(scope.manager, &counter);
    gate.open.Set();
    counter.Wait();
    std::set<std::string> names;
    std::set<int> numbers;
    for (int i = 1; i <= expected; ++i) {
        names.insert("JobManagerWorker" + std::to_string(i));
        numbers.insert(i);
    }
    EXPECT_EQ(gate.names, names);
    EXPECT_EQ(gate.numbers, numbers);
    EXPECT_EQ(JobManager_c::GetCurrentWorkerNumber(), 0);

    scope.manager->Shutdown();
    // A joined thread has left our code, but the kernel may list it a moment
    // longer while it finishes exiting.
    for (int i = 0; i < 1000 && WorkersInProc() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(WorkersInProc(), 0);
}

// Run in a child process restricted with taskset by the test below.
// Usable stack below a job's frame on a worker: 64-bit frames and glibc's static
// thread-local storage (carved from the same block) need more than 64 KiB.
TEST(JobManager, WorkerStackLeavesRoomForJobs) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "sanitizers lay out thread stacks themselves";
#endif
    ManagerScope scope;
    size_t usable = 0;
    JobCounter_c counter;
    scope.manager->AddJob(
        3,
        [](void* user, i32) {
            pthread_attr_t attr;
            void* low = nullptr;
            size_t size = 0;
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                pthread_attr_getstack(&attr, &low, &size);
                pthread_attr_destroy(&attr);
            }
            char here;
            *static_cast<size_t*>(user) = static_cast<size_t>(&here - static_cast<char*>(low));
        },
        &usable, 0, &counter, "stack");
    counter.Wait();
    EXPECT_GE(usable, 200u * 1024u);
    EXPECT_GE(JobManager_c::kWorkerStackSize, 0x40000u);
}

TEST(JobManagerChild, DISABLED_ReportWorkers) {
    ManagerScope scope;
    std::printf("workers=%d proc=%d\n", scope.manager->GetWorkerCount(), WorkersInProc());
}

TEST(JobManager, TwoProcessorsAllowedGiveTwoWorkers) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    if (!CPU_ISSET(0, &set) || !CPU_ISSET(1, &set)) GTEST_SKIP() << "processors 0 and 1 are not both available";
    if (system("command -v taskset >/dev/null 2>&1") != 0) GTEST_SKIP() << "taskset is missing";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string command = std::string("taskset -c 0-1 '") + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter=JobManagerChild.DISABLED_ReportWorkers";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) output += line;
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_NE(output.find("workers=2 proc=2\n"), std::string::npos) << output;
}

struct OrderLog {
    std::mutex mutex;
    std::vector<int> order;
    static void Record(void* user, i32 data) {
        auto* log = static_cast<OrderLog*>(user);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->order.push_back(data);
    }
};

TEST(JobManager, HigherPriorityRunsFirst) {
    ManagerScope scope;
    JobManager_c* manager = scope.manager;
    const int workers = manager->GetWorkerCount();
    ASSERT_GE(workers, 1);
    // Hold every worker, queue priority 1 then 5, then free a single worker.
    std::vector<std::unique_ptr<WorkerGate>> gates;
    JobCounter_c gateCounter;
    for (int i = 0; i < workers; ++i) {
        gates.push_back(std::make_unique<WorkerGate>(1));
        gates.back()->Close(manager, &gateCounter);
    }
    OrderLog log;
    JobCounter_c counter;
    manager->AddJob(1, OrderLog::Record, &log, 1, &counter, "low");
    manager->AddJob(5, OrderLog::Record, &log, 5, &counter, "high");
    manager->AddJob(3, OrderLog::Record, &log, 3, &counter, "normal");
    EXPECT_TRUE(counter.IsBusy());
    gates[0]->open.Set();
    counter.Wait();
    EXPECT_EQ(log.order, (std::vector<int>{5, 3, 1}));
    EXPECT_FALSE(counter.IsBusy());
    for (auto& gate : gates) gate->open.Set();
    gateCounter.Wait();
}

TEST(JobManager, EmptyCounterWaitReturnsAtOnceAndCounterIsReusable) {
    JobCounter_c counter;
    EXPECT_FALSE(counter.IsBusy());
    counter.Wait();  // nothing counted: no semaphore, no block
    counter.Wait();

    ManagerScope scope;
    std::atomic<int> runs{0};
    auto bump = [](void* user, i32) { static_cast<std::atomic<int>*>(user)->fetch_add(1); };
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) scope.manager->AddJob(3, bump, &runs, 0, &counter, "bump");
        counter.Wait();
        EXPECT_EQ(runs.load(), (round + 1) * 10);
        EXPECT_EQ(counter.GetUnfinished(), 0);
    }
}

struct FollowUpState {
    std::atomic<int> done{0};
    int seenByFollowUp = -1;
    int followUpWorker = -1;
    static void Work(void* user, i32) {
        orm::SleepMicroseconds(1000);
        static_cast<FollowUpState*>(user)->done.fetch_add(1);
    }
    static void After(void* user, i32) {
        auto* state = static_cast<FollowUpState*>(user);
        state->seenByFollowUp = state->done.load();
        state->followUpWorker = JobManager_c::GetCurrentWorkerNumber();
    }
};

TEST(JobManager, FollowUpRunsAfterItsJobsUnderItsOwnCounter) {
    ManagerScope scope;
    for (int round = 0; round < 5; ++round) {
        FollowUpState state;
        JobCounter_c first;
        JobCounter_c second;
        first.SetFollowUpJob(4, FollowUpState::After, &state, 0, &second, "after");
        EXPECT_TRUE(second.IsBusy());  // counted from the moment it is attached
        // The workers are held while the jobs are added: a counter that reached
        // zero between two adds would start the follow-up then.
        WorkerGate gate(scope.manager->GetWorkerCount());
        JobCounter_c gateCounter;
        gate.Close(scope.manager, &gateCounter);
        for (int i = 0; i < 20; ++i) scope.manager->AddJob(3, FollowUpState::Work, &state, i, &first, "work");
        gate.open.Set();
        second.Wait();  // returns only once the follow-up has run
        EXPECT_EQ(state.seenByFollowUp, 20);
        EXPECT_GE(state.followUpWorker, 1);  // queued as a job, not run inline by the waiter
        first.Wait();
        gateCounter.Wait();
    }
}

TEST(JobManager, UnthreadedRunsJobsAtOnceIncludingFollowUps) {
    ManagerScope scope;
    scope.manager->SetThreaded(false);
    OrderLog log;
    JobCounter_c first;
    JobCounter_c second;
    first.SetFollowUpJob(1, OrderLog::Record, &log, 99, &second, "after");
    EXPECT_TRUE(scope.manager->AddJob(3, OrderLog::Record, &log, 7, &first, "now"));
    EXPECT_EQ(log.order, (std::vector<int>{7, 99}));
    EXPECT_FALSE(first.IsBusy());
    EXPECT_FALSE(second.IsBusy());
    second.Wait();
    first.Wait();
}

struct SumJob {
    i64* slots;
    static void Run(void* user, i32 data) {
        // Plain writes: the producer reads them after its counter's wait.
        static_cast<SumJob*>(user)->slots[data] = static_cast<i64>(data) * 3 + 1;
    }
};

TEST(JobManager, MillionCountedJobsFromSeveralProducersSumCorrectly) {
    ManagerScope scope;
    constexpr int kProducers = 4;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A tenth under the sanitizers: every job is still checked, and the sanitized
    // run stays seconds long instead of half a minute.
    constexpr int kJobsEach = 25000;
#else
    constexpr int kJobsEach = 250000;
#endif
    std::vector<std::vector<i64>> slots(kProducers, std::vector<i64>(kJobsEach, 0));
    std::vector<i64> sums(kProducers, 0);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            SumJob job{slots[p].data()};
            JobCounter_c counter;
            for (int i = 0; i < kJobsEach; ++i) scope.manager->AddJob(i % 7, SumJob::Run, &job, i, &counter, "sum");
            counter.Wait();
            i64 sum = 0;
            for (i64 v : slots[p]) sum += v;
            sums[p] = sum;
        });
    for (auto& t : producers) t.join();
    const i64 expected = 3 * (static_cast<i64>(kJobsEach) * (kJobsEach - 1) / 2) + kJobsEach;
    for (int p = 0; p < kProducers; ++p) EXPECT_EQ(sums[p], expected) << "producer " << p;
    EXPECT_EQ(scope.manager->GetQueuedJobCount(), 0);
}

TEST(JobManager, ShutdownWakesWaitersOfJobsLeftInTheQueue) {
    auto* manager = JobManager_c::Create(1);
    ASSERT_NE(manager, nullptr);
    const int workers = manager->GetWorkerCount();
    WorkerGate gate(workers);
    JobCounter_c gateCounter;
    gate.Close(manager, &gateCounter);

    // A low-priority job stays behind the blank jobs that shutdown queues.
    std::atomic<bool> lowRan{false};
    JobCounter_c counter;
    manager->AddJob(1, [](void* user, i32) { static_cast<std::atomic<bool>*>(user)->store(true); }, &lowRan, 0, &counter,
                    "low");
    orm::Event_c waiterDone(false);
    std::thread waiter([&] {
        counter.Wait();
        waiterDone.Set();
    });
    // Open the gate once shutdown has queued its blank jobs: the held workers then
    // see quit and leave without taking anything.
    std::thread opener([&] {
        while (manager->GetQueuedJobCount() < 1 + workers) orm::SleepMicroseconds(1000);
        gate.open.Set();
    });
    manager->Shutdown();
    opener.join();
    EXPECT_TRUE(waiterDone.Wait(60000)) << "the waiter of a dropped job was never woken";
    if (waiterDone.IsSet()) {
        waiter.join();
        EXPECT_TRUE(lowRan.load());
    } else {
        waiter.detach();
    }
    gateCounter.Wait();

    // After shutdown, jobs run on the thread that adds them.
    OrderLog log;
    JobCounter_c late;
    EXPECT_TRUE(manager->AddJob(3, OrderLog::Record, &log, 11, &late, "late"));
    EXPECT_EQ(log.order, std::vector<int>{11});
    EXPECT_FALSE(late.IsBusy());
    delete manager;
    EXPECT_EQ(JobManager_c::GetInstance(), nullptr);
}

TEST(JobManager, FactorZeroRunsJobsOnTheCaller) {
    ManagerScope scope(0);
    ASSERT_NE(scope.manager, nullptr);
    EXPECT_EQ(scope.manager->GetWorkerCount(), 0);
    EXPECT_FALSE(scope.manager->IsThreaded());
    OrderLog log;
    scope.manager->AddJob(3, OrderLog::Record, &log, 1, nullptr, "now");
    EXPECT_EQ(log.order, std::vector<int>{1});
}

}  // namespace
