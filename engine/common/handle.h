// Reference-counted objects that game code and script hold, with strong handles
// that own a reference and weak handles that read null once the object is gone.
//
// A weak handle points at a small handle block {object, count} shared by the
// object and all its weak handles; the block outlives the object while weak
// handles still refer to it and then goes back to a program-wide pool.
#pragma once
#include <atomic>
#include <type_traits>
#include <utility>

#include "engine/core/types.h"

namespace common {

namespace handle_internal {

struct HandleBlock {
    std::atomic<void*> object;  // while pooled: the next free block
    std::atomic<i32> count;     // the object (while alive) plus its weak handles
};

constexpr i32 kMaxPooledBlocks = 1000;

// A block with count 0 whose object is the given one.
HandleBlock* AcquireBlock(void* object);
// Adds a reference to a block.
inline void AddBlockRef(HandleBlock* block) { block->count.fetch_add(1, std::memory_order_relaxed); }
// Drops a reference; at 0 the block goes back to the pool (or is freed when the
// pool is full).
void ReleaseBlock(HandleBlock* block);
// Frees every pooled block; the pool is set up again by its next use.
void ClearHandleBlockPool();
// Blocks in the pool now.
i32 GetPooledBlockCount();

class WeakHandleBase {
public:
    WeakHandleBase() = default;
    explicit WeakHandleBase(HandleBlock* adoptedBlock) : m_block(adoptedBlock) {}
    WeakHandleBase(const WeakHandleBase& other) : m_block(other.m_block) {
        if (m_block) AddBlockRef(m_block);
    }
    WeakHandleBase(WeakHandleBase&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    WeakHandleBase& operator=(const WeakHandleBase& other) {
        if (other.m_block) AddBlockRef(other.m_block);
        Release();
        m_block = other.m_block;
        return *this;
    }
    WeakHandleBase& operator=(WeakHandleBase&& other) noexcept {
        if (this != &other) {
            Release();
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    ~WeakHandleBase() { Release(); }

    void Release() {
        if (m_block) ReleaseBlock(std::exchange(m_block, nullptr));
    }
    void* GetObject() const { return m_block ? m_block->object.load(std::memory_order_acquire) : nullptr; }
    HandleBlock* GetBlock() const { return m_block; }

protected:
    HandleBlock* m_block = nullptr;
};

}  // namespace handle_internal

// The object's own weak handle: a block made on first request.
class WeakHandledObject {
public:
    WeakHandledObject() = default;
    WeakHandledObject(const WeakHandledObject&) {}  // a copy is a new object
    WeakHandledObject& operator=(const WeakHandledObject&) { return *this; }

    handle_internal::HandleBlock* GetOwnBlock() const { return m_weakHandle; }

protected:
    // Installs a new block for the object (releasing any previous one).
    void CreateBlock(void* object) {
        handle_internal::HandleBlock* old = m_weakHandle;
        m_weakHandle = handle_internal::AcquireBlock(object);
        handle_internal::AddBlockRef(m_weakHandle);
        if (old) handle_internal::ReleaseBlock(old);
    }
    // The block with one new reference for a weak handle.
    handle_internal::HandleBlock* GetWeakHandle(void* object) {
        if (!m_weakHandle) CreateBlock(object);
        handle_internal::AddBlockRef(m_weakHandle);
        return m_weakHandle;
    }
    // The object is going away: its weak handles read null from now on.
    void ClearWeakHandle() {
        if (handle_internal::HandleBlock* block = m_weakHandle) {
            m_weakHandle = nullptr;
            block->object.store(nullptr, std::memory_order_release);
            handle_internal::ReleaseBlock(block);
        }
    }

private:
    handle_internal::HandleBlock* m_weakHandle = nullptr;
};

namespace handle_internal {
struct NoWeakHandle {};
}  // namespace handle_internal

template <class T>
class WeakHandle;

// Base of objects held by handles. W: the object can give weak handles. A: its
// count changes with locked operations (objects released on several threads).
// The count starts at 0; the release that brings it back to 0 deletes the object.
template <class T, bool W = true, bool A = false>
class StrongHandledObject : public std::conditional_t<W, WeakHandledObject, handle_internal::NoWeakHandle> {
public:
    using HandledType = T;
    static constexpr bool kHasWeakHandle = W;
    static constexpr bool kAtomicCount = A;

    StrongHandledObject() = default;
    StrongHandledObject(const StrongHandledObject& other)
        : std::conditional_t<W, WeakHandledObject, handle_internal::NoWeakHandle>(other) {}
    StrongHandledObject& operator=(const StrongHandledObject&) { return *this; }  // the count stays
    virtual ~StrongHandledObject() {
        if constexpr (W) this->ClearWeakHandle();
    }

    void AddRef() {
        if constexpr (A)
            m_refCount.fetch_add(1, std::memory_order_relaxed);
        else
            ++m_refCount;
    }
    // Drops a reference; deletes the object when it was the last. True when deleted.
    bool ReleaseRef() {
        i32 previous;
        if constexpr (A)
            previous = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
        else
            previous = m_refCount--;
        if (previous == 1) {
            delete this;
            return true;
        }
        return false;
    }
    i32 GetRefCount() const {
        if constexpr (A)
            return m_refCount.load(std::memory_order_relaxed);
        else
            return m_refCount;
    }

    // The object's block with one new reference (for WeakHandle).
    handle_internal::HandleBlock* AcquireWeakBlock()
        requires W
    {
        return this->GetWeakHandle(static_cast<void*>(static_cast<T*>(this)));
    }

private:
    std::conditional_t<A, std::atomic<i32>, i32> m_refCount{0};
};

// An owning pointer: holds one reference to its object.
template <class T>
class StrongHandle {
public:
    StrongHandle() = default;
    StrongHandle(std::nullptr_t) {}
    // Takes a new reference to the object.
    StrongHandle(T* object) : m_object(object) {
        if (m_object) m_object->AddRef();
    }
    StrongHandle(const StrongHandle& other) : StrongHandle(other.m_object) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    StrongHandle(const StrongHandle<U>& other) : StrongHandle(static_cast<T*>(other.Get())) {}
    StrongHandle(StrongHandle&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~StrongHandle() { Release(); }

    // The new object is counted before the old one is released, so assigning the
    // object a handle already holds never destroys it.
    StrongHandle& operator=(const StrongHandle& other) {
        Reset(other.m_object);
        return *this;
    }
    StrongHandle& operator=(StrongHandle&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_object, std::exchange(other.m_object, nullptr));
            if (old) old->ReleaseRef();
        }
        return *this;
    }
    StrongHandle& operator=(T* object) {
        Reset(object);
        return *this;
    }

    void Reset(T* object = nullptr) {
        if (object) object->AddRef();
        T* old = std::exchange(m_object, object);
        if (old) old->ReleaseRef();
    }
    // Drops the reference (the object goes when it was the last) and empties the handle.
    void Release() {
        if (T* old = std::exchange(m_object, nullptr)) old->ReleaseRef();
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const StrongHandle& other) const { return m_object == other.m_object; }
    bool operator==(const T* object) const { return m_object == object; }

private:
    T* m_object = nullptr;
};

// Empties the caller's handle and returns it: how functions that find nothing
// return an empty handle.
template <class T>
StrongHandle<T>& ReturnEmptyHandle(StrongHandle<T>& out) {
    out.Release();
    return out;
}

// A non-owning handle: reads null once its object has been destroyed.
template <class T>
class WeakHandle : public handle_internal::WeakHandleBase {
public:
    WeakHandle() = default;
    WeakHandle(std::nullptr_t) {}
    WeakHandle(T* object) : WeakHandleBase(object ? object->AcquireWeakBlock() : nullptr) {}
    WeakHandle(const StrongHandle<T>& strong) : WeakHandle(strong.Get()) {}

    WeakHandle& operator=(T* object) {
        *this = WeakHandle(object);
        return *this;
    }

    T* Get() const { return static_cast<T*>(static_cast<typename T::HandledType*>(GetObject())); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    StrongHandle<T> Lock() const { return StrongHandle<T>(Get()); }
};

}  // namespace common
