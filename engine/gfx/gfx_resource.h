// Base of every device object: a locked reference count and a process-unique
// object id. Caches compare ids, never addresses, so an object that reuses a
// freed object's memory is never mistaken for it.
#pragma once
#include <atomic>
#include <utility>

#include "engine/core/types.h"

namespace orm {

class GfxResource_c {
public:
    GfxResource_c();
    GfxResource_c(const GfxResource_c&) = delete;
    GfxResource_c& operator=(const GfxResource_c&) = delete;

    virtual void SetDebugName(const char* name) { (void)name; }
    virtual ~GfxResource_c() = default;

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to 0 destroys the object.
    void Release() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    i32 GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }
    u32 GetId() const { return m_id; }

    // The id the next object will get (ids start at 1 and never repeat).
    static u32 PeekNextId();

private:
    std::atomic<i32> m_refCount{0};
    u32 m_id;
};

inline u32 GfxIdOf(const GfxResource_c* r) { return r ? r->GetId() : 0; }

// A counted reference to a device object (or any class with AddRef/Release).
template <typename T>
class GfxRef {
public:
    GfxRef() = default;
    GfxRef(std::nullptr_t) {}
    GfxRef(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    GfxRef(const GfxRef& o) : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    GfxRef(GfxRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    // Takes over a reference the caller already owns (a new resource's first
    // reference, or a look-up's result).
    static GfxRef Adopt(T* p) {
        GfxRef r;
        r.m_p = p;
        return r;
    }
    template <typename U>
    GfxRef(const GfxRef<U>& o) : m_p(o.Get()) {
        if (m_p) m_p->AddRef();
    }
    ~GfxRef() {
        if (m_p) m_p->Release();
    }
    // The new object is counted before the old one is released.
    GfxRef& operator=(const GfxRef& o) {
        Reset(o.m_p);
        return *this;
    }
    GfxRef& operator=(GfxRef&& o) noexcept {
        if (this != &o) {
            T* old = m_p;
            m_p = std::exchange(o.m_p, nullptr);
            if (old) old->Release();
        }
        return *this;
    }
    GfxRef& operator=(T* p) {
        Reset(p);
        return *this;
    }
    void Reset(T* p = nullptr) {
        if (p) p->AddRef();
        T* old = m_p;
        m_p = p;
        if (old) old->Release();
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const GfxRef& o) const { return m_p == o.m_p; }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace orm
