// The job manager: prioritised jobs run on a few worker threads, with counters
// that a thread can wait on until every job it counted has finished.
#pragma once
#include <atomic>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/semaphore.h"
#include "engine/core/spin_lock.h"
#include "engine/core/thread.h"
#include "engine/core/types.h"

namespace orm {

using JobFunction_t = void (*)(void* user, i32 data);

class JobCounter_c;

struct Job_c {
    JobCounter_c* counter;  // or null
    i32 priority;           // higher runs first
    JobFunction_t function;
    void* user;
    i32 data;
    const char* name;
};

// Counts unfinished jobs. One thread at a time may wait on a counter; after the
// wait it is empty again and can be reused.
class JobCounter_c {
public:
    JobCounter_c() = default;
    JobCounter_c(const JobCounter_c&) = delete;
    JobCounter_c& operator=(const JobCounter_c&) = delete;

    bool IsBusy() const { return m_unfinished.load(std::memory_order_acquire) > 0; }
    i32 GetUnfinished() const { return m_unfinished.load(std::memory_order_acquire); }
    // Returns once every counted job has finished (at once when none is counted);
    // the jobs' effects are visible to the caller afterwards.
    void Wait();
    // Called when a counted job has finished.
    void Decrement();
    // A job queued when this counter next reaches zero, counted on its own counter
    // from now on (so a wait on that counter also waits for it). Attach it before
    // the jobs it follows are added.
    void SetFollowUpJob(i32 priority, JobFunction_t function, void* user, i32 data, JobCounter_c* counter,
                        const char* name);
    // Counts one more job (the manager calls it when a job is added).
    void AddPending();

private:
    std::atomic<i32> m_unfinished{0};
    std::atomic<i32> m_waitCount{0};
    std::atomic<Semaphore_c*> m_waiter{nullptr};
    JobCounter_c* m_followCounter = nullptr;
    i32 m_followPriority = 0;
    JobFunction_t m_followFunction = nullptr;
    void* m_followUser = nullptr;
    i32 m_followData = 0;
    const char* m_followName = nullptr;
};

class JobManager_c : public TEngineSystem_c<JobManager_c> {
public:
    static constexpr i32 kMaxWorkers = 8;
    // Worker stacks. 64-bit frames are larger than 32-bit ones and glibc carves the
    // static thread-local storage out of the same block, so 64 KiB leaves too little.
    static constexpr u32 kWorkerStackSize = 0x40000;
    static constexpr i32 kBlankJobPriority = 3;

    // Worker count = min(factor x processors, 8). Null when a manager exists.
    static JobManager_c* Create(i32 factor);
    ~JobManager_c() override;

    // Queues a job (runs it at once on the caller when the manager is not
    // threaded, or no longer: after shutdown). Always true.
    bool AddJob(i32 priority, JobFunction_t function, void* user, i32 data, JobCounter_c* counter,
                const char* name);
    // Stops and joins the workers; jobs still queued then run on the calling thread,
    // so their counters' waiters wake.
    void Shutdown() override;

    void SetThreaded(bool threaded) { m_threaded.store(threaded); }
    bool IsThreaded() const { return m_threaded.load(); }
    // Worker threads running now.
    i32 GetWorkerCount() const { return static_cast<i32>(m_workers.size()); }
    // The program-wide worker count set by Create.
    static i32 GetConfiguredWorkerCount();
    // 1..8 on a worker thread, 0 elsewhere.
    static i32 GetCurrentWorkerNumber();
    // Jobs queued and not yet taken (for tests and statistics).
    i32 GetQueuedJobCount();

private:
    JobManager_c() = default;
    bool PushJob(const Job_c& job);
    static void RunJob(const Job_c& job);
    static u32 WorkerEntry(void* argument);
    void WorkerLoop();

    std::atomic<i32> m_queued{0};  // jobs available minus workers waiting
    Semaphore_c m_semaphore{0};    // idle workers sleep here
    SpinLock_c m_heapLock;
    std::vector<Job_c> m_heap;     // max-heap on priority
    bool m_closed = false;         // under m_heapLock: no more pushes
    std::vector<ThreadHandle_t> m_workers;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_threaded{true};
};

inline JobManager_c* GetJobManager() { return JobManager_c::GetInstance(); }

}  // namespace orm
