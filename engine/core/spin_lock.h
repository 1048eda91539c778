// A lock for short queue operations: spins on a word (1 = free, 0 = held) and
// yields the processor after every long run of failed attempts.
#pragma once
#include <atomic>

#include "engine/core/types.h"

namespace orm {

void YieldProcessor();

class SpinLock_c {
public:
    static constexpr u32 kSpinsBeforeYield = 0xFFFFF;  // 1,048,575

    void Lock() {
        u32 tries = 0;
        for (;;) {
            i32 expected = 1;
            if (m_word.compare_exchange_weak(expected, 0, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            if (++tries >= kSpinsBeforeYield) {
                tries = 0;
                YieldProcessor();
            } else {
                // Wait for the word to look free before trying the exchange again.
                while (m_word.load(std::memory_order_relaxed) == 0 && ++tries < kSpinsBeforeYield)
                    Pause();
            }
        }
    }
    bool TryLock() {
        i32 expected = 1;
        return m_word.compare_exchange_strong(expected, 0, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void Unlock() { m_word.store(1, std::memory_order_release); }
    bool IsLocked() const { return m_word.load(std::memory_order_relaxed) == 0; }

    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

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

}  // namespace orm
