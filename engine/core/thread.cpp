/*
 * Creates threads on pthreads. StartThread builds a start block on its own stack, creates the
 * thread and waits on a semaphore. The new thread signals it after copying the block and naming
 * itself, then sets its priority and affinity and runs the entry. The entry's u32 result travels
 * through the pthread return value to JoinThread. Handles are heap records; CloseHandle frees them
 * and detaches a thread that was never joined. Priority indices map through a table of nice
 * offsets added to the process's own nice value.
 */
#include "engine/core/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/core/per_thread_record.h"
#include "engine/core/semaphore.h"

namespace orm {

// joined keeps a thread from being joined twice; result keeps the value for later JoinThread
// calls.
struct ThreadRecord_s {
    pthread_t thread{};
    bool joined = false;
    u32 result = 0;
};

namespace {

// Win32-style priorities (idle, -2, -1, normal, +1, +2, time critical) as nice offsets.
constexpr i32 kNiceOffsets[kThreadPriorityCount] = {19, 10, 5, 0, -5, -10, -20};

// The process's own nice value, taken once: thread priorities are relative to it.
i32 ProcessNice() {
    static const i32 nice = [] {
        // getpriority can legitimately return -1, so only a cleared errno shows whether the call
        // failed.
        errno = 0;
        const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
        return errno == 0 ? value : 0;
    }();
    return nice;
}

struct StartBlock_s {
    Semaphore_c* started;
    const char* name;  // null: the thread keeps no name
    ThreadEntry_t entry;
    void* argument;
    i32 priority;
    u64 affinity;
};

void SetCurrentThreadAffinity(u64 mask) {
    // Bits beyond 63, or beyond CPU_SETSIZE, are ignored.
    if (mask == 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
        if (mask & (u64(1) << cpu)) CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

void* ThreadStartRoutine(void* param) {
    // The block lives on the creator's stack: copy what is needed, then let it go.
    const StartBlock_s* block = static_cast<const StartBlock_s*>(param);
    const ThreadEntry_t entry = block->entry;
    void* const argument = block->argument;
    const i32 priority = block->priority;
    const u64 affinity = block->affinity;
    if (block->name) SetThreadName(block->name);
    // Once signalled, the creator may return and its stack block is gone, so every field is copied
    // before this point.
    block->started->Signal();
    block = nullptr;

    // The thread sets its own priority and affinity after signalling, so the creator does not wait
    // for them.
    SetCurrentThreadPriority(priority);
    SetCurrentThreadAffinity(affinity);
    const u32 result = entry(argument);
    SetThreadName(nullptr);
    // The result is widened into the pointer here, and JoinThread narrows it back to u32.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

ThreadHandle_t StartThread(const char* name, ThreadEntry_t entry, void* argument, u32 stackSize,
                           i32 priorityIndex, u64 affinityMask) {
    if (!entry) return nullptr;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return nullptr;
    if (stackSize != 0) {
        const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
        // The size is rounded up to whole pages: 10000 bytes with 4096-byte pages becomes 12288.
        // It is then raised to PTHREAD_STACK_MIN when still below it.
        size_t size = (static_cast<size_t>(stackSize) + page - 1) / page * page;
        if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
        pthread_attr_setstacksize(&attr, size);
    }

    Semaphore_c started(0);
    StartBlock_s block{&started, name, entry, argument, priorityIndex, affinityMask};
    ThreadRecord_s* record = new ThreadRecord_s;
    const int rc = pthread_create(&record->thread, &attr, ThreadStartRoutine, &block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete record;
        return nullptr;
    }
    // The block and the semaphore live in this frame, and the new thread reads them until it
    // signals.
    started.Wait(Semaphore_c::kDefaultWaitStepMs);
    return record;
}

// The system keeps 15 bytes of a thread name. A longer name keeps its start and,
// when it ends in a number, that number ("JobManagerWorker8" -> "JobManagerWork8"),
// so numbered threads stay apart in tools; a UTF-8 sequence is never split.
void SetSystemThreadName(const char* name) {
    constexpr size_t kMax = 15;
    char shortName[kMax + 1];
    const size_t length = std::strlen(name);
    if (length <= kMax) {
        pthread_setname_np(pthread_self(), name);
        return;
    }
    size_t digits = 0;
    while (digits < length && name[length - 1 - digits] >= '0' && name[length - 1 - digits] <= '9') ++digits;
    // More than 7 trailing digits are kept as plain text: digits drops to 0 and only the start is
    // kept.
    if (digits > kMax / 2) digits = 0;  // a long number is just text
    size_t head = kMax - digits;
    while (head > 0 && (static_cast<unsigned char>(name[head]) & 0xC0) == 0x80) --head;
    std::memcpy(shortName, name, head);
    std::memcpy(shortName + head, name + length - digits, digits);
    shortName[head + digits] = '\0';
    pthread_setname_np(pthread_self(), shortName);
}

}  // namespace

i32 GetThreadPriorityNiceOffset(i32 priorityIndex) {
    // An index out of range falls back to normal, whose offset is 0.
    if (priorityIndex < 0 || priorityIndex >= kThreadPriorityCount) priorityIndex = kThreadPriorityNormal;
    return kNiceOffsets[priorityIndex];
}

void SetCurrentThreadPriority(i32 priorityIndex) {
    i32 nice = ProcessNice() + GetThreadPriorityNiceOffset(priorityIndex);
    // The sum is clamped to the nice range -20..19.
    if (nice < -20) nice = -20;
    if (nice > 19) nice = 19;
    // Linux keeps a nice value per thread; a refused raise (no privilege) is ignored.
    setpriority(PRIO_PROCESS, static_cast<id_t>(GetCurrentThreadId()), nice);
}

i32 GetCurrentThreadId() { return static_cast<i32>(syscall(SYS_gettid)); }

ThreadHandle_t CreateThreadWithPriority(ThreadEntry_t entry, void* argument, u32 stackSize, i32 priorityIndex) {
    return StartThread(nullptr, entry, argument, stackSize, priorityIndex, 0);
}

ThreadHandle_t CreateNamedThread(const char* name, ThreadEntry_t entry, void* argument, u32 stackSize,
                                 i32 priorityIndex, u64 affinityMask) {
    // Null becomes "", so StartThread still names the thread (with an empty name).
    // CreateThreadWithPriority passes null, so its thread keeps no name.
    return StartThread(name ? name : "", entry, argument, stackSize, priorityIndex, affinityMask);
}

u32 JoinThread(ThreadHandle_t handle) {
    if (!handle) return 0;
    if (!handle->joined) {
        void* result = nullptr;
        // If the join fails, result stays 0, but joined is still set, so later calls do not retry.
        if (pthread_join(handle->thread, &result) == 0)
            handle->result = static_cast<u32>(reinterpret_cast<uintptr_t>(result));
        handle->joined = true;
    }
    return handle->result;
}

void Thread_c::CloseHandle(ThreadHandle_t handle) {
    if (!handle) return;
    if (!handle->joined) pthread_detach(handle->thread);
    delete handle;
}

void SetThreadName(const char* name) {
    PerThreadRecord& record = GetPerThreadRecord();
    if (!name) name = "";
    // Passing the record's own buffer returns here, which keeps strncpy from copying onto itself.
    if (name == record.threadName) return;
    std::strncpy(record.threadName, name, kThreadNameCapacity - 1);
    record.threadName[kThreadNameCapacity - 1] = '\0';
    // Only a non-empty name reaches the system, so clearing the name leaves the system's thread
    // name as it was.
    if (*name) SetSystemThreadName(name);
}

const char* GetThreadName() { return GetPerThreadRecord().threadName; }

i32 GetProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity count is preferred. The online processor count is used when it cannot be read,
    // and 1 is the last fallback.
    if (sched_getaffinity(getpid(), sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<i32>(online) : 1;
}

}  // namespace orm
