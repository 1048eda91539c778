// Job fan-out/fan-in: the engine's job manager against a plain std::thread pool
// with one mutex and condition variable. Each iteration queues N jobs under one
// counter and waits for all of them; N = 1 measures the round-trip latency,
// larger N the throughput (items per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/job_manager.h"
#include "engine/core/thread.h"

namespace {

// Caps the processor count at kMaxWorkers. The cap sizes the std pool and is reported as its
// workers counter.
int WorkerCount() { return std::min(orm::GetProcessorCount(), orm::JobManager_c::kMaxWorkers); }

// A function-local static, so the manager is created on the first call and shared by every
// BM_JobManager run.
orm::JobManager_c* Manager() {
    static orm::JobManager_c* manager = orm::JobManager_c::Create(1);
    return manager;
}

// A job's work: `data` rounds of integer mixing into its own slot.
void Work(void* user, i32 data) {
    // Reads the slot, mixes it `data` times and writes it back. With data 0 the loop is skipped,
    // so those cases measure scheduling alone.
    u64* slot = static_cast<u64*>(user);
    u64 x = *slot + 0x9E3779B97F4A7C15ull;
    for (i32 i = 0; i < data; ++i) x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9ull;
    *slot = x;
}

// alignas(64) gives each job's slot its own 64-byte-aligned block, so jobs writing neighbouring
// slots do not share one.
struct Slot {
    alignas(64) u64 value = 0;
};

class StdPool {
public:
    explicit StdPool(int workers) {
        for (int i = 0; i < workers; ++i) m_threads.emplace_back([this] { Loop(); });
    }
    // m_quit is set under the pool lock, so a worker between its check and its wait cannot miss
    // it. All workers are then woken and joined.
    ~StdPool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_cond.notify_all();
        for (auto& t : m_threads) t.join();
    }
    // pending is guarded by the counter's own mutex, apart from the queue lock. Wait returns once
    // it reaches zero, immediately if nothing was added.
    struct Counter {
        std::mutex mutex;
        std::condition_variable cond;
        int pending = 0;
        void Wait() {
            std::unique_lock<std::mutex> lock(mutex);
            cond.wait(lock, [this] { return pending == 0; });
        }
    };
    // pending is raised before the job is queued. Otherwise a fast worker could finish the job,
    // see pending reach zero and release Wait before the job was counted.
    void Add(void (*fn)(void*, i32), void* user, i32 data, Counter* counter) {
        {
            std::lock_guard<std::mutex> lock(counter->mutex);
            ++counter->pending;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back({fn, user, data, counter});
        }
        // Wakes one idle worker after the lock is released.
        m_cond.notify_one();
    }

private:
    struct Job {
        void (*fn)(void*, i32);
        void* user;
        i32 data;
        Counter* counter;
    };
    // Each worker blocks until there is work or quit is set.
    void Loop() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cond.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
                // On quit, queued jobs are still taken first. A worker returns only once the queue
                // is empty.
                if (m_jobs.empty()) return;
                job = m_jobs.front();
                m_jobs.pop_front();
            }
            // The job runs outside the pool lock so other workers can dequeue meanwhile.
            job.fn(job.user, job.data);
            std::lock_guard<std::mutex> lock(job.counter->mutex);
            // Waiters are woken only when the last pending job of this counter finishes.
            if (--job.counter->pending == 0) job.counter->cond.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_threads;
    bool m_quit = false;
};

// Built on first use with WorkerCount threads and shared by all BM_StdThreadPool runs.
StdPool& Pool() {
    static StdPool pool(WorkerCount());
    return pool;
}

void BM_JobManager(benchmark::State& state) {
    orm::JobManager_c* manager = Manager();
    const int jobs = static_cast<int>(state.range(0));
    const i32 work = static_cast<i32>(state.range(1));
    std::vector<Slot> slots(jobs);
    // Reused across iterations. Each Wait returns when that iteration's jobs are done, bringing
    // pending back to zero.
    orm::JobCounter_c counter;
    for (auto _ : state) {
        for (int i = 0; i < jobs; ++i) manager->AddJob(3, Work, &slots[i].value, work, &counter, "bench");
        counter.Wait();
    }
    // Items are jobs run. For example, 500 iterations of 256 jobs reports 128,000 items.
    state.SetItemsProcessed(state.iterations() * jobs);
    state.counters["workers"] = manager->GetWorkerCount();
}

void BM_StdThreadPool(benchmark::State& state) {
    StdPool& pool = Pool();
    const int jobs = static_cast<int>(state.range(0));
    const i32 work = static_cast<i32>(state.range(1));
    std::vector<Slot> slots(jobs);
    StdPool::Counter counter;
    for (auto _ : state) {
        for (int i = 0; i < jobs; ++i) pool.Add(Work, &slots[i].value, work, &counter);
        counter.Wait();
    }
    state.SetItemsProcessed(state.iterations() * jobs);
    state.counters["workers"] = WorkerCount();
}

// {jobs per fan-out, work rounds per job}
void Args(benchmark::internal::Benchmark* b) {
    // Four fan-out sizes with no work per job measure scheduling. The next line adds two sizes
    // with 2000 mixing rounds per job.
    for (int jobs : {1, 16, 256, 4096}) b->Args({jobs, 0});
    for (int jobs : {16, 256}) b->Args({jobs, 2000});
    // The calling thread mostly waits, so wall time rather than its CPU time measures a fan-out.
    b->UseRealTime();
}

BENCHMARK(BM_JobManager)->Apply(Args);
BENCHMARK(BM_StdThreadPool)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
