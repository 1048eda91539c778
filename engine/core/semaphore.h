// Counting semaphore with a maximum count, and a manual-reset event. Both are a
// mutex and a condition variable.
#pragma once
#include <condition_variable>
#include <mutex>

#include "engine/core/types.h"

namespace orm {

constexpr u32 kWaitInfinite = 0xFFFFFFFFu;

class Semaphore_c {
public:
    static constexpr i32 kMaxCount = 0x7FFF;
    // Step of the waits that may block for a long time (job counters, thread start).
    static constexpr u32 kDefaultWaitStepMs = 5000;

    explicit Semaphore_c(i32 initialCount = 0) { Create(initialCount); }
    Semaphore_c(const Semaphore_c&) = delete;
    Semaphore_c& operator=(const Semaphore_c&) = delete;

    // Resets the count; false for a count outside 0..maximum.
    bool Create(i32 initialCount);
    void Close() {}

    // Adds one to the count and wakes one waiter; false (nothing changes) when the
    // count is already at its maximum.
    bool Signal();
    // Takes one, waiting as long as it takes. Every step that times out prints
    // "Warning, blocked on semaphore for %i seconds\n" with the total waited so far.
    void Wait(u32 stepMs = kDefaultWaitStepMs);
    // Takes one when that happens within the time; kWaitInfinite waits for ever.
    bool TryWait(u32 ms);
    i32 GetCount() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    i32 m_count = 0;
};

class Event_c {
public:
    explicit Event_c(bool initiallySet = false) { Create(initiallySet); }
    Event_c(const Event_c&) = delete;
    Event_c& operator=(const Event_c&) = delete;

    bool Create(bool initiallySet);
    void Close() {}
    void Set();
    void Reset();
    // True when the event was set within the time (kWaitInfinite waits for ever).
    bool Wait(u32 ms);
    bool IsSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set = false;
};

}  // namespace orm
