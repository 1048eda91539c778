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

// Holds one reference to a counted object (anything with AddRef and Release):
// copying adds a reference, moving takes it over, destruction releases it.
template <class T>
class ResourceRef {
public:
    ResourceRef() = default;
    explicit ResourceRef(T* object) { Copy(object); }
    ResourceRef(const ResourceRef& other) { Copy(other.m_object); }
    ResourceRef(ResourceRef&& other) noexcept { Move(other); }
    ResourceRef& operator=(const ResourceRef& other) {
        if (this != &other) {
            T* old = m_object;
            m_object = nullptr;
            Copy(other.m_object);
            if (old) old->Release();
        }
        return *this;
    }
    ResourceRef& operator=(ResourceRef&& other) noexcept {
        if (this != &other) {
            Reset();
            Move(other);
        }
        return *this;
    }
    ~ResourceRef() { Reset(); }

    // Stores the object and adds a reference when it is not null.
    void Copy(T* object) {
        if (object) object->AddRef();
        T* old = m_object;
        m_object = object;
        if (old) old->Release();
    }
    // Takes the other holder's pointer and nulls it there.
    void Move(ResourceRef& other) {
        T* taken = other.m_object;
        other.m_object = nullptr;
        T* old = m_object;
        m_object = taken;
        if (old) old->Release();  // also when both held the same object
    }
    void Reset() {
        if (T* old = m_object) {
            m_object = nullptr;
            old->Release();
        }
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

}  // namespace orm
