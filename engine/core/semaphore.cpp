#include "engine/core/semaphore.h"

#include <chrono>

#include "engine/core/debug_printf.h"

namespace orm {

bool Semaphore_c::Create(i32 initialCount) {
    if (initialCount < 0 || initialCount > kMaxCount) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = initialCount;
    return true;
}

bool Semaphore_c::Signal() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count >= kMaxCount) return false;
    ++m_count;
    // Notified under the lock: a waiter that owns this semaphore on its stack may
    // destroy it as soon as it has taken the count.
    m_cond.notify_one();
    return true;
}

void Semaphore_c::Wait(u32 stepMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (stepMs == kWaitInfinite) {
        m_cond.wait(lock, [this] { return m_count > 0; });
        --m_count;
        return;
    }
    if (stepMs == 0) stepMs = 1;  // a zero step would only spin and print
    u64 totalMs = 0;
    while (!m_cond.wait_for(lock, std::chrono::milliseconds(stepMs), [this] { return m_count > 0; })) {
        totalMs += stepMs;
        lock.unlock();
        DebugPrintf("Warning, blocked on semaphore for %i seconds\n", static_cast<int>((totalMs + 500) / 1000));
        lock.lock();
    }
    --m_count;
}

bool Semaphore_c::TryWait(u32 ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_count > 0; };
    if (ms == 0) {
        // A poll: no timed wait (which costs a system call even when it is over at once).
        if (!ready()) return false;
    } else if (ms == kWaitInfinite)
        m_cond.wait(lock, ready);
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), ready))
        return false;
    --m_count;
    return true;
}

i32 Semaphore_c::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

bool Event_c::Create(bool initiallySet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = initiallySet;
    return true;
}

void Event_c::Set() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    m_cond.notify_all();
}

void Event_c::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool Event_c::Wait(u32 ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_set; };
    if (ms == kWaitInfinite) {
        m_cond.wait(lock, ready);
        return true;
    }
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

bool Event_c::IsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

}  // namespace orm
