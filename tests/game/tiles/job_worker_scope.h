// A job manager with exactly a given number of workers for the length of a
// scope, whatever the machine has: the manager makes a factor times the
// processors the process may run on, so the scope narrows those to a divisor
// of the count while the manager starts, and asks for the quotient.
#pragma once
#include <sched.h>

#include <algorithm>

#include "engine/core/job_manager.h"

namespace tiletest {

class JobWorkerScope {
public:
    explicit JobWorkerScope(int workers)
    {
        cpu_set_t saved;
        sched_getaffinity(0, sizeof(saved), &saved);
        int processors = std::max(std::min(CPU_COUNT(&saved), workers), 1);
        while (workers % processors != 0) --processors;
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &fewer);
                ++taken;
            }
        sched_setaffinity(0, sizeof(fewer), &fewer);
        m_manager = orm::JobManager_c::Create(workers / processors);
        sched_setaffinity(0, sizeof(saved), &saved);
    }
    ~JobWorkerScope() { delete m_manager; }
    JobWorkerScope(const JobWorkerScope&) = delete;
    JobWorkerScope& operator=(const JobWorkerScope&) = delete;
    orm::JobManager_c* Manager() const { return m_manager; }

private:
    orm::JobManager_c* m_manager = nullptr;
};

}  // namespace tiletest
