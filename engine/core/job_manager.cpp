/*
 * Runs prioritised jobs on worker threads and tracks their completion with counters. AddJob counts
 * a job on its counter and pushes it onto a priority max-heap under a spin lock. m_queued, the
 * queued jobs minus sleeping workers, decides when a push signals the semaphore and when a worker
 * sleeps. RunJob calls the job and then decrements its counter, whose last decrement dispatches
 * the follow-up and wakes Wait. Without workers, or after Shutdown, jobs run on the adding thread.
 */
#include "engine/core/job_manager.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/per_thread_record.h"

namespace orm {

namespace {

i32 g_workerCount = 0;

void BlankJob(void*, i32) {}

bool HeapLess(const Job_c& a, const Job_c& b) { return a.priority < b.priority; }

// Waits until a decrementing thread has published its semaphore.
Semaphore_c* AwaitWaiter(std::atomic<Semaphore_c*>& slot) {
    u32 tries = 0;
    for (;;) {
        if (Semaphore_c* s = slot.load(std::memory_order_acquire)) return s;
        if (++tries >= SpinLock_c::kSpinsBeforeYield) {
            tries = 0;
            YieldProcessor();
        }
    }
}

}  // namespace

// ---- counters ----------------------------------------------------------------

void JobCounter_c::AddPending() {
    m_waitCount.fetch_add(1, std::memory_order_acq_rel);
    m_unfinished.fetch_add(1, std::memory_order_acq_rel);
}

// The follow-up's counter gets one pending count now, so it cannot reach zero before the follow-up
// is added; Decrement drops that count after adding it.
void JobCounter_c::SetFollowUpJob(i32 priority, JobFunction_t function, void* user, i32 data,
                                  JobCounter_c* counter, const char* name) {
    if (counter) counter->AddPending();
    m_followCounter = counter;
    m_followPriority = priority;
    m_followUser = user;
    m_followData = data;
    m_followName = name;
    m_followFunction = function;
}

void JobCounter_c::Decrement() {
    // Only the decrement taking the unfinished count from 1 to 0 dispatches the follow-up, and it
    // clears the follow-up first so it goes out once.
    if (m_unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_followFunction) {
        const JobFunction_t function = m_followFunction;
        JobCounter_c* const counter = m_followCounter;
        m_followFunction = nullptr;
        m_followCounter = nullptr;
        if (JobManager_c* manager = GetJobManager())
            manager->AddJob(m_followPriority, function, m_followUser, m_followData, counter, m_followName);
        else
            function(m_followUser, m_followData);  // no manager: run it here
        if (counter) counter->Decrement();          // the count taken when it was attached
    }
    // A previous value of 0 means Wait has already subtracted its own one. Example: two jobs give
    // 2; Wait leaves 1, the first job 0, the second -1 and signals.
    if (m_waitCount.fetch_sub(1, std::memory_order_acq_rel) == 0) {
        // The waiter has announced itself: wake it once its semaphore is there.
        AwaitWaiter(m_waiter)->Signal();
    }
}

void JobCounter_c::Wait() {
    // Wait subtracts one for itself: a previous value of 0 means every job has finished, so it
    // does not block. Both counts are reset afterwards so the counter can be reused.
    if (m_waitCount.fetch_sub(1, std::memory_order_acq_rel) != 0) {
        Semaphore_c semaphore(0);
        // Published only after the decrement, which is why the signalling thread may have to spin
        // in AwaitWaiter until it appears.
        m_waiter.store(&semaphore, std::memory_order_release);
        semaphore.Wait(Semaphore_c::kDefaultWaitStepMs);
        m_waiter.store(nullptr, std::memory_order_relaxed);
    }
    m_waitCount.store(0, std::memory_order_relaxed);
    m_unfinished.store(0, std::memory_order_release);
}

// ---- manager -----------------------------------------------------------------

JobManager_c* JobManager_c::Create(i32 factor) {
    if (GetInstance()) return nullptr;
    // Example: factor 2 on 4 processors asks for 8 workers, capped at kMaxWorkers; a factor of 0
    // or less gives none, so every job runs on the adding thread.
    i32 count = factor > 0 ? factor * GetProcessorCount() : 0;
    if (count > kMaxWorkers) count = kMaxWorkers;
    g_workerCount = count;

    JobManager_c* manager = new JobManager_c();  // publishes the instance
    // The creating thread is worker 0; threads get 1..count through their argument, which
    // WorkerEntry stores.
    GetPerThreadRecord().jobWorker = 0;
    for (i32 i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "%sWorker%d", "JobManager", i);
        ThreadHandle_t handle = CreateNamedThread(name, WorkerEntry, reinterpret_cast<void*>(static_cast<intptr_t>(i)),
                                                  kWorkerStackSize, kThreadPriorityNormal, 0);
        if (handle) manager->m_workers.push_back(handle);
    }
    // Without a single worker nothing would ever take a job: run them on the caller.
    if (manager->m_workers.empty()) manager->m_threaded.store(false);
    manager->Register(false);
    return manager;
}

JobManager_c::~JobManager_c() { Shutdown(); }

i32 JobManager_c::GetConfiguredWorkerCount() { return g_workerCount; }

i32 JobManager_c::GetCurrentWorkerNumber() { return GetPerThreadRecord().jobWorker; }

i32 JobManager_c::GetQueuedJobCount() {
    SpinLockGuard_c lock(m_heapLock);
    return static_cast<i32>(m_heap.size());
}

void JobManager_c::RunJob(const Job_c& job) {
    if (job.function) job.function(job.user, job.data);
    if (job.counter) job.counter->Decrement();
}

bool JobManager_c::AddJob(i32 priority, JobFunction_t function, void* user, i32 data, JobCounter_c* counter,
                          const char* name) {
    // Counted before the job becomes visible, so a fast worker cannot take the counter to zero
    // early.
    if (counter) counter->AddPending();
    const Job_c job{counter, priority, function, user, data, name};
    // PushJob refuses once Shutdown has closed the heap, and the job then runs here, so AddJob
    // always reports true.
    if (!m_threaded.load(std::memory_order_acquire) || !PushJob(job)) RunJob(job);
    return true;
}

bool JobManager_c::PushJob(const Job_c& job) {
    {
        SpinLockGuard_c lock(m_heapLock);
        if (m_closed) return false;
        m_heap.push_back(job);
        std::push_heap(m_heap.begin(), m_heap.end(), HeapLess);
    }
    // A negative previous value means a worker has claimed a job it has not got yet and sleeps or
    // is about to; one signal releases it.
    if (m_queued.fetch_add(1, std::memory_order_acq_rel) < 0) m_semaphore.Signal();
    return true;
}

u32 JobManager_c::WorkerEntry(void* argument) {
    GetPerThreadRecord().jobWorker = static_cast<i32>(reinterpret_cast<intptr_t>(argument));
    if (JobManager_c* manager = GetInstance()) manager->WorkerLoop();
    return 0;
}

void JobManager_c::WorkerLoop() {
    while (!m_quit.load(std::memory_order_acquire)) {
        // Claims one queued job; a previous value of 0 or less means none is there for this
        // worker, so it sleeps until PushJob signals.
        if (m_queued.fetch_sub(1, std::memory_order_acq_rel) <= 0) m_semaphore.Wait(kWaitInfinite);
        Job_c job{};
        bool taken = false;
        {
            SpinLockGuard_c lock(m_heapLock);
            if (!m_heap.empty()) {
                std::pop_heap(m_heap.begin(), m_heap.end(), HeapLess);
                job = m_heap.back();
                m_heap.pop_back();
                taken = true;
            }
        }
        if (taken) RunJob(job);
    }
}

void JobManager_c::Shutdown() {
    if (!m_workers.empty()) {
        // Set before the blank jobs are pushed, so a worker that wakes and runs one then leaves
        // the loop.
        m_quit.store(true, std::memory_order_release);
        // One blank job per worker wakes each one, which then sees quit and leaves.
        for (size_t i = 0; i < m_workers.size(); ++i)
            PushJob(Job_c{nullptr, kBlankJobPriority, BlankJob, nullptr, 0, "BlankJob"});
        for (ThreadHandle_t handle : m_workers) {
            JoinThread(handle);
            Thread_c::CloseHandle(handle);
        }
        m_workers.clear();
    }
    // From here on jobs run on the thread that adds them. Whatever is still queued
    // (behind the blank jobs) runs now, so that nobody waits for it for ever.
    m_threaded.store(false, std::memory_order_release);
    for (;;) {
        std::vector<Job_c> left;
        {
            SpinLockGuard_c lock(m_heapLock);
            // Closing makes PushJob refuse, so jobs added from now on, including those these jobs
            // add, run inline; the loop repeats for any pushed before the close.
            m_closed = true;
            left.swap(m_heap);
        }
        if (left.empty()) break;
        std::sort_heap(left.begin(), left.end(), HeapLess);  // ascending
        // sort_heap leaves ascending priority, so walking backwards runs the highest first, as the
        // workers would; the blank jobs are skipped.
        for (auto it = left.rbegin(); it != left.rend(); ++it)
            if (it->function != BlankJob) RunJob(*it);
    }
    m_queued.store(0);
}

}  // namespace orm
