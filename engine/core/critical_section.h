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

// Enters a critical section on construction; Unlock leaves it once, early or at
// the end of the scope, whichever comes first.
class ScopedLock_c {
public:
    explicit ScopedLock_c(CriticalSection_c* cs) : m_cs(cs), m_held(cs != nullptr) {
        if (m_held) m_cs->Enter();
    }
    explicit ScopedLock_c(CriticalSection_c& cs) : ScopedLock_c(&cs) {}
    ~ScopedLock_c() { Unlock(); }
    ScopedLock_c(const ScopedLock_c&) = delete;
    ScopedLock_c& operator=(const ScopedLock_c&) = delete;

    void Unlock() {
        if (m_held) {
            m_held = false;
            m_cs->Leave();
        }
    }
    bool IsHeld() const { return m_held; }

private:
    CriticalSection_c* m_cs;
    bool m_held;
};

}  // namespace orm
