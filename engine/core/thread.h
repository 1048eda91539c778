// Named threads with a priority from a fixed table, and the thread's own name.
#pragma once
#include "engine/core/types.h"

namespace orm {

// Priority indices (the table maps them to the platform's priorities).
enum ThreadPriority_e : i32 {
    kThreadPriorityIdle = 0,
    kThreadPriorityLowest = 1,
    kThreadPriorityBelowNormal = 2,
    kThreadPriorityNormal = 3,
    kThreadPriorityAboveNormal = 4,
    kThreadPriorityHighest = 5,
    kThreadPriorityTimeCritical = 6,
    kThreadPriorityCount = 7,
};

// The nice value offset (from the process's own) of each priority index. Higher
// priorities are lower nice values; a raise the system refuses is ignored.
i32 GetThreadPriorityNiceOffset(i32 priorityIndex);

using ThreadEntry_t = u32 (*)(void* argument);

struct ThreadRecord_s;
using ThreadHandle_t = ThreadRecord_s*;

// Stack size 0 takes the system's default. Null when the thread cannot be made.
ThreadHandle_t CreateThreadWithPriority(ThreadEntry_t entry, void* argument, u32 stackSize, i32 priorityIndex);
// The thread names itself before its entry runs (and the creator returns only
// after that); affinity bit n allows processor n, a mask of 0 leaves it unchanged.
ThreadHandle_t CreateNamedThread(const char* name, ThreadEntry_t entry, void* argument, u32 stackSize,
                                 i32 priorityIndex, u64 affinityMask);
// Waits for the thread to end, without time-out. Returns the entry's result.
u32 JoinThread(ThreadHandle_t handle);

class Thread_c {
public:
    // Frees the handle; a thread that was never joined runs on detached.
    static void CloseHandle(ThreadHandle_t handle);
};

// The calling thread's name: the full text (up to 63 bytes) stays in the
// per-thread record; the system's thread name gets a 15-byte form of it (the
// start, plus a trailing number when there is one). Null or "" clears the name.
void SetThreadName(const char* name);
const char* GetThreadName();
// Sets the calling thread's priority from the table.
void SetCurrentThreadPriority(i32 priorityIndex);
// The system thread id of the calling thread.
i32 GetCurrentThreadId();

// Processors this process may run on (its affinity mask), at least 1.
i32 GetProcessorCount();

}  // namespace orm
