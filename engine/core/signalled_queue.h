// A queue of item pointers handed between threads: a spin lock guards the queue
// and a semaphore counts the items, so a consumer can ask "is there one?" without
// taking the lock. Producers push at the back from any thread.
#pragma once
#include <deque>

#include "engine/core/semaphore.h"
#include "engine/core/spin_lock.h"
#include "engine/core/types.h"

namespace orm {

class SignalledQueue {
public:
    static constexpr i32 kMaxItems = 0x7FFF;

    SignalledQueue() : m_semaphore(0) {}
    ~SignalledQueue() { m_semaphore.Close(); }
    SignalledQueue(const SignalledQueue&) = delete;
    SignalledQueue& operator=(const SignalledQueue&) = delete;

    // Appends an item and counts it; false (nothing queued) when the queue
    // already holds the most items the semaphore can count.
    bool Push(void* item) {
        {
            SpinLockGuard_c guard(m_lock);
            if (m_items.size() >= static_cast<size_t>(kMaxItems)) return false;
            m_items.push_back(item);
        }
        m_semaphore.Signal();
        return true;
    }

    // Takes the front item when one is counted; false (out untouched) otherwise.
    bool TryPop(void** out) {
        if (!m_semaphore.TryWait(0)) return false;
        SpinLockGuard_c guard(m_lock);
        if (m_items.empty()) return false;
        *out = m_items.front();
        m_items.pop_front();
        return true;
    }

    // The same, waiting up to ms (kWaitInfinite: for ever) for an item to come.
    bool WaitPop(void** out, u32 ms) {
        if (!m_semaphore.TryWait(ms)) return false;
        SpinLockGuard_c guard(m_lock);
        if (m_items.empty()) return false;
        *out = m_items.front();
        m_items.pop_front();
        return true;
    }

    i32 Size() {
        SpinLockGuard_c guard(m_lock);
        return static_cast<i32>(m_items.size());
    }

private:
    Semaphore_c m_semaphore;
    SpinLock_c m_lock;
    std::deque<void*> m_items;
};

}  // namespace orm
