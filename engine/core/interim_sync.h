// Interim lock primitives for the systems code while the thread layer's own
// (engine/core/spin_lock.h, engine/core/semaphore.h) are not in the tree.
// TODO: switch the includes to the thread layer and delete this file.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>

#include "engine/core/types.h"

namespace orm::interim {

constexpr u32 kWaitInfinite = 0xFFFFFFFFu;

class SpinLock_c {
public:
    void Lock() {
        u32 tries = 0;
        for (;;) {
            i32 expected = 1;
            if (m_word.compare_exchange_weak(expected, 0, std::memory_order_acquire)) return;
            if (++tries >= 0xFFFFF) {
                tries = 0;
                sched_yield();
            }
        }
    }
    void Unlock() { m_word.store(1, std::memory_order_release); }

private:
    std::atomic<i32> m_word{1};
};

class SpinLockGuard_c {
public:
    explicit SpinLockGuard_c(SpinLock_c& lock) : m_lock(lock) { m_lock.Lock(); }
    ~SpinLockGuard_c() { m_lock.Unlock(); }
    SpinLockGuard_c(const SpinLockGuard_c&) = delete;
    SpinLockGuard_c& operator=(const SpinLockGuard_c&) = delete;

private:
    SpinLock_c& m_lock;
};

class Semaphore_c {
public:
    explicit Semaphore_c(i32 initial = 0) : m_count(initial) {}
    bool Signal() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count >= 0x7FFF) return false;
        ++m_count;
        m_cond.notify_one();
        return true;
    }
    bool TryWait(u32 ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto ready = [&] { return m_count > 0; };
        if (ms == kWaitInfinite)
            m_cond.wait(lock, ready);
        else if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), ready))
            return false;
        --m_count;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    i32 m_count;
};

class Event_c {
public:
    explicit Event_c(bool initiallySet = false) : m_set(initiallySet) {}
    void Set() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
        m_cond.notify_all();
    }
    bool Wait(u32 ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto ready = [&] { return m_set; };
        if (ms == kWaitInfinite) {
            m_cond.wait(lock, ready);
            return true;
        }
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
    bool IsSet() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_set;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set;
};

// FNV-1 of a text, usable at compile time (event ids).
constexpr u32 Fnv1HashString(const char* text, u32 hash = 0x811C9DC5u) {
    for (; text && *text; ++text) hash = (hash * 16777619u) ^ static_cast<unsigned char>(*text);
    return hash;
}

}  // namespace orm::interim
