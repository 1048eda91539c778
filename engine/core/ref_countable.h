// Intrusive reference counts of engine objects: a plain count for objects that
// only the main thread touches, a locked one for objects handed between threads.
#pragma once
#include <atomic>

#include "engine/core/types.h"

namespace orm {

class RefCountable_c {
public:
    RefCountable_c() = default;
    RefCountable_c(const RefCountable_c&) {}  // a copy is a new object
    RefCountable_c& operator=(const RefCountable_c&) { return *this; }
    virtual ~RefCountable_c() = default;

    RefCountable_c* AddRef() {
        ++m_refCount;
        return this;
    }
    // Deletes the object when this was the last reference; true then.
    bool Release() {
        if (m_refCount-- == 1) {
            delete this;
            return true;
        }
        return false;
    }
    i32 GetRefCount() const { return m_refCount; }

private:
    i32 m_refCount = 0;
};

class AtomicRefCountable_c {
public:
    AtomicRefCountable_c() = default;
    AtomicRefCountable_c(const AtomicRefCountable_c&) {}
    AtomicRefCountable_c& operator=(const AtomicRefCountable_c&) { return *this; }
    virtual ~AtomicRefCountable_c() = default;

    AtomicRefCountable_c* AddRef() {
        m_refCount.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    bool Release() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }
    i32 GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<i32> m_refCount{0};
};

}  // namespace orm
