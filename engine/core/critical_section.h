// A recursive lock: the same thread may enter it again before leaving.
#pragma once
#include <mutex>

namespace orm {

class CriticalSection_c {
public:
    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

    // BasicLockable, so std::lock_guard and std::unique_lock work.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
};

// Enters a critical section for the lifetime of the scope.
class ScopedCriticalSection_c {
public:
    explicit ScopedCriticalSection_c(CriticalSection_c& cs) : m_cs(cs) { m_cs.Enter(); }
    ~ScopedCriticalSection_c() { m_cs.Leave(); }
    ScopedCriticalSection_c(const ScopedCriticalSection_c&) = delete;
    ScopedCriticalSection_c& operator=(const ScopedCriticalSection_c&) = delete;

private:
    CriticalSection_c& m_cs;
};

}  // namespace orm
